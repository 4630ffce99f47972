/*
 * Forwards a once-word and exactly one callback form to Abseil's call-once, which does the
 * waiting: a non-null fn wins, otherwise fn_arg runs with arg.
 */
#include "base/once.h"

#include "absl/base/call_once.h"

static_assert(kZandroOnceDone == absl::base_internal::kOnceDone,
              "once-word protocol and its done value must agree");

void ZandroOnceInternalInit(std::atomic<uint32_t>* once, void (*fn)(),
                            void (*fn_arg)(void*), void* arg,
                            absl::base_internal::SchedulingMode mode) {
  if (fn != nullptr) {
    absl::base_internal::CallOnceImpl(once, mode, fn);
  } else {
    absl::base_internal::CallOnceImpl(once, mode, fn_arg, arg);
  }
}
