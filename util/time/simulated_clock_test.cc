#include "util/time/simulated_clock.h"

#include <memory>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace util {
namespace {

// Generous bound for things that must happen without any time change; a
// failure shows up as a failed expectation instead of a hung test.
constexpr absl::Duration kBound = absl::Seconds(20);

const absl::Time kStart = absl::FromUnixSeconds(1000);

// A thread that waits on the clock with its own mutex until `deadline`.
class Sleeper {
 public:
  Sleeper(SimulatedClock* clock, absl::Time deadline)
      : thread_([this, clock, deadline] {
          bool never = false;
          absl::MutexLock l(&mu_);
          clock->AwaitWithDeadline(&mu_, absl::Condition(&never), deadline);
          done_.Notify();
        }) {}
  ~Sleeper() { thread_.join(); }

  absl::Mutex* mu() { return &mu_; }
  bool WaitDone() { return done_.WaitForNotificationWithTimeout(kBound); }
  bool done() const { return done_.HasBeenNotified(); }

 private:
  absl::Mutex mu_;
  absl::Notification done_;
  std::thread thread_;
};

TEST(SimulatedClockTest, TimeMovesOnlyWhenSetOrAdvanced) {
  SimulatedClock clock(kStart);
  EXPECT_EQ(clock.TimeNow(), kStart);
  clock.AdvanceTime(absl::Seconds(3));
  EXPECT_EQ(clock.TimeNow(), kStart + absl::Seconds(3));
  clock.SetTime(kStart - absl::Seconds(1));
  EXPECT_EQ(clock.TimeNow(), kStart - absl::Seconds(1));
}

TEST(SimulatedClockTest, DeadlineNotAfterNowReturnsAtOnce) {
  auto clock = std::make_unique<SimulatedClock>(kStart);
  for (absl::Time deadline : {kStart, kStart - absl::Seconds(5)}) {
    absl::Notification done;
    std::thread t([&] {
      clock->SleepUntil(deadline);
      done.Notify();
    });
    const bool returned = done.WaitForNotificationWithTimeout(kBound);
    EXPECT_TRUE(returned) << deadline;
    if (!returned) clock->SetTime(deadline + absl::Hours(1));
    t.join();
  }
  // Sleep(0) is a sleep until now.
  clock->Sleep(absl::ZeroDuration());
  EXPECT_EQ(clock->TimeNow(), kStart);
}

TEST(SimulatedClockTest, WaiterReleasedExactlyAtItsDeadline) {
  SimulatedClock clock(kStart);
  Sleeper early(&clock, kStart + absl::Seconds(4));
  Sleeper late(&clock, kStart + absl::Seconds(5));
  clock.WaitUntilThreadsAsleep(2);

  clock.AdvanceTime(absl::Seconds(4));
  EXPECT_TRUE(early.WaitDone());
  EXPECT_FALSE(late.done());

  clock.AdvanceTime(absl::Seconds(1));
  EXPECT_TRUE(late.WaitDone());
}

TEST(SimulatedClockTest, EqualDeadlinesWakeInArrivalOrder) {
  auto clock = std::make_unique<SimulatedClock>(kStart);
  const absl::Time deadline = kStart + absl::Seconds(5);
  Sleeper first(clock.get(), deadline);
  clock->WaitUntilThreadsAsleep(1);
  Sleeper second(clock.get(), deadline);
  clock->WaitUntilThreadsAsleep(1);
  Sleeper third(clock.get(), deadline);
  clock->WaitUntilThreadsAsleep(1);

  // Waking a waiter takes its own mutex. Holding the later waiters' mutexes
  // stops the waking thread at the first of them, so each waiter can finish
  // only when everybody who arrived before it was woken first.
  second.mu()->Lock();
  third.mu()->Lock();
  std::thread advance([&] { clock->AdvanceTime(absl::Seconds(5)); });

  EXPECT_TRUE(first.WaitDone());
  EXPECT_FALSE(second.done());
  second.mu()->Unlock();
  EXPECT_TRUE(second.WaitDone());
  EXPECT_FALSE(third.done());
  third.mu()->Unlock();
  EXPECT_TRUE(third.WaitDone());
  advance.join();
}

TEST(SimulatedClockTest, ConditionMetBeforeDeadlineReturnsTrue) {
  SimulatedClock clock(kStart);
  absl::Mutex mu;
  bool flag = false;
  bool result = false;
  absl::Notification done;
  std::thread waiter([&] {
    absl::MutexLock l(&mu);
    result = clock.AwaitWithDeadline(&mu, absl::Condition(&flag),
                                     kStart + absl::Hours(1));
    done.Notify();
  });
  clock.WaitUntilThreadsAsleep(1);
  {
    absl::MutexLock l(&mu);
    flag = true;
  }
  EXPECT_TRUE(done.WaitForNotificationWithTimeout(kBound));
  if (!done.HasBeenNotified()) clock.AdvanceTime(absl::Hours(2));
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(clock.TimeNow(), kStart);

  // The abandoned record is harmless when its deadline passes later.
  clock.AdvanceTime(absl::Hours(2));
}

TEST(SimulatedClockTest, DeadlinePassingWithConditionFalseReturnsFalse) {
  SimulatedClock clock(kStart);
  absl::Mutex mu;
  bool flag = false;
  bool result = true;
  std::thread waiter([&] {
    absl::MutexLock l(&mu);
    result = clock.AwaitWithDeadline(&mu, absl::Condition(&flag),
                                     kStart + absl::Seconds(1));
  });
  clock.WaitUntilThreadsAsleep(1);
  clock.AdvanceTime(absl::Seconds(1));
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(SimulatedClockTest, DestructorReleasesWaiters) {
  auto clock = std::make_unique<SimulatedClock>(kStart);
  Sleeper sleeper(clock.get(), kStart + absl::Hours(1));
  clock->WaitUntilThreadsAsleep(1);
  clock.reset();
  EXPECT_TRUE(sleeper.WaitDone());
}

TEST(SimulatedClockTest, ThreadsAsleepCheckpoints) {
  SimulatedClock clock(kStart);
  clock.WaitUntilThreadsAsleep(0);  // Nothing happened: returns at once.

  clock.SleepUntil(kStart);  // Counts as a call although it did not wait.
  clock.WaitUntilThreadsAsleep(1);
  clock.SleepUntil(kStart);
  clock.SleepUntil(kStart);
  clock.CatchUpThreadsAsleep();
  clock.WaitUntilThreadsAsleep(0);
}

TEST(SimulatedClockDeathTest, CountPastTheExpectedOneIsReported) {
  SimulatedClock clock(kStart);
  clock.SleepUntil(kStart);
  clock.SleepUntil(kStart);
  EXPECT_DEBUG_DEATH(clock.WaitUntilThreadsAsleep(1),
                     "Equality condition can never be satisfied: "
                     "exp_await_calls=1 num_await_calls_=2");
}

TEST(RealClockTest, IsOneInstanceAndSleepsNotForPastTimes) {
  Clock* clock = Clock::RealClock();
  EXPECT_EQ(clock, Clock::RealClock());
  // A past wake-up time returns at once (a negative sleep of an hour would
  // run into the test timeout).
  clock->SleepUntil(clock->TimeNow() - absl::Hours(1));
  const absl::Time before = absl::Now();
  const absl::Time now = clock->TimeNow();
  EXPECT_LE(before, now);

  absl::Mutex mu;
  bool flag = true;
  absl::MutexLock l(&mu);
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                       absl::InfinitePast()));
  flag = false;
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                        absl::InfinitePast()));
}

TEST(RealClockDeathTest, CannotBeDestroyed) {
  EXPECT_DEATH(delete Clock::RealClock(),
               "RealTimeClock should never be destroyed");
}

}  // namespace
}  // namespace util
