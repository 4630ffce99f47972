/*
 * Tests the RET_CHECK macros through small functions that return early when a check fails, looking
 * at both the returned status and the captured log. Further tests cover the formatting of compared
 * values. Cases that end the process, or that install the hook for good, run as death tests, so
 * their effects stay in a child process.
 */
#include "util/task/ret_check.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "base/stacktrace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace util {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

int g_check_line = 0;

absl::Status CheckPositive(int x) {
  // Records the line of the check below it for the expected messages. The two lines must stay
  // adjacent, or the + 1 no longer fits.
  g_check_line = __LINE__ + 1;
  RET_CHECK(x > 0);
  return absl::OkStatus();
}

TEST(RetCheckTest, FailedConditionGivesInternalWithPositionAndLogsOnce) {
  base::testing::ScopedLogCapture capture;
  EXPECT_TRUE(CheckPositive(1).ok());
  EXPECT_TRUE(capture.Records().empty());

  const absl::Status s = CheckPositive(0);
  EXPECT_EQ(s.code(), absl::StatusCode::kInternal);
  // The expected text ends in a space because the condition is followed by one, ready for text
  // streamed by the caller.
  EXPECT_EQ(s.message(), absl::StrCat("RET_CHECK failure (", __FILE__, ":",
                                      g_check_line, ") x > 0 "));
  const auto records = capture.Records();
  // An assertion rather than an expectation, since the lines below index the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].severity, google::ERROR);
  EXPECT_EQ(records[0].file, "ret_check_test.cc");
  EXPECT_EQ(records[0].line, g_check_line);
  EXPECT_THAT(records[0].message,
              StartsWith(absl::StrCat("generic::internal: ", s.message(),
                                      "\nStack trace:\n")));
}

int g_stack_dumps = 0;
void CountStackDump(const void* const*, int, DebugWriter*, void*) {
  ++g_stack_dumps;
}

// Walking and symbolising the stack is the costly part of a failed check: it
// happens only when the line is actually written.
TEST(RetCheckTest, StackIsDumpedOnlyForALineThatIsWritten) {
  // The hook and the log level are process-wide, so both are saved here and put back at the end
  // for the tests that follow.
  const DebugStackTraceHook::Hook saved_hook = DebugStackTraceHook::GetHook();
  const int32_t saved_level = FLAGS_minloglevel;
  DebugStackTraceHook::Register(&CountStackDump);
  struct Case {
    int32_t min_level;
    int dumps;
    size_t lines;
  };
  // The failure is logged at ERROR: a minimum of INFO or ERROR lets it through with one stack
  // dump, while FATAL suppresses both the line and the dump.
  for (const Case& c : {Case{google::INFO, 1, 1}, Case{google::ERROR, 1, 1},
                        Case{google::FATAL, 0, 0}}) {
    SCOPED_TRACE(c.min_level);
    FLAGS_minloglevel = c.min_level;
    g_stack_dumps = 0;
    base::testing::ScopedLogCapture capture;
    const absl::Status s = CheckPositive(-1);
    // The returned message is the same whether or not the line is logged.
    EXPECT_EQ(s.message(), absl::StrCat("RET_CHECK failure (", __FILE__, ":",
                                        g_check_line, ") x > 0 "));
    EXPECT_EQ(g_stack_dumps, c.dumps);
    EXPECT_EQ(capture.Records().size(), c.lines);
  }
  FLAGS_minloglevel = saved_level;
  DebugStackTraceHook::Register(saved_hook);
}

TEST(RetCheckTest, ComparisonFormsAndStreamedText) {
  // The operands differ in signedness on purpose, so that the comparison helpers are used with
  // mixed types.
  auto eq = [](size_t a, int b) -> absl::Status {
    RET_CHECK_EQ(a, b) << "sizes differ";
    return absl::OkStatus();
  };
  EXPECT_TRUE(eq(2, 2).ok());
  EXPECT_THAT(std::string(eq(1, 2).message()), HasSubstr(") (a)==(b) sizes differ"));

  auto all = [](int a, int b) -> StatusOr<int> {
    RET_CHECK_NE(a, b);
    RET_CHECK_LT(a, b);
    RET_CHECK_LE(a, b);
    RET_CHECK_GT(b, a);
    RET_CHECK_GE(b, a);
    return b - a;
  };
  EXPECT_EQ(*all(1, 3), 2);
  // Equal values stop at the first check, NE. With 3 and 2 that one passes and LT is the first to
  // fail, which shows that the checks run in order.
  EXPECT_THAT(std::string(all(2, 2).status().message()), HasSubstr(") (a)!=(b) "));
  EXPECT_THAT(std::string(all(3, 2).status().message()), HasSubstr(") (a)<(b) "));
}

