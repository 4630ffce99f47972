/*
 * Tests the conversion constants and the timers without sleeping or assuming a clock rate. Timing
 * checks therefore compare readings with each other, using >= because two clock reads may be
 * equal, and thresholds are chosen so far off that the logging outcome does not depend on speed.
 */
#include "base/cycle_timer.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

TEST(InverseCeilingTest, SmallestInverseThatCountsOneUnit) {
  for (int32_t x : {1, 2, 3, 7, 10, 49, 1000, 2999, 1000003}) {
    const double y = InverseCeiling(x);
    EXPECT_GE(static_cast<int64_t>(y * x), 1) << x;
    // The next double down must count no unit, which proves that y is the smallest value that
    // works.
    const double below = std::nextafter(y, 0.0);
    EXPECT_EQ(static_cast<int64_t>(below * x), 0) << x;
  }
  EXPECT_EQ(InverseCeiling(1), 1.0);
  // 1/3 times 3 rounds to 1.0, so 1/3 itself serves; 1/49 times 49 is just
  // below 1, so the answer lies above 1/49.
  EXPECT_EQ(InverseCeiling(3), 1.0 / 3);
  EXPECT_EQ(InverseCeiling(3) * 3, 1.0);
  EXPECT_GT(InverseCeiling(49), 1.0 / 49);
}

TEST(InverseCeilingDeathTest, BelowOneIsFatal) {
  EXPECT_DEATH(InverseCeiling(0), "x >= 1");
}

TEST(CycleTimerRootTest, ConstantsAgree) {
  const double cps = CycleTimerRoot::cycles_per_second();
  EXPECT_GT(cps, 0);
  EXPECT_DOUBLE_EQ(CycleTimerRoot::seconds_per_cycle() * cps, 1.0);
  EXPECT_EQ(CycleTimerRoot::cycles_per_ms(), static_cast<int32_t>(cps / 1000));
  // Exact equality is right here, because both sides run the same calculation on the same
  // truncated integer.
  EXPECT_EQ(CycleTimerRoot::ms_per_cycle(),
            InverseCeiling(CycleTimerRoot::cycles_per_ms()));
  EXPECT_EQ(CycleTimerRoot::usec_per_cycle(),
            InverseCeiling(CycleTimerRoot::cycles_per_usec()));
}

TEST(SimpleCycleTimerTest, AccumulatesOnlyWhileRunning) {
  SimpleCycleTimer timer;
  EXPECT_EQ(timer.GetCycles(), 0);
  timer.Start();
  EXPECT_TRUE(timer.IsRunning());
  timer.Stop();
  const int64_t first = timer.GetCycles();
  EXPECT_GE(first, 0);
  // Both reads return the stored total, without consulting the clock.
  EXPECT_EQ(timer.GetCycles(), first);  // Stopped: frozen.
  timer.Start();
  EXPECT_GE(timer.GetCycles(), first);
  timer.Stop();
  EXPECT_GE(timer.GetCycles(), first);
  EXPECT_DOUBLE_EQ(timer.Get(),
                   timer.GetCycles() * CycleTimerRoot::seconds_per_cycle());
}

TEST(ElapsedTimerTest, LogsOnlyWhenRunningAndSlow) {
  // The capture must be open before the timers' scopes end, as the message is written by the
  // destructor. A threshold of -1 lets even a zero reading count as slow, so "stopped" stays
  // silent only because it was stopped; "fast" would need a billion seconds.
  base::testing::ScopedLogCapture capture;
  { ElapsedTimer timer("running", -1.0); }
  {
    ElapsedTimer stopped("stopped", -1.0);
    stopped.Stop();
  }
  { ElapsedTimer fast("fast", 1e9); }
  const auto messages = capture.Messages(google::INFO);
  // ASSERT rather than EXPECT, since messages[0] is read next.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], testing::MatchesRegex("running: [0-9.e+-]+ ms \\(elapsed\\)"));
}

TEST(WallTimerTest, NeverStartedIsZeroAndStopsAccumulate) {
  WallTimer timer;
  EXPECT_EQ(timer.GetDuration(), absl::ZeroDuration());
  EXPECT_EQ(timer.DurationSinceLastStart(), absl::ZeroDuration());
  EXPECT_EQ(timer.GetInMs(), 0);
  timer.Start();
  timer.Stop();
  const absl::Duration first = timer.GetDuration();
  EXPECT_GE(first, absl::ZeroDuration());
  EXPECT_EQ(timer.GetDuration(), first);
  EXPECT_EQ(timer.GetInMs(), absl::ToInt64Milliseconds(first));

  // Starting at 1.0 shows that the scope adds to the total and does not overwrite it.
  double total = 1.0;
  { ScopedWallTime scope(&total); }
  EXPECT_GE(total, 1.0);
}

}  // namespace
