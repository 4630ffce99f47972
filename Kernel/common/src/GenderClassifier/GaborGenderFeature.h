#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_GABORGENDERFEATURE_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_GABORGENDERFEATURE_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"

class vpf_Feature;

// Element 0 of a gender feature's array as an integral-image feature; an
// empty array or another class throws naming the caller.
const vpf_Feature& vgc_feature0(const char* signatureA, const ebs_ObjectArr& arrA);

// The logistic score of an integral-image activity: logit(0.01 a).
float vgc_activityScore(float activityA);

// The face warped into a work image (the fitted rigid transform carrying
// graphA onto refA) and one unit jet per point of pointsA.
void vgc_sampleJets(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                    const egp_SpatialGraph& refA, int32 workSizeA, const egc_GaborParam& paramA,
                    const ege_Cluster2D& pointsA, eim_ByteImage& workA, egc_APhSpcCueImg& cueImageA,
                    egc_APhHomCueArr& jetsA);

// Gabor-jet magnitudes on a regular grid of the face normalised into a
// 128 x 128 work image, laid out as a byte patch (levels side by side,
// orientations one below the other, each coefficient a block over the
// grid) and scored by the integral-image feature in element 0 of the
// array: logit(0.01 activity). The work state is rebuilt by init() after
// every read or assignment; one object serves one caller at a time.
//
// Stored form 1.01 (long version line; the bare one reads too): "feature
// arr", "patch width", "patch height", "ref graph", "levels",
// "orientations".
class vgc_GaborGenderFeature
    : public ebs_Stored<vgc_GaborGenderFeature, vgc_GABOR_GENDER_FEATURE_ID> {
 public:
  static const int32 kVersion = 101;
  static const int32 kWorkSize = 128;

  ebs_ObjectArr featureArrE;
  int32 patchWidthE = 32;
  int32 patchHeightE = 32;
  egp_SpatialGraph refGraphE;
  int32 levelsE = 8;
  int32 orientationsE = 8;

  vgc_GaborGenderFeature() {}
  vgc_GaborGenderFeature(const vgc_GaborGenderFeature& featureA) : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vgc_GaborGenderFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vgc_GaborGenderFeature() override {}
  using ebs_Stored::operator=;
  virtual vgc_GaborGenderFeature& operator=(const vgc_GaborGenderFeature& featureA);
  void free() override {}

  // Builds the grid, the patch and the Gabor bank once. A layout without a
  // grid point, or whose blocks leave the patch or the grid, throws.
  void init() const;
  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;

  // The patch byte of a magnitude: min(trunc(255 m), 255).
  static uint8 patchByte(float magnitudeA);
  const ege_Cluster2D& gridPoints() const { return pointsE; }
  const ebs_ByteArr& patch() const { return patchE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool initializedE = false;
  mutable int32 gridE = 0;     // n
  mutable int32 spacingE = 0;  // g
  mutable ege_Cluster2D pointsE;
  mutable eim_ByteImage workE;
  mutable egc_GaborParam paramE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
  mutable ebs_ByteArr patchE;
};

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_GABORGENDERFEATURE_H_
