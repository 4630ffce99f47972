/*
 * Checks node and side packet naming on small configurations built in memory. Canonical names are
 * compared as whole lists, one per node in node order, because a node's suffix depends on the
 * other nodes. The tests for fresh names put the requested name into the configuration, or into a
 * field that the search does not scan, and look at the suffix that comes back.
 */
#include "framework/tool/name_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ostrevin::CalculatorGraphConfig;

// A node per (name, calculator) pair.
CalculatorGraphConfig MakeConfig(
    const std::vector<std::pair<std::string, std::string>>& nodes) {
  CalculatorGraphConfig config;
  for (const auto& [name, calculator] : nodes) {
    auto* node = config.add_node();
    // An unnamed node gets an empty name set explicitly; the code under test asks whether the name
    // is empty and not whether the field is present.
    node->set_name(name);
    node->set_calculator(calculator);
  }
  return config;
}

std::vector<std::string> AllCanonicalNames(const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (int i = 0; i < config.node_size(); ++i) {
    names.push_back(CanonicalNodeName(config, i));
  }
  return names;
}

TEST(NameUtilTest, CanonicalNodeNames) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> nodes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // An unnamed node counts together with named nodes of the same text.
      {{{"a", "X"}, {"", "a"}, {"b", "Y"}}, {"a_1", "a_2", "b"}},
      {{{"", "PassThroughCalculator"},
        {"", "PassThroughCalculator"},
        {"", "PassThroughCalculator"}},
       {"PassThroughCalculator_1", "PassThroughCalculator_2",
        "PassThroughCalculator_3"}},
      {{{"", "PassThroughCalculator"}, {"pass", "PassThroughCalculator"}},
       {"PassThroughCalculator", "pass"}},
      // The rank counts equal names before the node, wherever they stand.
      {{{"x", "A"}, {"y", "B"}, {"x", "C"}}, {"x_1", "y", "x_2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllCanonicalNames(MakeConfig(c.nodes)), c.expected);
  }
}

TEST(NameUtilTest, GetUnusedNodeName) {
  const CalculatorGraphConfig config = MakeConfig(
      {{"sink", "A"}, {"other", "B"}, {"", "free_calc"}, {"two", "C"},
       {"two_02", "D"}});
  EXPECT_EQ(GetUnusedNodeName(config, "fresh"), "fresh");
  EXPECT_EQ(GetUnusedNodeName(config, "sink"), "sink_02");
  // Two candidates are refused here, "two" and then "two_02", which is itself a node's name.
  EXPECT_EQ(GetUnusedNodeName(config, "two"), "two_03");
  // Calculator names are not node names.
  EXPECT_EQ(GetUnusedNodeName(config, "free_calc"), "free_calc");

  CalculatorGraphConfig crowded;
  crowded.add_node()->set_name("n");
  // Fills n_02 to n_99, padding by hand as the suffix format does, so that the search must go on
  // to three digits.
  for (int i = 2; i < 100; ++i) {
    crowded.add_node()->set_name("n_" + std::string(i < 10 ? "0" : "") +
                                 std::to_string(i));
  }
  EXPECT_EQ(GetUnusedNodeName(crowded, "n"), "n_100");
}

TEST(NameUtilTest, GetUnusedSidePacketName) {
  CalculatorGraphConfig config;
  auto* node = config.add_node();
  node->add_input_side_packet("TAG:0:taken");
  node->add_input_side_packet("plain");
  node->add_output_side_packet("produced");
  config.add_input_side_packet("graph_level");

  // Only the last part of "TAG:0:taken" is reserved; the tag and index play no role in the
  // collision.
  EXPECT_EQ(GetUnusedSidePacketName(config, "taken"), "taken_02");
  EXPECT_EQ(GetUnusedSidePacketName(config, "plain"), "plain_02");
  // Only nodes' input side packets count.
  EXPECT_EQ(GetUnusedSidePacketName(config, "produced"), "produced");
  EXPECT_EQ(GetUnusedSidePacketName(config, "graph_level"), "graph_level");
}

TEST(NameUtilTest, GetUnusedSidePacketNameSurvivesMalformedEntries) {
  CalculatorGraphConfig config;
  auto* node = config.add_node();
  node->add_input_side_packet("bad:Name:packet");
  node->add_input_side_packet("Upper");
  // Splitting an empty entry still gives one empty part, so the fallback has a last part to take.
  node->add_input_side_packet("");
  // The text after the last colon of "bad:Name:packet" is reserved; "Upper" has no colon and is
  // reserved whole.
  EXPECT_EQ(GetUnusedSidePacketName(config, "packet"), "packet_02");
  EXPECT_EQ(GetUnusedSidePacketName(config, "Upper"), "Upper_02");
  EXPECT_EQ(GetUnusedSidePacketName(config, "ok"), "ok");
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
