/*
 * Keeps a graph as a list of nodes and a list of edges, where an edge names its end nodes both by
 * index and by pointer. The two lists are the master data; the pointer arrays are filled from them
 * on demand, so a change to a list has to invalidate its array. Editing keeps edge indices in step
 * with node positions. Assignment, subgraphs and reading rebuild the graph in one order: size the
 * node list, which also drops the edges, then add edges and bind them to the new nodes. Reading
 * collects everything in local vectors before the graph changes.
 */
#include "Kernel/common/src/Graphs/RawGraph.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kRawGraphVersionG = 100;

const char kSubGraphArrG[] =
    "egp_RawGraph::subGraph( const egp_RawGraph& graphA, const ebs_IntArr& "
    "refArrA, egp_NodeRefType nodeRefA )";
const char kSubGraphArgsG[] =
    "egp_RawGraph::subGraph( const egp_RawGraph& graphA, int32 "
    "numberOfReferencesA, int32 ref1A, egp_NodeRefType nodeRefA, ... )";

// Treats any type other than egp_NODE_ID as a group mask, so callers must handle indices
// themselves. One shared bit is enough: mask 6 selects a node with group word 2, but not one with
// group word 1.
bool rawGraphSelects(const egp_RawNode& nodeA, int32 refA,
                     egp_NodeRefType typeA) {
  if (typeA == egp_NODE_ID) return nodeA.idE == refA;
  return (nodeA.groupBFE.wordE & static_cast<uint32>(refA)) != 0;
}

// Called before the lists are emptied, so a negative count leaves the graph as it was.
void rawGraphCheckCount(int32 countA, const char* signatureA) {
  if (countA < 0) {
    throw ert_RangeError("%s: negative count %i", signatureA, countA);
  }
}

}  // namespace

egp_RawGraph::egp_RawGraph(const egp_RawGraph& graphA)
    : ert_RefCounter(), ebs_Stored() {
  operator=(graphA);
}

// ---- ebs_Object and egp_Graph

bool egp_RawGraph::operator==(const ebs_Object& objectA) const {
  // An object of another class is simply unequal here, whereas equal() throws for it.
  const egp_RawGraph* other = as<egp_RawGraph>(objectA, egp_RAW_GRAPH_ID);
  return other != nullptr && operator==(*other);
}

void egp_RawGraph::free() {
  rawTagE.free();
  nodeListE.free();
  // Without this the array would go on handing out the nodes just dropped from the list.
  invalidateNodePtrArr();
  edgeListE.free();
  invalidateEdgePtrArr();
}

egp_Graph& egp_RawGraph::operator=(const egp_Graph& graphA) {
  ebs_Stored::operator=(static_cast<const ebs_Object&>(graphA));
  return *this;
}

// newNode() creates nodes of this class, so it decides what sizing, inserting, adding and reading
// put into the graph.
const ebs_ClassId& egp_RawGraph::nodePid() const {
  return ebs_classOf<egp_RAW_NODE_ID>();
}

// ---- Own virtual operations

egp_NodePtr egp_RawGraph::newNode() const {
  egp_NodePtr node;
  node.create(nodePid());
  return node;
}

// Replaces the contents instead of resizing: going from 5 to 6 nodes gives 6 new nodes and no
// edges. The edges must go too, because they refer to the nodes being dropped.
void egp_RawGraph::numberOfNodes(int32 nA) {
  rawGraphCheckCount(nA, "void egp_RawGraph::numberOfNodes( int32 sizeA )");
  nodeListE.free();
  invalidateNodePtrArr();
  edgeListE.free();
  invalidateEdgePtrArr();
  for (int32 i = 0; i < nA; ++i) nodeListE.add(newNode());
}

egp_RawNode& egp_RawGraph::insertNode(int32 kA) {
  const int32 n = numberOfNodes();
  // An index equal to the node count is allowed and appends the node.
  if (kA < 0 || kA > n) {
    throw ert_RangeError(
        "egp_RawNode& egp_RawGraph::insertNode( int32 indexA ): index %i is "
        "outside [0, %i]",
        kA, n);
  }
  // Created before the list is touched, so a failure here changes nothing.
  egp_NodePtr node = newNode();
  nodeListE.insert(kA, node);
  // Nodes from kA on have moved up by one, and the edge ends follow: after an insert at 2, edge
  // 1-3 becomes 1-4. The edges' node pointers need no change, since the nodes themselves are the
  // same.
  for (int32 e = 0; e < edgeListE.size(); ++e) {
    egp_Edge& edge = *edgeListE[e];
    if (edge.indexAE >= kA) ++edge.indexAE;
    if (edge.indexBE >= kA) ++edge.indexBE;
  }
  invalidateNodePtrArr();
  return *node;
}

