#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_LOGITSCLOP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_LOGITSCLOP_H_

#include "Kernel/common/src/NumericOperator/Operator.h"

// (1 - e^-y) / (1 + e^-y) = tanh(y / 2), in (-1, 1); the exponential never
// overflows.
double vop_logit(double yA);

// A logistic curve from min out (far below the centre) to max out (far
// above): min out + (max out - min out) / (1 + e^-(factor x + offset)).
//
// Stored form, short version header 1.00: text "factor =", "offset =", "min
// out =", "max out =" without braces, each optional when read (a missing one
// keeps its value); binary the four floats.
class vop_LogitSclOp
    : public vop_Stored<vop_LogitSclOp, vop_LOGIT_SCL_OP_ID,
                        ets_ScalarOperator> {
 public:
  float factorE = 1.0f;
  float offsetE = 0.0f;
  float minOutE = 0.0f;
  float maxOutE = 1.0f;

  vop_LogitSclOp() {}
  vop_LogitSclOp(float factorA, float offsetA, float minOutA, float maxOutA)
      : factorE(factorA), offsetE(offsetA), minOutE(minOutA), maxOutE(maxOutA) {}
  vop_LogitSclOp(const vop_LogitSclOp&) = default;
  vop_LogitSclOp& operator=(const vop_LogitSclOp&) = default;
  using vop_Stored::operator=;

  float map(float xA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_LOGITSCLOP_H_
