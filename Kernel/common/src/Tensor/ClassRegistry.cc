/*
 * Defines the tensor library's class table from ETS_CLASS_LIST and starts it up once. The basic
 * library goes first, because tensor classes name parents from it, such as ebs_Object.
 */
#include "Kernel/common/src/Tensor/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/CompactAlt.h"
#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/Tensor/SparseMat.h"
#include "Kernel/common/src/Tensor/Triangle.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

EBS_DEFINE_CLASS_MODULE(ets, ETS_CLASS_LIST);

namespace {

bool initDoneG = false;

}  // namespace

void ets_init() {
  if (initDoneG) return;
  // Set before the work, so a nested call returns at once instead of recursing.
  initDoneG = true;
  ebs_init();
  ets_classRegistryInit();
}
