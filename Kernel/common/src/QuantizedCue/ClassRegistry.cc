/*
 * Registers the library's classes, once per process, after the modules they build on. The class
 * headers are included here because the module definition expands the class list, so a class added
 * to that list needs its header here too.
 */
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/AddVecMap.h"
#include "Kernel/common/src/QuantizedCue/Fd2AbsVecMap.h"
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/Converter.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/CueCreator.h"
#include "Kernel/common/src/QuantizedCue/IdentityVecMap.h"
#include "Kernel/common/src/QuantizedCue/L2NormVecMap.h"
#include "Kernel/common/src/QuantizedCue/PairAvgVecMap.h"
#include "Kernel/common/src/QuantizedCue/PrjVecMap.h"
#include "Kernel/common/src/QuantizedCue/Quantizer.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/QuantizedCue/ScaleVecMap.h"
#include "Kernel/common/src/QuantizedCue/SubVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapArrChnVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapPrlArrVecMap.h"

EBS_DEFINE_CLASS_MODULE(vqc, VQC_CLASS_LIST);

namespace {

bool vqcInitDoneG = false;

}  // namespace

void vqc_init() {
  // The flag is set before the other modules are initialised, so a call that comes back here
  // during their setup returns at once instead of recursing. Registration comes last because the
  // listed parents, such as epi_Module and evc_Relator, belong to other modules.
  if (vqcInitDoneG) return;
  vqcInitDoneG = true;
  vbs_init();
  vfr_init();
  vpt_init();
  vop_init();
  vqc_classRegistryInit();
}
