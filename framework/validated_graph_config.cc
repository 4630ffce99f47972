/*
 * Turns a graph configuration into a checked, wired and ordered form. Initialize copies and
 * rewrites the configuration, then has a contract filled for the generators, calculators and
 * status handlers. Wiring appends an EdgeInfo per stream or side packet and links consumers to
 * producers by name; if a consumer comes before its producer, the nodes are sorted and the wiring
 * is rebuilt. Types, source dependence and executors are handled last, on the finished wiring.
 * Edges hold positions in sibling lists and pointers into contracts, so nodes must not be added,
 * moved or reordered without wiring again.
 */
#include "framework/validated_graph_config.h"

#include <set>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/calculator_registry_util.h"
#include "framework/legacy_calculator_support.h"
#include "framework/packet_generator.h"
#include "framework/status_handler.h"
#include "framework/tool/name_util.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/tool/external_input_conversion.h"
#include "framework/tool/packet_factory_conversion.h"
#include "framework/tool/status_util.h"
#include "framework/tool/subgraph_expansion.h"
#include "framework/tool/validate_name.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"
#include "util/graph/topologicalsorter.h"

namespace plenthar {

using ostrevin::CalculatorGraphConfig;
using NodeType = NodeTypeInfo::NodeType;

namespace {

// "no <kind>s", "<kind>: a" or "<kind>s: <a,b>".
template <typename Names>
std::string DebugEdgeNames(const std::string& edge_type, const Names& names) {
  if (names.empty()) return absl::StrCat("no ", edge_type, "s");
  if (names.size() == 1) return absl::StrCat(edge_type, ": ", *names.begin());
  return absl::StrCat(edge_type, "s: <", absl::StrJoin(names, ","), ">");
}

// A node's name, or its calculator and streams when unnamed.
std::string DebugName(const CalculatorGraphConfig::Node& node) {
  if (!node.name().empty()) return node.name();
  return absl::StrCat("[", node.calculator(), ", ",
                      DebugEdgeNames("input stream", node.input_stream()),
                      ", and ",
                      DebugEdgeNames("output stream", node.output_stream()),
                      "]");
}

// The index counts within the configuration list of the given type. For a graph input stream that
// is the plain position in input_stream, without the node count that InitializeStreamInfo adds to
// such references.
std::string DebugName(const CalculatorGraphConfig& config, NodeType node_type,
                      int index) {
  switch (node_type) {
    case NodeType::CALCULATOR:
      return DebugName(config.node(index));
    case NodeType::PACKET_GENERATOR: {
      const auto& generator = config.packet_generator(index);
      return absl::StrCat(
          "[", generator.packet_generator(), ", ",
          DebugEdgeNames("input side packet", generator.input_side_packet()),
          ", and ",
          DebugEdgeNames("output side packet", generator.output_side_packet()),
          "]");
    }
    case NodeType::GRAPH_INPUT_STREAM:
      return config.input_stream(index);
    case NodeType::STATUS_HANDLER: {
      const auto& handler = config.status_handler(index);
      return absl::StrCat(
          "[", handler.status_handler(), ", ",
          DebugEdgeNames("input side packet", handler.input_side_packet()),
          "]");
    }
    default:
      break;
  }
  LOG(FATAL) << "Unknown NodeTypeInfo::NodeType: "
             << NodeTypeInfo::NodeTypeToString(node_type);
  // LOG(FATAL) ends the process, so this line only gives the function a value on every path.
  return "";
}

// The name of entry `id` of a packet-type set.
const std::string& EntryName(const PacketTypeSet& set, CollectionItemId id) {
  // Entry ids index the name list directly. The result is a reference into the tag map and is good
  // only as long as that map lives.
  return set.TagMap()->Names()[id.value()];
}

}  // namespace

// There is no default label, so a compiler can warn when a new enumerator is not handled; a value
// outside the enumeration reaches the fatal log.
std::string NodeTypeInfo::NodeTypeToString(NodeType node_type) {
  switch (node_type) {
    case NodeType::UNKNOWN:
      return "Unknown Node";
    case NodeType::CALCULATOR:
      return "Calculator";
    case NodeType::PACKET_GENERATOR:
      return "Packet Generator";
    case NodeType::GRAPH_INPUT_STREAM:
      return "Graph Input Stream";
    case NodeType::STATUS_HANDLER:
      return "Status Handler";
  }
  LOG(FATAL) << "Unknown NodeTypeInfo::NodeType: "
             << static_cast<int>(node_type);
  return "";
}

// Sets up the contract from the node, checks the InputStreamInfo entries against it, lets the
// calculator fill in its packet types and finally validates the three type sets. An error in an
// early step returns at once, because the later steps read what it produced.
absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const CalculatorGraphConfig::Node& node, int node_index) {
  // The index is the node's position in the configuration at this point; TopologicalSortNodes
  // rewrites it when the order changes.
  node_ = NodeRef(NodeType::CALCULATOR, node_index);
  RETURN_IF_ERROR(contract_.Initialize(node));
  contract_.SetNodeName(
      tool::CanonicalNodeName(validated_graph.Config(), node_index));

  if (node.input_stream_info_size() > 0) {
    // One flag per input entry, indexed by entry id, so a second InputStreamInfo for the same
    // input is found even if its tag_index is spelled differently.
    std::vector<bool> seen(contract_.Inputs().NumEntries(), false);
    for (const ostrevin::InputStreamInfo& info : node.input_stream_info()) {
      std::string tag;
      int index;
      RETURN_IF_ERROR(tool::ParseTagIndex(info.tag_index(), &tag, &index));
      const CollectionItemId id = contract_.Inputs().GetId(tag, index);
      // Rejecting unknown inputs here is what lets AddInputStreamsForNode treat an invalid id as
      // an internal error.
      if (!id.IsValid()) {
        return absl::InvalidArgumentError(absl::StrCat(
            "Input stream with tag_index \"", info.tag_index(),
            "\" requested in InputStreamInfo but is not an input stream of "
            "the calculator."));
      }
      if (seen[id.value()]) {
        return absl::InvalidArgumentError(
            absl::StrCat("Input stream with tag_index \"", info.tag_index(),
                         "\" has more than one InputStreamInfo."));
      }
      seen[id.value()] = true;
    }
  }

  // Compares addresses, not contents: the contract must refer to the options inside this very node
  // message. For the same reason the sort moves node messages by pointer and does not copy them.
  RET_CHECK_EQ(&node.options(), &contract_.Options());

  {
    // The braces limit the scope to the call that fills the contract, so it has ended before the
    // validation below.
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    RETURN_IF_ERROR(VerifyCalculatorWithContract(
        validated_graph.Package(), node.calculator(), &contract_));
  }

  // Failures are collected over all three sets, so one error shows everything wrong with the
  // contract. The prefix tells which set each part belongs to.
  std::vector<absl::Status> statuses;
  const struct {
    const PacketTypeSet* set;
    const char* prefix;
  } checks[] = {
      {&contract_.Inputs(), "For input streams "},
      {&contract_.Outputs(), "For output streams "},
      {&contract_.InputSidePackets(), "For input side packets "},
  };
  for (const auto& check : checks) {
    const absl::Status status = ValidatePacketTypeSet(*check.set);
    if (!status.ok()) {
      statuses.push_back(util::StatusBuilder(status).SetPrepend()
                         << check.prefix);
    }
  }
  if (!statuses.empty()) {
    // The message names the function that declared the types: FillExpectations for a legacy
    // calculator, GetContract for others.
    const char* function =
        IsLegacyCalculator(validated_graph.Package(), node.calculator())
            ? "::FillExpectations"
            : "::GetContract";
    return tool::CombinedStatus(
        absl::StrCat(node.calculator(), function, " failed to validate: "),
        statuses);
  }
  return absl::OkStatus();
}

