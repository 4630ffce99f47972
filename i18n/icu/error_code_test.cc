#include "i18n/icu/error_code.h"

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

TEST(ErrorCodeTest, FailuresAreReported) {
  {
    z3icu::ErrorCode ok;
    EXPECT_TRUE(ok.isSuccess());
    ok.assertSuccess();  // no failure, nothing happens
  }
  // Debug-fatal on destruction: fatal while assertions are on, an error line
  // without them.
#ifdef NDEBUG
  {
    base::testing::ScopedLogCapture capture;
    {
      z3icu::ErrorCode failed;
      failed.set(U_ILLEGAL_ARGUMENT_ERROR);
    }
    EXPECT_THAT(capture.Messages(google::ERROR),
                ::testing::ElementsAre("U_ILLEGAL_ARGUMENT_ERROR"));
  }
#else
  EXPECT_DEATH(
      {
        z3icu::ErrorCode failed;
        failed.set(U_ILLEGAL_ARGUMENT_ERROR);
      },
      "U_ILLEGAL_ARGUMENT_ERROR");
#endif
  EXPECT_DEATH(
      {
        z3icu::ErrorCode failed;
        failed.set(U_INDEX_OUTOFBOUNDS_ERROR);
        failed.assertSuccess();
      },
      "U_INDEX_OUTOFBOUNDS_ERROR");
  z3icu::ErrorCode reset;
  reset.set(U_MEMORY_ALLOCATION_ERROR);
  reset.reset();  // a cleared failure is not reported
}

}  // namespace
