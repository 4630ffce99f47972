#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_TOOLKITGRAPHCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_TOOLKITGRAPHCREATOR_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Prepares the landmark output of the toolkit and the SDK from the main
// landmark graph: the box of all its nodes under epi_TOOLKIT_BOUNDING_BOX,
// and under epi_TOOLKIT_GRAPH either the output graph bent onto the
// landmarks (rigid-with-mirror fit and a linear radial-basis map) or the
// requested landmarks in order (ids searched among the nodes whose groups
// hold every bit of the mask) followed by the rest, at most max nodes.
// Extracting fewer nodes than requested fails after the graph is stored.
//
// Stored form: the module part, version 1.02 (long header), "id arr =",
// "group bf mask =", "max nodes =" (1.01), "out graph ref =" (1.02).
class vfr_ToolkitGraphCreator
    : public ebs_Stored<vfr_ToolkitGraphCreator, vfr_TOOLKIT_GRAPH_CREATOR_ID,
                        epi_Module> {
 public:
  static const int32 kVersion = 102;
  ebs_IntArr idArrE;
  ebs_BitField groupBFMaskE;
  int32 maxNodesE = 3;
  ebs_ObjectRef outGraphRefE;

  vfr_ToolkitGraphCreator() {}
  vfr_ToolkitGraphCreator(const vfr_ToolkitGraphCreator& creatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(creatorA);
  }
  explicit vfr_ToolkitGraphCreator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_ToolkitGraphCreator() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_ToolkitGraphCreator& operator=(
      const vfr_ToolkitGraphCreator& creatorA);
  void collectivate() override {}

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_TOOLKITGRAPHCREATOR_H_
