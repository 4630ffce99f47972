/*
 * Turns an options message into a running pool of worker threads and passes tasks to it. Create
 * validates the ThreadPoolExecutorOptions extension, copies the fields that were set into a
 * ThreadOptions and calls the two-argument constructor. Both constructors start the workers, so
 * Schedule needs no separate start call. The registration at the end lets the executor be built by
 * name.
 */
#include "framework/thread_pool_executor.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/deps/cpu_util.h"
#include "framework/thread_pool_executor.pb.h"

namespace plenthar {
namespace {

constexpr char kDefaultNamePrefix[] = "ostrevin";

}  // namespace

util::StatusOr<Executor*> ThreadPoolExecutor::Create(
    const ostrevin::OstrevinOptions& extendable_options) {
  const ostrevin::ThreadPoolExecutorOptions& options =
      extendable_options.GetExtension(ostrevin::ThreadPoolExecutorOptions::ext);
  // Presence is tested before the value, so an unset count and an explicit 0 get different
  // messages. A missing extension reads as a default message and is refused here too.
  if (!options.has_num_threads()) {
    return absl::InvalidArgumentError(
        "num_threads is not specified in ThreadPoolExecutorOptions.");
  }
  if (options.num_threads() <= 0) {
    return absl::InvalidArgumentError(absl::StrCat(
        "The num_threads field in ThreadPoolExecutorOptions should be "
        "positive but is ",
        options.num_threads()));
  }

  ThreadOptions thread_options;
  if (options.has_stack_size()) {
    if (options.stack_size() <= 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "The stack_size field in ThreadPoolExecutorOptions should be "
          "positive but is ",
          options.stack_size()));
    }
    thread_options.set_stack_size(options.stack_size());
  }
  if (options.has_nice_priority()) {
    thread_options.set_nice_priority_level(options.nice_priority());
  }
  if (options.has_thread_name_prefix()) {
    thread_options.set_name_prefix(options.thread_name_prefix());
  }
  // HIGH and LOW pin the workers to inferred cores; other values leave the cpu set as
  // ThreadOptions made it.
  switch (options.processor_performance()) {
    case ostrevin::ThreadPoolExecutorOptions::HIGH:
      thread_options.set_cpu_set(InferHigherCoreIds());
      break;
    case ostrevin::ThreadPoolExecutorOptions::LOW:
      thread_options.set_cpu_set(InferLowerCoreIds());
      break;
    default:
      break;
  }
  return new ThreadPoolExecutor(thread_options, options.num_threads());
}

ThreadPoolExecutor::ThreadPoolExecutor(int num_threads)
    : thread_pool_(kDefaultNamePrefix, num_threads) {
  Start();
}

ThreadPoolExecutor::ThreadPoolExecutor(const ThreadOptions& thread_options,
                                       int num_threads)
    : thread_pool_(thread_options,
                   thread_options.name_prefix().empty()
                       ? kDefaultNamePrefix
                       : thread_options.name_prefix(),
                   num_threads) {
  Start();
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
  // A destructor's body runs before its members are destroyed, so this is logged while
  // thread_pool_ still exists and may have tasks queued or running.
  VLOG(2) << "Terminating thread pool.";
}

void ThreadPoolExecutor::Start() {
  thread_pool_.StartWorkers();
  VLOG(2) << "Started thread pool with " << thread_pool_.num_threads()
          << " threads.";
}

void ThreadPoolExecutor::Schedule(std::function<void()> task) {
  thread_pool_.Schedule(std::move(task));
}

REGISTER_EXECUTOR(ThreadPoolExecutor);

}  // namespace plenthar
