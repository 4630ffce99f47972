// Tools that rewrite or inspect a graph configuration outside validation:
// canonical form, topological order of nodes and packet generators, pruning
// to what is needed, fresh stream names, indexes of nodes by the names they
// use, the side packets a caller must supply, and the default executor's
// stack size. They keep no state and lock nothing.

#ifndef FRAMEWORK_TOOL_GRAPH_TOOLS_H_
#define FRAMEWORK_TOOL_GRAPH_TOOLS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/packet_generator.pb.h"
#include "framework/validated_graph_config.h"
#include "google/protobuf/repeated_field.h"
#include "util/task/statusor.h"

namespace ostrevin {
namespace tool {

using NodesByName =
    absl::flat_hash_map<std::string, std::vector<CalculatorGraphConfig::Node>>;

// Converts external inputs and packet factories, expands subgraphs through
// the process-wide graph registry and sorts the nodes and the packet
// generators. Stops at the first failing step and returns its error; the
// steps before it stay applied.
absl::Status CanonicalizeGraph(CalculatorGraphConfig* config);

// Orders the nodes so that every node comes after the producers of its
// inputs; inputs marked back_edge in input_stream_info do not count. The
// order is stable: nodes that do not depend on each other keep their
// relative order. On failure (bad stream entries or input_stream_info, a
// cycle) the configuration is unchanged. `config` must not be null.
absl::Status SortNodes(CalculatorGraphConfig* config);

// Orders the packet generators so that every generator comes after the
// producers of its input side packets, stably. Unchanged on failure.
absl::Status SortGenerators(
    google::protobuf::RepeatedPtrField<PacketGeneratorConfig>* generators);

// Keeps only the nodes that contribute to `required_streams`, in sorted
// order. A configuration that SortNodes refuses is logged and left as it is.
void PruneGraph(const std::vector<std::string>& required_streams,
                CalculatorGraphConfig* config);

// A copy of the validated configuration without the packet generators that
// no node or status handler needs, directly or through other generators.
// `input_side_packets` are the side packets the caller will supply; they
// must be distinct and type-compatible with the graph's required ones.
util::StatusOr<CalculatorGraphConfig> PruneGeneratorGraph(
    const ::plenthar::ValidatedGraphConfig& validated_graph,
    const std::vector<std::string>& input_side_packets);

// `base` when no node reads or writes a stream of that name, else the first
// free one of base_02, base_03, ..., base_99, base_100, ...
std::string GetUnusedStreamName(const CalculatorGraphConfig& config,
                                const std::string& base);

// Copies of the nodes listed under each name that they read, write or take
// as input side packet; a node naming a stream twice is listed twice.
// Malformed entries are skipped.
NodesByName GetNodesByInputStream(const CalculatorGraphConfig& config);
NodesByName GetNodesByOutputStream(const CalculatorGraphConfig& config);
NodesByName GetNodesByInputSidePacket(const CalculatorGraphConfig& config);

// Every output stream name of the nodes once, in no particular order.
std::vector<std::string> GetOutputStreamNames(
    const CalculatorGraphConfig& config);

// The side packets that nodes, packet generators and status handlers read
// and that no packet generator or packet factory makes: the caller must
// supply them. `input_side_packets` is emptied first.
absl::Status GetUnspecifiedInputSidePackets(
    const CalculatorGraphConfig& config,
    absl::flat_hash_set<std::string>* input_side_packets);

// Makes sure the default executor (the first one without a name) is a
// thread pool with a stack of at least `minimum_stack_size` bytes, adding it
// when missing (and moving the graph's num_threads into it). A default
// executor of another type is left alone.
void EnsureMinimumDefaultExecutorStackSize(int32_t minimum_stack_size,
                                           CalculatorGraphConfig* config);

}  // namespace tool
}  // namespace ostrevin

namespace plenthar {
namespace tool {
using ::ostrevin::tool::CanonicalizeGraph;
using ::ostrevin::tool::EnsureMinimumDefaultExecutorStackSize;
using ::ostrevin::tool::GetNodesByInputSidePacket;
using ::ostrevin::tool::GetNodesByInputStream;
using ::ostrevin::tool::GetNodesByOutputStream;
using ::ostrevin::tool::GetOutputStreamNames;
using ::ostrevin::tool::GetUnspecifiedInputSidePackets;
using ::ostrevin::tool::GetUnusedStreamName;
using ::ostrevin::tool::PruneGeneratorGraph;
using ::ostrevin::tool::PruneGraph;
using ::ostrevin::tool::SortGenerators;
using ::ostrevin::tool::SortNodes;
}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_GRAPH_TOOLS_H_
