#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L00TLD1X1FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L00TLD1X1FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// The pixels that differ from a template (word x: column x), as a fraction
// of the w x 32 pixels. Columns are read in blocks of four; a trailing
// partial block is not read.
class vbf_L00Tld1x1Ftr
    : public vbf_PatternFeature<vbf_L00Tld1x1Ftr, vbf_L00_TLD1X1_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L00Tld1x1Ftr, vbf_PatternFeature)

  int32 dataWords() const { return patchWidthE; }
  float activity(const uint32* patchA) const override;
  // Entry 32x + y per pixel; the height must be 32, the width a multiple
  // of 4; short arrays throw before anything changes.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L00TLD1X1FTR_H_
