#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_COMPACTFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_COMPACTFVC_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/FeatureVector/PoseWork.h"

// Gabor jets without a frontal warp: the region the cues need (their
// kernels' reach at the fitted scale s) is cut out of the image and shrunk
// by the whole factor f = rnd(max(1, s - scale margin)) (block means; at f
// = 1 a plain cut-out whose outside repeats the edge), and one unit-length
// jet per cue (and per mirrored twin when symmetric) is sampled and
// weighted by (1 - weight influence) + d weight influence, d the cue's
// depth weight max(0, cos of its angle to the viewer - cos max depth
// angle). Then the vector map. Returns 1.
//
// Stored form 1.01, labels padded to 20 columns: "ref graph", "eye
// distance", "scale margin", "cue model", "symmetric", "hist
// equalization", "max depth angle", "weight influence" (from 1.01),
// "vector map".
class vfv_CompactFvc
    : public vfv_CreatorFrame<vfv_CompactFvc, vfv_COMPACT_FVC_ID> {
 public:
  static constexpr int32 kVersion = 101;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 0.0f;
  float scaleMarginE = 0.0f;
  ebs_ObjectRef cueModelE;
  bool symmetricE = false;
  bool histEqualizationE = false;
  float maxDepthAngleE = 0.0f;
  float weightInfluenceE = 1.0f;
  ebs_ObjectRef vectorMapE;

  vfv_CompactFvc() {}
  vfv_CompactFvc(const vfv_CompactFvc& creatorA) : ert_RefCounter(), vfv_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfv_CompactFvc(const ebs_Object& objectA) { operator=(objectA); }
  ~vfv_CompactFvc() override {}
  using vfv_CreatorFrame::operator=;
  virtual vfv_CompactFvc& operator=(const vfv_CompactFvc& creatorA);
  // The values cue iA of the cue model adds (twice with its twin when
  // symmetric).
  virtual int32 vecSize(int32 iA) const;

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The whole shrink factor of a fitted scale.
  int32 shrinkFactor(float scaleA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfv_PoseWork workE;
  // Block sums of one output row (64-bit: large factors sum many pixels).
  mutable ert_TmplArr<int64> rowSumE;
  mutable ets_FloatVec outE, jetE;
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_COMPACTFVC_H_
