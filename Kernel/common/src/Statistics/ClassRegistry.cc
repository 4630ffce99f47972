/*
 * Defines the statistics module's class table from EST_CLASS_LIST, and est_init, which registers
 * it once, after ets_init.
 */
#include "Kernel/common/src/Statistics/ClassRegistry.h"

#include "Kernel/common/src/Statistics/ICA.h"
#include "Kernel/common/src/Statistics/KalmanFilters.h"
#include "Kernel/common/src/Statistics/LDA.h"
#include "Kernel/common/src/Statistics/LinearEstimator.h"
#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Statistics/SVMTrain.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(est, EST_CLASS_LIST);

namespace {

bool estInitDoneG = false;

}  // namespace

void est_init() {
  if (estInitDoneG) return;
  // Set before the calls below, so a nested est_init returns at once.
  estInitDoneG = true;
  ets_init();
  est_classRegistryInit();
}
