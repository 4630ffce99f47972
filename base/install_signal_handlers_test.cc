/*
 * Checks which signal actions, flags and alternate stack result from different flag settings.
 * Signal dispositions and the dying flag belong to the whole process, so tests that change them
 * run in a death-test child, which reports the first failed check as its exit code. The remaining
 * tests run in the test process itself and put back the flags or the pointer they change, since
 * later tests count on the defaults.
 */
#include "base/install_signal_handlers.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/sysinfo.h"
#include "gtest/gtest.h"

namespace {

// Does nothing, as the tests compare its address and do not raise signals.
void TestHandler(int, siginfo_t*, void*) {}

struct Action {
  uintptr_t handler;
  int flags;
};

// Reads the handler as an integer so that SIG_DFL, SIG_IGN and real functions can be compared
// alike. sa_handler and sa_sigaction share storage on Linux, so this also works for SA_SIGINFO
// handlers.
Action Current(int signo) {
  struct sigaction a;
  sigaction(signo, nullptr, &a);
  return {reinterpret_cast<uintptr_t>(a.sa_handler), a.sa_flags};
}

stack_t AltStack() {
  stack_t st;
  sigaltstack(nullptr, &st);
  return st;
}

bool SameAltStack(const stack_t& a, const stack_t& b) {
  return a.ss_sp == b.ss_sp && a.ss_size == b.ss_size && a.ss_flags == b.ss_flags;
}

// Child bodies exit 0 when every check passed, else with the number of the
// first failed check.
#define CHILD_CHECK(n, cond) \
  if (!(cond)) _exit(n)

// The chooser offers a handler, but the master switch is off by default, so no failure signal
// accepts it and no alternate stack is set. Signals 1 to 31 use their own number as the exit code;
// 40 and 41 stay clear of that range.
void DefaultsTouchOnlyHupAndPipe() {
  base::internal::SetFailureHandlerChooser([](bool*) -> base::SignalHandler {
    return TestHandler;
  });
  // Index 0 is unused, so the array can be indexed by signal number.
  Action before[32];
  for (int s = 1; s < 32; ++s) before[s] = Current(s);
  const stack_t stack_before = AltStack();
  InstallSignalHandlers();
  for (int s = 1; s < 32; ++s) {
    const Action now = Current(s);
    if (s == SIGHUP || s == SIGPIPE) {
      CHILD_CHECK(s, now.handler == reinterpret_cast<uintptr_t>(SIG_IGN));
    } else {
      CHILD_CHECK(s, now.handler == before[s].handler);
    }
  }
  CHILD_CHECK(40, SameAltStack(AltStack(), stack_before));
  CHILD_CHECK(41, !base::internal::handle_failure_signal[SIGSEGV]);
  _exit(0);
}

TEST(InstallSignalHandlersDeathTest, DefaultsTouchOnlyHupAndPipe) {
  EXPECT_EXIT(DefaultsTouchOnlyHupAndPipe(), ::testing::ExitedWithCode(0), "");
}

// Signal 11 is SIGSEGV, so "-11" removes that one signal from the failure group, and "-pipe"
// leaves SIGPIPE alone. Exit codes 1 to 9 are fixed checks. The failure signals lie between 4 and
// 15, so 10 + s, 50 + s and 90 + s give the separate ranges 14 to 25, 54 to 65 and 94 to 105.
void FailureListWithoutSegv() {
  base::FLAGS_install_signal_handlers.Set(true);
  base::FLAGS_install_named_signal_handlers.Set("failure,-11,-pipe");
  base::internal::SetFailureHandlerChooser([](bool* looping) {
    *looping = false;
    return base::SignalHandler{TestHandler};
  });
  // A handler that is already there stays (a sanitizer runtime may have
  // installed some of its own too).
  signal(SIGBUS, [](int) {});
  Action before[32];
  // Recorded after the SIGBUS handler is set, so that signal takes the branch for existing
  // handlers below.
  for (int s = 1; s < 32; ++s) before[s] = Current(s);
  const stack_t stack_before = AltStack();
  InstallSignalHandlers();
  for (int s : base::internal::kFailureSignals) {
    const Action now = Current(s);
    const bool had_handler = before[s].handler > 1;
    if (s == SIGSEGV) {
      CHILD_CHECK(1, now.handler == before[s].handler);
      CHILD_CHECK(2, !base::internal::handle_failure_signal[s]);
    } else if (had_handler) {
      CHILD_CHECK(3, now.handler == before[s].handler);
      // The mark is set even though the earlier handler was kept, because it follows the flags and
      // not the installation.
      CHILD_CHECK(4, base::internal::handle_failure_signal[s]);
    } else {
      CHILD_CHECK(10 + s, now.handler == reinterpret_cast<uintptr_t>(TestHandler));
      CHILD_CHECK(50 + s, (now.flags & (SA_SIGINFO | SA_NODEFER | SA_ONSTACK)) ==
                              (SA_SIGINFO | SA_NODEFER | SA_ONSTACK));
      CHILD_CHECK(90 + s, base::internal::handle_failure_signal[s]);
    }
  }
  CHILD_CHECK(5, Current(SIGPIPE).handler == reinterpret_cast<uintptr_t>(SIG_DFL));
  CHILD_CHECK(6, Current(SIGHUP).handler == reinterpret_cast<uintptr_t>(SIG_IGN));
  const stack_t stack_after = AltStack();
  // SS_DISABLE is what sigaltstack reports for a thread without an alternate stack.
  CHILD_CHECK(7, (stack_after.ss_flags & SS_DISABLE) == 0);
  CHILD_CHECK(8, !SameAltStack(stack_after, stack_before));
  CHILD_CHECK(9, stack_after.ss_size ==
                     static_cast<size_t>(GetRequiredAlternateSignalStackSize()));
  _exit(0);
}

TEST(InstallSignalHandlersDeathTest, FailureListWithoutSegvKeepsExistingHandlers) {
  EXPECT_EXIT(FailureListWithoutSegv(), ::testing::ExitedWithCode(0), "");
}

void LoopingHandlerHasNoNodefer() {
  base::FLAGS_install_signal_handlers.Set(true);
  base::FLAGS_use_alternate_stack_for_signal_handlers.Set(false);
  // Read before installing; afterwards the test's own handler would count as an existing one.
  const bool abrt_had_handler = Current(SIGABRT).handler > 1;
  // Called directly, so neither the chooser nor the alternate stack setup takes part. The default
  // list already names "failure", so the master switch is enough to enable SIGABRT.
  base::internal::InstallSignalHandler(/*looping=*/true, TestHandler);
  if (abrt_had_handler) _exit(0);  // a sanitizer runtime's; nothing to see
  const Action abrt = Current(SIGABRT);
  CHILD_CHECK(1, abrt.handler == reinterpret_cast<uintptr_t>(TestHandler));
  CHILD_CHECK(2, (abrt.flags & (SA_NODEFER | SA_ONSTACK)) == 0);
  CHILD_CHECK(3, (abrt.flags & SA_SIGINFO) != 0);
  _exit(0);
}

TEST(InstallSignalHandlersDeathTest, LoopingHandlerHasNoNodefer) {
  EXPECT_EXIT(LoopingHandlerHasNoNodefer(), ::testing::ExitedWithCode(0), "");
}

// Each row gives the master switch, the list, the name, the signal and the expected answer. For
// "-failure,4" with SIGILL, the first item turns it off and the number 4 turns it on again, so the
// answer is true; in "failure,-failure" the last item wins and the answer is false.
TEST(InstallSignalHandlersTest, EnabledRule) {
  struct Case {
    bool master;
    const char* list;
    const char* name;
    int signo;
    bool enabled;
  } cases[] = {
      {false, "failure", "failure", SIGSEGV, false},
      {false, "failure", "hup", SIGHUP, true},
      {false, "-pipe", "pipe", SIGPIPE, false},
      {true, "failure,-11", "failure", SIGSEGV, false},
      {true, "failure,-11", "failure", SIGILL, true},
      {true, "-failure,4", "failure", SIGILL, true},
      {true, "failure,-failure", "failure", SIGILL, false},
      {true, "profiling", "failure", SIGILL, false},
      {true, "", "hup", SIGHUP, true},
  };
  for (const Case& c : cases) {
    base::FLAGS_install_signal_handlers.Set(c.master);
    base::FLAGS_install_named_signal_handlers.Set(c.list);
    EXPECT_EQ(base::internal::DefaultSignalHandlerFlagEnabled(c.name, c.signo),
              c.enabled)
        << c.master << " " << c.list << " " << c.name;
  }
  // Later tests in this process rely on the defaults; AlternateStackChoices, for one, expects the
  // master switch to be off.
  base::FLAGS_install_signal_handlers.Set(false);
  base::FLAGS_install_named_signal_handlers.Set(
      base::FLAGS_install_named_signal_handlers.Default());
}

TEST(InstallSignalHandlersTest, AlternateStackChoices) {
  EXPECT_TRUE(UseAlternateStackForSignal(SIGSEGV));
  EXPECT_TRUE(UseAlternateStackForSignal(SIGTERM));
  EXPECT_FALSE(UseAlternateStackForSignal(SIGHUP));
  EXPECT_FALSE(UseAlternateSignalHandlerStack());  // master switch off
  const long page = sysconf(_SC_PAGESIZE);  // NOLINT(runtime/int)
  const int size = GetRequiredAlternateSignalStackSize();
  EXPECT_GE(size, 65536);
  EXPECT_EQ(size % page, 0);
  // Rounding adds less than one page. The bound assumes a multiplier of 1, so an allocator that
  // scales stacks would exceed it.
  EXPECT_LT(size, 65536 + page);
}

TEST(InstallSignalHandlersTest, FailureHandlerRunningOnThisThreadOnly) {
  EXPECT_FALSE(InFailureSignalHandler());
  EXPECT_FALSE(IsFailureSignalHandlerRunning());
  const pid_t tid = GetCachedTID();
  base::internal::failed_tid_ptr.store(&tid);
  EXPECT_TRUE(InFailureSignalHandler());
  bool other_thread_sees = true;
  // The join finishes before the result is read, so the plain bool needs no synchronisation of its
  // own.
  std::thread([&] { other_thread_sees = InFailureSignalHandler(); }).join();
  EXPECT_FALSE(other_thread_sees);
  EXPECT_TRUE(IsFailureSignalHandlerRunning());
  // The pointer refers to a local variable and must be cleared before this function returns.
  base::internal::failed_tid_ptr.store(nullptr);
}

// Runs in a child because the dying flag cannot be cleared once it is set.
void DyingOnce() {
  CHILD_CHECK(1, !base::ProcessIsDying());
  base::SignalThatProcessIsDying();
  CHILD_CHECK(2, base::ProcessIsDying());
  base::BlockZandroObscureSignal();
  sigset_t blocked;
  // With a null set, sigprocmask changes nothing and only returns the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  CHILD_CHECK(3, sigismember(&blocked, 30) == 1);
  _exit(0);
}

TEST(InstallSignalHandlersDeathTest, DyingFlagAndReservedSignal) {
  EXPECT_EXIT(DyingOnce(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
