// Wire-format tests of the graph configuration messages and the options
// holders. Expected bytes are spelled out by hand so that a wrong field number,
// presence rule or default in a schema shows up as a byte difference.

#include <functional>
#include <string>
#include <vector>

#include "framework/calculator.pb.h"
#include "framework/calculator_options.pb.h"
#include "framework/ostrevin_options.pb.h"
#include "framework/packet_factory.pb.h"
#include "framework/packet_generator.pb.h"
#include "framework/status_handler.pb.h"
#include "framework/stream_handler.pb.h"
#include "framework/stream_handler/default_input_stream_handler.pb.h"
#include "framework/test_wire_bytes.h"
#include "framework/thread_pool_executor.pb.h"
#include "google/protobuf/stubs/logging.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;
using ::ostrevin::testing::Tag;
using ::ostrevin::testing::Varint;

// Ten-byte varint of -1 as an int32 field writes it.
std::string MinusOne() {
  // An int32 is sign-extended to 64 bits before encoding, so -1 is 64 one-bits. Nine groups of
  // seven bits take 63 of them, each with the continuation bit set (0xFF), and the last byte
  // carries the remaining bit (0x01).
  return Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
}

// Must match the default declared in the schema, because HandlerConfigTest compares the getter of
// an unset field against it. It has 25 characters, which is the 0x19 length byte spelled out in
// HandlerConfigWireTest.
const char kDefaultHandler[] = "DefaultInputStreamHandler";

// The message type is hidden behind the std::function, so one struct serves every message. The
// compiler therefore does not check that the type given to Build matches the one given to
// ExpectWireRoundTrip; keep the two the same.
struct WireCase {
  const char* what;
  std::function<std::string()> serialize;  // builds a message, serialises it
  std::string expected;
};

// M has to be named at each call, since it cannot be deduced from a lambda that still needs
// converting to std::function.
template <typename M>
std::function<std::string()> Build(std::function<void(M*)> fill) {
  // Captured by copy because the parameter is gone by the time the returned function runs. The
  // message is created on each call, so no state passes from one case to another.
  return [fill] {
    M m;
    fill(&m);
    return m.SerializeAsString();
  };
}

// Serialising gives the expected bytes, and those bytes parse back to a
// message that serialises to the same bytes.
template <typename M>
void ExpectWireRoundTrip(const std::vector<WireCase>& cases) {
  for (const WireCase& c : cases) {
    // The table loops over many cases on the same lines, so this label is what tells a failing
    // case from the others.
    SCOPED_TRACE(c.what);
    const std::string bytes = c.serialize();
    EXPECT_EQ(Hex(bytes), Hex(c.expected));
    M parsed;
    // Parses the hand-written bytes, not the serialised ones, so the reading side is checked
    // independently of the writing side. A failure here returns from this helper and skips its
    // remaining cases, but the calling test goes on.
    ASSERT_TRUE(parsed.ParseFromString(c.expected));
    EXPECT_EQ(Hex(parsed.SerializeAsString()), Hex(c.expected));
  }
}

