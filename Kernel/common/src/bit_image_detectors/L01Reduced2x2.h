#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01REDUCED2X2_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01REDUCED2X2_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// The four 2 x 2 reductions: every cell of two columns and two rows becomes
// one bit (Rule::reduce of the four columns of a group: the left pair's
// cells in the even bits, the right pair's in the odd bits), and the
// selected reduced cells that differ from their pattern are counted, as a
// fraction of the selected cells. Group g (columns 4g .. 4g + 3) holds the
// pattern word 2g and the mask word 2g + 1; a trailing partial group is not
// read.
template <class Self, uint32 IdA, class Rule>
class vbf_L01Reduced2x2 : public vbf_PatternFeature<Self, IdA> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];
  using vbf_PatternFeature<Self, IdA>::operator=;
  using vbf_PatternFeature<Self, IdA>::patchWidthE;
  using vbf_PatternFeature<Self, IdA>::patchHeightE;
  using vbf_PatternFeature<Self, IdA>::dataArrE;
  using vbf_PatternFeature<Self, IdA>::activityFactorE;

  int32 dataWords() const { return 2 * (patchWidthE / 4); }
  float activity(const uint32* patchA) const override {
    const uint32* w = reinterpret_cast<const uint32*>(dataArrE.arrPtrE);
    uint32 count = 0;
    for (int32 g = 0; g < patchWidthE / 4; ++g) {
      const uint32* a = patchA + 4 * g;
      const uint32 reduced = Rule::reduce(a[0], a[1], a[2], a[3]);
      count += vbf_popCount((reduced ^ w[2 * g]) & w[2 * g + 1]);
    }
    return float(count) * activityFactorE;
  }
  // Entries 32g + b of patterns and mask for bit b of group g; the height
  // must be 32, the width a multiple of 4; short arrays throw before
  // anything changes.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_IntArr& maskArrA);
};

template <class Self, uint32 IdA, class Rule>
const char* const vbf_L01Reduced2x2<Self, IdA, Rule>::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};

template <class Self, uint32 IdA, class Rule>
void vbf_L01Reduced2x2<Self, IdA, Rule>::create(int32 patchWidthA,
                                                int32 patchHeightA,
                                                const ebs_ByteArr& ptnArrA,
                                                const ebs_IntArr& maskArrA) {
  const std::string signature =
      std::string("void ") + this->pid().nameE +
      "::create( int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& "
      "ptnArrA, const ebs_ByteArr& thrArrA )";
  vbf_checkTemplateSizes(signature.c_str(), patchWidthA, patchHeightA);
  const int32 groups = patchWidthA / 4;
  vbf_checkEntries(signature.c_str(), 32 * groups, ptnArrA.size(),
                   maskArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(2 * groups, false);
  int64 selected = 0;
  for (int32 g = 0; g < groups; ++g) {
    uint32 pattern = 0, mask = 0;
    for (int32 b = 0; b < 32; ++b) {
      if (ptnArrA[32 * g + b] != 0) pattern |= 1u << b;
      if (maskArrA[32 * g + b] != 0) mask |= 1u << b;
    }
    dataArrE[2 * g] = int32(pattern);
    dataArrE[2 * g + 1] = int32(mask);
  }
  for (int32 i = 0; i < maskArrA.size(); ++i) selected += maskArrA[i] != 0;
  activityFactorE = vbf_fractionFactor(selected);
}

// The reductions: "all four set", "a row of the cell set", "any set" and
// "at least two set".
struct vbf_RaaRule {
  static uint32 reduce(uint32 a0A, uint32 a1A, uint32 a2A, uint32 a3A) {
    const uint32 b = a0A & a1A, e = a2A & a3A;
    return ((b >> 1) & b & 0x55555555u) | ((e << 1) & e & 0xAAAAAAAAu);
  }
};
struct vbf_RaoRule {
  static uint32 reduce(uint32 a0A, uint32 a1A, uint32 a2A, uint32 a3A) {
    const uint32 b = a0A & a1A, e = a2A & a3A;
    return ((b | (b >> 1)) & 0x55555555u) | ((e | (e << 1)) & 0xAAAAAAAAu);
  }
};
struct vbf_RooRule {
  static uint32 reduce(uint32 a0A, uint32 a1A, uint32 a2A, uint32 a3A) {
    const uint32 b = a0A | a1A, e = a2A | a3A;
    return ((b | (b >> 1)) & 0x55555555u) | ((e | (e << 1)) & 0xAAAAAAAAu);
  }
};
struct vbf_SumRule {
  static uint32 reduce(uint32 a0A, uint32 a1A, uint32 a2A, uint32 a3A) {
    const uint32 x = a0A ^ a1A, n = a0A & a1A;
    const uint32 y = a2A ^ a3A, m = a2A & a3A;
    return ((n | ((x >> 1) & x) | (n >> 1)) & 0x55555555u) |
           ((m | ((y << 1) & y) | (m << 1)) & 0xAAAAAAAAu);
  }
};

#define VBF_L01_REDUCED_KIND(ClassA, IdA, RuleA)                          \
  class ClassA : public vbf_L01Reduced2x2<ClassA, IdA, RuleA> {           \
   public:                                                                \
    typedef vbf_L01Reduced2x2<ClassA, IdA, RuleA> Reduced;                \
    VBF_PATTERN_SCAFFOLD(ClassA, Reduced)                                 \
  }

VBF_L01_REDUCED_KIND(vbf_L01Raa2x2Ftr, vbf_L01_RAA2X2_FTR_ID, vbf_RaaRule);
VBF_L01_REDUCED_KIND(vbf_L01Rao2x2Ftr, vbf_L01_RAO2X2_FTR_ID, vbf_RaoRule);
VBF_L01_REDUCED_KIND(vbf_L01Roo2x2Ftr, vbf_L01_ROO2X2_FTR_ID, vbf_RooRule);
VBF_L01_REDUCED_KIND(vbf_L01Sum2x2Ftr, vbf_L01_SUM2X2_FTR_ID, vbf_SumRule);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01REDUCED2X2_H_
