// The executor a graph uses by default: a fixed pool of worker threads.
// Registered as "ThreadPoolExecutor"; configured by the
// ThreadPoolExecutorOptions extension of the executor's options.

#ifndef FRAMEWORK_THREAD_POOL_EXECUTOR_H_
#define FRAMEWORK_THREAD_POOL_EXECUTOR_H_

#include <functional>

#include "framework/deps/thread_options.h"
#include "framework/deps/thread_pool.h"
#include "framework/executor.h"
#include "framework/ostrevin_options.pb.h"
#include "util/task/statusor.h"

namespace plenthar {

class ThreadPoolExecutor : public Executor {
 public:
  // Checks the options and makes a started executor the caller owns.
  static util::StatusOr<Executor*> Create(
      const ostrevin::OstrevinOptions& extendable_options);

  // Workers named "ostrevin/<thread id>".
  explicit ThreadPoolExecutor(int num_threads);
  // Workers named after the options' prefix, or "ostrevin" when it is empty.
  ThreadPoolExecutor(const ThreadOptions& thread_options, int num_threads);
  // Runs every queued task, then joins the workers.
  ~ThreadPoolExecutor() override;

  void Schedule(std::function<void()> task) override;

  int num_threads() const { return thread_pool_.num_threads(); }
  const ThreadOptions& thread_options() const {
    return thread_pool_.thread_options();
  }

 private:
  void Start();

  ThreadPool thread_pool_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_THREAD_POOL_EXECUTOR_H_
