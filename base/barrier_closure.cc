/*
 * Counts Run() calls down and runs the wrapped closure on the last one.
 */
#include "base/barrier_closure.h"

#include "base/logging.h"

void BarrierClosure::Run() {
  if (remaining_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Copied first, because the member is gone after delete this.
  Closure* closure = closure_;
  delete this;
  closure->Run();
}

void BarrierClosure::CheckIsRepeatable() const {
  LOG(FATAL) << "BarrierClosure is not a repeatable callback!";
}

Closure* NewBarrierClosure(int count, Closure* closure) {
  if (count <= 0) {
    closure->Run();
    return nullptr;
  }
  return new BarrierClosure(count, closure);
}
