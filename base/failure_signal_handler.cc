/*
 * Reports a fatal signal and then lets it kill the process. The first failing thread claims
 * failed_tid_ptr, writes the report and stack, runs the signal-safe callbacks and the crash-data
 * callback, and then goes on to riskier work: registers, thread stacks, ordinary callbacks and the
 * last fatal log message. A later failure takes a short branch that may wait for the first one
 * before it raises its own signal. Callback lists sit behind atomic pointers so that the handler
 * can take them without a lock. Static initialisation connects the handler chooser and the
 * fatal-log hooks.
 */
#include "base/failure_signal_handler.h"

#include <sched.h>
#include <string.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/stacktrace.h"
#include "absl/synchronization/mutex.h"
#include "base/debug_support.h"
#include "base/logging_glue.h"
#include "base/install_signal_handlers.h"
#include "base/logging.h"
#include "base/stacktrace.h"
#include "base/sysinfo.h"

namespace base {

RuntimeFlag<bool> FLAGS_alarm_on_failure(true);
// In seconds; added to the stack trace timeout to set how long a second failing thread waits.
RuntimeFlag<int32_t> FLAGS_coredump_timeout(300);
RuntimeFlag<int32_t> FLAGS_stacktrace_timeout(300);
RuntimeFlag<bool> FLAGS_infinite_loop_on_signal(false);
RuntimeFlag<bool> FLAGS_suppress_failure_output(false);
RuntimeFlag<bool> FLAGS_test_indicate_sighandler_done(false);

}  // namespace base

// The default is an empty function rather than null, so the handler can call it without a check.
void (*thread_stack_dumper)(void* ucontext) = [](void*) {};

namespace base_logging {
namespace logging_internal {

// The handler reads and clears this in one exchange, so one setting mutes the trace of one
// SIGABRT.
std::atomic<bool> suppress_sigabort_trace{false};

namespace {
// The last fatal message, kept for the failure handler to print again.
char last_fatal[2048];
// Stored after the text has been written, so the reader needs neither a lock nor a terminator; 0
// means there is nothing to print again.
std::atomic<size_t> last_fatal_size{0};

class FatalMessageSink : public google::LogSink {
 public:
  void send(google::LogSeverity severity, const char*, const char* base_filename,
            int line, const google::LogMessageTime&, const char* message,
            size_t message_len) override {
    if (severity != google::GLOG_FATAL) return;
    // The precision limits the read to message_len, so the message need not end in a NUL.
    const int n = snprintf(last_fatal, sizeof(last_fatal), "F %s:%d] %.*s\n",
                           base_filename, line, static_cast<int>(message_len),
                           message);
    // snprintf returns the length it wanted, not the length it wrote. A message needing 3000 bytes
    // is stored as 2047, the most the buffer holds before its NUL.
    last_fatal_size.store(n < 0 ? 0
                                : std::min(static_cast<size_t>(n),
                                           sizeof(last_fatal) - 1));
  }
};
}  // namespace

// Uses write() directly because it runs inside a signal handler, where stdio locks might already
// be held.
void ReprintFatalMessage() {
  const size_t n = last_fatal_size.load();
  if (n > 0) {
    ssize_t ignored = write(STDERR_FILENO, last_fatal, n);
    (void)ignored;
  }
}

}  // namespace logging_internal
}  // namespace base_logging

