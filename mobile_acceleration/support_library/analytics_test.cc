/*
 * Exercises event reporting, lifecycle notification, log lines and the boot-time clock against the
 * real process-wide registry. Tests register a RecordingReceiver, drive an AnalyticsAdaptor or the
 * static functions, and then read back what the receiver saw. Because the registry outlives each
 * test, the fixture restores it afterwards; the receivers handed over as raw pointers are deleted
 * there as well. Each adaptor has to be ended before it leaves scope, or its destructor aborts the
 * test process.
 */
#include "mobile_acceleration/support_library/analytics.h"

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/analytics_testing.h"
#include "mobile_acceleration/support_library/rate_limit.h"

namespace acceleration {
namespace {

using ::testing::ElementsAre;

// Returns the shared registry to its initial state after each test, so that the same namespaces
// can be registered again.
class AnalyticsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Clearing the receivers leaves the background flag alone, so it is reset separately;
    // otherwise the next test's receivers would be told true on registration.
    AnalyticsReceiver::SetProcessLifecycleState(false);
    AnalyticsReceiver::ClearAllReceiversForTesting();
  }
};

TEST_F(AnalyticsTest, UnregisteredNamespacesGetTheNoOpReceiver) {
  AnalyticsReceiver* noop = AnalyticsReceiver::GetReceiver("nobody");
  // Both lookups give the same object, since one no-op receiver serves all unregistered
  // namespaces, the empty one included.
  EXPECT_EQ(noop, AnalyticsReceiver::GetReceiver(""));
  EXPECT_FALSE(noop->ShouldDisableDueToCrashes(WithNamespace("nobody")));
  AnalyticsAdaptor adaptor =
      AnalyticsAdaptor::StartExecution(WithNamespace("nobody"));
  // Even without a receiver there is an event to call, which is what lets the Hang call below go
  // unguarded.
  ASSERT_NE(adaptor.GetEvent(), nullptr);
  adaptor.GetEvent()->Hang(false, 10);
  // Ending is needed here too: the destructor's check does not care that the event is a no-op.
  EXPECT_EQ(adaptor(absl::OkStatus()), absl::OkStatus());
}

TEST_F(AnalyticsTest, AdaptorRecordsErrorsAroundAFallback) {
  // No delete follows in the test: the registry holds the pointer, and TearDown deletes it by
  // clearing the registry.
  auto* receiver = new RecordingReceiver;
  AnalyticsReceiver::RegisterReceiver("ns", receiver);

  {
    AnalyticsAdaptor adaptor =
        AnalyticsAdaptor::StartCompilation(WithNamespace("ns"));
    // The fallback error goes to slot 0. The OK status at the end leaves it there and puts nothing
    // in slot 1.
    adaptor.FallbackDidHappen(absl::InternalError(""));
    adaptor.SetNnapiError(7);
    EXPECT_TRUE(adaptor(absl::OkStatus()).ok());
  }
  {
    AnalyticsAdaptor adaptor =
        AnalyticsAdaptor::StartExecution(WithNamespace("ns"));
    // UNAVAILABLE is stored in slot 0 and switches to the after-fallback state, so the NOT_FOUND
    // passed at the end lands in slot 1.
    adaptor.FallbackDidHappen(absl::UnavailableError("first"));
    adaptor.DisabledDueToCrashes();
    const absl::Status failed = absl::NotFoundError("after fallback");
    EXPECT_EQ(adaptor(failed), failed);
  }
  {
    AnalyticsAdaptor adaptor =
        AnalyticsAdaptor::StartExecution(WithNamespace("ns"));
    // Without a fallback, the final error itself goes to slot 0.
    EXPECT_EQ(adaptor(absl::CancelledError("")).code(), absl::StatusCode::kCancelled);
  }

  const std::vector<RecordingReceiver::Ended> ended = receiver->ended();
  // Asserted before indexing, because a missing event would make the accesses below run past the
  // end of the vector.
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[0].action, Action::kCompilation);
  EXPECT_EQ(ended[0].results.error_code[0],
            static_cast<int>(absl::StatusCode::kInternal));
  EXPECT_EQ(ended[0].results.error_code[1], 0);
  EXPECT_TRUE(ended[0].results.fallback_happened);
  EXPECT_EQ(ended[0].results.nnapi_error, 7);
  EXPECT_FALSE(ended[0].results.disabled_due_to_crashes);

  EXPECT_EQ(ended[1].action, Action::kExecution);
  EXPECT_EQ(ended[1].results.error_code[0],
            static_cast<int>(absl::StatusCode::kUnavailable));
  EXPECT_EQ(ended[1].results.error_code[1],
            static_cast<int>(absl::StatusCode::kNotFound));
  EXPECT_TRUE(ended[1].results.disabled_due_to_crashes);

  EXPECT_EQ(ended[2].results.error_code[0],
            static_cast<int>(absl::StatusCode::kCancelled));
  EXPECT_FALSE(ended[2].results.fallback_happened);
}

