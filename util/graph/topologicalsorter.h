// Topological sorting of dense integer graphs: the nodes are 0 to N-1, and
// every edge must go from an earlier to a later node in the result. When no
// such order exists the sorter reports a cycle.
//
//   util::internal::DenseIntStableTopologicalSorter sorter(3);
//   sorter.AddEdge(2, 0);
//   sorter.AddEdge(2, 1);
//   int node;
//   bool cyclic;
//   while (sorter.GetNext(&node, &cyclic)) { ... }  // 2, 0, 1
//
// The stable variant always takes the smallest ready node; the other takes
// ready nodes in the order they became ready (initially ascending).

#ifndef UTIL_GRAPH_TOPOLOGICALSORTER_H_
#define UTIL_GRAPH_TOPOLOGICALSORTER_H_

#include <functional>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

namespace util {
namespace internal {

template <bool stable_sort>
class DenseIntTopologicalSorterTpl {
 public:
  DenseIntTopologicalSorterTpl() = default;
  explicit DenseIntTopologicalSorterTpl(int num_nodes)
      : adjacency_lists_(num_nodes) {}
  DenseIntTopologicalSorterTpl(const DenseIntTopologicalSorterTpl&) = delete;
  DenseIntTopologicalSorterTpl& operator=(const DenseIntTopologicalSorterTpl&) =
      delete;

  // Grows the node count to node_index + 1 when needed. Only before the
  // traversal started.
  void AddNode(int node_index);
  // Adds the edge (once: repeats are dropped) and grows the node count to
  // cover both ends. Only before the traversal started.
  void AddEdge(int from, int to);

  // The next node in order. False when every node was taken (`cyclic`
  // false) or when the rest of the graph is cyclic (`cyclic` true, and
  // `output_cycle_nodes`, when given, holds one cycle).
  bool GetNext(int* next_node_index, bool* cyclic,
               std::vector<int>* output_cycle_nodes = nullptr);

  // Starts the traversal if needed; the number of ready nodes.
  int GetCurrentFringeSize() {
    StartTraversal();
    return static_cast<int>(fringe_.size());
  }

  void StartTraversal();
  bool TraversalStarted() const { return traversal_started_; }

  // Replaces `cycle_nodes` by one cycle among the nodes not yet taken, in
  // edge order, or empties it when there is none.
  void ExtractCycle(std::vector<int>* cycle_nodes) const;

 private:
  using AdjacencyList = std::vector<int>;
  using Fringe = typename std::conditional<
      stable_sort,
      std::priority_queue<int, std::vector<int>, std::greater<int>>,
      std::queue<int>>::type;

  static int Front(const std::priority_queue<int, std::vector<int>,
                                             std::greater<int>>& fringe) {
    return fringe.top();
  }
  static int Front(const std::queue<int>& fringe) { return fringe.front(); }

  // Drops repeated entries from lists long enough to hold them.
  void RemoveDuplicates();

  std::vector<AdjacencyList> adjacency_lists_;
  bool traversal_started_ = false;
  int num_nodes_left_ = 0;
  Fringe fringe_;
  std::vector<int> indegree_;
  int num_edges_ = 0;
  int num_edges_added_since_last_duplicate_removal_ = 0;
};

extern template class DenseIntTopologicalSorterTpl<true>;
extern template class DenseIntTopologicalSorterTpl<false>;

}  // namespace internal

using DenseIntStableTopologicalSorter =
    internal::DenseIntTopologicalSorterTpl<true>;
using DenseIntTopologicalSorter = internal::DenseIntTopologicalSorterTpl<false>;

// One cycle of the graph (empty when acyclic or num_nodes <= 0).
std::vector<int> FindCycleInDenseIntGraph(
    int num_nodes, const std::vector<std::pair<int, int>>& arcs);

}  // namespace util

#endif  // UTIL_GRAPH_TOPOLOGICALSORTER_H_
