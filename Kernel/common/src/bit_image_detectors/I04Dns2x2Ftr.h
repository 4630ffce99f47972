#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X2FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X2FTR_H_

#include "Kernel/common/src/bit_image_detectors/I04Feature.h"

// Signed weights of the 2 x 2 cells (top-left pixel (i, y), y = 0 .. h - 2)
// that equal their pattern. Column pair i holds 4 complemented pattern
// words (pixels (i, y), (i, y + 1), (i + 1, y), (i + 1, y + 1)) and h / 4
// tables, one per four top rows.
class vbf_I04Dns2x2Ftr : public vbf_I04Feature<vbf_I04Dns2x2Ftr, vbf_I04_DNS2X2_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];
  typedef vbf_I04Feature<vbf_I04Dns2x2Ftr, vbf_I04_DNS2X2_FTR_ID> I04;

  VBF_PATTERN_SCAFFOLD(vbf_I04Dns2x2Ftr, I04)

  int32 dataWords() const { return 4 * pairs(); }
  int32 tableEntries() const { return pairs() * (patchHeightE / 4) * 16; }
  float activity(const uint32* patchA) const override;
  // (W - 1)(H - 1) patterns and (W - 1)(4 (H / 4) - 1) weights, column pair
  // by column pair; returns the sum of the absolute weights (1 for none).
  // A height outside 1 .. 32 or short arrays throw before any change.
  float create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
               const ebs_FloatArr& ffcArrA);

 private:
  int32 pairs() const { return patchWidthE > 1 ? patchWidthE - 1 : 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X2FTR_H_
