/*
 * Drives profiling callbacks from one interval timer signal, SIGPROF or SIGALRM, through a single
 * process-wide handler object. The C functions at the end forward to that object, and each tick
 * makes SignalHandler walk the callback list. control_lock_ serialises the callers and is taken
 * first; signal_lock_ guards the list and the tick count against the handler. Code that changes
 * the list first sets the signal to ignored, then takes signal_lock_, and enables the handler
 * again if callbacks remain. Threads register separately, which is how the code learns whether
 * they share one timer.
 */
#include "base/profile-handler.h"

#include <string.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "absl/base/call_once.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "base/install_signal_handlers.h"

using absl::base_internal::SpinLock;
using absl::base_internal::SpinLockHolder;

// A node of the callback list. Its address is also the handle the caller passes back to
// unregister, so it must stay allocated until then.
struct ProfileHandlerToken {
  ProfileHandlerCallback callback;
  void* arg;
  ProfileHandlerToken* next;
};

namespace base {
namespace internal {

// FREQUENCY is consulted just when CPUPROFILE_FREQUENCY is unset, not when it is malformed. The
// extra %c catches trailing characters: "250" gives 250, "250x" converts two items and falls back
// to 100, "0" also gives 100, and "9000" is capped at 4000.
int32_t ProfileHandlerFrequencyFromEnvironment() {
  const char* text = getenv("CPUPROFILE_FREQUENCY");
  if (text == nullptr) text = getenv("FREQUENCY");
  unsigned value = 0;
  char junk;
  if (text != nullptr && sscanf(text, "%u%c", &value, &junk) == 1 && value > 0) {
    return static_cast<int32_t>(value > 4000 ? 4000 : value);
  }
  return 100;
}

}  // namespace internal

namespace {

constexpr int kMaxFrequency = 4000;
// What is known about timers across threads: no thread registered yet, one thread has started a
// timer, all threads share one, or each thread needs its own.
enum TimerSharing { kUntouched = 0, kOneSet = 1, kShared = 2, kSeparate = 3 };

class ProfileHandler {
 public:
  static ProfileHandler* Instance();

  void RegisterThread();
  ProfileHandlerToken* RegisterCallback(ProfileHandlerCallback callback, void* arg);
  void UnregisterCallback(ProfileHandlerToken* token);
  void Reset();
  void GetState(ProfileHandlerState* state);

  static void SignalHandler(int sig, siginfo_t* info, void* ucontext);

 private:
  ProfileHandler();
  void EnableHandler();
  void DisableHandler();
  void StartTimer();
  void StopTimer();
  bool IsTimerRunning();

  int64_t interrupts_ = 0;
  int32_t frequency_;
  int timer_type_;
  int signal_number_;
  int32_t callback_count_ = 0;
  // Decided once in the constructor. When false, the signal and timer helpers do nothing, while
  // callbacks can still be registered and counted.
  bool allowed_;
  TimerSharing timer_sharing_ = kUntouched;
  SpinLock control_lock_{absl::base_internal::SCHEDULE_KERNEL_ONLY};
  SpinLock signal_lock_{absl::base_internal::SCHEDULE_KERNEL_ONLY};
  ProfileHandlerToken* callbacks_ = nullptr;
};

std::atomic<ProfileHandler*> instance{nullptr};

// The object is never deleted, so a tick arriving during process exit still finds it.
ProfileHandler* ProfileHandler::Instance() {
  static absl::once_flag once;
  absl::call_once(once, [] { instance.store(new ProfileHandler); });
  return instance.load();
}

ProfileHandler::ProfileHandler() {
  SpinLockHolder control(&control_lock_);
  const bool realtime = getenv("CPUPROFILE_REALTIME") != nullptr;
  timer_type_ = realtime ? ITIMER_REAL : ITIMER_PROF;
  signal_number_ = realtime ? SIGALRM : SIGPROF;
  // Needs signal_number_ from the line above, and has to run before DisableHandler, which changes
  // the very disposition being examined.
  allowed_ = internal::DefaultSignalHandlerFlagEnabled("profiling", signal_number_) &&
             !internal::SignalHasExistingHandler(signal_number_);
  frequency_ = internal::ProfileHandlerFrequencyFromEnvironment();
  if (frequency_ > kMaxFrequency) frequency_ = kMaxFrequency;
  // A stray tick from an earlier timer must not kill the process.
  if (allowed_) DisableHandler();
}

void ProfileHandler::EnableHandler() {
  if (!allowed_) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = &SignalHandler;
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  // Runs the handler on the alternate stack when that is in use for this signal, and otherwise on
  // the interrupted thread's stack.
  if (UseAlternateStackForSignal(signal_number_)) sa.sa_flags |= SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, 30);
  if (sigaction(signal_number_, &sa, nullptr) != 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "sigaction(signal_number_, &sa, nullptr) == 0", strerror(errno));
  }
}