namespace base {
namespace {

struct Entry {
  void (*fn)(FailureContext);
  void* arg;
  int ticket;
};

// A callback list: null while being changed or once taken for execution.
struct CallbackList {
  std::atomic<std::vector<Entry>*> list{nullptr};
  // Set before the list is taken and never cleared, so later registrations are turned away.
  std::atomic<bool> taken{false};
};

CallbackList safe_callbacks, unsafe_callbacks;
// Serialises Register and Cancel. The signal path must not take it, because the interrupted thread
// may be holding it. Constant initialisation makes it usable from other files' static
// initialisers.
ABSL_CONST_INIT absl::Mutex failure_mu(absl::kConstInit);
// Both lists draw on one counter, so a ticket from one does not match an entry in the other.
std::atomic<int> next_ticket{1};
std::atomic<void (*)(const CrashData&)> crash_data_callback{nullptr};

// Adds an entry at the end, so callbacks run in the order of registration. A ticket comes back
// even when the list has already been taken; cancelling it then returns false.
int Register(CallbackList* callbacks, void (*fn)(FailureContext), void* arg) {
  absl::MutexLock lock(&failure_mu);
  const int ticket = next_ticket.fetch_add(1);
  if (callbacks->taken.load()) return ticket;  // Too late to run.
  // push_back may move the storage, so the list is unpublished first. A signal arriving in between
  // finds null instead of a half-changed vector.
  std::vector<Entry>* list = callbacks->list.exchange(nullptr);
  // Lists are never freed: a signal may be reading one at any time.
  if (list == nullptr) list = new std::vector<Entry>;
  list->push_back({fn, arg, ticket});
  callbacks->list.store(list);
  return ticket;
}

// Returns false for an unknown ticket and also when the list is empty of registrations or already
// taken by the handler.
bool Cancel(CallbackList* callbacks, int ticket) {
  absl::MutexLock lock(&failure_mu);
  std::vector<Entry>* list = callbacks->list.exchange(nullptr);
  if (list == nullptr) return false;
  // A copy without the ticket replaces the list; the old one stays
  // allocated for a signal that may have taken it meanwhile.
  auto* kept = new std::vector<Entry>;
  for (const Entry& e : *list) {
    if (e.ticket != ticket) kept->push_back(e);
  }
  const bool removed = kept->size() != list->size();
  callbacks->list.store(removed ? kept : list);
  // The copy was never published, so no signal can be reading it and it can be freed.
  if (!removed) delete kept;
  return removed;
}

void WriteStderr(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

// Program counter at the moment of the signal, or null without a context or on other
// architectures; EmitSymbolizerURL then leaves that frame out.
void* PcOf(const void* ucontext) {
  if (ucontext == nullptr) return nullptr;
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  return nullptr;
#endif
}

void DefaultAction(int signo) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  if (UseAlternateStackForSignal(signo)) action.sa_flags = SA_ONSTACK;
  sigaction(signo, &action, nullptr);
}

// Blocks the signal before raising it, so raise() leaves it pending instead of ending the process
// inside this call. The default action strikes once the signal is unblocked, as when a signal
// handler returns and the earlier mask comes back.
void RaiseSignalToDefaultHandler(int signo) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, signo);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  DefaultAction(signo);
  ABSL_RAW_LOG(ERROR, "Raising signal %d with default behavior", signo);
  raise(signo);
}

// Ends a failure report that has run out of time. SIGABRT gets its default action first, since
// otherwise the raise could enter the failure handler again.
void ImmediateAbortSignalHandler(int) {
  SignalThatProcessIsDying();
  DefaultAction(SIGABRT);
  raise(SIGABRT);
}

// A process has a single alarm, so each call replaces the previous limit. The old one is cancelled
// before the handler changes, and 0 seconds leaves none armed.
void ArmAlarm(int seconds) {
  alarm(0);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  sigemptyset(&action.sa_mask);
  action.sa_handler = &ImmediateAbortSignalHandler;
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

constexpr int kEmulatorSlowdown = 1;

void SleepSeconds(int64_t seconds) {
  struct timespec left = {static_cast<time_t>(seconds), 0};
  // An interrupted nanosleep stores the remaining time in left, so the loop resumes the wait
  // instead of restarting it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void WriteReportAndStack(int signo, siginfo_t* info, void* ucontext, int cpu,
                         bool with_trace) {
  char line[250];
  internal::FormatSignalMessage(signo, info, cpu, with_trace, line, sizeof(line));
  WriteStderr(line);
  if (with_trace) {
    DumpPCAndStackTraceForSignalHandler(ucontext, &DebugWriteToStderr, nullptr);
  }
}

// Becomes true when the safe list is taken, before its callbacks have finished. A second failing
// thread uses it to decide whether to run them itself.
std::atomic<bool> safe_callbacks_ran{false};

}  // namespace

void CrashData::SetCallback(void (*callback)(const CrashData&)) {
  crash_data_callback.store(callback);
}

