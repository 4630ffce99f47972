#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUEGRAPH_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUEGRAPH_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/VisualCue/Cue.h"

class ege_Cluster3D;
class egp_SpatialGraph;
class egr_Graphics;
class evc_CueCollection;

// Combines the node similarities of a graph into one similarity. No fields;
// its converting assignment copies nothing.
class evc_Integrator : public ebs_Stored<evc_Integrator, evc_INTEGRATOR_ID> {
 public:
  evc_Integrator() {}
  evc_Integrator(const evc_Integrator& integratorA)
      : ert_RefCounter(), ebs_Stored(integratorA) {}
  ~evc_Integrator() override {}
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  virtual evc_Integrator& operator=(const evc_Integrator&) { return *this; }
  virtual float sim(const ebs_FloatArr& nodeSimArrA) const = 0;
};

// Base of the graph-training parameter sets. No fields; equal to any object
// of its class or a derived one.
class evc_GraphTrainParam
    : public ebs_Stored<evc_GraphTrainParam, evc_GRAPH_TRAIN_PARAM_ID> {
 public:
  evc_GraphTrainParam() {}
  evc_GraphTrainParam(const evc_GraphTrainParam& paramA)
      : ert_RefCounter(), ebs_Stored(paramA) {}
  ~evc_GraphTrainParam() override {}
  using ebs_Stored::operator=;
  virtual evc_GraphTrainParam& operator=(const evc_GraphTrainParam&) {
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_GRAPH_TRAIN_PARAM_ID);
  }
};

// A face graph whose nodes carry cues: node positions (a 3D cluster), ids,
// group bit fields and connections of a spatial graph, one cue per node in
// a cue collection, and an optional integrator of the node similarities.
// A connection is one word: first node index x 65536 + second node index.
// The graph owns the objects of its references (copies clone them).
//
// Stored form, long version header 1.02: "spatial tag", "cluster ref",
// "cue collection ref", "integrator ref", "id arr", "group bit field arr",
// "connection arr", "cue image width", "cue image height". 1.00 has neither
// tag nor integrator, 1.01 no integrator. Reading refuses references that
// hold objects of other classes than these fields take.
class evc_CueGraph
    : public ebs_Stored<evc_CueGraph, evc_CUE_GRAPH_ID, evc_Cue> {
 public:
  ebs_String spatialTagE;
  ebs_ObjectRef clusterRefE;
  ebs_ObjectRef cueCollectionRefE;
  ebs_ObjectRef integratorRefE;
  ebs_IntArr idArrE;
  ebs_IntArr groupBitFieldArrE;
  ebs_IntArr connectionArrE;
  int32 cueImageWidthE = 0;
  int32 cueImageHeightE = 0;

  evc_CueGraph() {}
  evc_CueGraph(const evc_CueGraph& graphA) : ert_RefCounter(), ebs_Stored() {
    operator=(graphA);
  }
  explicit evc_CueGraph(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_CueGraph() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual evc_CueGraph& operator=(const evc_CueGraph& graphA);
  // Same class, equal positions, cues, ids, group bit fields and
  // connections; tag, integrator and cue image size are not compared.
  bool operator==(const ebs_Object& objectA) const override;

  // The referenced objects, or null when a reference is empty.
  const ege_Cluster3D* cluster() const;
  const evc_CueCollection* cueCollection() const;
  const evc_Integrator* integrator() const;

  // Takes the graph part (positions, ids, group bit fields, connections,
  // tag) from graphA after free(); integrator and cue image size stay.
  evc_CueGraph& import(const egp_SpatialGraph& graphA);
  // free(), import(graphA), and a copy of cuesA as the node cues.
  evc_CueGraph& create(const egp_SpatialGraph& graphA,
                       const evc_CueCollection& cuesA);
  // Writes the graph part into graphA (positions from clusterA in the
  // second form, which must have one point per node). A graph whose own
  // parts disagree, or whose connections name missing nodes, throws and
  // graphA stays as it was.
  const evc_CueGraph& exportIt(egp_SpatialGraph& graphA) const;
  const evc_CueGraph& exportIt(const ege_Cluster3D& clusterA,
                               egp_SpatialGraph& graphA) const;
  // Positions, ids, group bit fields and cues all n entries, and every
  // connection between nodes 0 .. n-1.
  bool consistent() const;
  // Draws the exported spatial graph.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  // The node cues' transform (always at precision 0).
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;
  void collectivate() override;
  // Drops positions, cues, ids, group bit fields and connections; tag,
  // integrator and cue image size stay.
  void free() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The graph part without the cues: the first failure's text, or null.
  const char* graphPartFault() const;
};

// Shared pointer to a cue graph.
class evc_CueGraphPtr : public ert_TmplPtr<evc_CueGraph> {
 public:
  evc_CueGraphPtr() {}
  evc_CueGraphPtr(const evc_CueGraphPtr& ptrA) : ert_TmplPtr<evc_CueGraph>(ptrA) {}
  evc_CueGraphPtr& operator=(const evc_CueGraphPtr& ptrA) {
    ert_TmplPtr<evc_CueGraph>::operator=(ptrA);
    return *this;
  }
  // Null stays null; another class throws and this pointer keeps its own.
  evc_CueGraphPtr& operator=(const ebs_ObjectPtr& objectPtrA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUEGRAPH_H_
