/*
 * Decides from runtime flags which signals get a handler and installs the result.
 * InstallSignalHandlers first ignores SIGHUP and SIGPIPE, then sets up the alternate stack, and
 * last asks the registered chooser for a failure handler, so the chooser must be set before that
 * call. Signals that already have a real handler keep it. Two atomics carry state for failure
 * handling: a dying flag that is never cleared here, and a pointer to the failing thread's id.
 */
#include "base/install_signal_handlers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"
#include "base/sysinfo.h"

// Optional imports of the embedding process: an allocator that can scale
// stack sizes, and the marker of a foreign runtime that needs its signals on
// the alternate stack.
extern "C" int MallocExtension_GetNumericProperty(const char* property,
                                                  size_t* value)
    __attribute__((weak));
// A weak symbol that nothing defines has a null address, so its presence can be tested by
// comparing it with nullptr.
extern "C" void x_cgo_init() __attribute__((weak));

namespace base {

RuntimeFlag<bool> FLAGS_install_signal_handlers(false);
RuntimeFlag<std::string> FLAGS_install_named_signal_handlers(
    "failure,profiling,rtselectserver,stackdump");
RuntimeFlag<bool> FLAGS_use_alternate_stack_for_signal_handlers(true);

namespace {
std::atomic<bool> g_process_is_dying{false};
std::atomic<internal::FailureHandlerChooser> g_chooser{nullptr};
}  // namespace

void BlockZandroObscureSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, 30);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool ProcessIsDying() {
  // Relaxed order suffices for the flag alone; it does not publish other data written before the
  // store.
  return g_process_is_dying.load(std::memory_order_relaxed);
}
void SignalThatProcessIsDying() {
  g_process_is_dying.store(true, std::memory_order_relaxed);
}

namespace internal {

// Indexed directly by signal number; 65 elements make 64 the highest valid index.
bool handle_failure_signal[65] = {};
std::atomic<const pid_t*> failed_tid_ptr{nullptr};

void SetFailureHandlerChooser(FailureHandlerChooser chooser) {
  g_chooser.store(chooser);
}

// Starts from a default and lets each matching item overwrite it. With the master switch on and
// the list "failure,-11", signal 11 is turned on and then off, while signal 4 stays on. "hup" and
// "pipe" skip the master switch, yet "-pipe" still disables the latter. Items are not trimmed, so
// a space after a comma prevents a match.
bool DefaultSignalHandlerFlagEnabled(absl::string_view name, int signo) {
  bool enabled;
  if (name == "hup" || name == "pipe") {
    enabled = true;
  } else {
    if (!FLAGS_install_signal_handlers.Get()) return false;
    enabled = false;
  }
  const std::string list = FLAGS_install_named_signal_handlers.Get();
  const std::string number = absl::StrCat(signo);
  for (absl::string_view item : absl::StrSplit(list, ',')) {
    bool on = true;
    if (absl::ConsumePrefix(&item, "-")) on = false;
    if (item == name || item == number) enabled = on;
  }
  return enabled;
}

bool SignalHasExistingHandler(int signo) {
  struct sigaction current;
  // A null action makes sigaction report the current setting without changing it.
  if (sigaction(signo, nullptr, &current) != 0) return false;
  // Any handler above SIG_IGN (1) is a real one.
  return reinterpret_cast<uintptr_t>(current.sa_handler) > 1;
}

void InstallSignalHandler(bool looping, SignalHandler handler) {
  int flags = SA_SIGINFO;
  // With SA_NODEFER the same signal can arrive again while the handler runs; without it the signal
  // stays blocked until the handler returns.
  if (!looping) flags |= SA_NODEFER;
  for (int signo : kFailureSignals) {
    if (!DefaultSignalHandlerFlagEnabled("failure", signo)) continue;
    // Set before the check for an existing handler, so it means that handling is enabled, not that
    // this handler was installed.
    handle_failure_signal[signo] = true;
    if (SignalHasExistingHandler(signo)) continue;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (UseAlternateStackForSignal(signo)) action.sa_flags |= SA_ONSTACK;
    action.sa_sigaction = handler;
    struct sigaction old;
    if (sigaction(signo, &action, &old) != 0) {
      LOG(FATAL) << "Could not set " << strsignal(signo) << " handler";
    }
    // The earlier check and this call are separate steps. A real handler in the old action means
    // someone installed one in between, and it has just been replaced.
    if (reinterpret_cast<uintptr_t>(old.sa_handler) > 1) {
      LOG(FATAL) << "Registration of existing handler for " << strsignal(signo)
                 << " races with InstallOneSignalHandler";
    }
  }
}

}  // namespace internal
}  // namespace base

