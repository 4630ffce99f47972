#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01CPT4X4FTR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01CPT4X4FTR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// 4 x 4 cells on a grid shifted by (x off, y off), each set when it holds 8
// or more set pixels; the selected cells that differ from their pattern are
// counted, as a fraction of the selected cells. The column walk starts at
// x off and wraps at the width; rows are taken from y off (modulo 32) on.
// Word pair t holds cell columns 4t .. 4t + 3: cell column 4t + i, cell row
// j at bit 4j + 3 - i; only complete sets of four cell columns score.
// The sizes and offsets are stored as int16.
class vbf_L01Cpt4x4Ftr
    : public vbf_PatternFeature<vbf_L01Cpt4x4Ftr, vbf_L01_CPT4X4_FTR_ID> {
 public:
  static const int32 kVersion = 100;
  static const char* const kLabels[3];

  int16 xOffE = 0;
  int16 yOffE = 0;

  VBF_PATTERN_CONSTRUCTORS(vbf_L01Cpt4x4Ftr, vbf_PatternFeature)
  // A new feature made by create.
  vbf_L01Cpt4x4Ftr(int32 patchWidthA, int32 patchHeightA, int32 xOffA,
                   int32 yOffA, const ebs_ByteArr& ptnArrA,
                   const ebs_IntArr& maskArrA) {
    create(patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, maskArrA);
  }
  virtual vbf_L01Cpt4x4Ftr& operator=(const vbf_L01Cpt4x4Ftr& featureA);

  int32 dataWords() const { return 2 * ((patchWidthE + 15) / 16); }
  bool validExtra() const {
    return patchWidthE == 0 || (xOffE >= 0 && xOffE < patchWidthE);
  }
  float activity(const uint32* patchA) const override;
  // Entry k: bit k mod 32 of word pair k / 32, patterns and mask. Sizes and
  // offsets keep their low 16 bits. A mask shorter than the patterns, more
  // entries than the pairs hold, or an offset outside the width throw
  // before anything changes.
  void create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
              const ebs_ByteArr& ptnArrA, const ebs_IntArr& maskArrA);

  void writeHead(esm_OutStream& outA) const;
  void readHead(esm_InStream& inA);
  void rawInitExtra() { xOffE = yOffE = 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L01CPT4X4FTR_H_
