#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01DNS2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01DNS2X4FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// The selected 2 x 4 cells (every column pair, top rows 0 .. h - 4) that
// agree with their pattern within their tolerance, as a fraction of the
// selected cells. Column pair i holds 13 words: the pattern pixels of rows
// y .. y + 3 of both columns, the mask, four bias words. The count runs in
// byte lanes, so the width is at most 32.
class vbf_L01Dns2x4Ftr
    : public vbf_PatternFeature<vbf_L01Dns2x4Ftr, vbf_L01_DNS2X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  VBF_PATTERN_SCAFFOLD(vbf_L01Dns2x4Ftr, vbf_PatternFeature)

  int32 dataWords() const { return patchWidthE > 1 ? 13 * (patchWidthE - 1) : 0; }
  // Byte lanes hold the count of at most 31 column pairs.
  bool validExtra() const { return patchWidthE <= 32; }
  float activity(const uint32* patchA) const override;
  // Entries 29i + y of patterns, tolerances (at most 7) and mask.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_IntArr& maskArrA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01DNS2X4FTR_H_
