/*
 * Checks the dense integer sorters, the keyed sorters and the cycle finder on small graphs whose
 * full output order is known. A test adds its nodes and edges first, then calls GetNext until it
 * returns false, and reads the cyclic flag to tell a finished graph from a blocked one. Changing
 * the graph after the first GetNext is expected to end the process, so graphs are complete before
 * they are drained. The keyed tests repeat this with strings, pairs and ints in place of dense
 * indices.
 */
#include "util/graph/topologicalsorter.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every node the sorter yields, then whether it stopped on a cycle.
template <typename Sorter>
std::vector<int> Drain(Sorter* sorter, bool* cyclic,
                       std::vector<int>* cycle = nullptr) {
  // On a cycle this holds just the nodes yielded before the sorter got stuck, so callers check it
  // together with the flag.
  std::vector<int> order;
  int node;
  while (sorter->GetNext(&node, cyclic, cycle)) order.push_back(node);
  return order;
}

TEST(TopologicalSorterTest, StableOrder) {
  struct Case {
    int num_nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> expected;
  };
  // In the last case 1, 2 and 3 start ready. Taking 1 readies 4, but 2 and 3 are smaller and go
  // before it, and 0 waits for both 3 and 4.
  const Case cases[] = {
      {3, {{2, 0}, {2, 1}}, {2, 0, 1}},
      {3, {}, {0, 1, 2}},
      // The smallest ready node always goes first.
      {4, {{3, 1}, {0, 2}}, {0, 2, 3, 1}},
      {5, {{4, 0}, {3, 0}, {1, 4}}, {1, 2, 3, 4, 0}},
  };
  for (const Case& c : cases) {
    DenseIntStableTopologicalSorter sorter(c.num_nodes);
    for (const auto& [from, to] : c.edges) sorter.AddEdge(from, to);
    // Starts as true so that the check below proves the sorter cleared it.
    bool cyclic = true;
    EXPECT_EQ(Drain(&sorter, &cyclic), c.expected);
    EXPECT_FALSE(cyclic);
    int node;
    // Exhausted: still false, still not cyclic.
    EXPECT_FALSE(sorter.GetNext(&node, &cyclic));
    EXPECT_FALSE(cyclic);
  }
}

TEST(TopologicalSorterTest, FirstInFirstOutOrder) {
  // 0 and 1 are ready first; taking 0 readies 3, then taking 1 readies 2.
  const std::vector<std::pair<int, int>> edges = {{0, 3}, {1, 2}};
  DenseIntTopologicalSorter fifo(4);
  DenseIntStableTopologicalSorter stable(4);
  for (const auto& [from, to] : edges) {
    fifo.AddEdge(from, to);
    stable.AddEdge(from, to);
  }
  bool cyclic;
  // After 0 is taken the queue is 1, 3, and after 1 it is 3, 2, so 3 leaves first. The stable
  // sorter picks the smaller of the two instead.
  EXPECT_THAT(Drain(&fifo, &cyclic), ElementsAre(0, 1, 3, 2));
  EXPECT_THAT(Drain(&stable, &cyclic), ElementsAre(0, 1, 2, 3));
}

TEST(TopologicalSorterTest, ReportsTheCycleOfTheRemainingGraph) {
  DenseIntStableTopologicalSorter sorter(3);
  sorter.AddEdge(0, 1);
  sorter.AddEdge(1, 2);
  sorter.AddEdge(2, 1);
  bool cyclic = false;
  std::vector<int> cycle;
  EXPECT_THAT(Drain(&sorter, &cyclic, &cycle), ElementsAre(0));
  EXPECT_TRUE(cyclic);
  // The nodes follow the edges, 1 to 2 and back, without repeating the first. 0 is left out
  // because it only leads into the cycle.
  EXPECT_THAT(cycle, ElementsAre(1, 2));

  // A self-loop is a cycle of one node.
  DenseIntStableTopologicalSorter self(2);
  self.AddEdge(1, 1);
  // cycle still holds 1, 2 from the first sorter, so the single node expected below also shows
  // that old contents are replaced.
  EXPECT_THAT(Drain(&self, &cyclic, &cycle), ElementsAre(0));
  EXPECT_TRUE(cyclic);
  EXPECT_THAT(cycle, ElementsAre(1));
}

