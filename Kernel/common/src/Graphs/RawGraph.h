#ifndef KERNEL_COMMON_SRC_GRAPHS_RAWGRAPH_H_
#define KERNEL_COMMON_SRC_GRAPHS_RAWGRAPH_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Graphs/Edge.h"
#include "Kernel/common/src/Graphs/Graph.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Graphs/Types.h"
#include "Kernel/common/src/Runtime/TmplList.h"

// A graph of identified, grouped nodes joined by edges that name their two
// end nodes by index. Node i is the i-th element of the node list, edge e
// the e-th of the edge list; every edge's indices lie among the nodes, and a
// bound edge designates the node objects at its indices.
//
// Lookups read nodes and edges through pointer caches (constant-time access
// by index), each rebuilt lazily after the structural changes that
// invalidate it. Indices outside the nodes (or edges) throw ert_RangeError.
// Derived graphs change the node class through nodePid() and the three
// node-creating operations.
//
// Stored form, version 1.00: the class header, the version, "raw tag = "
// and the tag up to the line's end, "number of nodes = n", each node as
// "node index i: " and its own form followed by an empty line, "number of
// edges = m", each edge as "edge index j: connection a, b". Binary: the tag's
// bytes and a line feed, the int32 counts, the nodes' and edges' forms. A
// stream is read whole before the graph changes: negative counts, counts the
// stream cannot hold and edges that name a missing node are read errors.
class egp_RawGraph
    : public ebs_Stored<egp_RawGraph, egp_RAW_GRAPH_ID, egp_Graph> {
 public:
  // One line of text naming the graph (no line feed).
  ebs_String rawTagE;

  egp_RawGraph() {}
  egp_RawGraph(const egp_RawGraph& graphA);
  ~egp_RawGraph() override {}

  // ---- ebs_Object and egp_Graph
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  void collectivate() override {}
  // Empties the tag, the nodes and the edges; the attached object stays.
  void free() override;
  egp_Graph& operator=(const egp_Graph& graphA) override;
  const ebs_ClassId& nodePid() const override;
  int32 numberOfNodes() const override { return nodeListE.size(); }
  int32 numberOfEdges() const override { return edgeListE.size(); }

  // ---- Own virtual operations
  virtual void invalidateNodePtrArr() const { nodePtrArrE.size(0, false); }
  // nA fresh nodes of class nodePid() and no edges; a negative count throws
  // ert_RangeError and changes nothing.
  virtual void numberOfNodes(int32 nA);
  // A fresh node at index kA (0 to the node count); edge indices from kA on
  // grow by one.
  virtual egp_RawNode& insertNode(int32 kA);
  virtual egp_RawNode& addNode();

  // ---- Access
  egp_RawNode& node(int32 iA);
  const egp_RawNode& node(int32 iA) const;
  const egp_Edge& edge(int32 eA) const;
  int32 id(int32 iA) const { return node(iA).idE; }
  void id(int32 iA, int32 idA) { node(iA).idE = idA; }
  ebs_BitField& groupBF(int32 iA) { return node(iA).groupBFE; }
  const ebs_BitField& groupBF(int32 iA) const { return node(iA).groupBFE; }
  // Stores the bits with bit 31 set.
  void groupBF(int32 iA, ebs_BitField bitFieldA) { node(iA).groupBF(bitFieldA); }

  // ---- Caches
  egp_NodePtrArr& nodePtrArr();
  const egp_NodePtrArr& nodePtrArr() const;
  const egp_EdgePtrArr& edgePtrArr() const;
  void createNodePtrArr() const;
  void createEdgePtrArr() const;
  void invalidateEdgePtrArr() const { edgePtrArrE.size(0, false); }

  // ---- Lookups
  // The lowest index of a node with the id, -1 when none.
  int32 index(int32 idA) const;
  // Ascending indices of the nodes with the id.
  ebs_IntArr indexArr(int32 idA) const;
  // Ascending indices of the nodes the mask selects.
  ebs_IntArr indexArr(ebs_BitField maskA) const;
  // Ids of the nodes the mask selects, in index order.
  ebs_IntArr idArr(ebs_BitField maskA) const;
  // For each id, the index of a node with that id, -1 when none.
  ebs_IntArr indexArr(const ebs_IntArr& idArrA) const;

  // ---- Editing
  // mA new unbound edges (0, 0) in place of the present ones; a negative
  // count throws ert_RangeError and changes nothing.
  void numberOfEdges(int32 mA);
  // Binds every edge to the nodes at its indices (ert_RangeError, and
  // nothing bound, when an index names no node).
  void completeEdgeConnections();
  // The index of the edge joining iA and jA (either order); one is appended
  // when there is none. iA == jA makes a loop.
  int32 connect(int32 iA, int32 jA);
  // Removes the first edge joining iA and jA (either order), if any.
  void disconnect(int32 iA, int32 jA);
  // Removes the nodes the reference names and every edge that touches them;
  // the other edges are renumbered. An index outside the nodes changes
  // nothing; a reference type other than the three throws ert_Error first.
  void removeNode(int32 refA, egp_NodeRefType nodeRefA);
  // This graph becomes the part of graphA spanned by the referenced nodes
  // (indices or ids), in graphA's order, with the edges between them;
  // indexArrA, when given, receives each node's index in graphA. Other
  // reference types warn and change nothing; indices outside graphA throw
  // ert_RangeError and change nothing. The tag and the attached object stay.
  egp_RawGraph& subGraph(const egp_RawGraph& graphA, const ebs_IntArr& refArrA,
                         egp_NodeRefType nodeRefA, ebs_IntArr* indexArrA);
  // The same with numberOfReferencesA pairs (reference, type) as arguments;
  // group masks are taken too. Bad indices and types warn and are skipped.
  egp_RawGraph& subGraph(const egp_RawGraph& graphA, int32 numberOfReferencesA,
                         int32 ref1A, egp_NodeRefType nodeRefA, ...);

  // ---- Comparison and assignment
  // Same node and edge counts and the same edges (ids, groups and tags
  // aside). graphA must be a raw graph (or derived).
  bool equal(const egp_Graph& graphA, egp_EqualType equalTypeA) const;
  // Tag, counts, each node's id and groups, each edge.
  bool operator==(const egp_RawGraph& graphA) const;
  bool operator!=(const egp_RawGraph& graphA) const {
    return !operator==(graphA);
  }
  egp_RawGraph& operator=(const egp_RawGraph& graphA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // A new node of class nodePid().
  egp_NodePtr newNode() const;
  // Appends an edge (aA, bA) bound to those nodes.
  void appendBoundEdge(int32 aA, int32 bA);
  // Removes the nodes whose flag is set, with their edges; renumbers.
  void removeNodes(const std::vector<bool>& goneA);
  void checkNode(int32 iA, const char* signatureA) const;

  // ---- Reading helpers of the stored forms; classA names the reading class.
  // A stored count; a negative one is a read error.
  static int32 readCount(esm_InStream& inA, const char* classA,
                         const char* labelA);
  // Text: "<labelA> i:" before element iA of countA, the number checked;
  // binary: a read error when the stream ends before the element.
  static void readElementStart(esm_InStream& inA, const char* classA,
                               const char* labelA, int32 iA, int32 countA);
  // A tag line: in text "<labelA> =" (when labelA is given) and blanks and
  // tabs, then up to the line's end (carriage returns dropped).
  static std::string readTagLine(esm_InStream& inA, const char* labelA);
  // Reads an edge and checks that it joins two of nA nodes.
  static egp_Edge readEdge(esm_InStream& inA, const char* classA, int32 eA,
                           int32 nA);
  // The numbered node and edge lists of the counted layout: "number of
  // nodes = n", "node index i:" and each node's form, then the same for the
  // edges (binary: the counts and the forms).
  // Their writer; blankLineA puts an empty line before every node.
  esm_OutStream& writeCountedLists(esm_OutStream& outA, bool blankLineA) const;
  void readCountedLists(esm_InStream& inA, const char* classA,
                        std::vector<egp_NodePtr>& nodesA,
                        std::vector<egp_Edge>& edgesA) const;
  // Replaces the nodes and edges by those read (edges bound).
  void takeRead(const std::vector<egp_NodePtr>& nodesA,
                const std::vector<egp_Edge>& edgesA);

  mutable egp_NodePtrArr nodePtrArrE;
  mutable egp_EdgePtrArr edgePtrArrE;
  ert_TmplList<egp_NodePtr> nodeListE;
  ert_TmplList<egp_EdgePtr> edgeListE;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_RAWGRAPH_H_
