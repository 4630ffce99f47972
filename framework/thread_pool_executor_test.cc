/*
 * Exercises the thread pool executor from option checking to shutdown, and the delegating
 * executor's hand-off of tasks. PoolOptions builds the options message, and WorkerName runs a
 * probe task so that naming is checked on a real worker thread; the other settings are read back
 * through the executor's accessors. The processor test supplies its own per-core frequency files,
 * and the destruction test uses a log message as the signal that the destructor has begun.
 */
#include "framework/thread_pool_executor.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "base/platform_log.h"
#include "base/vlog_is_on.h"
#include "framework/delegating_executor.h"
#include "framework/deps/cpu_util.h"
#include "framework/executor.h"
#include "framework/thread_pool_executor.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;

ostrevin::OstrevinOptions PoolOptions(
    const std::function<void(ostrevin::ThreadPoolExecutorOptions*)>& fill) {
  ostrevin::OstrevinOptions options;
  // MutableExtension makes the extension present even when fill sets nothing, so options without
  // it have to be built separately.
  fill(options.MutableExtension(ostrevin::ThreadPoolExecutorOptions::ext));
  return options;
}

// The name of the worker that runs one task on `executor`.
std::string WorkerName(Executor* executor, int* thread_id) {
  std::string name;
  absl::Notification done;
  // The task captures locals by reference, which holds only because this function blocks until
  // Notify. Called from the executor's single worker, it would wait for itself forever.
  executor->Schedule([&] {
    // Linux limits a thread name to 15 characters plus the terminating null, hence 16 bytes here
    // and the substr(0, 15) in the expected names.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
    name = buffer;
    *thread_id = static_cast<int>(syscall(SYS_gettid));
    done.Notify();
  });
  done.WaitForNotification();
  return name;
}

