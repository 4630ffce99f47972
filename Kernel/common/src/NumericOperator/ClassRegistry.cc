/*
 * Defines the class registry of the numeric operator module and its start-up function. vop_init()
 * first initialises the libraries this module builds on and then registers the module's own
 * classes; a flag turns later calls into no-ops.
 */
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/AddVecMap.h"
#include "Kernel/common/src/NumericOperator/ExpansionVecMaps.h"
#include "Kernel/common/src/NumericOperator/Fd2AbsVecMap.h"
#include "Kernel/common/src/NumericOperator/Fourier32ImgVecMap.h"
#include "Kernel/common/src/NumericOperator/GraphMaps.h"
#include "Kernel/common/src/NumericOperator/IdentityVecMap.h"
#include "Kernel/common/src/NumericOperator/L2NormVecMap.h"
#include "Kernel/common/src/NumericOperator/LinInterpSclOp.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/NumericOperator/PairAvgVecMap.h"
#include "Kernel/common/src/NumericOperator/PrjVecMap.h"
#include "Kernel/common/src/NumericOperator/RangeFlagOp.h"
#include "Kernel/common/src/NumericOperator/ScaleVecMap.h"
#include "Kernel/common/src/NumericOperator/SclMapSclOpChnSclMap.h"
#include "Kernel/common/src/NumericOperator/ScriptSclOp.h"
#include "Kernel/common/src/NumericOperator/SubVecMap.h"
#include "Kernel/common/src/NumericOperator/ThrFlagOp.h"
#include "Kernel/common/src/NumericOperator/VecMapArrChnVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapPrlArrVecMap.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vop, VOP_CLASS_LIST);

namespace {

// Goes from false to true once and is not reset, so the set-up runs at most once per process.
bool vopInitDoneG = false;

}  // namespace

void vop_init() {
  if (vopInitDoneG) return;
  // Set before the calls below, so that a call coming back to vop_init() from one of them returns
  // at once and does not recurse.
  vopInitDoneG = true;
  vbs_init();
  ets_init();
  // The image and graph libraries hold the parents of the image vector map,
  // the spatial map and the graph operator rows.
  eim_init();
  egp_init();
  // Runs last, when the libraries holding the parent classes have been initialised.
  vop_classRegistryInit();
}
