#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_RANGEFLAGOP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_RANGEFLAGOP_H_

#include "Kernel/common/src/NumericOperator/Operator.h"

// A range gate: min <= x < max answers inside, anything else (NaN too) its
// negation.
//
// Stored form, short version header 1.00: text a keyed block of "min =",
// "max =" and "inside ="; read also as "inside <min> - <max>" or "outside
// <min> - <max>". Binary min, max, then inside.
class vop_RangeFlagOp
    : public vop_Stored<vop_RangeFlagOp, vop_RANGE_FLAG_OP_ID,
                        ets_FlagOperator> {
 public:
  float minE = 0.0f;
  float maxE = 0.0f;
  bool insideE = true;

  vop_RangeFlagOp() {}
  vop_RangeFlagOp(const vop_RangeFlagOp&) = default;
  vop_RangeFlagOp& operator=(const vop_RangeFlagOp&) = default;
  using vop_Stored::operator=;

  bool map(float xA) const override {
    return minE <= xA && xA < maxE ? insideE : !insideE;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_RANGEFLAGOP_H_
