/*
 * Tests the logging glue, the status file, raw writes and the page-locking code. Settings,
 * counters and hooks are shared by the whole process, so tests that touch them put back what they
 * change, compare against a value taken beforehand, or run in a death-test child whose changes
 * vanish with it. Defaults fixed at load are checked by starting this binary again. Small helpers
 * restore environment variables and remove temporary directories when a scope ends.
 */
#include "base/logging_glue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "base/mlock.h"
#include "base/stacktrace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// Sets an environment variable for one scope, or unsets it when the value is null, and puts the
// earlier state back at the end. The name is kept as a bare pointer, so it must outlive the
// object; string literals do.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

class TempDir {
 public:
  TempDir() {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/ow_glue_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LoggingGlueTest, BoolsFromTheEnvironment) {
  struct Case {
    const char* value;
    bool default_value, want;
  } cases[] = {{nullptr, true, true},   {"false", true, false},
               {"0", true, false},      {"true", false, true},
               {"maybe", true, true},   {"maybe", false, false}};
  for (const Case& c : cases) {
    ScopedEnv env("OW_TEST_BOOL_FROM_ENV", c.value);
    EXPECT_EQ(base::BoolFromEnv("OW_TEST_BOOL_FROM_ENV", c.default_value), c.want)
        << (c.value ? c.value : "(unset)");
  }
}

// execl replaces the death-test child with a new run of this binary limited to ReportDefaults,
// whose stderr the parent matches. If execl failed, the child would not exit with code 0 and the
// test would fail.
TEST(LoggingGlueDeathTest, EnvironmentDefaultsAtLoad) {
  // A fresh process reads the environment when it loads.
  EXPECT_EXIT(
      {
        setenv("ZANDRO_LOGTOSTDERR", "false", 1);
        execl("/proc/self/exe", "base_test",
              "--gtest_filter=LoggingGlueTest.ReportDefaults", nullptr);
      },
      testing::ExitedWithCode(0), "logtostderr=0");
  EXPECT_EXIT(
      {
        setenv("ZANDRO_LOGTOSTDERR", "perhaps", 1);
        execl("/proc/self/exe", "base_test",
              "--gtest_filter=LoggingGlueTest.ReportDefaults", nullptr);
      },
      testing::ExitedWithCode(0), "Ignoring ZANDRO_LOGTOSTDERR(.|\n)*logtostderr=1");
}

// Its printed line is what the parent test matches; renaming this test breaks the filter there.
TEST(LoggingGlueTest, ReportDefaults) {
  fprintf(stderr, "logtostderr=%d\n", base::FLAGS_logtostderr.Get());
  EXPECT_EQ(base_raw_logging::raw_logging_internal::logtostderr,
            base::FLAGS_logtostderr.Get());
}

std::string Prefix(absl::LogSeverity severity, bool* kept) {
  char buffer[200];
  char* p = buffer;
  int size = sizeof(buffer);
  *kept = base_raw_logging::Zandro3LogPrefixHook(severity, "dir/sub/file.cc", 12,
                                                 &p, &size);
  // Whatever the hook writes must be taken off the size. When it drops the message neither
  // changes, and the result is an empty string.
  EXPECT_EQ(size, static_cast<int>(sizeof(buffer) - (p - buffer)));
  return std::string(buffer, p - buffer);
}

// Holds only while nothing in this process has called InitRawLog; the test below calls it in its
// child process.
TEST(RawPrefixTest, WithoutTimeZoneShowsEpochSeconds) {
  bool kept = false;
  const long long before = time(nullptr);  // NOLINT(runtime/int)
  const std::string prefix = Prefix(absl::LogSeverity::kWarning, &kept);
  ASSERT_TRUE(kept);
  EXPECT_THAT(prefix, testing::MatchesRegex(
                          "W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ file\\.cc:12\\] RAW: "));
  // "W0000 00:00:" is 12 characters, so the number starts at index 12; stoll stops at the dot
  // before the microseconds.
  const long long seconds = std::stoll(prefix.substr(12));  // NOLINT
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, before + 5);

  char tiny[10];
  char* p = tiny;
  int size = sizeof(tiny);
  EXPECT_FALSE(base_raw_logging::Zandro3LogPrefixHook(absl::LogSeverity::kError,
                                                      "f.cc", 1, &p, &size));
}

