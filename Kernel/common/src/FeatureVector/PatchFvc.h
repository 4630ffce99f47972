#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_PATCHFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_PATCHFVC_H_

#include "Kernel/common/src/FeatureVector/PoseWork.h"

// Grey-value patches of a pose-normalised face (the advanced creator's
// frame): at every cue of the cue model and at its mirrored twin a square
// patch of side rnd(2 radius), aligned with the cue's surface frame and
// mirrored for a negative spin, becomes a zero-mean unit vector (mapped by
// the cue's own vector map when it holds one); twin pairs are weighted as
// the advanced creator weighs them. Every cue must have one radius. Then
// the vector map. Returns 1; a model without cues gives an empty vector.
//
// Stored form 1.00, labels padded to 20 columns: "ref graph", "eye
// distance", "border", "cue model", "hist equalization", "max depth
// angle", "weight exp", "vector map".
class vfv_PatchFvc
    : public vfv_CreatorFrame<vfv_PatchFvc, vfv_PATCH_FVC_ID>,
      public vfv_FrontalSettings {
 public:
  static constexpr int32 kVersion = 100;

  vfv_PatchFvc() {}
  vfv_PatchFvc(const vfv_PatchFvc& creatorA) : ert_RefCounter(), vfv_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfv_PatchFvc(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_PatchFvc() override {}
  using vfv_CreatorFrame::operator=;
  virtual vfv_PatchFvc& operator=(const vfv_PatchFvc& creatorA);
  // Twice the cue model's vecSize(iA).
  virtual int32 vecSize(int32 iA) const;

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The vector of one cue's patch in the warped face; a radius below 1
  // throws.
  void getData(const vfv_CueInfo& infoA, const eim_ByteImage& faceA,
               const ets_Float3DAlt& fitA, const ets_VectorMap2D& mapA,
               ets_FloatVec& vecA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfv_PoseWork workE;
  mutable eim_ByteImage patchE;
  mutable ets_FloatVec outE, dataAE, dataBE;
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_PATCHFVC_H_
