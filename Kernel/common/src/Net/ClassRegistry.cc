/*
 * Defines the neural-net class table and registers it once, after the tensor module it builds on.
 */
#include "Kernel/common/src/Net/ClassRegistry.h"

#include "Kernel/common/src/Net/BoostedClassifier.h"
#include "Kernel/common/src/Net/FastMlpNet.h"
#include "Kernel/common/src/Net/LearnParam.h"
#include "Kernel/common/src/Net/MlpNet.h"
#include "Kernel/common/src/Net/TrainParam.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(enn, ENN_CLASS_LIST);

namespace {

bool ennInitDoneG = false;

}  // namespace

void enn_init() {
  if (ennInitDoneG) return;
  // Set before the calls, so a nested call returns at once.
  ennInitDoneG = true;
  ets_init();
  enn_classRegistryInit();
}
