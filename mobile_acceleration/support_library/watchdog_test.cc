/*
 * Tests the watchdog thread, the scoped detector that arms it and the check of hang settings. The
 * watchdog tests drive the real thread with a simulated or frozen clock, so that a limit passes
 * exactly when a test says so. They read the recorded callbacks after the watchdog is destroyed,
 * as its destructor joins the thread. Most detector tests use a fake that hands over the armed
 * callback and fires it on the test's own thread, so they need no waiting.
 */
#include "mobile_acceleration/support_library/watchdog.h"

#include <dirent.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/analytics_testing.h"
#include "mobile_acceleration/support_library/rate_limit.h"
#include "util/time/simulated_clock.h"

namespace acceleration {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using CallbackState = WatchdogInterface::CallbackState;

// Limit in real time for waits on other threads. It runs out only when something has gone wrong,
// so its size does not slow a passing run.
constexpr absl::Duration kBound = absl::Seconds(20);

// The ids of this process's threads.
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  // An empty set means that the listing failed, since a running process has at least one thread.
  // ThreadStartsOnTheFirstWatchOnly asserts on this; otherwise its comparisons would prove
  // nothing.
  if (dir == nullptr) return ids;
  while (struct dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ids.insert(e->d_name);
  }
  closedir(dir);
  return ids;
}

// The threads that are running now and were not in `before`.
std::set<std::string> NewThreads(const std::set<std::string>& before) {
  std::set<std::string> added;
  for (const std::string& id : ThreadIds()) {
    if (before.count(id) == 0) added.insert(id);
  }
  return added;
}

// A joined thread leaves /proc/self/task shortly after the join returns, not
// necessarily before: waits (boundedly) for `id` to go.
bool ThreadGone(const std::string& id) {
  // Real time, not a simulated clock: the thread's exit is up to the kernel.
  const absl::Time give_up = absl::Now() + kBound;
  while (ThreadIds().count(id) != 0) {
    if (absl::Now() > give_up) return false;
    absl::SleepFor(absl::Milliseconds(1));
  }
  return true;
}

// Records the callbacks of a watchdog.
class Calls {
 public:
  // The callback keeps a pointer to this object, so a Calls must outlive the watchdog it is given
  // to. The tests declare it first for that reason. It may run on the watchdog's thread or inside
  // Stop, hence the mutex.
  WatchdogInterface::Callback Callback() {
    return [this](CallbackState state) {
      absl::MutexLock l(&mu_);
      states_.push_back(state);
      // A Notification may be notified only once, but a faulty watchdog could call back twice. The
      // extra call then shows up in states_ instead of ending the test here.
      if (!reported_.HasBeenNotified()) reported_.Notify();
    };
  }
  std::vector<CallbackState> states() {
    absl::MutexLock l(&mu_);
    return states_;
  }
  bool WaitForReport() { return reported_.WaitForNotificationWithTimeout(kBound); }

 private:
  absl::Mutex mu_;
  std::vector<CallbackState> states_;
  absl::Notification reported_;
};

TEST(WatchdogTest, StepOnTimeReportsNothing) {
  util::SimulatedClock clock;
  Calls calls;
  {
    auto watchdog = CreateWatchdog(&clock);
    watchdog->Watch(100, calls.Callback());
    clock.WaitUntilThreadsAsleep(1);  // the watch thread waits for 100 ms
    // One millisecond short of the limit, so Stop must find the step in time.
    clock.AdvanceTime(absl::Milliseconds(99));
    watchdog->Stop();
    // A second watch on the same thread, also in time.
    watchdog->Watch(100, calls.Callback());
    // The clock now stands at 99 + 50 = 149 ms. That is past the first watch's limit at 100 but
    // before the second's at 199, so a thread still holding the old deadline would be caught here.
    clock.AdvanceTime(absl::Milliseconds(50));
    watchdog->Stop();
  }  // Joins the thread: every report it could make has been made.
  EXPECT_TRUE(calls.states().empty());
}

TEST(WatchdogTest, StepRunningAtTheLimitIsReportedOnce) {
  util::SimulatedClock clock;
  Calls calls;
  auto watchdog = CreateWatchdog(&clock);
  watchdog->Watch(100, calls.Callback());
  clock.WaitUntilThreadsAsleep(1);
  // Exactly the limit, not beyond it: reaching the deadline already counts as running past it.
  clock.AdvanceTime(absl::Milliseconds(100));
  // The report comes from the watchdog's thread, which may run some time after AdvanceTime
  // returns. Without this wait Stop could come first and the state would be
  // kCompletedPastDeadline.
  ASSERT_TRUE(calls.WaitForReport());
  clock.AdvanceTime(absl::Seconds(5));
  watchdog->Stop();  // late, but the watch has reported already
  watchdog.reset();
  EXPECT_THAT(calls.states(), ElementsAre(WatchdogInterface::kRunningPastDeadline));
}

