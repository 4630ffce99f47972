#ifndef KERNEL_COMMON_SRC_TENSOR_RUNLAYOUT_H_
#define KERNEL_COMMON_SRC_TENSOR_RUNLAYOUT_H_

#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/IntArr.h"

// The layout of the matrices that keep one run of values per row at a
// column offset (the sparse and the compact matrix): a size of at least
// 0 x 0, one run and one offset per row, and every non-empty run inside the
// columns (0 <= offset, offset + length <= width). Mapping a vector reads
// each run's stretch of the input without further checks, so matrices read
// or taken from outside are checked against it.
//
// What breaks the layout, or "" when nothing does; lengthA(r) is the length
// of run r.
template <class Length>
std::string ets_runLayoutFault(int32 widthA, int32 heightA, int32 runsA,
                               const ebs_IntArr& offsetsA, Length lengthA) {
  char text[160];
  if (widthA < 0 || heightA < 0) {
    std::snprintf(text, sizeof(text), "negative size %i x %i", heightA, widthA);
    return text;
  }
  if (runsA != heightA || offsetsA.size() != heightA) {
    std::snprintf(text, sizeof(text), "%i runs and %i offsets for a height of %i",
                  runsA, offsetsA.size(), heightA);
    return text;
  }
  for (int32 r = 0; r < heightA; ++r) {
    const int32 length = lengthA(r);
    const int64 offset = offsetsA.arrPtrE[r];
    if (length > 0 && (offset < 0 || offset + length > widthA)) {
      std::snprintf(text, sizeof(text),
                    "run %i of %i values at offset %i does not fit the width %i", r,
                    length, offsetsA.arrPtrE[r], widthA);
      return text;
    }
  }
  return std::string();
}

#endif  // KERNEL_COMMON_SRC_TENSOR_RUNLAYOUT_H_