void ProfileHandler::DisableHandler() {
  if (!allowed_) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  // Ignored rather than default, because the default action of both SIGPROF and SIGALRM ends the
  // process, and the timer may still be running.
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (sigaction(signal_number_, &sa, nullptr) != 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "sigaction(signal_number_, &sa, nullptr) == 0", strerror(errno));
  }
}

void ProfileHandler::StartTimer() {
  if (!allowed_) return;
  struct itimerval timer;
  timer.it_interval.tv_sec = 0;
  // The period in microseconds: a frequency of 100 gives 10000, one of 4000 gives 250.
  timer.it_interval.tv_usec = 1000000 / frequency_;
  timer.it_value = timer.it_interval;
  setitimer(timer_type_, &timer, nullptr);
}

void ProfileHandler::StopTimer() {
  if (!allowed_) return;
  struct itimerval timer;
  // A zero it_value disarms the timer.
  memset(&timer, 0, sizeof(timer));
  setitimer(timer_type_, &timer, nullptr);
}

bool ProfileHandler::IsTimerRunning() {
  if (!allowed_) return false;
  struct itimerval current_timer;
  if (getitimer(timer_type_, &current_timer) != 0) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "0 == getitimer(timer_type_, &current_timer)", strerror(errno));
  }
  return current_timer.it_value.tv_sec != 0 || current_timer.it_value.tv_usec != 0;
}

// The second registration settles the sharing question: the first thread's timer is running, so if
// the second thread sees it too, the timer is shared, otherwise each thread has to start its own.
// This relies on the first two calls coming from different threads, since a thread calling twice
// would just find its own timer.
void ProfileHandler::RegisterThread() {
  SpinLockHolder control(&control_lock_);
  if (!allowed_) return;
  switch (timer_sharing_) {
    case kUntouched:
      StartTimer();
      timer_sharing_ = kOneSet;
      break;
    case kOneSet:
      if (IsTimerRunning()) {
        timer_sharing_ = kShared;
        // A shared timer is needed only while callbacks exist; RegisterCallback starts it again
        // for the first one. Before this point the timer runs even without callbacks, because the
        // check above depends on it, and its ticks are ignored.
        if (callback_count_ == 0) StopTimer();
      } else {
        timer_sharing_ = kSeparate;
        StartTimer();
      }
      break;
    case kSeparate:
      StartTimer();
      break;
    case kShared:
      break;
  }
}

ProfileHandlerToken* ProfileHandler::RegisterCallback(
    ProfileHandlerCallback callback, void* arg) {
  auto* token = new ProfileHandlerToken{callback, arg, nullptr};
  SpinLockHolder control(&control_lock_);
  DisableHandler();
  {
    SpinLockHolder signal(&signal_lock_);
    // Inserted at the head, so the newest callback runs first on each tick.
    token->next = callbacks_;
    callbacks_ = token;
  }
  // Tests the count before it is raised, so a shared timer is started just for the first callback.
  if (callback_count_ == 0 && timer_sharing_ == kShared) StartTimer();
  ++callback_count_;
  EnableHandler();
  return token;
}

