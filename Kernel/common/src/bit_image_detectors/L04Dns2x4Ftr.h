#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X4FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// 2 x 4 windows (2 columns, 4 rows) at every column and row offset, each
// matching when at most its threshold (0 .. 7) of the 8 pixels differ, and
// adding its 4-bit level. Unit i (columns i, i + 1) holds 16 words: the
// pattern words of window bit 4c + r, four bias words (nibble p / 4 of word
// p mod 4 holds 7 - t of position p), then the planes of the levels 8, 4,
// 2, 1; positions 0 .. H - 4.
class vbf_L04Dns2x4Ftr
    : public vbf_PatternFeature<vbf_L04Dns2x4Ftr, vbf_L04_DNS2X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L04Dns2x4Ftr, vbf_PatternFeature)

  int32 dataWords() const { return 16 * units(); }
  float activity(const uint32* patchA) const override;
  // 29 (W - 1) patterns, thresholds and non-negative weights, unit by unit;
  // returns twice the sum of the weights (2 for none) and, through
  // sumOffsA, minus half the largest score.
  float create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
               const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA,
               float* sumOffsA);

 private:
  int32 units() const { return patchWidthE > 1 ? patchWidthE - 1 : 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X4FTR_H_
