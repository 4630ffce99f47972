#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD2X4FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// The selected 2 x 4 tiles that agree with their pattern within their
// tolerance, as a fraction of the selected tiles. Each group of 8 columns
// holds 13 words: the mask (tile (c, j) at bit 4j + c), then per tile
// column the two column patterns and the bias word.
class vbf_L01Tld2x4Ftr
    : public vbf_PatternFeature<vbf_L01Tld2x4Ftr, vbf_L01_TLD2X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L01Tld2x4Ftr, vbf_PatternFeature)

  int32 dataWords() const { return 13 * (patchWidthE / 8); }
  float activity(const uint32* patchA) const override;
  // Entries 32v + 8c + j of patterns (left column in bits 0 .. 3),
  // tolerances (at most 7) and mask.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_IntArr& maskArrA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD2X4FTR_H_
