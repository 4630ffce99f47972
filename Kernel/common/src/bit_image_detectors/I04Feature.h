#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04FEATURE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04FEATURE_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// What the three I04 kinds share: a table of 16 signed 16-bit entries for
// every group of four cells, entry n being the sum of the four cells'
// weights, each added when bit b of n says the cell agrees and subtracted
// otherwise; the activity sums one entry per group. Stored after the data
// array as "table =           ". tableEntries() is the table size the
// kind's scoring reads; a read checks it.
template <class Self, uint32 IdA>
class vbf_I04Feature : public vbf_PatternFeature<Self, IdA> {
 public:
  using vbf_PatternFeature<Self, IdA>::operator=;
  ebs_ShortArr tableE;

  void writeExtra(esm_OutStream& outA) const {
    esm_writeAligned(outA, "table =           ", tableE);
  }
  void readExtra(esm_InStream& inA) { esm_readField(inA, "table", tableE); }
  bool validExtra() const {
    return tableE.size() >= static_cast<const Self*>(this)->tableEntries();
  }

 protected:
  void assignFrame(const Self& otherA) {
    vbf_PatternFeature<Self, IdA>::assignFrame(otherA);
    tableE = otherA.tableE;
  }
  // The groups of four cells of a table, in table order, as the indices of
  // their cells into the L1-normalised weights (-1: no cell).
  void buildTables(const ebs_FloatArr& weightsA,
                   const std::vector<int32>& cellsA);
};

// The tables of groups of four cells, given as four weight indices each
// (-1 for no cell), from the L1-normalised weights; returns the activity
// factor (the largest entry magnitude / 32767, 0 when every weight is 0).
float vbf_buildI04Tables(const ebs_FloatArr& weightsA,
                         const std::vector<int32>& cellsA, ebs_ShortArr& tableA);

template <class Self, uint32 IdA>
void vbf_I04Feature<Self, IdA>::buildTables(const ebs_FloatArr& weightsA,
                                            const std::vector<int32>& cellsA) {
  this->activityFactorE = vbf_buildI04Tables(weightsA, cellsA, tableE);
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_I04FEATURE_H_