TEST(RetCheckTest, StatusFormNamesTheExpressionAndItsStatus) {
  auto f = []() -> absl::Status {
    RET_CHECK_OK(absl::NotFoundError("missing"));
    return absl::OkStatus();
  };
  const absl::Status s = f();
  EXPECT_EQ(s.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(s.message()),
              HasSubstr(") absl::NotFoundError(\"missing\") returned "
                        "generic::not_found: missing "));
  auto g = []() -> absl::Status {
    RET_CHECK_OK(absl::OkStatus());
    // The macro expands to a return statement, so the lambda needs no other return after it.
    RET_CHECK_FAIL() << "unreachable";
  };
  EXPECT_THAT(std::string(g().message()), HasSubstr(") unreachable"));
}

TEST(RetCheckDeathTest, AbortFlagMakesFailureFatal) {
  // The statement runs in a child process, so the flag set inside it does not reach the other
  // tests.
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_ret_check_abort_on_failure, true);
        CheckPositive(-1).IgnoreError();
      },
      "F/native: ret_check_test.cc:[0-9]+\\] generic::internal: RET_CHECK failure");
}

TEST(CheckOpMessageTest, ValueStrings) {
  using internal_status_macros_ret_check::MakeCheckOpValueString;
  // Taking the argument by value turns arrays into pointers, so "abc" and bytes select the
  // character pointer overloads.
  auto text = [](auto value) {
    std::ostringstream os;
    MakeCheckOpValueString(&os, value);
    return os.str();
  };
  const char* null_text = nullptr;
  const unsigned char bytes[] = "uc";
  EXPECT_EQ(text('a'), "'a'");
  EXPECT_EQ(text('\n'), "char value 10");
  // A char holding 200 must print as 200 even where char is signed, while the signed char below
  // keeps its minus sign.
  EXPECT_EQ(text(static_cast<char>(200)), "char value 200");
  EXPECT_EQ(text(static_cast<signed char>(-3)), "signed char value -3");
  EXPECT_EQ(text(static_cast<signed char>('s')), "'s'");
  EXPECT_EQ(text(static_cast<unsigned char>(255)), "unsigned char value 255");
  EXPECT_EQ(text(nullptr), "nullptr");
  EXPECT_EQ(text(null_text), "nullptr");
  EXPECT_EQ(text("abc"), "abc");
  EXPECT_EQ(text(bytes), "uc");
  EXPECT_EQ(text(42), "42");
}

TEST(CheckOpMessageTest, MessageAndOwnedStringForm) {
  std::string* message = internal_status_macros_ret_check::MakeCheckOpString(
      'a', '\n', "c == d");
  EXPECT_EQ(*message, "c == d ('a' vs. char value 10)");
  // The call takes ownership of the message and deletes it, so the pointer must not be used
  // afterwards.
  const absl::Status s =
      internal_status_macros_ret_check::RetCheckFailSlowPath(UTIL_LOC, message);
  EXPECT_THAT(std::string(s.message()),
              HasSubstr(") c == d ('a' vs. char value 10) "));
}

int g_hook_calls = 0;
void CountingHook(SourceLocation) { ++g_hook_calls; }

// The hook can be installed once per process, so this runs in a fresh one:
// it installs the hook, sees it called, and dies installing it again.
void InstallTheHookTwice() {
  internal_status_macros_ret_check::SetRetCheckFailureAction(&CountingHook);
  CheckPositive(0).IgnoreError();
  // A wrong count exits with a text that lacks "already installed", so the surrounding death test
  // fails instead of passing by accident.
  if (g_hook_calls != 1) {
    std::fprintf(stderr, "the hook ran %d times\n", g_hook_calls);
    std::exit(1);
  }
  internal_status_macros_ret_check::SetRetCheckFailureAction(&CountingHook);
}

TEST(RetCheckDeathTest, FailureHookIsCalledAndInstalledOnce) {
  EXPECT_DEATH(internal_status_macros_ret_check::SetRetCheckFailureAction(nullptr),
               "must not be null");
  // A forked child would inherit a hook installed by an earlier run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(InstallTheHookTwice(), "already installed");
}

}  // namespace
}  // namespace util
