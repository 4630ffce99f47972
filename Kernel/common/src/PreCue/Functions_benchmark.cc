// Coding the landmark graph of a pre-cue (a 50-node face graph) both ways.
#include <random>

#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/PreCue/Functions.h"
#include "benchmark/benchmark.h"

namespace {

// The fixed seed lets repeated runs of one build time the same coordinates. Fifty nodes make an
// array of 20 * 50 + 40 = 1040 bytes before run-length coding.
egp_SpatialGraph faceGraph() {
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> u(0, 200);
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 50; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(u(gen), u(gen), u(gen) / 10));
  }
  return graph;
}

void BM_GraphEncode(benchmark::State& stateA) {
  vpt_init();
  // Built ahead of the loop, so that the timing covers the coding and not the random numbers.
  const egp_SpatialGraph graph = faceGraph();
  for (auto _ : stateA) benchmark::DoNotOptimize(vpt_graphEncode(graph).size());
}
BENCHMARK(BM_GraphEncode);

void BM_GraphDecode(benchmark::State& stateA) {
  vpt_init();
  const ebs_ByteArr data = vpt_graphEncode(faceGraph());
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(vpt_graphDecode(data).numberOfNodes());
  }
}
BENCHMARK(BM_GraphDecode);

}  // namespace
