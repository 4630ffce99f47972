/*
 * Checks the sinks in two ways, with no graph being run. The configuration tests call the Add
 * functions on a config that starts empty and inspect the nodes, names and handles left in it. The
 * calculator tests build a Harness, which supplies the state, context and side packets a node
 * would have; a test fills the input side packets first, then calls Open, then Process through the
 * harness. The last test joins the two: it takes its node configs from AddVectorSink, carries the
 * callback by hand from one harness to another and watches the shared vector fill.
 */
#include "framework/tool/sink.h"

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "calculators/internal/callback_packet_calculator.h"
#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_registry_util.h"
#include "framework/calculator_state.h"
#include "framework/output_side_packet.h"
#include "framework/output_stream_shard.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "framework/tool/callback_handle_table.h"
#include "framework/tool/status_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CallbackPacketCalculatorOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using SingleCallback = std::function<void(const Packet&)>;
using VectorCallback = std::function<void(const std::vector<Packet>&)>;
using HeaderCallback = std::function<void(const Packet&, const Packet&)>;

// value() does not return on an error, so a malformed name list stops the run here instead of
// handing a bad map to the context or a packet set.
std::shared_ptr<TagMap> Map(const std::vector<std::string>& names) {
  return TagMap::Create(names).value();
}

// Keeps the order of the node list, so an ElementsAre on the result checks where nodes were
// appended as well as what they are called.
std::vector<std::string> Names(const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (const auto& node : config.node()) names.push_back(node.name());
  return names;
}

// ---------------------------------------------------------------------------
// Configuration functions

TEST(SinkConfigTest, TwoVectorSinksOnOneStreamGetDistinctNames) {
  CalculatorGraphConfig config;
  auto first = std::make_shared<std::vector<Packet>>();
  auto second = std::make_shared<std::vector<Packet>>();
  // Both handles stay in locals to the end of the test: a container is found through its handle
  // only while that handle is registered, and the Lookup below depends on h2.
  CallbackHandle h1 = AddVectorSink("out", &config, first);
  CallbackHandle h2 = AddVectorSink("out", &config, second);
  // Each sink adds its collector first and its callback maker second, so nodes 0 and 1 belong to
  // the first sink and 2 and 3 to the second. The second call finds both base names taken and ends
  // its own with _02.
  EXPECT_THAT(Names(config),
              ElementsAre("callback_calculator_that_collects_stream_out",
                          "callback_packet_calculator_that_generators_out_"
                          "callback",
                          "callback_calculator_that_collects_stream_out_02",
                          "callback_packet_calculator_that_generators_out_"
                          "callback_02"));
  const auto& collector = config.node(2);
  EXPECT_EQ(collector.calculator(), "CallbackCalculator");
  EXPECT_THAT(collector.input_stream(), ElementsAre("out"));
  // The side packet name gets the suffix too. If both sinks used out_callback, two nodes would
  // produce the same side packet. This name must equal the maker's output below, as it is what
  // links the pair.
  EXPECT_THAT(collector.input_side_packet(),
              ElementsAre("CALLBACK:out_callback_02"));
  const auto& maker = config.node(3);
  EXPECT_EQ(maker.calculator(), "CallbackPacketCalculator");
  EXPECT_THAT(maker.output_side_packet(), ElementsAre("out_callback_02"));
  const auto& options =
      maker.options().GetExtension(CallbackPacketCalculatorOptions::ext);
  EXPECT_EQ(options.pointer_type(), CallbackPacketCalculatorOptions::VECTOR_PACKET);
  // The options name the container by its handle, not by an address.
  EXPECT_EQ(options.pointer(), h2.text());
  // Both vectors are empty, so comparing contents could not tell them apart. Comparing shared
  // pointers compares addresses, which proves the handle leads to the second container and not the
  // first.
  EXPECT_EQ(CallbackHandleTable::Lookup<std::vector<Packet>>(options.pointer()),
            second);
}

