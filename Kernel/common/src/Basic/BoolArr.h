#ifndef KERNEL_COMMON_SRC_BASIC_BOOLARR_H_
#define KERNEL_COMMON_SRC_BASIC_BOOLARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// bool array (class 2), one byte 0 or 1 an element. Its converting
// assignment takes ebs_BoolArr only.
class ebs_BoolArr
    : public ebs_TypedArr<bool, ebs_BoolArr, ebs_BOOL_ARR_ID, true> {
 public:
  ebs_BoolArr() {}
  explicit ebs_BoolArr(int32 sizeA) { size(sizeA, false); }
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_BoolArr(const ebs_Object& objectA);
  ~ebs_BoolArr() override {}

  using ebs_TypedArr::operator=;

  // Elements equal to valueA.
  int32 count(bool valueA) const;
};

#endif  // KERNEL_COMMON_SRC_BASIC_BOOLARR_H_
