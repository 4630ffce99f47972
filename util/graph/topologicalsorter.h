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

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "base/logging.h"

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


// Topological sorting of arbitrary hashable keys over the dense sorter. A
// key gets the next dense id the first time AddNode or AddEdge names it, so
// the stable variant takes ready keys in the order they were first named.
//
//   util::StableTopologicalSorter<std::string> sorter;
//   sorter.AddEdge("b", "a");
//   std::string key;
//   bool cyclic;
//   while (sorter.GetNext(&key, &cyclic)) { ... }  // "b", "a"
template <typename T, bool stable_sort = false, typename Hash = absl::Hash<T>,
          typename KeyEqual = std::equal_to<T>>
class TopologicalSorter {
 public:
  TopologicalSorter() = default;
  TopologicalSorter(const TopologicalSorter&) = delete;
  TopologicalSorter& operator=(const TopologicalSorter&) = delete;

  // Only before the traversal started.
  void AddNode(const T& node) { int_sorter_.AddNode(LookupOrInsertNode(node)); }
  void AddEdge(const T& from, const T& to) {
    const int from_index = LookupOrInsertNode(from);
    const int to_index = LookupOrInsertNode(to);
    int_sorter_.AddEdge(from_index, to_index);
  }

  // As the dense sorter's GetNext, with keys.
  bool GetNext(T* node, bool* cyclic,
               std::vector<T>* output_cycle_nodes = nullptr) {
    StartTraversal();
    int node_index;
    if (!int_sorter_.GetNext(&node_index, cyclic,
                             output_cycle_nodes == nullptr
                                 ? nullptr
                                 : &cycle_int_nodes_)) {
      if (*cyclic && output_cycle_nodes != nullptr) {
        output_cycle_nodes->clear();
        for (int index : cycle_int_nodes_) {
          output_cycle_nodes->push_back(nodes_[index]);
        }
      }
      return false;
    }
    *node = nodes_[node_index];
    return true;
  }

  // Moves the keys into an id-indexed table and drops the key map; its
  // storage is released when it had grown large.
  void StartTraversal() {
    if (TraversalStarted()) return;
    nodes_.resize(node_to_index_.size());
    for (auto& entry : node_to_index_) {
      nodes_[entry.second] = entry.first;
    }
    if (node_to_index_.capacity() >= kReleaseMapCapacity) {
      NodeMap().swap(node_to_index_);
    } else {
      node_to_index_.clear();
    }
    int_sorter_.StartTraversal();
  }

  bool TraversalStarted() const { return int_sorter_.TraversalStarted(); }

 private:
  using NodeMap = absl::flat_hash_map<T, int, Hash, KeyEqual>;
  static constexpr size_t kReleaseMapCapacity = 1 << 16;

  int LookupOrInsertNode(const T& node) {
    CHECK(!TraversalStarted()) << "Cannot add nodes after starting traversal";
    auto inserted = node_to_index_.emplace(
        node, static_cast<int>(node_to_index_.size()));
    return inserted.first->second;
  }

  NodeMap node_to_index_;
  std::vector<T> nodes_;
  std::vector<int> cycle_int_nodes_;
  internal::DenseIntTopologicalSorterTpl<stable_sort> int_sorter_;
};

template <typename T, typename Hash = absl::Hash<T>,
          typename KeyEqual = std::equal_to<T>>
using StableTopologicalSorter = TopologicalSorter<T, true, Hash, KeyEqual>;

}  // namespace util

#endif  // UTIL_GRAPH_TOPOLOGICALSORTER_H_
