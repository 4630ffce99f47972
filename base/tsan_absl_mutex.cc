// Makes absl::Mutex visible to the thread sanitizer.
//
// The system's Abseil libraries are not built with the sanitizer, so their
// lock hand-overs carry no happens-before edges and every access guarded by
// an absl::Mutex looks like a race. Compiled only into thread-sanitizer
// builds, this file puts wrappers in front of the library's lock, unlock and
// wait operations (the executable's definitions win over the shared
// library's, also for calls made inside Abseil) and tells the sanitizer that
// each unlock releases and each lock acquires the mutex.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace {

template <typename F>
F Real(const char* name) {
  void* p = dlsym(RTLD_NEXT, name);
  if (p == nullptr) {
    std::fprintf(stderr, "tsan absl shim: cannot find %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(p);
}

// Conditions are evaluated while their mutex is held, by whichever thread
// holds it (also by an unlocking thread on behalf of a waiter): each
// evaluation acquires and releases the mutex for the sanitizer.
struct WrappedCondition {
  const absl::Condition* cond;
  void* mu;

  static bool Eval(WrappedCondition* w) {
    // The wrapper lives on the waiter's stack; an unlocking thread reads it.
    __tsan_acquire(w);
    __tsan_acquire(w->mu);
    const bool r = w->cond->Eval();
    __tsan_release(w->mu);
    return r;
  }
};

#define OW_WRAP(cond, mu)                                          \
  WrappedCondition wrapped{&(cond), static_cast<void*>(mu)};       \
  __tsan_release(&wrapped);                                        \
  const Condition wrapped_cond(&WrappedCondition::Eval, &wrapped)

// Abseil's own lock-order graph is shared state guarded by Abseil's internal
// spin lock, which the sanitizer cannot see either, so every update of it
// would be reported; the graph is switched off in these builds.
struct DisableAbseilDeadlockGraph {
  DisableAbseilDeadlockGraph() {
    absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  }
} g_disable_abseil_deadlock_graph;

#define OW_MANGLE_MUTEX(s) "_ZN4absl7debian35Mutex" s
#define OW_MANGLE_CONDVAR(s) "_ZN4absl7debian37CondVar" s

}  // namespace

namespace absl {
ABSL_NAMESPACE_BEGIN

void Mutex::Lock() {
  static auto real = Real<void (*)(Mutex*)>(OW_MANGLE_MUTEX("4LockEv"));
  real(this);
  __tsan_acquire(this);
}

void Mutex::ReaderLock() {
  static auto real = Real<void (*)(Mutex*)>(OW_MANGLE_MUTEX("10ReaderLockEv"));
  real(this);
  __tsan_acquire(this);
}

bool Mutex::TryLock() {
  static auto real = Real<bool (*)(Mutex*)>(OW_MANGLE_MUTEX("7TryLockEv"));
  const bool locked = real(this);
  if (locked) __tsan_acquire(this);
  return locked;
}

bool Mutex::ReaderTryLock() {
  static auto real =
      Real<bool (*)(Mutex*)>(OW_MANGLE_MUTEX("13ReaderTryLockEv"));
  const bool locked = real(this);
  if (locked) __tsan_acquire(this);
  return locked;
}

void Mutex::Unlock() {
  static auto real = Real<void (*)(Mutex*)>(OW_MANGLE_MUTEX("6UnlockEv"));
  __tsan_release(this);
  real(this);
}

void Mutex::ReaderUnlock() {
  static auto real =
      Real<void (*)(Mutex*)>(OW_MANGLE_MUTEX("12ReaderUnlockEv"));
  __tsan_release(this);
  real(this);
}

void Mutex::LockWhen(const Condition& cond) {
  static auto real = Real<void (*)(Mutex*, const Condition&)>(
      OW_MANGLE_MUTEX("8LockWhenERKNS0_9ConditionE"));
  OW_WRAP(cond, this);
  real(this, wrapped_cond);
  __tsan_acquire(this);
}

void Mutex::ReaderLockWhen(const Condition& cond) {
  static auto real = Real<void (*)(Mutex*, const Condition&)>(
      OW_MANGLE_MUTEX("14ReaderLockWhenERKNS0_9ConditionE"));
  OW_WRAP(cond, this);
  real(this, wrapped_cond);
  __tsan_acquire(this);
}

bool Mutex::LockWhenWithTimeout(const Condition& cond, Duration timeout) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Duration)>(
      OW_MANGLE_MUTEX("19LockWhenWithTimeoutERKNS0_9ConditionENS0_8DurationE"));
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, timeout);
  __tsan_acquire(this);
  return r;
}

