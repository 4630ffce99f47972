// The input stream handler base driven through the default handler: timestamp
// alignment, scheduling, batching, headers.

#include "framework/stream_handler/default_input_stream_handler.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/input_stream_handler.h"
#include "framework/input_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/stream_handler/default_input_stream_handler.pb.h"
#include "framework/stream_handler/input_stream_handler_fixture.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using stream_handler_testing::InputStreamHandlerFixture;
using stream_handler_testing::MakeTagMap;


// MutableExtension creates the extension, so the handler's HasExtension check holds and the size
// reaches SetBatchSize, even when it is 0.
ostrevin::OstrevinOptions BatchOptions(int batch_size) {
  ostrevin::OstrevinOptions options;
  options.MutableExtension(ostrevin::DefaultInputStreamHandlerOptions::ext)
      ->set_batch_size(batch_size);
  return options;
}

// The default handler made by name over streams of ints named by `names`.
class DefaultInputStreamHandlerTest : public InputStreamHandlerFixture {
 protected:
  // With the default options the batch extension is absent. Some tests call this more than once to
  // start over with other streams.
  void Build(const std::vector<std::string>& names,
             const ostrevin::OstrevinOptions& options = {},
             const std::vector<bool>& back_edges = {}) {
    BuildHandler("DefaultInputStreamHandler", names, options, back_edges);
  }
};