// The new node gets the highest index, so unlike insertNode() no edge index has to shift.
egp_RawNode& egp_RawGraph::addNode() {
  invalidateNodePtrArr();
  egp_NodePtr node = newNode();
  nodeListE.add(node);
  return *node;
}

// ---- Access

void egp_RawGraph::checkNode(int32 iA, const char* signatureA) const {
  // signatureA names the calling method in the message. An empty graph has no valid index, and the
  // range is then printed as [0, -1].
  if (iA < 0 || iA >= numberOfNodes()) {
    throw ert_RangeError("%s: node index %i is outside [0, %i]", signatureA, iA,
                         numberOfNodes() - 1);
  }
}

egp_RawNode& egp_RawGraph::node(int32 iA) {
  checkNode(iA, "egp_RawNode& egp_RawGraph::node( int32 indexA )");
  return *nodeListE[iA];
}

const egp_RawNode& egp_RawGraph::node(int32 iA) const {
  checkNode(iA, "const egp_RawNode& egp_RawGraph::node( int32 indexA ) const");
  return *nodeListE[iA];
}

const egp_Edge& egp_RawGraph::edge(int32 eA) const {
  if (eA < 0 || eA >= numberOfEdges()) {
    throw ert_RangeError(
        "const egp_Edge& egp_RawGraph::edge( int32 indexA ) const: edge index "
        "%i is outside [0, %i]",
        eA, numberOfEdges() - 1);
  }
  return *edgeListE[eA];
}

// ---- Caches

void egp_RawGraph::createNodePtrArr() const {
  const int32 n = numberOfNodes();
  nodePtrArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) nodePtrArrE[i] = nodeListE[i];
}

void egp_RawGraph::createEdgePtrArr() const {
  const int32 m = numberOfEdges();
  edgePtrArrE.size(m, false);
  for (int32 e = 0; e < m; ++e) edgePtrArrE[e] = edgeListE[e];
}

egp_NodePtrArr& egp_RawGraph::nodePtrArr() {
  // Size 0 stands for "not built yet". A graph without nodes therefore runs the fill on each call,
  // which copies nothing.
  if (nodePtrArrE.size() == 0) createNodePtrArr();
  return nodePtrArrE;
}

const egp_NodePtrArr& egp_RawGraph::nodePtrArr() const {
  if (nodePtrArrE.size() == 0) createNodePtrArr();
  return nodePtrArrE;
}

const egp_EdgePtrArr& egp_RawGraph::edgePtrArr() const {
  if (edgePtrArrE.size() == 0) createEdgePtrArr();
  return edgePtrArrE;
}

// ---- Lookups

int32 egp_RawGraph::index(int32 idA) const {
  // Linear search in node order. Ids may repeat, in which case the lowest index wins; -1 means
  // that no node has the id.
  const egp_NodePtrArr& nodes = nodePtrArr();
  for (int32 i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->idE == idA) return i;
  }
  return -1;
}

// Finds all nodes with the id, in ascending index order; the result is empty when there are none.
ebs_IntArr egp_RawGraph::indexArr(int32 idA) const {
  const egp_NodePtrArr& nodes = nodePtrArr();
  ebs_IntArr result;
  for (int32 i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->idE == idA) result.add(i);
  }
  return result;
}

ebs_IntArr egp_RawGraph::indexArr(ebs_BitField maskA) const {
  const egp_NodePtrArr& nodes = nodePtrArr();
  ebs_IntArr result;
  for (int32 i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->groupBFE.matchesAny(maskA)) result.add(i);
  }
  return result;
}

// Ids come in node order and may repeat. Entry k belongs to the node whose index is entry k of
// indexArr() for the same mask.
ebs_IntArr egp_RawGraph::idArr(ebs_BitField maskA) const {
  const egp_NodePtrArr& nodes = nodePtrArr();
  ebs_IntArr result;
  for (int32 i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->groupBFE.matchesAny(maskA)) result.add(nodes[i]->idE);
  }
  return result;
}

