#include "util/time/simulated_clock.h"

#include <utility>
#include <vector>

#include "base/logging.h"

namespace util {

// One per waiting call, shared by the waiter and the clock. A waiter that
// stops waiting on its own (condition met) and a concurrent wake-up agree on
// who finished through `wakeup_mu`: the waiter marks the record cancelled
// before it leaves, and waits for a wake-up that had already started, so the
// waker never touches the waiter's mutex after the waiter has returned.
struct SimulatedClock::WakeUpInfo {
  WakeUpInfo(absl::Mutex* m, const absl::Condition& c) : mu(m), cond(c) {}

  absl::Mutex* const mu;
  const absl::Condition cond;
  bool wakeup_called = false;  // Guarded by *mu.

  absl::Mutex wakeup_mu;
  bool cancelled ABSL_GUARDED_BY(wakeup_mu) = false;
  bool wakeup_started ABSL_GUARDED_BY(wakeup_mu) = false;

  static bool Released(WakeUpInfo* info) {
    return info->wakeup_called || info->cond.Eval();
  }
};

SimulatedClock::SimulatedClock(absl::Time t)
    : now_(t), waiters_(std::make_unique<WaiterList>()) {}

SimulatedClock::~SimulatedClock() {
  std::unique_ptr<WaiterList> waiters;
  {
    absl::MutexLock l(&lock_);
    waiters = std::move(waiters_);
  }
  for (auto& entry : *waiters) WakeUp(entry.second);
}

absl::Time SimulatedClock::TimeNow() {
  absl::ReaderMutexLock l(&lock_);
  return now_;
}

void SimulatedClock::Sleep(absl::Duration d) { SleepUntil(TimeNow() + d); }

void SimulatedClock::SleepUntil(absl::Time wakeup_time) {
  absl::Mutex mu;
  bool never = false;
  absl::MutexLock l(&mu);
  AwaitWithDeadline(&mu, absl::Condition(&never), wakeup_time);
}

bool SimulatedClock::AwaitWithDeadline(absl::Mutex* mu,
                                       const absl::Condition& cond,
                                       absl::Time deadline) {
  mu->AssertReaderHeld();
  std::shared_ptr<WakeUpInfo> info;
  {
    absl::MutexLock l(&lock_);
    ++num_await_calls_;
    if (deadline <= now_ || waiters_ == nullptr) {
      // Already due (or the clock is going away): nothing to wait for.
    } else {
      info = std::make_shared<WakeUpInfo>(mu, cond);
      // A multimap inserts equal keys after the existing ones, so equal
      // deadlines are woken in the order the waiters arrived.
      waiters_->emplace(deadline, info);
    }
  }
  if (info == nullptr) return cond.Eval();

  mu->Await(absl::Condition(&WakeUpInfo::Released, info.get()));

  bool wakeup_started;
  {
    absl::MutexLock l(&info->wakeup_mu);
    info->cancelled = true;
    wakeup_started = info->wakeup_started;
  }
  if (wakeup_started) {
    mu->Await(absl::Condition(&info->wakeup_called));
  } else {
    // Left on our own (condition met): drop the record so that the clock
    // does not keep it until its deadline.
    absl::MutexLock l(&lock_);
    if (waiters_ != nullptr) {
      auto range = waiters_->equal_range(deadline);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second == info) {
          waiters_->erase(it);
          break;
        }
      }
    }
  }
  return cond.Eval();
}

void SimulatedClock::WakeUp(const std::shared_ptr<WakeUpInfo>& info) {
  {
    absl::MutexLock l(&info->wakeup_mu);
    if (info->cancelled) return;
    info->wakeup_started = true;
  }
  absl::MutexLock l(info->mu);
  info->wakeup_called = true;
}

void SimulatedClock::UpdateTimeAndWake(absl::Time t, bool advance,
                                       absl::Duration d) {
  std::vector<std::shared_ptr<WakeUpInfo>> due;
  {
    absl::MutexLock l(&lock_);
    now_ = advance ? now_ + d : t;
    while (!waiters_->empty() && waiters_->begin()->first <= now_) {
      due.push_back(std::move(waiters_->begin()->second));
      waiters_->erase(waiters_->begin());
    }
  }
  for (const auto& info : due) WakeUp(info);
}

void SimulatedClock::SetTime(absl::Time t) {
  UpdateTimeAndWake(t, false, absl::ZeroDuration());
}

void SimulatedClock::AdvanceTime(absl::Duration d) {
  UpdateTimeAndWake(absl::Time(), true, d);
}

void SimulatedClock::WaitUntilThreadsAsleep(int num_threads) {
  absl::MutexLock l(&lock_);
  const int64_t expected = num_await_calls_checkpoint_ + num_threads;
  struct Args {
    const int64_t* num;
    int64_t expected;
  } args{&num_await_calls_, expected};
  // Also stops waiting once the count has passed the expected value: it can
  // never come back to it.
  lock_.Await(absl::Condition(
      +[](Args* a) { return *a->num >= a->expected; }, &args));
  if (num_await_calls_ > expected) {
    LOG(DFATAL) << "Equality condition can never be satisfied:"
                << " exp_await_calls=" << expected
                << " num_await_calls_=" << num_await_calls_;
  }
  num_await_calls_checkpoint_ = num_await_calls_;
}

void SimulatedClock::CatchUpThreadsAsleep() {
  absl::MutexLock l(&lock_);
  num_await_calls_checkpoint_ = num_await_calls_;
}

}  // namespace util
