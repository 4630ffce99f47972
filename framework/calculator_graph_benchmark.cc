// The framework's own cost: packets through a chain of ten pass-through
// nodes that do no work, on one and on four worker threads.
//
//   BM_ChainThroughput/<workers>: runs of 1000 packets each (start, add,
//     close, wait); items/s is packets per second through the whole chain.
//   BM_ChainLatency/<workers>: one packet at a time through a running
//     graph, waiting for it at the end of the chain.

#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_graph.h"
#include "framework/packet.h"
#include "framework/timestamp.h"

namespace plenthar {
namespace {

constexpr int kChainLength = 10;
constexpr int kPacketsPerRun = 1000;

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

ostrevin::CalculatorGraphConfig Chain(int workers) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  config.set_num_threads(workers);
  std::string previous = "in";
  for (int i = 0; i < kChainLength; ++i) {
    const std::string next =
        i + 1 == kChainLength ? "out" : absl::StrCat("s", i);
    auto* node = config.add_node();
    node->set_calculator("BenchPassThrough");
    node->add_input_stream(previous);
    node->add_output_stream(next);
    previous = next;
  }
  return config;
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
  state.SetItemsProcessed(state.iterations() * kPacketsPerRun);
  state.counters["time_per_packet_per_node"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPacketsPerRun * kChainLength,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainThroughput)->Arg(1)->Arg(4)->UseRealTime();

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

}  // namespace
}  // namespace plenthar
