#ifndef KERNEL_COMMON_SRC_GRAPHS_EDGE_H_
#define KERNEL_COMMON_SRC_GRAPHS_EDGE_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/IOType.h"

// A graph edge: the indices of its two end nodes, in order (edge (1, 2) is
// not edge (2, 1)), and the binding to those node objects that only the
// owning graph fills. A free-standing or copied edge is unbound.
//
// Stored form, inside the graph's (no header, no line feed): text
// "connection 1, 2", binary the two int32.
class egp_Edge : public virtual ert_RefCounter {
 public:
  egp_NodePtr nodeAE;
  egp_NodePtr nodeBE;
  int32 indexAE = 0;
  int32 indexBE = 0;

  egp_Edge() {}
  egp_Edge(const egp_Edge& edgeA) : ert_RefCounter() { operator=(edgeA); }
  ~egp_Edge() override {}

  // Copies the indices; the bindings become empty.
  egp_Edge& operator=(const egp_Edge& edgeA) {
    indexAE = edgeA.indexAE;
    indexBE = edgeA.indexBE;
    nodeAE.free();
    nodeBE.free();
    return *this;
  }
  bool operator==(const egp_Edge& edgeA) const {
    return indexAE == edgeA.indexAE && indexBE == edgeA.indexBE;
  }
  bool operator!=(const egp_Edge& edgeA) const { return !operator==(edgeA); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Reads the indices; the bindings are not touched.
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// Shared pointer to an edge; a default one holds a new edge (0, 0), so a
// default element appended to an edge list is a new edge.
class egp_EdgePtr : public ert_TmplPtr<egp_Edge> {
 public:
  egp_EdgePtr() { adopt(new egp_Edge()); }
  egp_EdgePtr(const egp_EdgePtr& ptrA) : ert_TmplPtr<egp_Edge>(ptrA) {}
  egp_EdgePtr& operator=(const egp_EdgePtr& ptrA) {
    ert_TmplPtr<egp_Edge>::operator=(ptrA);
    return *this;
  }
};

class egp_EdgePtrArr : public ert_TmplArr<egp_EdgePtr> {};

#endif  // KERNEL_COMMON_SRC_GRAPHS_EDGE_H_
