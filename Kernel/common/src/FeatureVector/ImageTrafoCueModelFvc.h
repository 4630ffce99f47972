#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOCUEMODELFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOCUEMODELFVC_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/PoseWork.h"

// An image transform in front of another feature-vector creator: the inner
// creator ("fvc") runs on the transformed image and graph (or on the input
// without a transform) and its value and vector come back unchanged. The
// cue-model pair goes to the inner creator, which must then be a cue-model
// creator. Any such wrapper equals any other.
//
// Stored form: short version header 1.00, a keyed block of "image trafo"
// and "fvc".
class vfv_ImageTrafoCueModelFvc
    : public vfr_CreatorFrame<vfv_ImageTrafoCueModelFvc, vfv_IMAGE_TRAFO_CUE_MODEL_FVC_ID,
                              vfv_CueModelFvc> {
 public:
  static constexpr int32 kVersion = 100;

  ebs_ObjectRef imageTrafoE;  // vde_ImageTrafo
  ebs_ObjectRef fvcE;         // vcv_FeatureVectorCreator

  vfv_ImageTrafoCueModelFvc() {}
  vfv_ImageTrafoCueModelFvc(const vfv_ImageTrafoCueModelFvc& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfv_ImageTrafoCueModelFvc(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_ImageTrafoCueModelFvc() override {}
  using vfr_CreatorFrame::operator=;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  virtual vfv_ImageTrafoCueModelFvc& operator=(const vfv_ImageTrafoCueModelFvc& creatorA);

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  using vfr_CreatorFrame::process;
  const vfv_CueModel* cueModel() const override { return cueModelFvc().cueModel(); }
  void cueModel(const vfv_CueModel& modelA) override { cueModelFvc().cueModel(modelA); }
  // The inner creator as a cue-model creator; another class throws.
  virtual const vfv_CueModelFvc& cueModelFvc() const;
  vfv_CueModelFvc& cueModelFvc();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOCUEMODELFVC_H_
