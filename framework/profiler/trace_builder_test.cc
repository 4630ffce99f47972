// The trace builder over hand-made events: grouping of calculator calls,
// producer links, stable ids and bases, the event log, and the tracer's
// registry switches.

#include "framework/profiler/trace_builder.h"

#include <string>
#include <thread>
#include <vector>

#include "absl/time/time.h"
#include "framework/profiler/graph_tracer.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;

// Whole microseconds survive the conversion to Unix microseconds exactly, and a value far from
// zero keeps a base of kT0 distinct from a base of 0.
const absl::Time kT0 = absl::FromUnixMicros(1700000000000000);

absl::Time At(int64_t usec) { return kT0 + absl::Microseconds(usec); }

// The payload number goes straight into packet_data_id because there is no real Packet here, and
// one ts serves as both input and packet timestamp. event_data stays 0 unless a test sets it.
TraceEvent Event(GraphTrace::EventType type, int node, bool finish,
                 const std::string* stream, int64_t ts, int64_t usec,
                 int64_t payload) {
  TraceEvent event(type);
  event.set_event_time(At(usec))
      .set_finished(finish)
      .set_node_id(node)
      .set_stream_id(stream)
      .set_input_ts(Timestamp(ts))
      .set_packet_ts(Timestamp(ts));
  event.packet_data_id = payload;
  return event;
}

class TraceBuilderTest : public ::testing::Test {
 protected:
  // Bypasses the tracer and its registry switches, so the test alone decides event times and
  // logging order.
  void Log(const TraceEvent& event) { buffer_.push_back(event); }

  // Two producers emit on "a" and "b"; node 2 consumes both and emits "c".
  void LogTwoIntoOne(int64_t ts, int64_t at) {
    Log(Event(GraphTrace::PROCESS, 0, true, &a_, ts, at + 0, 0xA0 + ts));
    Log(Event(GraphTrace::PROCESS, 1, true, &b_, ts, at + 1, 0xB0 + ts));
    // Each input event repeats the stream, timestamp and payload of a producer's finish event, so
    // the builder can match the two. The payloads within one run differ: for ts 100 they are 260,
    // 276 and 292.
    Log(Event(GraphTrace::PROCESS, 2, false, &a_, ts, at + 5, 0xA0 + ts));
    Log(Event(GraphTrace::PROCESS, 2, false, &b_, ts, at + 5, 0xB0 + ts));
    Log(Event(GraphTrace::PROCESS, 2, true, &c_, ts, at + 9, 0xC0 + ts));
  }

  CircularBuffer<TraceEvent> buffer_{100, 0.25};
  TraceBuilder builder_;
  // Events hold pointers to these names, so the strings must outlive the reading of the ring.
  const std::string a_ = "a", b_ = "b", c_ = "c";
};