// A key is (field number << 3) | wire type, itself a varint. For example num_threads is field 8 as
// a varint, 8 * 8 + 0 = 0x40, and the graph options are field 1001 with a length, 1001 * 8 + 2 =
// 8010, written as CA 3E. Scalars equal to zero, false or empty leave no bytes, while elements of
// repeated fields are written even when empty.
TEST(CalculatorGraphConfigWireTest, SerialisesPresentFieldsOnly) {
  using Config = CalculatorGraphConfig;
  // The inner part of the last case: the handler's own field 1, which is then wrapped as field 12
  // of the graph.
  const std::string handler_name = Record(1, kDefaultHandler);
  ExpectWireRoundTrip<Config>({
      {"empty configuration", Build<Config>([](Config*) {}), ""},
      {"num_threads -1",
       Build<Config>([](Config* c) { c->set_num_threads(-1); }),
       Bytes({0x40}) + MinusOne()},
      {"max_queue_size -1",
       Build<Config>([](Config* c) { c->set_max_queue_size(-1); }),
       Bytes({0x58}) + MinusOne()},
      {"fail_on_deadlock false",
       Build<Config>([](Config* c) { c->set_fail_on_deadlock(false); }), ""},
      {"fail_on_deadlock true",
       Build<Config>([](Config* c) { c->set_fail_on_deadlock(true); }),
       Bytes({0xA8, 0x01, 0x01})},
      {"empty graph input stream",
       Build<Config>([](Config* c) { c->add_input_stream(""); }),
       Bytes({0x52, 0x00})},
      {"empty package is not written",
       Build<Config>([](Config* c) { c->set_package(""); }), ""},
      {"sub-message present once touched, even empty",
       Build<Config>([](Config* c) {
         // Calling the mutable accessor is enough to create the sub-message. Each is then written
         // as its key and a zero length: 62 00 for field 12, 92 01 00 for field 18 and CA 3E 00
         // for field 1001.
         c->mutable_options();
         c->mutable_profiler_config();
         c->mutable_input_stream_handler();
       }),
       Bytes({0x62, 0x00, 0x92, 0x01, 0x00, 0xCA, 0x3E, 0x00})},
      {"node named a",
       Build<Config>([](Config* c) { c->add_node()->set_name("a"); }),
       Bytes({0x0A, 0x03, 0x0A, 0x01, 0x61})},
      {"fields in ascending number whatever the order of setting",
       Build<Config>([](Config* c) {
         // The setters run from the highest field number to the lowest (1001, 20, 19, 17, 16, 15,
         // 14, 9, 8, 7, 6, 1), so output in setting order would be the exact reverse of the
         // expected bytes.
         c->mutable_options();
         c->set_type("T");
         c->set_package("p");
         c->add_output_side_packet("o");
         c->add_input_side_packet("i");
         c->add_output_stream("s");
         c->add_executor()->set_name("e");
         c->add_status_handler();
         c->set_num_threads(3);
         c->add_packet_generator();
         c->add_packet_factory();
         c->add_node();
       }),
       Bytes({0x0A, 0x00, 0x32, 0x00, 0x3A, 0x00, 0x40, 0x03, 0x4A, 0x00,
              0x72, 0x03, 0x0A, 0x01, 'e', 0x7A, 0x01, 's', 0x82, 0x01, 0x01,
              'i', 0x8A, 0x01, 0x01, 'o', 0x9A, 0x01, 0x01, 'p', 0xA2, 0x01,
              0x01, 'T', 0xCA, 0x3E, 0x00})},
      {"graph-wide handler set to its default name is written",
       Build<Config>([](Config* c) {
         // Unlike the package above, the handler name tracks presence: setting it counts, even to
         // the value an unset field would return.
         c->mutable_input_stream_handler()->set_input_stream_handler(
             kDefaultHandler);
       }),
       Record(12, handler_name)},
  });
}

// Keys above field 15 need two bytes: max_in_flight is field 16, 16 * 8 = 128, written as 80 01,
// and external_input is field 1005, 1005 * 8 + 2 = 8042, written as EA 3E.
TEST(CalculatorGraphConfigWireTest, NodeFields) {
  using Node = CalculatorGraphConfig::Node;
  ExpectWireRoundTrip<Node>({
      {"name only", Build<Node>([](Node* n) { n->set_name("a"); }),
       Bytes({0x0A, 0x01, 0x61})},
      {"source_layer -1",
       Build<Node>([](Node* n) { n->set_source_layer(-1); }),
       Bytes({0x48}) + MinusOne()},
      {"buffer_size_hint and max_in_flight",
       Build<Node>([](Node* n) {
         // Field 16 is set before field 10, yet the expected bytes start with 0x50, the key of
         // field 10.
         n->set_max_in_flight(2);
         n->set_buffer_size_hint(5);
       }),
       Bytes({0x50, 0x05, 0x80, 0x01, 0x02})},
      {"external_input after max_in_flight",
       Build<Node>([](Node* n) {
         n->add_external_input("x");
         n->set_max_in_flight(1);
       }),
       Bytes({0x80, 0x01, 0x01, 0xEA, 0x3E, 0x01, 'x'})},
      {"back-edge input info",
       Build<Node>([](Node* n) {
         // The returned pointer belongs to the node, so filling it in place is enough. The entry
         // is written as field 13 holding the tag in field 1 and the flag in field 2 (key 0x10).
         InputStreamInfo* info = n->add_input_stream_info();
         info->set_tag_index("FINISHED");
         info->set_back_edge(true);
       }),
       Record(13, Record(1, "FINISHED") + Bytes({0x10, 0x01}))},
      {"packed options",
       Build<Node>([](Node* n) {
         Any* any = n->add_node_options();
         any->set_type_url("t/x");
         // The explicit length is needed because the first byte is NUL and a plain C string would
         // end there. The value is a bytes field, so the lone 0xFF is acceptable here.
         any->set_value(std::string("\x00\xFF", 2));
       }),
       Record(8, Record(1, "t/x") + Record(2, std::string("\x00\xFF", 2)))},
      {"handler options without a name",
       Build<Node>([](Node* n) {
         // One chained call creates both the handler and its options. The handler is written with
         // length 2, holding just the empty options (1A 00); its name stays absent although the
         // getter would return the default.
         n->mutable_input_stream_handler()->mutable_options();
       }),
       Bytes({0x5A, 0x02, 0x1A, 0x00})},
  });
}

