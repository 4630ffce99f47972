// TraceBuilder: turns the events of one time window of the tracer's ring
// into a compact GraphTrace. Events of one calculator call become one
// record, every consumed packet is linked to the moment it was produced,
// stream names and payload addresses become small stable ids, and times and
// timestamps are stored relative to bases fixed by the first trace.
//
// It also owns the trace-event registry, which says for each event kind
// whether it is logged and how it is grouped.

#ifndef FRAMEWORK_PROFILER_TRACE_BUILDER_H_
#define FRAMEWORK_PROFILER_TRACE_BUILDER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/time/time.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/profiler/circular_buffer.h"
#include "framework/profiler/trace_event.h"
#include "framework/timestamp.h"

namespace plenthar {

using GraphTrace = ostrevin::GraphTrace;

// How the tracer and the builder treat one event kind.
struct TraceEventType {
  TraceEventType() = default;
  TraceEventType(GraphTrace::EventType event_type, std::string description,
                 bool is_task_event = false, bool is_stream_event = false,
                 bool id_event_data = true)
      : event_type_(event_type),
        description_(std::move(description)),
        is_task_event_(is_task_event),
        is_stream_event_(is_stream_event),
        id_event_data_(id_event_data) {}

  GraphTrace::EventType event_type() const { return event_type_; }
  const std::string& description() const { return description_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  // Events of one calculator call, grouped into one record by CreateTrace.
  bool is_task_event() const { return is_task_event_; }
  // Events that name a stream and a packet on it.
  bool is_stream_event() const { return is_stream_event_; }
  // The packet's payload address is replaced by a small id; otherwise the
  // event's own number (a queue size) is written as it is.
  bool id_event_data() const { return id_event_data_; }

 private:
  GraphTrace::EventType event_type_ = GraphTrace::UNKNOWN;
  std::string description_;
  bool enabled_ = true;
  bool is_task_event_ = false;
  bool is_stream_event_ = false;
  bool id_event_data_ = true;
};

struct EventTypeHash {
  size_t operator()(GraphTrace::EventType e) const {
    return static_cast<size_t>(e);
  }
};

// Rows by event kind. Looked up with TraceEventRegistryRow, which never adds
// a row: the registry is written only while the tracer is being built.
using TraceEventRegistry =
    absl::flat_hash_map<GraphTrace::EventType, TraceEventType, EventTypeHash>;

// The kind's row, or the default row (enabled, neither a task nor a stream
// event, id data) for a kind without one.
const TraceEventType& TraceEventRegistryRow(const TraceEventRegistry& registry,
                                            GraphTrace::EventType event_type);

class TraceBuilder {
 public:
  TraceBuilder();
  ~TraceBuilder();
  TraceBuilder(const TraceBuilder&) = delete;
  TraceBuilder& operator=(const TraceBuilder&) = delete;

  TraceEventRegistry* trace_event_registry();

  // One record per calculator call (and one per event of other kinds) of
  // the events in [begin_time, end_time).
  void CreateTrace(const CircularBuffer<TraceEvent>& buffer,
                   absl::Time begin_time, absl::Time end_time,
                   GraphTrace* result);

  // One record per event in [begin_time, end_time), without grouping or
  // packet links.
  void CreateLog(const CircularBuffer<TraceEvent>& buffer,
                 absl::Time begin_time, absl::Time end_time,
                 GraphTrace* result);

  // The timestamp just after every input timestamp logged before
  // begin_time.
  static Timestamp TimestampAfter(const CircularBuffer<TraceEvent>& buffer,
                                  absl::Time begin_time);

  // Forgets the per-trace tables; the id tables and bases are kept.
  void Clear();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_TRACE_BUILDER_H_
