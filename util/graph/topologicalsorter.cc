#include "util/graph/topologicalsorter.h"

#include <algorithm>
#include <unordered_set>

#include "base/logging.h"

namespace util {
namespace internal {
namespace {

// Lists up to this length are kept free of repeats by searching them; longer
// ones take repeats and are cleaned now and then.
constexpr size_t kLazyDuplicateDetectionSizeThreshold = 16;
// Only lists at least this long are cleaned.
constexpr size_t kDuplicateRemovalMinSize = 32;

}  // namespace

template <bool stable_sort>
void DenseIntTopologicalSorterTpl<stable_sort>::AddNode(int node_index) {
  CHECK(!TraversalStarted()) << "Cannot add nodes after starting traversal";
  CHECK_GE(node_index, 0);
  if (node_index >= static_cast<int>(adjacency_lists_.size())) {
    adjacency_lists_.resize(node_index + 1);
  }
}

template <bool stable_sort>
void DenseIntTopologicalSorterTpl<stable_sort>::AddEdge(int from, int to) {
  CHECK(!TraversalStarted()) << "Cannot add edges after starting traversal";
  AddNode(std::max(from, to));
  CHECK_GE(std::min(from, to), 0);
  AdjacencyList& list = adjacency_lists_[from];
  if (list.size() <= kLazyDuplicateDetectionSizeThreshold) {
    if (std::find(list.begin(), list.end(), to) != list.end()) return;
    list.push_back(to);
    ++num_edges_;
    return;
  }
  list.push_back(to);
  ++num_edges_;
  // Clean up once the edges added since the last cleanup (before this one)
  // make up half of all edges, which keeps repeated additions linear.
  if (num_edges_added_since_last_duplicate_removal_++ >= num_edges_ / 2) {
    RemoveDuplicates();
  }
}

template <bool stable_sort>
void DenseIntTopologicalSorterTpl<stable_sort>::RemoveDuplicates() {
  num_edges_added_since_last_duplicate_removal_ = 0;
  for (AdjacencyList& list : adjacency_lists_) {
    if (list.size() < kDuplicateRemovalMinSize) continue;
    std::unordered_set<int> seen;
    auto kept = std::remove_if(list.begin(), list.end(), [&seen](int node) {
      return !seen.insert(node).second;
    });
    num_edges_ -= static_cast<int>(list.end() - kept);
    list.erase(kept, list.end());
  }
}

template <bool stable_sort>
void DenseIntTopologicalSorterTpl<stable_sort>::StartTraversal() {
  if (TraversalStarted()) return;
  const int num_nodes = static_cast<int>(adjacency_lists_.size());
  indegree_.assign(num_nodes, 0);
  for (const AdjacencyList& list : adjacency_lists_) {
    for (int to : list) ++indegree_[to];
  }
  for (int node = 0; node < num_nodes; ++node) {
    if (indegree_[node] == 0) fringe_.push(node);
  }
  num_nodes_left_ = num_nodes;
  traversal_started_ = true;
}

template <bool stable_sort>
bool DenseIntTopologicalSorterTpl<stable_sort>::GetNext(
    int* next_node_index, bool* cyclic, std::vector<int>* output_cycle_nodes) {
  StartTraversal();
  *cyclic = false;
  if (num_nodes_left_ == 0) return false;
  if (fringe_.empty()) {
    VLOG(2) << "Not all nodes have been visited (" << num_nodes_left_
            << " nodes left), but there aren't any zero-indegree nodes"
            << " available.  This graph is cyclic! Use ExtractCycle() for"
            << " more information.";
    *cyclic = true;
    if (output_cycle_nodes != nullptr) ExtractCycle(output_cycle_nodes);
    return false;
  }
  const int node = Front(fringe_);
  fringe_.pop();
  --num_nodes_left_;
  // The taken node's list is released at once.
  AdjacencyList successors;
  successors.swap(adjacency_lists_[node]);
  for (int to : successors) {
    if (--indegree_[to] == 0) fringe_.push(to);
  }
  *next_node_index = node;
  return true;
}

template <bool stable_sort>
void DenseIntTopologicalSorterTpl<stable_sort>::ExtractCycle(
    std::vector<int>* cycle_nodes) const {
  cycle_nodes->clear();
  const int num_nodes = static_cast<int>(adjacency_lists_.size());
  // done: no cycle is reachable from the node.
  std::vector<bool> done(num_nodes, false);
  std::vector<bool> on_stack(num_nodes, false);
  // (node, position of its next successor)
  std::vector<std::pair<int, size_t>> stack;
  for (int start = 0; start < num_nodes; ++start) {
    if (done[start]) continue;
    stack.emplace_back(start, 0);
    on_stack[start] = true;
    while (!stack.empty()) {
      const int node = stack.back().first;
      const AdjacencyList& successors = adjacency_lists_[node];
      if (stack.back().second == successors.size()) {
        done[node] = true;
        on_stack[node] = false;
        stack.pop_back();
        continue;
      }
      const int next = successors[stack.back().second++];
      if (done[next]) continue;
      if (!on_stack[next]) {
        stack.emplace_back(next, 0);
        on_stack[next] = true;
        continue;
      }
      auto it = std::find_if(stack.begin(), stack.end(),
                             [next](const std::pair<int, size_t>& entry) {
                               return entry.first == next;
                             });
      for (; it != stack.end(); ++it) cycle_nodes->push_back(it->first);
      return;
    }
  }
}

template class DenseIntTopologicalSorterTpl<true>;
template class DenseIntTopologicalSorterTpl<false>;

}  // namespace internal

std::vector<int> FindCycleInDenseIntGraph(
    int num_nodes, const std::vector<std::pair<int, int>>& arcs) {
  std::vector<int> cycle;
  if (num_nodes <= 0) return cycle;
  DenseIntTopologicalSorter sorter(num_nodes);
  for (const auto& [from, to] : arcs) sorter.AddEdge(from, to);
  sorter.ExtractCycle(&cycle);
  return cycle;
}

}  // namespace util
