#include "calculators/core/real_time_flow_limiter_calculator.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_registry_util.h"
#include "framework/calculator_state.h"
#include "framework/output_stream_shard.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

std::shared_ptr<tool::TagMap> Map(const std::vector<std::string>& names) {
  return tool::TagMap::Create(names).value();
}

// Drives one limiter through a context the way its node would: each Step
// puts packets on the inputs, runs Process and collects what came out.
class Limiter {
 public:
  // `data` untagged data streams, the FINISHED back edge, an ALLOW output
  // when `with_allow`, and the MAX_IN_FLIGHT side packet when given.
  static constexpr int kNoLimitPacket = INT32_MIN;
  Limiter(int data, bool with_allow, int max_in_flight = kNoLimitPacket)
      : state_("limiter", 0, "RealTimeFlowLimiterCalculator", node_, nullptr),
        side_packets_(Map(max_in_flight == kNoLimitPacket
                              ? std::vector<std::string>{}
                              : std::vector<std::string>{"MAX_IN_FLIGHT:max"})) {
    std::vector<std::string> inputs, outputs;
    for (int i = 0; i < data; ++i) {
      inputs.push_back("in" + std::to_string(i));
      outputs.push_back("out" + std::to_string(i));
    }
    inputs.push_back("FINISHED:done");
    if (with_allow) outputs.push_back("ALLOW:allow");
    context_ = std::make_unique<CalculatorContext>(&state_, Map(inputs),
                                                   Map(outputs));
    any_.SetAny();
    specs_.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      specs_[i].name = outputs[i];
      specs_[i].packet_type = &any_;
      specs_[i].error_callback = [this](absl::Status s) {
        errors_.push_back(s);
      };
      context_->Outputs().Get(CollectionItemId(static_cast<int>(i)))
          .SetSpec(&specs_[i]);
    }
    if (max_in_flight != kNoLimitPacket) {
      side_packets_.Tag("MAX_IN_FLIGHT") = MakePacket<int32_t>(max_in_flight);
    }
    state_.SetInputSidePackets(&side_packets_);
  }

  absl::Status Open() { return calculator_.Open(context_.get()); }

  // Data packets at `data[i]` on stream i (kNone for no packet), and a
  // FINISHED packet when `finished` is not kNone. Returns Process's status.
  static constexpr int64_t kNone = INT64_MIN;
  absl::Status Step(std::vector<int64_t> data, int64_t finished = kNone,
                    std::vector<bool> done = {}) {
    for (size_t i = 0; i < data.size(); ++i) {
      const bool is_done = i < done.size() && done[i];
      Packet packet;
      if (data[i] != kNone) {
        packet = MakePacket<int>(static_cast<int>(i))
                     .At(Timestamp::CreateNoErrorChecking(data[i]));
      }
      context_->Inputs().Index(static_cast<int>(i)).AddPacket(
          std::move(packet), is_done);
    }
    Packet finished_packet;
    if (finished != kNone) {
      finished_packet = MakePacket<std::string>("answer").At(Timestamp(finished));
    }
    context_->Inputs().Tag("FINISHED").AddPacket(std::move(finished_packet),
                                                 false);
    const absl::Status status = calculator_.Process(context_.get());
    for (CollectionItemId id = context_->Inputs().BeginId();
         id < context_->Inputs().EndId(); ++id) {
      context_->Inputs().Get(id).ClearCurrentPacket();
    }
    return status;
  }

  // Timestamps of the packets output `index` got since the last call.
  std::vector<int64_t> Passed(int index) { return Take(Output(index)); }
  // (timestamp, value) of the ALLOW packets since the last call.
  std::vector<std::pair<int64_t, bool>> Allow() {
    std::vector<std::pair<int64_t, bool>> out;
    auto* queue = context_->Outputs().Tag("ALLOW").OutputQueue();
    for (const Packet& p : *queue) {
      out.emplace_back(p.Timestamp().Value(), p.Get<bool>());
    }
    queue->clear();
    return out;
  }
  OutputStreamShard& Output(int index) {
    return context_->Outputs().Index(index);
  }
  InputStreamShard& Input(int index) { return context_->Inputs().Index(index); }
  const std::vector<absl::Status>& errors() const { return errors_; }

 private:
  static std::vector<int64_t> Take(OutputStreamShard& shard) {
    std::vector<int64_t> out;
    for (const Packet& p : *shard.OutputQueue()) {
      out.push_back(p.Timestamp().Value());
    }
    shard.OutputQueue()->clear();
    return out;
  }

  CalculatorGraphConfig::Node node_;
  CalculatorState state_;
  PacketSet side_packets_;
  std::unique_ptr<CalculatorContext> context_;
  PacketType any_;
  std::vector<OutputStreamSpec> specs_;
  std::vector<absl::Status> errors_;
  RealTimeFlowLimiterCalculator calculator_;
};