// Follows the same steps as the calculator overload, but the implementation is looked up in the
// generator registry and writes its types straight into the contract's two side packet sets. A
// generator has no streams to check.
absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const ostrevin::PacketGeneratorConfig& generator, int generator_index) {
  node_ = NodeRef(NodeType::PACKET_GENERATOR, generator_index);
  RETURN_IF_ERROR(contract_.Initialize(generator));

  const std::string& name = generator.packet_generator();
  auto static_access = PacketGeneratorRegistry::CreateByNameInNamespace(
      validated_graph.Package(), name);
  if (!static_access.ok()) {
    // Builds on the registry's own status and adds which generator was being looked up.
    return util::StatusBuilder(static_access.status())
           << "Unable to find PacketGenerator \"" << name << "\"";
  }
  {
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    const absl::Status status = (*static_access)->FillExpectations(
        generator.options(), &contract_.InputSidePackets(),
        &contract_.OutputSidePackets());
    // Returns before the type sets are validated, since a failed call may have filled them only in
    // part.
    if (!status.ok()) {
      return util::StatusBuilder(status).SetPrepend() << name << ": ";
    }
  }

  std::vector<absl::Status> statuses;
  for (const PacketTypeSet* set :
       {&contract_.InputSidePackets(), &contract_.OutputSidePackets()}) {
    // Both sets are checked before returning, so errors in inputs and outputs are reported
    // together.
    const absl::Status status = ValidatePacketTypeSet(*set);
    if (!status.ok()) statuses.push_back(status);
  }
  if (!statuses.empty()) {
    return tool::CombinedStatus(
        absl::StrCat(name, "::FillExpectations failed to validate: "),
        statuses);
  }
  return absl::OkStatus();
}

// A status handler only consumes side packets, so there is a single set to fill and check and
// nothing to combine.
absl::Status NodeTypeInfo::Initialize(
    const ValidatedGraphConfig& validated_graph,
    const ostrevin::StatusHandlerConfig& status_handler,
    int status_handler_index) {
  node_ = NodeRef(NodeType::STATUS_HANDLER, status_handler_index);
  RETURN_IF_ERROR(contract_.Initialize(status_handler));

  const std::string& name = status_handler.status_handler();
  auto static_access = StatusHandlerRegistry::CreateByNameInNamespace(
      validated_graph.Package(), name);
  if (!static_access.ok()) {
    return util::StatusBuilder(static_access.status())
           << "Unable to find StatusHandler \"" << name << "\"";
  }
  {
    LegacyCalculatorSupport::Scoped<CalculatorContract> scoped(&contract_);
    const absl::Status status = (*static_access)->FillExpectations(
        status_handler.options(), &contract_.InputSidePackets());
    if (!status.ok()) {
      return util::StatusBuilder(status).SetPrepend() << name << ": ";
    }
  }

  const absl::Status status = ValidatePacketTypeSet(contract_.InputSidePackets());
  if (!status.ok()) {
    return util::StatusBuilder(status).SetPrepend()
           << name << "::FillExpectations failed to validate: ";
  }
  return absl::OkStatus();
}

namespace {

// Appends one record per entry, initialises each with its position, tries
// every entry and combines the failures.
template <typename Entries>
absl::Status InitializeInfos(const ValidatedGraphConfig& validated_graph,
                             const Entries& entries,
                             std::vector<NodeTypeInfo>* infos) {
  // Reserving the full size means that no record moves while the list is filled. Pointers to the
  // records are taken only later, in InitializeSortedNodes and the wiring.
  infos->reserve(entries.size());
  std::vector<absl::Status> statuses;
  for (int index = 0; index < entries.size(); ++index) {
    // The record is added even if its initialisation then fails, which keeps later records at the
    // same position as their configuration entries.
    infos->emplace_back();
    const absl::Status status =
        infos->back().Initialize(validated_graph, entries.Get(index), index);
    if (!status.ok()) statuses.push_back(status);
  }
  return tool::CombinedStatus("ValidatedGraphConfig Initialization failed.",
                              statuses);
}

}  // namespace

// Position i in generators_ belongs to entry i of config_.packet_generator(). The same holds for
// calculators_ and config_.node(), and the sort must reorder both sides together to keep it so.
absl::Status ValidatedGraphConfig::InitializeGeneratorInfo() {
  return InitializeInfos(*this, config_.packet_generator(), &generators_);
}

absl::Status ValidatedGraphConfig::InitializeCalculatorInfo() {
  return InitializeInfos(*this, config_.node(), &calculators_);
}

absl::Status ValidatedGraphConfig::InitializeStatusHandlerInfo() {
  return InitializeInfos(*this, config_.status_handler(), &status_handlers_);
}

absl::Status ValidatedGraphConfig::Initialize(
    const CalculatorGraphConfig& input_config,
    const GraphRegistry* graph_registry) {
  // The flag is set only at the end of a successful validation, so a failed call may be repeated
  // on the same object but a successful one may not.
  RET_CHECK(!initialized_)
      << "ValidatedGraphConfig can be initialized only once.";
  // A failed earlier call may have left records and edges behind.
  calculators_.clear();
  generators_.clear();
  status_handlers_.clear();
  sorted_nodes_.clear();
  ClearWiring();

  // The transforms edit this copy, so the caller's message stays unchanged. Contracts later point
  // into it.
  config_ = input_config;
  RETURN_IF_ERROR(PerformBasicTransforms(graph_registry));
  return ValidateTransformedConfig();
}

