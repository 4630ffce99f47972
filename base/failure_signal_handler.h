// The failure-signal handler: on a fatal signal it writes a one-line report
// and the stack to standard error, runs the callbacks components registered
// (signal-safe ones first, the others after the register dump), and lets the
// signal kill the process with its default action. A second fatal signal,
// on any thread, is handled without recursion.
//
// Linking base_failure_signal makes InstallSignalHandlers() install it.
#ifndef BASE_FAILURE_SIGNAL_HANDLER_H_
#define BASE_FAILURE_SIGNAL_HANDLER_H_

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "base/runtime_flag.h"

namespace base {
// Bound the handling time with alarms.
extern RuntimeFlag<bool> FLAGS_alarm_on_failure;
extern RuntimeFlag<int32_t> FLAGS_coredump_timeout;
extern RuntimeFlag<int32_t> FLAGS_stacktrace_timeout;
// Loop for a debugger instead of dying.
extern RuntimeFlag<bool> FLAGS_infinite_loop_on_signal;
// No register dump and no thread stacks.
extern RuntimeFlag<bool> FLAGS_suppress_failure_output;
extern RuntimeFlag<bool> FLAGS_test_indicate_sighandler_done;
}  // namespace base

struct FailureContext {
  int32_t signo;
  siginfo_t* info;
  void* ucontext;
  void* arg;
};

// Register a callback for the failing process; the ticket cancels it.
// Signal-safe callbacks run before the register dump, the others after it.
int RunOnFailure(void (*fn)(FailureContext), void* arg);
int RunSignalSafeOnFailure(void (*fn)(FailureContext), void* arg);
// True when an entry with the ticket was removed.
bool CancelRunOnFailure(int ticket);
bool CancelRunSignalSafeOnFailure(int ticket);

pid_t GetMainThreadPid();
void SetStackContentsNumWordsInFailureHandlerForTesting(int words);

// Called with the signal context after the register dump; does nothing
// unless an embedding process sets it.
extern void (*thread_stack_dumper)(void* ucontext);

namespace base {

struct CrashData {
  int signo;
  siginfo_t* info;
  void* ucontext;
  int cpu;
  // Called at most once, in the failing process.
  static void SetCallback(void (*callback)(const CrashData&));
};

// For foreign handlers: the failure handler for the signals it handles,
// else the signal's default action.
void HandleOrRaiseFailureSignal(int signo, siginfo_t* info, void* ucontext);

struct NotificationMessage {
  std::string text;
};
namespace process_state {
bool ReportChange(const NotificationMessage* message, const char* detail);
}  // namespace process_state

namespace internal {
enum IsSafeType { kUnsafe = 0, kSafe = 1 };
void ExecuteFailureCallbacks(int signo, siginfo_t* info, void* ucontext,
                             IsSafeType safe);
void ExecuteCrashDataCallback(int signo, siginfo_t* info, void* ucontext,
                              int cpu);
void EmitSymbolizerURL(void* ucontext);
// The report line ("*** SIGSEGV received by PID ...***\n") into `buffer`.
void FormatSignalMessage(int signo, const siginfo_t* info, int cpu,
                         bool with_trace, char* buffer, size_t size);
void FailureSignalHandler(int signo, siginfo_t* info, void* ucontext);
void LoopingSignalHandler(int signo, siginfo_t* info, void* ucontext);
}  // namespace internal

}  // namespace base

namespace base_logging {
namespace logging_internal {
// Set when a fatal log message already printed a trace before aborting.
extern std::atomic<bool> suppress_sigabort_trace;
// Writes the last fatal log message again.
void ReprintFatalMessage();
}  // namespace logging_internal
}  // namespace base_logging

#endif  // BASE_FAILURE_SIGNAL_HANDLER_H_
