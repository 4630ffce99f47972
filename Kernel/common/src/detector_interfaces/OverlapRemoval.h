#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

// The overlap removal that the detection lists and the parallel-array form
// share. Entries are reached through E:
//   float act(int32 i); const ets_Float3DVec& uls(int32 i);
//   void swap(int32 i, int32 j); void move(int32 from, int32 to);
//   bool removable(int32 weaker, int32 keeper)  (besides the overlap);
//   void merge(int32 weaker, int32 keeper)       (before the weaker goes).
// Round by round the strongest remaining entry (the first on ties) moves to
// the front of the rest, and every weaker entry overlapping it gives way to
// the last live entry; the kept entries come out strongest first. Returns
// the new count; the caller cuts its arrays to it.
template <class E>
int32 vde_removeOverlapsOf(E& entriesA, int32 nA, float fracA, int32 widthA,
                           int32 heightA) {
  if (fracA >= 1.0f) return nA;
  const float w = float(widthA), h = float(heightA);
  int32 k = nA;
  for (int32 i = 0; k - i >= 2; ++i) {
    int32 best = i;
    for (int32 m = i + 1; m < k; ++m) {
      if (entriesA.act(m) > entriesA.act(best)) best = m;
    }
    if (best != i) entriesA.swap(best, i);
    for (int32 j = k - 1; j > i; --j) {
      if (!vde_overlap(entriesA.uls(j), entriesA.uls(i), fracA, w, h) ||
          !entriesA.removable(j, i)) {
        continue;
      }
      --k;
      entriesA.merge(j, i);
      entriesA.move(k, j);
    }
  }
  return k;
}

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_OVERLAPREMOVAL_H_
