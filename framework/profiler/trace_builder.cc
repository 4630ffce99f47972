/*
 * Converts a window of buffered trace events into a GraphTrace, either with one record per
 * calculator call or with one per event. Both ways copy the window out of the ring first, settle
 * the base time and timestamp, write records relative to those bases, and append the stream names
 * last. Grouping needs two passes over the copy: one indexes events by call and by produced
 * packet, the other builds the records. Stream ids, data ids and bases last as long as the
 * builder, so they mean the same in successive traces; the event indexes last for one trace.
 */
#include "framework/profiler/trace_builder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"

namespace plenthar {
namespace {

// The largest value serves as "not set yet", so std::min can fold in the first real value without
// a special case.
constexpr int64_t kUnsetBase = std::numeric_limits<int64_t>::max();

// Differences are taken in wrapping arithmetic: a special timestamp minus a
// base must not be undefined behaviour.
int64_t Subtract(int64_t a, int64_t b) {
  // Ordinary values below the base still give the expected negative result: 3 minus 5 is -2.
  return static_cast<int64_t>(static_cast<uint64_t>(a) -
                              static_cast<uint64_t>(b));
}

// One calculator call (node id, input timestamp, kind) or one produced
// packet (stream id, packet timestamp, kind).
struct TaskId {
  int32_t id;
  // The raw timestamp value, not the one relative to the base.
  int64_t ts;
  GraphTrace::EventType event_type;
  bool operator==(const TaskId& other) const {
    return id == other.id && ts == other.ts && event_type == other.event_type;
  }
};

struct TaskIdHash {
  size_t operator()(const TaskId& task_id) const {
    // A plain sum, so id 2 with timestamp 5 collides with id 5 and timestamp 2; operator== tells
    // them apart.
    return static_cast<uint32_t>(task_id.id) +
           static_cast<uint32_t>(task_id.ts) +
           (static_cast<uint32_t>(task_id.event_type) << 10);
  }
};

// Stream names to small ids; streams of the same name share one id.
class StringIdMap {
 public:
  // Looks up by address first, and hashes the text only for an address not seen before. A known
  // address is not read again, so the name behind it must stay unchanged while the builder lives.
  // Null maps to 0, the id the Impl constructor reserves.
  int32_t operator[](const std::string* id) {
    if (id == nullptr) return 0;
    auto it = pointer_ids_.find(id);
    if (it != pointer_ids_.end()) return it->second;
    // When another address already brought this name, emplace leaves the old entry and its id is
    // reused. Ids therefore stay dense from 0, which AddStreamNames depends on.
    auto inserted = string_ids_.emplace(*id, next_id_);
    if (inserted.second) ++next_id_;
    pointer_ids_.emplace(id, inserted.first->second);
    return inserted.first->second;
  }
  const absl::flat_hash_map<std::string, int32_t>& map() const {
    return string_ids_;
  }

 private:
  absl::flat_hash_map<const std::string*, int32_t> pointer_ids_;
  absl::flat_hash_map<std::string, int32_t> string_ids_;
  int32_t next_id_ = 0;
};

// Payload addresses to small ids in order of first appearance.
class AddressIdMap {
 public:
  int32_t operator[](int64_t address) {
    auto inserted = ids_.emplace(address, next_id_);
    if (inserted.second) ++next_id_;
    return inserted.first->second;
  }

