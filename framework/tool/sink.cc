/*
 * Lets a caller observe streams and side packets by adding nodes to a graph config. A callback
 * node reads the stream and takes its callback from a side packet. For the sinks, a second node
 * makes that side packet from a handle to the caller's object, while for the plain helpers the
 * caller supplies it. A side packet is observed by first turning it into a one-packet stream. The
 * nodes refer to each other by name only, so the side packet name chosen for the callback node
 * must be the one that the producing node or the caller uses.
 */
#include "framework/tool/sink.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/callback.h"
#include "base/logging.h"
#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/tool/name_util.h"
#include "framework/tool/status_util.h"

namespace plenthar {
namespace tool {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CallbackPacketCalculatorOptions;

namespace {

using SingleCallback = std::function<void(const Packet&)>;
using VectorCallback = std::function<void(const std::vector<Packet>&)>;
using HeaderCallback = std::function<void(const Packet&, const Packet&)>;
using LegacySingleCallback = std::unique_ptr<Callback1<const Packet&>>;
using LegacyHeaderCallback =
    std::unique_ptr<Callback2<const Packet&, const Packet&>>;

// Turns side packet 0 into a stream of one packet at PostStream.
class OstrevinInternalSidePacketToPacketStreamCalculator
    : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->InputSidePackets().Index(0).SetAny();
    // The output takes whatever type the side packet has, so one converter serves all types.
    cc->Outputs().Index(0).SetSameAs(&cc->InputSidePackets().Index(0));
    return absl::OkStatus();
  }

  absl::Status Open(CalculatorContext* cc) override {
    // A side packet has to be given a timestamp before it can go into a stream. PostStream suits
    // the POST_STREAM_PACKET sink that AddSidePacketSink attaches to this output.
    cc->Outputs().Index(0).AddPacket(
        cc->InputSidePackets().Index(0).At(Timestamp::PostStream()));
    // Nothing follows the one packet, so closing at once lets downstream nodes finish.
    cc->Outputs().Index(0).Close();
    return absl::OkStatus();
  }

  absl::Status Process(CalculatorContext* /*cc*/) override {
    // Open has already sent everything, so the node asks to stop as soon as it is scheduled.
    return StatusStop();
  }
};

// Appends a node with a name that `config` does not use yet and `calculator`.
CalculatorGraphConfig::Node* AddNode(CalculatorGraphConfig* config,
                                     const std::string& base_name,
                                     const std::string& calculator) {
  // The config owns the node and the returned pointer only borrows it. The node is already in the
  // config, still unnamed, when the free name is looked up.
  CalculatorGraphConfig::Node* node = config->add_node();
  node->set_name(GetUnusedNodeName(*config, base_name));
  node->set_calculator(calculator);
  return node;
}

// The node that makes the callback side packet `side_packet_name` which
// stores into the object registered under `handle`.
void AddCallbackPacketNode(const std::string& side_packet_name,
                           CallbackPacketCalculatorOptions::PointerType type,
                           const CallbackHandle& handle,
                           CalculatorGraphConfig* config) {
  CalculatorGraphConfig::Node* node = AddNode(
      config,
      "callback_packet_calculator_that_generators_" + side_packet_name,
      "CallbackPacketCalculator");
  // This must be the name that the callback node lists as its input side packet, as nothing else
  // connects the two nodes.
  node->add_output_side_packet(side_packet_name);
  CallbackPacketCalculatorOptions* options =
      node->mutable_options()->MutableExtension(
          CallbackPacketCalculatorOptions::ext);
  options->set_pointer_type(type);
  // A config can hold only data, so the object travels as the text of its handle. It must have
  // been registered in CallbackHandleTable first, which is where the handle comes from.
  options->set_pointer(handle.text());
}

}  // namespace

