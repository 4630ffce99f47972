#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOPATCHFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOPATCHFVC_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoFrame.h"

// The values of one placed cue's patch in the sampling image: a square of
// m = 2 x radius (rounded, halves to even) pixels centred on the cue's
// position, aligned with its surface frame and turned by its angle,
// mirrored left to right for a negative spin; then the creator's image map,
// or else the cue's own image map, or else the zero-mean unit vector of the
// pixels (the maps' outputs are used as they come); then the cue's vector
// map. A radius below 1 throws "radius < 1" (one beyond 4096 gives no
// patch); both image maps set throw. signatureA names the caller's getData.
void vfv_imageTrafoPatch(const char* signatureA, const vfv_CueInfo& infoA,
                         const eim_ByteImage& imageA, const ebs_ObjectRef& localImgVecMapA,
                         eim_ByteImage& patchA, ebs_ByteArr& bufA, ets_FloatVec& vecA);

// The two image-transform patch creators: patches sampled in the image
// transform's output, at fixed positions (pixels of the sampling image) or
// at positions mapped from a reference face graph. The patch, the warp
// buffer and the output are work members: one instance serves one caller
// at a time.
template <class Self, uint32 IdA, bool MappedA>
class vfv_ImageTrafoPatchFrame : public vfv_ImageTrafoFrame<Self, IdA> {
 public:
  typedef vfv_ImageTrafoFrame<Self, IdA> Frame;

  vfv_ImageTrafoPatchFrame() {}
  vfv_ImageTrafoPatchFrame(const vfv_ImageTrafoPatchFrame&) : ert_RefCounter(), Frame() {}
  ~vfv_ImageTrafoPatchFrame() override {}
  using Frame::operator=;

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override {
    return vfv_runImageTrafoFrame(
        Self::kProcessSig, *this, MappedA, imageA, graphA, false,
        [this](const vfv_CueInfo& infoA, const eim_ByteImage& sampleA, ets_FloatVec& dataA) {
          getData(infoA, sampleA, dataA);
        },
        outE, vecA);
  }
  using Frame::process;
  void getData(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, ets_FloatVec& vecA) const {
    vfv_imageTrafoPatch(Self::kDataSig, infoA, imageA, this->localImgVecMapE, patchE, bufE, vecA);
  }

 protected:
  mutable eim_ByteImage patchE;
  mutable ebs_ByteArr bufE;
  mutable ets_FloatVec outE;
};

// Fixed placement. Stored form 1.01: the seven fields, one labelled line
// each (labels padded to 20 columns) without braces; text read with or
// without "{" ... "}", each label optional in its place; binary the
// references and the bool in order, the bool absent before 1.01.
class vfv_ImageTrafoFixedPatchFvc
    : public vfv_ImageTrafoPatchFrame<vfv_ImageTrafoFixedPatchFvc,
                                      vfv_IMAGE_TRAFO_FIXED_PATCH_FVC_ID, false> {
 public:
  static constexpr int32 kVersion = 101;
  static const char kProcessSig[];
  static const char kDataSig[];
  vfv_ImageTrafoFixedPatchFvc() {}
  vfv_ImageTrafoFixedPatchFvc(const vfv_ImageTrafoFixedPatchFvc& creatorA)
      : ert_RefCounter(), vfv_ImageTrafoPatchFrame() {
    operator=(creatorA);
  }
  explicit vfv_ImageTrafoFixedPatchFvc(const ebs_Object& objectA) { operator=(objectA); }
  using vfv_ImageTrafoPatchFrame::operator=;
  virtual vfv_ImageTrafoFixedPatchFvc& operator=(const vfv_ImageTrafoFixedPatchFvc& creatorA) {
    if (this != &creatorA) copySettings(creatorA);
    return *this;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Mapped placement. Stored form 1.00: the keyed block of its ten fields.
class vfv_ImageTrafoMappedPatchFvc
    : public vfv_ImageTrafoPatchFrame<vfv_ImageTrafoMappedPatchFvc,
                                      vfv_IMAGE_TRAFO_MAPPED_PATCH_FVC_ID, true> {
 public:
  static constexpr int32 kVersion = 100;
  static const char kProcessSig[];
  static const char kDataSig[];
  vfv_ImageTrafoMappedPatchFvc() {}
  vfv_ImageTrafoMappedPatchFvc(const vfv_ImageTrafoMappedPatchFvc& creatorA)
      : ert_RefCounter(), vfv_ImageTrafoPatchFrame() {
    operator=(creatorA);
  }
  explicit vfv_ImageTrafoMappedPatchFvc(const ebs_Object& objectA) { operator=(objectA); }
  using vfv_ImageTrafoPatchFrame::operator=;
  virtual vfv_ImageTrafoMappedPatchFvc& operator=(const vfv_ImageTrafoMappedPatchFvc& creatorA) {
    if (this != &creatorA) copySettings(creatorA);
    return *this;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOPATCHFVC_H_
