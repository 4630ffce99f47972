// The framework's own cost: packets through a chain of ten pass-through
// nodes that do no work, on one and on four worker threads, beside the same
// chain in GStreamer (a benchmark-only peer; nothing else links it).
//
//   BM_ChainThroughput/<workers>: runs of 1000 packets each (start, add from
//     the application thread, close, wait); items/s is packets per second
//     through the whole chain.
//   BM_SourceChain/<workers>: runs of 10000 packets made by a source node
//     inside the graph and taken by a sink node, as GStreamer's
//     `fakesrc ! identity x10 ! fakesink` does.
//   BM_GStreamerChain: that pipeline, 10000 buffers per run.
//   BM_ChainLatency/<workers>: one packet at a time through a running
//     graph, waiting for it at the end of the chain.
//
// At the end the program prints each chain's time per packet per node and
// its ratio to GStreamer's time per buffer per element. Run it on one
// pinned core (taskset -c N) for figures that compare; on a busy machine
// the processor time of all threads is the figure to read, the wall time
// then includes waiting for the core.

#include <time.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_graph.h"
#include "framework/packet.h"
#include "framework/timestamp.h"
#include "framework/tool/status_util.h"

#ifdef OW_HAVE_GSTREAMER
#include <gst/gst.h>
#endif

namespace plenthar {
namespace {

constexpr int kChainLength = 10;
constexpr int kPacketsPerRun = 1000;
constexpr int kSourcePacketsPerRun = 10000;

class BenchPassThrough : public CalculatorBase {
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
REGISTER_CALCULATOR(BenchPassThrough);

// Emits kSourcePacketsPerRun packets of one shared payload, then stops.
class BenchSource : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Open(CalculatorContext*) override {
    payload_ = MakePacket<int>(0);
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    if (next_ == kSourcePacketsPerRun) return tool::StatusStop();
    cc->Outputs().Index(0).AddPacket(payload_.At(Timestamp(next_++)));
    return absl::OkStatus();
  }

 private:
  Packet payload_;
  int next_ = 0;
};
REGISTER_CALCULATOR(BenchSource);

// Counts what arrives, into the process-wide count.
int64_t sink_received = 0;
class BenchSink : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    ++received_;
    return absl::OkStatus();
  }
  absl::Status Close(CalculatorContext*) override {
    sink_received += received_;
    return absl::OkStatus();
  }

 private:
  int64_t received_ = 0;
};
REGISTER_CALCULATOR(BenchSink);

// kChainLength pass-through nodes from `first` to `last`.
void AddChain(const std::string& first, const std::string& last,
              ostrevin::CalculatorGraphConfig* config) {
  std::string previous = first;
  for (int i = 0; i < kChainLength; ++i) {
    const std::string next =
        i + 1 == kChainLength ? last : absl::StrCat("s", i);
    auto* node = config->add_node();
    node->set_calculator("BenchPassThrough");
    node->add_input_stream(previous);
    node->add_output_stream(next);
    previous = next;
  }
}

ostrevin::CalculatorGraphConfig Chain(int workers) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  config.set_num_threads(workers);
  AddChain("in", "out", &config);
  return config;
}

ostrevin::CalculatorGraphConfig SourceChain(int workers) {
  ostrevin::CalculatorGraphConfig config;
  config.set_num_threads(workers);
  auto* source = config.add_node();
  source->set_calculator("BenchSource");
  source->add_output_stream("in");
  AddChain("in", "out", &config);
  auto* sink = config.add_node();
  sink->set_calculator("BenchSink");
  sink->add_input_stream("out");
  return config;
}

// Seconds of processor time used by all threads of the process.
double ProcessCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * now.tv_nsec;
}

// Wall time per packet per node, and the processor time of all threads per
// packet per node in microseconds (`cpu_start` was taken before the loop).
// On a busy machine the second is the one that compares.
void SetPerNodeCounters(benchmark::State& state, int packets_per_run,
                        double cpu_start) {
  const double node_calls =
      static_cast<double>(state.iterations()) * packets_per_run * kChainLength;
  state.SetItemsProcessed(state.iterations() * packets_per_run);
  state.counters["time_per_packet_per_node"] = benchmark::Counter(
      node_calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_us_per_packet_per_node"] =
      (ProcessCpuSeconds() - cpu_start) * 1e6 / node_calls;
}

void BM_ChainThroughput(benchmark::State& state) {
  CalculatorGraph graph;
  if (!graph.Initialize(Chain(static_cast<int>(state.range(0)))).ok()) {
    state.SkipWithError("Initialize failed");
    return;
  }
  int64_t received = 0;
  if (!graph
           .ObserveOutputStream("out",
                                [&received](const Packet&) {
                                  ++received;
                                  return absl::OkStatus();
                                })
           .ok()) {
    state.SkipWithError("ObserveOutputStream failed");
    return;
  }
  const Packet payload = MakePacket<int>(0);
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!graph.StartRun({}).ok()) {
      state.SkipWithError("StartRun failed");
      return;
    }
    for (int i = 0; i < kPacketsPerRun; ++i) {
      graph.AddPacketToInputStream("in", payload.At(Timestamp(i))).IgnoreError();
    }
    graph.CloseAllInputStreams().IgnoreError();
    if (!graph.WaitUntilDone().ok()) {
      state.SkipWithError("run failed");
      return;
    }
  }
  if (received != state.iterations() * kPacketsPerRun) {
    state.SkipWithError("packets lost");
  }
  SetPerNodeCounters(state, kPacketsPerRun, cpu_start);
}
BENCHMARK(BM_ChainThroughput)->Arg(1)->Arg(4)->UseRealTime();

