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
  ebs_ShortArr(const ebs_ShortArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_ShortArr(const ebs_IntArr& arrA);
  explicit ebs_ShortArr(const ebs_FloatArr& arrA);
  explicit ebs_ShortArr(const ebs_DoubleArr& arrA);
  explicit ebs_ShortArr(const ebs_ByteArr& arrA);
  explicit ebs_ShortArr(const ebs_Object& objectA);
  ~ebs_ShortArr() override {}

  ebs_ShortArr& operator=(const ebs_ShortArr& arrA);
  ebs_ShortArr& operator=(const ebs_IntArr& arrA);
  ebs_ShortArr& operator=(const ebs_FloatArr& arrA);
  ebs_ShortArr& operator=(const ebs_DoubleArr& arrA);
  ebs_ShortArr& operator=(const ebs_ByteArr& arrA);
  explicit ebs_ShortArr(const ebs_ComplexArr& arrA) { operator=(arrA); }
  explicit ebs_ShortArr(const ebs_AbsPhaseArr& arrA) { operator=(arrA); }
  ebs_ShortArr& operator=(const ebs_ComplexArr& arrA);
  ebs_ShortArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // One pass from the sums: (sqrSum - n * mean^2) / (n - 1), in float.
  float variance() const;
};

#endif  // KERNEL_COMMON_SRC_BASIC_SHORTARR_H_
