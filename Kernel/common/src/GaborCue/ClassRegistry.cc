/*
 * Defines the Gabor module's class table and the start-up call that registers it. egc_init first
 * runs the start-up calls of two other modules, then its own registration, and a flag makes
 * repeated calls return without doing anything.
 */
#include "Kernel/common/src/GaborCue/ClassRegistry.h"

#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/FrqKernel.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/GaborCue/HomCueImg.h"
#include "Kernel/common/src/GaborCue/NetCue.h"
#include "Kernel/common/src/GaborCue/NetIntegrator.h"
#include "Kernel/common/src/GaborCue/PyrCueImg.h"
#include "Kernel/common/src/GaborCue/SpcKernel.h"
#include "Kernel/common/src/GaborCue/SpcTrafo.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhBunchCue.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArrRelator.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "Kernel/common/src/GaborCue/DispGraphImageRelator.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/Net/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(egc, EGC_CLASS_LIST);

namespace {

bool egcInitDoneG = false;

}  // namespace

void egc_init() {
  if (egcInitDoneG) return;
  // Set before the calls below, so a nested call to egc_init from one of them returns at once.
  egcInitDoneG = true;
  evc_init();
  enn_init();
  egc_classRegistryInit();
}