TEST_F(TraceBuilderTest, CallConsumingTwoAndProducingOne) {
  LogTwoIntoOne(/*ts=*/100, /*at=*/0);
  GraphTrace trace;
  // Five events give three records: each producer's finish event stands alone, while node 2's two
  // inputs and one output merge into one call. The window's end is exclusive, and 10 still takes
  // in the finish at 9.
  builder_.CreateTrace(buffer_, At(0), At(10), &trace);
  EXPECT_EQ(trace.base_time(), absl::ToUnixMicros(kT0));
  EXPECT_EQ(trace.base_timestamp(), 100);
  EXPECT_THAT(trace.stream_name(), ElementsAre("", "a", "b", "c"));
  ASSERT_EQ(trace.calculator_trace_size(), 3);

  const GraphTrace::CalculatorTrace& producer = trace.calculator_trace(1);
  EXPECT_EQ(producer.node_id(), 1);
  EXPECT_EQ(producer.finish_time(), 1);
  EXPECT_FALSE(producer.has_start_time());
  ASSERT_EQ(producer.output_trace_size(), 1);
  EXPECT_EQ(producer.output_trace(0).stream_id(), 2);

  const GraphTrace::CalculatorTrace& call = trace.calculator_trace(2);
  EXPECT_EQ(call.node_id(), 2);
  EXPECT_EQ(call.event_type(), GraphTrace::PROCESS);
  EXPECT_EQ(call.input_timestamp(), 0);
  EXPECT_EQ(call.start_time(), 5);
  EXPECT_EQ(call.finish_time(), 9);
  ASSERT_EQ(call.input_trace_size(), 2);
  for (int i = 0; i < 2; ++i) {
    const GraphTrace::StreamTrace& input = call.input_trace(i);
    EXPECT_EQ(input.stream_id(), i + 1);
    EXPECT_EQ(input.start_time(), i);  // when its producer emitted it
    EXPECT_EQ(input.finish_time(), 5);
    EXPECT_EQ(input.packet_timestamp(), 0);
    EXPECT_EQ(input.event_data(), i + 1);  // payloads numbered by first sight
  }
  ASSERT_EQ(call.output_trace_size(), 1);
  EXPECT_EQ(call.output_trace(0).stream_id(), 3);
  EXPECT_EQ(call.output_trace(0).packet_timestamp(), 0);
  EXPECT_FALSE(call.output_trace(0).has_start_time());

  // A later window keeps the bases and the ids; producers before the window
  // leave the consumer's inputs without a production time.
  LogTwoIntoOne(/*ts=*/200, /*at=*/100);
  GraphTrace later;
  // Starting at 102 cuts off the producers at 100 and 101 but keeps node 2's events at 105 and
  // 109, hence the single record.
  builder_.CreateTrace(buffer_, At(102), At(200), &later);
  EXPECT_EQ(later.base_time(), trace.base_time());
  EXPECT_EQ(later.base_timestamp(), 100);
  EXPECT_THAT(later.stream_name(), ElementsAre("", "a", "b", "c"));
  ASSERT_EQ(later.calculator_trace_size(), 1);
  const GraphTrace::CalculatorTrace& late_call = later.calculator_trace(0);
  EXPECT_EQ(late_call.input_timestamp(), 100);
  ASSERT_EQ(late_call.input_trace_size(), 2);
  EXPECT_FALSE(late_call.input_trace(0).has_start_time());
  EXPECT_EQ(late_call.input_trace(0).finish_time(), 105);
  // The inputs on a and b took payload ids 1 and 2 in the first trace, so the new payload on a
  // gets 3. The expected value also shows that the output on c used up no id.
  EXPECT_EQ(late_call.input_trace(0).event_data(), 3);
}

TEST_F(TraceBuilderTest, EventLogHasOneRecordPerEvent) {
  LogTwoIntoOne(/*ts=*/7, /*at=*/0);
  // Logged last but stamped 3, before node 2's other events, to show that records follow logging
  // order and not time. The null stream leaves it without a stream trace.
  Log(Event(GraphTrace::READY_FOR_PROCESS, 2, false, nullptr, 7, 3, 0));
  GraphTrace log;
  builder_.CreateLog(buffer_, At(0), At(10), &log);
  ASSERT_EQ(log.calculator_trace_size(), 6);
  for (const auto& record : log.calculator_trace()) {
    EXPECT_NE(record.has_start_time(), record.has_finish_time());
    EXPECT_EQ(record.input_trace_size() + record.output_trace_size(),
              record.event_type() == GraphTrace::READY_FOR_PROCESS ? 0 : 1);
  }
  // The log is this builder's first output and fixes the base at kT0 itself, so times read as
  // plain offsets.
  EXPECT_EQ(log.calculator_trace(2).start_time(), 5);
  EXPECT_EQ(log.calculator_trace(4).finish_time(), 9);
  EXPECT_EQ(log.calculator_trace(5).start_time(), 3);

  // Events that are not calls get one record each in the grouped form too,
  // in logging order.
  GraphTrace trace;
  builder_.CreateTrace(buffer_, At(0), At(10), &trace);
  ASSERT_EQ(trace.calculator_trace_size(), 4);
  EXPECT_EQ(trace.calculator_trace(3).event_type(),
            GraphTrace::READY_FOR_PROCESS);
}

TEST_F(TraceBuilderTest, EventDataIsQueueSizeOrPayloadId) {
  // Carries both a payload and a number. As the second payload seen it would get id 2, so reading
  // back 5 shows that the queue size is written unchanged.
  TraceEvent queued = Event(GraphTrace::PACKET_QUEUED, 1, false, &a_, 3, 1,
                            /*payload=*/0x1234);
  queued.set_event_data(5);
  Log(Event(GraphTrace::OPEN, 1, false, &a_, 3, 0, /*payload=*/0x5678));
  Log(queued);
  GraphTrace log;
  builder_.CreateLog(buffer_, At(0), At(10), &log);
  ASSERT_EQ(log.calculator_trace_size(), 2);
  EXPECT_EQ(log.calculator_trace(0).input_trace(0).event_data(), 1);
  EXPECT_EQ(log.calculator_trace(1).input_trace(0).event_data(), 5);
}

