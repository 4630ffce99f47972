#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_GABORFEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_GABORFEATUREVECTORCREATOR_H_

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"

// Gabor jets at the selected nodes of the reference graph: the face is
// warped affinely into a square work image onto the reference graph centred
// there, the reference nodes are bent onto the landmarks, the background is
// optionally toned down and the image equalised, and one unit-magnitude jet
// is taken per node selected by filter bit (in node order, kernels level by
// level). With a mirror bit (compact kernels only) the jets of the marked
// nodes become those of the mirrored face. The vector holds the
// magnitudes, the phases in radians, both in turn or both one after the
// other; then unit length and the vector map. Returns 1.
//
// Stored form 1.04: "gabor param = ", "ref graph = ", "filter bit = ",
// "mirror bit = ", "eye distance = ", "work width = ", "background
// suppression = ", "hist equalization = ", "cmpl vec data type = " (by
// name), "normalize vector = ", "vector map = ". 1.00 has no filter bit,
// mirror bit, data type or background suppression; 1.01 adds the data type,
// 1.02 the filter bit, 1.03 the mirror bit, 1.04 background suppression.
class vfr_GaborFeatureVectorCreator
    : public vfr_CreatorFrame<vfr_GaborFeatureVectorCreator,
                              vfr_GABOR_FEATURE_VECTOR_CREATOR_ID>,
      public vfr_JetSampling {
 public:
  static constexpr int32 kVersion = 104;
  vfr_CmplVecDataType cmplVecDataTypeE = vfr_ABS_ONLY;
  ebs_ObjectRef vectorMapE;
  bool normalizeVectorE = true;

  vfr_GaborFeatureVectorCreator() {}
  vfr_GaborFeatureVectorCreator(const vfr_GaborFeatureVectorCreator& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfr_GaborFeatureVectorCreator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_GaborFeatureVectorCreator() override {}
  using vfr_CreatorFrame::operator=;
  virtual vfr_GaborFeatureVectorCreator& operator=(
      const vfr_GaborFeatureVectorCreator& creatorA);

  // The kernel count: the length of one jet.
  int32 blockSize() const override { return gaborParamE.size(); }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfr_FaceNorm normE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
};

// Mirrors one jet of levelsA x directionsA entries in place: per level,
// directions j and D - j trade places and direction 0's phase is negated,
// giving the jet of the horizontally mirrored face.
void vfr_mirrorJet(ebs_AbsPhase* jetA, int32 levelsA, int32 directionsA);

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_GABORFEATUREVECTORCREATOR_H_
