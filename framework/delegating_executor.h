// An executor that hands every task to a function, on the caller's thread.
// The function decides where the task runs (for example on an application
// thread that waits for work).

#ifndef FRAMEWORK_DELEGATING_EXECUTOR_H_
#define FRAMEWORK_DELEGATING_EXECUTOR_H_

#include <functional>
#include <utility>

#include "framework/executor.h"

namespace plenthar {
namespace internal {

class DelegatingExecutor : public Executor {
 public:
  explicit DelegatingExecutor(
      std::function<void(std::function<void()>)> delegate)
      : delegate_(std::move(delegate)) {}

  void Schedule(std::function<void()> task) override {
    delegate_(std::move(task));
  }

 private:
  std::function<void(std::function<void()>)> delegate_;
};

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_DELEGATING_EXECUTOR_H_
