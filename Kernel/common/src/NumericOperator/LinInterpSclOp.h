#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_LININTERPSCLOP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_LININTERPSCLOP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/NumericOperator/Operator.h"

// Piecewise-linear interpolation through (key, value) points, keys
// ascending, constant beyond the first and the last key (0 without points).
//
// Stored form, short version header 1.00: text "size = n" and n lines "key
// --> value"; read also as "{", key --> value triples, "}". Binary the keys
// and the values as float arrays. Every read ends with checkConsistency();
// a failing check leaves the points as read.
class vop_LinInterpSclOp
    : public vop_Stored<vop_LinInterpSclOp, vop_LIN_INTERP_SCL_OP_ID,
                        ets_ScalarOperator> {
 public:
  ebs_FloatArr keysE;
  ebs_FloatArr valuesE;

  vop_LinInterpSclOp() {}
  // Keys and values as given (unsorted keys stay allowed); arrays of
  // different sizes throw the size mismatch error.
  vop_LinInterpSclOp(const ebs_FloatArr& keysA, const ebs_FloatArr& valuesA);
  vop_LinInterpSclOp(const vop_LinInterpSclOp&) = default;
  vop_LinInterpSclOp& operator=(const vop_LinInterpSclOp&) = default;
  using vop_Stored::operator=;

  // Arrays of different sizes or a key above its successor throw ert_Error.
  void checkConsistency() const;
  // Sorts the points by key.
  void finalize();
  float map(float xA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_LININTERPSCLOP_H_
