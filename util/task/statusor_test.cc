/*
 * Exercises StatusOr through its public interface: construction, conversion and assignment first,
 * then the two misuses, an OK status given as an error and a value fetched from an error. The
 * fatal cases run as death tests, and the OK status case has one form for each build mode because
 * DFATAL ends the process only in debug builds.
 */
#include "util/task/statusor.h"

#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/status.h"

namespace util {
namespace {

// Spelled out again instead of using kOkStatusCtorText, so that a change of the text makes the
// test fail.
constexpr char kOkText[] =
    "An OK status is not a valid constructor argument to StatusOr<T>";

TEST(StatusOrTest, DefaultIsUnknownWithoutMessage) {
  StatusOr<int> v;
  EXPECT_FALSE(v.ok());
  EXPECT_EQ(v.status(), absl::UnknownError(""));
}

TEST(StatusOrTest, ValuesErrorsAndConversions) {
  StatusOr<std::string> v = std::string("abc");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, "abc");
  EXPECT_EQ(v->size(), 3u);
  EXPECT_EQ(v.value_or("z"), "abc");

  StatusOr<std::string> e = absl::NotFoundError("m");
  EXPECT_EQ(e.status(), absl::NotFoundError("m"));
  // The literal is a const char* and is converted to std::string by value_or().
  EXPECT_EQ(e.value_or("z"), "z");

  StatusOr<int> from_builder = InvalidArgumentErrorBuilder() << "b";
  EXPECT_EQ(from_builder.status(), absl::InvalidArgumentError("b"));

  // Assigning switches between value and error.
  e = std::string("now");
  EXPECT_EQ(e.value(), "now");
  e = absl::AbortedError("again");
  EXPECT_EQ(e.status().code(), absl::StatusCode::kAborted);

  // Move-only values and converting construction.
  StatusOr<std::unique_ptr<int>> p = std::make_unique<int>(4);
  // std::move selects the rvalue overload of value(), without which the std::unique_ptr could not
  // be moved out.
  std::unique_ptr<int> taken = std::move(p).value();
  EXPECT_EQ(*taken, 4);
  StatusOr<std::unique_ptr<const int>> converted(
      StatusOr<std::unique_ptr<int>>(std::make_unique<int>(6)));
  // The first star fetches the pointer from the StatusOr, the second reads the int.
  EXPECT_EQ(**converted, 6);
  // Converting an error carries over the status alone; no int is read.
  StatusOr<double> widened = StatusOr<int>(absl::DataLossError("d"));
  EXPECT_EQ(widened.status(), absl::DataLossError("d"));

  StatusOr<std::vector<int>> copy_source = std::vector<int>{1, 2};
  StatusOr<std::vector<int>> copy = copy_source;
  EXPECT_THAT(*copy, ::testing::ElementsAre(1, 2));
}

TEST(StatusOrTest, OkStatusIsNotAValidError) {
#ifdef NDEBUG
  // Must exist before the misuse below, so that its log line is captured.
  base::testing::ScopedLogCapture capture;
  StatusOr<int> v = absl::OkStatus();
  EXPECT_EQ(v.status(), absl::InternalError(kOkText));
  EXPECT_THAT(capture.Messages(google::ERROR), ::testing::ElementsAre(kOkText));
#else
  // With assertions on, the misuse is fatal (DFATAL).
  EXPECT_DEATH({ StatusOr<int> v = absl::OkStatus(); }, kOkText);
#endif
}

TEST(StatusOrDeathTest, FetchingTheValueOfAnErrorEndsTheProcess) {
  StatusOr<int> e = absl::NotFoundError("gone");
  // The statement runs in a child process, so e can be used again afterwards.
  EXPECT_DEATH(e.value(),
               "Attempting to fetch value instead of handling error "
               "NOT_FOUND: gone");
  EXPECT_DEATH(*e, "Attempting to fetch value instead of handling error ");
  StatusOr<int> posix = MakeStatus(PosixErrorSpace(), 2, "m");
  EXPECT_DEATH(posix.value(), "util::PosixErrorSpace::");
}

}  // namespace
}  // namespace util
