#ifndef KERNEL_COMMON_SRC_RUNTIME_TMPLPTR_H_
#define KERNEL_COMMON_SRC_RUNTIME_TMPLPTR_H_

#include "Kernel/common/src/Runtime/RefCounter.h"

// Shared pointer over a class with the ert_RefCounter base. Attaching adds a
// reference, releasing drops one and deletes the object when the released
// reference was the last (count 1 before the release).
template <class T>
class ert_TmplPtr {
 public:
  ert_TmplPtr() : ptrE(nullptr) {}
  ert_TmplPtr(T* ptrA) : ptrE(nullptr) { ptr(ptrA); }
  ert_TmplPtr(const ert_TmplPtr& ptrA) : ptrE(nullptr) { ptr(ptrA.ptrE); }
  virtual ~ert_TmplPtr() { free(); }

  ert_TmplPtr& operator=(const ert_TmplPtr& ptrA) {
    ptr(ptrA.ptrE);
    return *this;
  }

  // Attach ptrA (nothing happens when it is already held): its count grows by
  // one, then the old object is released.
  void ptr(T* ptrA) {
    if (ptrA == ptrE) return;
    if (ptrA != nullptr) ptrA->incRefCount();
    free();
    ptrE = ptrA;
  }

  // Take over an object just created on the heap (count 1): its count is
  // lowered to 0 and it is attached, so this pointer is its only holder and
  // the last release deletes it.
  void adopt(T* freshA) {
    if (freshA != nullptr) freshA->decRefCount();
    ptr(freshA);
  }

  // Reads a new default-made U from inA and holds it only once the read has
  // succeeded: a failed read throws and the pointer keeps what it held, so
  // bad stored data never leaves a half-read object in its place.
  template <class U = T, class InA>
  U& readFresh(InA& inA) {
    ert_TmplPtr<T> made;
    U* fresh = new U();
    made.adopt(fresh);
    fresh->read(inA);
    ptr(fresh);
    return *fresh;
  }

  // Release the held object, if any.
  void free() {
    T* held = ptrE;
    if (held == nullptr) return;
    ptrE = nullptr;
    if (held->refCount() == 1) {
      held->decRefCount();
      destroy(held);
    } else {
      held->decRefCount();
    }
  }

  // Exchanges the held objects; no count changes.
  void swap(ert_TmplPtr& otherA) {
    T* held = ptrE;
    ptrE = otherA.ptrE;
    otherA.ptrE = held;
  }

  T* ptr() const { return ptrE; }
  T* operator->() const { return ptrE; }
  T& operator*() const { return *ptrE; }
  bool isNull() const { return ptrE == nullptr; }

 private:
  // Out of line: the compiler cannot tell that an object reaching count 0
  // always came from the heap, and would warn wherever a pointer releases an
  // object that lives on the stack.
  [[gnu::noinline]] static void destroy(T* objectA) { delete objectA; }

  T* ptrE;
};

#endif  // KERNEL_COMMON_SRC_RUNTIME_TMPLPTR_H_
