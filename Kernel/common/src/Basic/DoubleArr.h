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
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_DoubleArr(const ebs_Object& objectA);
  ~ebs_DoubleArr() override {}

  using ebs_TypedArr::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

#endif  // KERNEL_COMMON_SRC_BASIC_DOUBLEARR_H_
