#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04TLD2X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04TLD2X4FTR_H_

#include "Kernel/common/src/bit_image_detectors/I04Feature.h"

// Signed weights of the 2 x 4 tiles that agree with their pattern within
// their tolerance. Each group of eight columns holds 12 words (per tile
// column the two column patterns and the bias word) and eight tables, one
// per tile row (bit c of the index: tile column c). Version 1.00 data held
// the patterns and the bias words in two arrays; reading converts it.
class vbf_I04Tld2x4Ftr : public vbf_I04Feature<vbf_I04Tld2x4Ftr, vbf_I04_TLD2X4_FTR_ID> {
 public:
  static const int32 kVersion = 101;
  static const char* const kLabels[3];
  typedef vbf_I04Feature<vbf_I04Tld2x4Ftr, vbf_I04_TLD2X4_FTR_ID> I04;

  VBF_PATTERN_SCAFFOLD(vbf_I04Tld2x4Ftr, I04)

  int32 dataWords() const { return 12 * (patchWidthE / 8); }
  int32 tableEntries() const { return 128 * (patchWidthE / 8); }
  float activity(const uint32* patchA) const override;
  // Entries 32v + 8c + j of patterns (left column in bits 0 .. 3),
  // tolerances (at most 7) and weights.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA);

  void readBody(esm_InStream& inA, int32 versionA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04TLD2X4FTR_H_
