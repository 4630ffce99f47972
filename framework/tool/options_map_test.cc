/*
 * Exercises the lookup of a node's typed options from both places that can hold them, and the
 * per-type cache behind it. Tests of the map build a node, point a fresh map at it and read
 * through Get; the node is declared before the map since the map keeps a pointer to it. Presence
 * checks such as has_count() tell defaults from values that were set. The last test calls
 * GetExtension directly, without a map.
 */
#include "framework/tool/options_map.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/tool/test_options.pb.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ostrevin::CalculatorGraphConfig;
using ostrevin::NodeTestOptions;

void AddPacked(CalculatorGraphConfig::Node* node, const std::string& type_url,
               const NodeTestOptions& options) {
  auto* packed = node->add_node_options();
  packed->set_type_url(type_url);
  packed->set_value(options.SerializeAsString());
}

NodeTestOptions Options(int count, const std::string& label) {
  NodeTestOptions options;
  options.set_count(count);
  // An empty label is left unset, which lets a test see through has_label() whether an older label
  // survived.
  if (!label.empty()) options.set_label(label);
  return options;
}

TEST(OptionsMapTest, ReadsTheExtensionOfTheOptionsMessage) {
  CalculatorGraphConfig::Node node;
  *node.mutable_options()->MutableExtension(NodeTestOptions::ext) =
      Options(3, "ext");
  // Packed options are ignored once the node has an options message.
  AddPacked(&node, "type.googleapis.com/ostrevin.NodeTestOptions",
            Options(9, "packed"));

  OptionsMap map;
  map.Initialize(node);
  const NodeTestOptions& options = map.Get<NodeTestOptions>();
  EXPECT_EQ(options.count(), 3);
  EXPECT_EQ(options.label(), "ext");
  // Cached: the same object on the next request.
  EXPECT_EQ(&map.Get<NodeTestOptions>(), &options);
}

TEST(OptionsMapTest, OptionsMessageWithoutTheExtensionGivesDefaults) {
  CalculatorGraphConfig::Node node;
  // Creating the message, even empty, makes has_options() true, and that alone keeps Get from
  // looking at the packed entry.
  node.mutable_options();
  AddPacked(&node, "type.googleapis.com/ostrevin.NodeTestOptions",
            Options(9, "packed"));
  OptionsMap map;
  map.Initialize(node);
  EXPECT_FALSE(map.Get<NodeTestOptions>().has_count());
}

TEST(OptionsMapTest, UnpacksNodeOptionsOfTheTypeLastOneWins) {
  CalculatorGraphConfig::Node node;
  AddPacked(&node, "type.googleapis.com/ostrevin.NodeTestOptions",
            Options(1, "first"));
  AddPacked(&node, "type.googleapis.com/ostrevin.OtherOptions",
            Options(7, "other type"));
  // A url without a slash is compared whole, so the bare type name matches too.
  AddPacked(&node, "ostrevin.NodeTestOptions", Options(2, ""));
  OptionsMap map;
  map.Initialize(node);
  // A later entry replaces an earlier one whole.
  EXPECT_EQ(map.Get<NodeTestOptions>().count(), 2);
  // Parsing clears the target first, so the label "first" does not carry over from the earlier
  // entry.
  EXPECT_FALSE(map.Get<NodeTestOptions>().has_label());
}

TEST(OptionsMapTest, UnparsableNodeOptionsGiveDefaults) {
  CalculatorGraphConfig::Node node;
  auto* packed = node.add_node_options();
  packed->set_type_url("type.googleapis.com/ostrevin.NodeTestOptions");
  // When these bytes fail to parse, GetNodeOptions clears the result, so nothing half-read reaches
  // the caller.
  packed->set_value(std::string("\xff\xff\xff", 3));
  OptionsMap map;
  map.Initialize(node);
  EXPECT_FALSE(map.Get<NodeTestOptions>().has_count());
}

// A node's state is read by parallel invocations of its calculator; the
// first reads of a type race to fill the cache and must all see one object.
TEST(OptionsMapTest, ConcurrentFirstReadsShareOneCachedObject) {
  CalculatorGraphConfig::Node node;
  *node.mutable_options()->MutableExtension(NodeTestOptions::ext) =
      Options(4, "shared");
  constexpr int kThreads = 4;
  // A map fills its cache for a type only once, so every round needs a new map to repeat the race.
  for (int round = 0; round < 200; ++round) {
    OptionsMap map;
    map.Initialize(node);
    std::atomic<int> waiting{kThreads};
    std::vector<const NodeTestOptions*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Each thread counts itself in and spins until all have done so, which makes the Get calls
        // start close together.
        --waiting;
        while (waiting.load() > 0) {
        }
        // Threads write separate, preallocated slots, so seen needs no lock; it is read only after
        // the joins below.
        seen[t] = &map.Get<NodeTestOptions>();
      });
    }
    for (std::thread& thread : threads) thread.join();
    const NodeTestOptions* cached = &map.Get<NodeTestOptions>();
    for (const NodeTestOptions* options : seen) {
      ASSERT_EQ(options, cached) << "round " << round;
    }
    EXPECT_EQ(cached->count(), 4);
    EXPECT_EQ(cached->label(), "shared");
  }
}

TEST(OptionsMapTest, GetExtensionLeavesTheTargetWhenAbsent) {
  ostrevin::CalculatorOptions holder;
  NodeTestOptions target = Options(5, "kept");
  GetExtension(holder, &target);
  EXPECT_EQ(target.count(), 5);
  holder.MutableExtension(NodeTestOptions::ext)->set_count(6);
  GetExtension(holder, &target);
  EXPECT_EQ(target.count(), 6);
  // The extension is assigned whole, not merged, so the label "kept" is gone.
  EXPECT_FALSE(target.has_label());
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
