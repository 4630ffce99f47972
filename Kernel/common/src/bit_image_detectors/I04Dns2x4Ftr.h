#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X4FTR_H_

#include "Kernel/common/src/bit_image_detectors/I04Feature.h"

// Signed weights of the 2 x 4 cells (top rows 0 .. h - 4) that agree with
// their pattern within their tolerance. Column pair i holds 12 words: the
// pattern pixels of rows y .. y + 3 of both columns and four bias words,
// and h / 4 tables.
class vbf_I04Dns2x4Ftr : public vbf_I04Feature<vbf_I04Dns2x4Ftr, vbf_I04_DNS2X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];
  typedef vbf_I04Feature<vbf_I04Dns2x4Ftr, vbf_I04_DNS2X4_FTR_ID> I04;

  VBF_PATTERN_SCAFFOLD(vbf_I04Dns2x4Ftr, I04)

  int32 dataWords() const { return 12 * pairs(); }
  int32 tableEntries() const { return pairs() * (patchHeightE / 4) * 16; }
  float activity(const uint32* patchA) const override;
  // Entries 29i + y of patterns, tolerances (at most 7) and weights.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA);

 private:
  int32 pairs() const { return patchWidthE > 1 ? patchWidthE - 1 : 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04DNS2X4FTR_H_
