// A real graph run with profiling and tracing on: the profile file written
// when the run finishes parses back with one record per calculator call.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "absl/strings/str_cat.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_graph.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

class TracedPassThrough : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(TracedPassThrough);

// "in" -> TracedPassThrough -> "mid" -> TracedPassThrough -> "out", traced
// into files under `prefix`.
ostrevin::CalculatorGraphConfig TracedGraph(const std::string& prefix,
                                            int64_t write_interval_usec) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"in", "mid"},
                                                        {"mid", "out"}}) {
    auto* node = config.add_node();
    node->set_calculator("TracedPassThrough");
    node->add_input_stream(in);
    node->add_output_stream(out);
  }
  ostrevin::ProfilerConfig* profiler_config = config.mutable_profiler_config();
  profiler_config->set_tracing_enabled(true);
  profiler_config->set_profiling_enabled(true);
  profiler_config->set_trace_log_path(prefix);
  profiler_config->set_trace_log_write_interval_usec(write_interval_usec);
  profiler_config->set_trace_log_intervals_per_file(100000);
  return config;
}

std::string TempPrefix(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  return absl::StrCat(dir != nullptr ? dir : "/tmp", "/g1_", name, "_",
                      ::getpid(), "_");
}

// Runs the graph over packets 0 .. count-1 and returns the profile file
// read back as one message.
void RunAndRead(const ostrevin::CalculatorGraphConfig& config, int count,
                const std::string& prefix, ostrevin::GraphProfile* profile) {
  {
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int t = 0; t < count; ++t) {
      ASSERT_TRUE(
          graph.AddPacketToInputStream("in", MakePacket<int>(t).At(Timestamp(t)))
              .ok());
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
  }
  std::ifstream file(prefix + "0.binarypb", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  ASSERT_TRUE(profile->ParseFromString(bytes.str()));
  std::remove((prefix + "0.binarypb").c_str());
}

// The periodic writer keeps one thread of the default executor for the whole
// run; a one-node graph, whose automatically sized pool would otherwise have a
// single thread, still gets its packets processed.
TEST(ProfiledGraphTest, PeriodicWriterLeavesAThreadForAOneNodeGraph) {
  const std::string prefix = TempPrefix("one_node");
  ostrevin::CalculatorGraphConfig config =
      TracedGraph(prefix, /*write_interval_usec=*/1000);
  config.mutable_node()->RemoveLast();
  {
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    int seen = 0;
    ASSERT_TRUE(graph
                    .ObserveOutputStream("mid",
                                         [&seen](const Packet&) {
                                           ++seen;
                                           return absl::OkStatus();
                                         })
                    .ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int t = 0; t < 3; ++t) {
      ASSERT_TRUE(
          graph.AddPacketToInputStream("in", MakePacket<int>(t).At(Timestamp(t)))
              .ok());
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(seen, 3);
  }
  ostrevin::GraphProfile profile;
  std::ifstream file(prefix + "0.binarypb", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_TRUE(profile.ParseFromString(bytes.str()));
  EXPECT_GE(profile.graph_trace_size(), 1);
  std::remove((prefix + "0.binarypb").c_str());
}

TEST(ProfiledGraphTest, TracedRunWritesOneRecordPerCall) {
  const std::string prefix = TempPrefix("final_write");
  constexpr int kPackets = 5;
  ostrevin::GraphProfile profile;
  // Only the final write of the run, so the first window holds every call.
  RunAndRead(TracedGraph(prefix, /*write_interval_usec=*/-1), kPackets, prefix,
             &profile);
  // The run's final write, then the graph's destruction appended an empty
  // window.
  ASSERT_GE(profile.graph_trace_size(), 1);
  const ostrevin::GraphTrace& trace = profile.graph_trace(0);
  // Both nodes run one calculator: their names are numbered, in the file's
  // configuration, its name table and the profiles alike.
  const std::vector<std::string> names = {"TracedPassThrough_1",
                                          "TracedPassThrough_2"};
  EXPECT_EQ(std::vector<std::string>(trace.calculator_name().begin(),
                                     trace.calculator_name().end()),
            names);
  ASSERT_EQ(profile.config().node_size(), 2);
  EXPECT_EQ(profile.config().node(0).name(), names[0]);
  EXPECT_EQ(profile.config().node(1).name(), names[1]);
  // Each write carries every profile.
  std::set<std::string> profile_names;
  for (const auto& calculator : profile.calculator_profiles()) {
    profile_names.insert(calculator.name());
  }
  EXPECT_EQ(profile_names, std::set<std::string>(names.begin(), names.end()));

  // Each Process call is one record: one packet in, one packet out.
  std::vector<std::vector<int64_t>> timestamps(2);
  int graph_inputs = 0;
  for (const auto& record : trace.calculator_trace()) {
    if (record.event_type() != ostrevin::GraphTrace::PROCESS) continue;
    if (record.node_id() == -1) {
      ++graph_inputs;
      continue;
    }
    ASSERT_GE(record.node_id(), 0);
    ASSERT_LT(record.node_id(), 2);
    timestamps[record.node_id()].push_back(record.input_timestamp());
    ASSERT_EQ(record.input_trace_size(), 1);
    ASSERT_EQ(record.output_trace_size(), 1);
    EXPECT_TRUE(record.input_trace(0).has_start_time());
    EXPECT_LE(record.start_time(), record.finish_time());
    EXPECT_EQ(trace.stream_name(record.output_trace(0).stream_id()),
              record.node_id() == 0 ? "mid" : "out");
  }
  EXPECT_EQ(graph_inputs, kPackets);
  for (auto& node_timestamps : timestamps) {
    std::sort(node_timestamps.begin(), node_timestamps.end());
    EXPECT_EQ(node_timestamps, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  }
  int64_t samples = 0;
  for (const auto& calculator : profile.calculator_profiles()) {
    for (int64_t count : calculator.process_runtime().count()) samples += count;
  }
  EXPECT_EQ(samples, 2 * kPackets);
}

TEST(ProfiledGraphTest, PeriodicWritesNeverOverlap) {
  const std::string prefix = TempPrefix("periodic");
  constexpr int kPackets = 200;
  ostrevin::GraphProfile profile;
  RunAndRead(TracedGraph(prefix, /*write_interval_usec=*/200), kPackets,
             prefix, &profile);
  // The writer runs beside the calls; the windows it writes never overlap,
  // so no packet a node consumed or produced appears twice.
  ASSERT_GE(profile.graph_trace_size(), 1);
  std::vector<std::set<int64_t>> consumed(2), produced(2);
  for (const auto& trace : profile.graph_trace()) {
    for (const auto& record : trace.calculator_trace()) {
      if (record.event_type() != ostrevin::GraphTrace::PROCESS ||
          record.node_id() < 0) {
        continue;
      }
      ASSERT_LT(record.node_id(), 2);
      for (const auto& input : record.input_trace()) {
        const int64_t ts = input.packet_timestamp() + trace.base_timestamp();
        EXPECT_TRUE(consumed[record.node_id()].insert(ts).second) << ts;
      }
      for (const auto& output : record.output_trace()) {
        const int64_t ts = output.packet_timestamp() + trace.base_timestamp();
        EXPECT_TRUE(produced[record.node_id()].insert(ts).second) << ts;
      }
    }
  }
  for (int node = 0; node < 2; ++node) {
    EXPECT_FALSE(produced[node].empty());
    for (int64_t ts : produced[node]) {
      EXPECT_GE(ts, 0);
      EXPECT_LT(ts, kPackets);
    }
  }
}

}  // namespace
}  // namespace plenthar
