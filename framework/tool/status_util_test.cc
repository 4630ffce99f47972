/*
 * Pins down the exact code and text of the status helpers, comparing whole statuses so that code,
 * message and payloads must agree. Merging is tested from a table of input lists and expected
 * results.
 */
#include "framework/tool/status_util.h"

#include <vector>

#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

TEST(StatusUtilTest, StatusStopIsRecognisedByEquality) {
  EXPECT_EQ(StatusStop().code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(StatusStop().message(), "::plenthar::tool::StatusStop()");
  EXPECT_EQ(StatusStop(), StatusStop());
  // Same code but other text: an ordinary OUT_OF_RANGE error must not pass for the end of a
  // stream.
  EXPECT_NE(StatusStop(), absl::OutOfRangeError("end"));
}

TEST(StatusUtilTest, ReadyMadeStatuses) {
  EXPECT_EQ(StatusInvalid("bad"), absl::InvalidArgumentError("bad"));
  EXPECT_EQ(StatusFail("oops"), absl::UnknownError("oops"));
}

TEST(StatusUtilTest, AddStatusPrefixKeepsCodeAndDropsPayloads) {
  absl::Status s = absl::NotFoundError("m");
  s.SetPayload("type.example/extra", absl::Cord("x"));
  const absl::Status prefixed = AddStatusPrefix("p: ", s);
  EXPECT_EQ(prefixed, absl::NotFoundError("p: m"));  // equality covers payloads
  EXPECT_TRUE(AddStatusPrefix("p: ", absl::OkStatus()).ok());
}

// The table goes from no statuses at all to errors with mixed codes. OK entries must leave no
// trace: OK followed by m1 gives "comment" and "m1" on two lines, with no blank line for the OK.
TEST(StatusUtilTest, CombinedStatus) {
  const absl::Status nf1 = absl::NotFoundError("m1");
  const absl::Status nf2 = absl::NotFoundError("m2");
  const absl::Status internal = absl::InternalError("m3");
  struct Case {
    std::vector<absl::Status> statuses;
    absl::Status expected;
  } cases[] = {
      {{}, absl::OkStatus()},
      {{absl::OkStatus(), absl::OkStatus()}, absl::OkStatus()},
      {{absl::OkStatus(), nf1}, absl::NotFoundError("comment\nm1")},
      {{nf1, absl::OkStatus(), nf2}, absl::NotFoundError("comment\nm1\nm2")},
      {{nf1, internal}, absl::UnknownError("comment\nm1\nm3")},
      // Once mixed, the code stays UNKNOWN.
      {{nf1, internal, nf2}, absl::UnknownError("comment\nm1\nm3\nm2")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombinedStatus("comment", c.statuses), c.expected);
  }
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
