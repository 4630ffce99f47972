// Run-once initialisation over a static 32-bit once-word.
//
// A once-word is a zero-initialised std::atomic<uint32_t> with static storage
// (zero needs no constructor, so the word may be used during static
// initialisation of other files). 0 means the function never ran, 221 means
// it finished; the values in between belong to the waiting protocol.
#ifndef BASE_ONCE_H_
#define BASE_ONCE_H_

#include <atomic>
#include <cstdint>

#include "absl/base/internal/scheduling_mode.h"

// The value a once-word holds once its function has returned.
inline constexpr uint32_t kZandroOnceDone = 221;

// Runs exactly one of `fn` and `fn_arg(arg)` once for `once`; every caller
// returns only after it has finished. Use the wrappers below.
void ZandroOnceInternalInit(std::atomic<uint32_t>* once, void (*fn)(),
                            void (*fn_arg)(void*), void* arg,
                            absl::base_internal::SchedulingMode mode);

inline void ZandroOnceInternalInitSchedCoopAndKernel(
    std::atomic<uint32_t>* once, void (*fn)()) {
  ZandroOnceInternalInit(once, fn, nullptr, nullptr,
                         absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL);
}

// Runs `fn` exactly once for `once`, however many threads call at the same
// time. After the first completion the call costs one acquire load.
// `fn` must not call ZandroOnceInit on its own once-word.
inline void ZandroOnceInit(std::atomic<uint32_t>* once, void (*fn)()) {
  if (once->load(std::memory_order_acquire) == kZandroOnceDone) return;
  ZandroOnceInternalInitSchedCoopAndKernel(once, fn);
}

// As ZandroOnceInit, with the caller's choice of scheduling mode (kernel-only
// for low-level code that must never be handed to a cooperative scheduler).
inline void ZandroOnceInitLowLevel(std::atomic<uint32_t>* once, void (*fn)(),
                                   absl::base_internal::SchedulingMode mode) {
  if (once->load(std::memory_order_acquire) == kZandroOnceDone) return;
  ZandroOnceInternalInit(once, fn, nullptr, nullptr, mode);
}

#endif  // BASE_ONCE_H_