bool ShouldInstallDefaultSignalHandler(absl::string_view name, int signo) {
  return base::internal::DefaultSignalHandlerFlagEnabled(name, signo) &&
         !base::internal::SignalHasExistingHandler(signo);
}

bool UseAlternateStackForSignal(int signo) {
  // With the foreign runtime present this holds for any signal, whatever the flag says.
  if (x_cgo_init != nullptr) return true;
  if (!base::FLAGS_use_alternate_stack_for_signal_handlers.Get()) return false;
  switch (signo) {
    // These are the same seven signals as kFailureSignals; one added there needs adding here to
    // get SA_ONSTACK.
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGTERM:
      return true;
    default:
      return false;
  }
}

bool UseAlternateSignalHandlerStack() {
  return base::FLAGS_install_signal_handlers.Get() &&
         !base::FLAGS_install_named_signal_handlers.Get().empty() &&
         base::FLAGS_use_alternate_stack_for_signal_handlers.Get();
}

int GetRequiredAlternateSignalStackSize() {
  // Asked once and then fixed for the process, so later calls return the same size. A missing
  // allocator, a failed query or a zero gives 1.
  static const int multiplier = [] {
    size_t value = 0;
    if (MallocExtension_GetNumericProperty != nullptr &&
        MallocExtension_GetNumericProperty(
            "dynamic_tool.stack_size_multiplier", &value) &&
        value > 0) {
      return static_cast<int>(value);
    }
    return 1;
  }();
  const long page = sysconf(_SC_PAGESIZE);  // NOLINT(runtime/int)
  // Rounds 64 KiB up to whole pages: 4096-byte pages give 69631 / 4096 = 16 pages, or 65536 bytes.
  // Multiplying afterwards keeps it a whole number of pages.
  const long size = (65536 + page - 1) / page * page;  // NOLINT(runtime/int)
  return static_cast<int>(size) * multiplier;
}

void InstallSignalHandlers() {
  if (ShouldInstallDefaultSignalHandler("hup", SIGHUP)) {
    VLOG(1) << "Ignoring SIGHUPs";
    signal(SIGHUP, SIG_IGN);
  }
  if (ShouldInstallDefaultSignalHandler("pipe", SIGPIPE)) {
    VLOG(1) << "Ignoring SIGPIPEs";
    signal(SIGPIPE, SIG_IGN);
  }
  if (UseAlternateSignalHandlerStack()) {
    const int size = GetRequiredAlternateSignalStackSize();
    // Never unmapped, because the kernel keeps using it for signals. sigaltstack applies to the
    // calling thread only.
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    PCHECK(stack != MAP_FAILED) << "mmap for alternate signal stack";
    stack_t sigstk;
    memset(&sigstk, 0, sizeof(sigstk));
    sigstk.ss_sp = stack;
    sigstk.ss_size = size;
    PCHECK(sigaltstack(&sigstk, nullptr) != -1)
        << "sigaltstack(&sigstk, nullptr) != -1";
  }
  const base::internal::FailureHandlerChooser chooser =
      base::g_chooser.load();
  if (chooser != nullptr) {
    // Keeps its value when the chooser does not write to it, which selects the variant with
    // SA_NODEFER.
    bool looping = false;
    const base::SignalHandler handler = chooser(&looping);
    if (handler != nullptr) {
      base::internal::InstallSignalHandler(looping, handler);
    }
  }
}

bool InFailureSignalHandler() {
  // Loaded once so that the null test and the dereference use the same pointer.
  const pid_t* tid = base::internal::failed_tid_ptr.load();
  return tid != nullptr && *tid == GetCachedTID();
}

bool IsFailureSignalHandlerRunning() {
  return base::internal::failed_tid_ptr.load() != nullptr;
}
