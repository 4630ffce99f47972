#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOGABORFVC_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOGABORFVC_H_

#include "Kernel/common/src/FeatureVector/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoFrame.h"

// The jet of one placed cue in the sampling image: |spin| x levels Gabor
// magnitudes, level-major, with the wave vectors carried through the cue's
// surface frame as covectors and clamped to +-3.141, normalised to unit
// length (an all-zero jet stays zero). sigma 0 throws "sigma == 0" before
// the precision is checked. signatureA names the caller's getJet.
void vfv_imageTrafoJet(const char* signatureA, const vfv_CueInfo& infoA,
                       const eim_ByteImage& imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA);

// The two image-transform Gabor creators: jets sampled in the image
// transform's output, at fixed positions (pixels of the sampling image) or
// at positions mapped from a reference face graph. Stored form: short
// version header 1.00 and the keyed block of their fields.
template <class Self, uint32 IdA, bool MappedA>
class vfv_ImageTrafoGaborFrame : public vfv_ImageTrafoFrame<Self, IdA> {
 public:
  static constexpr int32 kVersion = 100;
  typedef vfv_ImageTrafoFrame<Self, IdA> Frame;

  vfv_ImageTrafoGaborFrame() {}
  vfv_ImageTrafoGaborFrame(const vfv_ImageTrafoGaborFrame&) : ert_RefCounter(), Frame() {}
  ~vfv_ImageTrafoGaborFrame() override {}
  using Frame::operator=;

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override {
    gaborE.init();
    return vfv_runImageTrafoFrame(
        Self::kProcessSig, *this, MappedA, imageA, graphA, true,
        [this](const vfv_CueInfo& infoA, const eim_ByteImage& sampleA, ets_FloatVec& jetA) {
          getJet(infoA, sampleA, gaborE, jetA);
        },
        outE, vecA);
  }
  using Frame::process;
  void getJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, const vfv_Gabor& gaborA,
              ets_FloatVec& jetA) const {
    vfv_imageTrafoJet(Self::kJetSig, infoA, imageA, gaborA, jetA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), kVersion, true);
    vfv_writeImageTrafoBlock(outA, *this, MappedA, false);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), kVersion, true);
    vfv_ImageTrafoSettings read;
    read.copySettings(*this);
    vfv_readImageTrafoBlock(inA, read, MappedA, false);
    this->copySettings(read);
    return inA;
  }

 protected:
  mutable vfv_Gabor gaborE;
  mutable ets_FloatVec outE;
};

class vfv_ImageTrafoFixedGaborFvc
    : public vfv_ImageTrafoGaborFrame<vfv_ImageTrafoFixedGaborFvc,
                                      vfv_IMAGE_TRAFO_FIXED_GABOR_FVC_ID, false> {
 public:
  static const char kProcessSig[];
  static const char kJetSig[];
  vfv_ImageTrafoFixedGaborFvc() {}
  vfv_ImageTrafoFixedGaborFvc(const vfv_ImageTrafoFixedGaborFvc& creatorA)
      : ert_RefCounter(), vfv_ImageTrafoGaborFrame() {
    operator=(creatorA);
  }
  explicit vfv_ImageTrafoFixedGaborFvc(const ebs_Object& objectA) { operator=(objectA); }
  using vfv_ImageTrafoGaborFrame::operator=;
  virtual vfv_ImageTrafoFixedGaborFvc& operator=(const vfv_ImageTrafoFixedGaborFvc& creatorA) {
    if (this != &creatorA) copySettings(creatorA);
    return *this;
  }
};

class vfv_ImageTrafoMappedGaborFvc
    : public vfv_ImageTrafoGaborFrame<vfv_ImageTrafoMappedGaborFvc,
                                      vfv_IMAGE_TRAFO_MAPPED_GABOR_FVC_ID, true> {
 public:
  static const char kProcessSig[];
  static const char kJetSig[];
  vfv_ImageTrafoMappedGaborFvc() {}
  vfv_ImageTrafoMappedGaborFvc(const vfv_ImageTrafoMappedGaborFvc& creatorA)
      : ert_RefCounter(), vfv_ImageTrafoGaborFrame() {
    operator=(creatorA);
  }
  explicit vfv_ImageTrafoMappedGaborFvc(const ebs_Object& objectA) { operator=(objectA); }
  using vfv_ImageTrafoGaborFrame::operator=;
  virtual vfv_ImageTrafoMappedGaborFvc& operator=(const vfv_ImageTrafoMappedGaborFvc& creatorA) {
    if (this != &creatorA) copySettings(creatorA);
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_IMAGETRAFOGABORFVC_H_