// Runs in a child because MarkFlagsParsed and InitRawLog have no undo. The steps build on one
// another and the exit code names the one that failed: 2, for instance, means a warning was
// dropped before flags were marked parsed.
TEST(RawPrefixDeathTest, FilteringAndLocalTime) {
  EXPECT_EXIT(
      {
        bool kept;
        base::FLAGS_silent_init.Set(true);
        Prefix(absl::LogSeverity::kInfo, &kept);
        if (kept) exit(1);
        base::FLAGS_silent_init.Set(false);
        base::FLAGS_logtostderr.Set(false);
        base::FLAGS_stderrthreshold.Set(2);
        Prefix(absl::LogSeverity::kWarning, &kept);
        if (!kept) exit(2);  // Flags not parsed yet.
        base_logging::MarkFlagsParsed();
        Prefix(absl::LogSeverity::kWarning, &kept);
        if (kept) exit(3);
        Prefix(absl::LogSeverity::kError, &kept);
        if (!kept) exit(4);
        base::FLAGS_alsologtostderr.Set(true);
        Prefix(absl::LogSeverity::kWarning, &kept);
        if (!kept) exit(5);
        base_raw_logging::InitRawLog();
        const std::string prefix = Prefix(absl::LogSeverity::kWarning, &kept);
        // Local calendar fields now, month counted from 1.
        exit(testing::Value(prefix, testing::MatchesRegex(
                                        "W(0[1-9]|1[0-2])[0-3][0-9] [0-2][0-9]:[0-5][0-9]:"
                                        "[0-6][0-9]\\.[0-9]{6} .*"))
                 ? 0
                 : 6);
      },
      testing::ExitedWithCode(0), "");
}

// Works only while flags are unmarked in the parent process; the test above marks them in its
// child alone.
TEST(LoggingGlueDeathTest, InitializeWantsParsedFlags) {
  EXPECT_DEATH(base_logging::Initialize(),
               "base_logging::Initialize\\(\\) must be called after flag parsing");
}

TEST(LoggingGlueTest, MirrorsStatisticsAndInternalMessages) {
  base::FLAGS_log_backtrace_at.Set("src/foo.cc:42");
  EXPECT_EQ(base_logging::LogBacktraceAtHash(),
            base::HashSiteForLogBacktraceAt("src/foo.cc", 42));
  base::FLAGS_log_backtrace_at.Set("no line");
  EXPECT_EQ(base_logging::LogBacktraceAtHash(), 0u);
  base::FLAGS_log_backtrace_at.Set("");

  base::FLAGS_minloglevel.Set(1);
  EXPECT_EQ(::FLAGS_minloglevel, 1);
  // Left at 1, glog would drop info messages, which the page-locking test below looks for.
  base::FLAGS_minloglevel.Set(0);

  // The counters cover the whole process, so only the differences are checked.
  const int messages = base_logging::LoggedMessages(google::WARNING);
  const int bytes = base_logging::LoggedBytes(google::WARNING);
  base::testing::ScopedLogCapture capture;
  LOG(WARNING) << "twelve bytes";
  Zandro3AbseilInternalLog::Hook(absl::LogSeverity::kWarning, "x.cc", 3, "inner");
  // Severity 7 is out of range and must arrive as an error, not end the process as fatal.
  Zandro3AbseilInternalLog::Hook(static_cast<absl::LogSeverity>(7), "x.cc", 4,
                                 "too severe");
  EXPECT_EQ(base_logging::LoggedMessages(google::WARNING), messages + 2);
  // Only the message text counts: 12 bytes for "twelve bytes" and 5 for "inner", without prefix or
  // newline.
  EXPECT_EQ(base_logging::LoggedBytes(google::WARNING), bytes + 12 + 5);
  EXPECT_THAT(capture.Messages(google::WARNING),
              testing::ElementsAre("twelve bytes", "inner"));
  EXPECT_THAT(capture.Messages(google::ERROR), testing::ElementsAre("too severe"));
  EXPECT_EQ(base_logging::LoggedMessages(9), base_logging::LoggedMessages(2));
}

TEST(LoggingGlueTest, TempDirectoriesGainASlash) {
  TempDir dir;
  // With TEST_TMPDIR unset and TMP empty, the TMPDIR entry comes first. Only the two ends are
  // checked, as /export/hda3/tmp may exist on some machines.
  ScopedEnv test_tmpdir("TEST_TMPDIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  ScopedEnv tmp("TMP", "");
  std::vector<std::string> dirs;
  GetExistingTempDirectories(&dirs);
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs.front(), dir.path() + "/");
  EXPECT_EQ(dirs.back(), "/tmp/");
}

std::atomic<int> hook_calls{0};
void LinkHook(const void* const*, int depth, DebugWriter* writer, void* arg) {
  ++hook_calls;
  // "symbolizer" in the link therefore shows that the captured stack was not empty.
  writer(depth > 0 ? "symbolizer" : "empty", arg);
}

TEST(TaskStatusTest, StatusFileReplacedThroughNew) {
  TempDir dir;
  {
    ScopedEnv unset("ZANDRO_STATUS_DIR", nullptr);
    EXPECT_TRUE(base::TaskStatus::CreateStatusFile("ignored", false));
  }
  ScopedEnv env("ZANDRO_STATUS_DIR", dir.path().c_str());
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("first", false));
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("running", false));
  EXPECT_EQ(ReadFile(dir.path() + "/STATUS"), "running");
  EXPECT_NE(access((dir.path() + "/STATUS.new").c_str(), F_OK), 0);

  DebugStackTraceHook::Register(&LinkHook);
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("trace:", true));
  // Unregistered so that later status files carry no link.
  DebugStackTraceHook::Register(nullptr);
  EXPECT_EQ(ReadFile(dir.path() + "/STATUS"),
            "trace: <a href=\"symbolizer\"><b>stack trace</b></a>");

  // A link planted as STATUS.new is not followed.
  const std::string victim = dir.path() + "/victim";
  { std::ofstream(victim) << "keep"; }
  ASSERT_EQ(symlink(victim.c_str(), (dir.path() + "/STATUS.new").c_str()), 0);
  // O_NOFOLLOW makes the open of the link fail, so the call returns before the rename and both the
  // link's target and STATUS keep their text.
  EXPECT_FALSE(base::TaskStatus::CreateStatusFile("evil", false));
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_EQ(ReadFile(dir.path() + "/STATUS"),
            "trace: <a href=\"symbolizer\"><b>stack trace</b></a>");
}

