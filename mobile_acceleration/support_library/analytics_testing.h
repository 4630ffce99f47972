// Test helpers: an analytics receiver that records what it is told.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_TESTING_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_TESTING_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/analytics.h"

namespace acceleration {

// Leaves every other field at its proto default, so the model id reads as empty and no TFLite
// settings are set.
inline Acceleration WithNamespace(const std::string& model_namespace) {
  Acceleration acceleration;
  acceleration.mutable_model_identifier_for_statistics()->set_model_namespace(
      model_namespace);
  return acceleration;
}

// The counters, lists and disable switch sit behind mu_, and the getters return copies made under
// the lock, so a test can read them while other threads still report. The receiver must outlive
// the events it hands out, since they write back into it.
class RecordingReceiver : public AnalyticsReceiver {
 public:
  struct Ended {
    Action action;
    Acceleration acceleration;
    EventResults results;
  };
  struct Hung {
    bool crash;
    int timeout_ms;
  };

  // Counts the start at once, while an Ended record appears only when the event's End runs. With
  // two starts and one End, started() gives 2 and ended() holds one record.
  std::unique_ptr<StartedEvent> Start(const Acceleration& acceleration,
                                      Action action) override {
    absl::MutexLock l(&mu_);
    ++started_;
    return std::make_unique<Event>(this, acceleration, action);
  }
  void NotifyProcessLifecycleState(bool in_background) override {
    absl::MutexLock l(&mu_);
    lifecycle_.push_back(in_background);
  }
  void MissingEnd(const Acceleration&, Action) override {}
  bool ShouldDisableDueToCrashes(const Acceleration&) override {
    absl::MutexLock l(&mu_);
    return disable_;
  }

  void set_disable(bool disable) {
    absl::MutexLock l(&mu_);
    disable_ = disable;
  }
  int started() {
    absl::MutexLock l(&mu_);
    return started_;
  }
  std::vector<Ended> ended() {
    absl::MutexLock l(&mu_);
    return ended_;
  }
  std::vector<Hung> hangs() {
    absl::MutexLock l(&mu_);
    return hangs_;
  }
  std::vector<bool> lifecycle() {
    absl::MutexLock l(&mu_);
    return lifecycle_;
  }

 private:
  // Keeps its own copies of the settings and the action, so that a record shows what was passed to
  // Start even if the caller changes its object later.
  class Event : public StartedEvent {
   public:
    Event(RecordingReceiver* owner, const Acceleration& acceleration,
          Action action)
        : owner_(owner), acceleration_(acceleration), action_(action) {}
    // Appends on every call without looking for an earlier End, so a doubled End shows up as two
    // records.
    void End(const EventResults& results) override {
      absl::MutexLock l(&owner_->mu_);
      owner_->ended_.push_back(Ended{action_, acceleration_, results});
    }
    void Hang(bool crash, int timeout_ms) override {
      absl::MutexLock l(&owner_->mu_);
      owner_->hangs_.push_back(Hung{crash, timeout_ms});
    }

   private:
    RecordingReceiver* owner_;
    Acceleration acceleration_;
    Action action_;
  };

  absl::Mutex mu_;
  int started_ = 0;
  bool disable_ = false;
  std::vector<Ended> ended_;
  std::vector<Hung> hangs_;
  std::vector<bool> lifecycle_;
};

}  // namespace acceleration

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_ANALYTICS_TESTING_H_