 private:
  absl::flat_hash_map<int64_t, int32_t> ids_;
  int32_t next_id_ = 0;
};

const std::string* SharedEmptyString() {
  static const std::string* const kEmpty = new std::string();
  return kEmpty;
}

void FillRegistry(TraceEventRegistry* registry) {
  // The flags steer the builder: task groups events into one record per call, stream adds input
  // and output traces, and id_data writes a small id for the packet data instead of the event's
  // raw number.
  auto add = [registry](GraphTrace::EventType type, const char* description,
                        bool task, bool stream, bool id_data) {
    (*registry)[type] = TraceEventType(type, description, task, stream, id_data);
  };
  add(GraphTrace::UNKNOWN, "An uninitialized trace-event.", false, false,
      true);
  add(GraphTrace::OPEN, "A call to Calculator::Open.", true, true, true);
  add(GraphTrace::PROCESS, "", true, true, true);
  add(GraphTrace::CLOSE, "A call to Calculator::Close.", true, true, true);
  add(GraphTrace::NOT_READY, "A calculator cannot process packets yet.",
      false, false, true);
  add(GraphTrace::READY_FOR_PROCESS, "A calculator can process packets.",
      false, false, true);
  add(GraphTrace::READY_FOR_CLOSE, "A calculator is done processing packets.",
      false, false, true);
  add(GraphTrace::THROTTLED, "Input is disabled due to max_queue_size.", false,
      false, true);
  add(GraphTrace::UNTHROTTLED, "Input is enabled up to max_queue_size.", false,
      false, true);
  add(GraphTrace::CPU_TASK_USER, "User-time processing packets.", true, true,
      true);
  add(GraphTrace::CPU_TASK_SYSTEM, "System-time processing packets.", true,
      true, true);
  // Task without stream: such events are grouped by call and give it times, but no stream traces.
  add(GraphTrace::GPU_TASK, "GPU-time processing packets.", true, false, true);
  add(GraphTrace::DSP_TASK, "DSP-time processing packets.", true, false, true);
  add(GraphTrace::DRATHO_TASK, "DRATHO-time processing packets.", true, false,
      true);
  add(GraphTrace::GPU_CALIBRATION,
      "A time measured by GPU clock and by CPU clock.", true, false, true);
  // The one row with id_data off, because its event data is a queue size that must be written as
  // it is.
  add(GraphTrace::PACKET_QUEUED, "An input queue size when a packet arrives.",
      true, true, false);
}

}  // namespace

const TraceEventType& TraceEventRegistryRow(const TraceEventRegistry& registry,
                                            GraphTrace::EventType event_type) {
  // The lookup does not insert, so it works on a const registry; a kind without a row gets this
  // shared default.
  static const TraceEventType* const kDefaultRow = new TraceEventType();
  auto it = registry.find(event_type);
  return it != registry.end() ? it->second : *kDefaultRow;
}

class TraceBuilder::Impl {
 public:
  Impl() {
    FillRegistry(&trace_event_registry_);
    // These two lines claim id 0 in each table before any event arrives, for the null stream name
    // and for the zero data address.
    stream_ids_[SharedEmptyString()];
    packet_data_ids_[0];
  }

  TraceEventRegistry* registry() { return &trace_event_registry_; }

  void CreateTrace(const CircularBuffer<TraceEvent>& buffer,
                   absl::Time begin_time, absl::Time end_time,
                   GraphTrace* result) {
    // The indexes below store pointers to elements of this vector, so it must not grow or be
    // reordered until they are cleared.
    std::vector<TraceEvent> snapshot = Snapshot(buffer, begin_time, end_time);
    SetBaseTime(snapshot);
    // The whole window is indexed before any record is built, since a record needs all events of
    // its call and the events that produced its inputs.
    for (const TraceEvent& event : snapshot) {
      if (!Row(event).is_task_event()) continue;
      const TaskId call_id{event.node_id, event.input_ts.Value(),
                           event.event_type};
      const TaskId packet_id{stream_ids_[event.stream_id],
                             event.packet_ts.Value(), event.event_type};
      // If several finish events share a key, the last one in the buffer wins.
      if (event.is_finish) output_events_[packet_id] = &event;
      task_events_[call_id].push_back(&event);
    }
    StartTrace(result);
    absl::flat_hash_set<TaskId, TaskIdHash> built;
    for (const TraceEvent& event : snapshot) {
      if (Row(event).is_task_event()) {
        const TaskId call_id{event.node_id, event.input_ts.Value(),
                             event.event_type};
        // Builds a call at its first event and skips it afterwards: events of calls A, B, A give
        // two records, A then B.
        if (built.insert(call_id).second) {
          BuildCalculatorTrace(task_events_[call_id],
                               result->add_calculator_trace());
        }
      } else {
        BuildEventLog(event, result->add_calculator_trace());
      }
    }
    // Comes after the records because building them can still assign new stream ids.
    AddStreamNames(result);
    // The tables point into the snapshot, which ends here.
    Clear();
  }

  void CreateLog(const CircularBuffer<TraceEvent>& buffer,
                 absl::Time begin_time, absl::Time end_time,
                 GraphTrace* result) {
    std::vector<TraceEvent> snapshot = Snapshot(buffer, begin_time, end_time);
    SetBaseTime(snapshot);
    StartTrace(result);
    for (const TraceEvent& event : snapshot) {
      // Needs neither index, so nothing has to be cleared afterwards.
      BuildEventLog(event, result->add_calculator_trace());
    }
    AddStreamNames(result);
  }

  void Clear() {
    task_events_.clear();
    output_events_.clear();
  }

 private:
  const TraceEventType& Row(const TraceEvent& event) const {
    return TraceEventRegistryRow(trace_event_registry_, event.event_type);
  }

