#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_THRFLAGOP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_THRFLAGOP_H_

#include "Kernel/common/src/NumericOperator/Operator.h"

// A threshold gate: x > thr answers above, anything else (NaN too) its
// negation.
//
// Stored form, short version header 1.00: text a keyed block of "thr =" and
// "above ="; read also as "above <thr>" or "below <thr>". Binary thr, then
// above.
class vop_ThrFlagOp
    : public vop_Stored<vop_ThrFlagOp, vop_THR_FLAG_OP_ID, ets_FlagOperator> {
 public:
  float thrE = 0.0f;
  bool aboveE = true;

  vop_ThrFlagOp() {}
  vop_ThrFlagOp(const vop_ThrFlagOp&) = default;
  vop_ThrFlagOp& operator=(const vop_ThrFlagOp&) = default;
  using vop_Stored::operator=;

  bool map(float xA) const override { return xA > thrE ? aboveE : !aboveE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_THRFLAGOP_H_
