#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_MCLREGSCLMAP_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_MCLREGSCLMAP_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A clamped polynomial regression over a float vector: y is the input
// (after the optional pre map, an ets_VectorMap), each element y_i is
// raised to the powers 1 … order by repeated float multiplication, and the
// powers are weighted with vec[i * order + j - 1]; each product is rounded
// to float, the sum is kept in double. The answer is that sum plus map
// offs, optionally through the exponential, minus fix offs, clamped first
// to min out and then to max out. Equality is the scalar-map base's.
//
// Stored form 1.00: "pre map =", "order =", "vec =", "map offs =",
// "use exp =", "fix offs =", "min out =", "max out =", each label padded
// to eleven characters, all mandatory and in that order.
class vlf_MclRegSclMap
    : public ebs_Stored<vlf_MclRegSclMap, vlf_MCL_REG_SCL_MAP_ID, ets_ScalarMap> {
 public:
  ebs_ObjectRef preMapE;
  int32 orderE = 0;
  ets_FloatVec vecE;
  float mapOffsE = 0.0f;
  bool useExpE = false;
  float fixOffsE = 0.0f;
  float minOutE = 0.0f;
  float maxOutE = 0.0f;

  vlf_MclRegSclMap() {}
  vlf_MclRegSclMap(const vlf_MclRegSclMap& mapA) : ert_RefCounter(), ebs_Stored() {
    operator=(mapA);
  }
  explicit vlf_MclRegSclMap(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vlf_MclRegSclMap& operator=(const vlf_MclRegSclMap& mapA);
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }

  float map(const ets_FloatVec& inA) const override;
  // The weighted power sum of the (pre-mapped) input with coefficients
  // refA, which must hold order × n values. With an order of 0 or less
  // no coefficient is read and the sum is 0.
  float fPrd(const ets_FloatVec& inA, const ets_FloatVec& refA) const;
  // The power expansion y_0, y_0², …, y_0^order, y_1, … of the
  // (pre-mapped) input; empty for an order of 0 or less.
  void fMap(const ets_FloatVec& inA, ets_FloatVec& outA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The input after the pre map (which must be an ets_VectorMap).
  ets_FloatVec mapped(const ets_FloatVec& inA, const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_MCLREGSCLMAP_H_