// The side packet's tag selects one of three callback forms: CALLBACK for a function of one
// packet, VECTOR_CALLBACK for one of all packets, and no tag for the older owned callback object.
// Open tests the tags in the same order and must stay in step, since it reads the side packet as
// the type declared here.
absl::Status CallbackCalculator::GetContract(CalculatorContract* cc) {
  if (cc->InputSidePackets().HasTag("CALLBACK")) {
    cc->InputSidePackets().Tag("CALLBACK").Set<SingleCallback>();
    cc->Inputs().Index(0).SetAny();
  } else if (cc->InputSidePackets().HasTag("VECTOR_CALLBACK")) {
    cc->InputSidePackets().Tag("VECTOR_CALLBACK").Set<VectorCallback>();
    // Only this form accepts any number of input streams; the other two read stream 0.
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      cc->Inputs().Get(id).SetAny();
    }
  } else {
    cc->InputSidePackets().Index(0).Set<LegacySingleCallback>();
    cc->Inputs().Index(0).SetAny();
  }
  return absl::OkStatus();
}

absl::Status CallbackCalculator::Open(CalculatorContext* cc) {
  const PacketSet& side_packets = cc->InputSidePackets();
  if (side_packets.HasTag("CALLBACK")) {
    single_callback_ = side_packets.Tag("CALLBACK").Get<SingleCallback>();
  } else if (side_packets.HasTag("VECTOR_CALLBACK")) {
    vector_callback_ =
        side_packets.Tag("VECTOR_CALLBACK").Get<VectorCallback>();
  } else {
    // The side packet keeps the callback for the whole run.
    Callback1<const Packet&>* legacy =
        side_packets.Index(0).Get<LegacySingleCallback>().get();
    // A null object leaves single_callback_ empty, so the check below reports it. Wrapping it
    // anyway would move the failure to the first packet.
    if (legacy != nullptr) {
      single_callback_ = [legacy](const Packet& packet) { legacy->Run(packet); };
    }
  }
  // Covers a null callback object and an empty std::function alike, so Process can call whichever
  // member is set.
  if (!single_callback_ && !vector_callback_) {
    return absl::InvalidArgumentError("missing callback.");
  }
  return absl::OkStatus();
}

absl::Status CallbackCalculator::Process(CalculatorContext* cc) {
  if (single_callback_) {
    single_callback_(cc->Inputs().Index(0).Value());
  } else if (vector_callback_) {
    // One entry per input stream, in stream order, including empty packets for streams with
    // nothing at this timestamp. With streams a and b and a packet only on b, the callback gets an
    // empty packet and then b's, so a position always means the same stream.
    std::vector<Packet> packets;
    packets.reserve(cc->Inputs().NumEntries());
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      packets.push_back(cc->Inputs().Get(id).Value());
    }
    vector_callback_(packets);
  }
  return absl::OkStatus();
}

absl::Status CallbackWithHeaderCalculator::GetContract(CalculatorContract* cc) {
  cc->Inputs().Tag("INPUT").SetAny();
  cc->Inputs().Tag("HEADER").SetAny();
  if (cc->InputSidePackets().UsesTags()) {
    // A tagged side packet under any other tag ends the process here instead of giving an error
    // status.
    CHECK(cc->InputSidePackets().HasTag("CALLBACK"));
    cc->InputSidePackets().Tag("CALLBACK").Set<HeaderCallback>();
  } else {
    cc->InputSidePackets().Index(0).Set<LegacyHeaderCallback>();
  }
  return absl::OkStatus();
}

