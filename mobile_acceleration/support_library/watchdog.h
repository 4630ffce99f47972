// Hang detection for accelerator work: a watchdog thread that calls back when
// a watched step runs past its time limit, and the scoped detector that arms
// it from the acceleration settings.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/analytics.h"
#include "util/time/clock.h"

namespace acceleration {

class WatchdogInterface {
 public:
  enum CallbackState {
    // The limit passed while the step was still running (watchdog thread).
    kRunningPastDeadline = 0,
    // The step ended after its limit (reported by Stop).
    kCompletedPastDeadline = 1,
  };
  // Called with the watchdog's mutex held: it must not call back into the
  // watchdog.
  using Callback = std::function<void(CallbackState)>;

  // Watch and Stop strictly alternate; anything else is fatal.
  virtual void Watch(int timeout_ms, Callback callback) = 0;
  virtual void Stop() = 0;
  virtual ~WatchdogInterface() = default;
};

// A thread running Run(), started on demand and joined at destruction.
class Thread {
 public:
  virtual ~Thread();
  virtual void Run() = 0;

 protected:
  void Start();
  void Join();

 private:
  std::thread thread_;
  bool started_ = false;
};

class Watchdog : public WatchdogInterface, private Thread {
 public:
  explicit Watchdog(util::Clock* clock);
  ~Watchdog() override;

  void Watch(int timeout_ms, Callback callback) override;
  void Stop() override;

 private:
  enum State { kIdle = 0, kWatching = 1, kShuttingDown = 3 };

  void Run() override;

  util::Clock* const clock_;
  absl::Mutex mutex_;
  Callback callback_ ABSL_GUARDED_BY(mutex_);
  int32_t state_ ABSL_GUARDED_BY(mutex_) = kIdle;
  bool thread_started_ ABSL_GUARDED_BY(mutex_) = false;
  absl::Time deadline_ ABSL_GUARDED_BY(mutex_);
  bool watch_called_ ABSL_GUARDED_BY(mutex_) = false;
  // Counts Watch calls, so that the thread never handles a newer watch with
  // the deadline of an older one.
  int64_t watch_generation_ ABSL_GUARDED_BY(mutex_) = 0;
};

// A watchdog on `clock` (not owned); its thread starts on the first Watch.
std::unique_ptr<WatchdogInterface> CreateWatchdog(util::Clock* clock);

// Watches one compilation or execution step for its lifetime, as the
// settings' hang detection asks; arms nothing when the behaviour is DEFAULT
// or NONE, or when no delegate is requested.
class ScopedHangDetector {
 public:
  enum class Stage { kCompilation = 0, kExecution = 1 };

  ScopedHangDetector(WatchdogInterface* watchdog,
                     const Acceleration& acceleration, Stage stage,
                     StartedEvent* event);
  ~ScopedHangDetector();

  ScopedHangDetector(const ScopedHangDetector&) = delete;
  ScopedHangDetector& operator=(const ScopedHangDetector&) = delete;

 private:
  WatchdogInterface* watchdog_ = nullptr;
};

// INVALID_ARGUMENT for hang settings the detector does not implement
// (abandoning threads, a crash percentage outside 0 to 100).
absl::Status CheckHangDetectionSupport(const Acceleration& acceleration);

}  // namespace acceleration

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_WATCHDOG_H_
