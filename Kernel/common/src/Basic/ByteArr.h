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
  ebs_ByteArr(const ebs_ByteArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_ByteArr(const ebs_IntArr& arrA);
  explicit ebs_ByteArr(const ebs_FloatArr& arrA);
  explicit ebs_ByteArr(const ebs_DoubleArr& arrA);
  explicit ebs_ByteArr(const ebs_ShortArr& arrA);
  explicit ebs_ByteArr(const ebs_Object& objectA);
  ~ebs_ByteArr() override {}

  ebs_ByteArr& operator=(const ebs_ByteArr& arrA);
  ebs_ByteArr& operator=(const ebs_IntArr& arrA);
  ebs_ByteArr& operator=(const ebs_FloatArr& arrA);
  ebs_ByteArr& operator=(const ebs_DoubleArr& arrA);
  ebs_ByteArr& operator=(const ebs_ShortArr& arrA);
  explicit ebs_ByteArr(const ebs_ComplexArr& arrA) { operator=(arrA); }
  explicit ebs_ByteArr(const ebs_AbsPhaseArr& arrA) { operator=(arrA); }
  ebs_ByteArr& operator=(const ebs_ComplexArr& arrA);
  ebs_ByteArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

#endif  // KERNEL_COMMON_SRC_BASIC_BYTEARR_H_
