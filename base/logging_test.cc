/*
 * Checks that log statements reach the platform log with the right priority, severity, tag and
 * text. Where the process survives, a capture object observes the log while in scope and the test
 * reads the lines back. Where it exits or dies, the statement runs in a child process and its
 * standard error is matched. The verbosity and symbolizing setters also affect later calls, so the
 * order of steps matters in those tests.
 */
#include "base/logging.h"

#include <dirent.h>
#include <stdlib.h>

#include <string>

#include "base/logging_testing.h"
#include "base/stacktrace.h"
#include "base/vlog_is_on.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST(LoggingTest, LinesReachThePlatformLogWithTagAndPriority) {
  testing::ScopedLogCapture capture;
  LOG(INFO) << "starting " << 3;
  LOG(WARNING) << "low";
  LOG(ERROR) << "broken";
  // A direct write has no LOG() severity, so its record carries -1; Messages() would skip it,
  // which is why Records() is used below.
  PlatformLogWrite(LogPriority::kInfo, "acceleration", "direct");

  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 4u);
  struct Expected {
    LogPriority priority;
    int severity;
    const char* tag;
    const char* message;
  } expected[] = {
      {LogPriority::kInfo, google::INFO, "native", "starting 3"},
      {LogPriority::kWarn, google::WARNING, "native", "low"},
      {LogPriority::kError, google::ERROR, "native", "broken"},
      {LogPriority::kInfo, -1, "acceleration", "direct"},
  };
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].priority, expected[i].priority);
    EXPECT_EQ(records[i].severity, expected[i].severity);
    EXPECT_EQ(records[i].tag, expected[i].tag);
    EXPECT_EQ(records[i].message, expected[i].message);
  }
  EXPECT_EQ(records[0].file, "logging_test.cc");
  EXPECT_GT(records[0].line, 0);
  EXPECT_THAT(capture.Messages(google::WARNING), ElementsAre("low"));
}

TEST(LoggingTest, EachLineIsWrittenOnceToStandardErrorAndToNoFile) {
  // The child logs into a fresh log directory; only the platform-log line may
  // appear, once, and no file may be made.
  char dir_template[] = "/tmp/logging_test_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  // The flag changes only in the child. The regex must match the child's whole standard error, so
  // a second copy of the line would fail the test.
  EXPECT_EXIT(
      {
        FLAGS_log_dir = dir;
        LOG(WARNING) << "once";
        DIR* d = opendir(dir);
        int entries = 0;
        while (dirent* e = readdir(d)) {
          if (e->d_name[0] != '.') ++entries;
        }
        closedir(d);
        exit(entries == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      MatchesRegex("W/native: logging_test\\.cc:[0-9]+\\] once\n"));
  rmdir(dir);
}

TEST(LoggingDeathTest, FatalAndFailedCheckEndTheProcess) {
  EXPECT_DEATH(LOG(FATAL) << "boom", "F/native: logging_test\\.cc:[0-9]+\\] boom");
  int x = 1;
  EXPECT_DEATH(CHECK_EQ(x, 2) << "x is off", "Check failed: x == 2 \\(1 vs\\. 2\\) x is off");
#ifdef NDEBUG
  testing::ScopedLogCapture capture;
  // With NDEBUG a DFATAL line is logged as an ERROR and execution goes on, so it can be captured
  // in this process; otherwise it needs a child.
  LOG(DFATAL) << "soft";
  EXPECT_THAT(capture.Messages(google::ERROR), ElementsAre("soft"));
#else
  EXPECT_DEATH(LOG(DFATAL) << "hard", "F/native: .*hard");
#endif
}

TEST(LoggingTest, VlogFollowsTheVerbosity) {
  testing::ScopedLogCapture capture;
  VLOG(1) << "hidden";
  SetVerbosity(1);
  VLOG(1) << "shown";
  // Level 2 is above the verbosity of 1, so this line is dropped.
  VLOG(2) << "too deep";
  SetVerbosity(0);
  EXPECT_THAT(capture.Messages(), ElementsAre("shown"));
}

TEST(StackTraceTest, CurrentStackTraceListsFrames) {
  SetSymbolizeStacktrace(false);
  const std::string plain = CurrentStackTrace();
  SetSymbolizeStacktrace(true);
  EXPECT_THAT(plain, StartsWith("Stack trace:\n"));
  // The heading is 13 characters with its newline, so this leaves just the frame lines. Heading
  // plus 32 frames gives the limit of 33 newlines below.
  EXPECT_THAT(plain.substr(13),
              MatchesRegex("(    @ +0x[0-9a-f]+\n)+"));
  // At most 32 frames.
  EXPECT_LE(std::count(plain.begin(), plain.end(), '\n'), 33);

  const std::string symbolized = CurrentStackTrace();
  EXPECT_THAT(symbolized, HasSubstr("StackTraceTest_CurrentStackTraceListsFrames"));
}

}  // namespace
}  // namespace base