ebs_IntArr egp_RawGraph::indexArr(const ebs_IntArr& idArrA) const {
  ebs_IntArr sorted = idArr(ebs_BitField(0xffffffffu));
  ebs_IntArr from = sorted.sortIndex(ebs_ASCEND);
  ebs_IntArr result;
  result.size(idArrA.size(), false);
  for (int32 k = 0; k < idArrA.size(); ++k) {
    // The search can end past the last entry or on a different id, so both are tested before the
    // hit is used. A missing id yields -1, which keeps the result as long as idArrA and in its
    // order.
    int32 p = ebs_binSearch(idArrA[k], sorted);
    result[k] = p < sorted.size() && sorted[p] == idArrA[k] ? from[p] : -1;
  }
  return result;
}

// ---- Editing

void egp_RawGraph::numberOfEdges(int32 mA) {
  rawGraphCheckCount(mA, "void egp_RawGraph::numberOfEdges( int32 sizeA )");
  edgeListE.free();
  invalidateEdgePtrArr();
  for (int32 e = 0; e < mA; ++e) edgeListE.add();
}

void egp_RawGraph::completeEdgeConnections() {
  const egp_EdgePtrArr& edges = edgePtrArr();
  // All indices are checked before the first edge is bound, so a bad index throws with no edge
  // changed.
  for (int32 e = 0; e < edges.size(); ++e) {
    checkNode(edges[e]->indexAE, "void egp_RawGraph::completeEdgeConnections()");
    checkNode(edges[e]->indexBE, "void egp_RawGraph::completeEdgeConnections()");
  }
  const egp_NodePtrArr& nodes = nodePtrArr();
  for (int32 e = 0; e < edges.size(); ++e) {
    edges[e]->nodeAE = nodes[edges[e]->indexAE];
    edges[e]->nodeBE = nodes[edges[e]->indexBE];
  }
}

// Precondition: both indices are valid, as nothing is checked here. It does not look for an
// existing edge between the two nodes either; connect() does both first.
void egp_RawGraph::appendBoundEdge(int32 aA, int32 bA) {
  const egp_NodePtrArr& nodes = nodePtrArr();
  egp_EdgePtr edge;
  edge->indexAE = aA;
  edge->indexBE = bA;
  edge->nodeAE = nodes[aA];
  edge->nodeBE = nodes[bA];
  edgeListE.add(edge);
  invalidateEdgePtrArr();
}

int32 egp_RawGraph::connect(int32 iA, int32 jA) {
  checkNode(iA, "int32 egp_RawGraph::connect( int32 index1A, int32 index2A )");
  checkNode(jA, "int32 egp_RawGraph::connect( int32 index1A, int32 index2A )");
  // Direction does not matter: if edge 2-5 exists, connect( 5, 2 ) returns its index and adds
  // nothing.
  for (int32 e = 0; e < edgeListE.size(); ++e) {
    const egp_Edge& edge = *edgeListE[e];
    if ((edge.indexAE == iA && edge.indexBE == jA) ||
        (edge.indexAE == jA && edge.indexBE == iA)) {
      return e;
    }
  }
  appendBoundEdge(iA, jA);
  return numberOfEdges() - 1;
}

// Removes the first edge that joins the pair in either direction, and later edges move down by one
// index. Unknown pairs and indices out of range match nothing and are ignored.
void egp_RawGraph::disconnect(int32 iA, int32 jA) {
  for (int32 e = 0; e < edgeListE.size(); ++e) {
    const egp_Edge& edge = *edgeListE[e];
    if ((edge.indexAE == iA && edge.indexBE == jA) ||
        (edge.indexAE == jA && edge.indexBE == iA)) {
      edgeListE.remove(e);
      invalidateEdgePtrArr();
      return;
    }
  }
}