// All calls append to one config, so the node indexes run on through the test: 0, 1 and 2 for the
// three callback functions, then 3, 4 and 5 for the side packet sink, which adds a converter in
// front of the usual pair.
TEST(SinkConfigTest, OtherConfigurationFunctions) {
  CalculatorGraphConfig config;
  std::string name;
  // With false the callback has the legacy type, and the side packet is connected without a tag.
  // The next call passes true and gets the CALLBACK tag instead.
  AddCallbackCalculator("video", &config, &name, false);
  EXPECT_EQ(name, "video_callback");
  EXPECT_THAT(config.node(0).input_side_packet(), ElementsAre("video_callback"));

  AddCallbackWithHeaderCalculator("video", "hdr", &config, &name, true);
  const auto& with_header = config.node(1);
  EXPECT_EQ(with_header.name(),
            "callback_calculator_that_collects_stream_and_header_video_hdr");
  EXPECT_EQ(with_header.calculator(), "CallbackWithHeaderCalculator");
  EXPECT_THAT(with_header.input_stream(), ElementsAre("INPUT:video", "HEADER:hdr"));
  EXPECT_EQ(name, "video_hdr_callback");
  EXPECT_THAT(with_header.input_side_packet(),
              ElementsAre("CALLBACK:video_hdr_callback"));

  std::pair<std::string, Packet> side_packet;
  AddMultiStreamCallback({"a", "b"}, [](const std::vector<Packet>&) {},
                         &config, &side_packet);
  EXPECT_EQ(config.node(2).name(), "multi_callback_a_b");
  EXPECT_THAT(config.node(2).input_stream(), ElementsAre("a", "b"));
  EXPECT_THAT(config.node(2).input_side_packet(),
              ElementsAre("VECTOR_CALLBACK:multi_callback_a_b_callback"));
  EXPECT_EQ(side_packet.first, "multi_callback_a_b_callback");
  // The packet must hold exactly this std::function type; a bare lambda type inside it would not
  // validate.
  EXPECT_TRUE(side_packet.second.ValidateAsType<VectorCallback>().ok());

  auto value = std::make_shared<Packet>();
  CallbackHandle handle = AddSidePacketSink("model", &config, value);
  const auto& converter = config.node(3);
  EXPECT_EQ(converter.name(), "calculator_converts_side_packet_model");
  EXPECT_EQ(converter.calculator(),
            "OstrevinInternalSidePacketToPacketStreamCalculator");
  EXPECT_THAT(converter.input_side_packet(), ElementsAre("model"));
  EXPECT_THAT(converter.output_stream(),
              ElementsAre("calculator_converts_side_packet_model_output_stream"));
  // The collector reads the stream the converter writes. That stream's name is the converter's
  // node name plus _output_stream, so a change to one name has to reach both nodes.
  EXPECT_THAT(config.node(4).input_stream(),
              ElementsAre("calculator_converts_side_packet_model_output_stream"));
  // The converter sends its value at PostStream, so the maker is set up for a single post-stream
  // packet rather than a vector.
  EXPECT_EQ(config.node(5)
                .options()
                .GetExtension(CallbackPacketCalculatorOptions::ext)
                .pointer_type(),
            CallbackPacketCalculatorOptions::POST_STREAM_PACKET);
  EXPECT_EQ(CallbackHandleTable::Lookup<Packet>(handle.text()), value);
}

// Each statement dies in a child process, so config and name are unchanged here between the
// checks. The second argument is a pattern searched for in the error output, where the failed
// check names the null argument.
TEST(SinkConfigDeathTest, NullArgumentsAreFatal) {
  CalculatorGraphConfig config;
  std::string name;
  EXPECT_DEATH(AddCallbackCalculator("s", nullptr, &name, true), "config");
  EXPECT_DEATH(AddCallbackCalculator("s", &config, nullptr, true),
               "callback_side_packet_name");
  EXPECT_DEATH((void)AddVectorSink("s", &config, nullptr), "dumped_data");
}

// ---------------------------------------------------------------------------
// The calculators, driven through a context as their node would.