constexpr int64_t kNone = Limiter::kNone;

TEST(RealTimeFlowLimiterContractTest, Contract) {
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<std::string> side_packets;
    const char* error;  // null: OK
  };
  const Case cases[] = {
      {{"in", "FINISHED:out"}, {"gated"}, {}, nullptr},
      {{"a", "b", "FINISHED:out"}, {"x", "y", "ALLOW:allow"}, {"MAX_IN_FLIGHT:m"},
       nullptr},
      {{"FINISHED:out"}, {}, {}, "(num_data_streams)>=(1)"},
      {{"a", "b", "FINISHED:out"},
       {"x"},
       {},
       "(cc->Outputs().NumEntries(\"\"))==(num_data_streams) Output streams "
       "must correspond input streams except for the finish indicator input "
       "stream."},
      {{"in"}, {"gated"}, {}, "FINISHED"},
  };
  for (const Case& c : cases) {
    CalculatorGraphConfig::Node node;
    node.set_calculator("RealTimeFlowLimiterCalculator");
    for (const auto& s : c.inputs) node.add_input_stream(s);
    for (const auto& s : c.outputs) node.add_output_stream(s);
    for (const auto& s : c.side_packets) node.add_input_side_packet(s);
    CalculatorContract contract;
    ASSERT_TRUE(contract.Initialize(node).ok());
    absl::Status status = VerifyCalculatorWithContract(
        "", "RealTimeFlowLimiterCalculator", &contract);
    if (c.error == nullptr) {
      ASSERT_TRUE(status.ok()) << status;
      EXPECT_EQ(contract.GetInputStreamHandler(), "ImmediateInputStreamHandler");
      const int n = contract.Inputs().NumEntries("");
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(contract.Inputs().Get("", i).IsAny());
        EXPECT_EQ(contract.Outputs().Get("", i).GetSameAs(),
                  contract.Inputs().Get("", i).GetSameAs());
      }
      EXPECT_TRUE(contract.Inputs().Tag("FINISHED").IsAny());
      if (contract.Outputs().HasTag("ALLOW")) {
        EXPECT_TRUE(contract.Outputs().Tag("ALLOW").Validate(
            MakePacket<bool>(true)).ok());
        EXPECT_FALSE(contract.Outputs().Tag("ALLOW").Validate(
            MakePacket<int>(1)).ok());
        EXPECT_TRUE(contract.InputSidePackets().Tag("MAX_IN_FLIGHT").Validate(
            MakePacket<int32_t>(2)).ok());
      }
    } else {
      // A missing FINISHED input is reported by the contract's check of
      // the tags the calculator asked for.
      bool failed = !status.ok();
      if (!failed) {
        failed = contract.Inputs().GetErrorHandler().HasError();
      }
      EXPECT_TRUE(failed) << c.error;
      if (!status.ok()) {
        EXPECT_THAT(std::string(status.message()), HasSubstr(c.error));
      }
    }
  }
}

