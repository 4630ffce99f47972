/*
 * Exercises RETURN_IF_ERROR and ASSIGN_OR_RETURN inside small helper functions, since both macros
 * return from the function that contains them. The tests call the helpers with passing and failing
 * input and check the value or the error text.
 */
#include "util/task/status_macros.h"

#include <memory>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/ret_check.h"
#include "util/task/statusor.h"

namespace util {
namespace {

absl::Status Fail(absl::string_view message) {
  return absl::NotFoundError(message);
}

StatusOr<int> Half(int n) {
  if (n % 2 != 0) return InvalidArgumentErrorBuilder() << "odd " << n;
  return n / 2;
}

absl::Status ReturnIfError(bool fail) {
  RETURN_IF_ERROR(fail ? Fail("gone") : absl::OkStatus()) << "while looking";
  return absl::OkStatus();
}

StatusOr<std::string> QuarterText(int n) {
  ASSIGN_OR_RETURN(int half, Half(n));
  // For 8 the halves are 4 and 2. For 6 the first half is 3, so this step fails with "odd 3;
  // second halving", while 3 already fails above with plain "odd 3".
  ASSIGN_OR_RETURN(const int quarter, Half(half), _ << "second halving");
  return std::to_string(quarter);
}

StatusOr<std::unique_ptr<int>> MoveOnly(bool fail) {
  if (fail) return absl::AbortedError("no");
  return std::make_unique<int>(5);
}

absl::Status TakeMoveOnly(bool fail, int* out) {
  // Works only because the macro moves the value out of its temporary; unique_ptr cannot be
  // copied.
  ASSIGN_OR_RETURN(std::unique_ptr<int> p, MoveOnly(fail));
  *out = *p;
  return absl::OkStatus();
}

TEST(StatusMacrosTest, ReturnIfErrorAnnotatesAndPassesOk) {
  EXPECT_TRUE(ReturnIfError(false).ok());
  const absl::Status s = ReturnIfError(true);
  EXPECT_EQ(s.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "gone; while looking");
}

TEST(StatusMacrosTest, AssignOrReturn) {
  auto ok = QuarterText(8);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "2");
  EXPECT_EQ(QuarterText(3).status(), absl::InvalidArgumentError("odd 3"));
  EXPECT_EQ(QuarterText(6).status(),
            absl::InvalidArgumentError("odd 3; second halving"));
  int out = 0;
  EXPECT_TRUE(TakeMoveOnly(false, &out).ok());
  EXPECT_EQ(out, 5);
  EXPECT_EQ(TakeMoveOnly(true, &out).code(), absl::StatusCode::kAborted);
}

TEST(StatusMacrosTest, ElseDoesNotBindToTheMacro) {
  auto f = [](bool a) -> absl::Status {
    // Left without braces, since braces would settle the else pairing by themselves and leave
    // nothing to test.
    if (a)
      RETURN_IF_ERROR(absl::OkStatus());
    else
      return absl::CancelledError("else taken");
    return absl::OkStatus();
  };
  EXPECT_TRUE(f(true).ok());
  EXPECT_EQ(f(false).code(), absl::StatusCode::kCancelled);
}

}  // namespace
}  // namespace util
