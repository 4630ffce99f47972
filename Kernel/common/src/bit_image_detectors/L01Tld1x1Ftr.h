#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD1X1FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD1X1FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// The pixels that differ from a template under a mask (words 2x and
// 2x + 1: template and mask of column x), as a fraction of the selected
// pixels. Columns are read in blocks of four.
class vbf_L01Tld1x1Ftr
    : public vbf_PatternFeature<vbf_L01Tld1x1Ftr, vbf_L01_TLD1X1_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L01Tld1x1Ftr, vbf_PatternFeature)

  int32 dataWords() const { return 2 * patchWidthE; }
  float activity(const uint32* patchA) const override;
  // Entries 32x + y of patterns and mask; as the L00 kind.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_IntArr& maskArrA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01TLD1X1FTR_H_
