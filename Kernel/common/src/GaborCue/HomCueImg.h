#ifndef KERNEL_COMMON_SRC_GABORCUE_HOMCUEIMG_H_
#define KERNEL_COMMON_SRC_GABORCUE_HOMCUEIMG_H_

#include <cmath>
#include <type_traits>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/FrqKernel.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/Trafo.h"

// A unit-length jet at every pixel of a square image, the jet of pixel
// (x, y) at y x width + x of one jet array; positions wrap around (the
// image is a torus). Magnitude-and-phase lookups between pixels shift the
// nearest jet's phases by kx dx - ky dy; the magnitude member returns the
// nearest jet. Stored form 1.00: "width =", "height =", "cue arr =".
class egc_APhHomCueImg
    : public ebs_Stored<egc_APhHomCueImg, egc_APH_HOM_CUE_IMG_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  egc_APhHomCueArr arrE;
  ets_Float2DVecArr kArrE;
  mutable egc_APhCue scratchE;

  egc_APhHomCueImg() {}
  egc_APhHomCueImg(const egc_APhHomCueImg& imageA) : ert_RefCounter(), ebs_Stored() {
    operator=(imageA);
  }
  explicit egc_APhHomCueImg(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhHomCueImg() override {}
  using ebs_Stored::operator=;
  evc_CueImage& operator=(const evc_CueImage& imageA) override {
    operator=(static_cast<const ebs_Object&>(imageA));
    return *this;
  }
  virtual egc_APhHomCueImg& operator=(const egc_APhHomCueImg& imageA);

  void init(int32 widthA, int32 heightA, const egc_GaborParam& gaborParamA);
  int32 index(int32 xA, int32 yA) const;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  const evc_Cue& cue(float xA, float yA) const override;
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  // Not available: throws ert_NotImplementedError.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& outA) const override;
  using evc_CueImage::extractCues;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void follow();
};

// The magnitude jets imageA gives at the points (its float lookups) into
// outA, which must be an egc_AbsHomCueArr (ert_Error otherwise, outA
// unchanged), initialised with the bank.
evc_CueCollection& egc_extractAbsCues(const evc_CueImage& imageA,
                                      const egc_GaborParam& paramA,
                                      const ege_Cluster2D& clusterA,
                                      evc_CueCollection& outA);

class egc_AbsHomCueImg
    : public ebs_Stored<egc_AbsHomCueImg, egc_ABS_HOM_CUE_IMG_ID, evc_CueImage> {
 public:
  int32 widthE = 0;
  int32 heightE = 0;
  egc_AbsHomCueArr arrE;

  egc_AbsHomCueImg() {}
  egc_AbsHomCueImg(const egc_AbsHomCueImg& imageA) : ert_RefCounter(), ebs_Stored() {
    operator=(imageA);
  }
  explicit egc_AbsHomCueImg(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsHomCueImg() override {}
  using ebs_Stored::operator=;
  evc_CueImage& operator=(const evc_CueImage& imageA) override {
    operator=(static_cast<const ebs_Object&>(imageA));
    return *this;
  }
  virtual egc_AbsHomCueImg& operator=(const egc_AbsHomCueImg& imageA);

  void init(int32 widthA, int32 heightA, const egc_GaborParam& gaborParamA);
  // The nearest pixel, wrapped.
  int32 index(float xA, float yA) const;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  const evc_Cue& cue(float xA, float yA) const override;
  const evc_Cue& cue(const ets_Float2DVec& pA) const { return cue(pA.xE, pA.yE); }
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  bool subPixelPrecision() const override { return true; }
  // The jets at the points into an egc_AbsHomCueArr.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& outA) const override;
  using evc_CueImage::extractCues;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// What the two homogeneous transforms share: the bank, the frequency
// transform built on first use for the image width, the flow of a
// transform (size checks before the cue image changes, FFT, per kernel the
// reduced response and its up-sampling, rearrangement into unit jets) and
// the stored form ("gabor param =").
template <class Self, class CueImgA, class RawA, uint32 IdA, uint32 ImgIdA>
class egc_HomTrf : public ebs_Stored<Self, IdA, evc_Trafo> {
 public:
  egc_GaborParam gaborParamE;
  mutable bool readyE = false;
  mutable egc_FrqTrafo frqE;
  mutable eim_ComplexImage frqImageE;
  mutable RawA rawE;

  egc_HomTrf() {}
  ~egc_HomTrf() override {}
  using ebs_Stored<Self, IdA, evc_Trafo>::operator=;
  evc_Trafo& operator=(const evc_Trafo& trafoA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(trafoA);
    return *this;
  }

  // The bank; the frequency transform is rebuilt on the next use.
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
    return gaborParamE == other.gaborParamE &&
           !(readyE && other.readyE && frqE.imageWidthE != other.frqE.imageWidthE);
  }
  const ebs_ClassId& cueImagePid() const override { return ebs_classOf<ImgIdA>(); }

  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override {
    if (!cueImageA.is(ImgIdA)) {
      throw ert_Error("evc_CueImage& %s::transform( const eim_Image& imageA, "
                      "evc_CueImage& outCueImageA ) const: outCueImageA '%s' "
                      "must be '%s'",
                      ebs_classOf<IdA>().nameE, cueImageA.pid().nameE,
                      cueImagePid().nameE);
    }
    // The cue image stays as it was for an image the FFT cannot take.
    egc_FFT2D::checkSize(imageA);
    auto& out = static_cast<CueImgA&>(cueImageA);
    out.init(imageA.width(), imageA.height(), gaborParamE);
    if (!readyE || frqE.imageWidthE != imageA.width()) {
      frqE.create(gaborParamE, imageA.width());
      readyE = true;
    }
    frqE.createFrqImage(imageA, frqImageE);
    for (int32 k = 0; k < frqE.kernelsE.size(); ++k) {
      frqE.rawTransform(k, frqImageE, rawE);
      static_cast<const Self&>(*this).upsampleStep(k, rawE, out);
    }
    arrangeAndNormalizeData(out);
  }

  // Each row's block from kernel-major (k x width + x) into jet-major
  // order, every jet scaled to unit length.
  void arrangeAndNormalizeData(CueImgA& cueImgA) const {
    const int32 w = cueImgA.widthE;
    const int32 k = cueImgA.arrE.jetSize();
    auto* data = cueImgA.arrE.arrE.arrPtrE;
    typedef typename std::remove_reference<decltype(*data)>::type Coef;
    std::vector<Coef> work(static_cast<size_t>(w) * k);
    for (int32 y = 0; y < cueImgA.heightE; ++y) {
      Coef* row = data + static_cast<int64>(y) * w * k;
      for (int32 j = 0; j < k; ++j) {
        for (int32 x = 0; x < w; ++x) work[static_cast<size_t>(x) * k + j] = row[j * w + x];
      }
      for (int32 x = 0; x < w; ++x) {
        Coef* jet = row + static_cast<int64>(x) * k;
        const Coef* src = work.data() + static_cast<size_t>(x) * k;
        float sum = 0.0f;
        for (int32 j = 0; j < k; ++j) {
          const float m = egc_internal::magnitude(src[j]);
          sum += m * m;
        }
        const float f = sum > 0.0f ? 1.0f / std::sqrt(sum) : 1.0f;
        for (int32 j = 0; j < k; ++j) {
          jet[j] = src[j];
          egc_internal::scale(jet[j], f);
        }
      }
    }
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    if (outA.text()) outA.write("gabor param = ");
    gaborParamE.write(outA);
    if (outA.text()) esm_endl(outA);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, true);
    if (inA.text()) inA.check("gabor param =");
    egc_GaborParam param;
    param.read(inA);
    gaborParam(param);
    return inA;
  }

 protected:
  void assignTrf(const egc_HomTrf& otherA) {
    if (&otherA == this) return;
    gaborParam(otherA.gaborParamE);
  }
};

