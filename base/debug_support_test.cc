/*
 * Tests the debugger hand-off, the memory limit and the kernel version parser. Calls that replace
 * the process, end it or lower its limits run inside EXPECT_EXIT or EXPECT_DEATH, so they affect a
 * child and report back through its exit code and standard error. The parsers are driven by tables
 * of inputs and expected results, and file reading uses temporary files.
 */
#include "base/debug_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "absl/strings/str_cat.h"
#include "base/proc_maps.h"
#include "base/sysinfo.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::internal::ExpandDebuggerCommand;

TEST(DebuggerTest, TokenExpansion) {
  struct Case {
    const char* command;
    bool ok;
    std::string want;
  } cases[] = {
      {"gdb %f %p", true, "gdb /proc/42/exe 42"},
      {"echo %w 100%%", true, "echo Invoker 100%"},
      {"echo %x", false, "Unknown token '%x'\n"},
      {"echo %", false, "Unexpected trailing '%'\n"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_EQ(ExpandDebuggerCommand(c.command, "Invoker", 42, &out, &error), c.ok)
        << c.command;
    // A failing case is judged by its message, as out may hold the part expanded before the error.
    EXPECT_EQ(c.ok ? out : error, c.want) << c.command;
  }
  // 1030 plain characters pass the cap of 1024 without any token being involved.
  std::string out, error;
  EXPECT_FALSE(ExpandDebuggerCommand(std::string(1030, 'a').c_str(), "w", 1,
                                     &out, &error));
}

// In the second case the words are "/bin/sh", "-c", "exit;false", "7%" and "MyInvoker". The
// semicolon does not split the command; sh receives "exit;false" as one script, and its exit ends
// with status 0 before false can run.
TEST(DebuggerDeathTest, ChildRunsAnArgvWithoutAShell) {
  EXPECT_EXIT(base::internal::RunDebuggerChild("/bin/echo %x", "w", 7),
              testing::ExitedWithCode(1), "Unknown token '%x'");
  // Shell syntax is passed along as plain words.
  EXPECT_EXIT(base::internal::RunDebuggerChild(
                  "/bin/sh -c exit;false %p%% %w", "MyInvoker", 7),
              testing::ExitedWithCode(0), "");
  // Expansion succeeds here and execvp fails, so the message comes from perror. The parentheses
  // are escaped because the expectation is a regular expression.
  EXPECT_EXIT(base::internal::RunDebuggerChild("/no/such/debugger", "w", 7),
              testing::ExitedWithCode(1), "exec \\(debugger\\)");
}

// The echo inherits descriptor 1, and the hand-off returns only after it has ended, so the file is
// complete when read. The printed id must be that of the process being debugged, not of the forked
// echo.
TEST(DebuggerDeathTest, HandOffRunsTheCommandAndWaitsForIt) {
  // In a child whose standard output goes to a file, so that what the
  // command prints can be checked against the child's own id.
  EXPECT_EXIT(
      {
        char path[] = "/tmp/ow_debugger_out.XXXXXX";
        const int fd = mkstemp(path);
        dup2(fd, 1);
        InvokeDebuggerWithCommand("Tester", "/bin/echo pid=%p by %w");
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        unlink(path);
        fprintf(stderr, "%s\n", line.c_str());
        exit(line == absl::StrCat("pid=", getpid(), " by Tester") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "pid=[0-9]+ by Tester");
  // Nothing configured: nothing runs.
  InvokeDebugger("someone");
  // Even the failure handler's own name starts nothing while the command is empty and the
  // environment route is off.
  InvokeDebugger(kFailureSignalHandlerInvoker);
}

TEST(DebuggerDeathTest, EnvironmentRouteNeedsTheEnablingCall) {
  // Standard output is sent to standard error because only the latter is matched. The pattern
  // begins with "enabled", so output from either earlier call would fail the test. The file and
  // process id follow "env-debugger" because " %f %p" is appended to the variable's value.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("ZANDRO_DEBUG_ON_FAILURE", "/bin/echo env-debugger", 1);
        // Not enabled: nothing runs, also for the failure handler.
        InvokeDebugger(kFailureSignalHandlerInvoker);
        base::EnableDebuggerFromEnvironment();
        // A copy of the name is not the failure handler's invoker.
        InvokeDebugger(std::string(kFailureSignalHandlerInvoker).c_str());
        fprintf(stderr, "enabled\n");
        fflush(stderr);
        InvokeDebugger(kFailureSignalHandlerInvoker);
        exit(0);
      },
      testing::ExitedWithCode(0),
      "^enabled\n(.|\n)*env-debugger /proc/[0-9]+/exe [0-9]+");
  EXPECT_DEATH(InvokeDebugger(nullptr), "invoker_name != nullptr");
}

TEST(MemoryLimitTest, StaggerAndLimit) {
  // The remainders of 6, 8, 9 and 11 by 4 are 2, 0, 1 and 3, which covers each factor once.
  EXPECT_EQ(base::internal::MemoryLimitStagger(6), 0.9);
  EXPECT_EQ(base::internal::MemoryLimitStagger(8), 1.0);
  EXPECT_EQ(base::internal::MemoryLimitStagger(9), 0.95);
  EXPECT_EQ(base::internal::MemoryLimitStagger(11), 0.85);
  const int64_t physical = PhysicalMem();
  // The checks below need a known size; with 0 no limit would be set.
  ASSERT_GT(physical, 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer needs more address space than memory";
#endif
  // The limit is set in the child, so the test process keeps its own address space.
  EXPECT_EXIT(
      {
        const bool ok = LimitPhysicalMemory(0.5, false) == 0 &&
                        GetPhysicalMemoryLimit() ==
                            static_cast<int64_t>(0.5 * physical);
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_DEATH(LimitPhysicalMemory(0.001, false), "fraction >= 0.01");
}

TEST(MemoryLimitDeathTest, UnknownPhysicalMemorySetsNoLimit) {
  // Re-run in a fresh process, so that the physical memory size is read
  // from the fake process file system below.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style starts the test binary anew for the child, where a plain fork would
  // inherit a size already read. The old style is put back at the end, as the flag is shared by
  // the tests that follow.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Success takes both a result of 0 and an unchanged limit, since a setrlimit call that worked
  // would return 0 as well.
  EXPECT_EXIT(
      {
        char pattern[] = "/tmp/ow_procfs.XXXXXX";
        const std::string root = mkdtemp(pattern);
        mkdir((root + "/proc").c_str(), 0755);
        std::ofstream(root + "/proc/meminfo") << "MemTotal:        0 kB\n";
        base::FLAGS_procfs_prefix.Set(root);
        const int64_t before = GetPhysicalMemoryLimit();
        const int result = LimitPhysicalMemory(0.5, false);
        exit(result == 0 && GetPhysicalMemoryLimit() == before ? 0 : 1);
      },
      testing::ExitedWithCode(0), "no memory limit set");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(KernelVersionTest, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    KernelVersion want;
  } cases[] = {
      {"Linux version 4.14.116 (b) #1 SMP", true, {4, 14, 116, 1, 0}},
      {"Linux version 3.10 (b) #7.3 SMP", true, {3, 10, 0, 7, 3}},
      {"Linux version 5.4.0 #DEV", true, {5, 4, 0, 0, -1}},
      {"Linux version 5.4.0 (b)", true, {5, 4, 0, -1, -1}},
      {"Linux version 5 (b)", false, {}},
      {"no period here", false, {}},
      {"Linux version 4.1.2 #abc", false, {4, 1, 2, -1, -1}},
  };
  // Fields are compared for failing rows too: "4.1.2 #abc" is rejected for its build, yet keeps 4,
  // 1 and 2, while the rows rejected earlier leave every field at -1.
  for (const Case& c : cases) {
    KernelVersion v;
    EXPECT_EQ(base::internal::ParseKernelVersionString(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v.major, c.want.major) << c.text;
    EXPECT_EQ(v.minor, c.want.minor) << c.text;
    EXPECT_EQ(v.revision, c.want.revision) << c.text;
    EXPECT_EQ(v.build, c.want.build) << c.text;
    EXPECT_EQ(v.build_sub, c.want.build_sub) << c.text;
  }
}

TEST(KernelVersionTest, ReadingAndThisPlatform) {
  char pattern[] = "/tmp/ow_kernel_version.XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  const std::string text = "Linux version 6.1.0 (x) #1 SMP\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // The function returns a record made with new, so the caller has to own and free it.
  std::unique_ptr<base::internal::KernelVersionInfo> info(
      base::internal::ReadAndParseKernelVersionString(pattern));
  // The text includes the trailing newline, because fgets keeps it.
  EXPECT_EQ(info->text, text);
  KernelVersion v;
  EXPECT_TRUE(base::internal::GetKernelVersionIfValid(*info, &v));
  EXPECT_EQ(v.major, 6);
  unlink(pattern);

  // The path built in for this platform is empty, so the record keeps its default text and a major
  // of -1, and the getter reports failure.
  EXPECT_FALSE(GetKernelVersion(&v));
  EXPECT_EQ(GetKernelVersionString(),
            "<The kernel version is not available on this platform>");
  EXPECT_DEATH(base::internal::ReadAndParseKernelVersionString("/no/such/file"),
               "Failed to open /no/such/file");
}

}  // namespace
