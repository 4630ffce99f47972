/*
 * Tests that monotonic clocks hold their reading while the raw clock is behind, and that
 * corrections are counted per clock. Most cases drive a settable fake clock, which makes held
 * times, correction sizes and sleep calls exact. Clocks over one state share the highest returned
 * time but keep their own previous raw reading, which decides what counts as a correction. The
 * remaining tests use the real clock, including the process-wide state read from several threads.
 */
#include "framework/deps/monotonic_clock.h"

#include <memory>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "framework/deps/clock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

// A raw clock whose readings the test sets; sleeping jumps to the wake-up
// time.
class FakeClock : public Clock {
 public:
  absl::Time TimeNow() override {
    absl::MutexLock l(&mu_);
    return now_;
  }
  // TimeNow releases mu_ before SleepUntil takes it. Holding the lock across both would deadlock,
  // as absl::Mutex is not reentrant.
  void Sleep(absl::Duration d) override { SleepUntil(TimeNow() + d); }
  void SleepUntil(absl::Time t) override {
    absl::MutexLock l(&mu_);
    // Counted even when t has already passed, so a count of 0 proves that the caller never reached
    // the raw clock's sleep.
    ++sleeps_;
    if (t > now_) now_ = t;
  }
  void Set(absl::Time t) {
    absl::MutexLock l(&mu_);
    now_ = t;
  }
  int sleeps() {
    absl::MutexLock l(&mu_);
    return sleeps_;
  }

 private:
  absl::Mutex mu_;
  absl::Time now_ = absl::UnixEpoch();
  int sleeps_ = 0;
};

absl::Time Sec(int s) { return absl::FromUnixSeconds(s); }

TEST(MonotonicClockTest, HoldsStillWhileRawClockIsBehind) {
  struct Case {
    int raw;
    int expected;
  };
  // 17 is behind the maximum but not behind the previous raw reading 15:
  // it is held, but not counted as a correction.
  const std::vector<Case> cases = {
      {10, 10}, {20, 20}, {15, 20}, {17, 20}, {25, 25}};
  FakeClock raw;
  std::unique_ptr<MonotonicClock> clock(
      MonotonicClock::CreateMonotonicClock(&raw));
  // The one correction is the step from 20 to 15: the clock returns 20, which is 5 seconds ahead
  // of the raw reading.
  for (const Case& c : cases) {
    raw.Set(Sec(c.raw));
    EXPECT_EQ(clock->TimeNow(), Sec(c.expected)) << "raw " << c.raw;
  }
  int32_t count = -1;
  double max_correction = -1;
  clock->GetCorrectionMetrics(&count, &max_correction);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(max_correction, 5.0);

  // A reading equal to the maximum is returned and not counted.
  raw.Set(Sec(25));
  EXPECT_EQ(clock->TimeNow(), Sec(25));
  clock->GetCorrectionMetrics(&count, nullptr);
  EXPECT_EQ(count, 1);

  clock->GetCorrectionMetrics(nullptr, nullptr);
  clock->ResetCorrectionMetrics();
  clock->GetCorrectionMetrics(&count, &max_correction);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(max_correction, 0.0);
}

TEST(MonotonicClockTest, LargestCorrectionIsKept) {
  FakeClock raw;
  std::unique_ptr<MonotonicClock> clock(
      MonotonicClock::CreateMonotonicClock(&raw));
  // Three readings step back from the one before: 100 to 90 corrects by 10 seconds, 100 to 97 by 3
  // and 120 to 119 by 1. The later, smaller corrections raise the count but leave the maximum at
  // 10.
  for (int s : {100, 90, 100, 97, 120, 119}) {
    raw.Set(Sec(s));
    clock->TimeNow();
  }
  int32_t count = 0;
  double max_correction = 0;
  clock->GetCorrectionMetrics(&count, &max_correction);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(max_correction, 10.0);
}

