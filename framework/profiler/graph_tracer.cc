/*
 * Turns calculator calls and single events into time-stamped entries in a ring buffer, and hands
 * time windows of that buffer to a builder that fills in a GraphTrace. LogInputEvents and
 * LogOutputEvents both feed LogEvent, which drops disabled kinds and stamps the thread id before
 * the push. The finished flag they set is what later separates a call's inputs from its outputs.
 * GetTrace and GetLog read the buffer without emptying it, so windows can be requested repeatedly
 * while events they cover are still held.
 */
#include "framework/profiler/graph_tracer.h"

#include <algorithm>
#include <atomic>
#include <list>

#include "framework/calculator_context.h"
#include "framework/input_stream_shard.h"
#include "framework/output_stream_shard.h"

namespace plenthar {
namespace {

constexpr int64_t kDefaultTraceBufferCapacity = 20000;
// Keeps the slot count and the 32-bit absolute indices meaningful.
constexpr int64_t kMaxTraceBufferCapacity = int64_t{1} << 28;
// Extra slots that let writers run ahead of a reader.
constexpr double kTraceBufferMargin = 0.25;

int64_t TraceBufferCapacity(const ostrevin::ProfilerConfig& config) {
  const int64_t capacity = config.trace_buffer_capacity();
  // Zero and negative settings both mean the default, so -5 gives 20000, while 1 << 30 is cut to 1
  // << 28.
  if (capacity <= 0) return kDefaultTraceBufferCapacity;
  return std::min(capacity, kMaxTraceBufferCapacity);
}

}  // namespace

GraphTracer::GraphTracer(const ostrevin::ProfilerConfig& profiler_config)
    : profiler_config_(profiler_config),
      trace_buffer_(TraceBufferCapacity(profiler_config), kTraceBufferMargin) {
  // The registry belongs to trace_builder_, so switching a kind off here affects the same rows
  // that LogEvent consults.
  TraceEventRegistry* registry = trace_builder_.trace_event_registry();
  for (int disabled : profiler_config_.trace_event_types_disabled()) {
    const auto type = static_cast<GraphTrace::EventType>(disabled);
    (*registry)[type].set_enabled(false);
  }
}

absl::Duration GraphTracer::GetTraceLogInterval() {
  // Only an exact 0 selects the default; a negative setting comes back as a negative duration.
  return profiler_config_.trace_log_write_interval_usec() != 0
             ? absl::Microseconds(profiler_config_.trace_log_write_interval_usec())
             : absl::Milliseconds(500);
}

int64_t GraphTracer::GetTraceLogCapacity() {
  return TraceBufferCapacity(profiler_config_);
}

int32_t GraphTracer::GetCurrentThreadId() {
  // The counter is shared by the whole process, so a thread keeps one id across all tracers, and
  // ids run 0, 1, 2 in order of first use.
  static std::atomic<int32_t> next_thread_id{0};
  thread_local const int32_t thread_id = next_thread_id.fetch_add(1);
  return thread_id;
}

void GraphTracer::LogEvent(TraceEvent event) {
  if (!TraceEventRegistryRow(*trace_builder_.trace_event_registry(),
                             event.event_type)
           .enabled()) {
    return;
  }
  // Stamped on the by-value copy, so the id is that of the thread calling LogEvent, whatever the
  // caller had set.
  event.thread_id = GetCurrentThreadId();
  trace_buffer_.push_back(event);
}

void GraphTracer::LogInputEvents(GraphTrace::EventType event_type,
                                 const CalculatorContext* context,
                                 absl::Time event_time) {
  const Timestamp input_ts = context->InputTimestamp();
  const InputStreamShardSet& inputs = context->Inputs();
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId(); ++id) {
    const InputStreamShard& input = inputs.Get(id);
    const Packet& packet = input.Value();
    if (packet.IsEmpty()) continue;
    LogEvent(TraceEvent(event_type)
                 .set_event_time(event_time)
                 .set_finished(false)
                 .set_input_ts(input_ts)
                 .set_node_id(context->NodeId())
                 .set_stream_id(&input.Name())
                 .set_packet_ts(packet.Timestamp())
                 .set_packet_data_id(&packet));
  }
}

void GraphTracer::LogOutputEvents(GraphTrace::EventType event_type,
                                  CalculatorContext* context,
                                  absl::Time event_time) {
  // A node without inputs has no input timestamp to identify the call, so the first set timestamp
  // among its outputs stands in.
  const Timestamp input_ts = context->Inputs().NumEntries() == 0
                                 ? GetOutputTimestamp(context)
                                 : context->InputTimestamp();
  OutputStreamShardSet& outputs = context->Outputs();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    OutputStreamShard& output = outputs.Get(id);
    // Reads the packets still queued in the shard, so this must run before the queue is emptied.
    for (const Packet& packet : *output.OutputQueue()) {
      LogEvent(TraceEvent(event_type)
                   .set_event_time(event_time)
                   .set_finished(true)
                   .set_input_ts(input_ts)
                   .set_node_id(context->NodeId())
                   .set_stream_id(&output.Name())
                   .set_packet_ts(packet.Timestamp())
                   .set_packet_data_id(&packet));
    }
  }
}

Timestamp GraphTracer::GetOutputTimestamp(CalculatorContext* context) {
  OutputStreamShardSet& outputs = context->Outputs();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    for (const Packet& packet : *outputs.Get(id).OutputQueue()) {
      if (packet.Timestamp() != Timestamp::Unset()) return packet.Timestamp();
    }
  }
  return Timestamp::Unset();
}

void GraphTracer::GetTrace(absl::Time begin_time, absl::Time end_time,
                           GraphTrace* trace) {
  // Building changes the builder's id tables and bases and takes no lock here, so calls to
  // GetTrace and GetLog must not overlap.
  trace_builder_.CreateTrace(trace_buffer_, begin_time, end_time, trace);
  trace_builder_.Clear();
}

void GraphTracer::GetLog(absl::Time begin_time, absl::Time end_time,
                         GraphTrace* trace) {
  trace_builder_.CreateLog(trace_buffer_, begin_time, end_time, trace);
  trace_builder_.Clear();
}

Timestamp GraphTracer::TimestampAfter(absl::Time begin_time) {
  return TraceBuilder::TimestampAfter(trace_buffer_, begin_time);
}

}  // namespace plenthar
