#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_COMPACTRECTFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_COMPACTRECTFEATURE_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"

// The packed, integer-only form of a staged rectangle feature: rejection
// thresholds folded into the tables (a stage rejects when its running total
// turns negative), weights, offsets and tables scaled to int16, rectangles
// stored as (x, y, w, h) inside the window. Packed by assignment from a
// vpf_RectFeature; scores summed-area windows only.
//
// data: e (window multiplier scale), S (stages), then per stage n and its n
// classifiers, each r, r groups (x, y, w, h, weight), the offset and T table
// values. Integer sums wrap in 32 bits.
//
// Stored form: bare version 1.01, "patch width =  ", "patch height = ",
// "tbl size =     ", "data =         ", "act adjust =   ". Reading and
// scoring take only packings that fit: counts within the data, rectangles
// inside the window, T >= 1, at least one stage.
class vpf_CompactRectFeature
    : public ebs_Stored<vpf_CompactRectFeature, vpf_COMPACT_RECT_FEATURE_ID,
                        vpf_Feature> {
 public:
  static const int32 kVersion = 101;

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 tblSizeE = 0;
  ebs_ShortArr dataE;
  float actAdjustE = 0.0f;

  vpf_CompactRectFeature() {}
  vpf_CompactRectFeature(const vpf_CompactRectFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_CompactRectFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vpf_CompactRectFeature() override {}

  // A compact feature is copied, a rectangle feature packed.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vpf_CompactRectFeature& operator=(
      const vpf_CompactRectFeature& featureA);
  // Packs the feature. A feature that cannot be packed (a value out of
  // int16 range, no rejection stage, inconsistent arrays) throws and leaves
  // this one unchanged.
  virtual vpf_CompactRectFeature& operator=(const vpf_RectFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  float activity(const uint32* iPatchA, int32 iWidthA,
                 float invDevA) const override;
  // Not available: throws.
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  void rotateRight90() override;
  void rotateLeft90() override;
  void mirrorX() override;
  void mirrorY() override;
  // Drops the consistency mark after a direct change of the fields.
  void invalidate() const { checkedE = false; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Empty when data fits its layout and the window (or, with allowEmptyA,
  // is empty), else what is wrong.
  std::string fault(bool allowEmptyA) const;
  // Calls rectA(index of x in data) for every packed rectangle; data must
  // fit its layout.
  template <class F>
  void forEachRect(F rectA) const;
  template <class Map>
  void transformRects(const char* signatureA, Map mapA, bool turnA);

  mutable bool checkedE = false;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_COMPACTRECTFEATURE_H_