// Pairs each refused setting with its exact message. The case with only a stack size shows that
// the missing thread count is reported first.
TEST(ThreadPoolExecutorTest, CreateRefusesBadOptions) {
  struct Case {
    std::function<void(ostrevin::ThreadPoolExecutorOptions*)> fill;
    std::string message;
  } cases[] = {
      {[](ostrevin::ThreadPoolExecutorOptions*) {},
       "num_threads is not specified in ThreadPoolExecutorOptions."},
      {[](ostrevin::ThreadPoolExecutorOptions* o) { o->set_stack_size(4096); },
       "num_threads is not specified in ThreadPoolExecutorOptions."},
      {[](ostrevin::ThreadPoolExecutorOptions* o) { o->set_num_threads(0); },
       "The num_threads field in ThreadPoolExecutorOptions should be "
       "positive but is 0"},
      {[](ostrevin::ThreadPoolExecutorOptions* o) { o->set_num_threads(-2); },
       "The num_threads field in ThreadPoolExecutorOptions should be "
       "positive but is -2"},
      {[](ostrevin::ThreadPoolExecutorOptions* o) {
         // A valid thread count is needed to get past the earlier checks and reach the stack size
         // check.
         o->set_num_threads(1);
         o->set_stack_size(0);
       },
       "The stack_size field in ThreadPoolExecutorOptions should be "
       "positive but is 0"},
  };
  for (const Case& c : cases) {
    util::StatusOr<Executor*> executor =
        ThreadPoolExecutor::Create(PoolOptions(c.fill));
    ASSERT_FALSE(executor.ok()) << c.message;
    EXPECT_EQ(executor.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(executor.status().message(), c.message);
  }
  // Options without the extension at all.
  util::StatusOr<Executor*> bare =
      ThreadPoolExecutor::Create(ostrevin::OstrevinOptions());
  EXPECT_EQ(bare.status().message(),
            "num_threads is not specified in ThreadPoolExecutorOptions.");
}

// Goes through the registry rather than calling Create directly, so it also covers the
// registration and the name it uses.
TEST(ThreadPoolExecutorTest, RegisteredFactoryAppliesOptions) {
  util::StatusOr<Executor*> made =
      ExecutorRegistry::CreateByNameInNamespace(
          "", "ThreadPoolExecutor",
          PoolOptions([](ostrevin::ThreadPoolExecutorOptions* o) {
            o->set_num_threads(3);
            o->set_stack_size(1 << 20);
            o->set_nice_priority(2);
            o->set_thread_name_prefix("worker");
          }));
  ASSERT_TRUE(made.ok()) << made.status();
  // The registry returns a plain Executor pointer that the caller owns; the cast gives access to
  // num_threads and thread_options.
  std::unique_ptr<ThreadPoolExecutor> executor(
      static_cast<ThreadPoolExecutor*>(*made));
  EXPECT_EQ(executor->num_threads(), 3);
  EXPECT_EQ(executor->thread_options().stack_size(), 1 << 20);
  EXPECT_EQ(executor->thread_options().nice_priority_level(), 2);
  // No processor performance was requested, so Create must not have restricted the cores.
  EXPECT_TRUE(executor->thread_options().cpu_set().empty());
  int id = 0;
  const std::string name = WorkerName(executor.get(), &id);
  // With id 1234567 the name is "worker/1234567", 14 characters, and nothing is cut.
  EXPECT_EQ(name, absl::StrCat("worker/", id).substr(0, 15));
}

TEST(ThreadPoolExecutorTest, WorkerNamePrefixes) {
  struct Case {
    std::function<void(ostrevin::ThreadPoolExecutorOptions*)> fill;
    std::string prefix;
  } cases[] = {
      {[](ostrevin::ThreadPoolExecutorOptions*) {}, "ostrevin"},
      {[](ostrevin::ThreadPoolExecutorOptions* o) {
         // The field is present but empty, so Create copies it and the constructor's own empty
         // check must supply the default.
         o->set_thread_name_prefix("");
       },
       "ostrevin"},
      {[](ostrevin::ThreadPoolExecutorOptions* o) {
         // The first 15 characters are "a_prefix_longer", so neither the slash nor the id survives
         // in the thread's name.
         o->set_thread_name_prefix("a_prefix_longer_than_15");
       },
       "a_prefix_longer_than_15"},
  };
  for (const Case& c : cases) {
    ostrevin::OstrevinOptions options = PoolOptions(c.fill);
    // The thread count is added after fill has run, since Create would otherwise refuse these
    // options.
    options.MutableExtension(ostrevin::ThreadPoolExecutorOptions::ext)
        ->set_num_threads(1);
    util::StatusOr<Executor*> made = ThreadPoolExecutor::Create(options);
    ASSERT_TRUE(made.ok()) << made.status();
    std::unique_ptr<Executor> executor(*made);
    int id = 0;
    const std::string name = WorkerName(executor.get(), &id);
    EXPECT_EQ(name, absl::StrCat(c.prefix, "/", id).substr(0, 15));
  }
  // The one-argument constructor takes its prefix without any ThreadOptions. With id 1234567,
  // "ostrevin/1234567" has 16 characters and is cut to "ostrevin/123456".
  ThreadPoolExecutor plain(1);
  int id = 0;
  const std::string name = WorkerName(&plain, &id);
  EXPECT_EQ(name, absl::StrCat("ostrevin/", id).substr(0, 15));
}

TEST(ThreadPoolExecutorTest, ProcessorPerformancePicksCores) {
  const int cores = NumCPUCores();
  // With a single core there would be no faster group to tell apart from core 0.
  if (cores < 2) GTEST_SKIP() << "needs two cores";
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char dir_template[] = "/tmp/pool_cores_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  // Restores the flag when the test ends, even if an ASSERT returns early.
  absl::FlagSaver flag_saver;
  // The $0 takes the core number, matching the files cpu0, cpu1 and so on written below.
  absl::SetFlag(&FLAGS_system_cpu_max_freq_file,
                absl::StrCat(dir, "/cpu$0"));
  std::set<int> fast;
  for (int core = 0; core < cores; ++core) {
    FILE* file = fopen(absl::StrCat(dir, "/cpu", core).c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Core 0 gets half the frequency of the others. On four cores, LOW should give {0} and HIGH
    // {1, 2, 3}.
    fputs(core == 0 ? "1000000\n" : "2000000\n", file);
    fclose(file);
    if (core > 0) fast.insert(core);
  }
  struct Case {
    ostrevin::ThreadPoolExecutorOptions::ProcessorPerformance performance;
    std::set<int> expected;
  } cases[] = {
      {ostrevin::ThreadPoolExecutorOptions::NORMAL, {}},
      {ostrevin::ThreadPoolExecutorOptions::LOW, {0}},
      {ostrevin::ThreadPoolExecutorOptions::HIGH, fast},
  };
  for (const Case& c : cases) {
    util::StatusOr<Executor*> made = ThreadPoolExecutor::Create(
        PoolOptions([&](ostrevin::ThreadPoolExecutorOptions* o) {
          o->set_num_threads(1);
          o->set_processor_performance(c.performance);
        }));
    ASSERT_TRUE(made.ok()) << made.status();
    std::unique_ptr<ThreadPoolExecutor> executor(
        static_cast<ThreadPoolExecutor*>(*made));
    EXPECT_EQ(executor->thread_options().cpu_set(), c.expected)
        << c.performance;
  }
  // rmdir removes only an empty directory, so the files have to go first.
  for (int core = 0; core < cores; ++core) {
    unlink(absl::StrCat(dir, "/cpu", core).c_str());
  }
  rmdir(dir.c_str());
}

// Releases the latch once the executor's destructor has begun.
class TerminationWatch : public base::internal::LogObserver {
 public:
  // The observer stays registered for exactly the lifetime of this object, and the notification it
  // points to must outlive it.
  explicit TerminationWatch(absl::Notification* started) : started_(started) {
    base::internal::AddLogObserver(this);
  }
  ~TerminationWatch() override { base::internal::RemoveLogObserver(this); }
  void Observe(const base::LogRecord& record) override {
    // A Notification may be notified only once, so a repeated message must not reach Notify again.
    // The text has to match the destructor's VLOG word for word.
    if (record.message == "Terminating thread pool." &&
        !started_->HasBeenNotified()) {
      started_->Notify();
    }
  }

 private:
  absl::Notification* started_;
};

TEST(ThreadPoolExecutorTest, DestructionRunsQueuedTasks) {
  // The destructor logs at VLOG level 2. Below that verbosity the message would not reach the
  // watch, the worker would never be released and reset would hang.
  base::SetVerbosity(2);
  absl::Notification destroying;
  TerminationWatch watch(&destroying);
  constexpr int kTasks = 20;
  std::atomic<int> ran{0};
  auto executor = std::make_unique<ThreadPoolExecutor>(1);
  // The only worker waits until destruction has begun, so the other tasks
  // are all still queued then.
  executor->Schedule([&] { destroying.WaitForNotification(); });
  for (int i = 0; i < kTasks; ++i) executor->Schedule([&] { ++ran; });
  // The destructor's body logs, the watch releases the worker, and then destroying the pool drains
  // the 20 queued increments before reset returns.
  executor.reset();
  base::SetVerbosity(0);
  EXPECT_EQ(ran.load(), kTasks);
}

// Counts its runs instead of doing work, which shows whether a task was merely handed over or
// actually executed.
class CountingQueue : public TaskQueue {
 public:
  void RunNextTask() override { ++runs; }
  int runs = 0;
};

TEST(DelegatingExecutorTest, HandsTasksToItsFunctionOnTheCallersThread) {
  std::vector<std::function<void()>> handed;
  std::vector<std::thread::id> callers;
  // Stores the tasks without running them, so hand-over and execution can be checked separately.
  internal::DelegatingExecutor executor([&](std::function<void()> task) {
    callers.push_back(std::this_thread::get_id());
    handed.push_back(std::move(task));
  });
  CountingQueue queue;
  executor.AddTask(&queue);
  // Adding the same queue twice must yield two tasks, not one merged task.
  executor.AddTask(&queue);
  int plain = 0;
  executor.Schedule([&] { ++plain; });
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_THAT(callers, ElementsAre(std::this_thread::get_id(),
                                   std::this_thread::get_id(),
                                   std::this_thread::get_id()));
  // Nothing may have run yet: the executor only passes tasks on, and running them is up to the
  // function's owner.
  EXPECT_EQ(queue.runs, 0);
  for (auto& task : handed) task();
  EXPECT_EQ(queue.runs, 2);
  EXPECT_EQ(plain, 1);
}

}  // namespace
}  // namespace plenthar
