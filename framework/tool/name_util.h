// Names of nodes and side packets in a graph configuration: the canonical
// name by which the framework refers to a node, and fresh names for tools
// that add nodes or side packets to a configuration.

#ifndef FRAMEWORK_TOOL_NAME_UTIL_H_
#define FRAMEWORK_TOOL_NAME_UTIL_H_

#include <string>

#include "framework/calculator.pb.h"

namespace plenthar {
namespace tool {

// The node's name, or its calculator when unnamed; when several nodes share
// that name, "_" and the node's 1-based rank among them is appended.
std::string CanonicalNodeName(const ostrevin::CalculatorGraphConfig& graph_config,
                              int node_id);

// `base`, or `base` followed by "_02", "_03", ... : the first that no node
// is named.
std::string GetUnusedNodeName(const ostrevin::CalculatorGraphConfig& config,
                              const std::string& base);

// The same against the names of all nodes' input side packets. For an entry
// that does not parse as "TAG:index:name" the text after its last ':' is
// avoided, so the result never collides with what its author meant.
std::string GetUnusedSidePacketName(
    const ostrevin::CalculatorGraphConfig& config, const std::string& base);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_NAME_UTIL_H_