// Fetches the graph by its type name and continues with the overload above. The same registry then
// serves to expand nested subgraphs, so both must be found in it.
absl::Status ValidatedGraphConfig::Initialize(
    const std::string& graph_type, const Subgraph::SubgraphOptions* options,
    const GraphRegistry* graph_registry) {
  // A null registry stands for the global one.
  if (graph_registry == nullptr) {
    graph_registry = &GraphRegistry::global_graph_registry;
  }
  util::StatusOr<CalculatorGraphConfig> config =
      graph_registry->CreateByName("", graph_type, options);
  if (!config.ok()) return config.status();
  return Initialize(*config, graph_registry);
}

// Builds a private registry from the given graphs and templates, so nothing is added to the global
// one. It is a local object and is available only until this call returns, which covers the
// subgraph expansion.
absl::Status ValidatedGraphConfig::Initialize(
    const std::vector<CalculatorGraphConfig>& input_configs,
    const std::vector<ostrevin::CalculatorGraphTemplate>& input_templates,
    const std::string& graph_type, const Subgraph::SubgraphOptions* options) {
  GraphRegistry graph_registry;
  for (const CalculatorGraphConfig& config : input_configs) {
    // Each graph goes in under its own type field, the name by which graph_type and nested
    // subgraphs refer to it.
    RETURN_IF_ERROR(graph_registry.Register(config.type(), config));
  }
  for (const ostrevin::CalculatorGraphTemplate& templ : input_templates) {
    RETURN_IF_ERROR(graph_registry.Register(templ.config().type(), templ));
  }
  return Initialize(graph_type, options, &graph_registry);
}

// Edits config_ in place, and so has to run before any contract points into it. Subgraphs are
// expanded before the defaults below are applied, so nodes that come out of a subgraph also
// receive the graph's input stream handler.
absl::Status ValidatedGraphConfig::PerformBasicTransforms(
    const GraphRegistry* graph_registry) {
  RETURN_IF_ERROR(tool::ConvertExternalInputs(&config_));
  RETURN_IF_ERROR(tool::ConvertPacketFactories(&config_));
  RETURN_IF_ERROR(tool::ExpandSubgraphs(&config_, graph_registry));

  // The default executor is the one with the empty name; it is always
  // declared, and a graph-level thread count moves into its options.
  bool has_default_executor = false;
  for (const ostrevin::ExecutorConfig& executor : config_.executor()) {
    if (executor.name().empty()) {
      has_default_executor = true;
      break;
    }
  }
  // A thread count is accepted in one place only: with a default executor declared, a nonzero
  // num_threads is an error because the two could disagree.
  if (has_default_executor) {
    if (config_.num_threads() != 0) {
      return absl::InvalidArgumentError(
          "ExecutorConfig for the default executor and the graph-level "
          "num_threads field should not both be specified.");
    }
  } else {
    // The entry is added even when num_threads is 0, and then carries no options. With num_threads
    // at 4 it becomes an unnamed executor whose thread pool options say 4.
    ostrevin::ExecutorConfig* executor = config_.add_executor();
    if (config_.num_threads() != 0) {
      executor->mutable_options()
          ->MutableExtension(ostrevin::ThreadPoolExecutorOptions::ext)
          ->set_num_threads(config_.num_threads());
      // Without this reset, passing the transformed configuration through this function again
      // would find both a default executor and a thread count, and fail with the error above.
      config_.set_num_threads(0);
    }
  }

  // The graph-level handler is only a fallback; a node that names its own keeps it.
  if (config_.has_input_stream_handler()) {
    for (CalculatorGraphConfig::Node& node : *config_.mutable_node()) {
      if (!node.has_input_stream_handler()) {
        *node.mutable_input_stream_handler() = config_.input_stream_handler();
      }
    }
  }
  return absl::OkStatus();
}

// The order of steps matters: wiring needs the contracts, type checks need the upstream indices,
// and source dependence needs the calculators in processing order. initialized_ is set only after
// all of them have passed.
absl::Status ValidatedGraphConfig::ValidateTransformedConfig() {
  RETURN_IF_ERROR(InitializeGeneratorInfo());
  RETURN_IF_ERROR(InitializeCalculatorInfo());
  RETURN_IF_ERROR(InitializeStatusHandlerInfo());
  RETURN_IF_ERROR(InitializeSortedNodes());

  // In the first pass a consumer found before its producer merely raises this flag. Both wiring
  // calls share it, and neither lowers it.
  bool need_sorting = false;
  RETURN_IF_ERROR(InitializeSidePacketInfo(&need_sorting));
  // Runs even if side packets have already asked for a sort, because the sorter takes its edges
  // from streams and side packets alike.
  RETURN_IF_ERROR(InitializeStreamInfo(&need_sorting));
  if (need_sorting) {
    RETURN_IF_ERROR(TopologicalSortNodes());
    // Edges from the first pass carry the old node indices and point at the old records, so they
    // are dropped as a whole and built anew.
    ClearWiring();
    // Any use that still comes before its production is an error now.
    RETURN_IF_ERROR(InitializeSidePacketInfo(nullptr));
    RETURN_IF_ERROR(InitializeStreamInfo(nullptr));
  }
  // Has to wait until every output stream is known, since the producer of a back edge may come
  // after its consumer. The type checks and ComputeSourceDependence need the filled index.
  RETURN_IF_ERROR(FillUpstreamFieldForBackEdges());
  // Resolving comes before validating, so an edge of unknown type has taken the type of its
  // counterpart by the time the two are compared.
  RETURN_IF_ERROR(ResolveAnyTypes(&input_streams_, &output_streams_));
  RETURN_IF_ERROR(ResolveAnyTypes(&input_side_packets_, &output_side_packets_));
  RETURN_IF_ERROR(ValidateSidePacketTypes());
  RETURN_IF_ERROR(ValidateStreamTypes());
  RETURN_IF_ERROR(ComputeSourceDependence());
  RETURN_IF_ERROR(ValidateExecutors());
  initialized_ = true;
  return absl::OkStatus();
}

// Lists all generators before all calculators, each in configuration order, which is the final
// order if no sort is needed. The entries point into the two vectors, so these must not grow or be
// reallocated afterwards.
absl::Status ValidatedGraphConfig::InitializeSortedNodes() {
  sorted_nodes_.clear();
  sorted_nodes_.reserve(generators_.size() + calculators_.size());
  for (int index = 0; index < static_cast<int>(generators_.size()); ++index) {
    NodeTypeInfo* node_type_info = &generators_[index];
    // Type and index must match the position in the vector, as the index is later used to find the
    // record and its configuration entry.
    RET_CHECK(node_type_info->Node().type ==
              NodeTypeInfo::NodeType::PACKET_GENERATOR);
    RET_CHECK_EQ(node_type_info->Node().index, index);
    sorted_nodes_.push_back(node_type_info);
  }
  for (int index = 0; index < static_cast<int>(calculators_.size()); ++index) {
    NodeTypeInfo* node_type_info = &calculators_[index];
    RET_CHECK(node_type_info->Node().type ==
              NodeTypeInfo::NodeType::CALCULATOR);
    RET_CHECK_EQ(node_type_info->Node().index, index);
    sorted_nodes_.push_back(node_type_info);
  }
  return absl::OkStatus();
}

