// The graph profiler as this build has it: one profile per calculator node
// under its canonical name, no profiling or tracing, and a working clock.

#include "framework/profiler/graph_profiler.h"

#include <string>
#include <vector>

#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

class ProfiledPassThrough : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      cc->Inputs().Get(id).SetAny();
    }
    for (CollectionItemId id = cc->Outputs().BeginId();
         id < cc->Outputs().EndId(); ++id) {
      cc->Outputs().Get(id).SetAny();
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
REGISTER_CALCULATOR(ProfiledPassThrough);

TEST(GraphProfilerTest, KeepsOneProfilePerNodeAndRecordsNothing) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  auto* first = config.add_node();
  first->set_calculator("ProfiledPassThrough");
  first->add_input_stream("in");
  first->add_output_stream("mid");
  auto* second = config.add_node();
  second->set_calculator("ProfiledPassThrough");
  second->add_input_stream("mid");
  second->add_output_stream("out");
  ValidatedGraphConfig validated;
  ASSERT_TRUE(validated.Initialize(config).ok());

  GraphProfiler profiler;
  std::vector<ostrevin::CalculatorProfile> profiles;
  const absl::Status early = profiler.GetCalculatorProfiles(&profiles);
  EXPECT_EQ(early.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(early.message()),
              ::testing::HasSubstr(
                  "GetCalculatorProfiles can only be called after "
                  "Initialize()"));

  profiler.Initialize(validated);
  EXPECT_TRUE(profiler.Start(nullptr).ok());
  profiler.LogEvent(TraceEvent(ostrevin::GraphTrace::PROCESS)
                        .set_node_id(0)
                        .set_input_ts(Timestamp(1)));
  { GraphProfiler::Scope scope(ostrevin::GraphTrace::PROCESS, nullptr, &profiler); }
  EXPECT_FALSE(profiler.IsProfilingEnabled());
  EXPECT_FALSE(profiler.IsTracingEnabled());
  ASSERT_TRUE(profiler.GetCalculatorProfiles(&profiles).ok());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name(), "ProfiledPassThrough_1");
  EXPECT_EQ(profiles[1].name(), "ProfiledPassThrough_2");
  EXPECT_FALSE(profiles[0].has_process_runtime());
  EXPECT_TRUE(profiler.Stop().ok());

  EXPECT_DEATH(profiler.Initialize(validated),
               "Cannot initialize the profiler for the same graph multiple "
               "times.");
}

TEST(GraphProfilerTest, ClockIsMicrosecondsSinceTheEpoch) {
  GraphProfiler profiler;
  const int64_t before = absl::ToUnixMicros(absl::Now());
  const int64_t now = profiler.TimeNowUsec();
  EXPECT_GE(now, before);
  EXPECT_LE(now, absl::ToUnixMicros(absl::Now()));
  EXPECT_LE(now, profiler.TimeNowUsec());
}

TEST(TraceEventTest, DefaultsAndPacketIdentity) {
  TraceEvent event(ostrevin::GraphTrace::PACKET_QUEUED);
  EXPECT_EQ(event.event_time, absl::UnixEpoch());
  EXPECT_FALSE(event.is_finished);
  EXPECT_EQ(event.input_ts, Timestamp::Unset());
  EXPECT_EQ(event.packet_ts, Timestamp::Unset());
  EXPECT_EQ(event.node_id, -1);
  EXPECT_EQ(event.stream_id, nullptr);
  EXPECT_EQ(event.event_data, 0);
  EXPECT_EQ(event.packet_data_id, 0u);

  const Packet empty;
  event.set_packet_data_id(&empty);
  EXPECT_EQ(event.packet_data_id, 0u);
  const Packet packet = MakePacket<int>(3);
  const Packet copy = packet.At(Timestamp(4));
  const Packet other = MakePacket<int>(3);
  event.set_packet_data_id(&packet);
  const uintptr_t id = event.packet_data_id;
  EXPECT_NE(id, 0u);
  EXPECT_EQ(event.set_packet_data_id(&copy).packet_data_id, id);
  EXPECT_NE(event.set_packet_data_id(&other).packet_data_id, id);
}

}  // namespace
}  // namespace plenthar