// goneA must hold one flag per node. Edges are handled first, while their indices still match the
// flags; the nodes go afterwards.
void egp_RawGraph::removeNodes(const std::vector<bool>& goneA) {
  // newIndex[i]: node i's index once the flagged nodes are gone.
  std::vector<int32> newIndex(goneA.size(), -1);
  int32 kept = 0;
  // Flags { false, true, false } give { 0, -1, 1 }, so an edge 0-2 becomes 0-1 and an edge 0-1 is
  // removed.
  for (size_t i = 0; i < goneA.size(); ++i) {
    if (!goneA[i]) newIndex[i] = kept++;
  }
  // After a removal e stays put, because the next edge has moved into its place.
  for (int32 e = 0; e < edgeListE.size();) {
    egp_Edge& edge = *edgeListE[e];
    if (goneA[edge.indexAE] || goneA[edge.indexBE]) {
      edgeListE.remove(e);
      continue;
    }
    edge.indexAE = newIndex[edge.indexAE];
    edge.indexBE = newIndex[edge.indexBE];
    ++e;
  }
  // Going down from the end keeps the indices still to be visited unchanged by earlier removals.
  for (int32 i = static_cast<int32>(goneA.size()) - 1; i >= 0; --i) {
    if (goneA[i]) nodeListE.remove(i);
  }
  invalidateEdgePtrArr();
  invalidateNodePtrArr();
}

// An id or a group mask can remove several nodes at once. An index out of range is ignored, while
// an unknown reference type throws.
void egp_RawGraph::removeNode(int32 refA, egp_NodeRefType nodeRefA) {
  if (nodeRefA != egp_NODE_INDEX && nodeRefA != egp_NODE_ID &&
      nodeRefA != egp_NODE_GROUP_MASK) {
    throw ert_Error(
        "void egp_RawGraph::removeNode( int32 refA, egp_NodeRefType nodeRefA "
        "): unknown node reference type");
  }
  const int32 n = numberOfNodes();
  std::vector<bool> gone(n, false);
  if (nodeRefA == egp_NODE_INDEX) {
    if (refA < 0 || refA >= n) return;
    gone[refA] = true;
  } else {
    const egp_NodePtrArr& nodes = nodePtrArr();
    for (int32 i = 0; i < n; ++i) {
      gone[i] = rawGraphSelects(*nodes[i], refA, nodeRefA);
    }
  }
  removeNodes(gone);
}

// Makes this graph the part of graphA spanned by the chosen nodes: an edge is taken over when both
// its ends are. The raw tag of this graph is left alone. A wrong reference type gives a warning
// and changes nothing.
egp_RawGraph& egp_RawGraph::subGraph(const egp_RawGraph& graphA,
                                     const ebs_IntArr& refArrA,
                                     egp_NodeRefType nodeRefA,
                                     ebs_IntArr* indexArrA) {
  if (nodeRefA != egp_NODE_INDEX && nodeRefA != egp_NODE_ID) {
    ert_warning("%s: nodeRefA must be egp_NODE_INDEX or egp_NODE_ID",
                kSubGraphArrG);
    return *this;
  }
  if (&graphA == this) {
    // Building empties this graph before it reads the source.
    egp_RawGraph source(graphA);
    return subGraph(source, refArrA, nodeRefA, indexArrA);
  }
  // Order and duplicates of the references do not count: { 4, 1, 4 } becomes { 1, 4 }. Working on
  // a copy also means that indexArrA may be the same array as refArrA.
  std::vector<int32> refs(refArrA.arrPtrE, refArrA.arrPtrE + refArrA.size());
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  const int32 n = graphA.numberOfNodes();
  const egp_NodePtrArr& from = graphA.nodePtrArr();
  std::vector<int32> taken;
  if (nodeRefA == egp_NODE_ID) {
    // Takes each node whose id was asked for, so a repeated id brings in several nodes and an
    // unknown id none. Walking the nodes in order leaves taken ascending.
    for (int32 i = 0; i < n; ++i) {
      if (std::binary_search(refs.begin(), refs.end(), from[i]->idE)) {
        taken.push_back(i);
      }
    }
  } else {
    // Checked before numberOfNodes() empties this graph, so a bad index throws with the graph
    // unchanged.
    for (int32 r : refs) {
      if (r < 0 || r >= n) {
        throw ert_RangeError("%s: node index %i is outside [0, %i]",
                             kSubGraphArrG, r, n - 1);
      }
    }
    taken = refs;
  }
  const int32 k = static_cast<int32>(taken.size());
  numberOfNodes(k);
  const egp_NodePtrArr& to = nodePtrArr();
  // Maps a source index to the new index, with -1 for nodes left out. If nodes 1 and 4 are taken,
  // position[1] is 0 and position[4] is 1: source edge 1-4 becomes 0-1, and edge 1-2 is dropped.
  std::vector<int32> position(n, -1);
  for (int32 t = 0; t < k; ++t) {
    // The qualified name bypasses virtual dispatch, so egp_RawNode's own assignment runs whatever
    // class the nodes have.
    to[t]->egp_RawNode::operator=(*from[taken[t]]);
    position[taken[t]] = t;
  }
  if (indexArrA != nullptr) {
    // Entry t tells which source node became node t.
    indexArrA->size(k, false);
    for (int32 t = 0; t < k; ++t) (*indexArrA)[t] = taken[t];
  }
  const egp_EdgePtrArr& edges = graphA.edgePtrArr();
  for (int32 e = 0; e < edges.size(); ++e) {
    int32 p = position[edges[e]->indexAE];
    int32 q = position[edges[e]->indexBE];
    if (p >= 0 && q >= 0) appendBoundEdge(p, q);
  }
  return *this;
}

