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
  ebs_FloatArr(const ebs_FloatArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_FloatArr(const ebs_IntArr& arrA);
  explicit ebs_FloatArr(const ebs_DoubleArr& arrA);
  explicit ebs_FloatArr(const ebs_ShortArr& arrA);
  explicit ebs_FloatArr(const ebs_ByteArr& arrA);
  explicit ebs_FloatArr(const ebs_Object& objectA);
  ~ebs_FloatArr() override {}

  ebs_FloatArr& operator=(const ebs_FloatArr& arrA);
  ebs_FloatArr& operator=(const ebs_IntArr& arrA);
  ebs_FloatArr& operator=(const ebs_DoubleArr& arrA);
  ebs_FloatArr& operator=(const ebs_ShortArr& arrA);
  ebs_FloatArr& operator=(const ebs_ByteArr& arrA);
  explicit ebs_FloatArr(const ebs_ComplexArr& arrA) { operator=(arrA); }
  explicit ebs_FloatArr(const ebs_AbsPhaseArr& arrA) { operator=(arrA); }
  ebs_FloatArr& operator=(const ebs_ComplexArr& arrA);
  ebs_FloatArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // percentile(0.5).
  float median() const { return percentile(0.5f); }
};

#endif  // KERNEL_COMMON_SRC_BASIC_FLOATARR_H_