  static std::vector<TraceEvent> Snapshot(
      const CircularBuffer<TraceEvent>& buffer, absl::Time begin_time,
      absl::Time end_time) {
    std::vector<TraceEvent> snapshot;
    snapshot.reserve(10000);
    // The end is read once, so events logged during the copy do not extend the loop.
    const uint32_t end = buffer.current();
    const uint32_t capacity = static_cast<uint32_t>(buffer.capacity());
    // With capacity 20000 and 25000 events written, reading starts at 5000; with 300 written it
    // starts at 0. The comparison keeps the unsigned subtraction from wrapping.
    for (uint32_t i = end > capacity ? end - capacity : 0; i < end; ++i) {
      TraceEvent event = buffer.GetAbsolute(i);
      // The window is half-open, so adjacent windows that share a boundary do not both take an
      // event lying on it.
      if (event.event_time >= begin_time && event.event_time < end_time) {
        snapshot.push_back(event);
      }
    }
    return snapshot;
  }

  // The first trace ever built fixes both bases; an empty first window
  // leaves them at 0.
  void SetBaseTime(const std::vector<TraceEvent>& snapshot) {
    if (base_time_ != kUnsetBase) return;
    for (const TraceEvent& event : snapshot) {
      // Special timestamps are left out because they would drag the base to an extreme. With input
      // 1000 and packet 1033 the base is 1000, and the packet is later written as 33.
      if (!event.input_ts.IsSpecialValue()) {
        base_ts_ = std::min(base_ts_, event.input_ts.Value());
      }
      if (!event.packet_ts.IsSpecialValue()) {
        base_ts_ = std::min(base_ts_, event.packet_ts.Value());
      }
      base_time_ = std::min(base_time_, absl::ToUnixMicros(event.event_time));
    }
    // Also reached when the window has events but all their timestamps are special.
    if (base_ts_ == kUnsetBase) base_ts_ = 0;
    if (base_time_ == kUnsetBase) base_time_ = 0;
  }

  void StartTrace(GraphTrace* result) {
    // Drops whatever the caller's message held before.
    result->Clear();
    result->set_base_time(base_time_);
    result->set_base_timestamp(base_ts_);
  }

  void AddStreamNames(GraphTrace* result) {
    std::vector<const std::string*> names(stream_ids_.map().size());
    for (const auto& entry : stream_ids_.map()) {
      // The id is the position in the list, so a reader can use stream_id as an index into
      // stream_name. All names known to the builder are listed, including streams without events
      // in this window.
      names[entry.second] = &entry.first;
    }
    for (const std::string* name : names) result->add_stream_name(*name);
  }

  int64_t RelativeTime(absl::Time time) const {
    return Subtract(absl::ToUnixMicros(time), base_time_);
  }
  int64_t RelativeTimestamp(Timestamp ts) const {
    return Subtract(ts.Value(), base_ts_);
  }

  void BuildStreamTrace(const TraceEvent& event,
                        GraphTrace::StreamTrace* stream_trace) {
    stream_trace->set_stream_id(stream_ids_[event.stream_id]);
    stream_trace->set_packet_timestamp(RelativeTimestamp(event.packet_ts));
    if (Row(event).id_event_data()) {
      stream_trace->set_event_data(packet_data_ids_[event.packet_data_id]);
    } else {
      stream_trace->set_event_data(event.event_data);
    }
  }

  const TraceEvent* FindOutputEvent(const TraceEvent& event) {
    // Finds the event in which an upstream call emitted the packet now being consumed, by stream,
    // packet timestamp and kind. Null when that event lies outside the window or had another kind,
    // such as a packet emitted in OPEN and consumed in PROCESS.
    const TaskId packet_id{stream_ids_[event.stream_id],
                           event.packet_ts.Value(), event.event_type};
    auto it = output_events_.find(packet_id);
    return it == output_events_.end() ? nullptr : it->second;
  }

