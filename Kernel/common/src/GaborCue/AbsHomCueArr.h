#ifndef KERNEL_COMMON_SRC_GABORCUE_ABSHOMCUEARR_H_
#define KERNEL_COMMON_SRC_GABORCUE_ABSHOMCUEARR_H_

#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/HomCueArr.h"

// Magnitude-only jets of many points; takes the magnitudes of a
// magnitude-and-phase array by assignment.
class egc_AbsHomCueArr
    : public egc_HomCueArr<egc_AbsHomCueArr, egc_AbsCue, ebs_FloatArr,
                           egc_ABS_HOM_CUE_ARR_ID> {
 public:
  egc_AbsHomCueArr() {}
  egc_AbsHomCueArr(const egc_AbsHomCueArr& arrA)
      : ert_RefCounter(), egc_HomCueArr() {
    operator=(arrA);
  }
  explicit egc_AbsHomCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsHomCueArr() override {}
  using egc_HomCueArr::operator=;

  virtual egc_AbsHomCueArr& operator=(const egc_AbsHomCueArr& arrA) {
    assignArr(arrA);
    return *this;
  }
  // The bank, the count and the magnitudes; the phases are dropped.
  egc_AbsHomCueArr& operator=(const egc_APhHomCueArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_ABSHOMCUEARR_H_
