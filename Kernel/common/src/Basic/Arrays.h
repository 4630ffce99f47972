#ifndef KERNEL_COMMON_SRC_BASIC_ARRAYS_H_
#define KERNEL_COMMON_SRC_BASIC_ARRAYS_H_

// Every typed array of the base library.
#include "Kernel/common/src/Basic/BoolArr.h"
#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/DoubleArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Int64Arr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"

// Sorting wrappers: the whole array, or the inclusive range first..last
// (ranges outside the array throw ert_RangeError).
#define EBS_SORT_WRAPPERS(ClassA)                                         \
  void ebs_sortAscend(ClassA& arrA);                                      \
  void ebs_sortDescend(ClassA& arrA);                                     \
  void ebs_sortAscend(ClassA& arrA, int32 firstA, int32 lastA);           \
  void ebs_sortDescend(ClassA& arrA, int32 firstA, int32 lastA);
EBS_SORT_WRAPPERS(ebs_IntArr)
EBS_SORT_WRAPPERS(ebs_FloatArr)
EBS_SORT_WRAPPERS(ebs_DoubleArr)
EBS_SORT_WRAPPERS(ebs_ShortArr)
EBS_SORT_WRAPPERS(ebs_ByteArr)
EBS_SORT_WRAPPERS(ebs_Int64Arr)
#undef EBS_SORT_WRAPPERS
// Paired ascending sorts carrying an index list.
void ebs_sortAscend(ebs_FloatArr& arrA, ebs_IntArr& indexArrA, int32 firstA,
                    int32 lastA);
void ebs_sortAscend(ebs_ShortArr& arrA, ebs_IntArr& indexArrA, int32 firstA,
                    int32 lastA);
// Binary searches (Sort.h): directly or through an index list.
int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA);
int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA,
                    const ebs_IntArr& indexArrA);
int32 ebs_binSearch(int64 valueA, const ebs_Int64Arr& arrA);
int32 ebs_binSearch(int64 valueA, const ebs_Int64Arr& arrA,
                    const ebs_Int64Arr& indexArrA);
int32 ebs_search(float valueA, const ebs_FloatArr& arrA,
                 const ebs_IntArr& indexArrA);
int32 ebs_search(int16 valueA, const ebs_ShortArr& arrA,
                 const ebs_IntArr& indexArrA);

#endif  // KERNEL_COMMON_SRC_BASIC_ARRAYS_H_
