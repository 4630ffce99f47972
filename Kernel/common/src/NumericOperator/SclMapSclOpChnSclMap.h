#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SCLMAPSCLOPCHNSCLMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SCLMAPSCLOPCHNSCLMAP_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/NumericOperator/Operator.h"

// A scalar map followed by an optional scalar operator.
//
// Stored form, short version header 1.00: a keyed block of "scl map =" and
// "scl op =" (references; reading refuses objects of other kinds); binary
// the two references.
class vop_SclMapSclOpChnSclMap
    : public vop_Stored<vop_SclMapSclOpChnSclMap,
                        vop_SCL_MAP_SCL_OP_CHN_SCL_MAP_ID, ets_ScalarMap> {
 public:
  ebs_ObjectRef sclMapE;  // an ets_ScalarMap
  ebs_ObjectRef sclOpE;   // an ets_ScalarOperator, or empty

  vop_SclMapSclOpChnSclMap() {}
  // Clones of both stages.
  vop_SclMapSclOpChnSclMap(const ets_ScalarMap& mapA,
                           const ets_ScalarOperator& opA);
  vop_SclMapSclOpChnSclMap(const vop_SclMapSclOpChnSclMap&) = default;
  vop_SclMapSclOpChnSclMap& operator=(const vop_SclMapSclOpChnSclMap&) = default;
  using vop_Stored::operator=;

  // The operator of the map's value; without a map (or with objects of
  // other kinds) ert_Error.
  float map(const ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SCLMAPSCLOPCHNSCLMAP_H_
