#ifndef BASE_INSTALL_SIGNAL_HANDLERS_H_
#define BASE_INSTALL_SIGNAL_HANDLERS_H_

// Which of the runtime's signal handlers a process gets: the failure handler
// for the fatal signals, SIGHUP and SIGPIPE ignored, an alternate signal
// stack; and whether the failure handler is running (on the calling thread).

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <string>

#include "absl/strings/string_view.h"
#include "base/runtime_flag.h"

namespace base {

// Master switch for the named handlers (not for "hup" and "pipe").
extern RuntimeFlag<bool> FLAGS_install_signal_handlers;
// Comma-separated handler names or signal numbers, "-" in front switches one
// off; the last matching item wins.
extern RuntimeFlag<std::string> FLAGS_install_named_signal_handlers;
// Run the fatal-signal handlers on the alternate stack.
extern RuntimeFlag<bool> FLAGS_use_alternate_stack_for_signal_handlers;

using SignalHandler = void (*)(int signo, siginfo_t* info, void* ucontext);

namespace internal {

// Failure signals, in installation order.
inline constexpr int kFailureSignals[] = {SIGSEGV, SIGILL,  SIGFPE, SIGABRT,
                                          SIGBUS,  SIGTERM, SIGTRAP};

// Set for each failure signal whose handling is enabled.
extern bool handle_failure_signal[65];
// The failing thread's id while the failure handler runs, else null.
extern std::atomic<const pid_t*> failed_tid_ptr;

bool DefaultSignalHandlerFlagEnabled(absl::string_view name, int signo);
// The signal has a handler other than default or ignore.
bool SignalHasExistingHandler(int signo);
// Installs `handler` for every enabled failure signal without a handler;
// the looping handler runs without SA_NODEFER.
void InstallSignalHandler(bool looping, SignalHandler handler);

// The failure-signal handling registers here which handler process
// initialisation installs (it may pick its looping variant). Without one,
// no failure handler is installed.
using FailureHandlerChooser = SignalHandler (*)(bool* looping);
void SetFailureHandlerChooser(FailureHandlerChooser chooser);

}  // namespace internal

// Blocks the runtime's reserved signal (30, SIGPWR here) on the calling
// thread; the failure paths do this first.
void BlockZandroObscureSignal();

bool ProcessIsDying();
void SignalThatProcessIsDying();

}  // namespace base

// Enabled by the flags and the signal has no handler yet.
bool ShouldInstallDefaultSignalHandler(absl::string_view name, int signo);
bool UseAlternateStackForSignal(int signo);
bool UseAlternateSignalHandlerStack();
int GetRequiredAlternateSignalStackSize();
// The process-initialisation step: SIGHUP, SIGPIPE, the alternate stack and
// the failure handler.
void InstallSignalHandlers();
// The failure handler runs on the calling thread / on any thread.
bool InFailureSignalHandler();
bool IsFailureSignalHandlerRunning();

#endif  // BASE_INSTALL_SIGNAL_HANDLERS_H_
