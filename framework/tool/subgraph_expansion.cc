/*
 * Replaces subgraph nodes in a graph configuration by the contents of the subgraphs they name,
 * pass by pass, until none is left or a limit is hit. Within a pass, ExpandSubgraphs builds an
 * inner configuration for each subgraph node, prefixes its names, wires it to the node's streams
 * and side packets, and splices the results in after the last one has succeeded. Chains of
 * enclosing types, carried from pass to pass, reveal a subgraph inside itself, and its outcome is
 * then computed by counting.
 */
#include "framework/tool/subgraph_expansion.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "framework/tool/external_input_conversion.h"
#include "framework/tool/packet_factory_conversion.h"
#include "framework/tool/tag_map.h"
#include "framework/tool/validate_name.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace tool {

using ostrevin::CalculatorGraphConfig;

namespace {

// CanonicalNodeName of every node, computed in one pass over the nodes
// instead of one pass per node: expansion names many nodes at once.
std::vector<std::string> CanonicalNodeNames(
    const CalculatorGraphConfig& config) {
  auto base_name = [&config](int i) -> const std::string& {
    const auto& node = config.node(i);
    return node.name().empty() ? node.calculator() : node.name();
  };
  // Counting comes before naming because a suffix depends on the total: the first of two unnamed
  // Calc nodes must already know that it is Calc_1. Nodes Calc, named, Calc give the counts Calc 2
  // and named 1, hence Calc_1, named, Calc_2.
  std::map<std::string, int> counts;
  for (int i = 0; i < config.node_size(); ++i) ++counts[base_name(i)];
  std::map<std::string, int> ranks;
  std::vector<std::string> names(config.node_size());
  for (int i = 0; i < config.node_size(); ++i) {
    const std::string& base = base_name(i);
    const int rank = ++ranks[base];
    names[i] = counts[base] > 1 ? absl::StrCat(base, "_", rank) : base;
  }
  return names;
}

}  // namespace

absl::Status TransformStreamNames(StreamEntries* streams,
                                  const NameTransform& transform) {
  for (std::string& entry : *streams) {
    // The last colon ends the tag and index part, which is kept: "TAG:2:c" splits into "TAG:2:"
    // and "c". Without a colon the kept part is empty. StrCat builds a new string before the
    // assignment, which matters because both pieces are views into entry.
    const size_t colon = entry.rfind(':');
    const size_t name_start = colon == std::string::npos ? 0 : colon + 1;
    entry = absl::StrCat(absl::string_view(entry).substr(0, name_start),
                         transform(absl::string_view(entry).substr(name_start)));
  }
  return absl::OkStatus();
}

absl::Status TransformNames(CalculatorGraphConfig* config,
                            const NameTransform& transform) {
  // Packet factories are not visited below, so their names would keep the old form and lose their
  // users. ConvertPacketFactories has to run first, as it does in ExpandSubgraphs.
  RET_CHECK_EQ(config->packet_factory().size(), 0);
  RETURN_IF_ERROR(TransformStreamNames(config->mutable_input_stream(), transform));
  RETURN_IF_ERROR(
      TransformStreamNames(config->mutable_output_stream(), transform));
  RETURN_IF_ERROR(
      TransformStreamNames(config->mutable_input_side_packet(), transform));
  RETURN_IF_ERROR(
      TransformStreamNames(config->mutable_output_side_packet(), transform));

  // All canonical names first: renaming one node changes the ranks of the
  // others.
  const std::vector<std::string> node_names = CanonicalNodeNames(*config);
  for (int i = 0; i < config->node_size(); ++i) {
    config->mutable_node(i)->set_name(transform(node_names[i]));
  }
  for (CalculatorGraphConfig::Node& node : *config->mutable_node()) {
    RETURN_IF_ERROR(TransformStreamNames(node.mutable_input_stream(), transform));
    RETURN_IF_ERROR(
        TransformStreamNames(node.mutable_output_stream(), transform));
    RETURN_IF_ERROR(
        TransformStreamNames(node.mutable_input_side_packet(), transform));
    RETURN_IF_ERROR(
        TransformStreamNames(node.mutable_output_side_packet(), transform));
  }
  for (ostrevin::PacketGeneratorConfig& generator :
       *config->mutable_packet_generator()) {
    RETURN_IF_ERROR(
        TransformStreamNames(generator.mutable_input_side_packet(), transform));
    RETURN_IF_ERROR(
        TransformStreamNames(generator.mutable_output_side_packet(), transform));
  }
  for (ostrevin::StatusHandlerConfig& status_handler :
       *config->mutable_status_handler()) {
    RETURN_IF_ERROR(TransformStreamNames(
        status_handler.mutable_input_side_packet(), transform));
  }
  return absl::OkStatus();
}