bool Mutex::LockWhenWithDeadline(const Condition& cond, Time deadline) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Time)>(
      OW_MANGLE_MUTEX("20LockWhenWithDeadlineERKNS0_9ConditionENS0_4TimeE"));
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, deadline);
  __tsan_acquire(this);
  return r;
}

bool Mutex::ReaderLockWhenWithTimeout(const Condition& cond,
                                      Duration timeout) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Duration)>(
      OW_MANGLE_MUTEX(
          "25ReaderLockWhenWithTimeoutERKNS0_9ConditionENS0_8DurationE"));
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, timeout);
  __tsan_acquire(this);
  return r;
}

bool Mutex::ReaderLockWhenWithDeadline(const Condition& cond, Time deadline) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Time)>(
      OW_MANGLE_MUTEX(
          "26ReaderLockWhenWithDeadlineERKNS0_9ConditionENS0_4TimeE"));
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, deadline);
  __tsan_acquire(this);
  return r;
}

void Mutex::Await(const Condition& cond) {
  static auto real = Real<void (*)(Mutex*, const Condition&)>(
      OW_MANGLE_MUTEX("5AwaitERKNS0_9ConditionE"));
  __tsan_release(this);
  OW_WRAP(cond, this);
  real(this, wrapped_cond);
  __tsan_acquire(this);
}

bool Mutex::AwaitWithTimeout(const Condition& cond, Duration timeout) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Duration)>(
      OW_MANGLE_MUTEX("16AwaitWithTimeoutERKNS0_9ConditionENS0_8DurationE"));
  __tsan_release(this);
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, timeout);
  __tsan_acquire(this);
  return r;
}

bool Mutex::AwaitWithDeadline(const Condition& cond, Time deadline) {
  static auto real = Real<bool (*)(Mutex*, const Condition&, Time)>(
      OW_MANGLE_MUTEX("17AwaitWithDeadlineERKNS0_9ConditionENS0_4TimeE"));
  __tsan_release(this);
  OW_WRAP(cond, this);
  const bool r = real(this, wrapped_cond, deadline);
  __tsan_acquire(this);
  return r;
}

void CondVar::Wait(Mutex* mu) {
  static auto real = Real<void (*)(CondVar*, Mutex*)>(
      OW_MANGLE_CONDVAR("4WaitEPNS0_5MutexE"));
  __tsan_release(mu);
  real(this, mu);
  __tsan_acquire(mu);
}

bool CondVar::WaitWithTimeout(Mutex* mu, Duration timeout) {
  static auto real = Real<bool (*)(CondVar*, Mutex*, Duration)>(
      OW_MANGLE_CONDVAR("15WaitWithTimeoutEPNS0_5MutexENS0_8DurationE"));
  __tsan_release(mu);
  const bool r = real(this, mu, timeout);
  __tsan_acquire(mu);
  return r;
}

bool CondVar::WaitWithDeadline(Mutex* mu, Time deadline) {
  static auto real = Real<bool (*)(CondVar*, Mutex*, Time)>(
      OW_MANGLE_CONDVAR("16WaitWithDeadlineEPNS0_5MutexENS0_4TimeE"));
  __tsan_release(mu);
  const bool r = real(this, mu, deadline);
  __tsan_acquire(mu);
  return r;
}

ABSL_NAMESPACE_END
}  // namespace absl
