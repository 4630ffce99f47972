// GraphTracer: records the timeline of a running graph (calculator calls
// with the packets they consumed and produced, scheduling, throttling, queue
// sizes, GPU timings) into a lock-free ring, and builds traces of time
// windows from it. Owned by the graph profiler when tracing is configured.

#ifndef FRAMEWORK_PROFILER_GRAPH_TRACER_H_
#define FRAMEWORK_PROFILER_GRAPH_TRACER_H_

#include <cstdint>

#include "absl/time/time.h"
#include "framework/calculator.pb.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/profiler/circular_buffer.h"
#include "framework/profiler/trace_builder.h"
#include "framework/profiler/trace_event.h"
#include "framework/timestamp.h"

namespace plenthar {

class CalculatorContext;

class GraphTracer {
 public:
  explicit GraphTracer(const ostrevin::ProfilerConfig& profiler_config);
  GraphTracer(const GraphTracer&) = delete;
  GraphTracer& operator=(const GraphTracer&) = delete;

  // How often the periodic writer writes: trace_write_interval_usec, or
  // half a second when unset.
  absl::Duration GetTraceLogInterval();
  // Number of recent events kept: trace_buffer_capacity, or 20000.
  int64_t GetTraceLogCapacity();

  // Records one event unless its kind is disabled.
  void LogEvent(TraceEvent event);

  // Records the packets a calculator call consumes (one event per non-empty
  // input) and produces (one event per packet added in the call).
  void LogInputEvents(GraphTrace::EventType event_type,
                      const CalculatorContext* context,
                      absl::Time event_time);
  void LogOutputEvents(GraphTrace::EventType event_type,
                       CalculatorContext* context, absl::Time event_time);

  // The timestamp of the first packet the call emitted that is not Unset;
  // Unset when there is none.
  static Timestamp GetOutputTimestamp(CalculatorContext* context);

  // Builds the trace of [begin_time, end_time): grouped by calculator call,
  // or one record per event.
  void GetTrace(absl::Time begin_time, absl::Time end_time, GraphTrace* trace);
  void GetLog(absl::Time begin_time, absl::Time end_time, GraphTrace* trace);

  Timestamp TimestampAfter(absl::Time begin_time);

  const CircularBuffer<TraceEvent>* GetTraceBuffer() const {
    return &trace_buffer_;
  }
  TraceEventRegistry* trace_event_registry() {
    return trace_builder_.trace_event_registry();
  }

  // The calling thread's small id, given on first use.
  static int32_t GetCurrentThreadId();

 private:
  ostrevin::ProfilerConfig profiler_config_;
  CircularBuffer<TraceEvent> trace_buffer_;
  TraceBuilder trace_builder_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_GRAPH_TRACER_H_
