#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_VISUALCUECNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_VISUALCUECNV_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/Trafo.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Extracts the visual cue of a face: the transform turns the carrier's main
// byte image into a cue image, a cue is taken at every node of the main
// spatial graph, and the collected cues, labelled with the carrier's image
// id, go into the carrier as the main visual cue (an evc_IdCue).
//
// The cue image, the collection and the identified cue stay from one step to
// the next; they are made anew only when the transform names another class
// of cue image. So a new out cue ref (the model of the produced collection)
// takes effect only with that rebuild. Unlike the other converters this one
// keeps the "process approved only" flag set and skips carriers that are not
// ready.
//
// Stored form after the module header: the version header
// "epi_VisualCueCnv version = 1.02", "trafo ref = " and "out cue ref = "
// (object references), closed in text by "#### END OF epi_VisualCueCnv ####".
// Reading also takes 1.01, whose "out cue name =" names the collection
// class (a default object of it becomes the out cue ref), and older data
// without either.
class epi_VisualCueCnv
    : public ebs_Stored<epi_VisualCueCnv, epi_VISUAL_CUE_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 102;

  // Must hold a transform (evc_Trafo) when the converter runs.
  ebs_ObjectRef trafoRefE;
  // Empty, or the cue collection the produced cue holds its cues in.
  ebs_ObjectRef outCueRefE;

  epi_VisualCueCnv() {}
  epi_VisualCueCnv(const epi_VisualCueCnv& cnvA);
  explicit epi_VisualCueCnv(const ebs_Object& objectA) { operator=(objectA); }
  ~epi_VisualCueCnv() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and copies of both references; never the working state.
  virtual epi_VisualCueCnv& operator=(const epi_VisualCueCnv& cnvA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  // Readies the working state for the own carrier: the transform, a cue
  // image of its class (rebuilt, and the identified cue with it, when the
  // class changes), the identified cue and collection, the main byte image
  // and the node positions of the main spatial graph. Fails before the
  // carrier changes.
  void init() const;
  // init, the cue image, one cue per node, and a copy of the identified cue
  // (carrying the carrier's image id) under epi_MAIN_VISUAL_CUE.
  void inProcess() const override;

  // ---- The working state, for inspection.
  const evc_CueImagePtr& cueImagePtr() const { return cueImageE; }
  const evc_CuePtr& idCuePtr() const { return idCueE; }
  const evc_CuePtr& cueCollectionPtr() const { return cueCollectionE; }

 private:
  mutable evc_TrafoPtr trafoE;
  mutable evc_CueImagePtr cueImageE;
  mutable evc_CuePtr idCueE;
  mutable evc_CuePtr cueCollectionE;
  mutable ert_TmplPtr<eim_ByteImage> mainImageE;
  mutable ege_Cluster2D nodesE;
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_VISUALCUECNV_H_
