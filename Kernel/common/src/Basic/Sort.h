/*
 * Orders array ranges in place and finds values in arrays that are already ordered. The public
 * sort functions check their arguments, shift the element pointer to index1A and hand relative
 * positions to one shared heapSort. That template takes its direction and its companion handling
 * as types, so the four entry points differ only in what they plug in. The searches share
 * ebs_binSearchBy the same way, through an accessor that reads the elements directly or by way of
 * an index list.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_SORT_H_
#define KERNEL_COMMON_SRC_BASIC_SORT_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"

// The kernel's in-place heap sort over an inclusive index range, alone or
// carrying a companion array along, and the binary search that detects the
// sort direction itself. Elements are compared with their less-than only.
// The sort is not stable; its outcome on ties follows from the sift rules
// below and is relied on.

namespace ebs_sort_internal {

// True when rightA belongs nearer the end of the result, so the largest element rises to the
// heap's root. Equal elements give false, which is what fixes the order of ties.
struct Ascend {
  template <class T>
  static bool further(const T& leftA, const T& rightA) { return leftA < rightA; }
};
struct Descend {
  template <class T>
  static bool further(const T& leftA, const T& rightA) { return rightA < leftA; }
};

// Heap sort of a[0..n] (relative positions); move(from, to) and take/put
// are done on the element array and, through Companion, on the companion.
template <class Dir, class T, class Companion>
void heapSort(T* aA, Companion& companionA, int32 nA) {
  // Fills the hole at hA: children that belong further back move up until tA fits. boundA is the
  // last heap position, inclusive. tA must be a copy outside the array, because its old slot may
  // be overwritten on the way.
  auto sift = [&](int32 hA, int32 boundA, const T& tA,
                  typename Companion::Value cA) {
    int32 h = hA;
    int32 c = 2 * h + 1;
    while (c <= boundA) {
      // On equal children the left one is taken.
      if (c + 1 <= boundA && Dir::further(aA[c], aA[c + 1])) ++c;
      if (Dir::further(tA, aA[c])) {
        aA[h] = aA[c];
        companionA.move(c, h);
        h = c;
        c = 2 * c + 1;
      } else {
        // An element equal to the child also stops here; sinking it further would change the
        // permutation that ties produce.
        break;
      }
    }
    aA[h] = tA;
    companionA.put(h, cA);
  };
  // nA is the last index, not the count, so nA / 2 is at or just after the last parent. With nA =
  // 2 the first round visits position 1, a leaf, and merely puts it back.
  for (int32 k = nA / 2; k >= 0; --k) {
    T t = aA[k];
    sift(k, nA, t, companionA.get(k));
  }
  // Each round puts the root at its final place i and sifts the element it displaced into the heap
  // 0..i-1. For {5, 5} the companion {0, 1} therefore becomes {1, 0}.
  for (int32 i = nA; i >= 1; --i) {
    T t = aA[i];
    typename Companion::Value c = companionA.get(i);
    aA[i] = aA[0];
    companionA.move(0, i);
    sift(0, i - 1, t, c);
  }
}

struct NoCompanion {
  typedef int Value;
  int get(int32) { return 0; }
  void put(int32, int) {}
  void move(int32, int32) {}
};

// Does not own dataE, which must point at the companion of the first sorted element so that
// relative positions match.
template <class U>
struct WithCompanion {
  typedef U Value;
  U* dataE;
  U get(int32 iA) { return dataE[iA]; }
  void put(int32 iA, const U& valueA) { dataE[iA] = valueA; }
  void move(int32 fromA, int32 toA) { dataE[toA] = dataE[fromA]; }
};

inline bool rangeInvalid(int32 firstA, int32 lastA, int32 sizeA) {
  return firstA < 0 || lastA >= sizeA || firstA >= sizeA;
}

}  // namespace ebs_sort_internal

template <class T>
void ebs_heapSortAscend(ert_TmplArr<T>& arrA, int32 index1A, int32 index2A) {
  // Tested before the range, so a call with index1A >= index2A returns quietly even if its indices
  // lie outside the array.
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, arrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, int32 index1A, "
        "int32 index2A ): index invalid or out of range");
  }
  ebs_sort_internal::NoCompanion none;
  ebs_sort_internal::heapSort<ebs_sort_internal::Ascend>(
      arrA.arrPtrE + index1A, none, index2A - index1A);
}

template <class T>
void ebs_heapSortDescend(ert_TmplArr<T>& arrA, int32 index1A, int32 index2A) {
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, arrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapSortDescend( ert_TmplArr<Type>& arrA, int32 index1A, "
        "int32 index2A ): index invalid or out of range");
  }
  ebs_sort_internal::NoCompanion none;
  ebs_sort_internal::heapSort<ebs_sort_internal::Descend>(
      arrA.arrPtrE + index1A, none, index2A - index1A);
}

template <class T, class U>
void ebs_heapSortAscend(ert_TmplArr<T>& arrA, ert_TmplArr<U>& indexArrA,
                        int32 index1A, int32 index2A) {
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, arrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "index invalid or out of range");
  }
  // The range was checked against arrA only; equal sizes make it valid for the companion too.
  if (arrA.sizeE != indexArrA.sizeE) {
    throw ert_RangeError(
        "void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "arrA and indexArrA are different size");
  }
  ebs_sort_internal::WithCompanion<U> companion{indexArrA.arrPtrE + index1A};
  ebs_sort_internal::heapSort<ebs_sort_internal::Ascend>(
      arrA.arrPtrE + index1A, companion, index2A - index1A);
}

template <class T, class U>
void ebs_heapSortDescend(ert_TmplArr<T>& arrA, ert_TmplArr<U>& indexArrA,
                         int32 index1A, int32 index2A) {
  if (index1A >= index2A) return;
  if (ebs_sort_internal::rangeInvalid(index1A, index2A, arrA.sizeE)) {
    throw ert_RangeError(
        "void ebs_heapSortDescend( ert_TmplArr<Type>& arrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "index invalid or out of range");
  }
  if (arrA.sizeE != indexArrA.sizeE) {
    throw ert_RangeError(
        "void ebs_heapSortDescend( ert_TmplArr<Type>& arrA, "
        "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): "
        "arrA and indexArrA are different size");
  }
  ebs_sort_internal::WithCompanion<U> companion{indexArrA.arrPtrE + index1A};
  ebs_sort_internal::heapSort<ebs_sort_internal::Descend>(
      arrA.arrPtrE + index1A, companion, index2A - index1A);
}

// Binary search over n elements read through at(k): the index of the last
// element equal to the value, else the insertion position that keeps the
// order (which the search detects from the first and last elements).
template <class V, class At>
int32 ebs_binSearchBy(const V& valueA, int32 nA, At atA) {
  if (nA < 1) return 0;
  // p becomes the highest bit a valid index can have: 4 for nA = 6, 0 for nA = 1.
  int32 p = 1;
  while (p < nA) p <<= 1;
  p >>= 1;
  int32 e = p;
  // An array whose first and last elements are equal counts as ascending.
  bool descending = atA(nA - 1) < atA(0);
  if (!descending) {
    while (p > 0) {
      // Builds the index bit by bit, keeping a bit while the element there is not past the value.
      // For 3 in {1, 3, 3, 3, 7, 9}, e goes 4, 2, 3 and stays at 3.
      if (e >= nA || valueA < atA(e)) e &= ~p;
      p >>= 1;
      e |= p;
    }
    // If even the first element is larger, e has dropped to 0 and 0 is returned.
    return atA(e) < valueA ? e + 1 : e;
  }
  while (p > 0) {
    if (e >= nA || atA(e) < valueA) e &= ~p;
    p >>= 1;
    e |= p;
  }
  return valueA < atA(e) ? e + 1 : e;
}

template <class T>
int32 ebs_binSearch(const T& valueA, const ert_TmplArr<T>& arrA) {
  return ebs_binSearchBy(valueA, arrA.sizeE,
                         [&](int32 kA) -> const T& { return arrA.arrPtrE[kA]; });
}

// The result is a position in indexArrA, not in arrA. indexArrA needs at least arrA.sizeE entries,
// each a valid index of arrA, and must list the elements in order.
template <class T>
int32 ebs_binSearch(const T& valueA, const ert_TmplArr<T>& arrA,
                    const ert_TmplArr<int32>& indexArrA) {
  return ebs_binSearchBy(valueA, arrA.sizeE, [&](int32 kA) -> const T& {
    return arrA.arrPtrE[indexArrA.arrPtrE[kA]];
  });
}

#endif  // KERNEL_COMMON_SRC_BASIC_SORT_H_
