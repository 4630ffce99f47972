// A fixed set of worker threads running tasks from one FIFO.
//
// Workers name themselves after the pool's prefix and their kernel thread
// id, may lower their priority and may pin themselves to a set of cores.
// Destroying the pool runs every task still queued before the workers are
// joined.

#ifndef FRAMEWORK_DEPS_THREAD_POOL_H_
#define FRAMEWORK_DEPS_THREAD_POOL_H_

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/deps/thread_options.h"

namespace plenthar {

class ThreadPool {
 public:
  // A requested thread count of 0 (or less) becomes 1. Nothing starts until
  // StartWorkers().
  explicit ThreadPool(int num_threads);
  ThreadPool(const std::string& name_prefix, int num_threads);
  ThreadPool(const ThreadOptions& thread_options,
             const std::string& name_prefix, int num_threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Tells the workers to stop; they first finish every queued task. Joins
  // them in creation order.
  ~ThreadPool();

  void StartWorkers();

  // Appends the task and wakes one worker. Any thread may call it.
  void Schedule(std::function<void()> callback);

  int num_threads() const { return num_threads_; }
  const ThreadOptions& thread_options() const { return thread_options_; }

 private:
  class WorkerThread {
   public:
    WorkerThread(ThreadPool* pool, const std::string& name_prefix);
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    void Join();

   private:
    static void* ThreadBody(void* arg);

    ThreadPool* pool_;
    std::string name_prefix_;
    pthread_t thread_;
    bool started_ = false;
  };

  void RunWorker();

  std::string name_prefix_;
  std::vector<WorkerThread*> threads_;
  int num_threads_;

  // Guards the stop flag and the FIFO; taken twice for every task.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool stopped_ = false;
  std::deque<std::function<void()>> tasks_;

  ThreadOptions thread_options_;
};

namespace internal {

// `prefix`, "/" and `thread_id` in decimal, cut to the 15 characters a
// thread name can hold.
std::string CreateThreadName(const std::string& prefix, int thread_id);

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_THREAD_POOL_H_
