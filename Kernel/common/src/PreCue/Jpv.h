#ifndef KERNEL_COMMON_SRC_PRECUE_JPV_H_
#define KERNEL_COMMON_SRC_PRECUE_JPV_H_

#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/PreImage/JpvParam.h"

// The block codec of the compressed face crops and its parameters, the
// pre-image module's implementation under the pre-cue module's class ids.
typedef vpi_JpvParamOf<vpt_JPV_PARAM_ID> vpt_JpvParam;
typedef vpi_JpvOf<vpt_JPV_ID, vpt_JpvParam> vpt_Jpv;

#endif  // KERNEL_COMMON_SRC_PRECUE_JPV_H_
