// A clock whose time changes only when its owner sets or advances it.
// Threads that sleep or wait with a deadline on it are released as the
// simulated time reaches their deadline, earliest first and, for equal
// deadlines, in the order they started waiting.
#ifndef UTIL_TIME_SIMULATED_CLOCK_H_
#define UTIL_TIME_SIMULATED_CLOCK_H_

#include <cstdint>
#include <map>
#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace util {

class SimulatedClock : public Clock {
 public:
  explicit SimulatedClock(absl::Time t = absl::UnixEpoch());
  // Releases every thread still waiting on this clock.
  ~SimulatedClock() override;

  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;

  // Sets the simulated time (later or earlier) and wakes the waiters whose
  // deadline is not after it.
  void SetTime(absl::Time t);
  // Adds `d` to the simulated time and wakes the waiters that are due.
  void AdvanceTime(absl::Duration d);

  // Waits until exactly `num_threads` further AwaitWithDeadline calls have
  // been made since the last checkpoint, then moves the checkpoint. When more
  // calls than that were made already, reports it (fatal in debug builds) and
  // returns without waiting.
  void WaitUntilThreadsAsleep(int num_threads);
  // Moves the checkpoint to the current number of calls without waiting.
  void CatchUpThreadsAsleep();

 private:
  struct WakeUpInfo;
  using WaiterList = std::multimap<absl::Time, std::shared_ptr<WakeUpInfo>>;

  // Sets the time to `t` under the lock, then wakes the due waiters.
  void UpdateTimeAndWake(absl::Time t, bool advance, absl::Duration d);
  static void WakeUp(const std::shared_ptr<WakeUpInfo>& info);

  absl::Mutex lock_;
  absl::Time now_ ABSL_GUARDED_BY(lock_);
  std::unique_ptr<WaiterList> waiters_ ABSL_GUARDED_BY(lock_);
  int64_t num_await_calls_ ABSL_GUARDED_BY(lock_) = 0;
  int64_t num_await_calls_checkpoint_ ABSL_GUARDED_BY(lock_) = 0;
};

}  // namespace util

#endif  // UTIL_TIME_SIMULATED_CLOCK_H_
