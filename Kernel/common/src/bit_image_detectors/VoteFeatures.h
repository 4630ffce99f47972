#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_VOTEFEATURES_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_VOTEFEATURES_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// Features that score a bit patch by weighted votes: each comparison counts
// the bits in which part of the patch differs from its pattern, matches when
// that count is at most its threshold, and adds its weight when it matches,
// subtracts it when not. Reading checks that the arrays hold every
// comparison the score reads and, for the loose kinds, that every position
// lies inside the patch; a failed read changes nothing.

// Whole columns: comparison i compares patch column k with pattern word
// i * patch width + k over all 32 rows. tfc arr holds (threshold, weight)
// pairs, the weights in int16 units of the activity factor.
class vbf_CoverFeature
    : public ebs_Stored<vbf_CoverFeature, vbf_COVER_FEATURE_ID, vbf_Feature> {
 public:
  static constexpr int32 kVersion = 100;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_IntArr ptnArrE;
  ebs_ShortArr tfcArrE;
  float activityFactorE = 0;

  vbf_CoverFeature() {}
  vbf_CoverFeature(const vbf_CoverFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vbf_CoverFeature(const ebs_Object& objectA) { operator=(objectA); }
  virtual vbf_CoverFeature& operator=(const vbf_CoverFeature& featureA);
  using ebs_Stored::operator=;

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  float activity(const uint32* patchA) const override;
  // One comparison per weight: patchWidthA pattern words each, a threshold
  // and a real weight (L1-normalised, the largest magnitude made 32767
  // units). Arrays that disagree in length, and a height other than 32, are
  // refused.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_IntArr& ptnArrA,
              const ebs_ShortArr& thrArrA, const ebs_FloatArr& wgtArrA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Masked whole columns: comparison j holds a (mask, pattern) word pair per
// patch column, a threshold in thr arr and a real weight in ffc arr.
class vbf_FullFeature
    : public ebs_Stored<vbf_FullFeature, vbf_FULL_FEATURE_ID, vbf_Feature> {
 public:
  static constexpr int32 kVersion = 100;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_IntArr mpArrE;
  ebs_ShortArr thrArrE;
  ebs_FloatArr ffcArrE;

  vbf_FullFeature() {}
  vbf_FullFeature(const vbf_FullFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vbf_FullFeature(const ebs_Object& objectA) { operator=(objectA); }
  virtual vbf_FullFeature& operator=(const vbf_FullFeature& featureA);
  using ebs_Stored::operator=;

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  float activity(const uint32* patchA) const override;
  // Scales the weights to an L1 norm of 1 (all zero stays zero).
  void normalize();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The frame of the loose kinds: (position, threshold and pattern, weight)
// triples in data, the position's row in its high byte and column in its
// low byte, the threshold in the high byte of the second element over the
// 8-bit pattern. Self gives the compared byte of a patch at a position
// (byte()) and the columns it reads beyond the position's (kExtraColumns).
template <class Self, uint32 IdA>
class vbf_LooseFeature : public ebs_Stored<Self, IdA, vbf_Feature> {
 public:
  static constexpr int32 kVersion = 100;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_ShortArr dataE;
  float activityFactorE = 0;

  using ebs_Stored<Self, IdA, vbf_Feature>::operator=;
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  float activity(const uint32* patchA) const override;
  // One comparison per position (inside the patch: x + extra columns below
  // the width, y below 32) with its 8-bit pattern, threshold and real
  // weight; arrays that disagree in length are refused.
  void create(int32 patchWidthA, int32 patchHeightA,
              const ets_Int2DVecArr& posArrA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_FloatArr& wgtArrA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  void assignFrame(const Self& otherA) {
    patchWidthE = otherA.patchWidthE;
    patchHeightE = otherA.patchHeightE;
    dataE = otherA.dataE;
    activityFactorE = otherA.activityFactorE;
  }
  // Positions every score can read: column x + extra inside the patch,
  // row below 32.
  bool positionsFit() const;
};

// One column, 8 rows: rows y .. y + 7 of column x.
class vbf_Loose1x8Feature
    : public vbf_LooseFeature<vbf_Loose1x8Feature, vbf_LOOSE1X8_FEATURE_ID> {
 public:
  static constexpr int32 kExtraColumns = 0;
  vbf_Loose1x8Feature() {}
  vbf_Loose1x8Feature(const vbf_Loose1x8Feature& featureA)
      : ert_RefCounter(), vbf_LooseFeature() {
    operator=(featureA);
  }
  explicit vbf_Loose1x8Feature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  virtual vbf_Loose1x8Feature& operator=(const vbf_Loose1x8Feature& featureA) {
    if (this != &featureA) assignFrame(featureA);
    return *this;
  }
  using vbf_LooseFeature::operator=;
  static uint32 byte(const uint32* patchA, int32 xA, int32 yA) {
    return patchA[xA] >> yA;
  }
};

// Two columns, 4 rows: rows y .. y + 3 of column x in bits 0 .. 3 and of
// column x + 1 in bits 4 .. 7.
class vbf_Loose2x4Feature
    : public vbf_LooseFeature<vbf_Loose2x4Feature, vbf_LOOSE2X4_FEATURE_ID> {
 public:
  static constexpr int32 kExtraColumns = 1;
  vbf_Loose2x4Feature() {}
  vbf_Loose2x4Feature(const vbf_Loose2x4Feature& featureA)
      : ert_RefCounter(), vbf_LooseFeature() {
    operator=(featureA);
  }
  explicit vbf_Loose2x4Feature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  virtual vbf_Loose2x4Feature& operator=(const vbf_Loose2x4Feature& featureA) {
    if (this != &featureA) assignFrame(featureA);
    return *this;
  }
  using vbf_LooseFeature::operator=;
  static uint32 byte(const uint32* patchA, int32 xA, int32 yA) {
    return ((patchA[xA + 1] >> yA) << 4) | ((patchA[xA] >> yA) & 15);
  }
};

// Real weights as int16 units: L1-normalised, the largest magnitude made
// 32767 units (its value in factorA), clamped and rounded halves to even.
// Zero weights give the factor 0 and every unit 0.
std::vector<int32> vbf_weightUnits(const ebs_FloatArr& weightsA,
                                   float* factorA);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_VOTEFEATURES_H_
