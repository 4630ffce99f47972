/*
 * Assigns, creates and loads objects behind typed shared pointers. Creation goes through an
 * untyped pointer and then the checked assignment, and loading an abstract type first asks the
 * stream which class to create.
 */
#include "Kernel/common/src/Geometry/ObjectPtr.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

template <class T, uint32 IdA, bool AnyClassA>
ege_PtrT<T, IdA, AnyClassA>& ege_PtrT<T, IdA, AnyClassA>::operator=(
    const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.isNull()) {
    this->free();
    return *this;
  }
  // The class id decides first; the cast then yields a usable pointer.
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
ege_PtrT<T, IdA, AnyClassA>& ege_PtrT<T, IdA, AnyClassA>::create(
    const ebs_ClassId& classIdA) {
  const char* name = ebs_classOf<IdA>().nameE;
  // Tested before creation, so no object of a foreign class is constructed.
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
ege_PtrT<T, IdA, AnyClassA>& ege_PtrT<T, IdA, AnyClassA>::load(
    esm_InStream& inA) {
  if constexpr (!AnyClassA) {
    this->readFresh(inA);
  } else {
    ebs_ClassId cid;
    // Peeking leaves the class header in the stream, where read() expects it.
    cid.peek(inA);
    ege_PtrT made;
    made.create(cid);
    made->read(inA);
    // Reached after a complete read; an exception earlier keeps the old object.
    this->ptr(made.ptr());
  }
  return *this;
}

template <class T, uint32 IdA, bool AnyClassA>
ege_PtrT<T, IdA, AnyClassA>& ege_PtrT<T, IdA, AnyClassA>::load(
    const char* fileA) {
  esm_InFStream in;
  // An error while opening is dropped here so that the check below reports each failure with one
  // message naming the file.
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

// The template bodies live in this file, so other files can link against these four instances.
template class ege_PtrT<ege_Object2D, ege_OBJECT2D_ID, true>;
template class ege_PtrT<ege_Object3D, ege_OBJECT3D_ID, true>;
template class ege_PtrT<ege_Cluster2D, ege_CLUSTER2D_ID, false>;
template class ege_PtrT<ege_Cluster3D, ege_CLUSTER3D_ID, false>;