TEST(TopologicalSorterTest, RepeatedEdgesCountOnce) {
  DenseIntStableTopologicalSorter sorter(2);
  sorter.AddEdge(0, 1);
  sorter.AddEdge(0, 1);
  bool cyclic;
  // A duplicate counted for 1 but not released with 0 would leave 1 waiting, and the order would
  // end after 0.
  EXPECT_THAT(Drain(&sorter, &cyclic), ElementsAre(0, 1));

  // Long lists take repeats and clean them up; the order is unaffected.
  const int kTargets = 40;
  DenseIntStableTopologicalSorter wide(kTargets + 1);
  for (int round = 0; round < 50; ++round) {
    for (int to = 1; to <= kTargets; ++to) wide.AddEdge(0, to);
  }
  // Holds 1 back until the last target, 40, has been taken, so the order is 0, 2, ..., 40, 1.
  wide.AddEdge(kTargets, 1);
  std::vector<int> expected = {0};
  for (int to = 2; to <= kTargets; ++to) expected.push_back(to);
  expected.push_back(1);
  EXPECT_EQ(Drain(&wide, &cyclic), expected);
  EXPECT_FALSE(cyclic);
}

TEST(TopologicalSorterTest, GrowsWithNodesAndEdges) {
  DenseIntStableTopologicalSorter sorter;
  // No size is given: AddNode(1) brings in 0 and 1, and the edge from 3 extends the range to 3, so
  // 2 exists without being named. 0 is not ready because it waits for 3.
  sorter.AddNode(1);
  sorter.AddEdge(3, 0);
  EXPECT_EQ(sorter.GetCurrentFringeSize(), 3);  // 1, 2 and 3
  bool cyclic;
  EXPECT_THAT(Drain(&sorter, &cyclic), ElementsAre(1, 2, 3, 0));
}

TEST(TopologicalSorterDeathTest, NoChangesAfterTraversalStarted) {
  DenseIntStableTopologicalSorter sorter(2);
  int node;
  bool cyclic;
  ASSERT_TRUE(sorter.GetNext(&node, &cyclic));
  // EXPECT_DEATH runs its statement in a child process, so the sorter here is unchanged for the
  // second check.
  EXPECT_DEATH(sorter.AddNode(3), "Cannot add nodes after starting traversal");
  EXPECT_DEATH(sorter.AddEdge(0, 1), "Cannot add edges after starting traversal");
}

TEST(TopologicalSorterTest, FindCycleInDenseIntGraph) {
  EXPECT_THAT(FindCycleInDenseIntGraph(0, {}), IsEmpty());
  EXPECT_THAT(FindCycleInDenseIntGraph(2, {{0, 1}, {1, 0}}), ElementsAre(0, 1));
  EXPECT_THAT(FindCycleInDenseIntGraph(3, {{0, 1}, {1, 2}}), IsEmpty());
  // 0 leads into the cycle but is not on it, so the result starts at 1.
  EXPECT_THAT(FindCycleInDenseIntGraph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}),
              ElementsAre(1, 2, 3));
}

TEST(KeyedTopologicalSorterTest, KeysInOrderOfFirstMention) {
  // "d" is named first, so it is taken first among the ready keys; "a" waits
  // for both of its producers.
  StableTopologicalSorter<std::string> sorter;
  sorter.AddNode("d");
  sorter.AddEdge("c", "a");
  sorter.AddEdge("b", "a");
  // Naming a key again must neither move nor duplicate it: c keeps the place its edge to a gave
  // it, ahead of b.
  sorter.AddNode("c");
  std::vector<std::string> order;
  std::string key;
  bool cyclic;
  while (sorter.GetNext(&key, &cyclic)) order.push_back(key);
  EXPECT_FALSE(cyclic);
  EXPECT_THAT(order, ElementsAre("d", "c", "b", "a"));
}

TEST(KeyedTopologicalSorterTest, ReportsCycleWithKeys) {
  StableTopologicalSorter<std::pair<const int*, std::string>> sorter;
  const int node = 0;
  sorter.AddEdge({nullptr, "in"}, {&node, ""});
  sorter.AddEdge({&node, ""}, {nullptr, "loop"});
  sorter.AddEdge({nullptr, "loop"}, {&node, ""});
  std::pair<const int*, std::string> key;
  bool cyclic;
  std::vector<std::pair<const int*, std::string>> cycle;
  // Only "in" has no incoming edge, so it is the one key yielded before the other two block each
  // other.
  ASSERT_TRUE(sorter.GetNext(&key, &cyclic, &cycle));
  EXPECT_EQ(key.second, "in");
  EXPECT_FALSE(sorter.GetNext(&key, &cyclic, &cycle));
  EXPECT_TRUE(cyclic);
  using Key = std::pair<const int*, std::string>;
  EXPECT_THAT(cycle, ElementsAre(Key(&node, ""), Key(nullptr, "loop")));
}

TEST(KeyedTopologicalSorterDeathTest, NoKeysAfterTraversalStarted) {
  TopologicalSorter<int> sorter;
  sorter.AddNode(7);
  int key;
  bool cyclic;
  // This takes the only key, so the check below shows that even an exhausted sorter refuses new
  // ones.
  ASSERT_TRUE(sorter.GetNext(&key, &cyclic));
  EXPECT_DEATH(sorter.AddNode(8), "Cannot add nodes after starting traversal");
}

}  // namespace
}  // namespace util