absl::Status CallbackWithHeaderCalculator::Open(CalculatorContext* cc) {
  const PacketSet& side_packets = cc->InputSidePackets();
  if (side_packets.UsesTags()) {
    with_header_callback_ = side_packets.Tag("CALLBACK").Get<HeaderCallback>();
  } else {
    Callback2<const Packet&, const Packet&>* legacy =
        side_packets.Index(0).Get<LegacyHeaderCallback>().get();
    // As in CallbackCalculator, a null object leaves the function empty for the check below. The
    // lambda holds a plain pointer, so the side packet must outlive its calls.
    if (legacy != nullptr) {
      with_header_callback_ = [legacy](const Packet& packet,
                                       const Packet& header) {
        legacy->Run(packet, header);
      };
    }
  }
  if (!with_header_callback_) {
    return absl::InvalidArgumentError("callback is nullptr.");
  }
  if (!cc->Inputs().HasTag("INPUT")) {
    return absl::InvalidArgumentError("No input stream connected.");
  }
  if (!cc->Inputs().HasTag("HEADER")) {
    return absl::InvalidArgumentError("No header stream connected.");
  }
  // A header set on the INPUT stream itself wins: once it is saved, packets on HEADER are ignored.
  if (!cc->Inputs().Tag("INPUT").Header().IsEmpty()) {
    saved_header_ = cc->Inputs().Tag("INPUT").Header();
  }
  return absl::OkStatus();
}

// Stores the first header and passes it along with each input packet. The header has to come in an
// earlier call than the first input.
absl::Status CallbackWithHeaderCalculator::Process(CalculatorContext* cc) {
  const Packet& input = cc->Inputs().Tag("INPUT").Value();
  const Packet& header = cc->Inputs().Tag("HEADER").Value();
  // This test comes before the header of the same call is stored. A header at time 0 and an input
  // at time 1 work, but if both first arrive at time 1 the call fails.
  if (!input.IsEmpty() && saved_header_.IsEmpty()) {
    return absl::UnknownError("Header not available!");
  }
  // Only the first header is kept; later ones do not replace it.
  if (saved_header_.IsEmpty() && !header.IsEmpty()) saved_header_ = header;
  // A call that brings only a header stores it and does not run the callback.
  if (!input.IsEmpty()) with_header_callback_(input, saved_header_);
  return absl::OkStatus();
}

// AddNode puts calculator names into the config as strings, so the names registered here must
// match the strings used below.
REGISTER_CALCULATOR(OstrevinInternalSidePacketToPacketStreamCalculator);
REGISTER_CALCULATOR(CallbackCalculator);
REGISTER_CALCULATOR(CallbackWithHeaderCalculator);

// Only the consuming side is added. Something must still provide a side packet under the returned
// name: the caller, or a node such as the one from AddCallbackPacketNode.
void AddCallbackCalculator(const std::string& stream_name,
                           CalculatorGraphConfig* config,
                           std::string* callback_side_packet_name,
                           bool use_function_callback) {
  CHECK(config);
  CHECK(callback_side_packet_name);
  CalculatorGraphConfig::Node* node =
      AddNode(config, "callback_calculator_that_collects_stream_" + stream_name,
              "CallbackCalculator");
  node->add_input_stream(stream_name);
  *callback_side_packet_name =
      GetUnusedSidePacketName(*config, stream_name + "_callback");
  // The tag decides which type CallbackCalculator expects: std::function with it, the older
  // callback object without. Listing the name here also marks it as used, so a second callback on
  // the same stream gets another one.
  node->add_input_side_packet(use_function_callback
                                  ? "CALLBACK:" + *callback_side_packet_name
                                  : *callback_side_packet_name);
}

void AddCallbackWithHeaderCalculator(const std::string& stream_name,
                                     const std::string& stream_header,
                                     CalculatorGraphConfig* config,
                                     std::string* callback_side_packet_name,
                                     bool use_function_callback) {
  CHECK(config);
  CHECK(callback_side_packet_name);
  CalculatorGraphConfig::Node* node =
      AddNode(config,
              absl::StrCat("callback_calculator_that_collects_stream_and_header_",
                           stream_name, "_", stream_header),
              "CallbackWithHeaderCalculator");
  // CallbackWithHeaderCalculator finds its two streams by these tags, so their order does not
  // matter.
  node->add_input_stream("INPUT:" + stream_name);
  node->add_input_stream("HEADER:" + stream_header);
  *callback_side_packet_name = GetUnusedSidePacketName(
      *config, absl::StrCat(stream_name, "_", stream_header, "_callback"));
  // The tag again selects std::function; without it the calculator expects the older two-argument
  // callback object.
  node->add_input_side_packet(use_function_callback
                                  ? "CALLBACK:" + *callback_side_packet_name
                                  : *callback_side_packet_name);
}