// Reduces a mix of index, id and mask references to one list of node indices and leaves the
// building to the array form, which also copes with graphA being this graph.
egp_RawGraph& egp_RawGraph::subGraph(const egp_RawGraph& graphA,
                                     int32 numberOfReferencesA, int32 ref1A,
                                     egp_NodeRefType nodeRefA, ...) {
  const int32 n = graphA.numberOfNodes();
  const egp_NodePtrArr& nodes = graphA.nodePtrArr();
  std::vector<bool> flagged(n, false);
  ebs_IntArr taken;
  va_list args;
  va_start(args, nodeRefA);
  // The first pair comes from the named parameters, each later one from two variable arguments. A
  // count of 3 thus needs four extra arguments, a reference and a type for each pair; nothing can
  // check that they were passed.
  for (int32 pair = 0; pair < numberOfReferencesA; ++pair) {
    int32 ref = ref1A;
    int32 type = nodeRefA;
    if (pair > 0) {
      ref = va_arg(args, int32);
      type = va_arg(args, int32);
    }
    if (type == egp_NODE_INDEX) {
      // A bad index costs a warning and is skipped, where the array form would throw. The flags
      // keep a node that several pairs select from being listed twice.
      if (ref < 0 || ref >= n) {
        ert_warning("%s: node index '%d' out of range", kSubGraphArgsG, ref);
      } else if (!flagged[ref]) {
        flagged[ref] = true;
        taken.add(ref);
      }
    } else if (type == egp_NODE_ID || type == egp_NODE_GROUP_MASK) {
      for (int32 i = 0; i < n; ++i) {
        if (!flagged[i] && rawGraphSelects(*nodes[i], ref,
                                           static_cast<egp_NodeRefType>(type))) {
          flagged[i] = true;
          taken.add(i);
        }
      }
    } else {
      ert_warning(
          "%s: nodeRefA must be egp_NODE_INDEX or egp_NODE_ID or "
          "egp_NODE_GROUP_MASK",
          kSubGraphArgsG);
    }
  }
  va_end(args);
  return subGraph(graphA, taken, egp_NODE_INDEX, nullptr);
}

// ---- Comparison and assignment

bool egp_RawGraph::equal(const egp_Graph& graphA,
                         egp_EqualType equalTypeA) const {
  if (equalTypeA != egp_EQUAL_TOPOLOGY) {
    // The type's text is part of the message; a type without one fails
    // there already.
    ebs_String typeText = egp_string(equalTypeA);
    throw ert_Error(
        "bool egp_RawGraph::equal( const egp_Graph& graphA, egp_EqualType "
        "equalTypeA ) const: equality type '%s' not supported",
        typeText.cStr());
  }
  // A graph of another class is an error here, not merely a difference.
  const egp_RawGraph* other = as<egp_RawGraph>(graphA, egp_RAW_GRAPH_ID);
  if (other == nullptr) {
    throw ert_Error(
        "bool egp_RawGraph::equal( const egp_Graph& graphA, egp_EqualType "
        "equalTypeA ) const: graphA of class '%s' is no egp_RawGraph",
        graphA.pid().nameE);
  }
  if (numberOfNodes() != other->numberOfNodes() ||
      numberOfEdges() != other->numberOfEdges()) {
    return false;
  }
  const egp_EdgePtrArr& mine = edgePtrArr();
  const egp_EdgePtrArr& theirs = other->edgePtrArr();
  // Edge e is compared with edge e, so the order of the edge lists matters. Of the nodes only the
  // number is compared; operator==() looks at their contents.
  for (int32 e = 0; e < mine.size(); ++e) {
    if (*mine[e] != *theirs[e]) return false;
  }
  return true;
}