  void BuildCalculatorTrace(const std::vector<const TraceEvent*>& events,
                            GraphTrace::CalculatorTrace* record) {
    // Infinite future means that no such event was seen; the fields are then left absent at the
    // end.
    absl::Time start = absl::InfiniteFuture();
    absl::Time finish = absl::InfiniteFuture();
    for (const TraceEvent* event : events) {
      // A fresh record still reads UNKNOWN, so the first event of the call supplies the shared
      // fields, including the thread id.
      if (record->event_type() == GraphTrace::UNKNOWN) {
        record->set_node_id(event->node_id);
        record->set_event_type(event->event_type);
        if (event->input_ts != Timestamp::Unset()) {
          record->set_input_timestamp(RelativeTimestamp(event->input_ts));
        }
        record->set_thread_id(event->thread_id);
      }
      if (event->is_finish) {
        // Keeps the earliest finish event: finishes at 40 and 45 give 40.
        finish = std::min(finish, event->event_time);
      } else {
        start = std::min(start, event->event_time);
      }
      if (!Row(*event).is_stream_event()) continue;
      if (event->is_finish) {
        GraphTrace::StreamTrace* output = record->add_output_trace();
        output->set_stream_id(stream_ids_[event->stream_id]);
        output->set_packet_timestamp(RelativeTimestamp(event->packet_ts));
      } else {
        GraphTrace::StreamTrace* input = record->add_input_trace();
        BuildStreamTrace(*event, input);
        // An input spans the packet's way to this call: emitted upstream at 100 and consumed at
        // 130, it gets start 100 and finish 130. Without a known producer only the finish is set.
        input->set_finish_time(RelativeTime(event->event_time));
        const TraceEvent* produced = FindOutputEvent(*event);
        if (produced != nullptr) {
          input->set_start_time(RelativeTime(produced->event_time));
        }
      }
    }
    if (finish != absl::InfiniteFuture()) {
      record->set_finish_time(RelativeTime(finish));
    }
    if (start != absl::InfiniteFuture()) {
      record->set_start_time(RelativeTime(start));
    }
  }

  void BuildEventLog(const TraceEvent& event,
                     GraphTrace::CalculatorTrace* record) {
    if (event.is_finish) {
      record->set_finish_time(RelativeTime(event.event_time));
    } else {
      record->set_start_time(RelativeTime(event.event_time));
    }
    record->set_node_id(event.node_id);
    record->set_event_type(event.event_type);
    if (event.input_ts != Timestamp::Unset()) {
      record->set_input_timestamp(RelativeTimestamp(event.input_ts));
    }
    record->set_thread_id(event.thread_id);
    // Without a stream name no stream trace is added; otherwise the event would appear to belong
    // to stream id 0.
    if (Row(event).is_stream_event() && event.stream_id != nullptr) {
      BuildStreamTrace(event, event.is_finish ? record->add_output_trace()
                                              : record->add_input_trace());
    }
  }

  // Both indexes point into the snapshot of the trace being built, so they must be emptied before
  // it is destroyed.
  absl::flat_hash_map<TaskId, std::vector<const TraceEvent*>, TaskIdHash>
      task_events_;
  absl::flat_hash_map<TaskId, const TraceEvent*, TaskIdHash> output_events_;
  StringIdMap stream_ids_;
  AddressIdMap packet_data_ids_;
  int64_t base_ts_ = kUnsetBase;
  int64_t base_time_ = kUnsetBase;
  TraceEventRegistry trace_event_registry_;
};

TraceBuilder::TraceBuilder() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as destroying a unique_ptr to it requires.
TraceBuilder::~TraceBuilder() = default;

TraceEventRegistry* TraceBuilder::trace_event_registry() {
  return impl_->registry();
}

void TraceBuilder::CreateTrace(const CircularBuffer<TraceEvent>& buffer,
                               absl::Time begin_time, absl::Time end_time,
                               GraphTrace* result) {
  impl_->CreateTrace(buffer, begin_time, end_time, result);
}

void TraceBuilder::CreateLog(const CircularBuffer<TraceEvent>& buffer,
                             absl::Time begin_time, absl::Time end_time,
                             GraphTrace* result) {
  impl_->CreateLog(buffer, begin_time, end_time, result);
}

Timestamp TraceBuilder::TimestampAfter(
    const CircularBuffer<TraceEvent>& buffer, absl::Time begin_time) {
  Timestamp max_ts = Timestamp::Min();
  const uint32_t end = buffer.current();
  const uint32_t capacity = static_cast<uint32_t>(buffer.capacity());
  for (uint32_t i = end > capacity ? end - capacity : 0; i < end; ++i) {
    const TraceEvent event = buffer.GetAbsolute(i);
    // Stops at the first event at or after begin_time, and slots beyond it are not examined even
    // if their time is earlier. Input timestamps 10, 20 and 15 before that point give 21; with no
    // earlier event the result is one past Timestamp::Min().
    if (event.event_time >= begin_time) break;
    max_ts = std::max(max_ts, event.input_ts);
  }
  return max_ts + TimestampDiff(1);
}

void TraceBuilder::Clear() { impl_->Clear(); }

}  // namespace plenthar
