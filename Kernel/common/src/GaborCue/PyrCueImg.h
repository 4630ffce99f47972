#ifndef KERNEL_COMMON_SRC_GABORCUE_PYRCUEIMG_H_
#define KERNEL_COMMON_SRC_GABORCUE_PYRCUEIMG_H_

#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/FrqKernel.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/Trafo.h"

// Every kernel's response kept at the reduced resolution the frequency
// transform gives it (kernel images of width W >> L, level L growing along
// the sorted bank); a jet is interpolated from them where it is asked for:
// magnitudes bilinear, phases along the shorter arc with the carrier taken
// out of every neighbour difference and put back pixel by pixel. Positions
// wrap on the power-of-two width.
//
// Stored form 1.00: "width =", "height =", "gabor param =", "k offset arr:"
// and the offsets, "float image arr:" and one image a kernel, no count.
class egc_APhPyrCueImg
    : public ebs_Stored<egc_APhPyrCueImg, egc_APH_PYR_CUE_IMG_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  ert_TmplArr<eim_AbsPhaseImage> imagesE;
  mutable egc_APhCue scratchE;  // carries the bank
  ets_Float2DVecArr kOffsetsE;
  ebs_IntArr levelCountsE;
  int32 maskE = 0;
  std::vector<int16> xStepsE, yStepsE;  // round(k offset x Q) per kernel

  egc_APhPyrCueImg() {}
  egc_APhPyrCueImg(const egc_APhPyrCueImg& imageA) : ert_RefCounter(), ebs_Stored() {
    operator=(imageA);
  }
  explicit egc_APhPyrCueImg(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhPyrCueImg() override {}
  using ebs_Stored::operator=;
  evc_CueImage& operator=(const evc_CueImage& imageA) override {
    operator=(static_cast<const ebs_Object&>(imageA));
    return *this;
  }
  virtual egc_APhPyrCueImg& operator=(const egc_APhPyrCueImg& imageA);

  // The bank must be sorted (ert_Error otherwise, nothing changes).
  void init(int32 widthA, int32 heightA, const egc_GaborParam& gaborParamA,
            const ets_Float2DVecArr& kOffsetArrA);
  // Level counts and phase steps from the kernel images; images that do not
  // reduce the width by powers of two, level by level along the kernels,
  // throw ert_Error.
  void validate();
  const evc_Cue& cue(int32 xA, int32 yA) const;
  // The nearest pixel; no sub-pixel correction.
  const evc_Cue& cue(float xA, float yA) const override;
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // Not available: throws ert_NotImplementedError.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& outA) const override;
  using evc_CueImage::extractCues;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

class egc_AbsPyrCueImg
    : public ebs_Stored<egc_AbsPyrCueImg, egc_ABS_PYR_CUE_IMG_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  ert_TmplArr<eim_FloatImage> imagesE;
  mutable egc_AbsCue scratchE;
  bool subPixelE = false;  // float lookups interpolate at 1/256 pixel
  ebs_IntArr levelCountsE;
  int32 maskE = 0;

  egc_AbsPyrCueImg() {}
  egc_AbsPyrCueImg(const egc_AbsPyrCueImg& imageA) : ert_RefCounter(), ebs_Stored() {
    operator=(imageA);
  }
  explicit egc_AbsPyrCueImg(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsPyrCueImg() override {}
  using ebs_Stored::operator=;
  evc_CueImage& operator=(const evc_CueImage& imageA) override {
    operator=(static_cast<const ebs_Object&>(imageA));
    return *this;
  }
  virtual egc_AbsPyrCueImg& operator=(const egc_AbsPyrCueImg& imageA);

  void init(int32 widthA, int32 heightA, const egc_GaborParam& gaborParamA);
  void validate();
  const evc_Cue& cue(int32 xA, int32 yA) const;
  const evc_Cue& cue(float xA, float yA) const override;
  const evc_Cue& cue(const ets_Float2DVec& pA) const { return cue(pA.xE, pA.yE); }
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  bool subPixelPrecision() const override { return subPixelE; }
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // The jets at the points (float lookups) into an egc_AbsHomCueArr.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& outA) const override;
  using evc_CueImage::extractCues;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// What the two pyramid transforms share: the bank, the frequency transform
// built on first use per width, equality and the "gabor param =" part of
// the stored form.
template <class Self, uint32 IdA, uint32 ImgIdA>
class egc_PyrTrf : public ebs_Stored<Self, IdA, evc_Trafo> {
 public:
  egc_GaborParam gaborParamE;
  mutable bool readyE = false;
  mutable egc_FrqTrafo frqE;
  mutable eim_ComplexImage frqImageE;

  egc_PyrTrf() {}
  ~egc_PyrTrf() override {}
  using ebs_Stored<Self, IdA, evc_Trafo>::operator=;
  evc_Trafo& operator=(const evc_Trafo& trafoA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(trafoA);
    return *this;
  }
  void gaborParam(const egc_GaborParam& paramA) {
    gaborParamE = paramA;
    readyE = false;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.pid().idE == IdA &&
           operator==(static_cast<const evc_Trafo&>(objectA));
  }
  bool operator==(const evc_Trafo& trafoA) const override {
    if (trafoA.pid().idE != IdA) return false;
    const auto& other = static_cast<const Self&>(trafoA);
    return gaborParamE == other.gaborParamE && self().sameExtra(other) &&
           !(readyE && other.readyE && frqE.imageWidthE != other.frqE.imageWidthE);
  }
  const ebs_ClassId& cueImagePid() const override { return ebs_classOf<ImgIdA>(); }

 protected:
  const Self& self() const { return static_cast<const Self&>(*this); }
  // The class check and the FFT's size checks, before the cue image changes.
  void checkTransform(const eim_Image& imageA, const evc_CueImage& cueImageA) const {
    if (!cueImageA.is(ImgIdA)) {
      throw ert_Error("evc_CueImage& %s::transform( const eim_Image& imageA, "
                      "evc_CueImage& outCueImageA ) const: outCueImageA '%s' "
                      "must be '%s'",
                      ebs_classOf<IdA>().nameE, cueImageA.pid().nameE,
                      cueImagePid().nameE);
    }
    egc_FFT2D::checkSize(imageA);
  }
  bool buildFor(int32 widthA) const {
    if (readyE && frqE.imageWidthE == widthA) return false;
    frqE.create(gaborParamE, widthA);
    readyE = true;
    return true;
  }
  void writeParam(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    if (outA.text()) outA.write("gabor param = ");
    gaborParamE.write(outA);
    if (outA.text()) esm_endl(outA);
  }
  void readParam(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, true);
    if (inA.text()) inA.check("gabor param =");
    egc_GaborParam param;
    param.read(inA);
    gaborParam(param);
  }
};

class egc_APhPyrTrf
    : public egc_PyrTrf<egc_APhPyrTrf, egc_APH_PYR_TRF_ID, egc_APH_PYR_CUE_IMG_ID> {
 public:
  mutable ets_Float2DVecArr kOffsetsE;

  egc_APhPyrTrf() {}
  egc_APhPyrTrf(const egc_APhPyrTrf& trafoA) : ert_RefCounter(), egc_PyrTrf() {
    operator=(trafoA);
  }
  explicit egc_APhPyrTrf(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhPyrTrf() override {}
  using egc_PyrTrf::operator=;
  virtual egc_APhPyrTrf& operator=(const egc_APhPyrTrf& trafoA) {
    if (&trafoA != this) gaborParam(trafoA.gaborParamE);
    return *this;
  }
  bool sameExtra(const egc_APhPyrTrf&) const { return true; }

  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override;
  // Puts the carrier kx X + ky (W - Y) of the full-resolution positions
  // back into a kernel image demodulated by kOffsetA.
  void phaseCorrection(eim_AbsPhaseImage& imageA, const ets_Float2DVec& kOffsetA,
                       int32 widthA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const {
    writeParam(outA);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    readParam(inA);
    return inA;
  }
};

class egc_AbsPyrTrf
    : public egc_PyrTrf<egc_AbsPyrTrf, egc_ABS_PYR_TRF_ID, egc_ABS_PYR_CUE_IMG_ID> {
 public:
  bool subPixelE = false;

  egc_AbsPyrTrf() {}
  egc_AbsPyrTrf(const egc_AbsPyrTrf& trafoA) : ert_RefCounter(), egc_PyrTrf() {
    operator=(trafoA);
  }
  explicit egc_AbsPyrTrf(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsPyrTrf() override {}
  using egc_PyrTrf::operator=;
  virtual egc_AbsPyrTrf& operator=(const egc_AbsPyrTrf& trafoA) {
    if (&trafoA == this) return *this;
    gaborParam(trafoA.gaborParamE);
    subPixelE = trafoA.subPixelE;
    return *this;
  }
  bool sameExtra(const egc_AbsPyrTrf& otherA) const { return subPixelE == otherA.subPixelE; }

  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_PYRCUEIMG_H_