absl::Status FindCorrespondingStreams(
    std::map<std::string, std::string>* stream_map,
    const StreamEntries& src_streams, const StreamEntries& dst_streams) {
  ASSIGN_OR_RETURN(std::shared_ptr<TagMap> src_map, TagMap::Create(src_streams));
  ASSIGN_OR_RETURN(std::shared_ptr<TagMap> dst_map, TagMap::Create(dst_streams));
  // Going through the node's tags rather than the subgraph's makes declared entries optional: an
  // inner entry that the node omits gets no mapping. Inner IN:x and node IN:a give x to a. Pairs
  // written before an error stay in stream_map.
  for (const auto& tag_and_data : dst_map->Mapping()) {
    const std::string& tag = tag_and_data.first;
    const int dst_count = tag_and_data.second.count;
    if (!src_map->HasTag(tag)) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Tag \"", tag, "\" does not exist in the subgraph config."));
    }
    const int src_count = src_map->NumEntries(tag);
    if (dst_count > src_count) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Tag \"", tag, "\" has ", dst_count,
          " indexes in the subgraph node but has only ", src_count,
          " indexes in the subgraph config."));
    }
    for (int index = 0; index < dst_count; ++index) {
      const std::string& src_name =
          src_map->Names()[src_map->GetId(tag, index).value()];
      const std::string& dst_name =
          dst_map->Names()[dst_map->GetId(tag, index).value()];
      (*stream_map)[src_name] = dst_name;
    }
  }
  return absl::OkStatus();
}

absl::Status FindIgnoredStreams(const StreamEntries& src_streams,
                                const StreamEntries& dst_streams,
                                std::set<std::string>* missing_streams) {
  ASSIGN_OR_RETURN(std::shared_ptr<TagMap> src_map, TagMap::Create(src_streams));
  ASSIGN_OR_RETURN(std::shared_ptr<TagMap> dst_map, TagMap::Create(dst_streams));
  for (const auto& tag_and_data : src_map->Mapping()) {
    const std::string& tag = tag_and_data.first;
    for (int index = 0; index < tag_and_data.second.count; ++index) {
      // The id is invalid for a tag the node lacks as well as for an index beyond its count. Inner
      // IN:x and EXTRA:e against node IN:a therefore yield e.
      if (!dst_map->GetId(tag, index).IsValid()) {
        missing_streams->insert(
            src_map->Names()[src_map->GetId(tag, index).value()]);
      }
    }
  }
  return absl::OkStatus();
}

absl::Status RemoveIgnoredStreams(StreamEntries* streams,
                                  const std::set<std::string>& missing_streams) {
  // Going backwards keeps the indexes still to be visited valid after a deletion. Entries are
  // matched by name alone, so "TAG:u" goes when u is missing. An entry that cannot be parsed ends
  // the call, with matches behind it already removed.
  for (int i = streams->size() - 1; i >= 0; --i) {
    std::string tag;
    int index;
    std::string name;
    RETURN_IF_ERROR(ParseTagIndexName(streams->Get(i), &tag, &index, &name));
    if (missing_streams.count(name) > 0) streams->DeleteSubrange(i, 1);
  }
  return absl::OkStatus();
}