class RecordingSidePacket : public OutputSidePacket {
 public:
  // Keeps a copy of the latest packet, so a test can read what a calculator set during Open.
  void Set(const Packet& packet) override { packet_ = packet; }
  Packet packet_;
};

// One calculator's state and context with the given streams and side
// packets; output shards accept any type.
struct Harness {
  // The initialisers read the member node, not the parameter, so that state and context are built
  // from data the harness owns. Callers can therefore pass a config node that does not outlive the
  // harness.
  Harness(const CalculatorGraphConfig::Node& node_config,
          const std::vector<std::string>& inputs,
          const std::vector<std::string>& outputs,
          const std::vector<std::string>& side_packets)
      : node(node_config),
        state(node.name(), 0, node.calculator(), node, nullptr),
        context(&state, Map(inputs), Map(outputs)),
        input_side_packets(Map(side_packets)),
        output_side_packet_set(Map(node.output_side_packet().empty()
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{"out_side"})) {
    any.SetAny();
    // Sized once, before any address is taken: each output shard is given a pointer into this
    // vector, and later growth could move the elements and leave those pointers dangling.
    specs.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      specs[i].name = outputs[i];
      specs[i].packet_type = &any;
      // Stream errors are collected for the test to inspect. The lambda captures this, and the
      // state is given pointers to members, so a harness must stay where it was built and not be
      // copied or moved.
      specs[i].error_callback = [this](absl::Status s) { errors.push_back(s); };
      context.Outputs().Get(CollectionItemId(static_cast<int>(i))).SetSpec(&specs[i]);
    }
    // The set stores pointers, so the slot has to be aimed at the recorder before Open writes to
    // it. There is at most one slot, named out_side whatever the config calls it.
    if (output_side_packet_set.NumEntries() > 0) {
      output_side_packet_set.GetPtr(CollectionItemId(0)) = &side_packet_out;
    }
    // Passed by pointer, which lets a test build the harness first and fill input_side_packets
    // afterwards, as long as it does so before Open.
    state.SetInputSidePackets(&input_side_packets);
    state.SetOutputSidePackets(&output_side_packet_set);
  }

  // Puts `packets` on the inputs (an empty packet for none), runs Process
  // and clears the inputs again.
  absl::Status Process(CalculatorBase* calculator,
                       std::vector<Packet> packets) {
    // Position i in packets is stream id i, which need not be the order the names were given in.
    // The list may be shorter than the inputs, which leaves the rest empty, but not longer.
    for (size_t i = 0; i < packets.size(); ++i) {
      context.Inputs().Get(CollectionItemId(static_cast<int>(i)))
          .AddPacket(std::move(packets[i]), false);
    }
    // The result is held back so that the inputs are cleared even when Process fails. Otherwise a
    // packet from the failed call could still be there in the next one.
    const absl::Status status = calculator->Process(&context);
    for (CollectionItemId id = context.Inputs().BeginId();
         id < context.Inputs().EndId(); ++id) {
      context.Inputs().Get(id).ClearCurrentPacket();
    }
    return status;
  }

  // Declaration order matters here: members are initialised in this order, state reads node, and
  // context takes the address of state.
  CalculatorGraphConfig::Node node;
  CalculatorState state;
  CalculatorContext context;
  PacketSet input_side_packets;
  OutputSidePacketSet output_side_packet_set;
  RecordingSidePacket side_packet_out;
  PacketType any;
  std::vector<OutputStreamSpec> specs;
  std::vector<absl::Status> errors;
};

Packet At(int value, int64_t timestamp) {
  return MakePacket<int>(value).At(Timestamp(timestamp));
}

