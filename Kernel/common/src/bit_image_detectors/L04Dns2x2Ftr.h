#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X2FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X2FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// 2 x 2 windows at every column and row offset; a window matches when all
// four pixels equal its pattern, and adds its 4-bit level plus the shift
// weight. Unit i (columns i, i + 1) holds 8 words: the complemented pattern
// of pixels (i, p), (i, p + 1), (i + 1, p), (i + 1, p + 1) for positions
// p = 0 .. H - 2, then the planes of the levels 8, 4, 2, 1.
class vbf_L04Dns2x2Ftr
    : public vbf_PatternFeature<vbf_L04Dns2x2Ftr, vbf_L04_DNS2X2_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  // What every match adds besides its level.
  float wShiftE = 0;

  VBF_PATTERN_CONSTRUCTORS(vbf_L04Dns2x2Ftr, vbf_PatternFeature)
  virtual vbf_L04Dns2x2Ftr& operator=(const vbf_L04Dns2x2Ftr& featureA);

  int32 dataWords() const { return 8 * units(); }
  float activity(const uint32* patchA) const override;
  // (W - 1)(H - 1) patterns (bits 0 to 3) and weights, unit by unit; the
  // smallest normalised weight becomes the shift. Short arrays throw before
  // anything changes.
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_FloatArr& ffcArrA);

  void writeExtra(esm_OutStream& outA) const;
  void readExtra(esm_InStream& inA);
  void rawInitExtra() { wShiftE = 0; }

 private:
  int32 units() const { return patchWidthE > 1 ? patchWidthE - 1 : 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L04DNS2X2FTR_H_