// A clock whose time the test sets and whose deadlines never wake anybody:
// only the watched step can notice that its limit passed.
class StillClock : public util::Clock {
 public:
  absl::Time TimeNow() override {
    absl::MutexLock l(&mu_);
    return now_;
  }
  void Sleep(absl::Duration) override {}
  void SleepUntil(absl::Time) override {}
  // Ignores the deadline and blocks until the condition holds, so true is the only possible
  // result. The watchdog's thread can thus be woken by a change of state but not by time.
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time) override {
    mu->Await(cond);
    return true;
  }
  void Advance(absl::Duration d) {
    absl::MutexLock l(&mu_);
    now_ += d;
  }

 private:
  absl::Mutex mu_;
  absl::Time now_ = absl::UnixEpoch();
};

TEST(WatchdogTest, StepEndingAfterTheLimitIsReportedByStop) {
  StillClock clock;
  Calls calls;
  auto watchdog = CreateWatchdog(&clock);
  watchdog->Watch(10, calls.Callback());
  // Time reaches the limit exactly, which Stop must treat as late. With a SimulatedClock this step
  // could wake the thread, which would then compete with Stop to report.
  clock.Advance(absl::Milliseconds(10));
  watchdog->Stop();
  watchdog.reset();
  EXPECT_THAT(calls.states(),
              ElementsAre(WatchdogInterface::kCompletedPastDeadline));
}

TEST(WatchdogTest, ThreadStartsOnTheFirstWatchOnly) {
  util::SimulatedClock clock;
  // Threads of earlier tests may still be leaving; they never come back, so
  // only threads missing from this set can be the watchdog's.
  const std::set<std::string> before = ThreadIds();
  ASSERT_FALSE(before.empty());
  {
    auto idle = CreateWatchdog(&clock);
    EXPECT_THAT(NewThreads(before), IsEmpty());
  }
  auto watchdog = CreateWatchdog(&clock);
  watchdog->Watch(100, [](CallbackState) {});
  const std::set<std::string> started = NewThreads(before);
  ASSERT_EQ(started.size(), 1u);
  // Later watches reuse the thread.
  watchdog->Stop();
  watchdog->Watch(100, [](CallbackState) {});
  // Compares ids and not just the number, so a thread that was ended and replaced would be
  // noticed.
  EXPECT_EQ(NewThreads(before), started);
  watchdog->Stop();
  watchdog.reset();
  EXPECT_TRUE(ThreadGone(*started.begin()));
}

TEST(WatchdogDeathTest, WatchAndStopMustAlternate) {
  util::SimulatedClock clock;
  // The statement runs in a child process, so the fatal check does not end the test program. The
  // pattern is searched for in the child's error output.
  EXPECT_DEATH(
      {
        auto watchdog = CreateWatchdog(&clock);
        watchdog->Stop();
      },
      "watch_called_");
  // The leading "!" tells this check from the one above, whose shorter pattern would match either
  // message.
  EXPECT_DEATH(
      {
        auto watchdog = CreateWatchdog(&clock);
        watchdog->Watch(1, [](CallbackState) {});
        watchdog->Watch(1, [](CallbackState) {});
      },
      "!watch_called_");
}

// A watchdog that hands the armed callback to the test.
class FakeWatchdog : public WatchdogInterface {
 public:
  // Keeps only the latest callback and, unlike the real watchdog, does not insist that Watch and
  // Stop alternate.
  void Watch(int timeout_ms, Callback callback) override {
    timeouts.push_back(timeout_ms);
    callback_ = std::move(callback);
  }
  void Stop() override { ++stops; }
  // Needs an earlier Watch: calling an empty std::function throws. Stop leaves the callback in
  // place.
  void Fire(CallbackState state) { callback_(state); }

  std::vector<int> timeouts;
  int stops = 0;

 private:
  Callback callback_;
};

