#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PIXELFEATURES_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PIXELFEATURES_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// Three features scoring a grey window pixel by pixel from the normalised
// values v = (p - avg) invDev. All read the window row by row at the given
// row step, so a window inside a wider image scores as the same bytes in a
// sample. Stored forms: bare version 1.00 and labelled fields; reading
// takes only arrays that fit the window (and, for NDP, h size >= 1).

// A weighted vote: +wgt[i] when thr[i] < v_i, else -wgt[i].
class vpf_PixelFeature
    : public ebs_Stored<vpf_PixelFeature, vpf_PIXEL_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_FloatArr thrArrE;
  ebs_FloatArr wgtArrE;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;

  vpf_PixelFeature() {}
  vpf_PixelFeature(const vpf_PixelFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_PixelFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_PixelFeature() override {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vpf_PixelFeature& operator=(const vpf_PixelFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // widthA x heightA pixels, every threshold and weight 0.
  void init(int32 widthA, int32 heightA);
  void set(int32 indexA, float thrA, float wgtA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A table per pixel: bin = nearest integer to (v - thr) fac (halves to
// even) as int16, clamped to 0 .. h size - 1.
class vpf_NdpFeature
    : public ebs_Stored<vpf_NdpFeature, vpf_NDP_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  int32 hSizeE = 0;
  float thrE = 0.0f;
  float facE = 0.0f;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_FloatArr wgtArrE;

  vpf_NdpFeature() {}
  vpf_NdpFeature(const vpf_NdpFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_NdpFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_NdpFeature() override {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vpf_NdpFeature& operator=(const vpf_NdpFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // Every table entry 0.
  void init(int32 widthA, int32 heightA, int32 hSizeA, float thrA, float facA);
  // The first h size values of tableA as pixel indexA's table.
  void set(int32 indexA, const ebs_FloatArr& tableA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The window's correlation with a byte-quantised weight image in units of
// its deviation, squashed: post fac * vpf_logit(x - thr).
class vpf_LogisticFeature
    : public ebs_Stored<vpf_LogisticFeature, vpf_LOGISTIC_FEATURE_ID,
                        vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_ByteArr dataE;
  float ffcE = 0.0f;
  float sumE = 0.0f;
  float thrE = 0.0f;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float postFacE = 1.0f;

  vpf_LogisticFeature() {}
  vpf_LogisticFeature(ets_FloatVec& weightsA, float thrA, float postFacA,
                      int32 widthA, int32 heightA) {
    create(weightsA, thrA, postFacA, widthA, heightA);
  }
  vpf_LogisticFeature(const vpf_LogisticFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_LogisticFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vpf_LogisticFeature() override {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vpf_LogisticFeature& operator=(const vpf_LogisticFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // The weights quantised to bytes above the smallest (256 steps over the
  // range, the top clamped to 255). A constant vector gives all bytes 0,
  // ffc 0 and sum 0. A vector of another size than widthA * heightA throws
  // and changes nothing.
  void create(ets_FloatVec& weightsA, float thrA, float postFacA, int32 widthA,
              int32 heightA);
  // The weight bytes as a grey BMP file.
  void writeImage(const char* fileA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PIXELFEATURES_H_
