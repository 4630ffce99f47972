#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS3X3FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS3X3FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// 3 x 3 windows at every column and row offset, each matching when at most
// its threshold (0 .. 15) of the 9 pixels differ, and adding its 4-bit
// level. Unit i (columns i .. i + 2) holds 17 words: the pattern words of
// window bit 3c + r, four bias words (nibble p / 4 of word p mod 4 holds
// 15 - t), then the planes of the levels; positions 0 .. H - 3.
class vbf_L04Dns3x3Ftr
    : public vbf_PatternFeature<vbf_L04Dns3x3Ftr, vbf_L04_DNS3X3_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L04Dns3x3Ftr, vbf_PatternFeature)

  int32 dataWords() const { return 17 * units(); }
  float activity(const uint32* patchA) const override;
  // 30 (W - 2) patterns (bits 0 .. 8), thresholds (at most 15) and weights.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA);

 private:
  int32 units() const { return patchWidthE > 2 ? patchWidthE - 2 : 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS3X3FTR_H_