TEST(RealTimeFlowLimiterTest, LimitOnePassesDropsAndAdmitsAgainOnFinished) {
  Limiter limiter(1, /*with_allow=*/false);
  // Open hands the data stream's header on.
  limiter.Input(0).SetHeader(MakePacket<std::string>("header"));
  ASSERT_TRUE(limiter.Open().ok());
  EXPECT_EQ(limiter.Output(0).Header().Get<std::string>(), "header");

  ASSERT_TRUE(limiter.Step({10}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(10));
  // While 10 is in flight, 20 and 30 are dropped; each still moves the
  // output's bound past its timestamp.
  ASSERT_TRUE(limiter.Step({20}).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  EXPECT_EQ(limiter.Output(0).NextTimestampBound(), Timestamp(21));
  ASSERT_TRUE(limiter.Step({30}).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  EXPECT_EQ(limiter.Output(0).NextTimestampBound(), Timestamp(31));

  // The answer for 10 admits the next packet.
  ASSERT_TRUE(limiter.Step({kNone}, 10).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  ASSERT_TRUE(limiter.Step({40}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(40));

  // An answer and a packet in one call: the count drops first, so it passes.
  ASSERT_TRUE(limiter.Step({50}, 40).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(50));
  ASSERT_TRUE(limiter.Step({60}).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  EXPECT_THAT(limiter.errors(), IsEmpty());
}

TEST(RealTimeFlowLimiterTest, FinishedWithNoneInFlightFails) {
  Limiter limiter(1, false);
  ASSERT_TRUE(limiter.Open().ok());
  const absl::Status status = limiter.Step({kNone}, 5);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr(") (num_in_flight_)>(0) Received a FINISHED packet, "
                        "but we had none in flight."));
  EXPECT_THAT(std::string(status.message()), HasSubstr("RET_CHECK failure ("));

  // The count is unchanged: the next packet still passes, the one after
  // that is dropped.
  ASSERT_TRUE(limiter.Step({10}).ok());
  ASSERT_TRUE(limiter.Step({11}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(10));
}

TEST(RealTimeFlowLimiterTest, MaxInFlightSidePacket) {
  Limiter limiter(1, /*with_allow=*/true, /*max_in_flight=*/2);
  ASSERT_TRUE(limiter.Open().ok());
  ASSERT_TRUE(limiter.Step({1}).ok());
  EXPECT_THAT(limiter.Allow(), IsEmpty());
  ASSERT_TRUE(limiter.Step({2}).ok());
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(1, false)));
  ASSERT_TRUE(limiter.Step({3}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(1, 2));
  ASSERT_TRUE(limiter.Step({kNone}, 1).ok());
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(2, true)));
  // A packet not later than the latest dropped one is dropped even though
  // the node is allowed.
  ASSERT_TRUE(limiter.Step({3}).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  ASSERT_TRUE(limiter.Step({4}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(4));
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(3, false)));

  for (int bad : {0, -3}) {
    Limiter refused(1, false, bad);
    const absl::Status status = refused.Open();
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(status.message()),
                HasSubstr("(max_in_flight_)>=(1)"));
  }
}

TEST(RealTimeFlowLimiterTest, AllowReportsChangesAtCounterTimestamps) {
  Limiter limiter(1, /*with_allow=*/true);
  ASSERT_TRUE(limiter.Open().ok());
  ASSERT_TRUE(limiter.Step({100}).ok());
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(1, false)));
  ASSERT_TRUE(limiter.Step({kNone}, 100).ok());
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(2, true)));
  // Answer and new packet together: allowed before and after, no change.
  ASSERT_TRUE(limiter.Step({200}).ok());
  EXPECT_THAT(limiter.Allow(), ElementsAre(Pair(3, false)));
  ASSERT_TRUE(limiter.Step({300}, 200).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(100, 200, 300));
  EXPECT_THAT(limiter.Allow(), IsEmpty());
}

TEST(RealTimeFlowLimiterTest, SeveralStreamsPassOrDropATimestampTogether) {
  Limiter limiter(2, false);
  ASSERT_TRUE(limiter.Open().ok());
  // Stream 0 passes 10 and stream 1's packet at 10 follows it without
  // counting again.
  ASSERT_TRUE(limiter.Step({10, kNone}).ok());
  ASSERT_TRUE(limiter.Step({kNone, 10}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(10));
  EXPECT_THAT(limiter.Passed(1), ElementsAre(10));
  // 20 is dropped on stream 0, so it is dropped on stream 1 after the
  // answer too.
  ASSERT_TRUE(limiter.Step({20, kNone}).ok());
  ASSERT_TRUE(limiter.Step({kNone, 20}, 10).ok());
  EXPECT_THAT(limiter.Passed(0), IsEmpty());
  EXPECT_THAT(limiter.Passed(1), IsEmpty());
  ASSERT_TRUE(limiter.Step({30, 30}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(30));
  EXPECT_THAT(limiter.Passed(1), ElementsAre(30));
}

TEST(RealTimeFlowLimiterTest, SpecialTimestampsBoundsAndClosing) {
  Limiter limiter(1, false);
  ASSERT_TRUE(limiter.Open().ok());
  // Outside the range: no bound is moved, but the packet is passed.
  ASSERT_TRUE(limiter.Step({Timestamp::PreStream().Value()}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(Timestamp::PreStream().Value()));
  ASSERT_TRUE(limiter.Step({kNone}, 0).ok());
  // At Max the bound saturates at Max.
  ASSERT_TRUE(limiter.Step({Timestamp::Max().Value()}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(Timestamp::Max().Value()));
  // A done input closes its output at the next call that shows it empty.
  ASSERT_TRUE(limiter.Step({kNone}, kNone, {true}).ok());
  EXPECT_TRUE(limiter.Output(0).IsClosed());
  EXPECT_THAT(limiter.errors(), IsEmpty());
}

TEST(RealTimeFlowLimiterTest, DroppedPacketAtMaxSaturatesTheBound) {
  Limiter limiter(1, false);
  ASSERT_TRUE(limiter.Open().ok());
  ASSERT_TRUE(limiter.Step({5}).ok());
  ASSERT_TRUE(limiter.Step({Timestamp::Max().Value()}).ok());
  EXPECT_THAT(limiter.Passed(0), ElementsAre(5));
  EXPECT_EQ(limiter.Output(0).NextTimestampBound(), Timestamp::Max());
}

}  // namespace
}  // namespace plenthar
