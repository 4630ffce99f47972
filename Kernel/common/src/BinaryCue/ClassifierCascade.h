#ifndef KERNEL_COMMON_SRC_BINARYCUE_CLASSIFIERCASCADE_H_
#define KERNEL_COMMON_SRC_BINARYCUE_CLASSIFIERCASCADE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

// A scalar map of stages, each a linear classifier (an ets_FloatVec: its
// dot product with the input) or a scalar map, with a lower and an upper
// threshold. The first stage whose value b falls below its lower threshold
// rejects: (b - lt) / 4 - 0.5; the first that rises above its upper one
// accepts: (b - ut) / 4 + 0.5; a vector no stage decides gets the mean of
// (b - lt) / (ut - lt) over the stages, minus 0.5 (a stage whose equal
// thresholds equal its value adds 0.5). No stages give 0. Registered under
// ebs_Object, although it is a scalar map.
//
// Stored form: short version header 1.00, "cl arr = " (an ebs_ObjectArr),
// "ut arr = ", "lt arr = " (ebs_FloatArr); binary the same in order. A
// stored cascade with fewer thresholds than stages, or a stage that is
// neither a float vector nor a scalar map, is refused.
class vfh_ClassifierCascade
    : public ebs_Stored<vfh_ClassifierCascade, vfh_CLASSIFIER_CASCADE_ID, ets_ScalarMap> {
 public:
  ebs_ObjectArr clArrE;
  ebs_FloatArr utArrE;
  ebs_FloatArr ltArrE;

  vfh_ClassifierCascade() {}
  vfh_ClassifierCascade(const vfh_ClassifierCascade& cascadeA) : ert_RefCounter(), ebs_Stored() {
    operator=(cascadeA);
  }
  explicit vfh_ClassifierCascade(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_ClassifierCascade() override {}
  using ebs_Stored::operator=;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_CLASSIFIER_CASCADE_ID);
  }
  // The stages are cloned.
  virtual vfh_ClassifierCascade& operator=(const vfh_ClassifierCascade& cascadeA);
  void free() override {}

  // A stage of another class, or one without thresholds, throws (a cascade
  // built in code can hold one; a stored one cannot).
  float map(const ets_FloatVec& vecA) const override;
  // Appends a clone of objectA as the last stage, with its thresholds.
  void add(const ebs_Object& objectA, float lowerA, float upperA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_CLASSIFIERCASCADE_H_
