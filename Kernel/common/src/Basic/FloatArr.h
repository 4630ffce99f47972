#ifndef KERNEL_COMMON_SRC_BASIC_FLOATARR_H_
#define KERNEL_COMMON_SRC_BASIC_FLOATARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// float array (class 7). Its converting assignment takes ebs_FloatArr (and
// derived classes) only; equality is within a relative tolerance of 1e-4.
class ebs_FloatArr
    : public ebs_TypedArr<float, ebs_FloatArr, ebs_FLOAT_ARR_ID, true> {
 public:
  ebs_FloatArr() {}
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_FloatArr(const ebs_Object& objectA);
  ~ebs_FloatArr() override {}

  using ebs_TypedArr::operator=;

  // percentile(0.5).
  float median() const { return percentile(0.5f); }
};

#endif  // KERNEL_COMMON_SRC_BASIC_FLOATARR_H_