namespace {

// Renames each entry's name through `name_map`; names it lacks stay.
absl::Status RenameThrough(const std::map<std::string, std::string>& name_map,
                           StreamEntries* streams) {
  return TransformStreamNames(streams, [&name_map](absl::string_view name) {
    auto it = name_map.find(std::string(name));
    return it == name_map.end() ? std::string(name) : it->second;
  });
}

}  // namespace

absl::Status ConnectSubgraphStreams(
    const CalculatorGraphConfig::Node& subgraph_node,
    CalculatorGraphConfig* subgraph_config) {
  // Streams and side packets are separate namespaces, so each gets its own map. Inputs and outputs
  // share one, because an inner node may read a stream that the subgraph also declares as an
  // output, and both uses must get the same outer name.
  std::map<std::string, std::string> stream_map;
  std::map<std::string, std::string> side_packet_map;
  const struct {
    std::map<std::string, std::string>* map;
    const StreamEntries& src;
    const StreamEntries& dst;
    const char* what;
  } connections[] = {
      {&stream_map, subgraph_config->input_stream(),
       subgraph_node.input_stream(), "input streams"},
      {&stream_map, subgraph_config->output_stream(),
       subgraph_node.output_stream(), "output streams"},
      {&side_packet_map, subgraph_config->input_side_packet(),
       subgraph_node.input_side_packet(), "input side packets"},
      {&side_packet_map, subgraph_config->output_side_packet(),
       subgraph_node.output_side_packet(), "output side packets"},
  };
  for (const auto& connection : connections) {
    const absl::Status status =
        FindCorrespondingStreams(connection.map, connection.src, connection.dst);
    if (!status.ok()) {
      return util::StatusBuilder(status).SetPrepend()
             << "while processing the " << connection.what
             << " of subgraph node " << subgraph_node.calculator() << ": ";
    }
  }

  // Outputs need no such set: an inner node may go on producing a stream that nobody outside
  // reads, but an unconnected input would name a stream without a producer.
  std::set<std::string> ignored_input_streams;
  RETURN_IF_ERROR(FindIgnoredStreams(subgraph_config->input_stream(),
                                     subgraph_node.input_stream(),
                                     &ignored_input_streams));
  std::set<std::string> ignored_input_side_packets;
  RETURN_IF_ERROR(FindIgnoredStreams(subgraph_config->input_side_packet(),
                                     subgraph_node.input_side_packet(),
                                     &ignored_input_side_packets));

  // An unconnected input got no mapping from the input lists, so renaming leaves its prefixed
  // name, which is the form the ignored sets hold; removal can thus follow renaming. The declared
  // entries of subgraph_config itself are not rewritten.
  for (CalculatorGraphConfig::Node& node : *subgraph_config->mutable_node()) {
    RETURN_IF_ERROR(RenameThrough(stream_map, node.mutable_input_stream()));
    RETURN_IF_ERROR(RenameThrough(stream_map, node.mutable_output_stream()));
    RETURN_IF_ERROR(
        RenameThrough(side_packet_map, node.mutable_input_side_packet()));
    RETURN_IF_ERROR(
        RenameThrough(side_packet_map, node.mutable_output_side_packet()));
    RETURN_IF_ERROR(RemoveIgnoredStreams(node.mutable_input_stream(),
                                         ignored_input_streams));
    RETURN_IF_ERROR(RemoveIgnoredStreams(node.mutable_input_side_packet(),
                                         ignored_input_side_packets));
  }
  for (ostrevin::PacketGeneratorConfig& generator :
       *subgraph_config->mutable_packet_generator()) {
    RETURN_IF_ERROR(
        RenameThrough(side_packet_map, generator.mutable_input_side_packet()));
    RETURN_IF_ERROR(
        RenameThrough(side_packet_map, generator.mutable_output_side_packet()));
    RETURN_IF_ERROR(RemoveIgnoredStreams(generator.mutable_input_side_packet(),
                                         ignored_input_side_packets));
  }
  return absl::OkStatus();
}

