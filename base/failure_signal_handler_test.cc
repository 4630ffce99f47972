/*
 * Exercises the failure signal handler with real signals and checks what it prints. The death
 * tests run a block in a child process that installs the handler, registers callbacks or sets
 * flags, and then brings a signal on itself; the parent matches the signal that ended the child
 * and a pattern over its stderr. Dispositions, flags and callbacks changed in a child vanish with
 * it, so the cases do not affect one another. The final test needs no child: it calls the line
 * formatter directly on a hand-filled siginfo_t.
 */
#include "base/failure_signal_handler.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/install_signal_handlers.h"
#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// Runs inside a signal handler, so it uses write(), which is async-signal-safe, and not stdio. The
// text comes through `arg` and must be NUL-terminated; it is only read, which is why the callers
// may cast the const away from literals.
void Say(FailureContext context) {
  const char* text = static_cast<const char*>(context.arg);
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

// The flag is set first so that it is already on when InstallSignalHandler runs.
void InstallFailureHandler() {
  base::FLAGS_install_signal_handlers.Set(true);
  base::internal::InstallSignalHandler(false,
                                       &base::internal::FailureSignalHandler);
}

int crash_data_signal = 0;

// The address and thread sanitizers keep SIGSEGV and SIGBUS for themselves,
// and the failure handler never replaces an existing handler.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer owns SIGSEGV/SIGBUS"
#else
// Still an expression, so the semicolon after the macro completes a statement. The other form
// returns from the enclosing function, so the macro belongs directly in a test body.
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// The expected order goes by kind of callback, not by registration: "<unsafe one>" is registered
// before "<safe two>" but must come out after the registers. "<safe one>" and "<safe two>" have to
// be adjacent, which shows that the cancelled callback between them did not run.
TEST(FailureSignalDeathTest, SegvReportCallbacksAndDeathBySignal) {
  SKIP_UNDER_SANITIZER();
  // Exit status 1 means the first cancel failed, 2 that a second cancel of the same ticket
  // succeeded; either one fails the KilledBySignal check. The store goes through a volatile
  // pointer so the compiler cannot drop it, and its address 0x10 has to reappear in the report as
  // "(@0x10)".
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        RunSignalSafeOnFailure(&Say, const_cast<char*>("<safe one>\n"));
        const int cancelled =
            RunSignalSafeOnFailure(&Say, const_cast<char*>("<cancelled>\n"));
        RunOnFailure(&Say, const_cast<char*>("<unsafe one>\n"));
        RunSignalSafeOnFailure(&Say, const_cast<char*>("<safe two>\n"));
        if (!CancelRunSignalSafeOnFailure(cancelled)) exit(1);
        if (CancelRunSignalSafeOnFailure(cancelled)) exit(2);
        base::CrashData::SetCallback([](const base::CrashData& data) {
          crash_data_signal = data.signo;
          Say({0, nullptr, nullptr, const_cast<char*>("<crash data>\n")});
        });
        volatile uintptr_t address = 0x10;
        *reinterpret_cast<volatile int*>(address) = 1;
      },
      testing::KilledBySignal(SIGSEGV),
      "\\*\\*\\* SIGSEGV \\(@0x10\\)[^\n]* received by PID [0-9]+ \\(TID "
      "[0-9]+\\)( on cpu [0-9]+)?; stack trace: \\*\\*\\*\n"
      "(.|\n)*<safe one>\n<safe two>\n<crash data>\n"
      "(.|\n)*--- CPU registers: ---(.|\n)*<unsafe one>\n");
}

// The pattern wants the completion line directly after the "unsafe" marker, so a "<never>" printed
// by the cancelled callback would come between them and break the match.
TEST(FailureSignalDeathTest, CancelledTicketsNeverRun) {
  SKIP_UNDER_SANITIZER();
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        const int t = RunOnFailure(&Say, const_cast<char*>("<never>\n"));
        CancelRunOnFailure(t);
        base::FLAGS_test_indicate_sighandler_done.Set(true);
        raise(SIGBUS);
      },
      testing::KilledBySignal(SIGBUS),
      "ExecuteFailureCallbacks\\(\\) unsafe\nSignal handler completed\n");
}

// With suppress_sigabort_trace set, the first semicolon of the report line must be followed by
// "***" and not by "stack trace:".
TEST(FailureSignalDeathTest, AbortAfterAFatalTraceAndForeignSenders) {
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        base_logging::logging_internal::suppress_sigabort_trace.store(true);
        raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT),
      "\\*\\*\\* SIGABRT received by PID [0-9]+ \\(TID [0-9]+\\)[^;]*; \\*\\*\\*\n");
  // kill() records the sender in siginfo_t, so the report must name a PID, here the child's own.
  // pause() keeps the child from running off the end of the block before the signal has ended it.
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        kill(getpid(), SIGTERM);
        pause();
      },
      testing::KilledBySignal(SIGTERM),
      "\\*\\*\\* SIGTERM received by PID ([0-9]+) \\(TID [0-9]+\\)( on cpu "
      "[0-9]+)? from PID [0-9]+; stack trace: ");
  // A fatal log message: its own trace, then a report without a second one.
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        LOG(FATAL) << "fatal text";
      },
      testing::KilledBySignal(SIGABRT),
      "Check failure stack trace(.|\n)*\\*\\*\\* SIGABRT received by PID "
      "[0-9]+ \\(TID [0-9]+\\)[^;]*; \\*\\*\\*\n(.|\n)*F [a-z_]+\\.cc:[0-9]+\\] "
      "fatal text");
}

// Plays a handler installed by other code. It passes on all three arguments, so the report can
// still draw on the siginfo and the machine context.
void ForeignHandler(int signo, siginfo_t* info, void* ucontext) {
  base::HandleOrRaiseFailureSignal(signo, info, ucontext);
}

