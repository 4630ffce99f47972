#ifndef KERNEL_COMMON_SRC_GABORCUE_APHSPCCUEIMG_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHSPCCUEIMG_H_

#include "Kernel/common/src/GaborCue/SpcTrafo.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/Trafo.h"

// Magnitude-and-phase jets on demand: init builds a four-level pyramid of
// the image and the spatial kernels of the bank; each lookup then costs one
// small dot product per kernel. Lookups return the spatial transform's
// result jet, valid until the next lookup. Copies are empty (they need
// init); the stored form is the version alone.
class egc_APhSpcCueImg
    : public ebs_Stored<egc_APhSpcCueImg, egc_APH_SPC_CUE_IMG_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  ert_TmplPtr<eim_PyramidalImage> pyramidE;
  egc_SpcTrafo trafoE;

  egc_APhSpcCueImg() {}
  egc_APhSpcCueImg(const egc_APhSpcCueImg&) : ert_RefCounter(), ebs_Stored() {}
  explicit egc_APhSpcCueImg(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhSpcCueImg() override {}
  using ebs_Stored::operator=;
  evc_CueImage& operator=(const evc_CueImage& imageA) override {
    operator=(static_cast<const ebs_Object&>(imageA));
    return *this;
  }
  // Copies nothing.
  virtual egc_APhSpcCueImg& operator=(const egc_APhSpcCueImg&) { return *this; }
  // Releases the pyramid; the kernels stay.
  void free() override;

  // Prepares the image: pyramid of depth 4, kernels for its width and
  // levels 0 to 3, empty response cache.
  void init(const eim_Image& imageA, const egc_GaborParam& gaborParamA);
  const egc_GaborParam& gaborParam() const { return trafoE.jetE.gaborParamE; }

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // The whole unit-length jet at (xA, yA).
  const evc_Cue& cue(float xA, float yA) const override;
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  // One unit-length jet per point, in order, into an egc_APhHomCueArr,
  // egc_APhCompactCueArr or egc_AbsHomCueArr (magnitudes); other
  // collections are refused unchanged.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& outA) const override;
  using evc_CueImage::extractCues;

  // cacheSlotA < 0: no cache.
  const egc_APhCue& cue(float xA, float yA, int32 cacheSlotA) const;
  const egc_APhCue& cue(const ets_Float2DVec& pA) const;
  const egc_APhCue& cue(const ets_Float2DVec& pA, int32 cacheSlotA) const;
  // Kernels [firstA, firstA + countA) only, the others 0, not normalised.
  const egc_APhCue& cue(float xA, float yA, int32 firstA, int32 countA) const;
  const egc_APhCue& cue(float xA, float yA, int32 firstA, int32 countA,
                        int32 cacheSlotA) const;
  const egc_APhCue& cue(const ets_Float2DVec& pA, int32 firstA,
                        int32 countA) const;
  const egc_APhCue& cue(const ets_Float2DVec& pA, int32 firstA, int32 countA,
                        int32 cacheSlotA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const eim_PyramidalImage& pyramid() const;
};

// The transform that prepares spatial jet images for its bank; it computes
// no jet itself. Stored form 1.00: "gabor param = " and the bank.
class egc_APhSpcTrf
    : public ebs_Stored<egc_APhSpcTrf, egc_APH_SPC_TRF_ID, evc_Trafo> {
 public:
  egc_GaborParam gaborParamE;

  egc_APhSpcTrf() {}
  egc_APhSpcTrf(const egc_APhSpcTrf& trafoA) : ert_RefCounter(), ebs_Stored() {
    operator=(trafoA);
  }
  explicit egc_APhSpcTrf(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhSpcTrf() override {}
  using ebs_Stored::operator=;
  evc_Trafo& operator=(const evc_Trafo& trafoA) override {
    operator=(static_cast<const ebs_Object&>(trafoA));
    return *this;
  }
  virtual egc_APhSpcTrf& operator=(const egc_APhSpcTrf& trafoA) {
    gaborParamE = trafoA.gaborParamE;
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override;
  // Another egc_APhSpcTrf of an equal bank.
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  // cueImageA must be an egc_APhSpcCueImg; it is initialised with imageA
  // and the bank.
  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHSPCCUEIMG_H_
