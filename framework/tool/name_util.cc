/*
 * Derives names from a graph configuration by scanning it. The canonical name comes from comparing
 * a node's base name with that of every node; the searches for a fresh name collect the names in
 * use into a set and share one suffix loop. Nothing is reserved between calls, so a caller adding
 * several nodes must add each before asking for the next name.
 */
#include "framework/tool/name_util.h"

#include <set>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "framework/tool/validate_name.h"

namespace plenthar {
namespace tool {
namespace {

const std::string& BaseName(const ostrevin::CalculatorGraphConfig::Node& node) {
  return node.name().empty() ? node.calculator() : node.name();
}

std::string GetUnusedName(const std::set<std::string>& taken,
                          const std::string& base) {
  std::string candidate = base;
  // The number is padded to at least two digits: "n" leads to "n_02", and "n_99" is followed by
  // "n_100".
  for (int suffix = 2; taken.count(candidate) > 0; ++suffix) {
    candidate = absl::StrFormat("%s_%02d", base, suffix);
  }
  return candidate;
}

}  // namespace

std::string CanonicalNodeName(const ostrevin::CalculatorGraphConfig& graph_config,
                              int node_id) {
  const std::string& base = BaseName(graph_config.node(node_id));
  int count = 0;
  int rank = 0;
  // The loop runs past node_id because a later twin also forces a suffix: with names x, y, x, node
  // 0 becomes x_1 only through node 2.
  for (int i = 0; i < graph_config.node_size(); ++i) {
    if (BaseName(graph_config.node(i)) != base) continue;
    ++count;
    if (i <= node_id) ++rank;
  }
  if (count <= 1) return base;
  return absl::StrCat(base, "_", rank);
}

std::string GetUnusedNodeName(const ostrevin::CalculatorGraphConfig& config,
                              const std::string& base) {
  std::set<std::string> taken;
  for (const auto& node : config.node()) {
    if (!node.name().empty()) taken.insert(node.name());
  }
  return GetUnusedName(taken, base);
}

std::string GetUnusedSidePacketName(
    const ostrevin::CalculatorGraphConfig& config, const std::string& base) {
  std::set<std::string> taken;
  for (const auto& node : config.node()) {
    for (const std::string& entry : node.input_side_packet()) {
      std::string tag;
      int index;
      std::string name;
      if (ParseTagIndexName(entry, &tag, &index, &name).ok()) {
        taken.insert(name);
      } else {
        // Keep clear of whatever name the malformed entry ends in.
        std::vector<std::string> parts = absl::StrSplit(entry, ':');
        // StrSplit yields at least one part even for an empty entry, so back() is valid.
        taken.insert(parts.back());
      }
    }
  }
  return GetUnusedName(taken, base);
}

}  // namespace tool
}  // namespace plenthar
