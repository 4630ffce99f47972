// Reporting of compilations and executions to analytics receivers.
//
// Each reported operation opens an event with the receiver registered for the
// model's namespace (a no-op receiver when none is); the interpreter wrapper
// feeds the event through an AnalyticsAdaptor, which ends it with the final
// status. Receivers are also asked whether acceleration is to be refused for
// a model because of earlier crashes.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "util/time/clock.h"

namespace acceleration {

// The kind of work an event covers.
enum class Action { kCompilation = 0, kExecution = 1 };

struct EventResults {
  // Canonical code of the error recorded before (index 0) and after
  // (index 1) a fallback to the processor; 0 when none.
  int32_t error_code[2] = {0, 0};
  bool fallback_happened = false;
  // NNAPI error number last reported (0 when none).
  int32_t nnapi_error = 0;
  // Acceleration was refused because of earlier crashes.
  bool disabled_due_to_crashes = false;
};

class StartedEvent {
 public:
  virtual void End(const EventResults& results) = 0;
  // The operation passed its time limit; `crash` tells whether the process
  // is about to be terminated for it.
  virtual void Hang(bool crash, int timeout_ms) = 0;
  virtual ~StartedEvent() = default;
};

class EventHandler {
 public:
  virtual std::unique_ptr<StartedEvent> Start(const Acceleration& acceleration,
                                              Action action) = 0;
  virtual void NotifyProcessLifecycleState(bool in_background) = 0;
  virtual void MissingEnd(const Acceleration& acceleration, Action action) = 0;
  virtual ~EventHandler() = default;
};

// Receivers must be thread-safe: events start on the threads that run the
// operations, hangs are reported from watchdog threads.
class AnalyticsReceiver : public EventHandler {
 public:
  // True asks the caller not to accelerate this model.
  virtual bool ShouldDisableDueToCrashes(const Acceleration& acceleration) = 0;

  // Adds `receiver` for `model_namespace` (at most one per namespace; a
  // second registration is fatal) and tells it the current lifecycle state.
  // The registry keeps the pointer; the receiver must outlive its use.
  static void RegisterReceiver(const std::string& model_namespace,
                               AnalyticsReceiver* receiver);
  // The receiver of `model_namespace`, else the process-wide no-op receiver.
  static AnalyticsReceiver* GetReceiver(const std::string& model_namespace);
  // Stores the flag and, when it changes, notifies every receiver in
  // namespace order.
  static void SetProcessLifecycleState(bool in_background);
  static bool IsProcessInBackground();
  // Deletes every registered receiver and empties the registry. Takes no
  // lock: only while no other thread uses the registry.
  static void ClearAllReceiversForTesting();
};

// Feeds one compilation or execution event. The event must be ended (by
// calling the adaptor with the final status) before the adaptor is
// destroyed.
class AnalyticsAdaptor {
 public:
  static AnalyticsAdaptor StartCompilation(const Acceleration& acceleration);
  static AnalyticsAdaptor StartExecution(const Acceleration& acceleration);

  AnalyticsAdaptor(AnalyticsAdaptor&& other) noexcept;
  AnalyticsAdaptor& operator=(AnalyticsAdaptor&&) = delete;
  AnalyticsAdaptor(const AnalyticsAdaptor&) = delete;
  ~AnalyticsAdaptor();

  StartedEvent* GetEvent() const { return event_.get(); }
  const EventResults& results() const { return results_; }

  // Records the status's code in the slot of the current fallback state.
  void SetError(const absl::Status& status);
  // Records the status, then moves later errors to the after-fallback slot.
  void FallbackDidHappen(const absl::Status& status);
  void SetNnapiError(int nnapi_error);
  void DisabledDueToCrashes();

  // Ends the event (recording a failing status first) and returns `status`
  // unchanged. A second call only logs that the event has already ended.
  absl::Status operator()(const absl::Status& status);

 private:
  AnalyticsAdaptor(const Acceleration& acceleration, Action action);

  std::unique_ptr<StartedEvent> event_;
  EventResults results_;
  bool event_has_ended_ = false;
};

// Information lines of the platform log with the tag "acceleration".
void LogModifyGraphWithDelegate(const std::string& model_namespace,
                                const std::string& model_id,
                                const std::string& accelerator_name);
void LogInvoke(const std::string& model_namespace,
               const std::string& model_id);

// Time since boot, suspend included, as an absolute time counted from the
// Unix epoch. Falls back to wall-clock time when the boot-time clock cannot
// be read.
class ElapsedTimeClock : public util::Clock {
 public:
  static ElapsedTimeClock* GetSingleton();

  absl::Time TimeNow() override;
  void Sleep(absl::Duration d) override;
  void SleepUntil(absl::Time wakeup_time) override;
  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override;
};

}  // namespace acceleration

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_H_
