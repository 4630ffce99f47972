#ifndef KERNEL_COMMON_SRC_RUNTIME_REFCOUNTER_H_
#define KERNEL_COMMON_SRC_RUNTIME_REFCOUNTER_H_

#include "Kernel/common/src/Runtime/Types.h"

// Intrusive reference count of every shareable kernel object. Classes derive
// from it virtually, so an object has one count whatever its inheritance.
//
// Every construction (default, copy or converting; on the stack, inside another
// object or on the heap) sets the count to 1: the creator's reference. An
// object made on the heap for pointers is handed over with its count lowered
// to 0 (see ert_TmplPtr::adopt), so that the pointers alone own it. Objects on
// the stack or inside others keep their own reference and are never deleted by
// a pointer. Counts are plain integers: no thread shares a kernel object.
class ert_RefCounter {
 public:
  ert_RefCounter() : refCountE(1) {}
  ert_RefCounter(const ert_RefCounter&) : refCountE(1) {}
  // Assignment between objects never changes either count.
  ert_RefCounter& operator=(const ert_RefCounter&) { return *this; }
  virtual ~ert_RefCounter() {}

  int32 refCount() const { return refCountE; }
  // Add or drop one reference; both return the new count.
  int32 incRefCount() { return ++refCountE; }
  int32 decRefCount() { return --refCountE; }

 private:
  int32 refCountE;
};

#endif  // KERNEL_COMMON_SRC_RUNTIME_REFCOUNTER_H_
