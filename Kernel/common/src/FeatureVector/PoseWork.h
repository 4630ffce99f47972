#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_POSEWORK_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_POSEWORK_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"
#include "Kernel/common/src/FeatureVector/CueModelFvc.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/Tensor/Alt.h"

// The frame of the creators over a cue model: both base typed assignments
// and the cue-model creator's forward to the converting one, and the cue
// model pair reads and replaces Self's cueModelE reference.
template <class Self, uint32 IdA>
class vfv_CreatorFrame : public vfr_CreatorFrame<Self, IdA, vfv_CueModelFvc> {
 public:
  typedef vfr_CreatorFrame<Self, IdA, vfv_CueModelFvc> Frame;
  vfv_CreatorFrame() {}
  vfv_CreatorFrame(const vfv_CreatorFrame&) : ert_RefCounter(), Frame() {}
  ~vfv_CreatorFrame() override {}
  using Frame::operator=;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override {
    static_cast<ebs_Object&>(*this) = creatorA;
    return *this;
  }
  const vfv_CueModel* cueModel() const override {
    return dynamic_cast<const vfv_CueModel*>(
        static_cast<const Self&>(*this).cueModelE.get());
  }
  void cueModel(const vfv_CueModel& modelA) override {
    static_cast<Self&>(*this).cueModelE = modelA;
  }
};

// The checks every creator over a cue model runs first, in this order: the
// image a byte image ("imageA must be eim_ByteImage"), a cue model held
// ("cue model missing") and of class vfv_CueModel ("invalid cue model").
// Returns the image; modelA receives the model.
const eim_ByteImage& vfv_checkInput(const char* sigA, const eim_Image& imageA,
                                    const ebs_ObjectRef& cueModelA,
                                    const vfv_CueModel*& modelA);

// The work state of the pose-normalising creators, rebuilt by every
// process: the reference graph normalised (then fitted into the face's
// frame), the pose fit, the residual map onto the landmarks, the face image
// the jets or patches are taken from, and the scratch of warps and jets.
class vfv_PoseWork {
 public:
  egp_SpatialGraph refE;
  ets_Float3DAlt fitE;
  ege_RBFMap2D rbfE;
  eim_ByteImage faceE;
  eim_HistEqualization equaliserE;
  ebs_ByteArr bufE;
  vfv_Gabor gaborE;

  // refE = the reference graph (a spatial or raw graph, else an error that
  // names its class), centred on the origin and scaled by eye distance / its
  // 3D eye distance (-1 without both eyes: a point reflection).
  void normalizeReference(const char* sigA, const ebs_ObjectRef& refGraphA,
                          float eyeDistanceA);
  // The face warped into a frame where the head keeps its pan and tilt but
  // not its roll, sized to the twin model's cue positions grown by borderA;
  // refE fitted into it (fitE), rbfE onto the warped landmarks, faceE
  // equalised when histA.
  void frontalWarp(const char* sigA, const eim_ByteImage& imageA,
                   const egp_SpatialGraph& graphA, const vfv_CueModel& twinA,
                   float borderA, bool histA);
  // The normal of a cue through the pose fit, normalised.
  ets_Float3DVec facing(const vfv_CueInfo& infoA) const;
  // Scales the two vectors of a twin pair by w_a / (w_a + w_b) and w_b /
  // (w_a + w_b), w = exp(-weightExpA n'.z) of each cue's facing n'.
  void weighTwins(const vfv_CueInfo& aA, const vfv_CueInfo& bA, float weightExpA,
                  ets_FloatVec& vecAA, ets_FloatVec& vecBA) const;
};

// A cue's 2D frame in the face image: the upper-left block of the pose fit
// times its surface rotation, turned back towards the viewing axis to at
// most depthLimitA degrees when that is below 180 (a frame along the axis
// stays); and its sampling position, its position through the pose fit and
// then mapA.
void vfv_surfaceFrame(const vfv_CueInfo& infoA, const ets_Float3DAlt& fitA,
                      const ets_VectorMap2D& mapA, float depthLimitA,
                      ets_Float2DMat& frameA, ets_Float2DVec& qA);

// The grey values of a patch in row order, less their mean (summed in
// double precision), scaled to unit length unless all zero.
void vfv_zeroMeanUnit(const eim_ByteImage& patchA, ets_FloatVec& vecA);

// The stored settings the advanced and the patch creator share, in their
// stored order (the depth-angle label differs).
class vfv_FrontalSettings {
 public:
  ebs_ObjectRef refGraphE;       // 3D reference face graph, eyes ids 0 and 1
  float eyeDistanceE = 50.0f;    // in pixels of the warped frame
  float borderE = 0.0f;          // margin around the cues' box
  ebs_ObjectRef cueModelE;       // vfv_CueModel
  bool histEqualizationE = true;
  float maxDepthAngleE = 200.0f; // degrees; 180 or more: no limit
  float weightExpE = 1.0f;       // factor of the twin weighting
  ebs_ObjectRef vectorMapE;      // ets_VectorMap applied at the end

  // Labels padded to widthA columns.
  void writeSettings(esm_OutStream& outA, int32 widthA, const char* depthLabelA) const;
  void readSettings(esm_InStream& inA, const char* depthLabelA);
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_POSEWORK_H_
