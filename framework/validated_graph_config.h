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
#include "framework/packet.h"
#include "framework/status_handler.pb.h"
#include "framework/subgraph.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "util/task/statusor.h"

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

  // Converts, expands and validates `input_config`: external inputs become
  // side packets, packet factories become wrapper generators, subgraphs are
  // expanded through `graph_registry` (the process-wide registry when null),
  // the default executor is declared (taking over a graph-level
  // num_threads), nodes without an input stream handler inherit the
  // graph's, and then the node records, wiring, order, packet types, source
  // dependence and executors are checked. The first failing step ends
  // validation with its status. An object is initialised once; a failed
  // call leaves it uninitialised.
  absl::Status Initialize(const ostrevin::CalculatorGraphConfig& input_config,
                          const GraphRegistry* graph_registry = nullptr);

  // Initialises from the configuration that the subgraph type `graph_type`
  // (looked up in the empty namespace of `graph_registry`, the process-wide
  // registry when null) makes for `options`, the node whose options
  // parameterise a template.
  absl::Status Initialize(const std::string& graph_type,
                          const Subgraph::SubgraphOptions* options = nullptr,
                          const GraphRegistry* graph_registry = nullptr);

  // Registers every configuration under its `type` and every template under
  // its configuration's `type` in a registry local to this call, over the
  // process-wide one, then initialises from `graph_type` as above. A type
  // given twice fails with ALREADY_EXISTS.
  absl::Status Initialize(
      const std::vector<ostrevin::CalculatorGraphConfig>& input_configs,
      const std::vector<ostrevin::CalculatorGraphTemplate>& input_templates,
      const std::string& graph_type = "",
      const Subgraph::SubgraphOptions* options = nullptr);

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

  // The index of the edge producing the stream (graph input streams
  // included) or side packet, or -1.
  int OutputStreamIndex(const std::string& name) const;
  int OutputSidePacketIndex(const std::string& name) const;
  // The node index of the stream's producer (for a graph input stream the
  // number of calculators plus its position), or -1.
  int OutputStreamToNode(const std::string& name) const;

  // Side packets that nodes consume and no node produces: the caller of the
  // graph must supply them. Maps each name to its consuming edges.
  const std::map<std::string, std::vector<int>>& RequiredSidePackets() const {
    return required_side_packets_;
  }

  // Checks the given side packets against the required ones: every one
  // present and valid for all its consumers. Extra packets are ignored.
  absl::Status ValidateRequiredSidePackets(
      const std::map<std::string, Packet>& side_packets) const;
  // The same against given types; stops at the first type mismatch.
  absl::Status ValidateRequiredSidePacketTypes(
      const std::map<std::string, PacketType>& side_packet_types) const;
  // Refuses given side packets that a node of the graph produces.
  template <typename T>
  absl::Status CanAcceptSidePackets(
      const std::map<std::string, T>& side_packets) const {
    for (const EdgeInfo& output_side_packet : output_side_packets_) {
      if (side_packets.count(output_side_packet.name) > 0) {
        return SidePacketProducedInGraph(output_side_packet.name);
      }
    }
    return absl::OkStatus();
  }

  // The registered type name of a side packet or stream, found at its
  // producer or one of its consumers.
  util::StatusOr<std::string> RegisteredSidePacketTypeName(
      const std::string& name) const;
  util::StatusOr<std::string> RegisteredStreamTypeName(
      const std::string& name) const;

  // "default", "gpu" and names starting with "__" are kept for the
  // framework's own executors.
  static bool IsReservedExecutorName(const std::string& name);

  // Node records, one list per kind; every entry is tried and the failures
  // are combined.
  absl::Status InitializeGeneratorInfo();
  absl::Status InitializeCalculatorInfo();
  absl::Status InitializeStatusHandlerInfo();

 private:
  friend class ValidatedGraphConfigTestPeer;

  // The transforms of config_ that come before the checks: external
  // inputs, packet factories, subgraphs, the default executor and the
  // inherited input stream handler.
  absl::Status PerformBasicTransforms(const GraphRegistry* graph_registry);

  // The checks that follow the transforms of the configuration: node
  // records, wiring (twice when the nodes must be reordered), back edges,
  // packet types, source dependence and executors, in that order. The first
  // failing step ends validation; on success the object is initialised.
  absl::Status ValidateTransformedConfig();

  // Generators in index order, then calculators in index order.
  absl::Status InitializeSortedNodes();

  // Wiring. With a non-null `need_sorting` a use that comes before its
  // production raises the flag instead of failing.
  absl::Status InitializeSidePacketInfo(bool* need_sorting);
  absl::Status InitializeStreamInfo(bool* need_sorting);
  absl::Status AddInputSidePacketsForNode(NodeTypeInfo* node_type_info);
  absl::Status AddOutputSidePacketsForNode(NodeTypeInfo* node_type_info,
                                           bool* need_sorting);
  absl::Status AddInputStreamsForNode(NodeTypeInfo* node_type_info,
                                      bool* need_sorting);
  absl::Status AddOutputStreamsForNode(NodeTypeInfo* node_type_info);
  absl::Status AddOutputStream(NodeTypeInfo::NodeRef node,
                               const std::string& name,
                               PacketType* packet_type);
  // Forgets every edge and producer before wiring again.
  void ClearWiring();

  // Ordering of generators and calculators by their stream and side-packet
  // dependencies (back edges left out); cycles are reported by node names.
  absl::Status TopologicalSortNodes();
  absl::Status FillUpstreamFieldForBackEdges();
  absl::Status ComputeSourceDependence();
  int SorterIndexForNode(NodeTypeInfo::NodeRef node) const;
  NodeTypeInfo::NodeRef NodeForSorterIndex(int index) const;

  // Packet types across connections.
  absl::Status ResolveAnyTypes(std::vector<EdgeInfo>* input_edges,
                               std::vector<EdgeInfo>* output_edges);
  absl::Status ValidateSidePacketTypes();
  absl::Status ValidateStreamTypes();

  absl::Status ValidateExecutors();

  static absl::Status SidePacketProducedInGraph(const std::string& name);

  bool initialized_ = false;
  ostrevin::CalculatorGraphConfig config_;
  std::vector<NodeTypeInfo> calculators_;
  std::vector<NodeTypeInfo> generators_;
  std::vector<NodeTypeInfo> status_handlers_;
  // Processing order of generators and calculators; points into the two
  // lists above, which are never resized while it does.
  std::vector<NodeTypeInfo*> sorted_nodes_;
  std::map<std::string, int> stream_to_producer_;
  std::map<std::string, int> side_packet_to_producer_;
  // One any-type per graph input stream.
  std::vector<std::unique_ptr<PacketType>> owned_packet_types_;
  std::map<std::string, std::vector<int>> required_side_packets_;
  std::vector<EdgeInfo> input_streams_;
  std::vector<EdgeInfo> output_streams_;
  std::vector<EdgeInfo> input_side_packets_;
  std::vector<EdgeInfo> output_side_packets_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_VALIDATED_GRAPH_CONFIG_H_