TEST_F(AnalyticsTest, EndingTwiceOnlyLogs) {
  auto* receiver = new RecordingReceiver;
  AnalyticsReceiver::RegisterReceiver("ns", receiver);
  // Clears the log limits left by earlier code in this process; a line logged less than 30 seconds
  // before would otherwise suppress the one expected here.
  ResetLogRateLimitsForTesting();
  base::testing::ScopedLogCapture capture;
  AnalyticsAdaptor adaptor =
      AnalyticsAdaptor::StartExecution(WithNamespace("ns"));
  EXPECT_TRUE(adaptor(absl::OkStatus()).ok());
  const absl::Status late = absl::InternalError("late");
  EXPECT_EQ(adaptor(late), late);
  EXPECT_EQ(adaptor(late), late);  // Within 30 seconds of the last line: not logged again.
  // The receiver hears only the first end; the two late calls return their status without reaching
  // it.
  EXPECT_EQ(receiver->ended().size(), 1u);
  // The late error is not recorded either, since the adaptor returns before it would store the
  // status.
  EXPECT_EQ(adaptor.results().error_code[0], 0);
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("The event has already ended."));
}

TEST_F(AnalyticsTest, LifecycleStateReachesReceivers) {
  auto* a = new RecordingReceiver;
  auto* b = new RecordingReceiver;
  AnalyticsReceiver::RegisterReceiver("b", b);
  AnalyticsReceiver::RegisterReceiver("a", a);
  EXPECT_THAT(a->lifecycle(), ElementsAre(false));  // told on registration

  AnalyticsReceiver::SetProcessLifecycleState(false);  // unchanged: nobody
  EXPECT_THAT(a->lifecycle(), ElementsAre(false));
  EXPECT_FALSE(AnalyticsReceiver::IsProcessInBackground());

  AnalyticsReceiver::SetProcessLifecycleState(true);
  EXPECT_TRUE(AnalyticsReceiver::IsProcessInBackground());
  EXPECT_THAT(a->lifecycle(), ElementsAre(false, true));
  // One false from registration and one true from the change. The repeated false in between adds
  // no entry for either receiver.
  EXPECT_THAT(b->lifecycle(), ElementsAre(false, true));

  auto* late = new RecordingReceiver;
  AnalyticsReceiver::RegisterReceiver("late", late);
  // A receiver registered while the process is in the background starts with true and never sees
  // the earlier false.
  EXPECT_THAT(late->lifecycle(), ElementsAre(true));

  EXPECT_EQ(AnalyticsReceiver::GetReceiver("a"), a);
  a->set_disable(true);
  EXPECT_TRUE(AnalyticsReceiver::GetReceiver("a")->ShouldDisableDueToCrashes(
      WithNamespace("a")));
}

TEST_F(AnalyticsTest, LogLinesGoToTheAccelerationTag) {
  base::testing::ScopedLogCapture capture;
  // The accelerator name is empty on purpose: the expected message then ends with the space after
  // the colon.
  LogModifyGraphWithDelegate("unknown_namespace", "unknown_model_id", "");
  LogInvoke("faces", "fssd");
  const std::vector<base::LogRecord> records = capture.Records();
  // Exactly two records for two calls; the size is asserted first because both are indexed below.
  ASSERT_EQ(records.size(), 2u);
  for (const base::LogRecord& r : records) {
    EXPECT_EQ(r.tag, "acceleration");
    EXPECT_EQ(r.priority, base::LogPriority::kInfo);
  }
  EXPECT_EQ(records[0].message,
            "ModifyGraphWithDelegate model namespace: unknown_namespace "
            "model id: unknown_model_id accelerator name: ");
  EXPECT_EQ(records[1].message, "Invoke model namespace: faces model id: fssd");
}

// Each death statement runs in a child process, so the registrations do not reach this process's
// registry and no fixture is needed for cleanup.
TEST(AnalyticsDeathTest, BrokenInvariants) {
  EXPECT_DEATH(
      {
        AnalyticsReceiver::RegisterReceiver("twice", new RecordingReceiver);
        AnalyticsReceiver::RegisterReceiver("twice", new RecordingReceiver);
      },
      "AnalyticsReceiver was already registered for namespace=twice");
  EXPECT_DEATH(
      { AnalyticsAdaptor::StartCompilation(WithNamespace("x")); },
      "The started analytics event has not ended yet.");
}

TEST(ElapsedTimeClockTest, ReadsTheBootTimeClock) {
  ElapsedTimeClock* clock = ElapsedTimeClock::GetSingleton();
  EXPECT_EQ(clock, ElapsedTimeClock::GetSingleton());
  struct timespec ts;
  // The clock is read directly before TimeNow is called, so the second reading cannot be smaller
  // than the first.
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &ts), 0);
  const absl::Time boot = absl::UnixEpoch() + absl::DurationFromTimespec(ts);
  const absl::Time now = clock->TimeNow();
  EXPECT_GE(now, boot);
  // Seconds since boot, far from the wall clock's decades since the epoch.
  EXPECT_LT(now - boot, absl::Seconds(60));

  clock->SleepUntil(now - absl::Hours(1));  // in the past: returns at once
  absl::Mutex mu;
  bool flag = true;
  // The mutex has to be held for the waits below; they release it while blocked and hold it again
  // on return.
  absl::MutexLock l(&mu);
  // The deadline has already been reached when the wait begins, but the condition is true, so the
  // result is still true.
  EXPECT_TRUE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                       clock->TimeNow()));
  flag = false;
  // No other thread can set the flag, so the wait runs out after about a millisecond and reports
  // the condition's value, false.
  EXPECT_FALSE(clock->AwaitWithDeadline(&mu, absl::Condition(&flag),
                                        clock->TimeNow() + absl::Milliseconds(1)));
}

}  // namespace
}  // namespace acceleration