// Repeated enum values share one length-delimited record, key 0x42 for field 8. The length counts
// bytes, not elements: two small values give 02, while a single -1 gives 0A because it takes ten
// bytes.
TEST(CalculatorGraphConfigWireTest, ExecutorAndProfilerConfig) {
  ExpectWireRoundTrip<ExecutorConfig>({
      {"executor fields in order",
       Build<ExecutorConfig>([](ExecutorConfig* e) {
         e->mutable_options();
         e->set_type("ThreadPoolExecutor");
         e->set_name("x");
       }),
       Record(1, "x") + Record(2, "ThreadPoolExecutor") + Bytes({0x1A, 0x00})},
  });
  ExpectWireRoundTrip<ProfilerConfig>({
      {"disabled event types packed",
       Build<ProfilerConfig>([](ProfilerConfig* p) {
         p->add_trace_event_types_disabled(2);
         p->add_trace_event_types_disabled(3);
       }),
       Bytes({0x42, 0x02, 0x02, 0x03})},
      {"negative event type",
       Build<ProfilerConfig>([](ProfilerConfig* p) {
         p->add_trace_event_types_disabled(-1);
       }),
       Bytes({0x42, 0x0A}) + MinusOne()},
      {"last fields",
       Build<ProfilerConfig>([](ProfilerConfig* p) {
         p->set_tracing_enabled(true);
         p->set_trace_log_writing_disabled(true);
         p->set_trace_log_intervals_per_file(-1);
       }),
       Bytes({0x70}) + MinusOne() + Bytes({0x78, 0x01, 0x80, 0x01, 0x01})},
  });

  // Single unpacked values are accepted and appended in order.
  ProfilerConfig unpacked;
  // Field 8 arrives in both encodings within one message: 40 02 is a lone varint and 42 01 03 is a
  // packed run with one element. Readers must accept both, and the result is the list 2, 3.
  ASSERT_TRUE(unpacked.ParseFromString(Bytes({0x40, 0x02, 0x42, 0x01, 0x03})));
  ASSERT_EQ(unpacked.trace_event_types_disabled_size(), 2);
  EXPECT_EQ(unpacked.trace_event_types_disabled(0), 2);
  EXPECT_EQ(unpacked.trace_event_types_disabled(1), 3);
}

// The second value shows that a short varint is not sign-extended: 0x7F is 127, the largest
// one-byte value, whereas -1 needs all ten bytes.
TEST(CalculatorGraphConfigWireTest, NegativeIntegersReadBack) {
  CalculatorGraphConfig config;
  ASSERT_TRUE(config.ParseFromString(Bytes({0x40}) + MinusOne() +
                                     Bytes({0x58, 0x7F})));
  EXPECT_EQ(config.num_threads(), -1);
  EXPECT_EQ(config.max_queue_size(), 127);
}