TEST(CallbackCalculatorTest, ThreeForms) {
  CalculatorGraphConfig::Node node;
  std::vector<int> seen;
  {
    Harness h(node, {"in"}, {}, {"CALLBACK:cb"});
    h.input_side_packets.Tag("CALLBACK") = MakePacket<SingleCallback>(
        [&seen](const Packet& p) { seen.push_back(p.Get<int>()); });
    CallbackCalculator calculator;
    ASSERT_TRUE(calculator.Open(&h.context).ok());
    ASSERT_TRUE(h.Process(&calculator, {At(7, 1)}).ok());
    ASSERT_TRUE(h.Process(&calculator, {At(8, 2)}).ok());
  }
  EXPECT_THAT(seen, ElementsAre(7, 8));

  std::vector<std::vector<bool>> present;
  {
    Harness h(node, {"a", "b"}, {}, {"VECTOR_CALLBACK:cb"});
    h.input_side_packets.Tag("VECTOR_CALLBACK") = MakePacket<VectorCallback>(
        [&present](const std::vector<Packet>& packets) {
          std::vector<bool> row;
          for (const Packet& p : packets) row.push_back(!p.IsEmpty());
          present.push_back(row);
        });
    CallbackCalculator calculator;
    ASSERT_TRUE(calculator.Open(&h.context).ok());
    // The callback still gets one entry per stream: with nothing on b the row is {true, false},
    // and the next call, with both present, gives {true, true}.
    ASSERT_TRUE(h.Process(&calculator, {At(1, 1), Packet()}).ok());
    ASSERT_TRUE(h.Process(&calculator, {At(1, 2), At(2, 2)}).ok());
  }
  EXPECT_THAT(present, ElementsAre(ElementsAre(true, false),
                                   ElementsAre(true, true)));

  seen.clear();
  {
    Harness h(node, {"in"}, {}, {"cb"});
    // The packet takes ownership of the heap-allocated unique_ptr, which in turn owns the
    // callback. A permanent callback is needed since it does not delete itself after running. The
    // plus sign turns the lambda into a plain function pointer, and &seen is bound as its first
    // argument.
    h.input_side_packets.Index(0) = Adopt(new std::unique_ptr<Callback1<const Packet&>>(
        NewPermanentCallback(
            +[](std::vector<int>* out, const Packet& p) {
              out->push_back(p.Get<int>());
            },
            &seen)));
    CallbackCalculator calculator;
    ASSERT_TRUE(calculator.Open(&h.context).ok());
    ASSERT_TRUE(h.Process(&calculator, {At(9, 1)}).ok());
  }
  EXPECT_THAT(seen, ElementsAre(9));
}

TEST(CallbackCalculatorTest, MissingCallback) {
  CalculatorGraphConfig::Node node;
  // An empty CALLBACK function; the VECTOR_CALLBACK beside it is not used.
  Harness tagged(node, {"in"}, {}, {"CALLBACK:a", "VECTOR_CALLBACK:b"});
  // The packet itself is not empty; it holds a std::function with no target. Open therefore has to
  // test the function inside, and a check on the packet alone would let this through.
  tagged.input_side_packets.Tag("CALLBACK") = MakePacket<SingleCallback>();
  tagged.input_side_packets.Tag("VECTOR_CALLBACK") =
      MakePacket<VectorCallback>([](const std::vector<Packet>&) {});
  // A legacy side packet holding no callback.
  Harness legacy(node, {"in"}, {}, {"cb"});
  legacy.input_side_packets.Index(0) =
      Adopt(new std::unique_ptr<Callback1<const Packet&>>());
  for (Harness* h : {&tagged, &legacy}) {
    CallbackCalculator calculator;
    const absl::Status status = calculator.Open(&h->context);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), "missing callback.");
  }
}

