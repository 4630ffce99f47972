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
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::IsEmpty;

std::shared_ptr<tool::TagMap> MakeTagMap(
    const std::vector<std::string>& names) {
  return tool::TagMap::Create(names).value();
}

class ImmediateInputStreamHandlerTest : public ::testing::Test {
 protected:
  void Build(bool process_timestamp_bounds = false) {
    tag_map_ = MakeTagMap({"A:a", "B:b"});
    int_type_.Set<int>();
    managers_ = std::make_unique<InputStreamManager[]>(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(
          managers_[i].Initialize(tag_map_->Names()[i], &int_type_, false).ok());
    }
    state_ = std::make_unique<CalculatorState>("node", 0, "Calculator", node_,
                                               nullptr);
    cc_manager_.Initialize(state_.get(), tag_map_, MakeTagMap({}), false);
    auto handler = InputStreamHandlerRegistry::CreateByNameInNamespace(
        "", "ImmediateInputStreamHandler", tag_map_, &cc_manager_,
        ostrevin::OstrevinOptions(), false);
    ASSERT_TRUE(handler.ok()) << handler.status();
    handler_ = std::move(handler).value();
    handler_->SetProcessTimestampBounds(process_timestamp_bounds);
    ASSERT_TRUE(handler_->InitializeInputStreamManagers(managers_.get()).ok());
    handler_->PrepareForRun(
        [] {}, [] {},
        [this](CalculatorContext* cc) { scheduled_.push_back(cc); },
        [this](absl::Status status) { errors_.push_back(status); });
    ASSERT_TRUE(cc_manager_
                    .PrepareForRun([this](CalculatorContext* cc) {
                      return handler_->SetupInputShards(&cc->Inputs());
                    })
                    .ok());
  }

  void Add(const std::string& tag, int64_t timestamp) {
    handler_->AddPackets(tag_map_->GetId(tag, 0),
                         {MakePacket<int>(static_cast<int>(timestamp))
                              .At(Timestamp(timestamp))});
  }
  void Bound(const std::string& tag, Timestamp bound) {
    handler_->SetNextTimestampBound(tag_map_->GetId(tag, 0), bound);
  }

  // One scheduling pass for one invocation: its input set as
  // "ts A=value@ts B=empty@ts done", consumed; "" when none was scheduled.
  std::string Next() {
    Timestamp bound;
    const size_t before = scheduled_.size();
    if (!handler_->ScheduleInvocations(1, &bound)) return "";
    EXPECT_EQ(scheduled_.size(), before + 1);
    CalculatorContext* cc = scheduled_.back();
    if (cc->InputTimestamp() == Timestamp::Done()) return "close";
    std::vector<std::string> parts{cc->InputTimestamp().DebugString()};
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      const Packet& packet = cc->Inputs().Get(id).Value();
      parts.push_back(absl::StrCat(
          tag_map_->TagAndIndexFromId(id).first, "=",
          packet.IsEmpty() ? "empty" : absl::StrCat(packet.Get<int>()), "@",
          packet.Timestamp().DebugString(),
          cc->Inputs().Get(id).IsDone() ? " done" : ""));
    }
    handler_->ClearCurrentInputs(cc);
    return absl::StrJoin(parts, " ");
  }

  ostrevin::CalculatorGraphConfig::Node node_;
  std::shared_ptr<tool::TagMap> tag_map_;
  PacketType int_type_;
  std::unique_ptr<InputStreamManager[]> managers_;
  std::unique_ptr<CalculatorState> state_;
  CalculatorContextManager cc_manager_;
  std::unique_ptr<InputStreamHandler> handler_;
  std::vector<CalculatorContext*> scheduled_;
  std::vector<absl::Status> errors_;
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
