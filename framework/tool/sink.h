// Nodes that hand a graph's packets to application code, and functions that
// append them to a configuration before the graph is initialised.
//
// CallbackCalculator calls an application function with every packet of one
// stream (side packet "CALLBACK", or an untagged legacy Callback1), or with
// the packets of several streams at one timestamp ("VECTOR_CALLBACK").
// CallbackWithHeaderCalculator calls one with every packet of its "INPUT"
// stream together with a header taken from that stream or from its "HEADER"
// stream. The sinks pair a CallbackCalculator with a CallbackPacketCalculator
// (calculators/internal) that makes the callback inside the graph, so the
// application passes no side packet:
//
//   auto packets = std::make_shared<std::vector<Packet>>();
//   tool::CallbackHandle sink = tool::AddVectorSink("output", &config, packets);
//   ... initialise the graph with `config`, run it, wait until done ...
//   // `packets` now holds every packet of "output", in arrival order.
//
// A sink names its container by a handle (framework/tool/callback_handle_
// table.h), never by an address: keep the returned CallbackHandle until the
// graph's nodes have opened (simplest: for the life of the graph). A
// configuration whose handle is no longer registered fails to open with
// "Stored pointer value in options is invalid.". The container is written
// from a graph worker thread without a lock; read it after the run.

#ifndef FRAMEWORK_TOOL_SINK_H_
#define FRAMEWORK_TOOL_SINK_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/packet.h"
#include "framework/tool/callback_handle_table.h"

namespace plenthar {
namespace tool {

class CallbackCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc);
  absl::Status Open(CalculatorContext* cc) override;
  absl::Status Process(CalculatorContext* cc) override;

 private:
  std::function<void(const Packet&)> single_callback_;
  std::function<void(const std::vector<Packet>&)> vector_callback_;
};

class CallbackWithHeaderCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc);
  absl::Status Open(CalculatorContext* cc) override;
  absl::Status Process(CalculatorContext* cc) override;

 private:
  std::function<void(const Packet&, const Packet&)> with_header_callback_;
  Packet saved_header_;
};

// Each function appends its nodes at the end of `config`'s node list, under
// names no node of `config` uses yet. Null pointer arguments are fatal.

// A CallbackCalculator on `stream_name`. The application must pass, at the
// start of the run, the side packet whose name is stored in
// `*callback_side_packet_name`: a std::function<void(const Packet&)> when
// `use_function_callback`, else a std::unique_ptr<Callback1<const Packet&>>.
void AddCallbackCalculator(const std::string& stream_name,
                           ostrevin::CalculatorGraphConfig* config,
                           std::string* callback_side_packet_name,
                           bool use_function_callback);

// A CallbackWithHeaderCalculator reading `stream_name` as "INPUT" and
// `stream_header` as "HEADER"; the side packet as above, with two packets.
void AddCallbackWithHeaderCalculator(const std::string& stream_name,
                                     const std::string& stream_header,
                                     ostrevin::CalculatorGraphConfig* config,
                                     std::string* callback_side_packet_name,
                                     bool use_function_callback);

// A CallbackCalculator calling `callback` with the packets of `streams` at
// each timestamp (empty where a stream has none). `*side_packet` receives
// the name and the packet to pass at the start of the run.
void AddMultiStreamCallback(
    const std::vector<std::string>& streams,
    std::function<void(const std::vector<Packet>&)> callback,
    ostrevin::CalculatorGraphConfig* config,
    std::pair<std::string, Packet>* side_packet);

// After the run, `dumped_data` holds every packet of `stream_name` in
// arrival order.
ABSL_MUST_USE_RESULT CallbackHandle AddVectorSink(
    const std::string& stream_name, ostrevin::CalculatorGraphConfig* config,
    std::shared_ptr<std::vector<Packet>> dumped_data);

// After the run, `post_stream_packet` holds the packet of `stream_name` at
// Timestamp::PostStream(), if there was one; otherwise it is unchanged.
ABSL_MUST_USE_RESULT CallbackHandle AddPostStreamPacketSink(
    const std::string& stream_name, ostrevin::CalculatorGraphConfig* config,
    std::shared_ptr<Packet> post_stream_packet);

// After the run, `dumped_packet` holds the value of the side packet
// `side_packet_name`, at Timestamp::PostStream().
ABSL_MUST_USE_RESULT CallbackHandle AddSidePacketSink(
    const std::string& side_packet_name,
    ostrevin::CalculatorGraphConfig* config,
    std::shared_ptr<Packet> dumped_packet);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_SINK_H_
