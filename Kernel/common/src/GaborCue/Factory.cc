/*
 * Creates the transform object that fits a cue class and a precision, gives it the Gabor
 * parameters and returns it in an ebs_ObjectPtr. Precision 1 selects the HOM classes and 0 the PYR
 * classes.
 */
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/GaborCue/HomCueImg.h"
#include "Kernel/common/src/GaborCue/PyrCueImg.h"
#include "Kernel/common/src/Runtime/Error.h"

ebs_ObjectPtr egc_createTrafo(const ebs_ClassId& cueCidA,
                              const egc_GaborParam& gaborParamA,
                              int32 precisionA) {
  ebs_ObjectPtr ptr;
  if (cueCidA.is(egc_ABS_CUE_ID) && precisionA >= 0 && precisionA <= 2) {
    if (precisionA == 1) {
      ptr.create(ebs_classOf<egc_ABS_HOM_TRF_ID>());
      static_cast<egc_AbsHomTrf&>(*ptr).gaborParam(gaborParamA);
    } else {
      ptr.create(ebs_classOf<egc_ABS_PYR_TRF_ID>());
      auto& trf = static_cast<egc_AbsPyrTrf&>(*ptr);
      trf.gaborParam(gaborParamA);
      // Precisions 0 and 2 share this class and differ only in this flag.
      trf.subPixelE = precisionA == 2;
    }
    return ptr;
  }
  if (cueCidA.is(egc_APH_CUE_ID) && (precisionA == 0 || precisionA == 1)) {
    if (precisionA == 1) {
      ptr.create(ebs_classOf<egc_APH_HOM_TRF_ID>());
      static_cast<egc_APhHomTrf&>(*ptr).gaborParam(gaborParamA);
    } else {
      ptr.create(ebs_classOf<egc_APH_PYR_TRF_ID>());
      static_cast<egc_APhPyrTrf&>(*ptr).gaborParam(gaborParamA);
    }
    return ptr;
  }
  // Reached with a precision the branches above did not take, such as 3 or -1 for the ABS cue or 2
  // for the APH cue. Both cues then get the same class.
  if (cueCidA.is(egc_ABS_CUE_ID) || cueCidA.is(egc_APH_CUE_ID)) {
    ptr.create(ebs_classOf<egc_APH_SPC_TRF_ID>());
    static_cast<egc_APhSpcTrf&>(*ptr).gaborParamE = gaborParamA;
    return ptr;
  }
  // Any other cue class ends here, whatever the precision.
  throw ert_Error(
      "ebs_ObjectPtr egc_createTrafo( const ebs_ClassId& cueCidA, const "
      "egc_GaborParam& gaborParamA, int32 precisionA ): cannot create trfo "
      "object for cue '%s' ",
      cueCidA.nameE == nullptr ? "" : cueCidA.nameE);
}