TEST(CallbackCalculatorTest, RegisteredWithContracts) {
  struct Case {
    const char* calculator;
    std::vector<std::string> inputs, outputs, input_side, output_side;
    bool ok;
  };
  const Case cases[] = {
      {"CallbackCalculator", {"in"}, {}, {"CALLBACK:cb"}, {}, true},
      {"CallbackCalculator", {"a", "b", "c"}, {}, {"VECTOR_CALLBACK:cb"}, {}, true},
      {"CallbackCalculator", {"in"}, {}, {"cb"}, {}, true},
      {"CallbackWithHeaderCalculator", {"INPUT:a", "HEADER:b"}, {}, {"CALLBACK:cb"}, {}, true},
      {"CallbackWithHeaderCalculator", {"INPUT:a", "HEADER:b"}, {}, {"cb"}, {}, true},
      {"OstrevinInternalSidePacketToPacketStreamCalculator", {}, {"out"}, {"side"}, {}, true},
  };
  for (const Case& c : cases) {
    CalculatorGraphConfig::Node node;
    node.set_calculator(c.calculator);
    for (const auto& s : c.inputs) node.add_input_stream(s);
    for (const auto& s : c.outputs) node.add_output_stream(s);
    for (const auto& s : c.input_side) node.add_input_side_packet(s);
    CalculatorContract contract;
    ASSERT_TRUE(contract.Initialize(node).ok());
    EXPECT_TRUE(VerifyCalculatorWithContract("", c.calculator, &contract).ok())
        << c.calculator;
    EXPECT_EQ(contract.GetInputStreamHandler(), "");
  }
  // Tagged side packets without CALLBACK are a programming error.
  CalculatorGraphConfig::Node node;
  // Both streams are tagged correctly, so the side packet tag is the only thing left that can trip
  // the check.
  node.add_input_stream("INPUT:a");
  node.add_input_stream("HEADER:b");
  node.add_input_side_packet("OTHER:cb");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());
  EXPECT_DEATH((void)CallbackWithHeaderCalculator::GetContract(&contract),
               "cc->InputSidePackets\\(\\).HasTag\\(\"CALLBACK\"\\)");
}

TEST(CallbackWithHeaderCalculatorTest, HeaderFromTheStreamOrTheHeaderStream) {
  CalculatorGraphConfig::Node node;
  std::vector<std::pair<int, int>> calls;
  const auto record = [&calls](const Packet& p, const Packet& header) {
    calls.emplace_back(p.Get<int>(), header.Get<int>());
  };

  // The input stream's own header wins; HEADER packets are then ignored.
  {
    Harness h(node, {"INPUT:a", "HEADER:b"}, {}, {"CALLBACK:cb"});
    h.input_side_packets.Tag("CALLBACK") = MakePacket<HeaderCallback>(record);
    h.context.Inputs().Tag("INPUT").SetHeader(MakePacket<int>(100));
    CallbackWithHeaderCalculator calculator;
    ASSERT_TRUE(calculator.Open(&h.context).ok());
    // Packets go in id order: HEADER, then INPUT.
    ASSERT_TRUE(h.Process(&calculator, {At(200, 1), Packet()}).ok());
    // Input 1 is paired with 100, the header set before Open, although 200 has already arrived on
    // HEADER. The earlier call had no input packet and so made no callback.
    ASSERT_TRUE(h.Process(&calculator, {Packet(), At(1, 2)}).ok());
  }
  EXPECT_THAT(calls, ElementsAre(std::make_pair(1, 100)));

  // Otherwise the first HEADER packet, if it came in an earlier call.
  calls.clear();
  {
    Harness h(node, {"INPUT:a", "HEADER:b"}, {}, {"CALLBACK:cb"});
    h.input_side_packets.Tag("CALLBACK") = MakePacket<HeaderCallback>(record);
    CallbackWithHeaderCalculator calculator;
    ASSERT_TRUE(calculator.Open(&h.context).ok());
    // Input and first header in one call: the header is too late.
    const absl::Status status =
        h.Process(&calculator, {At(300, 1), At(1, 1)});
    EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
    EXPECT_EQ(status.message(), "Header not available!");
    // Header 300 was not kept by the failed call, so 301 becomes the saved header. In the last
    // call 302 arrives beside input 2 but does not replace it, which gives the pair (2, 301).
    ASSERT_TRUE(h.Process(&calculator, {At(301, 2), Packet()}).ok());
    ASSERT_TRUE(h.Process(&calculator, {At(302, 3), At(2, 3)}).ok());
  }
  EXPECT_THAT(calls, ElementsAre(std::make_pair(2, 301)));
}

