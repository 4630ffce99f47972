/*
 * Runs queued callbacks on pthreads that share one deque, one mutex and one condition variable.
 * StartWorkers creates the threads; each applies its own priority, affinity and name in ThreadBody
 * and then loops in RunWorker until the pool is stopped and the queue is empty. Failures in that
 * setup are logged and the worker carries on.
 */
#include "framework/deps/thread_pool.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/logging.h"

namespace plenthar {
namespace {

constexpr char kDefaultNamePrefix[] = "ostrevin";
// Thread names hold at most 15 characters plus the terminating NUL.
constexpr size_t kMaxThreadNameLength = 15;
// The affinity mask covers cores 0 to 31.
constexpr int kMaxMaskedCore = 32;

int KernelThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace

namespace internal {

std::string CreateThreadName(const std::string& prefix, int thread_id) {
  std::string name = absl::StrCat(prefix, "/", thread_id);
  // The tail is what gets lost: "ostrevin" with id 1234567 makes 16 characters and becomes
  // "ostrevin/123456", so cut names may coincide.
  if (name.size() > kMaxThreadNameLength) name.resize(kMaxThreadNameLength);
  return name;
}

}  // namespace internal

ThreadPool::WorkerThread::WorkerThread(ThreadPool* pool,
                                       const std::string& name_prefix)
    : pool_(pool), name_prefix_(name_prefix) {
  // The new thread may enter ThreadBody before this constructor returns, so the fields it reads,
  // pool_ and name_prefix_, are set in the initializer list. started_ is written later and is read
  // only by Join.
  const int result = pthread_create(&thread_, nullptr, ThreadBody, this);
  // Without a thread the pool runs with fewer workers; tasks still run as
  // long as one worker exists.
  if (result != 0) {
    LOG(ERROR) << "Error : " << strerror(result) << "\n"
               << "Failed to create a worker thread.";
    return;
  }
  started_ = true;
}

void ThreadPool::WorkerThread::Join() {
  if (started_) pthread_join(thread_, nullptr);
}

void* ThreadPool::WorkerThread::ThreadBody(void* arg) {
  auto* thread = static_cast<WorkerThread*>(arg);
  const int nice_priority_level =
      thread->pool_->thread_options().nice_priority_level();
  const std::set<int> selected_cpus = thread->pool_->thread_options().cpu_set();
  const std::string name =
      internal::CreateThreadName(thread->name_prefix_, KernelThreadId());

  if (nice_priority_level != 0) {
    // nice() returns the new level, and -1 is a valid one, so only a changed errno tells failure
    // from success.
    errno = 0;
    if (nice(nice_priority_level) == -1 && errno != 0) {
      LOG(ERROR) << "Error : " << strerror(errno) << "\n"
                 << "Could not change the nice priority level by "
                 << nice_priority_level;
    } else {
      VLOG(1) << "Changed the nice priority level by " << nice_priority_level;
    }
  }

  if (!selected_cpus.empty()) {
    uint32_t mask = 0;
    for (int cpu : selected_cpus) {
      // Cores {1, 3} give binary 1010, which is 10. Numbers outside 0 to 31 are skipped, as
      // shifting a 32-bit value by them would be undefined; if none remain, the mask is empty and
      // the call below fails.
      if (cpu >= 0 && cpu < kMaxMaskedCore) mask |= uint32_t{1} << cpu;
    }
    // Pid 0 means the calling thread, so the other workers and the pool's creator keep their
    // affinity.
    if (sched_setaffinity(0, sizeof(mask),
                          reinterpret_cast<cpu_set_t*>(&mask)) != 0) {
      LOG(ERROR) << "Error : " << strerror(errno) << "\n"
                 << "Failed to set processor affinity. Ignore processor "
                    "affinity setting for now.";
    } else {
      VLOG(1) << "Pinned the thread pool executor to processor "
              << absl::StrJoin(selected_cpus, ", processor ") << ".";
    }
  }

  const int name_result = pthread_setname_np(pthread_self(), name.c_str());
  if (name_result != 0) {
    LOG(ERROR) << "Error : " << strerror(name_result) << "\n"
               << "Failed to set name for thread: " << name;
  }

  thread->pool_->RunWorker();
  return nullptr;
}

ThreadPool::ThreadPool(int num_threads)
    : ThreadPool(ThreadOptions(), kDefaultNamePrefix, num_threads) {}

ThreadPool::ThreadPool(const std::string& name_prefix, int num_threads)
    : ThreadPool(ThreadOptions(), name_prefix, num_threads) {}

ThreadPool::ThreadPool(const ThreadOptions& thread_options,
                       const std::string& name_prefix, int num_threads)
    : name_prefix_(name_prefix),
      num_threads_(num_threads < 1 ? 1 : num_threads),
      thread_options_(thread_options) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a worker cannot test the flag, miss the notification and then
    // sleep for good.
    stopped_ = true;
    condition_.notify_all();
  }
  // The lock is released by now; workers need it to drain the queue, so joining while holding it
  // would deadlock.
  for (WorkerThread* thread : threads_) {
    thread->Join();
    delete thread;
  }
}

void ThreadPool::StartWorkers() {
  for (int i = 0; i < num_threads_; ++i) {
    threads_.push_back(new WorkerThread(this, name_prefix_));
  }
}

void ThreadPool::Schedule(std::function<void()> callback) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(callback));
  }
  // Woken after the unlock, the worker finds the mutex free.
  condition_.notify_one();
}

void ThreadPool::RunWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // Testing the queue before the stop flag is what drains the remaining tasks at shutdown. After
    // a wait both are tested again, which also covers spurious wakeups.
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      // Running unlocked lets other workers proceed and lets the task itself call Schedule on this
      // pool.
      lock.unlock();
      task();
      // The task's captures are released before the lock is taken again.
      task = nullptr;
      lock.lock();
    } else if (stopped_) {
      break;
    } else {
      condition_.wait(lock);
    }
  }
}

}  // namespace plenthar
