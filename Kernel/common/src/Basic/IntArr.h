#ifndef KERNEL_COMMON_SRC_BASIC_INTARR_H_
#define KERNEL_COMMON_SRC_BASIC_INTARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// int32 array (class 10). Converts from every numeric array; its converting
// assignment takes, in this order, ebs_IntArr, ebs_Int64Arr (low 32 bits),
// ebs_FloatArr, ebs_ByteArr and ebs_DoubleArr (truncation toward zero).
class ebs_IntArr
    : public ebs_TypedArr<int32, ebs_IntArr, ebs_INT_ARR_ID, true> {
 public:
  ebs_IntArr() {}
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_IntArr(const ebs_Object& objectA);
  ~ebs_IntArr() override {}

  using ebs_TypedArr::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_TypedArr::operator==;

  // Every element its index: 0..n-1 ascending, n-1..0 descending; other
  // directions change nothing.
  ebs_IntArr& init(ebs_SortDir dirA);
  using ebs_TypedArr::init;
  // a, a+1, ..., b (or downwards when b < a); a count beyond int32 throws
  // ert_RangeError.
  ebs_IntArr& create(int32 aA, int32 bA);
  // Float to int by conversion type; an unknown type throws before the
  // array is touched.
  ebs_IntArr& import(const ebs_FloatArr& arrA, ebs_FloatConvType typeA);
  ebs_IntArr& import(const ebs_DoubleArr& arrA, ebs_FloatConvType typeA);

  // Element 0 is ebs_random(seedA), element i ebs_random(element i - 1).
  ebs_IntArr& randomInit(int32 seedA);
  // The indices 0..nA-1 that do not occur in this array; a negative nA
  // throws ert_RangeError.
  ebs_IntArr complementedIndexArr(int32 nA) const;
  // result[this[i]] = i; throws unless this array is a permutation.
  ebs_IntArr invertedIndexArr() const;
  // Permutes the array by keys of the 31-bit generator; returns the last
  // generator value, the next seed.
  double shuffle(double seedA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_INTARR_H_
