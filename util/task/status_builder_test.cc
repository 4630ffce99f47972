/*
 * Checks StatusBuilder through its public interface: the code and message it yields, how streamed
 * text joins an existing message, and when a conversion writes a log line. Joining and logging
 * happen on conversion to absl::Status, so the logging tests create a ScopedLogCapture first,
 * convert, and then read the captured records. The rate-limited cases depend on state that
 * outlives a single test, so their bodies are plain functions run in a fresh process.
 */
#include "util/task/status_builder.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "base/fresh_process_testing.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "base/vlog_is_on.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/status.h"

namespace util {
namespace {

using ::base::testing::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(StatusBuilderTest, BuilderFunctionsGiveTheirCodeAndNoMessage) {
  struct Case {
    // Default arguments are not part of a function pointer's type, so a call through fn has to
    // pass the location explicitly.
    StatusBuilder (*fn)(SourceLocation);
    absl::StatusCode code;
  } cases[] = {
      {AbortedErrorBuilder, absl::StatusCode::kAborted},
      {AlreadyExistsErrorBuilder, absl::StatusCode::kAlreadyExists},
      {CancelledErrorBuilder, absl::StatusCode::kCancelled},
      {DataLossErrorBuilder, absl::StatusCode::kDataLoss},
      {DeadlineExceededErrorBuilder, absl::StatusCode::kDeadlineExceeded},
      {FailedPreconditionErrorBuilder, absl::StatusCode::kFailedPrecondition},
      {InternalErrorBuilder, absl::StatusCode::kInternal},
      {InvalidArgumentErrorBuilder, absl::StatusCode::kInvalidArgument},
      {NotFoundErrorBuilder, absl::StatusCode::kNotFound},
      {OutOfRangeErrorBuilder, absl::StatusCode::kOutOfRange},
      {PermissionDeniedErrorBuilder, absl::StatusCode::kPermissionDenied},
      {UnauthenticatedErrorBuilder, absl::StatusCode::kUnauthenticated},
      {ResourceExhaustedErrorBuilder, absl::StatusCode::kResourceExhausted},
      {UnavailableErrorBuilder, absl::StatusCode::kUnavailable},
      {UnimplementedErrorBuilder, absl::StatusCode::kUnimplemented},
      {UnknownErrorBuilder, absl::StatusCode::kUnknown},
  };
  for (const Case& c : cases) {
    const absl::Status s = c.fn(UTIL_LOC);
    EXPECT_EQ(s, absl::Status(c.code, ""));
  }
  // With an empty starting message the annotate style adds no "; ", so the streamed pieces alone
  // form "bad 3".
  const absl::Status streamed = InvalidArgumentErrorBuilder() << "bad " << 3;
  EXPECT_EQ(streamed, absl::InvalidArgumentError("bad 3"));
}

TEST(StatusBuilderTest, JoinStyles) {
  enum Style { kAnnotate, kAppend, kPrepend };
  struct Case {
    const char* message;
    const char* streamed;
    Style style;
    const char* expected;
  } cases[] = {
      {"m", "t", kAnnotate, "m; t"}, {"m", "t", kAppend, "mt"},
      {"m", "t", kPrepend, "tm"},    {"", "t", kAnnotate, "t"},
      {"m", "", kAnnotate, "m"},     {"m", "", kAppend, "m"},
      {"m", "", kPrepend, "m"},
  };
  for (const Case& c : cases) {
    StatusBuilder builder(absl::NotFoundError(c.message));
    // The kAnnotate rows need no setter, since annotate is the style a builder starts with.
    if (c.style == kAppend) builder.SetAppend();
    if (c.style == kPrepend) builder.SetPrepend();
    // Rows with empty text still stream it, which shows that an empty stream leaves "m" as it is
    // and adds no dangling "; ".
    builder << c.streamed;
    const absl::Status s = builder;
    EXPECT_EQ(s, absl::NotFoundError(c.expected))
        << c.message << " " << c.streamed << " " << c.style;
  }
}

TEST(StatusBuilderTest, JoinKeepsSpaceAndPayloads) {
  // The ENOENT number lives in a payload next to the canonical code. The second payload, under an
  // unrelated URL, shows that rebuilding the status with a new message carries over both.
  absl::Status posix = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  posix.SetPayload("type.example/extra", absl::Cord("x"));
  const absl::Status s = StatusBuilder(posix).SetPrepend() << "t: ";
  EXPECT_EQ(s.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "t: m");
  EXPECT_TRUE(HasErrorCode(s, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(s.GetPayload("type.example/extra"), absl::Cord("x"));
}

TEST(StatusBuilderTest, OkBuilderIgnoresEverything) {
  ScopedLogCapture capture;
  StatusBuilder builder(absl::OkStatus());
  // Streaming into an OK builder returns before any representation is created, so the text is
  // dropped.
  builder << "text";
  // Setters on an OK builder must stay harmless too: the conversion below gives OK and logs
  // nothing, even at ERROR.
  builder.Log(absl::LogSeverity::kError).SetPrepend().EmitStackTrace();
  const absl::Status s = builder;
  EXPECT_TRUE(s.ok());
  EXPECT_THAT(capture.Records(), IsEmpty());
}

TEST(StatusBuilderTest, LogLineHasClampedSeverityTextAndLocation) {
  struct Case {
    int severity;
    int logged;
  } cases[] = {
      {google::INFO, google::INFO},       {google::WARNING, google::WARNING},
      {google::ERROR, google::ERROR},     {7, google::ERROR},
      {-1, google::INFO},
  };
  for (const Case& c : cases) {
    ScopedLogCapture capture;
    // Kept in a variable so that the line passed to the builder and the line expected in the
    // record are the same one.
    const SourceLocation here = UTIL_LOC;
    // The int overload casts to absl::LogSeverity without checking the range, so the out-of-range
    // rows arrive unchanged: 7 is logged as ERROR, not FATAL, and -1 as INFO.
    const absl::Status s = StatusBuilder(absl::AbortedError("m"), here)
                               .Log(c.severity)
                           << "t";
    EXPECT_EQ(s, absl::AbortedError("m; t"));
    const auto records = capture.Records();
    // ASSERT rather than EXPECT, because the lines below index records[0].
    ASSERT_EQ(records.size(), 1u) << c.severity;
    EXPECT_EQ(records[0].severity, c.logged) << c.severity;
    EXPECT_EQ(records[0].message, "generic::aborted: m; t");
    EXPECT_EQ(records[0].file, "status_builder_test.cc");
    EXPECT_EQ(records[0].line, static_cast<int>(here.line()));
  }
}

TEST(StatusBuilderTest, EmitStackTrace) {
  {
    ScopedLogCapture capture;
    // No Log call comes first, so the stack trace request alone turns logging on, at INFO.
    const absl::Status s = InternalErrorBuilder().EmitStackTrace() << "t";
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, google::INFO);
    // Only the start is compared, because the frames after the first "@ " depend on the build and
    // the call stack.
    EXPECT_THAT(records[0].message,
                StartsWith("generic::internal: t\nStack trace:\n    @ "));
  }
  {
    ScopedLogCapture capture;
    const absl::Status s =
        InternalErrorBuilder().Log(absl::LogSeverity::kWarning).EmitStackTrace();
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    // The severity chosen before EmitStackTrace is kept and does not fall back to INFO.
    EXPECT_EQ(records[0].severity, google::WARNING);
    EXPECT_THAT(records[0].message, HasSubstr("\nStack trace:\n"));
  }
  {
    // Streaming first made a representation that does not log.
    ScopedLogCapture capture;
    const absl::Status s = (InternalErrorBuilder() << "t").EmitStackTrace();
    EXPECT_EQ(s, absl::InternalError("t"));
    EXPECT_THAT(capture.Records(), IsEmpty());
  }
}

TEST(StatusBuilderTest, StayingBuilderLogsAtEachConversion) {
  ScopedLogCapture capture;
  StatusBuilder builder = NotFoundErrorBuilder().LogWarning() << "t";
  // The builder is an lvalue here, so the const& conversion works on a copy and leaves the text
  // and log settings for the next one.
  const absl::Status first = builder;
  const absl::Status second = builder;
  EXPECT_EQ(first, absl::NotFoundError("t"));
  EXPECT_EQ(second, absl::NotFoundError("t"));
  EXPECT_EQ(capture.Messages(google::WARNING).size(), 2u);

  // An expiring builder is consumed and can never pass for success.
  const absl::Status moved = std::move(builder);
  EXPECT_EQ(moved, absl::NotFoundError("t"));
  // The emptied builder still converts to an error, UNKNOWN with no message, so using it after the
  // move cannot yield OK.
  EXPECT_EQ(static_cast<absl::Status>(builder), absl::UnknownError(""));
  // Two copying conversions and the moving one make three lines; converting the emptied builder
  // adds none.
  EXPECT_EQ(capture.Messages(google::WARNING).size(), 3u);
}

void CheckLogEveryNLogsFirstOfEachRun() {
  ScopedLogCapture capture;
  // All seven conversions share one source location and so one count. With n = 3, the 1st, 4th and
  // 7th are logged, and the streamed i shows which ones they were.
  for (int i = 1; i <= 7; ++i) {
    const absl::Status s =
        UnknownErrorBuilder().LogEveryN(absl::LogSeverity::kWarning, 3) << i;
  }
  EXPECT_THAT(capture.Messages(google::WARNING),
              ElementsAre("generic::unknown: 1", "generic::unknown: 4",
                          "generic::unknown: 7"));
}

TEST(StatusBuilderTest, LogEveryNLogsFirstOfEachRun) {
  // The counts and periods are kept per call site for the whole process.
  base::testing::ExpectInFreshProcess(CheckLogEveryNLogsFirstOfEachRun);
}

void CheckLogEveryPeriod() {
  ScopedLogCapture capture;
  // The first conversion starts the one-hour period for this location, and the other two fall
  // inside it and stay silent.
  for (int i = 1; i <= 3; ++i) {
    const absl::Status s =
        UnknownErrorBuilder().LogEvery(absl::LogSeverity::kError,
                                       absl::Hours(1))
        << i;
  }
  for (int i = 1; i <= 2; ++i) {
    // Another location, and a period that has always passed.
    const absl::Status s =
        UnknownErrorBuilder().LogEvery(absl::LogSeverity::kError,
                                       absl::ZeroDuration())
        << "z" << i;
  }
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("generic::unknown: 1", "generic::unknown: z1",
                          "generic::unknown: z2"));
}

TEST(StatusBuilderTest, LogEveryPeriodLogsOncePerPeriodAndLocation) {
  // The counts and periods are kept per call site for the whole process.
  base::testing::ExpectInFreshProcess(CheckLogEveryPeriod);
}

TEST(StatusBuilderTest, VLogFollowsTheFileVerbosity) {
  ScopedLogCapture capture;
  // The lambda gives the three conversions a single location, so only the verbosity differs
  // between them.
  auto convert = [](int n) -> absl::Status {
    return UnknownErrorBuilder().VLog(2) << n;
  };
  // The conversion inside the lambda is what may log; the returned status itself is not needed.
  convert(1).IgnoreError();
  // The verbosity is set by the file's base name without its extension, and level 2 is just enough
  // for VLog(2).
  base::SetVLOGLevel("status_builder_test", 2);
  convert(2).IgnoreError();
  base::SetVLOGLevel("status_builder_test", 0);
  convert(3).IgnoreError();
  // Verbose lines are captured at INFO severity, and only the second call ran while the level was
  // 2.
  EXPECT_THAT(capture.Messages(google::INFO), ElementsAre("generic::unknown: 2"));
}

TEST(StatusBuilderTest, StreamingWithAndErrnoBuilder) {
  std::ostringstream os;
  // The parentheses make "t" go into the builder first; the whole builder is then written to os as
  // an rvalue.
  os << (NotFoundErrorBuilder() << "t");
  EXPECT_EQ(os.str(), "generic::not_found: t");

  // With passes the builder as an rvalue, and the lambda's absl::Status parameter forces the
  // conversion, so the adaptor sees the finished message.
  const std::string text = (AbortedErrorBuilder() << "x").With(
      [](absl::Status s) { return std::string(s.message()); });
  EXPECT_EQ(text, "x");

  // The builder already holds "open: " and the errno text as its message, so the streamed file
  // name follows after "; ".
  const absl::Status s = ErrnoToCanonicalStatusBuilder(ENOENT, "open") << "a.txt";
  EXPECT_EQ(s, absl::NotFoundError(
                   absl::StrCat("open: ", std::strerror(ENOENT), "; a.txt")));
}

}  // namespace
}  // namespace util