TEST_F(DefaultInputStreamHandlerTest, ReadyOnlyWhenNoStreamCanStillCatchUp) {
  Build({"A:a", "B:b"});
  Timestamp bound;
  Add("A", 10);
  Bound("B", Timestamp(10));
  // B may still receive a packet at 10.
  EXPECT_FALSE(Schedule(&bound));
  // B's bound of 10 holds the node back although A already has its packet at 10.
  EXPECT_EQ(bound, Timestamp(10));
  EXPECT_THAT(scheduled_, IsEmpty());

  // A bound of 11 rules out a packet at 10 on B, so timestamp 10 is settled and runs with B empty.
  Bound("B", Timestamp(11));
  EXPECT_TRUE(Schedule(&bound));
  // Once something was scheduled, no bound is reported and the variable reads Unset.
  EXPECT_EQ(bound, Timestamp::Unset());
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(TakeInputs(scheduled_[0]), "10 A=10@10 B=empty@10");

  // Every stream done: one close invocation at Done, and only one.
  Bound("A", Timestamp::Done());
  Bound("B", Timestamp::Done());
  EXPECT_TRUE(Schedule(&bound));
  ASSERT_EQ(scheduled_.size(), 2u);
  // The close invocation uses the default context, with Done as its input timestamp.
  EXPECT_EQ(scheduled_[1], cc_manager_.GetDefaultCalculatorContext());
  EXPECT_EQ(scheduled_[1]->InputTimestamp(), Timestamp::Done());
  EXPECT_FALSE(Schedule(&bound));
  EXPECT_EQ(scheduled_.size(), 2u);
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(DefaultInputStreamHandlerTest, RunsEachTimestampInTurn) {
  Build({"A:a", "B:b"});
  Add("A", 1);
  Add("A", 2);
  // B's first packet is at 2, which settles timestamp 1 for B as empty.
  Add("B", 2);
  Timestamp bound;
  // Room for two invocations, but one context runs them one at a time.
  EXPECT_TRUE(Schedule(&bound));
  ASSERT_EQ(scheduled_.size(), 1u);
  // Taking the inputs consumes the invocation, which lets the next Schedule call use the context
  // for timestamp 2.
  EXPECT_EQ(TakeInputs(scheduled_[0]), "1 A=1@1 B=empty@1");
  EXPECT_TRUE(Schedule(&bound));
  ASSERT_EQ(scheduled_.size(), 2u);
  EXPECT_EQ(TakeInputs(scheduled_[1]), "2 A=2@2 B=2@2");
  EXPECT_FALSE(Schedule(&bound));
  // Both streams last held a packet at 2, so 3 is the lowest timestamp that can still arrive.
  EXPECT_EQ(bound, Timestamp(3));
}

TEST_F(DefaultInputStreamHandlerTest, ADoneStreamIsMarkedInTheInputSet) {
  Build({"A:a", "B:b"});
  Add("A", 4);
  Bound("B", Timestamp::Done());
  Timestamp bound;
  EXPECT_TRUE(Schedule(&bound));
  // The empty packet of a done stream carries Timestamp::Max() and not the input timestamp 4, and
  // the stream is marked done.
  EXPECT_EQ(TakeInputs(scheduled_[0]), "4 A=4@4 B=empty@Timestamp::Max() done");
}

TEST_F(DefaultInputStreamHandlerTest, BatchGathersSeveralTimestamps) {
  Build({"A:a"}, BatchOptions(3));
  Timestamp bound;
  Add("A", 1);
  Add("A", 2);
  // Up to 5 invocations are allowed, so it is the unfinished batch, with two of its three
  // timestamps, that holds the node back.
  EXPECT_FALSE(Schedule(&bound, 5));
  // The outputs of the batch being collected are bounded by its first
  // timestamp.
  EXPECT_EQ(bound, Timestamp(1));
  Add("A", 3);
  EXPECT_TRUE(Schedule(&bound, 5));
  ASSERT_EQ(scheduled_.size(), 1u);
  CalculatorContext* cc = scheduled_[0];
  // One invocation carries all three timestamps. Each TakeInputs call below consumes the oldest
  // one left, so the count goes from 3 to 0.
  EXPECT_EQ(cc_manager_.NumberOfContextTimestamps(cc), 3);
  EXPECT_EQ(TakeInputs(cc), "1 A=1@1");
  EXPECT_EQ(TakeInputs(cc), "2 A=2@2");
  EXPECT_EQ(TakeInputs(cc), "3 A=3@3");
  EXPECT_EQ(cc_manager_.NumberOfContextTimestamps(cc), 0);
}

TEST_F(DefaultInputStreamHandlerTest, TimestampBoundsAloneCanMakeItReady) {
  Build({"A:a"});
  // Processing timestamp bounds also switches off the handler's one-stream shortcut, so readiness
  // comes from the sync set without taking a packet.
  handler_->SetProcessTimestampBounds(true);
  Timestamp bound;
  // A bound of 11 means nothing at 10 or below can still arrive, so 10 is the latest settled
  // timestamp and runs with an empty packet.
  Bound("A", Timestamp(11));
  EXPECT_TRUE(Schedule(&bound));
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(TakeInputs(scheduled_[0]), "10 A=empty@10");
  // Timestamp 10 has been run and the bound has not moved, so there is nothing new. Raising the
  // bound to 12 then settles 11.
  EXPECT_FALSE(Schedule(&bound));
  Bound("A", Timestamp(12));
  EXPECT_TRUE(Schedule(&bound));
  EXPECT_EQ(TakeInputs(scheduled_[1]), "11 A=empty@11");
}

TEST_F(DefaultInputStreamHandlerTest, AllowanceAndSources) {
  Build({"A:a"});
  Add("A", 1);
  Timestamp bound;
  // An allowance of 0 invocations blocks scheduling even though a packet is waiting.
  EXPECT_FALSE(Schedule(&bound, 0));
  EXPECT_THAT(scheduled_, IsEmpty());

  // Without input streams the default context is scheduled on every
  // request.
  Build({});
  // The same allowance of 0 does not hold back a node without inputs.
  EXPECT_TRUE(Schedule(&bound, 0));
  EXPECT_TRUE(Schedule(&bound, 0));
  EXPECT_THAT(scheduled_,
              ElementsAre(cc_manager_.GetDefaultCalculatorContext(),
                          cc_manager_.GetDefaultCalculatorContext()));
}

TEST_F(DefaultInputStreamHandlerTest, HeadersReadyOnceForStreamsThatAreNoBackEdge) {
  Build({"A:a", "B:b", "C:c"}, {}, {false, false, true});
  // C is the back edge and is not waited for, which leaves A and B.
  EXPECT_EQ(handler_->UnsetHeaderCount(), 2);
  handler_->SetHeader(Id("A"), MakePacket<int>(1));
  EXPECT_EQ(headers_ready_calls_, 0);
  // A header must not carry a timestamp. This one is refused with an error and B still counts as
  // unset, so the callback has not run.
  handler_->SetHeader(Id("B"), MakePacket<int>(2).At(Timestamp(3)));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(headers_ready_calls_, 0);
  handler_->SetHeader(Id("B"), MakePacket<int>(2));
  // C's header arrives after the callback has run and must not trigger it a second time.
  handler_->SetHeader(Id("C"), MakePacket<int>(3));
  EXPECT_EQ(headers_ready_calls_, 1);

  // The shards of the default context see the headers once refreshed.
  CalculatorContext* cc = cc_manager_.GetDefaultCalculatorContext();
  handler_->UpdateInputShardHeaders(&cc->Inputs());
  EXPECT_EQ(cc->Inputs().Tag("B").Header().Get<int>(), 2);
}

TEST_F(DefaultInputStreamHandlerTest, NotifiesWhenAStreamGetsWork) {
  Build({"A:a"});
  Add("A", 1);
  Add("A", 2);
  // The first packet gives an empty stream work and notifies. The second joins a stream that
  // already has some, so the count stays at 1.
  EXPECT_EQ(notifications_, 1);
  // After packets at 1 and 2 the bound is 3.
  Add("A", 1);  // Below the bound: an error, and no notification.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(notifications_, 1);
}

TEST_F(DefaultInputStreamHandlerTest, DebugStreamNames) {
  // The names are given as tag, index and stream name, or fewer parts. Only the stream name
  // appears in the text, and the wording changes between none, one and several streams.
  const struct {
    std::vector<std::string> names;
    std::string expected;
  } cases[] = {
      {{}, "no input streams"},
      {{"a"}, "input stream: <a>"},
      {{"A:a", "B:0:b", "B:1:c"}, "input streams: <a,b,c>"},
  };
  for (const auto& c : cases) {
    Build(c.names);
    EXPECT_EQ(handler_->DebugStreamNames(), c.expected);
  }
}

TEST(DefaultInputStreamHandlerDeathTest, BatchingRefusesParallelExecution) {
  ostrevin::CalculatorGraphConfig::Node node;
  CalculatorState state("node", 0, "Calculator", node, nullptr);
  CalculatorContextManager cc_manager;
  auto tag_map = MakeTagMap({"a"});
  cc_manager.Initialize(&state, tag_map, MakeTagMap({}), true);
  // A batch size of 4 together with parallel execution must abort in the constructor. The pattern
  // is a regular expression, so the bars of the condition are escaped.
  EXPECT_DEATH(DefaultInputStreamHandler(tag_map, &cc_manager,
                                         BatchOptions(4), true),
               "!calculator_run_in_parallel_ \\|\\| batch_size == 1");
  // Parallel execution is off here, so the condition above holds and the size of 0 is what aborts.
  EXPECT_DEATH(DefaultInputStreamHandler(tag_map, &cc_manager,
                                         BatchOptions(0), false),
               "Batch size has to be greater than or equal to 1.");
}

}  // namespace
}  // namespace plenthar