TEST(CallbackWithHeaderCalculatorTest, OpenErrors) {
  CalculatorGraphConfig::Node node;
  struct Case {
    std::vector<std::string> inputs;
    bool with_callback;
    const char* message;
  };
  // Each case breaks one requirement and meets those checked before it, so the message shows which
  // check fired. In the last case the INPUT stream has no header of its own either.
  const Case cases[] = {
      {{"INPUT:a", "HEADER:b"}, false, "callback is nullptr."},
      {{"HEADER:b"}, true, "No input stream connected."},
      {{"INPUT:a"}, true, "No header stream connected."},
  };
  for (const Case& c : cases) {
    Harness h(node, c.inputs, {}, {"CALLBACK:cb"});
    h.input_side_packets.Tag("CALLBACK") =
        c.with_callback
            ? MakePacket<HeaderCallback>([](const Packet&, const Packet&) {})
            : MakePacket<HeaderCallback>();
    CallbackWithHeaderCalculator calculator;
    const absl::Status status = calculator.Open(&h.context);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), c.message);
  }
}

// The pieces of a vector sink and a side-packet sink wired by hand: the
// callback packet node makes the function, the callback node calls it.
TEST(SinkTest, SinkNodesStoreIntoTheContainer) {
  CalculatorGraphConfig config;
  auto packets = std::make_shared<std::vector<Packet>>();
  // The handle looks unused but must live until the maker has opened, because Open finds the
  // vector through it.
  CallbackHandle handle = AddVectorSink("out", &config, packets);

  Harness maker(config.node(1), {}, {}, {});
  std::unique_ptr<CalculatorBase> callback_packet_calculator(
      new CallbackPacketCalculator());
  // The maker does its work in Open: it builds the callback and sets it as the output side packet,
  // where the recorder keeps it for the collector.
  ASSERT_TRUE(callback_packet_calculator->Open(&maker.context).ok());
  const Packet callback = maker.side_packet_out.packet_;
  ASSERT_TRUE(callback.ValidateAsType<SingleCallback>().ok());

  Harness collector(config.node(0), {"out"}, {}, {"CALLBACK:out_callback"});
  collector.input_side_packets.Tag("CALLBACK") = callback;
  CallbackCalculator calculator;
  ASSERT_TRUE(calculator.Open(&collector.context).ok());
  ASSERT_TRUE(collector.Process(&calculator, {At(5, 10)}).ok());
  ASSERT_TRUE(collector.Process(&calculator, {At(6, 20)}).ok());
  // An assertion rather than an expectation, because the lines below index element 1.
  ASSERT_EQ(packets->size(), 2u);
  EXPECT_EQ((*packets)[1].Get<int>(), 6);
  EXPECT_EQ((*packets)[1].Timestamp(), Timestamp(20));

  // The side-packet converter emits the value at PostStream and ends.
  CalculatorGraphConfig::Node converter_node;
  converter_node.set_calculator(
      "OstrevinInternalSidePacketToPacketStreamCalculator");
  Harness converter(converter_node, {}, {"out"}, {"side"});
  converter.input_side_packets.Index(0) = MakePacket<int>(42);
  // The header declares no class for this converter, so it is created by its registered name.
  auto created = CalculatorBaseRegistry::CreateByNameInNamespace("", 
      "OstrevinInternalSidePacketToPacketStreamCalculator");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE((*created)->Open(&converter.context).ok());
  const auto& queue = *converter.context.Outputs().Index(0).OutputQueue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().Timestamp(), Timestamp::PostStream());
  EXPECT_EQ(queue.front().Get<int>(), 42);
  EXPECT_TRUE(converter.context.Outputs().Index(0).IsClosed());
  // A node without input streams would be run again and again; the stop status is what ends it
  // once Open has sent the value.
  EXPECT_EQ((*created)->Process(&converter.context), StatusStop());
  EXPECT_THAT(converter.errors, IsEmpty());
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
