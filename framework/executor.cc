/*
 * Defines both interfaces' virtual destructors out of line, anchoring their vtables here.
 */
#include "framework/executor.h"

namespace plenthar {

TaskQueue::~TaskQueue() = default;
Executor::~Executor() = default;

}  // namespace plenthar
