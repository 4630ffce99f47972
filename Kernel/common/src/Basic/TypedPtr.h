#ifndef KERNEL_COMMON_SRC_BASIC_TYPEDPTR_H_
#define KERNEL_COMMON_SRC_BASIC_TYPEDPTR_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/InFStream.h"

// Shared pointers to a module's objects: to an object of class T (row IdA)
// or of a class derived from it. They share, never copy. Pointers to
// abstract bases (AnyClassA) load whatever class the stream names, the
// others always an object of their own class. A loaded object is held only
// once it has been read whole.
template <class T, uint32 IdA, bool AnyClassA>
class ebs_TypedPtr : public ert_TmplPtr<T> {
 public:
  ebs_TypedPtr() {}
  // A null pointer empties this one; an object of another class throws
  // ert_Error and this pointer keeps what it held.
  ebs_TypedPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // A new default object of the class (which must be T or derived).
  ebs_TypedPtr& create(const ebs_ClassId& classIdA);
  ebs_TypedPtr& load(esm_InStream& inA);
  // Opens the file (kind recognised from its bytes) and loads from it.
  ebs_TypedPtr& load(const char* fileA);
};

template <class T, uint32 IdA, bool AnyClassA>
ebs_TypedPtr<T, IdA, AnyClassA>& ebs_TypedPtr<T, IdA, AnyClassA>::operator=(
    const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.isNull()) {
    this->free();
    return *this;
  }
  T* object = objectPtrA->is(IdA) ? dynamic_cast<T*>(objectPtrA.ptr())
                                  : nullptr;
  if (object == nullptr) {
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_Error(
        "%sPtr& %sPtr::operator=( const ebs_ObjectPtr& objectPtrA ): cannot "
        "convert class '%s*' to '%s*'",
        name, name, objectPtrA->pid().nameE, name);
  }
  this->ptr(object);
  return *this;
}

template <class T, uint32 IdA, bool AnyClassA>
ebs_TypedPtr<T, IdA, AnyClassA>& ebs_TypedPtr<T, IdA, AnyClassA>::create(
    const ebs_ClassId& classIdA) {
  const char* name = ebs_classOf<IdA>().nameE;
  if (!classIdA.is(IdA)) {
    throw ert_Error(
        "%sPtr::create( const ebs_ClassId& classIdA ): request to create a "
        "class '%s' that is not derived from %s",
        name, classIdA.nameE == nullptr ? "" : classIdA.nameE, name);
  }
  ebs_ObjectPtr made;
  made.create(classIdA);
  return operator=(made);
}

template <class T, uint32 IdA, bool AnyClassA>
ebs_TypedPtr<T, IdA, AnyClassA>& ebs_TypedPtr<T, IdA, AnyClassA>::load(
    esm_InStream& inA) {
  if constexpr (!AnyClassA) {
    this->readFresh(inA);
  } else {
    ebs_ClassId cid;
    cid.peek(inA);
    ebs_TypedPtr made;
    made.create(cid);
    made->read(inA);
    this->ptr(made.ptr());
  }
  return *this;
}

template <class T, uint32 IdA, bool AnyClassA>
ebs_TypedPtr<T, IdA, AnyClassA>& ebs_TypedPtr<T, IdA, AnyClassA>::load(
    const char* fileA) {
  esm_InFStream in;
  try {
    in.open(ert_String(fileA), esm_IO_DETECT);
  } catch (const ert_Error&) {
  }
  if (!in.open()) {
    throw ert_Error("%sPtr::load: could not open %s", ebs_classOf<IdA>().nameE,
                    fileA);
  }
  return load(in);
}

#endif  // KERNEL_COMMON_SRC_BASIC_TYPEDPTR_H_
