#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_MODELSAMPLES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_MODELSAMPLES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/WeightedModel/WgtModel.h"
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"

// Models and managers for the tests of the model handles, made as the
// kernel makes them and handed over as the kernel's writer stores them.
namespace vtk_model_testing {

// A weighted model of table templates: key i of keysA holds a template of
// value valuesA[i] and wordsA[i] words (weight 1).
inline vmm_WgtModel tableModel(const std::vector<std::string>& keysA,
                               const std::vector<int32>& valuesA,
                               const std::vector<int32>& wordsA) {
  vmm_WgtModel model;
  for (size_t i = 0; i < keysA.size(); ++i) {
    const std::vector<uint32> t =
        e20_testing::tableTemplate(valuesA[i], wordsA[i]);
    model.set(ebs_String(keysA[i].c_str()), vcv_SdkCue(t.data(), true), 1.0);
  }
  return model;
}

// "a", "b" and "c": values 1, 2 and 3 of 4, 5 and 6 words.
inline vmm_WgtModel threeTemplates() {
  return tableModel({"a", "b", "c"}, {1, 2, 3}, {4, 5, 6});
}

// A weighted manager comparing through the table relator, with the given
// model size limit and reject target.
inline vmm_WgtModelManager tableManager(int32 maxSizeA = 100,
                                        float rejectTargetA = 0.8f) {
  vmm_WgtModelManager manager;
  manager.setRelator(vcv_SdkCueRelator(e20_TableRelator()));
  manager.setMaxModelSize(maxSizeA);
  manager.rejectTargetSimE = ebs_FloatObj(rejectTargetA);
  return manager;
}

// An object reference (objectA, or none) as the kernel's writer stores it.
inline std::string refBytes(const ebs_Object* objectA,
                            esm_IOType kindA = esm_IO_BINARY) {
  ebs_ObjectRef ref;
  if (objectA != nullptr) ref = *objectA;
  return kernel_testing::text(ref, kindA);
}

}  // namespace vtk_model_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_MODELSAMPLES_H_