// Gives compilation and execution the same hang settings, so a test can pick either stage. The
// names set here appear in messages as "faces::fssd".
Acceleration HangSettings(Delegate delegate, HangDetectionBehaviour behaviour,
                          int timeout_ms, int crash_percentage = -1) {
  Acceleration acceleration;
  InferenceToUseFor* identity =
      acceleration.mutable_model_identifier_for_statistics();
  identity->set_model_namespace("faces");
  identity->mutable_model()->set_model_id("fssd");
  TFLiteSettings* settings = acceleration.mutable_tflite_settings();
  settings->set_delegate(delegate);
  for (HangDetectionSettings* hang :
       {settings->mutable_compilation_hang_detection(),
        settings->mutable_execution_hang_detection()}) {
    hang->set_behaviour(behaviour);
    hang->set_timeout_ms(timeout_ms);
    // A negative percentage leaves the field unset, so that the message's default applies.
    if (crash_percentage >= 0) hang->set_crash_trigger_percentage(crash_percentage);
  }
  return acceleration;
}

TEST(ScopedHangDetectorTest, ArmsOnlyForWatchedBehaviourWithADelegate) {
  struct Case {
    Delegate delegate;
    HangDetectionBehaviour behaviour;
    bool armed;
  };
  // Without a delegate even the crash behaviour arms nothing; with one, the behaviour alone
  // decides.
  const std::vector<Case> cases = {
      {DELEGATE_NONE, HANG_DETECTION_LOG_ONLY, false},
      {DELEGATE_NONE, HANG_DETECTION_CRASH_PROCESS, false},
      {HEXAGON, HANG_DETECTION_DEFAULT, false},
      {HEXAGON, HANG_DETECTION_NONE, false},
      {HEXAGON, HANG_DETECTION_LOG_ONLY, true},
      {NNAPI, HANG_DETECTION_CRASH_PROCESS, true},
  };
  for (const Case& c : cases) {
    FakeWatchdog watchdog;
    {
      ScopedHangDetector detector(&watchdog,
                                  HangSettings(c.delegate, c.behaviour, 7),
                                  ScopedHangDetector::Stage::kExecution,
                                  nullptr);
      EXPECT_EQ(watchdog.timeouts.size(), c.armed ? 1u : 0u)
          << c.delegate << " " << c.behaviour;
    }
    // Checked after the detector is gone. An unarmed detector must not call Stop, because the real
    // watchdog treats a Stop without a Watch as fatal.
    EXPECT_EQ(watchdog.stops, c.armed ? 1 : 0);
  }
}

TEST(ScopedHangDetectorTest, HangsAreReportedAndLogged) {
  RecordingReceiver receiver;
  std::unique_ptr<StartedEvent> event =
      receiver.Start(Acceleration(), Action::kExecution);
  FakeWatchdog watchdog;
  // Messages logged by an earlier test could otherwise suppress the ones expected here.
  ResetLogRateLimitsForTesting();
  base::testing::ScopedLogCapture capture;
  {
    ScopedHangDetector detector(
        &watchdog, HangSettings(HEXAGON, HANG_DETECTION_LOG_ONLY, 5),
        ScopedHangDetector::Stage::kExecution, event.get());
    // Also makes sure that a callback was armed before Fire uses it.
    ASSERT_THAT(watchdog.timeouts, ElementsAre(5));
    watchdog.Fire(WatchdogInterface::kRunningPastDeadline);
    watchdog.Fire(WatchdogInterface::kCompletedPastDeadline);
    // Same messages again within 30 seconds: reported, not logged.
    watchdog.Fire(WatchdogInterface::kRunningPastDeadline);
  }
  // With a crash percentage of 0 a hang never ends the process.
  {
    ScopedHangDetector detector(
        &watchdog, HangSettings(GPU, HANG_DETECTION_CRASH_PROCESS, 9, 0),
        ScopedHangDetector::Stage::kCompilation, event.get());
    watchdog.Fire(WatchdogInterface::kRunningPastDeadline);
  }
  const std::vector<RecordingReceiver::Hung> hangs = receiver.hangs();
  // Three calls from the first detector and one from the second. Index 3 is therefore the GPU
  // compilation with its limit of 9 ms.
  ASSERT_EQ(hangs.size(), 4u);
  for (const auto& h : hangs) EXPECT_FALSE(h.crash);
  EXPECT_EQ(hangs[0].timeout_ms, 5);
  EXPECT_EQ(hangs[3].timeout_ms, 9);
  // The match is exact: of the four reported hangs only two may leave an error message. Neither
  // the repeated one nor the one under the crash behaviour does.
  EXPECT_THAT(
      capture.Messages(google::ERROR),
      ElementsAre("Execution of faces::fssd on Hexagon is taking longer than "
                  "5 ms, probably due to a driver hang",
                  "Execution of faces::fssd on Hexagon took longer than 5 ms, "
                  "but completed"));
}