TEST(MonotonicClockTest, ClocksOverOneStateShareTheirMaximum) {
  FakeClock raw;
  MonotonicClock::State* state =
      MonotonicClockAccess::CreateMonotonicClockState(&raw);
  std::unique_ptr<MonotonicClock> a(
      MonotonicClockAccess::CreateMonotonicClock(state));
  std::unique_ptr<MonotonicClock> b(
      MonotonicClockAccess::CreateMonotonicClock(state));

  raw.Set(Sec(30));
  EXPECT_EQ(a->TimeNow(), Sec(30));
  raw.Set(Sec(20));
  // Behind the shared maximum, but b itself never saw its raw clock go
  // backwards: held, not counted for b. a saw 30 -> 20: counted.
  EXPECT_EQ(b->TimeNow(), Sec(30));
  EXPECT_EQ(a->TimeNow(), Sec(30));
  int32_t count_a = 0, count_b = 0;
  a->GetCorrectionMetrics(&count_a, nullptr);
  b->GetCorrectionMetrics(&count_b, nullptr);
  EXPECT_EQ(count_a, 1);
  EXPECT_EQ(count_b, 0);

  // Clocks made over a given state do not free it but lock it on every reading, so they are
  // destroyed before the state is deleted.
  a.reset();
  b.reset();
  MonotonicClockAccess::DeleteMonotonicClockState(state);
  MonotonicClockAccess::DeleteMonotonicClockState(nullptr);
}

TEST(MonotonicClockTest, SleepUntilWaitsOnTheRawClockUntilTimeIsReached) {
  FakeClock raw;
  raw.Set(Sec(50));
  std::unique_ptr<MonotonicClock> clock(
      MonotonicClock::CreateMonotonicClock(&raw));
  clock->SleepUntil(Sec(40));  // Already past: no sleep.
  EXPECT_EQ(raw.sleeps(), 0);
  // From 50 the target is 55. The fake clock jumps straight there, so the wait loop's next check
  // ends it after a single raw sleep.
  clock->Sleep(absl::Seconds(5));
  EXPECT_EQ(raw.sleeps(), 1);
  EXPECT_GE(clock->TimeNow(), Sec(55));
}

TEST(MonotonicClockTest, SynchronizedClocksNeverGoBackwardsAcrossThreads) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the vector is read after the joins, so no lock is
  // needed.
  std::vector<int> failures(4, 0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &failures] {
      std::unique_ptr<MonotonicClock> clock(
          MonotonicClock::CreateSynchronizedMonotonicClock());
      absl::Time last = clock->TimeNow();
      for (int n = 0; n < 2000; ++n) {
        absl::Time now = clock->TimeNow();
        if (now < last) ++failures[i];
        last = now;
      }
    });
  }
  std::unique_ptr<MonotonicClock> main_clock(
      MonotonicClock::CreateSynchronizedMonotonicClock());
  // Taken while the other threads may still be reading. They can only push the shared maximum up,
  // so the reading after the joins must not be earlier.
  const absl::Time before = main_clock->TimeNow();
  for (auto& t : threads) t.join();
  EXPECT_GE(main_clock->TimeNow(), before);
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_GT(before, absl::UnixEpoch());
}

TEST(RealClockTest, OneInstanceThatSkipsPastWakeUps) {
  Clock* clock = Clock::RealClock();
  EXPECT_EQ(clock, Clock::RealClock());
  // A wake-up time an hour in the past must return without waiting.
  clock->SleepUntil(clock->TimeNow() - absl::Hours(1));
  clock->Sleep(absl::ZeroDuration());
}

TEST(RealClockDeathTest, CannotBeDestroyed) {
  // The death test runs the delete in a child process, so the shared instance survives in this
  // one.
  EXPECT_DEATH(delete Clock::RealClock(),
               "RealTimeClock should never be destroyed");
}

}  // namespace
}  // namespace plenthar
