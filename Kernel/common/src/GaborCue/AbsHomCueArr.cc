/*
 * Fills magnitude-only jet arrays from other arrays: the typed assignment sizes the target with
 * the source's count and bank before copying magnitudes, and the generic one picks a typed
 * assignment by class id.
 */
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"

#include "Kernel/common/src/GaborCue/APhHomCueArr.h"

egc_AbsHomCueArr& egc_AbsHomCueArr::operator=(const egc_APhHomCueArr& arrA) {
  init(arrA.numberE, arrA.gaborParam());
  for (int32 i = 0; i < arrE.size(); ++i) arrE.arrPtrE[i] = arrA.arrE.arrPtrE[i].absE;
  return *this;
}

ebs_Object& egc_AbsHomCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<egc_AbsHomCueArr>(objectA, egc_ABS_HOM_CUE_ARR_ID)) {
    return operator=(*other);
  }
  if (const auto* other = as<egc_APhHomCueArr>(objectA, egc_APH_HOM_CUE_ARR_ID)) {
    return operator=(*other);
  }
  cannotConvert(objectA);
}
