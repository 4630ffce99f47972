#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_HELD_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_HELD_H_

#include "Kernel/common/src/Basic/ObjectRef.h"

// The object a reference holds as a T when it is registered as idA (or
// derives from it); null for an empty reference or another class.
template <class T>
const T* vqc_held(const ebs_ObjectRef& refA, uint32 idA) {
  return !refA.empty() && refA.get()->is(idA) ? dynamic_cast<const T*>(refA.get())
                                              : nullptr;
}

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_HELD_H_