absl::Status ValidateSubgraphFields(
    const CalculatorGraphConfig::Node& subgraph_node) {
  // Presence counts for the two handlers, so even an empty handler message is refused, whereas
  // source_layer and buffer_size_hint are refused when nonzero.
  if (subgraph_node.source_layer() != 0 ||
      subgraph_node.buffer_size_hint() != 0 ||
      subgraph_node.has_input_stream_handler() ||
      subgraph_node.has_output_stream_handler() ||
      subgraph_node.input_stream_info_size() != 0 ||
      !subgraph_node.executor().empty()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Subgraph \"", subgraph_node.name(),
                     "\" has a field that is only applicable to calculators."));
  }
  return absl::OkStatus();
}

namespace {

// Puts the prefix formed from `node_name` in front of every inner name.
absl::Status PrefixNames(const std::string& node_name,
                         CalculatorGraphConfig* subgraph_config) {
  std::string prefix = absl::AsciiStrToLower(node_name);
  // A colon left in the prefix would be taken for the end of a tag the next time
  // TransformStreamNames splits an entry. "Left.Eye Node:1" therefore becomes "left_eye_node_1__".
  for (char& c : prefix) {
    if (c == '.' || c == ' ' || c == ':') c = '_';
  }
  prefix += "__";
  return TransformNames(subgraph_config, [&prefix](absl::string_view name) {
    return absl::StrCat(prefix, name);
  });
}

int GraphEntries(const CalculatorGraphConfig& config) {
  return config.node_size() + config.packet_generator_size() +
         config.status_handler_size();
}

absl::Status TooManyGraphEntries() {
  return absl::ResourceExhaustedError(absl::StrCat(
      "Subgraph expansion would make more than ", kMaxExpandedGraphEntries,
      " nodes, packet generators and status handlers; a subgraph may contain "
      "itself."));
}

absl::Status NestedTooDeep(const std::set<std::string>& typesA) {
  return absl::ResourceExhaustedError(absl::StrCat(
      "Subgraph expansion stopped after ", kMaxSubgraphNestingDepth,
      " levels of nesting; a subgraph may contain itself. Unexpanded "
      "subgraph types: \"",
      absl::StrJoin(typesA, "\", \""), "\""));
}

// What one expansion of a subgraph type gave: its entries (subgraph nodes
// included, and packet factories, which become generators) and the types of
// its subgraph nodes.
struct TypeExpansion {
  int64_t entries = 0;
  std::vector<std::string> subgraph_types;
};

// A subgraph contained in itself never finishes expanding: the expansion
// would go on until it passes the depth or the entry limit. Which of the two
// it reaches first is found by counting alone, level by level, from the
// expansions of each type seen so far, instead of building the levels.
// Types not expanded yet count as one entry each.
absl::Status SelfContainment(int depthA, int64_t baseA,
                             const std::vector<std::string>& pendingA,
                             const std::map<std::string, TypeExpansion>& seenA) {
  // Counts saturate at cap, one above the entry limit, so repeated doubling cannot overflow. A
  // count and a recorded expansion are each about 100,000 at most, so their product, near 10^10,
  // still fits in int64_t before min cuts it.
  const int64_t cap = int64_t{kMaxExpandedGraphEntries} + 1;
  std::map<std::string, int64_t> pending;
  for (const std::string& type : pendingA) ++pending[type];
  int64_t base = baseA;
  // Repeats the checks of ExpandSubgraphs in the same order, depth before entries. A type that
  // holds itself once stays at 1 entry and runs to depth 100. One that holds itself twice, found
  // at depth 1 with 2 nodes pending, gives 4 entries there and would reach 131072 at depth 16,
  // where the entry limit ends it.
  for (int depth = depthA;; ++depth) {
    if (pending.empty()) return TooManyGraphEntries();  // cannot happen
    if (depth == kMaxSubgraphNestingDepth) {
      std::set<std::string> types;
      for (const auto& [type, count] : pending) types.insert(type);
      return NestedTooDeep(types);
    }
    int64_t entries = base, nested = 0;
    std::map<std::string, int64_t> next;
    for (const auto& [type, count] : pending) {
      const auto found = seenA.find(type);
      // A type not built yet adds its nodes to the entries but nothing to next, so from here on it
      // stays in base like an ordinary node.
      if (found == seenA.end()) {
        entries = std::min(cap, entries + count);
        continue;
      }
      entries = std::min(cap, entries + std::min(cap, count * found->second.entries));
      for (const std::string& inner : found->second.subgraph_types) {
        int64_t& n = next[inner];
        n = std::min(cap, n + count);
        nested = std::min(cap, nested + count);
      }
    }
    if (entries > kMaxExpandedGraphEntries) return TooManyGraphEntries();
    // Pending nodes are replaced in the next level, so base holds what remains without them. The
    // subtraction is exact: a sum that had reached cap would already have returned above.
    base = entries - nested;
    pending = std::move(next);
  }
}

}  // namespace

