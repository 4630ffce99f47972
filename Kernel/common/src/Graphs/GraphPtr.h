#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPHPTR_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPHPTR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/Graph.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

// Shared pointer to a graph of any graph class (egp_Graph or derived). Every
// conversion checks that the object is a graph; a refused or failed one
// throws ert_Error and leaves the pointer as it was, and a loaded graph is
// held only once it has been read whole.
//
// Stored form: text the graph's own form, nothing when empty; binary a bool
// (a graph follows) and the graph's form.
class egp_GraphPtr : public ert_TmplPtr<egp_Graph> {
 public:
  egp_GraphPtr() {}
  egp_GraphPtr(egp_Graph* graphA) : ert_TmplPtr<egp_Graph>(graphA) {}
  egp_GraphPtr(const egp_GraphPtr& ptrA) : ert_TmplPtr<egp_Graph>(ptrA) {}
  egp_GraphPtr(const ebs_ObjectPtr& ptrA) { operator=(ptrA); }
  explicit egp_GraphPtr(const ebs_ClassId& classIdA) { create(classIdA); }
  virtual ~egp_GraphPtr() {}

  egp_GraphPtr& operator=(const egp_GraphPtr& ptrA) {
    ert_TmplPtr<egp_Graph>::operator=(ptrA);
    return *this;
  }
  // Null empties the pointer; a graph is shared.
  egp_GraphPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // The reference's object (loaded from its file when needed) when it is a
  // graph of any graph class; empty when the reference holds nothing.
  egp_GraphPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  // A new default graph of the class, which must be egp_Graph or derived.
  egp_GraphPtr& create(const ebs_ClassId& classIdA);
  // One stored object of any class, kept when it is a graph.
  esm_InStream& load(esm_InStream& inA);
  // Opens the file (kind recognised from its bytes) and loads from it.
  void load(const char* fileA);

  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Empties the pointer, then loads a graph when one follows (text: a class
  // header of a graph class; binary: the bool set).
  virtual esm_InStream& read(esm_InStream& inA);
};

// A graph file reference: a file name and the graph read from that file,
// loaded on first use along QVM_PATH. The graph may be there without a name
// (handed in) and the name without the graph (not loaded yet). Stored form:
// the file name and a line feed.
class egp_GraphFRPtr : public ebs_TmplFileRefPtr<egp_Graph> {
 public:
  egp_GraphFRPtr() {}
  egp_GraphFRPtr(const egp_GraphFRPtr& ptrA) : ebs_TmplFileRefPtr() {
    assign(ptrA);
  }
  egp_GraphFRPtr(const egp_GraphPtr& ptrA) { operator=(ptrA); }
  explicit egp_GraphFRPtr(const ebs_ClassId& classIdA) { create(classIdA); }
  egp_GraphFRPtr(const ebs_ObjectFRPtr& ptrA) { operator=(ptrA); }
  egp_GraphFRPtr(const ebs_ObjectPtr& ptrA) { operator=(ptrA); }
  egp_GraphFRPtr(egp_Graph& graphA, const char* fileA);
  egp_GraphFRPtr(egp_Graph* graphA, const char* fileA);
  explicit egp_GraphFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit egp_GraphFRPtr(const char* fileA) { file(fileA); }
  ~egp_GraphFRPtr() override {}

  egp_GraphFRPtr& operator=(const egp_GraphFRPtr& ptrA) {
    assign(ptrA);
    return *this;
  }
  // Shares the graph; the file name stays.
  egp_GraphFRPtr& operator=(const egp_GraphPtr& ptrA) {
    ptrE = ptrA;
    return *this;
  }
  // The reference's graph (a non-graph throws ert_Error) or none, and its
  // file name.
  egp_GraphFRPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  // The pointer's graph (a non-graph throws ert_Error) or none; the file
  // name stays.
  egp_GraphFRPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  const egp_GraphFRPtr& create(const ebs_ClassId& classIdA) const;
  // The same name, sharing the graph when one is held.
  operator ebs_ObjectFRPtr() const;

  esm_InStream& load(esm_InStream& inA) const override;
  void load(const char* fileA) override { ebs_TmplFileRefPtr::load(fileA); }
  // Resolves the name along QVM_PATH and reads the file; an empty file
  // leaves no graph.
  void load() const override;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPHPTR_H_