void BM_SourceChain(benchmark::State& state) {
  CalculatorGraph graph;
  if (!graph.Initialize(SourceChain(static_cast<int>(state.range(0)))).ok()) {
    state.SkipWithError("Initialize failed");
    return;
  }
  sink_received = 0;
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!graph.Run().ok()) {
      state.SkipWithError("run failed");
      return;
    }
  }
  if (sink_received != state.iterations() * kSourcePacketsPerRun) {
    state.SkipWithError("packets lost");
  }
  SetPerNodeCounters(state, kSourcePacketsPerRun, cpu_start);
}
BENCHMARK(BM_SourceChain)->Arg(1)->Arg(4)->UseRealTime();

#ifdef OW_HAVE_GSTREAMER
// The same chain in GStreamer: fakesrc, ten identity elements and fakesink
// without clock synchronisation; one pipeline, played to its end once per
// iteration.
void BM_GStreamerChain(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  std::string description =
      absl::StrCat("fakesrc num-buffers=", kSourcePacketsPerRun);
  for (int i = 0; i < kChainLength; ++i) absl::StrAppend(&description, " ! identity");
  absl::StrAppend(&description, " ! fakesink sync=false");
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr || error != nullptr) {
    if (error != nullptr) g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    state.SkipWithError("GStreamer pipeline not available");
    return;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  bool failed = false;
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    failed = message == nullptr || GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS;
    if (message != nullptr) gst_message_unref(message);
    // READY rewinds fakesrc for the next iteration.
    gst_element_set_state(pipeline, GST_STATE_READY);
    if (failed) break;
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  if (failed) {
    state.SkipWithError("GStreamer pipeline failed");
    return;
  }
  SetPerNodeCounters(state, kSourcePacketsPerRun, cpu_start);
}
BENCHMARK(BM_GStreamerChain)->UseRealTime();
#endif

void BM_ChainLatency(benchmark::State& state) {
  CalculatorGraph graph;
  if (!graph.Initialize(Chain(static_cast<int>(state.range(0)))).ok()) {
    state.SkipWithError("Initialize failed");
    return;
  }
  absl::Mutex mu;
  int64_t received = 0;
  if (!graph
           .ObserveOutputStream("out",
                                [&](const Packet&) {
                                  absl::MutexLock lock(&mu);
                                  ++received;
                                  return absl::OkStatus();
                                })
           .ok() ||
      !graph.StartRun({}).ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const Packet payload = MakePacket<int>(0);
  int64_t sent = 0;
  std::pair<int64_t*, int64_t*> counts(&received, &sent);
  const absl::Condition all_received(
      +[](std::pair<int64_t*, int64_t*>* counts) {
        return *counts->first >= *counts->second;
      },
      &counts);
  for (auto _ : state) {
    graph.AddPacketToInputStream("in", payload.At(Timestamp(sent)))
        .IgnoreError();
    ++sent;
    absl::MutexLock lock(&mu);
    mu.Await(all_received);
  }
  graph.CloseAllInputStreams().IgnoreError();
  graph.WaitUntilDone().IgnoreError();
}
BENCHMARK(BM_ChainLatency)->Arg(1)->Arg(4)->UseRealTime();

// Prints the usual lines, then each chain's microseconds per packet per node
// (wall time, and processor time of all threads) and their ratio to
// GStreamer's per buffer per element.
class PerNodeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate &&
                          run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.str();
      const std::string base = run.run_name.function_name;
      int packets = 0;
      if (base == "BM_ChainThroughput") packets = kPacketsPerRun;
      if (base == "BM_SourceChain" || base == "BM_GStreamerChain") {
        packets = kSourcePacketsPerRun;
      }
      if (packets == 0) continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string key = name.substr(0, name.find("/real_time"));
      const auto cpu = run.counters.find("cpu_us_per_packet_per_node");
      if (cpu == run.counters.end()) continue;
      if (median || medians_.count(key) == 0) {
        per_node_us_[key] = {seconds * 1e6 / packets / kChainLength,
                             cpu->second.value};
      }
      if (median) medians_[key] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto peer = per_node_us_.find("BM_GStreamerChain");
    std::printf(
        "\nchain of %d pass-through nodes, us per packet per node "
        "(GStreamer: per buffer per element)\n%-26s %9s %9s %15s\n",
        kChainLength, "", "wall", "cpu", "cpu/GStreamer");
    if (peer != per_node_us_.end()) {
      std::printf("%-26s %9.3f %9.3f\n", "GStreamer", peer->second.wall,
                  peer->second.cpu);
    } else {
      std::printf("GStreamer: not measured (not built in, or it failed)\n");
    }
    for (const auto& [name, us] : per_node_us_) {
      if (name == "BM_GStreamerChain") continue;
      std::printf("%-26s %9.3f %9.3f", name.c_str(), us.wall, us.cpu);
      if (peer != per_node_us_.end()) {
        std::printf(" %14.2fx", us.cpu / peer->second.cpu);
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  struct PerNode {
    double wall;
    double cpu;
  };
  std::map<std::string, PerNode> per_node_us_;
  std::map<std::string, bool> medians_;
};

}  // namespace
}  // namespace plenthar

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  plenthar::PerNodeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