// ---------------------------------------------------------------------------
// Wiring

void ValidatedGraphConfig::ClearWiring() {
  // These members are cleared together because they refer to one another by position: upstream
  // values and the producer maps index the output lists, and required_side_packets_ indexes
  // input_side_packets_. Clearing only some would leave stale indices.
  stream_to_producer_.clear();
  required_side_packets_.clear();
  input_streams_.clear();
  output_streams_.clear();
  input_side_packets_.clear();
  output_side_packets_.clear();
  side_packet_to_producer_.clear();
  owned_packet_types_.clear();
}

// Walks the nodes in their current order and wires the side packets. With a non-null need_sorting,
// a use before production raises the flag; with null, the order is final and such a use is an
// error.
absl::Status ValidatedGraphConfig::InitializeSidePacketInfo(
    bool* need_sorting) {
  for (NodeTypeInfo* node_type_info : sorted_nodes_) {
    // Inputs go before outputs, so a node that consumes its own side packet counts as using it
    // before production. That requests a sort, which then reports the node as a cycle.
    RETURN_IF_ERROR(AddInputSidePacketsForNode(node_type_info));
    RETURN_IF_ERROR(AddOutputSidePacketsForNode(node_type_info, need_sorting));
  }
  // Status handlers are wired after the reordering.
  if (need_sorting != nullptr && *need_sorting) return absl::OkStatus();
  // By now the outputs of all generators and calculators are known. A name that a handler still
  // cannot find must come from outside the graph.
  for (int index = 0; index < static_cast<int>(status_handlers_.size());
       ++index) {
    NodeTypeInfo* node_type_info = &status_handlers_[index];
    RET_CHECK(node_type_info->Node().type ==
              NodeTypeInfo::NodeType::STATUS_HANDLER);
    RET_CHECK_EQ(node_type_info->Node().index, index);
    RETURN_IF_ERROR(AddInputSidePacketsForNode(node_type_info));
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::AddInputSidePacketsForNode(
    NodeTypeInfo* node_type_info) {
  // Taken before anything is appended, so entry i of this node sits at base + i. If earlier nodes
  // added three edges, a node with two inputs gets base 3 and uses positions 3 and 4.
  node_type_info->SetInputSidePacketBaseIndex(input_side_packets_.size());
  PacketTypeSet& set = node_type_info->Contract().InputSidePackets();
  for (CollectionItemId id = set.BeginId(); id < set.EndId(); ++id) {
    const int index = static_cast<int>(input_side_packets_.size());
    input_side_packets_.emplace_back();
    EdgeInfo& edge_info = input_side_packets_.back();
    const std::string& name = EntryName(set, id);
    auto it = side_packet_to_producer_.find(name);
    if (it != side_packet_to_producer_.end()) {
      edge_info.upstream = it->second;
    } else {
      // Not an error: a side packet without a producer in the graph may be supplied by the caller.
      // Its upstream stays -1, and the position is noted under the name so that
      // ValidateRequiredSidePackets can find each consumer.
      required_side_packets_[name].push_back(index);
    }
    edge_info.parent_node = node_type_info->Node();
    edge_info.name = name;
    // Points into the contract itself, so when ResolveAnyTypes changes the type through the edge,
    // the contract sees it too.
    edge_info.packet_type = &set.Get(id);
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::AddOutputSidePacketsForNode(
    NodeTypeInfo* node_type_info, bool* need_sorting) {
  node_type_info->SetOutputSidePacketBaseIndex(output_side_packets_.size());
  PacketTypeSet& set = node_type_info->Contract().OutputSidePackets();
  for (CollectionItemId id = set.BeginId(); id < set.EndId(); ++id) {
    const int index = static_cast<int>(output_side_packets_.size());
    output_side_packets_.emplace_back();
    EdgeInfo& edge_info = output_side_packets_.back();
    const std::string& name = EntryName(set, id);
    edge_info.parent_node = node_type_info->Node();
    edge_info.name = name;
    edge_info.packet_type = &set.Get(id);
    // The emplace fails if the name is already present, which enforces a single producer per side
    // packet.
    if (!side_packet_to_producer_.emplace(name, index).second) {
      return absl::UnknownError(
          absl::StrCat("Output Side Packet \"", name, "\" defined twice."));
    }
    // An entry here means that an earlier node, or this one, already asked for the name. In the
    // first pass that calls for a sort; after sorting it can no longer be put right. Once the
    // final pass succeeds, the map holds only names that the graph does not produce.
    if (required_side_packets_.count(name) > 0) {
      if (need_sorting == nullptr) {
        return absl::UnknownError(absl::StrCat(
            "Side packet \"", name, "\" was produced after it was used."));
      }
      *need_sorting = true;
    }
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::InitializeStreamInfo(bool* need_sorting) {
  ASSIGN_OR_RETURN(std::shared_ptr<tool::TagMap> graph_inputs,
                   tool::TagMap::Create(config_.input_stream()));
  for (int i = 0; i < graph_inputs->NumEntries(); ++i) {
    // Graph input streams have no contract to hold their type, so one is created here. It starts
    // as Any and can take the type of a consumer in ResolveAnyTypes. The unique_ptr keeps its
    // address fixed while the vector grows.
    owned_packet_types_.push_back(std::make_unique<PacketType>());
    owned_packet_types_.back()->SetAny();
    // Graph inputs are numbered after the calculators: with five nodes, inputs 0 and 1 become 5
    // and 6. This keeps them distinct from calculator indices when both serve as sources. Being
    // added first, input i also occupies position i of output_streams_.
    RETURN_IF_ERROR(AddOutputStream(
        NodeTypeInfo::NodeRef(NodeType::GRAPH_INPUT_STREAM,
                              config_.node_size() + i),
        graph_inputs->Names()[i], owned_packet_types_.back().get()));
  }
  for (NodeTypeInfo& node_type_info : calculators_) {
    RET_CHECK(node_type_info.Node().type == NodeTypeInfo::NodeType::CALCULATOR);
    // Inputs are wired before the node's own outputs are added, so a calculator that reads its own
    // output does not find it yet; such a stream has to be marked as a back edge.
    RETURN_IF_ERROR(AddInputStreamsForNode(&node_type_info, need_sorting));
    RETURN_IF_ERROR(AddOutputStreamsForNode(&node_type_info));
  }
  // Graph output streams are not wired, but must be well formed.
  return tool::TagMap::Create(config_.output_stream()).status();
}

absl::Status ValidatedGraphConfig::AddOutputStream(NodeTypeInfo::NodeRef node,
                                                   const std::string& name,
                                                   PacketType* packet_type) {
  const int index = static_cast<int>(output_streams_.size());
  output_streams_.emplace_back();
  EdgeInfo& edge_info = output_streams_.back();
  edge_info.parent_node = node;
  edge_info.name = name;
  edge_info.packet_type = packet_type;
  // Graph inputs and calculator outputs share this map, so a calculator cannot reuse the name of a
  // graph input stream either.
  if (!stream_to_producer_.emplace(name, index).second) {
    return absl::UnknownError(
        absl::StrCat("Output Stream \"", name, "\" defined twice."));
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::AddOutputStreamsForNode(
    NodeTypeInfo* node_type_info) {
  // As with side packets, output i of this node is found at base + i, provided the base is read
  // before appending.
  node_type_info->SetOutputStreamBaseIndex(output_streams_.size());
  PacketTypeSet& set = node_type_info->Contract().Outputs();
  for (CollectionItemId id = set.BeginId(); id < set.EndId(); ++id) {
    RETURN_IF_ERROR(AddOutputStream(node_type_info->Node(), EntryName(set, id),
                                    &set.Get(id)));
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::AddInputStreamsForNode(
    NodeTypeInfo* node_type_info, bool* need_sorting) {
  node_type_info->SetInputStreamBaseIndex(input_streams_.size());
  const int node_index = node_type_info->Node().index;
  const CalculatorGraphConfig::Node& node = config_.node(node_index);
  PacketTypeSet& set = node_type_info->Contract().Inputs();

  // Collects the back edge marks by entry id first, so that the loop below can look them up while
  // it goes through the inputs in id order.
  std::vector<bool> back_edge_ids(set.NumEntries(), false);
  for (const ostrevin::InputStreamInfo& info : node.input_stream_info()) {
    if (!info.back_edge()) continue;
    std::string tag;
    int index;
    RETURN_IF_ERROR(tool::ParseTagIndex(info.tag_index(), &tag, &index));
    const CollectionItemId id = set.GetId(tag, index);
    RET_CHECK(id.IsValid());
    back_edge_ids[id.value()] = true;
  }

  for (CollectionItemId id = set.BeginId(); id < set.EndId(); ++id) {
    input_streams_.emplace_back();
    EdgeInfo& edge_info = input_streams_.back();
    const std::string& name = EntryName(set, id);
    edge_info.back_edge = back_edge_ids[id.value()];
    // Sees only streams added so far: the graph inputs and the outputs of calculators earlier in
    // the list.
    auto it = stream_to_producer_.find(name);
    if (it != stream_to_producer_.end()) {
      // Only an ordinary input takes its upstream here. A back edge keeps -1 even when the
      // producer is known, because FillUpstreamFieldForBackEdges insists on finding it unset.
      if (!edge_info.back_edge) {
        edge_info.upstream = it->second;
      } else if (need_sorting == nullptr) {
        // Logged only in the pass after sorting. Before that, a producer may stand ahead of the
        // node merely because of how the configuration was written.
        LOG(WARNING) << "Input Stream \"" << name
                     << "\" for node with sorted index " << node_index
                     << " is marked as a back edge, but its output stream is "
                        "already available.  This means it was not "
                        "necessary to mark it as a back edge.";
      }
    } else if (edge_info.back_edge) {
      VLOG(1) << "Encountered expected behavior: the back edge \"" << name
              << "\" for node with (possibly sorted) index " << node_index
              << " has an output stream which we have not yet seen.";
    } else if (need_sorting != nullptr) {
      *need_sorting = true;
    } else {
      // After a successful sort every producer precedes its ordinary consumers, so a name still
      // not found has no producer at all. In the first pass the same mistake only raises
      // need_sorting.
      return absl::UnknownError(absl::StrCat(
          "Input Stream \"", name, "\" for node with sorted index ",
          node_index, " does not have a corresponding output stream."));
    }
    edge_info.parent_node = node_type_info->Node();
    edge_info.name = name;
    // As for side packets, this refers to the contract's own type, not a copy.
    edge_info.packet_type = &set.Get(id);
  }
  return absl::OkStatus();
}

// ---------------------------------------------------------------------------
// Ordering, back edges and source dependence

int ValidatedGraphConfig::SorterIndexForNode(NodeTypeInfo::NodeRef node) const {
  // The sorter needs one dense range of integers, so generators come first and calculators follow.
  // With two generators, calculator 3 becomes 5.
  switch (node.type) {
    case NodeType::PACKET_GENERATOR:
      return node.index;
    case NodeType::CALCULATOR:
      return static_cast<int>(generators_.size()) + node.index;
    default:
      // Graph input streams and status handlers have no place in the sorter; TopologicalSortNodes
      // leaves them out before calling this.
      CHECK(false);
      return -1;
  }
}

NodeTypeInfo::NodeRef ValidatedGraphConfig::NodeForSorterIndex(
    int index) const {
  // Reverses SorterIndexForNode: with two generators, 1 is generator 1 and 5 is calculator 3.
  const int num_generators = static_cast<int>(generators_.size());
  if (index < num_generators) {
    return NodeTypeInfo::NodeRef(NodeType::PACKET_GENERATOR, index);
  }
  return NodeTypeInfo::NodeRef(NodeType::CALCULATOR, index - num_generators);
}

// Orders generators and calculators so that producers come before consumers, and applies that
// order to the records, the configuration lists and sorted_nodes_. The edges are only read here;
// the caller must clear and rebuild them afterwards.
absl::Status ValidatedGraphConfig::TopologicalSortNodes() {
  util::DenseIntStableTopologicalSorter sorter(
      static_cast<int>(generators_.size() + calculators_.size()));
  for (const EdgeInfo& edge_info : input_streams_) {
    // Back edges are the loops that the graph allows, so giving them to the sorter would report
    // them as cycles.
    if (edge_info.back_edge) continue;
    // Looks the producer up by name because upstream is unset in exactly the case that matters,
    // where the consumer was wired before its producer.
    auto it = stream_to_producer_.find(edge_info.name);
    // Nothing to order by. The wiring pass after the sort reports a stream that has no producer.
    if (it == stream_to_producer_.end()) continue;
    const EdgeInfo& producer = output_streams_[it->second];
    // Graph inputs are not nodes of the sorter and put no constraint on the order.
    if (producer.parent_node.type == NodeType::GRAPH_INPUT_STREAM) continue;
    VLOG(3) << "Adding an edge for stream \"" << edge_info.name << "\" from "
            << producer.parent_node.index << " to "
            << edge_info.parent_node.index;
    sorter.AddEdge(SorterIndexForNode(producer.parent_node),
                   SorterIndexForNode(edge_info.parent_node));
  }
  for (const EdgeInfo& edge_info : input_side_packets_) {
    // Status handlers are not sorted. They can be present here when only a stream asked for the
    // sort, because the side packet pass had then already wired them.
    if (edge_info.parent_node.type != NodeType::CALCULATOR &&
        edge_info.parent_node.type != NodeType::PACKET_GENERATOR) {
      continue;
    }
    auto it = side_packet_to_producer_.find(edge_info.name);
    // The side packet comes from outside the graph, so it does not constrain the order.
    if (it == side_packet_to_producer_.end()) continue;
    const EdgeInfo& producer = output_side_packets_[it->second];
    VLOG(3) << "Adding an edge for side packet \"" << edge_info.name
            << "\" from " << producer.parent_node.index << " to "
            << edge_info.parent_node.index;
    sorter.AddEdge(SorterIndexForNode(producer.parent_node),
                   SorterIndexForNode(edge_info.parent_node));
  }

  std::vector<NodeTypeInfo> generators;
  std::vector<NodeTypeInfo> calculators;
  // The reservation is required for correctness: sorted_nodes_ takes pointers to the elements
  // during the loop, and a reallocation would leave them dangling.
  generators.reserve(generators_.size());
  calculators.reserve(calculators_.size());
  // Reordered by moving the owned messages, so that contracts keep pointing
  // at their own (unchanged) configuration entries.
  std::vector<ostrevin::PacketGeneratorConfig*> generator_configs;
  std::vector<CalculatorGraphConfig::Node*> node_configs;
  generator_configs.reserve(generators_.size());
  node_configs.reserve(calculators_.size());
  sorted_nodes_.clear();

  int sorter_index;
  bool cyclic = false;
  std::vector<int> cycle;
  // Yields the next node whose producers have all been returned. When the loop ends, cyclic tells
  // whether it ran out of nodes or was stopped by a cycle.
  while (sorter.GetNext(&sorter_index, &cyclic, &cycle)) {
    const NodeTypeInfo::NodeRef node = NodeForSorterIndex(sorter_index);
    if (node.type == NodeType::PACKET_GENERATOR) {
      VLOG(3) << "Taking generator with index " << node.index
              << " in the original order";
      generators.push_back(std::move(generators_[node.index]));
      // The new index is the position in the sorted list. If calculator 2 is the first one
      // returned, it becomes calculator 0, and its message is moved to position 0 below.
      generators.back().SetNodeIndex(generators.size() - 1);
      // Only the pointer is noted for now. The configuration keeps its order until the loop is
      // done, so node.index stays a valid position for the remaining nodes and for the cycle
      // message.
      generator_configs.push_back(config_.mutable_packet_generator(node.index));
      sorted_nodes_.push_back(&generators.back());
    } else {
      VLOG(3) << "Taking calculator with index " << node.index
              << " in the original order";
      calculators.push_back(std::move(calculators_[node.index]));
      calculators.back().SetNodeIndex(calculators.size() - 1);
      node_configs.push_back(config_.mutable_node(node.index));
      sorted_nodes_.push_back(&calculators.back());
    }
  }
  if (cyclic) {
    // The records taken so far die with the local lists.
    sorted_nodes_.clear();
    std::vector<std::string> names;
    // The cycle holds sorter indices in the old numbering, which still fits config_ because its
    // lists have not been touched yet.
    for (int index : cycle) {
      const NodeTypeInfo::NodeRef node = NodeForSorterIndex(index);
      names.push_back(node.type == NodeType::PACKET_GENERATOR
                          ? DebugName(config_, node.type, node.index)
                          : tool::CanonicalNodeName(config_, node.index));
    }
    return absl::UnknownError(absl::StrCat(
        "Generator side packet cycle or calculator stream cycle detected in "
        "graph: [",
        absl::StrJoin(names, ", "), "]"));
  }

  // Take the entries out without destroying them and put them back in
  // processing order.
  auto* generator_list = config_.mutable_packet_generator();
  std::vector<ostrevin::PacketGeneratorConfig*> released(generator_list->size());
  // ExtractSubrange releases the messages without deleting them and AddAllocated returns them to
  // the list's ownership. Without a cycle each index was returned once, so generator_configs holds
  // the same pointers as released, only in sorted order.
  generator_list->ExtractSubrange(0, generator_list->size(), released.data());
  for (auto* entry : generator_configs) generator_list->AddAllocated(entry);
  auto* node_list = config_.mutable_node();
  std::vector<CalculatorGraphConfig::Node*> released_nodes(node_list->size());
  // Same exchange for the calculator nodes, whose messages the contracts point into.
  node_list->ExtractSubrange(0, node_list->size(), released_nodes.data());
  for (auto* entry : node_configs) node_list->AddAllocated(entry);

  // Moving a vector hands over its buffer, so the elements keep their addresses and the pointers
  // in sorted_nodes_ remain valid.
  generators_ = std::move(generators);
  calculators_ = std::move(calculators);
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::FillUpstreamFieldForBackEdges() {
  for (EdgeInfo& input_stream : input_streams_) {
    if (!input_stream.back_edge) continue;
    // The wiring leaves a back edge at -1 in every case, so another value means that the edge was
    // already connected elsewhere.
    RET_CHECK_EQ(-1, input_stream.upstream)
        << "Shouldn't have been able to know the upstream index for back edge "
        << input_stream.name << ".";
    auto iter = stream_to_producer_.find(input_stream.name);
    // During wiring a back edge without a producer is only logged, so a name that no output stream
    // carries is stopped here.
    RET_CHECK(iter != stream_to_producer_.end())
        << "Unable to find upstream edge for back edge \"" << input_stream.name
        << "\" (shouldn't have passed validation).";
    input_stream.upstream = iter->second;
  }
  return absl::OkStatus();
}

// One forward pass is enough because a producer's sources are complete before its consumers are
// reached. In a chain of calculators 0, 1 and 2 where 0 has no inputs, 0 records itself, 1 copies
// {0} from 0, and 2 copies {0} from 1.
absl::Status ValidatedGraphConfig::ComputeSourceDependence() {
  for (int node_index = 0; node_index < static_cast<int>(calculators_.size());
       ++node_index) {
    NodeTypeInfo& node_type_info = calculators_[node_index];
    const int num_inputs = node_type_info.Contract().Inputs().NumEntries();
    if (num_inputs == 0) {
      // A calculator without inputs is its own source, known by its calculator index.
      node_type_info.AddSource(node_index);
      continue;
    }
    // The node's inputs lie next to one another in input_streams_, starting at the base index
    // recorded during wiring.
    for (int stream_index = node_type_info.InputStreamBaseIndex();
         stream_index < node_type_info.InputStreamBaseIndex() + num_inputs;
         ++stream_index) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
      RET_CHECK(stream_index >= 0 && stream_index < input_streams_.size())
          << "Unable to find input streams for non-source node with index "
          << node_index << " tried to use " << stream_index;
#pragma GCC diagnostic pop
      const EdgeInfo& input_edge_info = input_streams_[stream_index];
      // Back edges must have been connected by now, otherwise this check fails for them.
      RET_CHECK_LE(0, input_edge_info.upstream)
          << "input stream \"" << input_edge_info.name
          << "\" is not connected to an output stream.";
      const EdgeInfo& output_edge_info =
          output_streams_[input_edge_info.upstream];
      RET_CHECK_LE(0, output_edge_info.parent_node.index)
          << "output stream \"" << output_edge_info.name
          << "\" does not have a valid node which owns it.";
      RET_CHECK_LE(output_edge_info.parent_node.index,
                   calculators_.size() + config_.input_stream_size())
          << "output stream \"" << output_edge_info.name
          << "\" does not have a valid node which owns it.";
      if (output_edge_info.parent_node.type == NodeType::GRAPH_INPUT_STREAM) {
        // This index already includes the node count, so with three calculators the first graph
        // input is source 3 and cannot be mistaken for a calculator.
        node_type_info.AddSource(output_edge_info.parent_node.index);
      } else {
        // A producer that comes later (through a back edge) has no sources
        // yet and contributes none.
        const NodeTypeInfo& producer =
            calculators_[output_edge_info.parent_node.index];
        for (int source : producer.AncestorSources()) {
          node_type_info.AddSource(source);
        }
      }
    }
  }
  return absl::OkStatus();
}

// ---------------------------------------------------------------------------
// Packet types

absl::Status ValidatedGraphConfig::ResolveAnyTypes(
    std::vector<EdgeInfo>* input_edges, std::vector<EdgeInfo>* output_edges) {
  // Links the two ends of each connection when one of them is still Any. The edges are taken in
  // order, so an output of type Any follows its first consumer with a concrete type, and the
  // validation afterwards compares the other consumers with that.
  for (EdgeInfo& input_edge : *input_edges) {
    // A side packet from outside has no counterpart to learn from and keeps its declared type.
    if (input_edge.upstream == -1) continue;
    EdgeInfo& output_edge = (*output_edges)[input_edge.upstream];
    // Works on the root of the type because an earlier edge may already have linked it to another
    // one. The const_cast is needed because GetSameAs returns a pointer to const, while the link
    // has to be set on that root.
    PacketType* input_root =
        const_cast<PacketType*>(input_edge.packet_type->GetSameAs());
    PacketType* output_root =
        const_cast<PacketType*>(output_edge.packet_type->GetSameAs());
    // The input is tried first, so if both ends are Any the input follows the output.
    if (input_root->IsAny()) {
      input_root->SetSameAs(output_edge.packet_type);
    } else if (output_root->IsAny()) {
      output_root->SetSameAs(input_edge.packet_type);
    }
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::ValidateSidePacketTypes() {
  for (const EdgeInfo& side_packet : input_side_packets_) {
    // Side packets from outside are checked separately, by ValidateRequiredSidePackets or
    // ValidateRequiredSidePacketTypes.
    if (side_packet.upstream == -1) continue;
    const EdgeInfo& producer = output_side_packets_[side_packet.upstream];
    if (!side_packet.packet_type->IsConsistentWith(*producer.packet_type)) {
      return absl::UnknownError(absl::Substitute(
          "Input side packet \"$0\" of $1 \"$2\" expected a packet of type "
          "\"$3\" but the connected output side packet will be of type \"$4\"",
          side_packet.name,
          NodeTypeInfo::NodeTypeToString(side_packet.parent_node.type),
          DebugName(config_, side_packet.parent_node.type,
                    side_packet.parent_node.index),
          side_packet.packet_type->DebugTypeName(),
          producer.packet_type->DebugTypeName()));
    }
  }
  return absl::OkStatus();
}

absl::Status ValidatedGraphConfig::ValidateStreamTypes() {
  for (const EdgeInfo& stream : input_streams_) {
    // Unlike a side packet, a stream cannot come from outside without being declared as a graph
    // input, so each input must be connected by now.
    RET_CHECK_NE(stream.upstream, -1);
    const EdgeInfo& producer = output_streams_[stream.upstream];
    if (!stream.packet_type->IsConsistentWith(*producer.packet_type)) {
      return absl::UnknownError(absl::Substitute(
          "Input stream \"$0\" of calculator \"$1\" expects packets of type "
          "\"$2\" but the connected output stream will contain packets of "
          "type \"$3\"",
          stream.name, DebugName(config_.node(stream.parent_node.index)),
          stream.packet_type->DebugTypeName(),
          producer.packet_type->DebugTypeName()));
    }
  }
  return absl::OkStatus();
}

// Checks the packets a caller supplies against the names the graph needs. Problems are gathered
// into one status, and supplied packets that no node requires are ignored.
absl::Status ValidatedGraphConfig::ValidateRequiredSidePackets(
    const std::map<std::string, Packet>& side_packets) const {
  std::vector<absl::Status> statuses;
  for (const auto& [name, consumers] : required_side_packets_) {
    auto it = side_packets.find(name);
    if (it == side_packets.end()) {
      statuses.push_back(absl::InvalidArgumentError(absl::StrCat(
          "Side packet \"", name, "\" is required but was not provided.")));
      // A missing name is reported once, however many nodes consume it.
      continue;
    }
    // Consumers of one side packet may declare different types, so the packet must pass the check
    // of each of them.
    for (int index : consumers) {
      const absl::Status status =
          input_side_packets_[index].packet_type->Validate(it->second);
      if (!status.ok()) {
        statuses.push_back(util::StatusBuilder(status).SetPrepend()
                           << "Side packet \"" << name
                           << "\" failed validation: ");
      }
    }
  }
  return tool::CombinedStatus("ValidateRequiredSidePackets failed to validate: ",
                              statuses);
}

// Does the same before the packets exist, comparing declared types only. Missing names are
// collected, but the first type mismatch returns at once and is then the only error reported.
absl::Status ValidatedGraphConfig::ValidateRequiredSidePacketTypes(
    const std::map<std::string, PacketType>& side_packet_types) const {
  std::vector<absl::Status> statuses;
  for (const auto& [name, consumers] : required_side_packets_) {
    auto it = side_packet_types.find(name);
    if (it == side_packet_types.end()) {
      statuses.push_back(absl::InvalidArgumentError(absl::StrCat(
          "Side packet \"", name, "\" is required but was not provided.")));
      continue;
    }
    for (int index : consumers) {
      if (!input_side_packets_[index].packet_type->IsConsistentWith(
              it->second)) {
        return absl::UnknownError(absl::StrCat(
            "Side packet \"", name, "\" has incorrect type."));
      }
    }
  }
  return tool::CombinedStatus("ValidateRequiredSidePackets failed to validate: ",
                              statuses);
}

// Only builds the error; deciding whether a name is both provided and produced is left to the
// caller.
absl::Status ValidatedGraphConfig::SidePacketProducedInGraph(
    const std::string& name) {
  return absl::UnknownError(absl::StrCat(
      "Side packet \"", name,
      "\" is both provided and generated by a PacketGenerator."));
}

// Asks the producer's type first and then the consumers in wiring order; the first type with a
// registered name decides.
util::StatusOr<std::string> ValidatedGraphConfig::RegisteredSidePacketTypeName(
    const std::string& name) const {
  // Separates the two failures: a name that exists but whose type has no registered name, and a
  // name that the graph does not mention.
  bool defined = false;
  auto it = side_packet_to_producer_.find(name);
  if (it != side_packet_to_producer_.end()) {
    defined = true;
    const PacketType* type = output_side_packets_[it->second].packet_type;
    if (type != nullptr && type->RegisteredTypeName() != nullptr) {
      return *type->RegisteredTypeName();
    }
  }
  // Matches by name because a side packet from outside has consumers but no producer, and so no
  // upstream to compare.
  for (const EdgeInfo& edge_info : input_side_packets_) {
    if (edge_info.name != name) continue;
    defined = true;
    if (edge_info.packet_type != nullptr &&
        edge_info.packet_type->RegisteredTypeName() != nullptr) {
      return *edge_info.packet_type->RegisteredTypeName();
    }
  }
  if (defined) {
    return absl::UnknownError(absl::StrCat(
        "Unable to find the type for side packet \"", name,
        "\".  It may be set to AnyType or something else that isn't "
        "determinable, or the type may be defined but not registered."));
  }
  return absl::InvalidArgumentError(
      absl::StrCat("Side packet \"", name, "\" is not defined in the config."));
}

util::StatusOr<std::string> ValidatedGraphConfig::RegisteredStreamTypeName(
    const std::string& name) const {
  auto it = stream_to_producer_.find(name);
  // Every valid stream has a producer, so unlike for side packets, a name missing from this map is
  // not defined at all.
  if (it == stream_to_producer_.end()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Stream \"", name, "\" is not defined in the config."));
  }
  const int producer = it->second;
  const PacketType* type = output_streams_[producer].packet_type;
  if (type != nullptr && type->RegisteredTypeName() != nullptr) {
    return *type->RegisteredTypeName();
  }
  for (const EdgeInfo& edge_info : input_streams_) {
    // After validation back edges have their upstream filled in as well, so their declared types
    // are also considered.
    if (edge_info.upstream != producer) continue;
    if (edge_info.packet_type != nullptr &&
        edge_info.packet_type->RegisteredTypeName() != nullptr) {
      return *edge_info.packet_type->RegisteredTypeName();
    }
  }
  return absl::UnknownError(absl::StrCat(
      "Unable to find the type for stream \"", name,
      "\".  It may be set to AnyType or something else that isn't "
      "determinable, or the type may be defined but not registered."));
}

// ---------------------------------------------------------------------------
// Lookups

int ValidatedGraphConfig::OutputStreamIndex(const std::string& name) const {
  auto it = stream_to_producer_.find(name);
  // -1 stands for an unknown name; 0 is a valid position, so callers must test for a negative
  // value.
  return it == stream_to_producer_.end() ? -1 : it->second;
}

int ValidatedGraphConfig::OutputSidePacketIndex(const std::string& name) const {
  auto it = side_packet_to_producer_.find(name);
  return it == side_packet_to_producer_.end() ? -1 : it->second;
}

int ValidatedGraphConfig::OutputStreamToNode(const std::string& name) const {
  const int index = OutputStreamIndex(name);
  // For a graph input stream this gives the node count plus the input's position, so the result is
  // not necessarily an index into the calculators.
  return index < 0 ? -1 : output_streams_[index].parent_node.index;
}

// ---------------------------------------------------------------------------
// Executors

bool ValidatedGraphConfig::IsReservedExecutorName(const std::string& name) {
  // Any name that begins with two underscores is reserved: "__pool" is, "_pool" is not. The empty
  // name is not reserved, since it denotes the default executor.
  return name == "default" || name == "gpu" ||
         (name.size() >= 2 && name.compare(0, 2, "__") == 0);
}

absl::Status ValidatedGraphConfig::ValidateExecutors() {
  std::set<std::string> declared_names;
  // All declarations are read before any node is checked, so the error for an undeclared executor
  // does not depend on the order of entries.
  for (const ostrevin::ExecutorConfig& executor_config : config_.executor()) {
    const std::string& name = executor_config.name();
    if (IsReservedExecutorName(name)) {
      return absl::InvalidArgumentError(
          absl::StrCat("\"", name, "\" is a reserved executor name."));
    }
    if (!declared_names.insert(name).second) {
      // The empty name gets its own message, as there would be nothing to show between the quotes.
      if (name.empty()) {
        return absl::InvalidArgumentError(
            "ExecutorConfig for the default executor is duplicate.");
      }
      return absl::InvalidArgumentError(
          absl::StrCat("ExecutorConfig for \"", name, "\" is duplicate."));
    }
  }
  for (const CalculatorGraphConfig::Node& node : config_.node()) {
    const std::string& name = node.executor();
    // A node without an executor name uses the default one, which PerformBasicTransforms has made
    // sure is declared.
    if (name.empty()) continue;
    // Reserved names can never be in declared_names, so without this test they would be reported
    // as undeclared, which hides the real reason.
    if (IsReservedExecutorName(name)) {
      return absl::InvalidArgumentError(
          absl::StrCat("\"", name, "\" is a reserved executor name."));
    }
    if (declared_names.count(name) == 0) {
      return absl::InvalidArgumentError(
          absl::StrCat("The executor \"", name,
                       "\" is not declared in an ExecutorConfig."));
    }
  }
  return absl::OkStatus();
}

}  // namespace plenthar
