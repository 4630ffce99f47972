#ifndef KERNEL_COMMON_SRC_BASIC_BYTEARR_H_
#define KERNEL_COMMON_SRC_BASIC_BYTEARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// uint8 array (class 3). Conversions keep the low 8 bits of the int32
// (truncated) value; its converting assignment takes ebs_ByteArr only.
class ebs_ByteArr
    : public ebs_TypedArr<uint8, ebs_ByteArr, ebs_BYTE_ARR_ID, false> {
 public:
  ebs_ByteArr() {}
  explicit ebs_ByteArr(int32 sizeA) { size(sizeA, false); }
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_ByteArr(const ebs_Object& objectA);
  ~ebs_ByteArr() override {}

  using ebs_TypedArr::operator=;
};

#endif  // KERNEL_COMMON_SRC_BASIC_BYTEARR_H_
