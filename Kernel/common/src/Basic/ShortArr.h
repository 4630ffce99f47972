#ifndef KERNEL_COMMON_SRC_BASIC_SHORTARR_H_
#define KERNEL_COMMON_SRC_BASIC_SHORTARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// int16 array (class 13). Conversions keep the low 16 bits of the int32
// (truncated) value; its converting assignment takes ebs_ShortArr only.
class ebs_ShortArr
    : public ebs_TypedArr<int16, ebs_ShortArr, ebs_SHORT_ARR_ID, false> {
 public:
  ebs_ShortArr() {}
  explicit ebs_ShortArr(int32 sizeA) { size(sizeA, false); }
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_ShortArr(const ebs_Object& objectA);
  ~ebs_ShortArr() override {}

  using ebs_TypedArr::operator=;

  // One pass from the sums: (sqrSum - n * mean^2) / (n - 1), in float.
  float variance() const;
};

#endif  // KERNEL_COMMON_SRC_BASIC_SHORTARR_H_
