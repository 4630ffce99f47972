// A process-wide profiling interval timer whose signal is dispatched to
// registered callbacks. The timer runs only while callbacks exist; a tick
// that arrives while the callback list changes is counted out and skipped.
//
// Frequency: CPUPROFILE_FREQUENCY (else FREQUENCY), 1..4000 ticks a second,
// default 100. CPUPROFILE_REALTIME switches to wall-clock ticks (SIGALRM).
#ifndef BASE_PROFILE_HANDLER_H_
#define BASE_PROFILE_HANDLER_H_

#include <signal.h>

#include <cstdint>

struct ProfileHandlerState {
  int32_t frequency;
  int32_t callback_count;
  int64_t interrupts;
  bool allowed;
};

using ProfileHandlerCallback = void (*)(int signo, siginfo_t* info,
                                        void* ucontext, void* arg);

// Identifies a registered callback.
struct ProfileHandlerToken;

extern "C" {
// Every thread that should be sampled calls this.
void ProfileHandlerRegisterThread();
ProfileHandlerToken* ProfileHandlerRegisterCallback(
    ProfileHandlerCallback callback, void* arg);
// An unknown (or already unregistered) token is fatal.
void ProfileHandlerUnregisterCallback(ProfileHandlerToken* token);
// Drops every callback.
void ProfileHandlerReset();
void ProfileHandlerGetState(ProfileHandlerState* state);
}

namespace base {
namespace internal {
// The tick frequency the environment asks for.
int32_t ProfileHandlerFrequencyFromEnvironment();
}  // namespace internal
}  // namespace base

#endif  // BASE_PROFILE_HANDLER_H_
