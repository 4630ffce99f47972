/*
 * Checks the pool from inside its own tasks: a task records the thread it runs on, and the test
 * compares that with the options given. The other tests cover the minimum of one worker, FIFO
 * order and draining on destruction. Expected cores and priority are derived from the calling
 * thread, because workers inherit both from their creator.
 */
#include "framework/deps/thread_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int ThisThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

std::string ThisThreadName() {
  // Room for 15 characters and the NUL; the zero fill leaves an empty string if the read fails.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

std::set<int> ThisThreadCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof(set), &set);
  std::set<int> cores;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) cores.insert(i);
  }
  return cores;
}

// What a task saw of the worker that ran it.
struct WorkerView {
  int thread_id = 0;
  std::string name;
  std::set<int> cores;
  int nice = 0;
};

// Runs one task on a fresh pool and reports what the worker looked like.
WorkerView ViewWorker(const ThreadOptions& options, const std::string& prefix) {
  WorkerView view;
  // Declared outside the pool's scope, so it and the view outlive the worker that writes to them.
  absl::Notification done;
  {
    ThreadPool pool(options, prefix, 1);
    pool.StartWorkers();
    pool.Schedule([&] {
      view.thread_id = ThisThreadId();
      view.name = ThisThreadName();
      view.cores = ThisThreadCores();
      // Linux keeps the nice level per thread, so a thread id is accepted here and yields this
      // worker's own level.
      view.nice = getpriority(PRIO_PROCESS, view.thread_id);
      done.Notify();
    });
    done.WaitForNotification();
  }
  return view;
}

TEST(CreateThreadNameTest, CutsToFifteenCharacters) {
  struct Case {
    std::string prefix;
    int id;
    std::string expected;
  } cases[] = {
      {"ostrevin", 1234, "ostrevin/1234"},
      {"ostrevin", 1234567, "ostrevin/123456"},
      {"", 42, "/42"},
      {"fifteen_chars_x", 7, "fifteen_chars_x"},
      {"a_much_longer_prefix", 7, "a_much_longer_p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internal::CreateThreadName(c.prefix, c.id), c.expected)
        << c.prefix << " " << c.id;
  }
}

TEST(ThreadPoolTest, WorkersAreNamedAfterPrefixAndThreadId) {
  struct Case {
    std::string prefix;
    // Whether the slash survives the cut. "prefix_of_15_ch" already fills all 15 characters, so
    // neither slash nor id is left.
    bool id_kept;
  } cases[] = {{"ostrevin", true}, {"pool", true}, {"prefix_of_15_ch", false}};
  for (const Case& c : cases) {
    WorkerView view = ViewWorker(ThreadOptions(), c.prefix);
    // Shows that the task ran on a worker and not on the calling thread.
    ASSERT_NE(view.thread_id, ThisThreadId());
    const std::string expected =
        absl::StrCat(c.prefix, "/", view.thread_id).substr(0, 15);
    EXPECT_EQ(view.name, expected);
    EXPECT_EQ(view.name.find('/') != std::string::npos, c.id_kept) << view.name;
  }
}

TEST(ThreadPoolTest, RequestedZeroThreadsGivesOne) {
  ThreadPool pool("zero", 0);
  EXPECT_EQ(pool.num_threads(), 1);
  pool.StartWorkers();
  absl::Notification ran;
  // With no worker this task would never run and the wait below would hang.
  pool.Schedule([&] { ran.Notify(); });
  ran.WaitForNotification();
}

TEST(ThreadPoolTest, OneWorkerRunsTasksInOrder) {
  std::vector<int> order;
  {
    ThreadPool pool("order", 1);
    pool.StartWorkers();
    // The vector needs no lock: a single worker appends to it, and it is read only after the
    // pool's destructor has joined that worker.
    for (int i = 0; i < 20; ++i) pool.Schedule([&order, i] { order.push_back(i); });
  }
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  EXPECT_THAT(order, ElementsAreArray(expected));
}

TEST(ThreadPoolTest, DestructionRunsEveryQueuedTask) {
  constexpr int kTasks = 50;
  std::atomic<int> ran{0};
  absl::Notification release;
  auto pool = std::make_unique<ThreadPool>("drain", 2);
  pool->StartWorkers();
  // Both workers block, so every later task is still queued when the pool
  // is told to stop.
  absl::Mutex mu;
  int blocked = 0;
  for (int i = 0; i < 2; ++i) {
    pool->Schedule([&] {
      {
        absl::MutexLock lock(&mu);
        ++blocked;
      }
      release.WaitForNotification();
    });
  }
  {
    absl::MutexLock lock(&mu);
    // Waits until both workers are inside their blocking tasks. The unary plus turns the lambda
    // into the plain function pointer that this Condition constructor takes.
    mu.Await(absl::Condition(
        +[](int* n) { return *n == 2; }, &blocked));
  }
  for (int i = 0; i < kTasks; ++i) pool->Schedule([&] { ++ran; });
  // Destruction joins workers that stay blocked until the release, so doing it on this thread
  // first would never reach Notify().
  std::thread destroyer([&] { pool.reset(); });
  release.Notify();
  destroyer.join();
  EXPECT_EQ(ran.load(), kTasks);
}

TEST(ThreadPoolTest, WorkersPinToCoresBelow32) {
  const std::set<int> allowed = ThisThreadCores();
  ASSERT_FALSE(allowed.empty());
  const int core = *allowed.begin();
  // The pool's mask cannot name a higher core, so the test requires a usable one below 32.
  ASSERT_LT(core, 32);
  WorkerView view =
      ViewWorker(ThreadOptions().set_cpu_set({core, 40}), "pinned");
  EXPECT_THAT(view.cores, ElementsAre(core));
  // No set leaves the inherited affinity alone.
  EXPECT_EQ(ViewWorker(ThreadOptions(), "free").cores, allowed);
}

TEST(ThreadPoolTest, WorkersLowerTheirOwnPriority) {
  const int base = getpriority(PRIO_PROCESS, ThisThreadId());
  // The level stops at 19, the lowest priority: a base of 0 gives 1, while a base of 19 stays 19.
  const int expected = base + 1 > 19 ? 19 : base + 1;
  EXPECT_EQ(ViewWorker(ThreadOptions().set_nice_priority_level(1), "nice").nice,
            expected);
  EXPECT_EQ(ViewWorker(ThreadOptions(), "plain").nice, base);
  // The caller's own level is untouched.
  EXPECT_EQ(getpriority(PRIO_PROCESS, ThisThreadId()), base);
}

}  // namespace
}  // namespace plenthar
