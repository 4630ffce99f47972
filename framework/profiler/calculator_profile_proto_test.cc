/*
 * Pins the wire bytes, enum handling and merge rules of the profile messages. The expected bytes
 * are spelled out by hand and compared as hex text, so a changed field number, default or enum
 * value shows up as a readable difference. Each test builds its own messages and shares no state
 * with the others.
 */
#include <string>

#include "framework/profiler/calculator_profile.pb.h"
#include "framework/test_wire_bytes.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;

TEST(TimeHistogramTest, DefaultsAndCounts) {
  TimeHistogram empty;
  EXPECT_EQ(empty.interval_size_usec(), 1000000);
  EXPECT_EQ(empty.num_intervals(), 1);
  EXPECT_EQ(empty.SerializeAsString(), "");

  TimeHistogram h;
  h.set_total_usec(0);  // explicitly set zero is written
  h.add_count(1);
  h.add_count(0);
  h.add_count(300);
  // Tag 0x08 is field 1, and 0x20 is field 4 as a varint, repeated for each count. 300 takes two
  // bytes, low seven bits first: 0xAC 0x02 is 44 + 2 * 128.
  const std::string unpacked =
      Bytes({0x08, 0x00, 0x20, 0x01, 0x20, 0x00, 0x20, 0xAC, 0x02});
  EXPECT_EQ(Hex(h.SerializeAsString()), Hex(unpacked));

  // The packed form reads as the same list.
  TimeHistogram packed;
  // Tag 0x22 is field 4 with a length: its four bytes hold 1, 0 and the two-byte 300.
  ASSERT_TRUE(packed.ParseFromString(
      Bytes({0x08, 0x00, 0x22, 0x04, 0x01, 0x00, 0xAC, 0x02})));
  EXPECT_EQ(Hex(packed.SerializeAsString()), Hex(unpacked));
}

TEST(GraphTraceTest, CalculatorTraceWireForm) {
  GraphTrace::CalculatorTrace trace;
  trace.set_node_id(-1);
  trace.set_event_type(GraphTrace::PACKET_QUEUED);
  // A negative node id is sign-extended to 64 bits, so -1 takes ten varint bytes after its tag.
  EXPECT_EQ(Hex(trace.SerializeAsString()),
            Hex(Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0x01, 0x18, 0x0F})));

  // An event type beyond the enum is kept as an unknown field.
  GraphTrace::CalculatorTrace unknown_type;
  ASSERT_TRUE(unknown_type.ParseFromString(Bytes({0x18, 0x10})));
  EXPECT_FALSE(unknown_type.has_event_type());
  EXPECT_EQ(Hex(unknown_type.SerializeAsString()), "18 10");

  EXPECT_EQ(GraphTrace::EventType_Name(GraphTrace::DRATHO_TASK), "DRATHO_TASK");
  EXPECT_EQ(GraphTrace_EventType_Name(static_cast<GraphTrace_EventType>(16)),
            "");
  GraphTrace_EventType parsed;
  ASSERT_TRUE(GraphTrace_EventType_Parse("READY_FOR_CLOSE", &parsed));
  EXPECT_EQ(parsed, 6);
  EXPECT_TRUE(GraphTrace_EventType_IsValid(15));
  EXPECT_FALSE(GraphTrace_EventType_IsValid(16));
}

TEST(GraphProfileTest, MergeConcatenatesAndMergesConfig) {
  GraphProfile a;
  a.add_graph_trace()->set_base_time(1);
  a.add_calculator_profiles()->set_name("x");
  a.mutable_config()->add_node()->set_name("n1");

  GraphProfile b;
  b.add_graph_trace()->set_base_time(2);
  b.add_calculator_profiles()->set_name("y");
  b.mutable_config()->add_node()->set_name("n2");

  // Repeated fields append, and the singular config merges field by field, so its nodes append
  // too.
  a.MergeFrom(b);
  ASSERT_EQ(a.graph_trace_size(), 2);
  EXPECT_EQ(a.graph_trace(1).base_time(), 2);
  ASSERT_EQ(a.calculator_profiles_size(), 2);
  EXPECT_EQ(a.calculator_profiles(1).name(), "y");
  ASSERT_EQ(a.config().node_size(), 2);
  EXPECT_EQ(a.config().node(1).name(), "n2");

  // The configuration is field 3 and round-trips inside the profile.
  GraphProfile only_config;
  only_config.mutable_config()->set_package("p");
  // The inner tag 0x9A 0x01 is 26 + 128 = 154, which is field 19 with a length.
  EXPECT_EQ(Hex(only_config.SerializeAsString()),
            Hex(Record(3, Bytes({0x9A, 0x01, 0x01, 'p'}))));
}

}  // namespace
}  // namespace ostrevin
