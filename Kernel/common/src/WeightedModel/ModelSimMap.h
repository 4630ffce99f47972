#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_MODELSIMMAP_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_MODELSIMMAP_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"

// The last step of a model comparison: the raw similarity of a probe and a
// model of a given size to the reported score (fwdMap) and back (bwdMap).
// This base is the identity and is stored as its class header alone; any
// two model similarity maps compare equal.
class vmm_ModelSimMap : public ebs_Stored<vmm_ModelSimMap, vmm_MODEL_SIM_MAP_ID> {
 public:
  vmm_ModelSimMap() {}
  vmm_ModelSimMap(const vmm_ModelSimMap&) = default;
  ~vmm_ModelSimMap() override {}
  using ebs_Stored::operator=;
  virtual vmm_ModelSimMap& operator=(const vmm_ModelSimMap&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vmm_MODEL_SIM_MAP_ID);
  }
  using ebs_Object::operator!=;

  virtual double fwdMap(double simA, double sizeA) const;
  virtual double bwdMap(double simA, double sizeA) const;
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_MODELSIMMAP_H_
