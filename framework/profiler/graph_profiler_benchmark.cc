// Costs on the path of every calculator call: appending to the event ring
// from several threads, logging through the tracer, and the scope of an
// idle profiler.

#include <cstdint>

#include "benchmark/benchmark.h"
#include "framework/profiler/circular_buffer.h"
#include "framework/profiler/graph_profiler.h"
#include "framework/profiler/graph_tracer.h"
#include "framework/profiler/trace_event.h"

namespace plenthar {
namespace {

CircularBuffer<TraceEvent>* SharedRing() {
  static auto* const ring = new CircularBuffer<TraceEvent>(20000, 0.25);
  return ring;
}

void BM_RingPushBack(benchmark::State& state) {
  CircularBuffer<TraceEvent>* ring = SharedRing();
  TraceEvent event(TraceEvent::PROCESS);
  for (auto _ : state) {
    ring->push_back(event);
  }
}
BENCHMARK(BM_RingPushBack)->Threads(1)->Threads(2)->Threads(4);

void BM_TracerLogEvent(benchmark::State& state) {
  static GraphTracer* const tracer = new GraphTracer(ostrevin::ProfilerConfig());
  const std::string stream = "stream";
  TraceEvent event(TraceEvent::PACKET_QUEUED);
  event.set_stream_id(&stream).set_input_ts(Timestamp(1));
  for (auto _ : state) {
    tracer->LogEvent(event);
  }
}
BENCHMARK(BM_TracerLogEvent)->Threads(1)->Threads(4);

void BM_IdleProfilerScope(benchmark::State& state) {
  GraphProfiler profiler;
  for (auto _ : state) {
    GraphProfiler::Scope scope(TraceEvent::PROCESS, nullptr, &profiler);
    benchmark::DoNotOptimize(&scope);
  }
}
BENCHMARK(BM_IdleProfilerScope);

}  // namespace
}  // namespace plenthar
