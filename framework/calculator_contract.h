// CalculatorContract: what one node declares about itself before the graph
// runs: the packet type of each stream and side packet (by tag and index),
// its options, the input stream handler it wants, the graph services it
// uses, whether it wants timestamp-bound-only invocations, and the offset
// between its input and output timestamps.
//
// Graph validation initialises a contract from the node's configuration
// (which must outlive the contract) and lets the node's class fill it.

#ifndef FRAMEWORK_CALCULATOR_CONTRACT_H_
#define FRAMEWORK_CALCULATOR_CONTRACT_H_

#include <map>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "base/logging.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_options.pb.h"
#include "framework/graph_service.h"
#include "framework/ostrevin_options.pb.h"
#include "framework/packet_generator.pb.h"
#include "framework/packet_type.h"
#include "framework/status_handler.pb.h"
#include "framework/timestamp.h"
#include "framework/tool/options_map.h"

namespace plenthar {

class CalculatorContract {
 public:
  // One requested service; required unless marked optional.
  class GraphServiceRequest {
   public:
    explicit GraphServiceRequest(const GraphServiceBase& service)
        : service_(&service) {}

    GraphServiceRequest& Optional() {
      optional_ = true;
      return *this;
    }
    GraphServiceRequest& MarkOptional() { return Optional(); }
    bool IsOptional() const { return optional_; }
    const GraphServiceBase& Service() const { return *service_; }

   private:
    const GraphServiceBase* service_;
    bool optional_ = false;
  };

  CalculatorContract() = default;
  CalculatorContract(CalculatorContract&&) = default;
  CalculatorContract& operator=(CalculatorContract&&) = default;

  // Lays out the packet-type sets from the entry's name lists, every type
  // still undefined. On failure nothing changes and the message lists every
  // bad list.
  absl::Status Initialize(const ostrevin::CalculatorGraphConfig::Node& node);
  absl::Status Initialize(const ostrevin::PacketGeneratorConfig& generator);
  absl::Status Initialize(const ostrevin::StatusHandlerConfig& status_handler);

  // The sets present after Initialize: all four for a calculator node, the
  // two side-packet sets for a packet generator, the input side packets for
  // a status handler. Asking for an absent set is a programming error.
  PacketTypeSet& Inputs() { return Required(inputs_, "inputs"); }
  const PacketTypeSet& Inputs() const { return Required(inputs_, "inputs"); }
  PacketTypeSet& Outputs() { return Required(outputs_, "outputs"); }
  const PacketTypeSet& Outputs() const {
    return Required(outputs_, "outputs");
  }
  PacketTypeSet& InputSidePackets() {
    return Required(input_side_packets_, "input side packets");
  }
  const PacketTypeSet& InputSidePackets() const {
    return Required(input_side_packets_, "input side packets");
  }
  PacketTypeSet& OutputSidePackets() {
    return Required(output_side_packets_, "output side packets");
  }
  const PacketTypeSet& OutputSidePackets() const {
    return Required(output_side_packets_, "output side packets");
  }
  bool HasInputs() const { return inputs_ != nullptr; }
  bool HasOutputs() const { return outputs_ != nullptr; }
  bool HasInputSidePackets() const { return input_side_packets_ != nullptr; }
  bool HasOutputSidePackets() const { return output_side_packets_ != nullptr; }

  // The node's own options message (the default instance when the node has
  // none, or the contract was not made from a node).
  const ostrevin::CalculatorOptions& Options() const;
  template <typename T>
  const T& Options() const {
    return options_.Get<T>();
  }

  void SetInputStreamHandler(const std::string& name) {
    input_stream_handler_ = name;
  }
  void SetInputStreamHandlerOptions(const ostrevin::OstrevinOptions& options) {
    input_stream_handler_options_ = options;
  }
  const std::string& GetInputStreamHandler() const {
    return input_stream_handler_;
  }
  const ostrevin::OstrevinOptions& GetInputStreamHandlerOptions() const {
    return input_stream_handler_options_;
  }

  // Records a request under the service's key (replacing an earlier one).
  GraphServiceRequest& RequestService(const GraphServiceBase& service);
  const std::map<std::string, GraphServiceRequest>& ServiceRequests() const {
    return service_requests_;
  }

  void SetProcessTimestampBounds(bool process_timestamps) {
    process_timestamps_ = process_timestamps;
  }
  bool ProcessTimestampBounds() const { return process_timestamps_; }

  void SetTimestampOffset(TimestampDiff offset) { timestamp_offset_ = offset; }
  TimestampDiff TimestampOffset() const { return timestamp_offset_; }

  void SetNodeName(const std::string& node_name) { node_name_ = node_name; }
  const std::string& GetNodeName() const { return node_name_; }

 private:
  static PacketTypeSet& Required(const std::unique_ptr<PacketTypeSet>& set,
                                 const char* what) {
    CHECK(set != nullptr) << "The contract has no " << what << ".";
    return *set;
  }

  const ostrevin::CalculatorGraphConfig::Node* node_config_ = nullptr;
  tool::OptionsMap options_;
  std::unique_ptr<PacketTypeSet> inputs_;
  std::unique_ptr<PacketTypeSet> outputs_;
  std::unique_ptr<PacketTypeSet> input_side_packets_;
  std::unique_ptr<PacketTypeSet> output_side_packets_;
  std::string input_stream_handler_;
  ostrevin::OstrevinOptions input_stream_handler_options_;
  std::string node_name_;
  std::map<std::string, GraphServiceRequest> service_requests_;
  bool process_timestamps_ = false;
  TimestampDiff timestamp_offset_ = TimestampDiff::Unset();
};

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_CONTRACT_H_
