/*
 * Detects operations that outlast a time limit by watching them from a background thread, one
 * operation at a time. Watch sets a deadline and a callback, Run sleeps until the deadline passes
 * or the state changes, and Stop ends the watch and reports a late finish. All of this shares one
 * mutex, under which the callback also runs, so a callback must not call back into the watchdog.
 * ScopedHangDetector ties a Watch and Stop pair to a scope and supplies a callback that records,
 * logs or aborts.
 */
#include "mobile_acceleration/support_library/watchdog.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "absl/random/random.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "mobile_acceleration/support_library/rate_limit.h"

namespace acceleration {

// A last resort only: by now the derived object is already destroyed, so a derived class whose Run
// uses its own members must join in its own destructor.
Thread::~Thread() {
  if (started_) Join();
}

void Thread::Start() {
  thread_ = std::thread([this] { Run(); });
  started_ = true;
}

void Thread::Join() {
  thread_.join();
  started_ = false;
}

Watchdog::Watchdog(util::Clock* clock) : clock_(clock) {}

Watchdog::~Watchdog() {
  bool started;
  {
    absl::MutexLock l(&mutex_);
    // Remembered before waiting, because Run clears thread_started_ on its way out and the thread
    // must still be joined. If no thread was ever started, the wait ends at once.
    started = thread_started_;
    state_ = kShuttingDown;
    mutex_.Await(absl::Condition(
        +[](bool* thread_started) { return !*thread_started; },
        &thread_started_));
  }
  if (started) Join();
}

void Watchdog::Watch(int timeout_ms, Callback callback) {
  absl::MutexLock l(&mutex_);
  // Watches can't nest or overlap: a second Watch without a Stop in between ends the process.
  CHECK(!watch_called_);
  callback_ = std::move(callback);
  deadline_ = clock_->TimeNow() + absl::Milliseconds(timeout_ms);
  ++watch_generation_;
  // The thread is created on first use and then kept for later watches. It blocks on the mutex
  // until this method returns, so it first sees the state as kWatching.
  if (!thread_started_) {
    thread_started_ = true;
    Start();
  }
  state_ = kWatching;
  watch_called_ = true;
}

void Watchdog::Stop() {
  absl::MutexLock l(&mutex_);
  CHECK(watch_called_);
  watch_called_ = false;
  state_ = kIdle;
  // Reports a finish at or after the deadline. If Run has already reported this watch, callback_
  // is an empty function by now, so a watch is reported at most once.
  if (clock_->TimeNow() >= deadline_) callback_(kCompletedPastDeadline);
  callback_ = [](CallbackState) {};
}

void Watchdog::Run() {
  struct WaitArgs {
    const int32_t* state;
    const int64_t* generation;
    int64_t watched_generation;
  };
  while (true) {
    absl::MutexLock l(&mutex_);
    mutex_.Await(absl::Condition(
        +[](int32_t* state) { return *state != kIdle; }, &state_));
    if (state_ == kShuttingDown) {
      thread_started_ = false;
      return;
    }
    // Watching.
    WaitArgs args{&state_, &watch_generation_, watch_generation_};
    // Wakes at the deadline, or earlier if the watch was stopped, replaced or is shutting down.
    clock_->AwaitWithDeadline(
        &mutex_,
        absl::Condition(
            +[](WaitArgs* a) {
              return *a->state != kWatching ||
                     *a->generation != a->watched_generation;
            },
            &args),
        deadline_);
    if (watch_generation_ != args.watched_generation) {
      // Stopped and watched again while this thread was waking up: the new
      // watch has its own deadline.
      continue;
    }
    if (state_ == kWatching && clock_->TimeNow() >= deadline_) {
      callback_(kRunningPastDeadline);
    }
    // Keeps Stop from reporting the same watch again.
    callback_ = [](CallbackState) {};
    // Without this the loop would find the expired watch again and spin until Stop. A shutdown
    // request must not be overwritten, hence the condition.
    if (state_ == kWatching) state_ = kIdle;
  }
}

std::unique_ptr<WatchdogInterface> CreateWatchdog(util::Clock* clock) {
  return std::make_unique<Watchdog>(clock);
}

namespace {

const HangDetectionSettings& StageSettings(
    const Acceleration& acceleration, ScopedHangDetector::Stage stage) {
  const TFLiteSettings& settings = acceleration.tflite_settings();
  return stage == ScopedHangDetector::Stage::kCompilation
             ? settings.compilation_hang_detection()
             : settings.execution_hang_detection();
}

std::string AcceleratorLabel(const TFLiteSettings& settings) {
  switch (settings.delegate()) {
    case HEXAGON:
      return "Hexagon";
    case GPU:
      return "GPU";
    case NNAPI: {
      const std::string& name = settings.nnapi_settings().accelerator_name();
      return absl::StrCat("NNAPI:", name.empty() ? "unspecified" : name);
    }
    default:
      return "";
  }
}

}  // namespace

ScopedHangDetector::ScopedHangDetector(WatchdogInterface* watchdog,
                                       const Acceleration& acceleration,
                                       Stage stage, StartedEvent* event) {
  const HangDetectionSettings& hang = StageSettings(acceleration, stage);
  // Relies on the enum order, in which values below HANG_DETECTION_LOG_ONLY need no watching. No
  // watch is started here, so the destructor must find watchdog_ null, as Stop insists on a
  // preceding Watch.
  if (hang.behaviour() < HANG_DETECTION_LOG_ONLY ||
      acceleration.tflite_settings().delegate() == DELEGATE_NONE) {
    return;
  }
  const InferenceToUseFor& identity =
      acceleration.model_identifier_for_statistics();
  const std::string model_name =
      absl::StrCat(identity.model_namespace(), "::", identity.model().model_id());
  const std::string label = AcceleratorLabel(acceleration.tflite_settings());
  const HangDetectionBehaviour behaviour = hang.behaviour();
  const int timeout_ms = hang.timeout_ms();
  const int crash_percentage = hang.crash_trigger_percentage();
  const char* const stage_name =
      stage == Stage::kCompilation ? "Compilation" : "Execution";

  // Strings and numbers are captured by value because the callback may run on the watchdog thread.
  // The event is a bare pointer and must outlive this detector.
  watchdog->Watch(
      timeout_ms, [behaviour, timeout_ms, crash_percentage, stage_name,
                   model_name, label, event](
                      WatchdogInterface::CallbackState state) {
        if (state == WatchdogInterface::kCompletedPastDeadline) {
          if (event != nullptr) event->Hang(false, timeout_ms);
          ACCELERATION_LOG_EVERY_SECONDS(ERROR, 30)
              << stage_name << " of " << model_name << " on " << label
              << " took longer than " << timeout_ms << " ms, but completed";
          return;
        }
        bool crash = false;
        if (behaviour == HANG_DETECTION_CRASH_PROCESS) {
          if (crash_percentage > 99) {
            crash = true;
          } else {
            absl::BitGen gen;
            // Draws from 1 to 99, so 0 never crashes, 30 crashes in 30 of 99 cases, and 99 always
            // does.
            crash = absl::Uniform(absl::IntervalClosed, gen, 1, 99) <=
                    crash_percentage;
          }
        }
        // Recorded before the abort below, after which nothing more could be reported.
        if (event != nullptr) event->Hang(crash, timeout_ms);
        if (crash) {
          LOG(ERROR) << "Forcing crash because " << stage_name << " of "
                     << model_name << " on " << label << " timed out after "
                     << timeout_ms << " ms";
          std::abort();
        }
        ACCELERATION_LOG_EVERY_SECONDS(ERROR, 30)
            << stage_name << " of " << model_name << " on " << label
            << " is taking longer than " << timeout_ms
            << " ms, probably due to a driver hang";
      });
  watchdog_ = watchdog;
}

ScopedHangDetector::~ScopedHangDetector() {
  if (watchdog_ != nullptr) watchdog_->Stop();
}

// Returns the first problem found, compilation before execution within each check. Percentages of
// 0 and 100 are accepted, -1 and 101 are not.
absl::Status CheckHangDetectionSupport(const Acceleration& acceleration) {
  const TFLiteSettings& settings = acceleration.tflite_settings();
  const HangDetectionSettings& compilation =
      settings.compilation_hang_detection();
  const HangDetectionSettings& execution = settings.execution_hang_detection();
  if (compilation.behaviour() == HANG_DETECTION_ABANDON_THREAD) {
    return absl::InvalidArgumentError(
        "Requested HANG_DETECTION_ABANDON_THREAD for compilation, which is "
        "not (yet) supported");
  }
  if (execution.behaviour() == HANG_DETECTION_ABANDON_THREAD) {
    return absl::InvalidArgumentError(
        "Requested HANG_DETECTION_ABANDON_THREAD for execution, which is not "
        "(yet) supported");
  }
  const int compilation_pct = compilation.crash_trigger_percentage();
  if (compilation_pct < 0 || compilation_pct > 100) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "Requested invalid compilation crash_trigger_percentage %d",
        compilation_pct));
  }
  const int execution_pct = execution.crash_trigger_percentage();
  if (execution_pct < 0 || execution_pct > 100) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "Requested invalid execution crash_trigger_percentage %d",
        execution_pct));
  }
  return absl::OkStatus();
}

}  // namespace acceleration
