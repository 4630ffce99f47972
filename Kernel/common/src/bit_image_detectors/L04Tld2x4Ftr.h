#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04TLD2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04TLD2X4FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// 2 x 4 tiles side by side, each matching when at most its threshold
// (0 .. 7) of the 8 pixels differ, and adding its 4-bit level. Each group
// of 8 columns holds 16 words: per tile column s (columns 2s, 2s + 1) the
// two column patterns and a bias word (nibble g holds 7 - t of the tile in
// rows 4g .. 4g + 3), then the planes of the levels with tile (s, g) at bit
// 4g + s. Only whole groups of 8 columns score.
class vbf_L04Tld2x4Ftr
    : public vbf_PatternFeature<vbf_L04Tld2x4Ftr, vbf_L04_TLD2X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L04Tld2x4Ftr, vbf_PatternFeature)

  int32 dataWords() const { return 16 * (patchWidthE / 8); }
  float activity(const uint32* patchA) const override;
  // 32 patterns (the tile's two columns in bits 0 .. 3 and 4 .. 7),
  // thresholds and weights per group, tile (s, g) at 32v + 8s + g; returns
  // twice the sum of the weights and, through sumOffsA, minus half the
  // largest score.
  float create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
               const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA,
               float* sumOffsA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04TLD2X4FTR_H_