namespace internal {

// Builds the line with snprintf into fixed buffers, so overlong parts are cut. A SIGTERM might
// give "*** SIGTERM received by PID 12 (TID 12) on cpu 3 from PID 7; stack trace: ***".
void FormatSignalMessage(int signo, const siginfo_t* info, int cpu,
                         bool with_trace, char* buffer, size_t size) {
  const char* name = nullptr;
  switch (signo) {
    case SIGILL: name = "SIGILL"; break;
    case SIGTRAP: name = "SIGTRAP"; break;
    case SIGABRT: name = "SIGABRT"; break;
    case SIGBUS: name = "SIGBUS"; break;
    case SIGFPE: name = "SIGFPE"; break;
    case SIGSEGV: name = "SIGSEGV"; break;
    case SIGTERM: name = "SIGTERM"; break;
    default: break;
  }
  char name_text[128];
  char sender[64] = "";
  const char* base_name = name != nullptr ? name : strsignal(signo);
  char suffix[100] = "";
  if (info != nullptr) {
    // si_addr and si_pid share storage in siginfo_t, so the signal number decides which may be
    // read: the fault address here, the sender in the default case.
    switch (signo) {
      case SIGILL:
      case SIGTRAP:
      case SIGBUS:
      case SIGFPE:
        snprintf(suffix, sizeof(suffix),
                 " (@%p) - see the help page on stack traces", info->si_addr);
        break;
      case SIGSEGV:
        // A plain null dereference has code SEGV_MAPERR and takes the other branch. A null address
        // with another code is typical of an x86 general-protection fault, where the kernel does
        // not supply the real address.
        if (info->si_addr == nullptr && info->si_code != SEGV_MAPERR) {
          snprintf(suffix, sizeof(suffix),
                   " (@%p) - see the help page on general-protection faults",
                   info->si_addr);
        } else {
          snprintf(suffix, sizeof(suffix),
                   " (@%p) - see the help page on stack traces", info->si_addr);
        }
        break;
      case 29:
        break;
      default:
        snprintf(sender, sizeof(sender), " from PID %d",
                 static_cast<int>(info->si_pid));
        break;
    }
  }
  snprintf(name_text, sizeof(name_text), "%s%s", base_name, suffix);
  char cpu_text[32] = "";
  // sched_getcpu() returns -1 on failure, and the CPU is then left out.
  if (cpu != -1) snprintf(cpu_text, sizeof(cpu_text), " on cpu %d", cpu);
  snprintf(buffer, size, "*** %s received by PID %d (TID %d)%s%s; %s***\n",
           name_text, static_cast<int>(getpid()), GetCachedTID(), cpu_text,
           sender, with_trace ? "stack trace: " : "");
}

// Runs one list at most once, because the exchange leaves null for any later call. The vector is
// not freed afterwards, as freeing memory is not signal-safe.
void ExecuteFailureCallbacks(int signo, siginfo_t* info, void* ucontext,
                             IsSafeType safe) {
  ABSL_RAW_LOG(INFO, "ExecuteFailureCallbacks() %s",
               safe == kSafe ? "safe" : "unsafe");
  CallbackList* callbacks = safe == kSafe ? &safe_callbacks : &unsafe_callbacks;
  // Must precede the exchange: a Register() that starts after it sees the flag and does not build
  // a new list that nobody would run.
  callbacks->taken.store(true);
  std::vector<Entry>* list = callbacks->list.exchange(nullptr);
  if (safe == kSafe) safe_callbacks_ran.store(true);
  if (list == nullptr) return;
  for (const Entry& e : *list) e.fn({signo, info, ucontext, e.arg});
}

void ExecuteCrashDataCallback(int signo, siginfo_t* info, void* ucontext,
                              int cpu) {
  // Taking the pointer out in one step keeps two failing threads from both calling it.
  if (auto* callback = crash_data_callback.exchange(nullptr)) {
    callback({signo, info, ucontext, cpu});
  }
}

void EmitSymbolizerURL(void* ucontext) {
  DebugStackTraceHook::Hook hook = DebugStackTraceHook::GetHook();
  if (hook == nullptr) return;
  // Room for the interrupted PC plus up to 32 unwound frames. With a PC and 10 frames, depth is
  // 11.
  void* frames[33];
  int depth = 0;
  if (void* pc = PcOf(ucontext)) frames[depth++] = pc;
  depth += absl::GetStackTraceWithContext(frames + depth, 32, 1, ucontext,
                                          nullptr);
  hook(frames, depth, &DebugWriteToStderr, nullptr);
}

// Order matters here: the steps least likely to hang or crash come first, so their output is
// already written if a later one fails.
void FailureSignalHandler(int signo, siginfo_t* info, void* ucontext) {
  const int saved_errno = errno;
  static pid_t first_tid;  // Written once, by the first failing thread.
  pid_t my_tid = GetCachedTID();
  const pid_t* expected = nullptr;
  // The address of first_tid serves as the claim. One thread swaps it in for null; a loser finds
  // the winner's pointer in expected.
  if (!failed_tid_ptr.compare_exchange_strong(expected, &first_tid)) {
    // Another failure is being handled (or this thread failed again).
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, 30);
    sigprocmask(SIG_BLOCK, &block, &old);
    EmitSymbolizerURL(ucontext);
    ABSL_RAW_LOG(ERROR,
                 "Signal %d raised at PC: %p while already in "
                 "FailureSignalHandler!",
                 signo, PcOf(ucontext));
    // Another thread waits here, because raising its signal at once would kill the process in the
    // middle of the first report. If the same thread failed again, waiting is pointless: the first
    // handling is suspended beneath this call.
    if (*expected != my_tid) {
      ABSL_RAW_LOG(ERROR, "tid: %d raised new signal", my_tid);
      if (!safe_callbacks_ran.load()) {
        ExecuteFailureCallbacks(signo, info, ucontext, kSafe);
      }
      // Widened to 64 bits so that the sum of two large flags cannot overflow. The defaults give
      // 300 + 300 = 600 seconds.
      SleepSeconds(int64_t{FLAGS_coredump_timeout.Get()} +
                   FLAGS_stacktrace_timeout.Get());
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    DefaultAction(signo);
    ABSL_RAW_LOG(ERROR, "Raising %d signal with default behavior", signo);
    raise(signo);
    errno = saved_errno;
    return;
  }
  first_tid = my_tid;

  // Read early, because the thread may move to another CPU during the work below.
  const int cpu = sched_getcpu();
  InvokeDebugger(kFailureSignalHandlerInvoker);
  // The first limit is 6 * 1 = 6 seconds and covers the report and the signal-safe callbacks.
  if (FLAGS_alarm_on_failure.Get()) ArmAlarm(6 * kEmulatorSlowdown);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, 30);
  sigprocmask(SIG_BLOCK, &block, &old);

