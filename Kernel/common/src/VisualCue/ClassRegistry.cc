/*
 * Defines the cue module's class table from EVC_CLASS_LIST and registers it on the first call of
 * evc_init. The class headers are included because the rows marked CLASS can be created.
 */
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ArrRelator.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/CueCollectionRelator.h"
#include "Kernel/common/src/VisualCue/CueGraph.h"
#include "Kernel/common/src/VisualCue/CueInfo.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/DispSimRelator.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/GraphImageRelator.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/ObjectCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

EBS_DEFINE_CLASS_MODULE(evc, EVC_CLASS_LIST);

namespace {

bool evcInitDoneG = false;

}  // namespace

void evc_init() {
  if (evcInitDoneG) return;
  // Set before the calls, so a nested evc_init returns at once. The image and graph modules go
  // first: the table names eim_PreImage as the base of evc_PreCue, for example.
  evcInitDoneG = true;
  eim_init();
  egp_init();
  evc_classRegistryInit();
}