absl::Status ExpandSubgraphs(CalculatorGraphConfig* config,
                             const GraphRegistry* graph_registry) {
  RET_CHECK(config);
  if (graph_registry == nullptr) {
    graph_registry = &GraphRegistry::global_graph_registry;
  }
  auto* nodes = config->mutable_node();
  // The chain of subgraph types each node was expanded from (its innermost
  // type and the index of the chain around it), to find a subgraph that
  // contains itself at its first repetition rather than after a hundred
  // levels or a hundred thousand entries.
  std::vector<std::pair<std::string, int>> chains;
  // Keyed by address. Extracting heap-owned nodes and adding them back moves pointers, not
  // messages, so a node keeps its entry through the reordering at the start of the next pass.
  std::unordered_map<const CalculatorGraphConfig::Node*, int> chain_of;
  std::map<std::string, TypeExpansion> seen;
  for (int depth = 0;; ++depth) {
    // Ordinary nodes first, subgraph nodes last, each group in its order.
    std::vector<CalculatorGraphConfig::Node*> released(nodes->size());
    // From here until the last AddAllocated the raw pointers are the sole owners of the nodes. A
    // return in between would leak them and leave config without them.
    nodes->ExtractSubrange(0, nodes->size(), released.data());
    std::vector<CalculatorGraphConfig::Node*> subgraph_nodes;
    for (CalculatorGraphConfig::Node* node : released) {
      if (graph_registry->IsRegistered(config->package(), node->calculator())) {
        subgraph_nodes.push_back(node);
      } else {
        nodes->AddAllocated(node);
      }
    }
    const int first_subgraph = nodes->size();
    for (CalculatorGraphConfig::Node* node : subgraph_nodes) {
      nodes->AddAllocated(node);
    }
    // Tested before the depth limit, so nesting of exactly 100 levels is still accepted. A graph
    // with no subgraph nodes leaves here in the first pass whatever its size, since the entry
    // limit applies to expansions.
    if (subgraph_nodes.empty()) return absl::OkStatus();

    if (depth == kMaxSubgraphNestingDepth) {
      std::set<std::string> types;
      for (const auto* node : subgraph_nodes) types.insert(node->calculator());
      return NestedTooDeep(types);
    }

    const int base = GraphEntries(*config) - static_cast<int>(subgraph_nodes.size());
    int entries = base;
    std::vector<CalculatorGraphConfig> subgraphs;
    std::vector<int> subgraph_chains;
    subgraphs.reserve(subgraph_nodes.size());
    // Taken once per pass, after the reordering and before any replacement, so that index i fits
    // the node list and two unnamed nodes of one type get _1 and _2.
    const std::vector<std::string> node_names = CanonicalNodeNames(*config);
    for (int i = first_subgraph; i < nodes->size(); ++i) {
      const CalculatorGraphConfig::Node& node = nodes->Get(i);
      const std::string& node_name = node_names[i];
      RETURN_IF_ERROR(ValidateSubgraphFields(node));
      const auto chain = chain_of.find(&node);
      const int outer = chain == chain_of.end() ? -1 : chain->second;
      // Follows the enclosing types outwards until -1. For Ping holding Pong holding Ping, the
      // chains are 0: (Ping, -1) and 1: (Pong, 0); the inner Ping starts at 1, passes Pong and
      // matches at 0. This comes before CreateByName, so the repeated type is not built for this
      // node.
      for (int c = outer; c >= 0; c = chains[c].second) {
        if (chains[c].first != node.calculator()) continue;
        std::vector<std::string> pending;
        for (const auto* n : subgraph_nodes) pending.push_back(n->calculator());
        return SelfContainment(depth, base, pending, seen);
      }
      ASSIGN_OR_RETURN(
          CalculatorGraphConfig subgraph,
          graph_registry->CreateByName(config->package(), node.calculator(),
                                       &node));
      entries += GraphEntries(subgraph) + subgraph.packet_factory_size();
      if (entries > kMaxExpandedGraphEntries) return TooManyGraphEntries();
      if (seen.count(node.calculator()) == 0) {
        TypeExpansion& expansion = seen[node.calculator()];
        expansion.entries = GraphEntries(subgraph) + subgraph.packet_factory_size();
        for (const CalculatorGraphConfig::Node& inner : subgraph.node()) {
          if (graph_registry->IsRegistered(config->package(), inner.calculator())) {
            expansion.subgraph_types.push_back(inner.calculator());
          }
        }
      }
      // chains grows for the whole call, because entries of later passes point back to earlier
      // ones. An index survives a reallocation of the vector, which a pointer would not.
      chains.emplace_back(node.calculator(), outer);
      subgraph_chains.push_back(static_cast<int>(chains.size()) - 1);
      // The order matters. TransformNames refuses packet factories and does not rename external
      // inputs, so both conversions come before the prefix. Wiring comes last: x must already be
      // mysubgraph__x to be found in the map, and an outer name put in earlier would be prefixed
      // too.
      RETURN_IF_ERROR(ConvertExternalInputs(&subgraph));
      RETURN_IF_ERROR(ConvertPacketFactories(&subgraph));
      RETURN_IF_ERROR(PrefixNames(node_name, &subgraph));
      RETURN_IF_ERROR(ConnectSubgraphStreams(node, &subgraph));
      subgraphs.push_back(std::move(subgraph));
    }

    // Deletes the nodes that the loop above refers to, so it must wait until each subgraph of the
    // pass has been built. An error before this point leaves them in config.
    nodes->DeleteSubrange(first_subgraph, nodes->size() - first_subgraph);
    // Only nodes made by this pass can name subgraphs in the next one.
    chain_of.clear();
    for (size_t k = 0; k < subgraphs.size(); ++k) {
      CalculatorGraphConfig& subgraph = subgraphs[k];
      for (CalculatorGraphConfig::Node& node : *subgraph.mutable_node()) {
        CalculatorGraphConfig::Node* added = nodes->Add();
        // Swap hands over the contents, leaving an empty node behind. The address in added stays
        // the same while the list grows, because the field stores pointers to its nodes, so it can
        // serve as a key.
        added->Swap(&node);
        chain_of[added] = subgraph_chains[k];
      }
      for (ostrevin::PacketGeneratorConfig& generator :
           *subgraph.mutable_packet_generator()) {
        config->add_packet_generator()->Swap(&generator);
      }
      for (ostrevin::StatusHandlerConfig& status_handler :
           *subgraph.mutable_status_handler()) {
        config->add_status_handler()->Swap(&status_handler);
      }
    }
  }
}

}  // namespace tool
}  // namespace plenthar