TEST_F(TraceBuilderTest, EmptyFirstWindowFixesZeroBases) {
  LogTwoIntoOne(/*ts=*/7, /*at=*/50);
  GraphTrace empty;
  // A window without events still fixes both bases, at 0. The next trace therefore reports full
  // Unix microseconds and the raw timestamp 7 instead of offsets.
  builder_.CreateTrace(buffer_, At(0), At(10), &empty);
  EXPECT_EQ(empty.calculator_trace_size(), 0);
  EXPECT_EQ(empty.base_time(), 0);
  EXPECT_THAT(empty.stream_name(), ElementsAre(""));
  GraphTrace trace;
  builder_.CreateTrace(buffer_, At(0), At(100), &trace);
  EXPECT_EQ(trace.base_time(), 0);
  EXPECT_EQ(trace.calculator_trace(0).finish_time(),
            absl::ToUnixMicros(At(50)));
  EXPECT_EQ(trace.calculator_trace(0).input_timestamp(), 7);

  // The timestamp after every input timestamp logged before a time.
  EXPECT_EQ(TraceBuilder::TimestampAfter(buffer_, At(0)),
            Timestamp::Min() + TimestampDiff(1));
  EXPECT_EQ(TraceBuilder::TimestampAfter(buffer_, At(100)), Timestamp(8));
}

TEST(GraphTracerTest, DisabledKindsAndIntervals) {
  ostrevin::ProfilerConfig config;
  config.add_trace_event_types_disabled(GraphTrace::PACKET_QUEUED);
  // Disabling has to work without an existing row: kind 40 is dropped below, while kind 41, which
  // the config leaves alone, is logged.
  config.add_trace_event_types_disabled(40);  // a kind without a row
  GraphTracer tracer(config);
  EXPECT_EQ(tracer.GetTraceLogInterval(), absl::Milliseconds(500));
  EXPECT_EQ(tracer.GetTraceLogCapacity(), 20000);
  EXPECT_FALSE(TraceEventRegistryRow(*tracer.trace_event_registry(),
                                     GraphTrace::PACKET_QUEUED)
                   .enabled());
  tracer.LogEvent(TraceEvent(GraphTrace::PACKET_QUEUED));
  tracer.LogEvent(TraceEvent(static_cast<GraphTrace::EventType>(40)));
  tracer.LogEvent(TraceEvent(GraphTrace::NOT_READY));
  tracer.LogEvent(TraceEvent(static_cast<GraphTrace::EventType>(41)));
  const CircularBuffer<TraceEvent>& buffer = *tracer.GetTraceBuffer();
  ASSERT_EQ(buffer.current(), 2u);
  EXPECT_EQ(buffer.GetAbsolute(0).event_type, GraphTrace::NOT_READY);
  EXPECT_EQ(buffer.GetAbsolute(1).event_type, 41);
  EXPECT_EQ(buffer.GetAbsolute(0).thread_id, GraphTracer::GetCurrentThreadId());

  ostrevin::ProfilerConfig set;
  set.set_trace_log_write_interval_usec(-1);
  set.set_trace_buffer_capacity(8);
  GraphTracer small(set);
  // A negative interval is passed through, unlike a negative capacity. The ring gets a quarter
  // more slots than the capacity: 8 gives 10, and 20000 gives 25000.
  EXPECT_EQ(small.GetTraceLogInterval(), absl::Microseconds(-1));
  EXPECT_EQ(small.GetTraceBuffer()->buffer_size(), 10u);

  // A negative capacity reads as the default instead of a huge ring.
  ostrevin::ProfilerConfig negative;
  negative.set_trace_buffer_capacity(-5);
  GraphTracer fallback(negative);
  EXPECT_EQ(fallback.GetTraceLogCapacity(), 20000);
  EXPECT_EQ(fallback.GetTraceBuffer()->buffer_size(), 25000u);
}

TEST(GraphTracerTest, ThreadsGetDistinctIds) {
  int32_t ids[2];
  std::thread first([&] { ids[0] = GraphTracer::GetCurrentThreadId(); });
  std::thread second([&] { ids[1] = GraphTracer::GetCurrentThreadId(); });
  first.join();
  second.join();
  // The first thread may have ended before the second asks for its id, so an id must not be reused
  // once its thread is gone.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[0], GraphTracer::GetCurrentThreadId());
}

}  // namespace
}  // namespace plenthar
