#ifndef KERNEL_COMMON_SRC_BASIC_LISTSORT_H_
#define KERNEL_COMMON_SRC_BASIC_LISTSORT_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Runtime/Types.h"

// Stable bubble sorts of the inclusive range [index1A, index2A] of a kernel
// list, by the elements' operator> alone: each pass walks from the end of
// the range to its start and exchanges neighbours that are out of order;
// passes repeat while one exchanged anything, at most (index2A - index1A)
// times. Equal elements keep their order. A bad range (index1A negative,
// index2A before it, either beyond the list) throws ert_RangeError before
// anything moves.
namespace ebs_list_sort_internal {

template <bool AscendA, class T>
void bubbleSort(ert_TmplList<T>& listA, int32 index1A, int32 index2A,
                const char* messageA) {
  if (index1A < 0 || index2A < index1A || index2A >= listA.size() ||
      index1A >= listA.size()) {
    throw ert_RangeError("%s", messageA);
  }
  int32 m = index2A - index1A + 1;
  bool changed = true;
  while (m >= 2 && changed) {
    changed = false;
    for (int32 j = index2A; j >= index1A + 1; --j) {
      const T& before = listA[j - 1];
      const T& after = listA[j];
      if (AscendA ? before > after : after > before) {
        listA.swap(j - 1);
        changed = true;
      }
    }
    --m;
  }
}

}  // namespace ebs_list_sort_internal

template <class T>
void ebs_bubbleSortAscend(ert_TmplList<T>& listA, int32 index1A,
                          int32 index2A) {
  ebs_list_sort_internal::bubbleSort<true>(
      listA, index1A, index2A,
      "void ebs_bubbleSortAscend( ert_TmplList<Type>& listA, int32 index1A, "
      "int32 index2A ): index invalid or out of range");
}

template <class T>
void ebs_bubbleSortDescend(ert_TmplList<T>& listA, int32 index1A,
                           int32 index2A) {
  ebs_list_sort_internal::bubbleSort<false>(
      listA, index1A, index2A,
      "void ebs_bubbleSortDescend( ert_TmplList<Type>& listA, int32 index1A, "
      "int32 index2A ): index invalid or out of range");
}

#endif  // KERNEL_COMMON_SRC_BASIC_LISTSORT_H_
