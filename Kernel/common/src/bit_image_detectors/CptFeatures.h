#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CPTFEATURES_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CPTFEATURES_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// Compact cells: the patch reduced to a grid of square cells (set when
// about half their pixels are set), the grid starting at column x off (the
// columns wrap around) and row y off (modulo 32; rows from 32 on are
// unset), compared with a stored cell pattern; every differing cell adds
// its 4-bit level. The head stores patch width, patch height, x off and y
// off as int16. Reading refuses a width that the grid cannot use (above 32
// for 6 x 6 cells) and an x off outside the width.
template <class Self, uint32 IdA>
class vbf_CptFeature : public vbf_PatternFeature<Self, IdA> {
 public:
  static constexpr int32 kVersion = 100;
  int32 xOffE = 0;
  int32 yOffE = 0;
  using vbf_PatternFeature<Self, IdA>::operator=;

  void writeHead(esm_OutStream& outA) const;
  void readHead(esm_InStream& inA);
  void rawInitExtra() { xOffE = yOffE = 0; }
  bool validExtra() const;
  // One pattern byte (non-zero: set) and one non-negative weight per cell
  // entry in bit order; the weights are L1-normalised and made levels with
  // the largest 15 (zero weights give factor and levels 0). Arrays of
  // different lengths, more entries than the grid has cells, negative
  // weights and an x off outside the width are refused before anything
  // changes.
  void create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
              const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA);

 protected:
  void assignCells(const Self& otherA) {
    this->assignFrame(otherA);
    xOffE = otherA.xOffE;
    yOffE = otherA.yOffE;
  }
  // The column of cell column jA's pixel column kA.
  int32 column(int32 cellSizeA, int32 jA, int32 kA) const {
    return (xOffE + cellSizeA * jA + kA) % this->patchWidthE;
  }
  int32 shift() const { return ((yOffE % 32) + 32) % 32; }
};

#define VBF_CPT_CLASS(ClassA, IdA)                                          \
  class ClassA : public vbf_CptFeature<ClassA, IdA> {                       \
   public:                                                                 \
    static const char* const kLabels[3];                                   \
    static const char* const kCreateSignature;                             \
    VBF_PATTERN_CONSTRUCTORS(ClassA, vbf_CptFeature)                       \
    ClassA(int32 patchWidthA, int32 patchHeightA, int32 xOffA,             \
           int32 yOffA, const ebs_ByteArr& ptnArrA,                        \
           const ebs_FloatArr& wgtArrA) {                                  \
      create(patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, wgtArrA);   \
    }                                                                      \
    virtual ClassA& operator=(const ClassA& featureA) {                    \
      if (this != &featureA) assignCells(featureA);                        \
      return *this;                                                        \
    }                                                                      \
    int32 dataWords() const;                                               \
    int32 cells() const;                                                   \
    int32 maxWidth() const;                                                \
    float activity(const uint32* patchA) const override;                   \
  }

// 4 x 4 cells (8 of 16 pixels set a cell); cell columns grouped by four,
// each group scored with its 5 words (pattern, planes 8, 4, 2, 1); a last
// group of fewer than four cell columns is not scored.
VBF_CPT_CLASS(vbf_L04Cpt4x4Ftr, vbf_L04_CPT4X4_FTR_ID);
// 6 x 6 cells (19 of 36 pixels in cell rows 0, 2, 4, 18 in rows 1, 3), at
// most 5 x 5 cells in one word; patches at most 32 columns wide.
VBF_CPT_CLASS(vbf_L04Cpt6x6Ftr, vbf_L04_CPT6X6_FTR_ID);

#undef VBF_CPT_CLASS

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CPTFEATURES_H_
