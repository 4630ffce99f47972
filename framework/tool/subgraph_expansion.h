// Subgraph expansion: replaces every node of a graph configuration that
// names a subgraph type by the nodes, packet generators and status handlers
// of the configuration that the subgraph makes for it.
//
// The inner names are made unique with a prefix formed from the subgraph
// node's canonical name: lower-cased, with ".", " " and ":" turned into "_",
// followed by "__" (an unnamed node of type FaceSubgraph gives
// "facesubgraph__"). The inner graph's declared input and output streams and
// side packets are then wired to the entries of the subgraph node with the
// same tag and index; declared inputs that the node leaves unconnected are
// removed from the inner nodes that read them, and inner outputs that the
// node does not connect keep their prefixed names and stay internal.
//
// Expansion repeats until no node names a subgraph, so subgraphs may contain
// subgraphs. A subgraph that contains itself, directly or through others,
// would never finish: expansion stops with RESOURCE_EXHAUSTED after
// kMaxSubgraphNestingDepth levels, or as soon as the configuration would
// hold more than kMaxExpandedGraphEntries nodes, packet generators and
// status handlers. A node whose type is one of the subgraph types it was
// expanded from is found at once: the expansion ends there with the status
// that going on would reach (the limit it would hit first, counted from the
// expansions made so far), without building the levels up to it.

#ifndef FRAMEWORK_TOOL_SUBGRAPH_EXPANSION_H_
#define FRAMEWORK_TOOL_SUBGRAPH_EXPANSION_H_

#include <functional>
#include <map>
#include <set>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "framework/calculator.pb.h"
#include "framework/subgraph.h"
#include "google/protobuf/repeated_field.h"

namespace plenthar {
namespace tool {

inline constexpr int kMaxSubgraphNestingDepth = 100;
inline constexpr int kMaxExpandedGraphEntries = 100000;

using NameTransform = std::function<std::string(absl::string_view)>;
using StreamEntries = google::protobuf::RepeatedPtrField<std::string>;

// Expands all subgraph nodes of `config`, looking types up in the
// configuration's package through `graph_registry` (the process-wide
// GraphRegistry::global_graph_registry when null). Surviving ordinary nodes
// keep their order and are followed by the inner nodes of each subgraph,
// subgraph by subgraph. On failure `config` holds what earlier passes did
// and the current pass's reordering of its nodes.
absl::Status ExpandSubgraphs(ostrevin::CalculatorGraphConfig* config,
                             const GraphRegistry* graph_registry = nullptr);

// Renames every node (to the transform of its canonical name) and every
// stream and side-packet name of graph, nodes, packet generators and status
// handlers. Refuses configurations that still hold packet factories.
absl::Status TransformNames(ostrevin::CalculatorGraphConfig* config,
                            const NameTransform& transform);

// Applies `transform` to the text after the last ':' of each entry.
absl::Status TransformStreamNames(StreamEntries* streams,
                                  const NameTransform& transform);

// Rewires the inner configuration to the streams and side packets of the
// subgraph node that it replaces.
absl::Status ConnectSubgraphStreams(
    const ostrevin::CalculatorGraphConfig::Node& subgraph_node,
    ostrevin::CalculatorGraphConfig* subgraph_config);

// Maps each inner name to the node's name of the same tag and index, for
// every tag and index that the node uses. INVALID_ARGUMENT when the node
// uses a tag the inner entries lack or more indexes of it.
absl::Status FindCorrespondingStreams(
    std::map<std::string, std::string>* stream_map,
    const StreamEntries& src_streams, const StreamEntries& dst_streams);

// Collects the inner names whose tag and index the node does not use.
absl::Status FindIgnoredStreams(const StreamEntries& src_streams,
                                const StreamEntries& dst_streams,
                                std::set<std::string>* missing_streams);

// Deletes the entries whose name is in `missing_streams`.
absl::Status RemoveIgnoredStreams(StreamEntries* streams,
                                  const std::set<std::string>& missing_streams);

// Refuses a subgraph node that sets a field only a calculator can use:
// source_layer, buffer_size_hint, input or output stream handler,
// input_stream_info or executor.
absl::Status ValidateSubgraphFields(
    const ostrevin::CalculatorGraphConfig::Node& subgraph_node);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_SUBGRAPH_EXPANSION_H_
