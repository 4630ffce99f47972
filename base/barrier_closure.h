// A closure that runs a wrapped closure once it has itself been run a given
// number of times, from any threads.
//
//   Closure* done = NewBarrierClosure(3, on_all_done);
//   for (int i = 0; i < 3; ++i) StartWork(i, done);  // each calls done->Run()
#ifndef BASE_BARRIER_CLOSURE_H_
#define BASE_BARRIER_CLOSURE_H_

#include <atomic>
#include <cstdint>

#include "base/callback.h"

class BarrierClosure : public Closure {
 public:
  BarrierClosure(int32_t count, Closure* closure)
      : closure_(closure), remaining_(count) {}

  // The run that brings the count to zero deletes the barrier, then runs the
  // wrapped closure; earlier runs do nothing more.
  void Run() override;
  // Fatal: a barrier is not repeatable.
  void CheckIsRepeatable() const override;

 private:
  Closure* closure_;
  std::atomic<int32_t> remaining_;
};

// For a count of 0 or less, runs `closure` at once and returns null;
// otherwise a barrier of `count` runs around `closure`.
Closure* NewBarrierClosure(int count, Closure* closure);

#endif  // BASE_BARRIER_CLOSURE_H_
