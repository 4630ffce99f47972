#ifndef KERNEL_COMMON_SRC_BASIC_DOUBLEARR_H_
#define KERNEL_COMMON_SRC_BASIC_DOUBLEARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// double array (class 6). Its converting assignment takes, in this order,
// ebs_DoubleArr, ebs_FloatArr, ebs_ByteArr and ebs_IntArr.
class ebs_DoubleArr
    : public ebs_TypedArr<double, ebs_DoubleArr, ebs_DOUBLE_ARR_ID, false> {
 public:
  ebs_DoubleArr() {}
  explicit ebs_DoubleArr(int32 sizeA) { size(sizeA, false); }
  ebs_DoubleArr(const ebs_DoubleArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_DoubleArr(const ebs_IntArr& arrA);
  explicit ebs_DoubleArr(const ebs_FloatArr& arrA);
  explicit ebs_DoubleArr(const ebs_ByteArr& arrA);
  explicit ebs_DoubleArr(const ebs_Object& objectA);
  ~ebs_DoubleArr() override {}

  ebs_DoubleArr& operator=(const ebs_DoubleArr& arrA);
  ebs_DoubleArr& operator=(const ebs_IntArr& arrA);
  ebs_DoubleArr& operator=(const ebs_FloatArr& arrA);
  ebs_DoubleArr& operator=(const ebs_ByteArr& arrA);
  explicit ebs_DoubleArr(const ebs_ComplexArr& arrA) { operator=(arrA); }
  explicit ebs_DoubleArr(const ebs_AbsPhaseArr& arrA) { operator=(arrA); }
  ebs_DoubleArr& operator=(const ebs_ComplexArr& arrA);
  ebs_DoubleArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

#endif  // KERNEL_COMMON_SRC_BASIC_DOUBLEARR_H_
