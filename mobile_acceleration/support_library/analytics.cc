/*
 * Connects interpreter operations to analytics receivers through a process-wide registry keyed by
 * model namespace. An adaptor looks up the receiver once, opens an event with it, gathers errors
 * in its own results and hands them over when it is called with the final status. The registry's
 * mutex guards the receiver map and orders lifecycle notifications, while events start and end
 * outside that lock. The platform log lines and the boot-time clock at the end do not depend on
 * the registry.
 */
#include "mobile_acceleration/support_library/analytics.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/platform_log.h"
#include "mobile_acceleration/support_library/rate_limit.h"

namespace acceleration {
namespace {

constexpr char kLogTag[] = "acceleration";

// Stands in when no receiver is registered, so that callers can report hangs and ends without
// checking for a missing event.
class NoOpEvent : public StartedEvent {
 public:
  void End(const EventResults&) override {}
  void Hang(bool, int) override {}
};

class NoOpReceiver : public AnalyticsReceiver {
 public:
  std::unique_ptr<StartedEvent> Start(const Acceleration&, Action) override {
    return std::make_unique<NoOpEvent>();
  }
  void NotifyProcessLifecycleState(bool) override {}
  void MissingEnd(const Acceleration&, Action) override {}
  bool ShouldDisableDueToCrashes(const Acceleration&) override {
    return false;
  }
};

struct Registry {
  absl::Mutex mu;
  std::map<std::string, AnalyticsReceiver*> receivers ABSL_GUARDED_BY(mu);
  // Written only under `mu`, but atomic so that IsProcessInBackground can read it without the
  // lock, even from inside a notification.
  std::atomic<bool> in_background{false};
};

Registry& GetRegistry() {
  // Allocated once and never deleted, so threads still running during process exit do not meet a
  // destroyed registry.
  static Registry* const registry = new Registry;
  return *registry;
}

AnalyticsReceiver* NoOp() {
  static AnalyticsReceiver* const receiver = new NoOpReceiver;
  return receiver;
}

}  // namespace

void AnalyticsReceiver::RegisterReceiver(const std::string& model_namespace,
                                         AnalyticsReceiver* receiver) {
  Registry& registry = GetRegistry();
  absl::MutexLock l(&registry.mu);
  // The check comes before the insertion, so a second registration cannot silently replace a
  // receiver that running events came from.
  CHECK(registry.receivers.count(model_namespace) == 0)
      << "AnalyticsReceiver was already registered for namespace="
      << model_namespace;
  registry.receivers[model_namespace] = receiver;
  // Telling the state under the same lock as the insertion means that no lifecycle change can slip
  // in between. The lock is not reentrant: a receiver that calls GetReceiver from this
  // notification would deadlock.
  receiver->NotifyProcessLifecycleState(registry.in_background.load());
}

AnalyticsReceiver* AnalyticsReceiver::GetReceiver(
    const std::string& model_namespace) {
  Registry& registry = GetRegistry();
  absl::MutexLock l(&registry.mu);
  auto it = registry.receivers.find(model_namespace);
  return it == registry.receivers.end() ? NoOp() : it->second;
}

void AnalyticsReceiver::SetProcessLifecycleState(bool in_background) {
  Registry& registry = GetRegistry();
  absl::MutexLock l(&registry.mu);
  // Compare and store happen under one lock, so two threads reporting the same change cause a
  // single round of notifications.
  if (registry.in_background.load() == in_background) return;
  registry.in_background.store(in_background);
  for (auto& entry : registry.receivers) {
    entry.second->NotifyProcessLifecycleState(in_background);
  }
}

bool AnalyticsReceiver::IsProcessInBackground() {
  return GetRegistry().in_background.load();
}

void AnalyticsReceiver::ClearAllReceiversForTesting() {
  Registry& registry = GetRegistry();
  // Callers guarantee that nobody else uses the registry; the lock only
  // keeps the annotations of the guarded map honest.
  absl::MutexLock l(&registry.mu);
  // The background flag is not reset here; a receiver registered afterwards is told whatever state
  // was last stored.
  for (auto& entry : registry.receivers) delete entry.second;
  registry.receivers.clear();
}

// GetReceiver has released the registry lock by the time Start runs, so a slow receiver does not
// block other lookups.
AnalyticsAdaptor::AnalyticsAdaptor(const Acceleration& acceleration,
                                   Action action)
    : event_(AnalyticsReceiver::GetReceiver(
                 acceleration.model_identifier_for_statistics()
                     .model_namespace())
                 ->Start(acceleration, action)) {}

AnalyticsAdaptor::AnalyticsAdaptor(AnalyticsAdaptor&& other) noexcept
    : event_(std::move(other.event_)),
      results_(other.results_),
      event_has_ended_(other.event_has_ended_) {
  // The moved-from adaptor holds no event and owes no end.
  other.event_has_ended_ = true;
}

AnalyticsAdaptor AnalyticsAdaptor::StartCompilation(
    const Acceleration& acceleration) {
  return AnalyticsAdaptor(acceleration, Action::kCompilation);
}

AnalyticsAdaptor AnalyticsAdaptor::StartExecution(
    const Acceleration& acceleration) {
  return AnalyticsAdaptor(acceleration, Action::kExecution);
}

AnalyticsAdaptor::~AnalyticsAdaptor() {
  // Also runs for moved-from adaptors, which pass because the move marks them as ended.
  CHECK(event_has_ended_) << "The started analytics event has not ended yet.";
}

void AnalyticsAdaptor::SetError(const absl::Status& status) {
  // A later error in the same slot replaces the earlier one. An OK status would write 0 and so
  // erase it.
  results_.error_code[results_.fallback_happened ? 1 : 0] =
      static_cast<int32_t>(status.code());
}

void AnalyticsAdaptor::FallbackDidHappen(const absl::Status& status) {
  // The order matters: the error has to be stored while the flag is still false. UNAVAILABLE (14)
  // goes to slot 0, and a NOT_FOUND (5) reported later goes to slot 1.
  SetError(status);
  results_.fallback_happened = true;
}

void AnalyticsAdaptor::SetNnapiError(int nnapi_error) {
  results_.nnapi_error = nnapi_error;
}

void AnalyticsAdaptor::DisabledDueToCrashes() {
  results_.disabled_due_to_crashes = true;
}

absl::Status AnalyticsAdaptor::operator()(const absl::Status& status) {
  if (event_has_ended_) {
    ACCELERATION_LOG_EVERY_SECONDS(ERROR, 30) << "The event has already ended.";
    return status;
  }
  // An OK status is not recorded, so errors gathered earlier, such as the cause of a fallback,
  // survive a successful end.
  if (!status.ok()) SetError(status);
  // Covers a receiver whose Start returned null: the adaptor then still counts as ended, without
  // reporting anything.
  if (event_ != nullptr) event_->End(results_);
  event_has_ended_ = true;
  return status;
}

void LogModifyGraphWithDelegate(const std::string& model_namespace,
                                const std::string& model_id,
                                const std::string& accelerator_name) {
  base::PlatformLogWrite(
      base::LogPriority::kInfo, kLogTag,
      absl::StrFormat("ModifyGraphWithDelegate model namespace: %s model id: "
                      "%s accelerator name: %s",
                      model_namespace, model_id, accelerator_name));
}

void LogInvoke(const std::string& model_namespace,
               const std::string& model_id) {
  base::PlatformLogWrite(
      base::LogPriority::kInfo, kLogTag,
      absl::StrFormat("Invoke model namespace: %s model id: %s",
                      model_namespace, model_id));
}

ElapsedTimeClock* ElapsedTimeClock::GetSingleton() {
  static ElapsedTimeClock* const clock = new ElapsedTimeClock;
  return clock;
}

absl::Time ElapsedTimeClock::TimeNow() {
  struct timespec ts;
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
    // Saved first, because the logging below may itself change errno.
    const int error = errno;
    ACCELERATION_LOG_EVERY_SECONDS(ERROR, 30)
        << "clock_gettime(CLOCK_BOOTTIME) failed: " << std::strerror(error);
    return absl::Now();
  }
  // For example, 90 seconds after boot this gives the epoch plus 90 seconds. Such times are
  // comparable only with others from this clock.
  return absl::UnixEpoch() + absl::DurationFromTimespec(ts);
}

void ElapsedTimeClock::Sleep(absl::Duration d) { absl::SleepFor(d); }

void ElapsedTimeClock::SleepUntil(absl::Time wakeup_time) {
  // A wakeup time that has passed gives a negative duration, and the call returns without
  // sleeping.
  const absl::Duration d = wakeup_time - TimeNow();
  if (d > absl::ZeroDuration()) absl::SleepFor(d);
}

bool ElapsedTimeClock::AwaitWithDeadline(absl::Mutex* mu,
                                         const absl::Condition& cond,
                                         absl::Time deadline) {
  // The mutex only knows wall-clock deadlines: wait for the remaining time
  // on this clock's base instead.
  return mu->AwaitWithTimeout(cond, deadline - TimeNow());
}

}  // namespace acceleration