  // The exchange is reached for SIGABRT alone, so another signal leaves the flag as it was.
  const bool suppress_trace =
      signo == SIGABRT &&
      base_logging::logging_internal::suppress_sigabort_trace.exchange(false);
  EmitSymbolizerURL(ucontext);
  WriteReportAndStack(signo, info, ucontext, cpu, !suppress_trace);

  ExecuteFailureCallbacks(signo, info, ucontext, kSafe);
  ExecuteCrashDataCallback(signo, info, ucontext, cpu);

  ABSL_RAW_LOG(INFO, "FailureSignalHandler(): starting unsafe phase");
  if (!FLAGS_suppress_failure_output.Get()) {
    // Through the raw writer: the log may hold locks of the failing thread.
    DumpRegisterContext(ucontext, &DebugWriteToStderr, nullptr);
    if (FLAGS_alarm_on_failure.Get()) {
      // Replaces the first limit with 300 + 6 = 306 seconds by default. When output is suppressed
      // this is skipped, and the 6-second alarm keeps running through the ordinary callbacks.
      ArmAlarm(FLAGS_stacktrace_timeout.Get() + 6);
    }
    thread_stack_dumper(ucontext);
  }
  // These callbacks may lock or allocate and so may hang on something the failing thread holds;
  // the alarm, if armed, is what ends that.
  ExecuteFailureCallbacks(signo, info, ucontext, kUnsafe);
  base_logging::logging_internal::ReprintFatalMessage();
  if (signo != SIGABRT) {
    char status[64];
    snprintf(status, sizeof(status), "Killed by signal %d!", signo);
    SetJobStatus(status);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (FLAGS_test_indicate_sighandler_done.Get()) {
    WriteStderr("Signal handler completed\n");
  }
  RaiseSignalToDefaultHandler(signo);
  ABSL_RAW_LOG(INFO, "FailureSignalHandler() exiting");
  errno = saved_errno;
}

// Never returns. It writes the report but runs no callbacks and arms no alarm, so the process
// stays as it was for a debugger.
void LoopingSignalHandler(int signo, siginfo_t* info, void* ucontext) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, 30);
  sigprocmask(SIG_BLOCK, &block, &old);
  EmitSymbolizerURL(ucontext);
  WriteReportAndStack(signo, info, ucontext, sched_getcpu(), true);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  for (;;) {
    WriteStderr("Sleeping for you to attach to me.\n");
    // Almost 25 days; an interrupting signal ends the wait early and the message is printed again.
    struct timespec wait = {2147483, 647000000};
    nanosleep(&wait, nullptr);
  }
}

}  // namespace internal