TEST(CalculatorGraphConfigWireTest, UnknownRecordsSurviveAfterKnownFields) {
  // Field 2 (undeclared) as a varint and as bytes, field 1001 with the wrong
  // wire type, and an extension number the process has not registered inside
  // the graph options: all kept and written after the known fields.
  const std::string unregistered_extension = Tag(20000, 0) + Varint(7);
  // The known node record comes last and the unknown ones first, so the reordering on output is
  // visible. C8 3E is field 1001 with wire type 0, where the schema expects a length-delimited
  // message.
  const std::string input = Bytes({0x10, 0x05}) + Record(2, "zz") +
                            Bytes({0xC8, 0x3E, 0x01}) +
                            Record(1001, unregistered_extension) +
                            Record(1, Record(1, "a"));
  CalculatorGraphConfig config;
  ASSERT_TRUE(config.ParseFromString(input));
  ASSERT_EQ(config.node_size(), 1);
  EXPECT_EQ(config.node(0).name(), "a");
  ASSERT_TRUE(config.has_options());
  // The unregistered extension stays inside the options record, because it is unknown to that
  // inner message and not to the graph. The graph's own unknown records follow the known fields in
  // the order they arrived.
  EXPECT_EQ(Hex(config.SerializeAsString()),
            Hex(Record(1, Record(1, "a")) +
                Record(1001, unregistered_extension) + Bytes({0x10, 0x05}) +
                Record(2, "zz") + Bytes({0xC8, 0x3E, 0x01})));

  // Without a well-formed options record beside it, the mismatched field must not make the options
  // present, yet its bytes are still written back.
  CalculatorGraphConfig wrong_wire_type;
  ASSERT_TRUE(wrong_wire_type.ParseFromString(Bytes({0xC8, 0x3E, 0x01})));
  EXPECT_FALSE(wrong_wire_type.has_options());
  EXPECT_EQ(Hex(wrong_wire_type.SerializeAsString()), "C8 3E 01");

  // Unknown records nested in a node and in an executor survive as well.
  const std::string nested = Record(1, Record(1, "n") + Bytes({0x88, 0x01, 0x09})) +
                             Record(14, Bytes({0x20, 0x01}));
  // The undeclared records are field 17 in the node (88 01 09) and field 4 in the executor (20
  // 01). They already sit behind the known fields, so the output must equal the input byte for
  // byte.
  CalculatorGraphConfig with_nested;
  ASSERT_TRUE(with_nested.ParseFromString(nested));
  EXPECT_EQ(Hex(with_nested.SerializeAsString()), Hex(nested));
}

