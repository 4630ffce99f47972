// TraceEvent: one event of a graph run as the scheduler, the nodes and the
// stream handlers report it to the graph profiler.

#ifndef FRAMEWORK_PROFILER_TRACE_EVENT_H_
#define FRAMEWORK_PROFILER_TRACE_EVENT_H_

#include <cstdint>
#include <string>

#include "absl/time/time.h"
#include "framework/packet.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/timestamp.h"

namespace plenthar {

struct TraceEvent {
  using EventType = ostrevin::GraphTrace::EventType;

  explicit TraceEvent(EventType event_type) : event_type(event_type) {}

  TraceEvent& set_event_time(absl::Time time) {
    event_time = time;
    return *this;
  }
  TraceEvent& set_finished(bool finished) {
    is_finished = finished;
    return *this;
  }
  TraceEvent& set_node_id(int id) {
    node_id = id;
    return *this;
  }
  TraceEvent& set_input_ts(Timestamp timestamp) {
    input_ts = timestamp;
    return *this;
  }
  TraceEvent& set_packet_ts(Timestamp timestamp) {
    packet_ts = timestamp;
    return *this;
  }
  // Points at the stream's name, which outlives the event.
  TraceEvent& set_stream_id(const std::string* id) {
    stream_id = id;
    return *this;
  }
  TraceEvent& set_event_data(int data) {
    event_data = data;
    return *this;
  }
  // Identifies the packet's payload; 0 for an empty packet.
  TraceEvent& set_packet_data_id(const Packet* packet) {
    packet_data_id = packet == nullptr
                         ? 0
                         : reinterpret_cast<uintptr_t>(
                               packet_internal::GetHolder(*packet));
    return *this;
  }

  absl::Time event_time = absl::UnixEpoch();
  EventType event_type;
  bool is_finished = false;
  Timestamp input_ts = Timestamp::Unset();
  Timestamp packet_ts = Timestamp::Unset();
  int node_id = -1;
  const std::string* stream_id = nullptr;
  int event_data = 0;
  uintptr_t packet_data_id = 0;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_TRACE_EVENT_H_