void ProfileHandler::UnregisterCallback(ProfileHandlerToken* token) {
  SpinLockHolder control(&control_lock_);
  bool found = false;
  // Compares addresses without reading through token, so an unknown pointer is rejected before it
  // is used. control_lock_ is enough for this walk, as every change to the list is made while
  // holding it.
  for (ProfileHandlerToken* t = callbacks_; t != nullptr; t = t->next) {
    if (t == token) found = true;
  }
  if (!found) ABSL_RAW_LOG(FATAL, "Invalid token");
  if (!(callback_count_ > 0)) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "callback_count_ > 0",
                 "Invalid callback count");
  }
  DisableHandler();
  {
    SpinLockHolder signal(&signal_lock_);
    for (ProfileHandlerToken** p = &callbacks_; *p != nullptr; p = &(*p)->next) {
      if (*p == token) {
        *p = token->next;
        break;
      }
    }
  }
  // Deleted after unlinking under signal_lock_: the handler walks the list only while holding that
  // lock, so no walk can still be on this node.
  delete token;
  --callback_count_;
  // With no callbacks left the signal stays ignored. A timer that is not shared keeps running,
  // since this thread cannot stop those of the others.
  if (callback_count_ > 0) {
    EnableHandler();
  } else if (timer_sharing_ == kShared) {
    StopTimer();
  }
}

void ProfileHandler::Reset() {
  SpinLockHolder control(&control_lock_);
  DisableHandler();
  {
    SpinLockHolder signal(&signal_lock_);
    while (callbacks_ != nullptr) {
      ProfileHandlerToken* next = callbacks_->next;
      delete callbacks_;
      callbacks_ = next;
    }
  }
  callback_count_ = 0;
  if (timer_sharing_ == kShared) StopTimer();
  // The next RegisterThread counts as the first again and repeats the detection. All tokens handed
  // out earlier are invalid from here on.
  timer_sharing_ = kUntouched;
}

void ProfileHandler::GetState(ProfileHandlerState* state) {
  SpinLockHolder control(&control_lock_);
  DisableHandler();
  int64_t interrupts;
  {
    SpinLockHolder signal(&signal_lock_);
    interrupts = interrupts_;
  }
  // Without callbacks the signal was already ignored and has to stay that way.
  if (callback_count_ > 0) EnableHandler();
  state->frequency = frequency_;
  state->callback_count = callback_count_;
  state->interrupts = interrupts;
  state->allowed = allowed_;
}

void ProfileHandler::SignalHandler(int sig, siginfo_t* info, void* ucontext) {
  // The handler can interrupt code between a failed call and its look at errno, so the value is
  // put back at the end.
  const int saved_errno = errno;
  ProfileHandler* handler = instance.load();
  if (handler == nullptr) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "instance != nullptr",
                 "ProfileHandler is not initialized");
  }
  // Tries the lock once instead of waiting, because the interrupted thread may be the one holding
  // it and could never release it. A tick that fails here is dropped and not counted.
  if (handler->signal_lock_.TryLock()) {
    ++handler->interrupts_;
    for (ProfileHandlerToken* t = handler->callbacks_; t != nullptr; t = t->next) {
      // Runs with signal_lock_ held, so a callback must not register, unregister, reset or query
      // the state: those calls would wait for this same lock.
      t->callback(sig, info, ucontext, t->arg);
    }
    handler->signal_lock_.Unlock();
  }
  errno = saved_errno;
}

}  // namespace
}  // namespace base

extern "C" {

void ProfileHandlerRegisterThread() {
  base::ProfileHandler::Instance()->RegisterThread();
}

ProfileHandlerToken* ProfileHandlerRegisterCallback(
    ProfileHandlerCallback callback, void* arg) {
  return base::ProfileHandler::Instance()->RegisterCallback(callback, arg);
}

void ProfileHandlerUnregisterCallback(ProfileHandlerToken* token) {
  base::ProfileHandler::Instance()->UnregisterCallback(token);
}

void ProfileHandlerReset() { base::ProfileHandler::Instance()->Reset(); }

void ProfileHandlerGetState(ProfileHandlerState* state) {
  base::ProfileHandler::Instance()->GetState(state);
}

}  // extern "C"
