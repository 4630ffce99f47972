// The immediate input stream handler, made by name and driven through the
// handler base's scheduling as a node would drive it.

#include "framework/stream_handler/immediate_input_stream_handler.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/input_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/stream_handler/input_stream_handler_fixture.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::IsEmpty;
using stream_handler_testing::InputStreamHandlerFixture;

class ImmediateInputStreamHandlerTest : public InputStreamHandlerFixture {
 protected:
  void Build(bool process_timestamp_bounds = false) {
    BuildHandler("ImmediateInputStreamHandler", {"A:a", "B:b"}, {}, {},
                 process_timestamp_bounds);
  }

  // One scheduling pass for one invocation: its input set as
  // "ts A=value@ts B=empty@ts done", consumed; "" when none was scheduled.
  std::string Next() {
    Timestamp bound;
    const size_t before = scheduled_.size();
    if (!Schedule(&bound)) return "";
    EXPECT_EQ(scheduled_.size(), before + 1);
    CalculatorContext* cc = scheduled_.back();
    if (cc->InputTimestamp() == Timestamp::Done()) return "close";
    return TakeInputs(cc);
  }
};

TEST_F(ImmediateInputStreamHandlerTest, AStreamRunsWithoutWaitingForTheOther) {
  Build();
  Add("A", 10);
  Bound("B", Timestamp(3));
  EXPECT_EQ(Next(), "10 A=10@10 B=empty@2");
  EXPECT_EQ(Next(), "");
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ImmediateInputStreamHandlerTest, LowestReadyTimestampFirstEvenIfEarlier) {
  Build();
  Add("A", 10);
  Add("B", 5);
  // Both are ready; the lower runs first, the other keeps its turn.
  EXPECT_EQ(Next(), "5 A=empty@9 B=5@5");
  EXPECT_EQ(Next(), "10 A=10@10 B=empty@5");
  // A packet below the last invocation's timestamp still runs.
  Add("B", 8);
  EXPECT_EQ(Next(), "8 A=empty@10 B=8@8");
  EXPECT_EQ(Next(), "");
}

TEST_F(ImmediateInputStreamHandlerTest, ADoneStreamIsShownOnceThenClose) {
  Build();
  Bound("A", Timestamp(5));
  Bound("B", Timestamp::Done());
  // Nothing is ready on A, yet one invocation shows that B ended.
  EXPECT_EQ(Next(), "5 A=empty@4 B=empty@Timestamp::Max() done");
  EXPECT_EQ(Next(), "");
  Add("A", 7);
  EXPECT_EQ(Next(), "7 A=7@7 B=empty@Timestamp::Max() done");
  Bound("A", Timestamp::Done());
  EXPECT_EQ(Next(), "close");
  EXPECT_EQ(Next(), "");
}

TEST_F(ImmediateInputStreamHandlerTest, ReadyStreamShowsTheOtherAsDone) {
  Build();
  Add("A", 3);
  Bound("B", Timestamp::Done());
  EXPECT_EQ(Next(), "3 A=3@3 B=empty@Timestamp::Max() done");
  EXPECT_EQ(Next(), "");
}

TEST_F(ImmediateInputStreamHandlerTest, SettledBoundsRunWhenAsked) {
  Build(/*process_timestamp_bounds=*/true);
  Bound("A", Timestamp(4));
  // A's bound settles timestamp 3 on A alone.
  EXPECT_EQ(Next(), "3 A=empty@3 B=empty@Timestamp::Unstarted()");
  EXPECT_EQ(Next(), "");
}

}  // namespace
}  // namespace plenthar