TEST(CalculatorGraphConfigWireTest, MalformedOrNonUtf8InputFailsToParse) {
  // 0xC3 opens a two-byte UTF-8 sequence and needs a following byte from 0x80 to 0xBF; 0x28 is
  // outside that range.
  const std::string bad = Bytes({0xC3, 0x28});
  // The nested cases show that a bad string deep inside a sub-message fails the parse of the whole
  // graph. In the last two rows, 0A 05 61 announces five bytes but supplies one, and the 0xFF
  // after key 0x40 promises a further byte that does not come.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"graph input stream", Record(10, bad)},
      {"package", Record(19, bad)},
      {"node name", Record(1, Record(1, bad))},
      {"node input stream", Record(1, Record(3, bad))},
      {"executor name", Record(14, Record(1, bad))},
      {"input stream info", Record(1, Record(13, Record(1, bad)))},
      {"profiler trace path", Record(18, Record(9, bad))},
      {"packed options type URL", Record(1, Record(8, Record(1, bad)))},
      {"length beyond the input", Bytes({0x0A, 0x05, 0x61})},
      {"truncated varint", Bytes({0x40, 0xFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    CalculatorGraphConfig config;
    EXPECT_FALSE(config.ParseFromString(c.second));
  }

  // The handler, generator, factory and status-handler messages take any
  // bytes in their strings.
  CalculatorGraphConfig config;
  // Same invalid bytes as in the table, now in a generator name (field 7) and a handler name
  // (field 12). The parse succeeds and the getters return the bytes unchanged.
  ASSERT_TRUE(config.ParseFromString(Record(7, Record(1, bad)) +
                                     Record(12, Record(1, bad))));
  EXPECT_EQ(config.packet_generator(0).packet_generator(), bad);
  EXPECT_EQ(config.input_stream_handler().input_stream_handler(), bad);
}

// The log handler is a plain function pointer and cannot carry state, so the destination is passed
// through this variable. Null means that nothing is being captured.
std::vector<std::string>* captured_errors = nullptr;

void CaptureProtobufLog(google::protobuf::LogLevel level, const char*, int,
                        const std::string& message) {
  // Messages below or above the error level are dropped, so the count checked by the test covers
  // errors alone.
  if (level == google::protobuf::LOGLEVEL_ERROR && captured_errors != nullptr) {
    captured_errors->push_back(message);
  }
}

// Writing is more lenient than parsing: an invalid string is still serialised in full, and the
// problem is reported through the log instead of a failure.
TEST(CalculatorGraphConfigWireTest, SerialisingNonUtf8StringLogsFieldName) {
  const std::string bad = Bytes({0xC3, 0x28});
  CalculatorGraphConfig config;
  config.add_node()->set_name(bad);

  std::vector<std::string> errors;
  // Points at a local vector, so it has to be reset before the test returns.
  captured_errors = &errors;
  // The handler is process-wide. The previous one is kept and put back right after serialising,
  // with no assertion in between that could return early and leave the capture installed for later
  // tests.
  google::protobuf::LogHandler* old =
      google::protobuf::SetLogHandler(&CaptureProtobufLog);
  // The sole call made while capturing, so the single expected error comes from serialising and
  // not from setting the name.
  const std::string bytes = config.SerializeAsString();
  google::protobuf::SetLogHandler(old);
  captured_errors = nullptr;

  EXPECT_EQ(Hex(bytes), Hex(Record(1, Record(1, bad))));
  // Has to stop the test on a mismatch, because the next check indexes the first element.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ostrevin.CalculatorGraphConfig.Node.name"),
            std::string::npos)
      << errors[0];
}

// Merging follows the kind of field: repeated fields are appended, non-empty or non-zero scalars
// overwrite, and sub-messages are merged field by field.
TEST(CalculatorGraphConfigTest, MergeFromAppendsOtherAfterThis) {
  CalculatorGraphConfig a;
  a.add_node()->set_name("first");
  a.add_input_stream("in_a");
  a.set_package("pa");
  a.set_num_threads(2);
  // Each side sets a different field of the same extension. The merged value must hold both, 4
  // threads from here and a stack size of 8 from b, which would fail if the extension were
  // replaced as a whole.
  a.mutable_options()->MutableExtension(ThreadPoolExecutorOptions::ext)
      ->set_num_threads(4);

  CalculatorGraphConfig b;
  b.add_node()->set_name("second");
  b.add_input_stream("in_b");
  b.set_package("pb");
  b.set_fail_on_deadlock(true);
  b.mutable_options()->MutableExtension(ThreadPoolExecutorOptions::ext)
      ->set_stack_size(8);

  // Works on a copy, so a keeps its own contents.
  CalculatorGraphConfig merged = a;
  merged.MergeFrom(b);
  ASSERT_EQ(merged.node_size(), 2);
  EXPECT_EQ(merged.node(0).name(), "first");
  EXPECT_EQ(merged.node(1).name(), "second");
  ASSERT_EQ(merged.input_stream_size(), 2);
  EXPECT_EQ(merged.input_stream(1), "in_b");
  EXPECT_EQ(merged.package(), "pb");
  EXPECT_EQ(merged.num_threads(), 2);  // zero in the other keeps this value
  EXPECT_TRUE(merged.fail_on_deadlock());
  const ThreadPoolExecutorOptions& pool =
      merged.options().GetExtension(ThreadPoolExecutorOptions::ext);
  EXPECT_EQ(pool.num_threads(), 4);
  EXPECT_EQ(pool.stack_size(), 8);

  // An empty package in the other keeps this one.
  CalculatorGraphConfig unnamed;
  unnamed.add_node();
  // The unnamed node is still appended, which takes the count from two to three, although the
  // empty package is skipped.
  merged.MergeFrom(unnamed);
  EXPECT_EQ(merged.package(), "pb");
  EXPECT_EQ(merged.node_size(), 3);

  // Node merging appends the other's lists after this node's.
  CalculatorGraphConfig::Node n1, n2;
  n1.add_input_stream("x");
  n1.add_external_input("e1");
  n2.add_input_stream("y");
  n2.add_external_input("e2");
  n2.set_calculator("C");
  n1.MergeFrom(n2);
  ASSERT_EQ(n1.input_stream_size(), 2);
  EXPECT_EQ(n1.input_stream(0), "x");
  EXPECT_EQ(n1.input_stream(1), "y");
  EXPECT_EQ(n1.external_input(1), "e2");
  EXPECT_EQ(n1.calculator(), "C");
}

TEST(CalculatorGraphConfigTest, InputCollectionTypeNames) {
  EXPECT_EQ(InputCollection::InputType_Name(InputCollection::RECORDIO),
            "RECORDIO");
  // A number without a declared name gives an empty string instead of failing.
  EXPECT_EQ(InputCollection_InputType_Name(
                static_cast<InputCollection_InputType>(5)),
            "");
  // Starts at a value other than the one parsed, so the successful parse is seen to change it. The
  // failed parse of "CSV" then has to leave RECORDIO in place.
  InputCollection_InputType type = InputCollection::FOREIGN_CSV_TEXT;
  EXPECT_TRUE(InputCollection_InputType_Parse("RECORDIO", &type));
  EXPECT_EQ(type, InputCollection::RECORDIO);
  EXPECT_FALSE(InputCollection_InputType_Parse("CSV", &type));
  EXPECT_EQ(type, InputCollection::RECORDIO);
  // 4 is the highest declared value; 5 and -1 lie just outside the range on either side.
  EXPECT_TRUE(InputCollection_InputType_IsValid(4));
  EXPECT_FALSE(InputCollection_InputType_IsValid(5));
  EXPECT_FALSE(InputCollection_InputType_IsValid(-1));
}

// These messages record whether a singular field was set, so an empty string, a false flag or a
// default name is written once assigned. The graph's package, by contrast, vanishes when empty.
TEST(HandlerConfigWireTest, ExplicitPresence) {
  ExpectWireRoundTrip<InputStreamHandlerConfig>({
      {"unset", Build<InputStreamHandlerConfig>([](InputStreamHandlerConfig*) {}),
       ""},
      {"name set to its default",
       Build<InputStreamHandlerConfig>([](InputStreamHandlerConfig* h) {
         h->set_input_stream_handler(kDefaultHandler);
       }),
       Bytes({0x0A, 0x19}) + kDefaultHandler},
  });
  ExpectWireRoundTrip<PacketFactoryConfig>({
      {"empty side packet written",
       Build<PacketFactoryConfig>([](PacketFactoryConfig* f) {
         // Written as 12 00, the key of field 2 and a zero length.
         f->set_output_side_packet("");
       }),
       Bytes({0x12, 0x00})},
      {"external output last",
       Build<PacketFactoryConfig>([](PacketFactoryConfig* f) {
         f->set_external_output("x");
         f->mutable_options();
         f->set_packet_factory("F");
       }),
       Bytes({0x0A, 0x01, 'F', 0x1A, 0x00, 0xD2, 0x3E, 0x01, 'x'})},
  });
  ExpectWireRoundTrip<PacketGeneratorConfig>({
      {"generator with side packets",
       Build<PacketGeneratorConfig>([](PacketGeneratorConfig* g) {
         g->set_packet_generator("G");
         g->add_input_side_packet("a");
         g->add_external_output("b");
       }),
       Bytes({0x0A, 0x01, 0x47, 0x12, 0x01, 0x61, 0xDA, 0x3E, 0x01, 0x62})},
      {"options and external input",
       Build<PacketGeneratorConfig>([](PacketGeneratorConfig* g) {
         g->add_external_input("i");
         // Sets a flag to false inside the options, which gives 22 02 08 00: field 4, two bytes
         // long, holding field 1 with value 0. In this message the options are field 4, because
         // field 3 is the output side packet; in the factory above they are field 3.
         g->mutable_options()->set_spare_flag(false);
         g->add_output_side_packet("o");
       }),
       Bytes({0x1A, 0x01, 'o', 0x22, 0x02, 0x08, 0x00, 0xD2, 0x3E, 0x01, 'i'})},
  });
  ExpectWireRoundTrip<StatusHandlerConfig>({
      {"status handler",
       Build<StatusHandlerConfig>([](StatusHandlerConfig* s) {
         s->add_external_input("e");
         s->mutable_options();
         s->add_input_side_packet("p");
         s->set_status_handler("S");
       }),
       Bytes({0x0A, 0x01, 'S', 0x12, 0x01, 'p', 0x1A, 0x00, 0xD2, 0x3E, 0x01,
              'e'})},
  });
  ExpectWireRoundTrip<OutputStreamHandlerConfig>({
      {"output handler",
       Build<OutputStreamHandlerConfig>([](OutputStreamHandlerConfig* o) {
         o->mutable_options();
         o->add_input_side_packet("s");
         // An empty name is assigned over a non-empty default, so it must appear as 0A 00; leaving
         // it out would make a reader see the default name again.
         o->set_output_stream_handler("");
       }),
       Bytes({0x0A, 0x00, 0x12, 0x01, 's', 0x1A, 0x00})},
  });
}

TEST(HandlerConfigTest, DefaultsPresenceAndClear) {
  InputStreamHandlerConfig input;
  // The getter returns the default for an unset field, so the value alone cannot tell set from
  // unset; the has accessor is needed for that.
  EXPECT_EQ(input.input_stream_handler(), kDefaultHandler);
  EXPECT_FALSE(input.has_input_stream_handler());
  input.mutable_options();
  EXPECT_FALSE(input.has_input_stream_handler());  // options alone
  input.set_input_stream_handler(kDefaultHandler);
  EXPECT_TRUE(input.has_input_stream_handler());

  OutputStreamHandlerConfig output;
  output.set_output_stream_handler("X");
  output.add_input_side_packet("s");
  output.mutable_options();
  // Clearing returns the name to its schema default, not to an empty string, and drops presence,
  // so nothing is left to serialise.
  output.Clear();
  EXPECT_EQ(output.output_stream_handler(), "InOrderOutputStreamHandler");
  EXPECT_FALSE(output.has_output_stream_handler());
  EXPECT_EQ(output.SerializeAsString(), "");

  // Merging copies a present field even when it holds the default.
  InputStreamHandlerConfig merged;
  // At this point the source has its name set to the default and its options touched, and both
  // kinds of presence must carry over.
  merged.MergeFrom(input);
  EXPECT_TRUE(merged.has_input_stream_handler());
  EXPECT_TRUE(merged.has_options());

  // A record of the undeclared field 2 is kept and written after field 3.
  InputStreamHandlerConfig with_unknown;
  ASSERT_TRUE(with_unknown.ParseFromString(Bytes({0x12, 0x01, 'z', 0x1A, 0x00})));
  EXPECT_EQ(Hex(with_unknown.SerializeAsString()), "1A 00 12 01 7A");
}

TEST(OptionsHolderWireTest, SpareFlagAndUnknownNumbers) {
  CalculatorOptions options;
  EXPECT_EQ(options.SerializeAsString(), "");
  options.set_spare_flag(false);
  EXPECT_EQ(Hex(options.SerializeAsString()), "08 00");

  CalculatorOptions parsed;
  // A bool is read as a varint and any non-zero value counts as true, so 5 is accepted.
  ASSERT_TRUE(parsed.ParseFromString(Bytes({0x08, 0x05})));
  EXPECT_TRUE(parsed.has_spare_flag());
  EXPECT_TRUE(parsed.spare_flag());

  // Below 20000 and unregistered numbers are kept as unknown fields, written
  // after the registered extensions.
  const std::string low = Tag(19999, 0) + Varint(1);
  const std::string unregistered = Record(20000, "q");
  const std::string pool = Record(ThreadPoolExecutorOptions::kExtFieldNumber,
                                  Bytes({0x08, 0x03}));
  OstrevinOptions holder;
  // The registered extension comes last in the input but first in the output, ahead of the two
  // records kept as unknown fields.
  ASSERT_TRUE(holder.ParseFromString(low + unregistered + pool));
  EXPECT_EQ(holder.GetExtension(ThreadPoolExecutorOptions::ext).num_threads(),
            3);
  EXPECT_EQ(Hex(holder.SerializeAsString()), Hex(pool + low + unregistered));
}

TEST(OptionsHolderTest, ExtensionNumbersAndMerging) {
  // Two records of the same extension merge into one value.
  OstrevinOptions twice;
  // The first record carries field 1 (08 02) and the second field 2 (10 40, which is 64). Both
  // values survive, so the second record adds to the first instead of replacing it.
  ASSERT_TRUE(twice.ParseFromString(
      Record(157116819, Bytes({0x08, 0x02})) +
      Record(157116819, Bytes({0x10, 0x40}))));
  const ThreadPoolExecutorOptions& pool =
      twice.GetExtension(ThreadPoolExecutorOptions::ext);
  EXPECT_EQ(pool.num_threads(), 2);
  EXPECT_EQ(pool.stack_size(), 64);

  // Merging holders with different extensions keeps both, in number order.
  OstrevinOptions a, b;
  // The target first receives the extension with the higher number, 164312821, and gains 157116819
  // by merging. The expected bytes start with the lower number, so order of arrival does not
  // matter.
  b.MutableExtension(DefaultInputStreamHandlerOptions::ext)->set_batch_size(3);
  a.MutableExtension(ThreadPoolExecutorOptions::ext)->set_num_threads(1);
  b.MergeFrom(a);
  EXPECT_EQ(Hex(b.SerializeAsString()),
            Hex(Record(157116819, Bytes({0x08, 0x01})) +
                Record(164312821, Bytes({0x08, 0x03}))));

  // Reading an absent extension changes nothing; touching it makes it present.
  OstrevinOptions empty;
  // The value 1 is the declared default of batch_size, read without creating the extension in the
  // holder.
  EXPECT_EQ(empty.GetExtension(DefaultInputStreamHandlerOptions::ext)
                .batch_size(),
            1);
  EXPECT_FALSE(empty.HasExtension(DefaultInputStreamHandlerOptions::ext));
  EXPECT_EQ(empty.SerializeAsString(), "");
  // Creates the extension with no fields set, which is written as its key and a zero length.
  empty.MutableExtension(ThreadPoolExecutorOptions::ext);
  EXPECT_EQ(Hex(empty.SerializeAsString()), Hex(Record(157116819, "")));
  empty.ClearExtension(ThreadPoolExecutorOptions::ext);
  EXPECT_FALSE(empty.HasExtension(ThreadPoolExecutorOptions::ext));
}

TEST(OptionsHolderTest, BrokenExtensionFailsEnclosingParse) {
  // A registered extension whose bytes do not parse as its message fails the
  // holder and the configuration around it.
  const std::string broken = Record(157116819, Bytes({0x08}));
  OstrevinOptions holder;
  EXPECT_FALSE(holder.ParseFromString(broken));
  CalculatorGraphConfig config;
  // Wraps the same bytes in the options (field 3) of an executor (field 14), so the failure has to
  // travel up through three enclosing messages.
  EXPECT_FALSE(config.ParseFromString(Record(14, Record(3, broken))));

  // An out-of-range enum value stays unknown and is written back.
  ThreadPoolExecutorOptions pool;
  // Key 0x20 is field 4. The undeclared 7 is set aside and the later 2 is still taken as HIGH.
  ASSERT_TRUE(pool.ParseFromString(Bytes({0x20, 0x07, 0x20, 0x02})));
  EXPECT_EQ(pool.processor_performance(), ThreadPoolExecutorOptions::HIGH);
  ThreadPoolExecutorOptions only_bad;
  ASSERT_TRUE(only_bad.ParseFromString(Bytes({0x20, 0x07})));
  // An undeclared number does not count as setting the field, so presence stays false even though
  // the bytes are kept.
  EXPECT_FALSE(only_bad.has_processor_performance());
  EXPECT_EQ(Hex(only_bad.SerializeAsString()), "20 07");
}

}  // namespace
}  // namespace ostrevin