// SA_SIGINFO makes the kernel call the three-argument sa_sigaction; without it `info` and
// `ucontext` would not be valid to pass on.
void InstallForeignHandler(int signo) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = &ForeignHandler;
  action.sa_flags = SA_SIGINFO;
  sigaction(signo, &action, nullptr);
}

// Each exit(0) is reached only if the raised signal did not kill the child, and then the
// KilledBySignal check fails. In the SIGFPE case the foreign handler has to be in place before
// InstallFailureHandler, or there would be nothing for it to keep.
TEST(FailureSignalDeathTest, ForeignHandlersForward) {
  // Not a failure signal: its default action.
  EXPECT_EXIT(
      {
        InstallForeignHandler(SIGUSR1);
        raise(SIGUSR1);
        exit(0);
      },
      testing::KilledBySignal(SIGUSR1), "Raising signal 10 with default behavior");
  // A failure signal whose handler belongs to someone else.
  EXPECT_EXIT(
      {
        InstallForeignHandler(SIGFPE);
        InstallFailureHandler();  // Keeps the foreign handler.
        raise(SIGFPE);
        exit(0);
      },
      testing::KilledBySignal(SIGFPE), "\\*\\*\\* SIGFPE[^\n]* received by PID");
}

// The callback raises SIGILL, signal 4, while SIGTERM is being handled. The SIGTERM report must
// already be out, and the child must die by SIGILL, not by the signal it was handling first.
TEST(FailureSignalDeathTest, SecondFailureAndLoopingHandler) {
  // A failure inside the handling dies by the second signal, no recursion.
  EXPECT_EXIT(
      {
        InstallFailureHandler();
        RunSignalSafeOnFailure([](FailureContext) { raise(SIGILL); }, nullptr);
        raise(SIGTERM);
      },
      testing::KilledBySignal(SIGILL),
      "\\*\\*\\* SIGTERM received(.|\n)*Signal 4 raised at PC: [^\n]* while "
      "already in FailureSignalHandler!(.|\n)*Raising 4 signal with default "
      "behavior");
  // The looping handler reports, then waits for a debugger (the alarm ends
  // the wait here). The thread sanitizer runs handlers with every signal
  // blocked, so there the alarm could never end the wait.
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "handlers run with every signal blocked";
#endif
  // The alarm is armed before raise(), because the looping handler does not give control back.
  // SIGALRM keeps its default action, which ends the child after about a second.
  EXPECT_EXIT(
      {
        base::FLAGS_infinite_loop_on_signal.Set(true);
        base::FLAGS_install_signal_handlers.Set(true);
        base::internal::InstallSignalHandler(true,
                                             &base::internal::LoopingSignalHandler);
        alarm(1);
        raise(SIGTERM);
      },
      testing::KilledBySignal(SIGALRM),
      "\\*\\*\\* SIGTERM received by PID [0-9]+ \\(TID [0-9]+\\)[^;]*; stack "
      "trace: \\*\\*\\*(.|\n)*Sleeping for you to attach to me\\.");
}

// Feeds the formatter one siginfo_t that is changed step by step, so each check inherits the
// fields set before it. The third argument is the CPU, shown as "on cpu 3"; the fourth chooses
// between "stack trace: ***" and a bare "***" at the end.
TEST(FailureSignalTest, ReportLineForms) {
  siginfo_t info;
  memset(&info, 0, sizeof(info));
  char line[250];
  info.si_addr = reinterpret_cast<void*>(0x10);
  info.si_code = SEGV_MAPERR;
  base::internal::FormatSignalMessage(SIGSEGV, &info, 3, true, line, sizeof(line));
  EXPECT_THAT(line, testing::MatchesRegex(
                        "\\*\\*\\* SIGSEGV \\(@0x10\\) - see the help page on "
                        "stack traces received by PID [0-9]+ \\(TID [0-9]+\\) "
                        "on cpu 3; stack trace: \\*\\*\\*\n"));
  // SI_KERNEL with a null address is how Linux on x86 reports a general-protection fault: the
  // faulting address is unknown, so the line has to explain that instead of giving one.
  info.si_addr = nullptr;
  info.si_code = SI_KERNEL;
  base::internal::FormatSignalMessage(SIGSEGV, &info, -1, false, line, sizeof(line));
  EXPECT_THAT(line, testing::HasSubstr("general-protection faults received"));
  EXPECT_THAT(line, testing::EndsWith("); ***\n"));
  // On Linux si_pid shares storage with si_addr, so this write also replaces the address; it has
  // to come after the address checks.
  info.si_pid = 4242;
  base::internal::FormatSignalMessage(SIGTERM, &info, -1, true, line, sizeof(line));
  EXPECT_THAT(line, testing::HasSubstr(") from PID 4242; stack trace: ***"));
  // The info still holds PID 4242, yet for this signal number the line must not claim a sender.
  base::internal::FormatSignalMessage(29, &info, -1, true, line, sizeof(line));
  EXPECT_THAT(line, testing::Not(testing::HasSubstr("from PID")));
  // A null info must be accepted, and a signal without a short name of its own is described with
  // strsignal's text.
  base::internal::FormatSignalMessage(SIGUSR2, nullptr, -1, true, line, sizeof(line));
  EXPECT_THAT(line, testing::StartsWith(std::string("*** ") + strsignal(SIGUSR2) +
                                        " received"));

  base::NotificationMessage message{"restarting"};
  EXPECT_TRUE(base::process_state::ReportChange(&message, nullptr));
  EXPECT_FALSE(base::process_state::ReportChange(nullptr, "x"));
  // On Linux the main thread's ID equals the process ID.
  EXPECT_EQ(GetMainThreadPid(), getpid());
}

}  // namespace