TEST(ScopedHangDetectorDeathTest, CrashPercentage100EndsTheProcess) {
  Acceleration acceleration =
      HangSettings(NNAPI, HANG_DETECTION_CRASH_PROCESS, 5);  // default 100
  // Matching the message shows that the process ended because of the hang and not for some other
  // reason, such as the null event.
  EXPECT_DEATH(
      {
        FakeWatchdog watchdog;
        ScopedHangDetector detector(&watchdog, acceleration,
                                    ScopedHangDetector::Stage::kExecution,
                                    nullptr);
        watchdog.Fire(WatchdogInterface::kRunningPastDeadline);
      },
      "Forcing crash because Execution of faces::fssd on NNAPI:unspecified "
      "timed out after 5 ms");
}

// A step that completed is late but not hung, so the process must survive even though the crash
// percentage is left at its default.
TEST(ScopedHangDetectorTest, StepFinishingLateUnderCrashSettingOnlyLogs) {
  FakeWatchdog watchdog;
  ResetLogRateLimitsForTesting();
  base::testing::ScopedLogCapture capture;
  ScopedHangDetector detector(
      &watchdog, HangSettings(NNAPI, HANG_DETECTION_CRASH_PROCESS, 5),
      ScopedHangDetector::Stage::kExecution, nullptr);
  watchdog.Fire(WatchdogInterface::kCompletedPastDeadline);  // lives on
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Execution of faces::fssd on NNAPI:unspecified took "
                          "longer than 5 ms, but completed"));
}

TEST(ScopedHangDetectorTest, RealWatchdogWithSimulatedClock) {
  util::SimulatedClock clock;
  auto watchdog = CreateWatchdog(&clock);
  RecordingReceiver receiver;
  std::unique_ptr<StartedEvent> event =
      receiver.Start(Acceleration(), Action::kCompilation);
  {
    ScopedHangDetector detector(
        watchdog.get(), HangSettings(HEXAGON, HANG_DETECTION_LOG_ONLY, 15000),
        ScopedHangDetector::Stage::kCompilation, event.get());
    clock.WaitUntilThreadsAsleep(1);
    // One millisecond before the limit; the detector's destructor then stops the watch at the end
    // of this scope.
    clock.AdvanceTime(absl::Milliseconds(14999));
  }
  // Joins the thread first, so that no report can still arrive after the check.
  watchdog.reset();
  EXPECT_TRUE(receiver.hangs().empty());
}

TEST(CheckHangDetectionSupportTest, RefusesWhatIsNotImplemented) {
  struct Case {
    HangDetectionBehaviour compilation, execution;
    int compilation_pct, execution_pct;
    std::string error;
  };
  // The first case uses both ends of the valid range, 0 and 100. Where both stages are wrong, as
  // in the second and fourth cases, the error names compilation. The last two show that
  // percentages are checked even when the behaviour is NONE.
  const std::vector<Case> cases = {
      {HANG_DETECTION_CRASH_PROCESS, HANG_DETECTION_LOG_ONLY, 0, 100, ""},
      {HANG_DETECTION_ABANDON_THREAD, HANG_DETECTION_ABANDON_THREAD, 100, 100,
       "Requested HANG_DETECTION_ABANDON_THREAD for compilation, which is not "
       "(yet) supported"},
      {HANG_DETECTION_NONE, HANG_DETECTION_ABANDON_THREAD, 100, 100,
       "Requested HANG_DETECTION_ABANDON_THREAD for execution, which is not "
       "(yet) supported"},
      {HANG_DETECTION_NONE, HANG_DETECTION_NONE, 101, -1,
       "Requested invalid compilation crash_trigger_percentage 101"},
      {HANG_DETECTION_NONE, HANG_DETECTION_NONE, 50, -1,
       "Requested invalid execution crash_trigger_percentage -1"},
  };
  // Settings that were never filled in must pass.
  EXPECT_TRUE(CheckHangDetectionSupport(Acceleration()).ok());
  for (const Case& c : cases) {
    Acceleration acceleration;
    TFLiteSettings* settings = acceleration.mutable_tflite_settings();
    settings->mutable_compilation_hang_detection()->set_behaviour(c.compilation);
    settings->mutable_compilation_hang_detection()->set_crash_trigger_percentage(
        c.compilation_pct);
    settings->mutable_execution_hang_detection()->set_behaviour(c.execution);
    settings->mutable_execution_hang_detection()->set_crash_trigger_percentage(
        c.execution_pct);
    const absl::Status status = CheckHangDetectionSupport(acceleration);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      // Compares the code and the whole message.
      EXPECT_EQ(status, absl::InvalidArgumentError(c.error));
    }
  }
}

}  // namespace
}  // namespace acceleration
