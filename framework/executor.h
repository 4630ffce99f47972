// Where a graph's work runs. A scheduler queue hands its executor one
// request per ready invocation; the executor only decides on which thread
// the request runs.

#ifndef FRAMEWORK_EXECUTOR_H_
#define FRAMEWORK_EXECUTOR_H_

#include <functional>

#include "framework/deps/registration.h"
#include "framework/ostrevin_options.pb.h"
#include "util/task/statusor.h"

namespace plenthar {

// A source of units of work, run one at a time by RunNextTask().
class TaskQueue {
 public:
  virtual ~TaskQueue();
  virtual void RunNextTask() = 0;
};

class Executor {
 public:
  virtual ~Executor();

  // Schedules one run of the queue's next task.
  virtual void AddTask(TaskQueue* queue) {
    Schedule([queue] { queue->RunNextTask(); });
  }

  virtual void Schedule(std::function<void()> task) = 0;
};

// Executor factories by type name; the caller owns what they make.
using ExecutorRegistry =
    GlobalFactoryRegistry<util::StatusOr<Executor*>,
                          const ostrevin::OstrevinOptions&>;

}  // namespace plenthar

// Registers `name::Create` under the class's own name for the life of the
// process. The library holding the registration must be ALWAYSLINK.
#define REGISTER_EXECUTOR(name)                                     \
  static ::plenthar::RegistrationToken ow_executor_token_##name =   \
      ::plenthar::ExecutorRegistry::Register(#name, name::Create)

#endif  // FRAMEWORK_EXECUTOR_H_
