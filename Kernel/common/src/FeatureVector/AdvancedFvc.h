#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_ADVANCEDFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_ADVANCEDFVC_H_

#include "Kernel/common/src/FeatureVector/PoseWork.h"

// Gabor jets of a pose-normalised face: the 3D reference graph is fitted to
// the landmarks, the face warped into a frame without roll, and at every
// cue of the cue model and at its mirrored twin a unit-length jet is
// sampled through the cue's surface frame (turned towards the viewer to at
// most "max gabor depth angle"); each twin pair is weighted by how squarely
// its cues face the camera. The vector holds 2 x the model's vecSize()
// values, cue j's jet then its twin's; then the vector map. Returns 1.
//
// Stored form 1.00, labels padded to 26 columns: "ref graph", "eye
// distance", "border", "cue model", "hist equalization", "max gabor depth
// angle", "weight exp", "vector map".
class vfv_AdvancedFvc
    : public vfv_CreatorFrame<vfv_AdvancedFvc, vfv_ADVANCED_FVC_ID>,
      public vfv_FrontalSettings {
 public:
  static constexpr int32 kVersion = 100;

  vfv_AdvancedFvc() {}
  vfv_AdvancedFvc(const vfv_AdvancedFvc& creatorA)
      : ert_RefCounter(), vfv_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfv_AdvancedFvc(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_AdvancedFvc() override {}
  using vfv_CreatorFrame::operator=;
  virtual vfv_AdvancedFvc& operator=(const vfv_AdvancedFvc& creatorA);

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The unit-length jet of one cue in the warped face; a sigma of 0 or a
  // precision below 1 throws before any work.
  void getJet(const vfv_CueInfo& infoA, const eim_ByteImage& faceA,
              const ets_Float3DAlt& fitA, const ets_VectorMap2D& mapA,
              const vfv_Gabor& gaborA, ets_FloatVec& vecA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfv_PoseWork workE;
  mutable ets_FloatVec outE, jetAE, jetBE;
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_ADVANCEDFVC_H_
