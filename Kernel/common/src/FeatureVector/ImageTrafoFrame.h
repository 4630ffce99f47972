#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOFRAME_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOFRAME_H_

#include <functional>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"
#include "Kernel/common/src/FeatureVector/PoseWork.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// The signature text of an image-transform creator's process, naming its
// class.
#define VFV_IMAGE_TRAFO_PROCESS_SIG(ClassA)                              \
  "float " #ClassA                                                       \
  "::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, " \
  "ets_FloatVec& vecA ) const"
// ... and of a member computing one cue's values (getJet, getData) with the
// given parameter list.
#define VFV_IMAGE_TRAFO_CUE_SIG(ClassA, MemberA, ParamsA)                                          \
  "void " #ClassA "::" MemberA "( const vfv_CueInfo& infoA, const eim_ByteImage& imageA, " ParamsA \
  " ) const"

// The settings every image-transform creator may hold; each class stores
// its own subset (mapped: the reference graph, distance and origin; patch:
// the local image map).
struct vfv_ImageTrafoSettings {
  ebs_ObjectRef imageTrafoE;  // vde_ImageTrafo
  ebs_ObjectRef refGraphE;    // egp_SpatialGraph (mapped)
  vde_RefDistance refDistanceE;
  int32 originIdE = -1;
  ebs_ObjectRef cueModelE;  // vfv_CueModel
  bool symmetrizeModelE = false;
  ebs_ObjectRef localImgVecMapE;   // eim_ImageVecMap (patch)
  ebs_ObjectRef localVectorMapE;   // ets_VectorMap
  ebs_ObjectRef confMapE;          // ets_ScalarMap
  ebs_ObjectRef globalVectorMapE;  // ets_VectorMap

  void copySettings(const vfv_ImageTrafoSettings& settingsA);
};

// The frame of the four image-transform creators, written once: the
// sampling image (the transform's output, or the input as grey bytes), for
// the mapped placement the reference map (the reference graph scaled so
// that the reference distance measures its value, its origin node moved to
// the origin, fitted onto the sampling graph), the cue model (walked
// symmetrized when asked: each cue followed by its mirror image about the
// image's centre line, or x = 0 of the reference frame), per cue the
// feature with the local vector map, then the confidence of the conf map
// (1 without) and the global vector map. featureA samples one placed cue
// info; reserveA is the output's expected length (0: none).
float vfv_runImageTrafoFrame(
    const char* signatureA, const vfv_ImageTrafoSettings& settingsA, bool mappedA,
    const eim_Image& imageA, const egp_SpatialGraph& graphA, bool reserveA,
    const std::function<void(const vfv_CueInfo&, const eim_ByteImage&, ets_FloatVec&)>& featureA,
    ets_FloatVec& outA, ets_FloatVec& vecA);

// The stored keyed block of an image-transform creator: its fields in
// declaration order, labels padded to 20 columns (the mapped ones with
// "ref graph", "ref distance", "origin id"; the patch ones with "local img
// vec map").
void vfv_writeImageTrafoBlock(esm_OutStream& outA, const vfv_ImageTrafoSettings& settingsA,
                              bool mappedA, bool patchA);
void vfv_readImageTrafoBlock(esm_InStream& inA, vfv_ImageTrafoSettings& settingsA, bool mappedA,
                             bool patchA);

// The surface frame of a cue: the upper-left 2 x 2 block of the rotation
// turning the viewing direction onto its normal (the identity for a
// camera-facing cue or a vanishing rotation axis).
ets_Float2DMat vfv_surfaceFrame2D(const vfv_CueInfo& infoA);

// The frame's class: the settings, the cue-model pair over "cue model",
// and the assignment forwarding of vfv_CreatorFrame.
template <class Self, uint32 IdA>
class vfv_ImageTrafoFrame : public vfv_CreatorFrame<Self, IdA>, public vfv_ImageTrafoSettings {
 public:
  vfv_ImageTrafoFrame() {}
  vfv_ImageTrafoFrame(const vfv_ImageTrafoFrame&)
      : ert_RefCounter(), vfv_CreatorFrame<Self, IdA>(), vfv_ImageTrafoSettings() {}
  ~vfv_ImageTrafoFrame() override {}
  using vfv_CreatorFrame<Self, IdA>::operator=;
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOFRAME_H_
