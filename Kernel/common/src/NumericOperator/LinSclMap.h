#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_LINSCLMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_LINSCLMAP_H_

#include "Kernel/common/src/NumericOperator/Operator.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A linear score: vec . v + offs, for inputs of exactly vec's size.
//
// Stored form, short version header 1.00: a keyed block of "vec =" (the
// vector) and "offs ="; binary the vector and the float.
class vop_LinSclMap
    : public vop_Stored<vop_LinSclMap, vop_LIN_SCL_MAP_ID, ets_ScalarMap> {
 public:
  ets_FloatVec vecE;
  float offsE = 0.0f;

  vop_LinSclMap() {}
  vop_LinSclMap(const vop_LinSclMap&) = default;
  vop_LinSclMap& operator=(const vop_LinSclMap&) = default;
  using vop_Stored::operator=;

  float map(const ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_LINSCLMAP_H_