// No node produces this callback. The caller gets it as a named packet in *side_packet and has to
// hand that to the graph as an input side packet.
void AddMultiStreamCallback(
    const std::vector<std::string>& streams,
    std::function<void(const std::vector<Packet>&)> callback,
    CalculatorGraphConfig* config,
    std::pair<std::string, Packet>* side_packet) {
  CHECK(config);
  CHECK(side_packet);
  CalculatorGraphConfig::Node* node =
      AddNode(config, "multi_callback_" + absl::StrJoin(streams, "_"),
              "CallbackCalculator");
  // The order of streams becomes the order of packets in the vector that the callback receives.
  for (const std::string& stream : streams) node->add_input_stream(stream);
  // Built on the node name, which is already unique in the config. Streams a and b give
  // multi_callback_a_b_callback when those names are free.
  const std::string name =
      GetUnusedSidePacketName(*config, node->name() + "_callback");
  node->add_input_side_packet("VECTOR_CALLBACK:" + name);
  *side_packet = {name, MakePacket<VectorCallback>(std::move(callback))};
}

// Connects three things: a callback node on the stream, the caller's vector registered under a
// handle, and a node that makes the callback from that handle. The callback node comes first
// because it chooses the side packet name.
CallbackHandle AddVectorSink(const std::string& stream_name,
                             CalculatorGraphConfig* config,
                             std::shared_ptr<std::vector<Packet>> dumped_data) {
  CHECK(config);
  CHECK(dumped_data);
  std::string side_packet_name;
  AddCallbackCalculator(stream_name, config, &side_packet_name, true);
  // The pointer is moved into the table, so dumped_data is null from here on and the null check
  // has to come earlier.
  CallbackHandle handle = CallbackHandleTable::Register(std::move(dumped_data));
  AddCallbackPacketNode(side_packet_name,
                        CallbackPacketCalculatorOptions::VECTOR_PACKET, handle,
                        config);
  return handle;
}

CallbackHandle AddPostStreamPacketSink(
    const std::string& stream_name, CalculatorGraphConfig* config,
    std::shared_ptr<Packet> post_stream_packet) {
  CHECK(config);
  CHECK(post_stream_packet);
  std::string side_packet_name;
  AddCallbackCalculator(stream_name, config, &side_packet_name, true);
  CallbackHandle handle =
      CallbackHandleTable::Register(std::move(post_stream_packet));
  // Same wiring as AddVectorSink; the pointer type alone tells the callback maker that the object
  // is a single packet and not a vector.
  AddCallbackPacketNode(side_packet_name,
                        CallbackPacketCalculatorOptions::POST_STREAM_PACKET,
                        handle, config);
  return handle;
}

CallbackHandle AddSidePacketSink(const std::string& side_packet_name,
                                 CalculatorGraphConfig* config,
                                 std::shared_ptr<Packet> dumped_packet) {
  CHECK(config);
  CHECK(dumped_packet);
  CalculatorGraphConfig::Node* node =
      AddNode(config, "calculator_converts_side_packet_" + side_packet_name,
              "OstrevinInternalSidePacketToPacketStreamCalculator");
  // The converter reads the side packet itself, also when other nodes read
  // it too: a renamed input would be a side packet that nothing produces.
  node->add_input_side_packet(side_packet_name);
  // Derived from the unique node name, so two sinks on the same side packet get separate streams.
  const std::string output_stream = node->name() + "_output_stream";
  node->add_output_stream(output_stream);
  // From here the side packet is handled as a stream: the converter's one packet at PostStream is
  // what this sink stores into dumped_packet.
  return AddPostStreamPacketSink(output_stream, config,
                                 std::move(dumped_packet));
}

}  // namespace tool
}  // namespace plenthar
