#ifndef KERNEL_COMMON_SRC_GABORCUE_APHHOMCUEARR_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHHOMCUEARR_H_

#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/HomCueArr.h"

// Magnitude-and-phase jets of many points, one bank, one block.
class egc_APhHomCueArr
    : public egc_HomCueArr<egc_APhHomCueArr, egc_APhCue, ebs_AbsPhaseArr,
                           egc_APH_HOM_CUE_ARR_ID> {
 public:
  egc_APhHomCueArr() {}
  egc_APhHomCueArr(const egc_APhHomCueArr& arrA)
      : ert_RefCounter(), egc_HomCueArr() {
    operator=(arrA);
  }
  explicit egc_APhHomCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhHomCueArr() override {}
  using egc_HomCueArr::operator=;

  virtual egc_APhHomCueArr& operator=(const egc_APhHomCueArr& arrA) {
    assignArr(arrA);
    return *this;
  }
  // The jets of a compact array: magnitudes x 2^-14, phases as stored.
  egc_APhHomCueArr& operator=(const egc_APhCompactCueArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Releases the block; no jets remain.
  void free() override;
  // Takes paramA as the array's bank. An array holding jets keeps its
  // block, so a bank of another kernel count throws ert_RangeError there;
  // an empty one takes the bank's count as its jet size.
  void gaborParam(const egc_GaborParam& paramA);
  using egc_HomCueArr::gaborParam;
  // Views nA jets of the caller's dataA (nA x jet size coefficients, not
  // owned and never released here) in place of the array's own block.
  void setExternalData(int32 nA, ebs_AbsPhase* dataA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHHOMCUEARR_H_
