// The flow limiter and the immediate input stream handler inside a running
// CalculatorGraph, with the limiter's answers coming back on a back edge.

#include <map>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/packet.h"
#include "framework/calculator_graph.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ostrevin::CalculatorGraphConfig;

// Holds every packet of "IN" and lets the oldest one out on "OUT" (the
// limiter's answer) each time "RELEASE" has a packet. Runs on any ready
// input.
class HoldCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Tag("IN").SetAny();
    cc->Inputs().Tag("RELEASE").SetAny();
    cc->Outputs().Tag("OUT").SetAny();
    cc->SetInputStreamHandler("ImmediateInputStreamHandler");
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    if (!cc->Inputs().Tag("IN").Value().IsEmpty()) {
      held_.push_back(cc->Inputs().Tag("IN").Value());
    }
    if (!cc->Inputs().Tag("RELEASE").Value().IsEmpty() && !held_.empty()) {
      // The answer goes out at the held packet's timestamp; the output is
      // not bound to the release's timestamp.
      cc->Outputs().Tag("OUT").AddPacket(held_.front());
      held_.erase(held_.begin());
    }
    return absl::OkStatus();
  }

 private:
  std::vector<Packet> held_;
};
REGISTER_CALCULATOR(HoldCalculator);

// Records, for each call, the input timestamp and which inputs had packets.
class RecordCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Tag("A").SetAny();
    cc->Inputs().Tag("B").SetAny();
    if (cc->Inputs().HasTag("IMMEDIATE")) {
      cc->Inputs().Tag("IMMEDIATE").SetAny();
      cc->SetInputStreamHandler("ImmediateInputStreamHandler");
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    std::string call = std::to_string(cc->InputTimestamp().Value()) + ":";
    if (!cc->Inputs().Tag("A").Value().IsEmpty()) call += "A";
    if (!cc->Inputs().Tag("B").Value().IsEmpty()) call += "B";
    absl::MutexLock lock(&mutex);
    calls.push_back(call);
    return absl::OkStatus();
  }
  static absl::Mutex mutex;
  static std::vector<std::string> calls ABSL_GUARDED_BY(mutex);
};
absl::Mutex RecordCalculator::mutex;
std::vector<std::string> RecordCalculator::calls;
REGISTER_CALCULATOR(RecordCalculator);

std::vector<std::string> TakeCalls() {
  absl::MutexLock lock(&RecordCalculator::mutex);
  std::vector<std::string> calls;
  calls.swap(RecordCalculator::calls);
  return calls;
}

// in -> limiter -> gated -> hold -> answer (the FINISHED back edge);
// "other" and "gated" meet in a recorder with the default handler, which
// can only run at a timestamp once the limiter has settled it.
CalculatorGraphConfig LimiterGraph() {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  config.add_input_stream("release");
  config.add_input_stream("other");
  auto* limiter = config.add_node();
  limiter->set_calculator("RealTimeFlowLimiterCalculator");
  limiter->add_input_stream("in");
  limiter->add_input_stream("FINISHED:answer");
  limiter->add_output_stream("gated");
  limiter->mutable_input_stream_handler()->set_input_stream_handler(
      "ImmediateInputStreamHandler");
  auto* back_edge = limiter->add_input_stream_info();
  back_edge->set_tag_index("FINISHED");
  back_edge->set_back_edge(true);
  auto* hold = config.add_node();
  hold->set_calculator("HoldCalculator");
  hold->add_input_stream("IN:gated");
  hold->add_input_stream("RELEASE:release");
  hold->add_output_stream("OUT:answer");
  auto* record = config.add_node();
  record->set_calculator("RecordCalculator");
  record->add_input_stream("A:gated");
  record->add_input_stream("B:other");
  return config;
}

class FlowLimiterGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeCalls();
    ASSERT_TRUE(graph_.Initialize(LimiterGraph()).ok());
    ASSERT_TRUE(graph_
                    .ObserveOutputStream("gated",
                                         [this](const Packet& p) {
                                           absl::MutexLock lock(&mutex_);
                                           gated_.push_back(
                                               p.Timestamp().Value());
                                           return absl::OkStatus();
                                         })
                    .ok());
    ASSERT_TRUE(graph_.StartRun({}).ok());
  }
  void TearDown() override {
    graph_.CloseAllInputStreams().IgnoreError();
    graph_.WaitUntilDone().IgnoreError();
  }
  absl::Status Add(const std::string& stream, int64_t t) {
    return graph_.AddPacketToInputStream(stream,
                                         MakePacket<int>(0).At(Timestamp(t)));
  }
  std::vector<int64_t> Gated() {
    absl::MutexLock lock(&mutex_);
    return gated_;
  }

  CalculatorGraph graph_;
  absl::Mutex mutex_;
  std::vector<int64_t> gated_ ABSL_GUARDED_BY(mutex_);
};

TEST_F(FlowLimiterGraphTest, PassesDropsAndAdmitsAgainOnFinished) {
  ASSERT_TRUE(Add("in", 10).ok());
  ASSERT_TRUE(graph_.WaitUntilIdle().ok());
  EXPECT_THAT(Gated(), ElementsAre(10));
  // 10 is in flight: 20 is dropped, yet the recorder may run at 20 with
  // only "other": the dropped packet moved the gated stream's bound.
  ASSERT_TRUE(Add("other", 20).ok());
  ASSERT_TRUE(Add("in", 20).ok());
  ASSERT_TRUE(graph_.WaitUntilIdle().ok());
  EXPECT_THAT(Gated(), ElementsAre(10));
  EXPECT_THAT(TakeCalls(), ElementsAre("10:A", "20:B"));
  // The answer for 10 comes back on FINISHED and admits the next packet.
  ASSERT_TRUE(Add("release", 1).ok());
  ASSERT_TRUE(graph_.WaitUntilIdle().ok());
  ASSERT_TRUE(Add("in", 30).ok());
  ASSERT_TRUE(graph_.WaitUntilIdle().ok());
  EXPECT_THAT(Gated(), ElementsAre(10, 30));
}

TEST(FlowLimiterGraphErrorTest, FinishedWithNoneInFlightFailsTheRun) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  config.add_input_stream("finished");
  auto* limiter = config.add_node();
  limiter->set_calculator("RealTimeFlowLimiterCalculator");
  limiter->add_input_stream("in");
  limiter->add_input_stream("FINISHED:finished");
  limiter->add_output_stream("gated");
  limiter->mutable_input_stream_handler()->set_input_stream_handler(
      "ImmediateInputStreamHandler");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream(
                       "finished", MakePacket<int>(0).At(Timestamp(5)))
                  .ok());
  graph.CloseAllInputStreams().IgnoreError();
  const absl::Status status = graph.WaitUntilDone();
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("Received a FINISHED packet, but we had none in "
                        "flight."));
}

TEST(ImmediateHandlerGraphTest, RunsAtTheReadyStreamWithTheOtherEmpty) {
  TakeCalls();
  CalculatorGraphConfig config;
  config.add_input_stream("a");
  config.add_input_stream("b");
  config.add_input_stream("unused");
  auto* record = config.add_node();
  record->set_calculator("RecordCalculator");
  record->add_input_stream("A:a");
  record->add_input_stream("B:b");
  record->add_input_stream("IMMEDIATE:unused");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // B's bound is 3 (a packet at 2); A's packet at 10 runs at once.
  ASSERT_TRUE(
      graph.AddPacketToInputStream("b", MakePacket<int>(0).At(Timestamp(2)))
          .ok());
  ASSERT_TRUE(graph.WaitUntilIdle().ok());
  TakeCalls();
  ASSERT_TRUE(
      graph.AddPacketToInputStream("a", MakePacket<int>(0).At(Timestamp(10)))
          .ok());
  ASSERT_TRUE(graph.WaitUntilIdle().ok());
  EXPECT_THAT(TakeCalls(), ElementsAre("10:A"));
  graph.CloseAllInputStreams().IgnoreError();
  EXPECT_TRUE(graph.WaitUntilDone().ok());
}

}  // namespace
}  // namespace plenthar
