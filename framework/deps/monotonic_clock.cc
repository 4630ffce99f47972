#include "framework/deps/monotonic_clock.h"

#include <mutex>

#include "base/logging.h"

namespace plenthar {

struct MonotonicClock::State {
  explicit State(Clock* clock) : raw_clock(clock) {}

  Clock* const raw_clock;
  // Serialises every reading of the clocks over this state; the scheduler
  // reads its clock around every node call, so it is a plain mutex.
  std::mutex lock;
  // The highest time any clock over this state has returned (guarded by
  // `lock`).
  absl::Time max_time = absl::UnixEpoch();
};

MonotonicClock::~MonotonicClock() = default;

namespace {

class MonotonicClockImpl : public MonotonicClock {
 public:
  MonotonicClockImpl(State* state, bool state_owned)
      : state_(state), state_owned_(state_owned) {}

  ~MonotonicClockImpl() override {
    if (state_owned_) delete state_;
  }

  absl::Time TimeNow() override {
    std::lock_guard<std::mutex> l(state_->lock);
    CHECK(last_raw_time_ <= state_->max_time)
        << "non-monotonic behavior: last_raw_time_=" << last_raw_time_
        << ", max_time=" << state_->max_time;
    const absl::Time raw = state_->raw_clock->TimeNow();
    if (raw >= state_->max_time) {
      last_raw_time_ = raw;
      state_->max_time = raw;
      return raw;
    }
    // The raw clock is behind the highest time returned. It counts as a
    // correction only when this clock itself saw it go backwards; otherwise
    // another clock over the same state simply read later.
    if (raw < last_raw_time_) {
      ++correction_count_;
      const absl::Duration delta = state_->max_time - raw;
      CHECK(absl::ZeroDuration() < delta);
      if (delta > max_correction_) max_correction_ = delta;
    }
    last_raw_time_ = raw;
    return state_->max_time;
  }

  void Sleep(absl::Duration d) override { SleepUntil(TimeNow() + d); }

  void SleepUntil(absl::Time wakeup_time) override {
    while (TimeNow() < wakeup_time) {
      state_->raw_clock->SleepUntil(wakeup_time);
    }
  }

  void GetCorrectionMetrics(int32_t* correction_count,
                            double* max_correction) override {
    std::lock_guard<std::mutex> l(state_->lock);
    if (correction_count != nullptr) *correction_count = correction_count_;
    if (max_correction != nullptr) {
      *max_correction = absl::FDivDuration(max_correction_, absl::Seconds(1));
    }
  }

  void ResetCorrectionMetrics() override {
    std::lock_guard<std::mutex> l(state_->lock);
    correction_count_ = 0;
    max_correction_ = absl::ZeroDuration();
  }

 private:
  State* const state_;
  const bool state_owned_;
  absl::Time last_raw_time_ = absl::UnixEpoch();
  int32_t correction_count_ = 0;
  absl::Duration max_correction_ = absl::ZeroDuration();
};

MonotonicClock::State* GlobalState() {
  static MonotonicClock::State* const state =
      new MonotonicClock::State(Clock::RealClock());
  return state;
}

}  // namespace

MonotonicClock* MonotonicClock::CreateMonotonicClock(Clock* raw_clock) {
  return new MonotonicClockImpl(new State(raw_clock), /*state_owned=*/true);
}

MonotonicClock* MonotonicClock::CreateSynchronizedMonotonicClock() {
  return new MonotonicClockImpl(GlobalState(), /*state_owned=*/false);
}

MonotonicClock::State* MonotonicClockAccess::CreateMonotonicClockState(
    Clock* raw_clock) {
  return new MonotonicClock::State(raw_clock);
}

void MonotonicClockAccess::DeleteMonotonicClockState(
    MonotonicClock::State* state) {
  delete state;
}

MonotonicClock* MonotonicClockAccess::CreateMonotonicClock(
    MonotonicClock::State* state) {
  return new MonotonicClockImpl(state, /*state_owned=*/false);
}

void MonotonicClockAccess::SynchronizedMonotonicClockReset() {
  LOG(INFO) << "Resetting SynchronizedMonotonicClock";
  MonotonicClock::State* state = GlobalState();
  std::lock_guard<std::mutex> l(state->lock);
  state->max_time = absl::UnixEpoch();
}

}  // namespace plenthar