TEST(RawWriteTest, WritesEverything) {
  TempDir dir;
  const std::string path = dir.path() + "/raw";
  const int fd = RawOpenForWriting(path.c_str());
  ASSERT_GE(fd, 0);
  const std::string big(100000, 'r');
  RawWrite(fd, big.data(), big.size());
  RawClose(fd);
  EXPECT_EQ(ReadFile(path), big);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // umask can be read only by setting it; the call returns the mask the file was created under.
  // With 022 that gives 0664 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0664u & ~static_cast<unsigned>(umask(022)));
  umask(022);
}

// Records what it is asked to lock.
class FakeMLock : public base::MLockWrapper {
 public:
  explicit FakeMLock(int fail_errno = 0) : fail_errno_(fail_errno) {}
  int MLock(const void* address, size_t length) override {
    calls.emplace_back(reinterpret_cast<uintptr_t>(address), length);
    if (fail_errno_ != 0) {
      errno = fail_errno_;
      return -1;
    }
    return 0;
  }
  std::vector<std::pair<uintptr_t, size_t>> calls;

 private:
  int fail_errno_;
};

TEST(MLockTest, HotAndAllLockTheSameFileMappings) {
  base::testing::ScopedLogCapture capture;
  FakeMLock hot, all;
  std::string error;
  ASSERT_TRUE(base::internal::LockPages("hot", &hot, &error)) << error;
  ASSERT_TRUE(base::internal::LockPages("all", &all, &error)) << error;
  EXPECT_FALSE(hot.calls.empty());
  EXPECT_EQ(hot.calls, all.calls);
  const uintptr_t page = sysconf(_SC_PAGESIZE);
  for (const auto& call : hot.calls) EXPECT_EQ(call.first % page, 0u);
  EXPECT_THAT(capture.Messages(google::INFO),
              testing::Contains(testing::MatchesRegex(
                  "mlock\\(\\)-ed [0-9]+ bytes using [0-9]+ syscalls\\.")));

  FakeMLock failing(ENOMEM);
  EXPECT_FALSE(base::internal::LockPages("all", &failing, &error));
  EXPECT_THAT(error, testing::MatchesRegex(
                         "Could not lock page starting at 0x[0-9a-f]+: .+ \\[12\\]"));
  // Locking stops at the first error rather than trying the remaining ranges.
  EXPECT_EQ(failing.calls.size(), 1u);
}

TEST(MLockTest, SectionArithmetic) {
  using Range = base::ColdSections::Range;
  // The first hole cuts 120 to 130 out of the middle; the second runs past the end at 200 and
  // takes everything from 150 on.
  EXPECT_EQ(base::ColdSections::SubtractSections({{100, 200}},
                                                 {{120, 130}, {150, 300}}),
            (std::vector<Range>{{100, 120}, {130, 150}}));
  EXPECT_EQ(base::ColdSections::SubtractSections({{100, 200}, {300, 400}},
                                                 {{50, 120}, {390, 400}}),
            (std::vector<Range>{{120, 200}, {300, 390}}));
  EXPECT_TRUE(base::ColdSections::GetExcludedMlockSections().empty());

  // Out of order, so neighbours meet only after sorting.
  std::vector<base::ColdSections::Section> sections = {
      {1000, 1100, 0}, {100, 200, 0}, {208, 300, 16}, {316, 400, 16},
      {400, 500, 0}};
  base::ColdSections::SortAndCoalesceSections(&sections);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].start, 100u);
  EXPECT_EQ(sections[0].end, 300u);  // 208 is within 16 of 200.
  EXPECT_EQ(sections[1].start, 316u);  // 16 beyond 300: separate.
  EXPECT_EQ(sections[1].end, 500u);    // 400 starts exactly at the end.
  EXPECT_EQ(sections[2].start, 1000u);

  for (const char* name : {".text", ".data", ".rodata"}) {
    EXPECT_TRUE(base::ColdSections::ShouldMlockSection(name)) << name;
  }
  // Names that merely begin with an accepted one, such as .text_cold and .text.unlikely, must be
  // refused.
  for (const char* name : {".text_cold", ".dynsym", ".note.gnu.build-id",
                           ".text.unlikely", ".gcc_except_table"}) {
    EXPECT_FALSE(base::ColdSections::ShouldMlockSection(name)) << name;
  }
}

}  // namespace
