#ifndef KERNEL_COMMON_SRC_BASIC_ELEMENTLIST_H_
#define KERNEL_COMMON_SRC_BASIC_ELEMENTLIST_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The element lists of the string and object arrays.

// Same size and every pair of elements equal.
template <class E>
bool ebs_equalElements(const ert_TmplArr<E>& aA, const ert_TmplArr<E>& bA) {
  if (aA.sizeE != bA.sizeE) return false;
  for (int32 i = 0; i < aA.sizeE; ++i) {
    if (aA.arrPtrE[i] != bA.arrPtrE[i]) return false;
  }
  return true;
}

// Text "size = n", a line end (endA), then each element's form (writeA) on
// a line of its own; binary the int32 count and the element forms.
template <class E, class W>
esm_OutStream& ebs_writeElements(
    esm_OutStream& outA, const ert_TmplArr<E>& arrA, W writeA,
    esm_OutStream& (*endA)(esm_OutStream&) = nullptr) {
  if (!outA.text()) {
    outA.write(arrA.sizeE);
    for (int32 i = 0; i < arrA.sizeE; ++i) writeA(outA, arrA.arrPtrE[i]);
    return outA;
  }
  outA.write("size = ");
  outA.write(arrA.sizeE);
  if (endA != nullptr) {
    endA(outA);
  } else {
    outA.write('\n');
  }
  for (int32 i = 0; i < arrA.sizeE; ++i) {
    writeA(outA, arrA.arrPtrE[i]);
    outA.write('\n');
  }
  return outA;
}

#endif  // KERNEL_COMMON_SRC_BASIC_ELEMENTLIST_H_