void HandleOrRaiseFailureSignal(int signo, siginfo_t* info, void* ucontext) {
  // The range test has to come before the array lookup; signals 1 to 64 pass it.
  if (signo > 0 && signo < 65 && internal::handle_failure_signal[signo]) {
    if (FLAGS_infinite_loop_on_signal.Get()) {
      // Does not return, so the normal handler below runs only when the flag is off.
      internal::LoopingSignalHandler(signo, info, ucontext);
    }
    internal::FailureSignalHandler(signo, info, ucontext);
  } else {
    RaiseSignalToDefaultHandler(signo);
  }
}

namespace process_state {

bool ReportChange(const NotificationMessage* message, const char* detail) {
  if (message == nullptr) return false;
  VLOG(1) << "Process state change notification: " << message->text << " "
          << (detail != nullptr ? detail : "");
  return true;
}

}  // namespace process_state

namespace {

SignalHandler ChooseFailureHandler(bool* looping) {
  *looping = FLAGS_infinite_loop_on_signal.Get();
  return *looping ? &internal::LoopingSignalHandler
                  : &internal::FailureSignalHandler;
}

// A fatal log message prints its own trace; the SIGABRT that follows then
// reports without a second one.
void FatalLogFailure() {
  WriteStderr("*** Check failure stack trace: ***\n");
  DumpStackTrace(1, &DebugWriteToStderr, nullptr);
  // Set after the trace is out, so a SIGABRT arriving during the dump still gets its own trace.
  base_logging::logging_internal::suppress_sigabort_trace.store(true);
  abort();
}

const bool kRegistered = [] {
  internal::SetFailureHandlerChooser(&ChooseFailureHandler);
  InitLogging();
  // glog keeps the raw pointer and does not own it, so the sink is left allocated for the life of
  // the process.
  static auto* sink = new base_logging::logging_internal::FatalMessageSink;
  google::AddLogSink(sink);
  google::InstallFailureFunction(&FatalLogFailure);
  return true;
}();

}  // namespace
}  // namespace base

int RunOnFailure(void (*fn)(FailureContext), void* arg) {
  return base::Register(&base::unsafe_callbacks, fn, arg);
}

int RunSignalSafeOnFailure(void (*fn)(FailureContext), void* arg) {
  return base::Register(&base::safe_callbacks, fn, arg);
}

// Searches the ordinary list alone; a ticket from RunSignalSafeOnFailure() is not found here and
// gives false.
bool CancelRunOnFailure(int ticket) {
  return base::Cancel(&base::unsafe_callbacks, ticket);
}

bool CancelRunSignalSafeOnFailure(int ticket) {
  return base::Cancel(&base::safe_callbacks, ticket);
}

// On Linux the main thread's thread ID equals the process ID.
pid_t GetMainThreadPid() { return getpid(); }

void SetStackContentsNumWordsInFailureHandlerForTesting(int) {}
