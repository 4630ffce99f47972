#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_W16FEATURES_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_W16FEATURES_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// Dense windows of WindowA x WindowA pixels at every column (unit i covers
// columns i .. i + WindowA - 1) and every row offset p (rows p .. p +
// WindowA - 1, PositionsA of them), each matching when at most its
// threshold of the pixels differ from its pattern. Every position carries a
// signed int16 weight; the weights of the positions that do not match are
// summed, sum offs is subtracted and the activity factor scales the rest.
// ptn arr holds WindowA^2 words per unit (bit p of word k: pattern bit k,
// column-major, of position p), thr arr 4 bias words per unit (nibble p / 4
// of word p mod 4 holds 15 - threshold), ffc arr PositionsA weights per
// unit. Reading refuses arrays too short for the units the width gives.
template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
class vbf_W16Feature : public ebs_Stored<Self, IdA, vbf_Feature> {
 public:
  static constexpr int32 kVersion = 100;
  static constexpr int32 kPatternWords = WindowA * WindowA;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_IntArr ptnArrE;
  ebs_IntArr thrArrE;
  ebs_ShortArr ffcArrE;
  float activityFactorE = 0;
  int32 sumOffsE = 0;

  using ebs_Stored<Self, IdA, vbf_Feature>::operator=;
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  float activity(const uint32* patchA) const override;
  int32 units() const { return patchWidthE >= WindowA ? patchWidthE - WindowA + 1 : 0; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  void assignFrame(const Self& otherA);
  // The checks and the common steps of create: height 32, one pattern,
  // threshold (0 .. 15) and weight per unit and position, all before
  // anything changes; then patterns, bias words and the negated weight
  // levels (largest magnitude 32767; zero weights give 0). Returns f0, the
  // value of one level.
  float build(const char* signatureA, int32 patchWidthA, int32 patchHeightA,
              const ebs_ShortArr& ptnArrA, const ebs_ByteArr& thrArrA,
              const ebs_FloatArr& ffcArrA);
};

#define VBF_W16_CLASS(ClassA, IdA, WindowA, PositionsA)                      \
  class ClassA : public vbf_W16Feature<ClassA, IdA, WindowA, PositionsA> {   \
   public:                                                                  \
    ClassA() {}                                                             \
    ClassA(const ClassA& featureA) : ert_RefCounter(), vbf_W16Feature() {   \
      operator=(featureA);                                                  \
    }                                                                       \
    explicit ClassA(const ebs_Object& objectA) { operator=(objectA); }      \
    virtual ClassA& operator=(const ClassA& featureA) {                     \
      if (this != &featureA) assignFrame(featureA);                         \
      return *this;                                                         \
    }                                                                       \
    using vbf_W16Feature::operator=;                                        \
    void create(int32 patchWidthA, int32 patchHeightA,                      \
                const ebs_ShortArr& ptnArrA, const ebs_ByteArr& thrArrA,    \
                const ebs_FloatArr& ffcArrA);                               \
  }

// 3 x 3 windows, 30 positions; create sets sum offs to half the weight
// sum and the factor to 2 f0, so the score is the normalised weight of the
// matching positions less that of the others.
VBF_W16_CLASS(vbf_W16Dns3x3Ftr, vbf_W16_DNS3X3_FTR_ID, 3, 30);
// 4 x 4 windows, 29 positions; create keeps sum offs and sets the factor
// to f0 (models read from files carry their own).
VBF_W16_CLASS(vbf_W16Dns4x4Ftr, vbf_W16_DNS4X4_FTR_ID, 4, 29);

#undef VBF_W16_CLASS

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_W16FEATURES_H_
