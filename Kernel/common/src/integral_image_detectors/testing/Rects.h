#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_RECTS_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_RECTS_H_

#include <vector>

#include "Kernel/common/src/Runtime/Types.h"

// Helpers of the rectangle-feature tests.
namespace vpf_testing {

// A typed array holding valuesA.
template <class A, class T>
A arr(const std::vector<T>& valuesA) {
  A out;
  for (const T& v : valuesA) out.add(v);
  return out;
}

// The corner indices (top-left, top-right, bottom-left, bottom-right) of
// rows r1..r2 and columns c1..c2 of a summed-area table with rows of rowA
// entries.
inline std::vector<int16> rect(int32 rowA, int32 r1, int32 c1, int32 r2,
                               int32 c2) {
  return {int16(r1 * rowA + c1), int16(r1 * rowA + c2), int16(r2 * rowA + c1),
          int16(r2 * rowA + c2)};
}

}  // namespace vpf_testing

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_RECTS_H_
