/*
 * Declares the 64-bit integer array on top of the shared typed array template, adding conversion,
 * comparison with other objects, initialisation by sort direction and shuffling. The
 * using-declarations are needed because the overloads declared here would otherwise hide the
 * template's.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_INT64ARR_H_
#define KERNEL_COMMON_SRC_BASIC_INT64ARR_H_

#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// int64 array (class 35). Its converting assignment takes ebs_Int64Arr and
// ebs_IntArr (sign-extended).
class ebs_Int64Arr
    : public ebs_TypedArr<int64, ebs_Int64Arr, ebs_INT64_ARR_ID, false> {
 public:
  ebs_Int64Arr() {}
  using ebs_TypedArr::ebs_TypedArr;
  explicit ebs_Int64Arr(const ebs_Object& objectA);
  ~ebs_Int64Arr() override {}

  using ebs_TypedArr::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_TypedArr::operator==;

  ebs_Int64Arr& init(ebs_SortDir dirA);
  using ebs_TypedArr::init;
  double shuffle(double seedA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_INT64ARR_H_
