#ifndef KERNEL_COMMON_SRC_GRAPHS_OBJGRAPH_H_
#define KERNEL_COMMON_SRC_GRAPHS_OBJGRAPH_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ObjNode.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// A landmark graph whose every node owns a kernel object (an egp_ObjNode),
// with a free-text object tag, a generic object that every node added with
// addNode or insertNode receives a clone of, and one global object for the
// whole graph. Nodes made by numberOfNodes(n) or by rebuilding hold no
// object.
//
// Stored form, version 1.02. Text, from the line of the header on:
//   egp_ObjGraph 1.02 raw tag = <tag>
//   spatial tag = <tag>
//   obj tag = <tag>
//   principal matrix = <matrix>
//   number of nodes = n
//   (an empty line, "node index i: ", the node's form and a line feed, per node)
//   number of edges = m
//   edge index j: connection a, b
//   generic object ref = <reference>
//   global object ref = <reference>
// Binary: the three tags as lines, the matrix, the counts, nodes and edges,
// the two references. Versions 1.00 (no references) and 1.01 (the generic
// one only) are read too, leaving what they lack as it was. A stream is read
// whole before the graph changes; the writer refuses tags that hold a line
// feed, which the form cannot carry.
class egp_ObjGraph
    : public ebs_Stored<egp_ObjGraph, egp_OBJ_GRAPH_ID, egp_SpatialGraph> {
  typedef ebs_Stored<egp_ObjGraph, egp_OBJ_GRAPH_ID, egp_SpatialGraph> Stored;

 public:
  ebs_String objTagE;
  ebs_ObjectRef genericObjectE;
  ebs_ObjectRef globalObjectE;

  egp_ObjGraph() {}
  egp_ObjGraph(const egp_ObjGraph& graphA) : ert_RefCounter(), Stored() {
    assign(graphA, false);
  }
  explicit egp_ObjGraph(const ebs_Object& objectA) { operator=(objectA); }
  ~egp_ObjGraph() override {}

  // ---- ebs_Object and graph operations
  // An object graph (or derived) by the typed assignment, a spatial graph
  // by the spatial assignment, a raw graph by the raw one; anything else
  // throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // An object graph (or derived) typed; a spatial graph or one of its bases
  // by the spatial graph's comparison; anything else is unequal.
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  // Deep assignment from an object graph (or derived); anything else throws
  // ert_Error.
  void copy(const ebs_Object& objectA) override;
  // collectivate() of every node's object.
  void collectivate() override;
  // The spatial graph part and the object tag; the generic and global
  // objects stay.
  void free() override;
  const ebs_ClassId& nodePid() const override;
  using egp_SpatialGraph::paint;
  // Throws ert_NotImplementedError: an object graph draws only unfitted.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  // As the raw graph's, the new node holding a clone of the generic object.
  egp_RawNode& insertNode(int32 kA) override;
  egp_RawNode& addNode() override;
  using egp_SpatialGraph::numberOfNodes;

  // ---- Assignment and comparison
  // The object tag; with the same topology the tags, the axes and every
  // node (deepA: node copy, else node assignment), the edges staying;
  // otherwise the spatial graph anew and every node's object (deepA: a copy
  // of the object, else a clone). Then the generic and global objects.
  void assign(const egp_ObjGraph& graphA, bool deepA);
  egp_ObjGraph& operator=(const egp_ObjGraph& graphA) {
    assign(graphA, false);
    return *this;
  }
  void copy(const egp_ObjGraph& graphA) { assign(graphA, true); }
  // With the same topology the tags, the axes and the nodes' spatial parts
  // (objects stay); otherwise the spatial graph anew, without objects. The
  // object tag and the generic and global objects stay.
  egp_ObjGraph& operator=(const egp_SpatialGraph& graphA);
  // Spatial graphs and object tags equal and node i equal to graphA's node
  // i (objects compared); the generic and global objects are not compared.
  bool operator==(const egp_ObjGraph& graphA) const;
  bool operator!=(const egp_ObjGraph& graphA) const {
    return !operator==(graphA);
  }

  // ---- Node objects (indices outside the graph throw ert_RangeError)
  egp_ObjNode& objNode(int32 iA) { return static_cast<egp_ObjNode&>(node(iA)); }
  const egp_ObjNode& objNode(int32 iA) const {
    return static_cast<const egp_ObjNode&>(node(iA));
  }
  // Node iA's object, null when it holds none.
  ebs_Object* object(int32 iA) { return objNode(iA).object(); }
  const ebs_Object* object(int32 iA) const { return objNode(iA).object(); }
  ebs_ObjectRef& objectRef(int32 iA) { return objNode(iA).objectE; }
  const ebs_ObjectRef& objectRef(int32 iA) const { return objNode(iA).objectE; }
  // Node iA's object takes objectA by its converting assignment when it is
  // of objectA's class or derived from it; otherwise the node gets a clone.
  void object(int32 iA, const ebs_Object& objectA);
  // Node iA holds an object of exactly class cidA: one of that class stays,
  // anything else (none, another class, a derived class) is replaced by a
  // new default instance.
  void pid(int32 iA, const ebs_ClassId& cidA);
  // pid(i, cidA) for every node.
  void pid(const ebs_ClassId& cidA);
  using Stored::pid;
  ebs_Version version() const { return ebs_Version(102); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

typedef ebs_TypedPtr<egp_ObjGraph, egp_OBJ_GRAPH_ID, false> egp_ObjGraphPtr;

#endif  // KERNEL_COMMON_SRC_GRAPHS_OBJGRAPH_H_
