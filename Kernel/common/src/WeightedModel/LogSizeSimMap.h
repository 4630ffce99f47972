#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_LOGSIZESIMMAP_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_LOGSIZESIMMAP_H_

#include "Kernel/common/src/WeightedModel/ModelSimMap.h"

// Shifts similarities by an offset o = a - b log10(n) that falls with the
// model size n (clamped to [1, cluster size cap]): t min <= x <= t max maps
// to x + o, and straight segments join (0, 0) to (t min, t min + o) and
// (t max, t max + o) to (1, 1). bwdMap inverts fwdMap for the same size.
//
// Stored form, short version header 1.00: a keyed block of "cluster size
// cap =", "a =", "b =", "t min =", "t max ="; binary the int32 and the four
// floats. Writing first runs checkConsistency(): a failing map writes
// nothing. Reading does not check.
class vmm_LogSizeSimMap
    : public ebs_Stored<vmm_LogSizeSimMap, vmm_LOG_SIZE_SIM_MAP_ID,
                        vmm_ModelSimMap> {
 public:
  int32 clusterSizeCapE = 1000;
  float aE = 1.0f;
  float bE = 0.0f;
  float tMinE = 0.0f;
  float tMaxE = 1.0f;

  vmm_LogSizeSimMap() {}
  vmm_LogSizeSimMap(const vmm_LogSizeSimMap&) = default;
  ~vmm_LogSizeSimMap() override {}
  using ebs_Stored::operator=;
  vmm_ModelSimMap& operator=(const vmm_ModelSimMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  virtual vmm_LogSizeSimMap& operator=(const vmm_LogSizeSimMap&) = default;

  double fwdMap(double simA, double sizeA) const override;
  double bwdMap(double simA, double sizeA) const override;
  // Throws ert_Error at the first failing test: cap < 1, b < 0, t max + a >
  // 1, a + t min - b log10(cap) < 0.
  void checkConsistency() const;

  esm_OutStream& write(esm_OutStream& outA) const override;
  using ebs_Object::write;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  double offset(double sizeA) const;
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_LOGSIZESIMMAP_H_