class egc_APhHomTrf
    : public egc_HomTrf<egc_APhHomTrf, egc_APhHomCueImg, eim_AbsPhaseImage,
                        egc_APH_HOM_TRF_ID, egc_APH_HOM_CUE_IMG_ID> {
 public:
  egc_APhHomTrf() {}
  egc_APhHomTrf(const egc_APhHomTrf& trafoA) : ert_RefCounter(), egc_HomTrf() {
    operator=(trafoA);
  }
  explicit egc_APhHomTrf(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhHomTrf() override {}
  using egc_HomTrf::operator=;
  virtual egc_APhHomTrf& operator=(const egc_APhHomTrf& trafoA) {
    assignTrf(trafoA);
    return *this;
  }

  // Kernel kernelA's reduced response up-sampled into its rows of the cue
  // image: magnitudes bilinear, phases along the shorter arc with the
  // carrier kx x + ky (W - y) put back.
  void upsampleAndPhaseCorrection(int32 kernelA, const eim_AbsPhaseImage& rawImageA,
                                  ets_Float2DVec kOffsetA,
                                  egc_APhHomCueImg& cueImgA) const;
  void upsampleStep(int32 kernelA, const eim_AbsPhaseImage& rawImageA,
                    egc_APhHomCueImg& cueImgA) const {
    upsampleAndPhaseCorrection(kernelA, rawImageA, frqE.kernelsE[kernelA].kOffsetE,
                               cueImgA);
  }
};

class egc_AbsHomTrf
    : public egc_HomTrf<egc_AbsHomTrf, egc_AbsHomCueImg, eim_FloatImage,
                        egc_ABS_HOM_TRF_ID, egc_ABS_HOM_CUE_IMG_ID> {
 public:
  egc_AbsHomTrf() {}
  egc_AbsHomTrf(const egc_AbsHomTrf& trafoA) : ert_RefCounter(), egc_HomTrf() {
    operator=(trafoA);
  }
  explicit egc_AbsHomTrf(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsHomTrf() override {}
  using egc_HomTrf::operator=;
  virtual egc_AbsHomTrf& operator=(const egc_AbsHomTrf& trafoA) {
    assignTrf(trafoA);
    return *this;
  }

  // Kernel kernelA's reduced magnitudes, bilinear, into its rows.
  void upsample(int32 kernelA, const eim_FloatImage& rawImageA,
                egc_AbsHomCueImg& cueImgA) const;
  void upsampleStep(int32 kernelA, const eim_FloatImage& rawImageA,
                    egc_AbsHomCueImg& cueImgA) const {
    upsample(kernelA, rawImageA, cueImgA);
  }
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_HOMCUEIMG_H_
