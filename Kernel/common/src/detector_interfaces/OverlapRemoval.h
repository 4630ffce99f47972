#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"

// The greedy overlap removal that the detection lists, the parallel-array
// form and the bit-image scanner share. Entries are reached through E:
//   float act(int32 i); void swap(int32 i, int32 j);
//   void move(int32 from, int32 to);
//   bool overlaps(int32 weaker, int32 keeper)  (the weaker is to go);
//   void merge(int32 weaker, int32 keeper)     (before the weaker goes).
// Round by round the strongest remaining entry (the first on ties) moves to
// the front of the rest, and every weaker entry overlapping it gives way to
// the last live entry; the kept entries come out strongest first. Returns
// the new count; the caller cuts its arrays to it.
template <class E>
int32 vde_removeOverlapsOf(E& entriesA, int32 nA) {
  int32 k = nA;
  for (int32 i = 0; k - i >= 2; ++i) {
    int32 best = i;
    for (int32 m = i + 1; m < k; ++m) {
      if (entriesA.act(m) > entriesA.act(best)) best = m;
    }
    if (best != i) entriesA.swap(best, i);
    for (int32 j = k - 1; j > i; --j) {
      if (!entriesA.overlaps(j, i)) continue;
      --k;
      entriesA.merge(j, i);
      entriesA.move(k, j);
    }
  }
  return k;
}

// Steps on entries kept in parallel arrays; a null array is one the caller
// does not have, and is passed over.
template <class T>
void vde_swapIn(ert_TmplArr<T>* arrA, int32 iA, int32 jA) {
  if (arrA == nullptr || iA == jA) return;
  const T t = (*arrA)[iA];
  (*arrA)[iA] = (*arrA)[jA];
  (*arrA)[jA] = t;
}

template <class T>
void vde_moveIn(ert_TmplArr<T>* arrA, int32 fromA, int32 toA) {
  if (arrA != nullptr) (*arrA)[toA] = (*arrA)[fromA];
}

// Cuts the array to kA entries, keeping its storage.
template <class T>
void vde_cutTo(ert_TmplArr<T>* arrA, int32 kA) {
  if (arrA == nullptr) return;
  arrA->shrink(false);
  arrA->size(kA, true);
}

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_
