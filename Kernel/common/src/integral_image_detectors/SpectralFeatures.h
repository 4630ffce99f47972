#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SPECTRALFEATURES_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SPECTRALFEATURES_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// Two features scoring a grey window through per-coefficient tables: the
// magnitudes of its Fourier transform, or the correlation coefficients of
// small byte templates with blocks of it. Each value v gives the bin
// nearest v * fac - thr (halves to even), clamped to 0 .. tbl size - 1.
// Both read the window row by row at the given row step, so a window in an
// image scores as the same bytes in a sample. Stored forms: bare version
// 1.00 and labelled fields; reading takes only arrays that fit (tbl size
// at least 1, template blocks inside the window).

// The Fourier magnitudes of a square window whose width is a power of two
// (at least 8): patch width x (patch height >> 1) of them.
class vpf_FourierFeature
    : public ebs_Stored<vpf_FourierFeature, vpf_FOURIER_FEATURE_ID,
                        vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_FloatArr facArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 tblSizeE = 0;

  vpf_FourierFeature() {}
  vpf_FourierFeature(const vpf_FourierFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_FourierFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_FourierFeature() override {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The stored fields; the transform and work images stay.
  virtual vpf_FourierFeature& operator=(const vpf_FourierFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // Every scale, offset and table entry 0.
  void init(int32 widthA, int32 heightA, int32 tblSizeA);
  void set(int32 indexA, float thrA, float facA, const ebs_FloatArr& tableA);
  // The number of magnitudes.
  int32 size() const { return patchWidthE * (patchHeightE >> 1); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  egc_FFT2D fftE;
  mutable eim_FloatImage workE;
  mutable eim_FloatImage magnitudeE;
  mutable std::vector<uint8> windowE;
};

// Byte templates of width x height at offsets of the window, each scored by
// its correlation coefficient with the block under it.
class vpf_GlpFeature
    : public ebs_Stored<vpf_GlpFeature, vpf_GLP_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_ByteArr ptcArrE;
  ebs_ShortArr idxArrE;
  ebs_FloatArr facArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  int32 widthE = 0;
  int32 heightE = 0;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 tblSizeE = 0;

  vpf_GlpFeature() {}
  vpf_GlpFeature(const vpf_GlpFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_GlpFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_GlpFeature() override {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vpf_GlpFeature& operator=(const vpf_GlpFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // The five sizes; the arrays stay.
  void init(int32 patchWidthA, int32 patchHeightA, int32 widthA, int32 heightA,
            int32 tblSizeA);
  // Appends a template at window offset offsetA: normalised to unit norm
  // and spread over the bytes 0..255 (all 0 for a constant template); its
  // scale is the norm times facA. A template of another size than width x
  // height, a table of another size than tbl size, or a block reaching out
  // of the window throw and change nothing.
  void add(int32 offsetA, const ebs_FloatArr& tmplA, float facA, float thrA,
           const ebs_FloatArr& tableA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Whether a width x height block at window offset offsetA lies inside the
  // window.
  bool blockInside(int32 offsetA) const;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SPECTRALFEATURES_H_