bool egp_RawGraph::operator==(const egp_RawGraph& graphA) const {
  if (!(rawTagE == graphA.rawTagE.cStr())) return false;
  // Equal counts are needed before the loop, which uses the index of one node array on the other.
  if (numberOfNodes() != graphA.numberOfNodes() ||
      numberOfEdges() != graphA.numberOfEdges()) {
    return false;
  }
  const egp_NodePtrArr& mine = nodePtrArr();
  const egp_NodePtrArr& theirs = graphA.nodePtrArr();
  for (int32 i = 0; i < mine.size(); ++i) {
    if (mine[i]->egp_RawNode::operator!=(*theirs[i])) return false;
  }
  return equal(graphA, egp_EQUAL_TOPOLOGY);
}

egp_RawGraph& egp_RawGraph::operator=(const egp_RawGraph& graphA) {
  if (this == &graphA) return *this;
  egp_Graph::operator=(graphA);
  // A graph that already compares equal keeps its nodes and edges, so pointers to them stay
  // usable.
  if (operator==(graphA)) return *this;
  rawTagE = graphA.rawTagE;
  // Must come before the edges, since it empties both lists. Node contents can be filled in last,
  // because the edges point to the nodes and do not copy them.
  numberOfNodes(graphA.numberOfNodes());
  const egp_EdgePtrArr& edges = graphA.edgePtrArr();
  for (int32 e = 0; e < edges.size(); ++e) {
    appendBoundEdge(edges[e]->indexAE, edges[e]->indexBE);
  }
  const egp_NodePtrArr& mine = nodePtrArr();
  const egp_NodePtrArr& theirs = graphA.nodePtrArr();
  for (int32 i = 0; i < mine.size(); ++i) {
    mine[i]->egp_RawNode::operator=(*theirs[i]);
  }
  return *this;
}

// ---- Stored form

esm_OutStream& egp_RawGraph::writeData(esm_OutStream& outA) const {
  const char* tag = rawTagE.cStr();
  // readTagLine() stops at the first line feed, so a tag containing one would be cut short and its
  // rest read as data. The test comes before any output, so nothing is half written.
  if (std::string(tag).find('\n') != std::string::npos) {
    throw ert_Error(
        "esm_OutStream& egp_RawGraph::write( esm_OutStream& outA ) const: the "
        "raw tag holds a line feed");
  }
  ebs_Version(kRawGraphVersionG).write(outA);
  if (outA.text()) outA.write("raw tag = ");
  outA.write(tag);
  // Called in binary form too, because readTagLine() looks for the line end in both forms.
  esm_endl(outA);
  return writeCountedLists(outA, false);
}

// The order of counts and elements must match readCountedLists(). Labels and indices are written
// in text form only; binary holds the bare elements. blankLineA adds a line break before each node
// in text.
esm_OutStream& egp_RawGraph::writeCountedLists(esm_OutStream& outA,
                                               bool blankLineA) const {
  esm_writeField(outA, "number of nodes", numberOfNodes());
  const egp_NodePtrArr& nodes = nodePtrArr();
  for (int32 i = 0; i < nodes.size(); ++i) {
    if (outA.text()) {
      if (blankLineA) esm_endl(outA);
      outA.write("node index ");
      outA.write(i);
      outA.write(": ");
    }
    nodes[i]->write(outA);
    if (outA.text()) esm_endl(outA);
  }
  esm_writeField(outA, "number of edges", numberOfEdges());
  const egp_EdgePtrArr& edges = edgePtrArr();
  for (int32 e = 0; e < edges.size(); ++e) {
    if (outA.text()) {
      outA.write("edge index ");
      outA.write(e);
      outA.write(": ");
    }
    edges[e]->write(outA);
    if (outA.text()) esm_endl(outA);
  }
  return outA;
}

int32 egp_RawGraph::readCount(esm_InStream& inA, const char* classA,
                              const char* labelA) {
  int32 count = 0;
  esm_readField(inA, labelA, count);
  // A negative count would otherwise run no loop and pass as an empty list.
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "%s %i",
                   classA, labelA, count);
  }
  return count;
}

