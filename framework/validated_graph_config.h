// ValidatedGraphConfig: the checked, wired and ordered description of one
// graph that the runtime executes. It holds the expanded configuration, one
// NodeTypeInfo per calculator, packet generator and status handler, one
// EdgeInfo per stream and side packet, the producers of every stream and
// side packet, the processing order of the nodes and the side packets that
// must come from outside the graph.
//
// It is built once on one thread and only read afterwards, so the runtime's
// threads read it without locking.

#ifndef FRAMEWORK_VALIDATED_GRAPH_CONFIG_H_
#define FRAMEWORK_VALIDATED_GRAPH_CONFIG_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_contract.h"
#include "framework/packet_generator.pb.h"
#include "framework/packet_type.h"
#include "framework/status_handler.pb.h"

namespace plenthar {

class ValidatedGraphConfig;

// The record of one calculator, packet generator or status handler: its
// contract, the positions of its edges and the sources it depends on.
class NodeTypeInfo {
 public:
  enum class NodeType {
    UNKNOWN = 0,
    CALCULATOR = 1,
    PACKET_GENERATOR = 2,
    GRAPH_INPUT_STREAM = 3,
    STATUS_HANDLER = 4,
  };

  struct NodeRef {
    NodeRef() = default;
    NodeRef(NodeType node_type, int node_index)
        : type(node_type), index(node_index) {}
    NodeType type = NodeType::UNKNOWN;
    // Position in the list of its kind; for a graph input stream the number
    // of calculators plus its position among the graph's input streams.
    int index = -1;
  };

  NodeTypeInfo() = default;
  NodeTypeInfo(NodeTypeInfo&&) = default;
  NodeTypeInfo& operator=(NodeTypeInfo&&) = default;

  // Initialise the contract from the entry and let the entry's class fill
  // and validate it. `validated_graph` supplies the configuration (for the
  // canonical name) and the package in which class names are looked up.
  absl::Status Initialize(const ValidatedGraphConfig& validated_graph,
                          const ostrevin::CalculatorGraphConfig::Node& node,
                          int node_index);
  absl::Status Initialize(const ValidatedGraphConfig& validated_graph,
                          const ostrevin::PacketGeneratorConfig& generator,
                          int generator_index);
  absl::Status Initialize(const ValidatedGraphConfig& validated_graph,
                          const ostrevin::StatusHandlerConfig& status_handler,
                          int status_handler_index);

  const NodeRef& Node() const { return node_; }
  const CalculatorContract& Contract() const { return contract_; }
  CalculatorContract& Contract() { return contract_; }

  int InputStreamBaseIndex() const { return input_stream_base_index_; }
  int OutputStreamBaseIndex() const { return output_stream_base_index_; }
  int InputSidePacketBaseIndex() const { return input_side_packet_base_index_; }
  int OutputSidePacketBaseIndex() const {
    return output_side_packet_base_index_;
  }
  void SetInputStreamBaseIndex(int index) { input_stream_base_index_ = index; }
  void SetOutputStreamBaseIndex(int index) { output_stream_base_index_ = index; }
  void SetInputSidePacketBaseIndex(int index) {
    input_side_packet_base_index_ = index;
  }
  void SetOutputSidePacketBaseIndex(int index) {
    output_side_packet_base_index_ = index;
  }

  // Source ids (source calculators and graph input streams) that feed it.
  const absl::flat_hash_set<int>& AncestorSources() const {
    return ancestor_sources_;
  }
  // True when `source` was not yet present.
  bool AddSource(int source) { return ancestor_sources_.insert(source).second; }

  void SetNodeIndex(int index) { node_.index = index; }

  // "Calculator", "Packet Generator", "Graph Input Stream", "Status
  // Handler" or "Unknown Node"; other values are programming errors.
  static std::string NodeTypeToString(NodeType node_type);

 private:
  CalculatorContract contract_;
  int input_side_packet_base_index_ = -1;
  int output_side_packet_base_index_ = -1;
  int input_stream_base_index_ = -1;
  int output_stream_base_index_ = -1;
  NodeRef node_;
  absl::flat_hash_set<int> ancestor_sources_;
};

// One stream or side packet end of a node.
struct EdgeInfo {
  // For an input: the index of the producing edge in the matching output
  // list, -1 while unknown (and always for outputs).
  int upstream = -1;
  NodeTypeInfo::NodeRef parent_node;
  std::string name;
  // Points into the owning node's contract, or at a type the validated
  // graph owns for a graph input stream.
  PacketType* packet_type = nullptr;
  // Inputs only: the node marked this input as a back edge.
  bool back_edge = false;
};

class ValidatedGraphConfig {
 public:
  ValidatedGraphConfig() = default;
  // Edges and contracts point into the object: it neither copies nor moves.
  ValidatedGraphConfig(const ValidatedGraphConfig&) = delete;
  ValidatedGraphConfig& operator=(const ValidatedGraphConfig&) = delete;

  bool Initialized() const { return initialized_; }

  const ostrevin::CalculatorGraphConfig& Config() const { return config_; }
  const std::vector<NodeTypeInfo>& CalculatorInfos() const {
    return calculators_;
  }
  const std::vector<NodeTypeInfo>& GeneratorInfos() const {
    return generators_;
  }
  const std::vector<NodeTypeInfo>& StatusHandlerInfos() const {
    return status_handlers_;
  }
  const std::vector<EdgeInfo>& InputStreamInfos() const {
    return input_streams_;
  }
  const std::vector<EdgeInfo>& OutputStreamInfos() const {
    return output_streams_;
  }
  const std::vector<EdgeInfo>& InputSidePacketInfos() const {
    return input_side_packets_;
  }
  const std::vector<EdgeInfo>& OutputSidePacketInfos() const {
    return output_side_packets_;
  }

  // The namespace in which registered class names are looked up.
  std::string Package() const { return config_.package(); }

  // Node records, one list per kind; every entry is tried and the failures
  // are combined.
  absl::Status InitializeGeneratorInfo();
  absl::Status InitializeCalculatorInfo();
  absl::Status InitializeStatusHandlerInfo();

 private:
  friend class ValidatedGraphConfigTestPeer;

  bool initialized_ = false;
  ostrevin::CalculatorGraphConfig config_;
  std::vector<NodeTypeInfo> calculators_;
  std::vector<NodeTypeInfo> generators_;
  std::vector<NodeTypeInfo> status_handlers_;
  std::vector<EdgeInfo> input_streams_;
  std::vector<EdgeInfo> output_streams_;
  std::vector<EdgeInfo> input_side_packets_;
  std::vector<EdgeInfo> output_side_packets_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_VALIDATED_GRAPH_CONFIG_H_
