// TraceEvent: one event of a graph run as the scheduler, the nodes, the
// stream handlers and the GL timer report it to the graph profiler. A small
// fixed-size record copied by value into the tracer's ring.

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
  static constexpr EventType UNKNOWN = ostrevin::GraphTrace::UNKNOWN;
  static constexpr EventType OPEN = ostrevin::GraphTrace::OPEN;
  static constexpr EventType PROCESS = ostrevin::GraphTrace::PROCESS;
  static constexpr EventType CLOSE = ostrevin::GraphTrace::CLOSE;
  static constexpr EventType NOT_READY = ostrevin::GraphTrace::NOT_READY;
  static constexpr EventType READY_FOR_PROCESS =
      ostrevin::GraphTrace::READY_FOR_PROCESS;
  static constexpr EventType READY_FOR_CLOSE =
      ostrevin::GraphTrace::READY_FOR_CLOSE;
  static constexpr EventType THROTTLED = ostrevin::GraphTrace::THROTTLED;
  static constexpr EventType UNTHROTTLED = ostrevin::GraphTrace::UNTHROTTLED;
  static constexpr EventType CPU_TASK_USER =
      ostrevin::GraphTrace::CPU_TASK_USER;
  static constexpr EventType CPU_TASK_SYSTEM =
      ostrevin::GraphTrace::CPU_TASK_SYSTEM;
  static constexpr EventType GPU_TASK = ostrevin::GraphTrace::GPU_TASK;
  static constexpr EventType DSP_TASK = ostrevin::GraphTrace::DSP_TASK;
  static constexpr EventType DRATHO_TASK = ostrevin::GraphTrace::DRATHO_TASK;
  static constexpr EventType GPU_CALIBRATION =
      ostrevin::GraphTrace::GPU_CALIBRATION;
  static constexpr EventType PACKET_QUEUED =
      ostrevin::GraphTrace::PACKET_QUEUED;

  // The ring is filled with default events before anything is logged.
  TraceEvent() : TraceEvent(UNKNOWN) {}
  explicit TraceEvent(EventType event_type) : event_type(event_type) {}

  TraceEvent& set_event_time(absl::Time time) {
    event_time = time;
    return *this;
  }
  TraceEvent& set_finished(bool finished) {
    is_finish = finished;
    return *this;
  }
  TraceEvent& set_node_id(int32_t id) {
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
  // A number the event carries instead of a payload, such as a queue size.
  TraceEvent& set_event_data(int64_t data) {
    event_data = data;
    return *this;
  }
  // Identifies the packet's payload; 0 for an empty packet. Every copy of a
  // packet shares it.
  TraceEvent& set_packet_data_id(const Packet* packet) {
    packet_data_id = packet == nullptr
                         ? 0
                         : static_cast<int64_t>(reinterpret_cast<uintptr_t>(
                               packet_internal::GetHolder(*packet)));
    return *this;
  }

  absl::Time event_time = absl::UnixEpoch();
  EventType event_type;
  bool is_finish = false;
  Timestamp input_ts = Timestamp::Unset();
  Timestamp packet_ts = Timestamp::Unset();
  int32_t node_id = -1;
  const std::string* stream_id = nullptr;
  // Filled by the tracer with the logging thread's small id.
  int32_t thread_id = 0;
  int64_t packet_data_id = 0;
  int64_t event_data = 0;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_TRACE_EVENT_H_