void egp_RawGraph::readElementStart(esm_InStream& inA, const char* classA,
                                    const char* labelA, int32 iA,
                                    int32 countA) {
  // Binary data has no labels to check, so the test for the end of data is what stops a count
  // larger than the data. The message counts from 1: with iA 1 and countA 5 it names element 2 of
  // 5.
  if (!inA.text()) {
    if (inA._eof()) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored "
                     "data ends before %s %i of %i",
                     classA, labelA, iA + 1, countA);
    }
    return;
  }
  inA.check(labelA);
  int32 stored = 0;
  inA.read(stored);
  // Elements must be stored in order without gaps, so the number read has to equal the running
  // index.
  if (stored != iA) {
    throw ert_Error("%s::read( esm_InStream& inA ): wrong %s '%i' read; '%i' "
                    "expected",
                    classA, labelA, stored, iA);
  }
  inA.check(":");
}

// Reads up to a line feed or the end of the data, whichever comes first. With a null labelA no
// label is expected in text form.
std::string egp_RawGraph::readTagLine(esm_InStream& inA, const char* labelA) {
  std::string tag;
  if (inA.text()) {
    if (labelA != nullptr) inA.check((std::string(labelA) + " =").c_str());
    esm_spc(inA);
  }
  while (!inA._eof()) {
    uint8 byte = inA.get();
    if (byte == '\n') break;
    // A carriage return is dropped in text, so lines ending in CR LF give the same tag, but kept
    // in binary.
    if (byte != '\r' || !inA.text()) tag += static_cast<char>(byte);
  }
  return tag;
}

egp_Edge egp_RawGraph::readEdge(esm_InStream& inA, const char* classA,
                                int32 eA, int32 nA) {
  egp_Edge edge;
  edge.read(inA);
  // nA is the node count already read. With 3 nodes the ends may be 0 to 2, so edge 0-3 is
  // refused; with none, any edge is.
  if (edge.indexAE < 0 || edge.indexAE >= nA || edge.indexBE < 0 ||
      edge.indexBE >= nA) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): edge %i "
                   "joins nodes %i and %i of a graph of %i nodes",
                   classA, eA, edge.indexAE, edge.indexBE, nA);
  }
  return edge;
}

// Appends to the caller's vectors and leaves the graph alone. Nodes come first because the edge
// check needs their number. No room is reserved from the stored counts, so memory grows with the
// elements really read.
void egp_RawGraph::readCountedLists(esm_InStream& inA, const char* classA,
                                    std::vector<egp_NodePtr>& nodesA,
                                    std::vector<egp_Edge>& edgesA) const {
  const int32 n = readCount(inA, classA, "number of nodes");
  for (int32 i = 0; i < n; ++i) {
    readElementStart(inA, classA, "node index", i, n);
    egp_NodePtr node = newNode();
    node->read(inA);
    nodesA.push_back(node);
  }
  const int32 m = readCount(inA, classA, "number of edges");
  for (int32 e = 0; e < m; ++e) {
    readElementStart(inA, classA, "edge index", e, m);
    edgesA.push_back(readEdge(inA, classA, e, n));
  }
}

// Expects edges whose indices fit nodesA, as readEdge() ensures. Nodes are set before edges
// because numberOfNodes() drops the edges, and binding comes last because it needs both lists
// complete.
void egp_RawGraph::takeRead(const std::vector<egp_NodePtr>& nodesA,
                            const std::vector<egp_Edge>& edgesA) {
  const int32 n = static_cast<int32>(nodesA.size());
  const int32 m = static_cast<int32>(edgesA.size());
  numberOfNodes(n);
  // Puts the nodes that were read in place of the new ones numberOfNodes() has just made.
  for (int32 i = 0; i < n; ++i) nodeListE[i] = nodesA[i];
  invalidateNodePtrArr();
  numberOfEdges(m);
  for (int32 e = 0; e < m; ++e) *edgeListE[e] = edgesA[e];
  completeEdgeConnections();
}

esm_InStream& egp_RawGraph::readData(esm_InStream& inA) {
  const char* kClass = "egp_RawGraph";
  // The reading order mirrors writeData(): version, tag line, then the counted lists.
  ebs_Version(inA, ebs_Version(kRawGraphVersionG), pid());
  std::string tag = readTagLine(inA, "raw tag");
  // Everything is read aside and checked before the graph changes.
  std::vector<egp_NodePtr> nodes;
  std::vector<egp_Edge> edges;
  readCountedLists(inA, kClass, nodes, edges);
  rawTagE = tag.c_str();
  takeRead(nodes, edges);
  return inA;
}
