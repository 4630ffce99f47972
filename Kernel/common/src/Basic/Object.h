#ifndef KERNEL_COMMON_SRC_BASIC_OBJECT_H_
#define KERNEL_COMMON_SRC_BASIC_OBJECT_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

class ebs_Object;
class ebs_ByteArr;
class ebs_String;
class ebs_ObjectPtr;
class ebs_ObjectFRPtr;

// Base of every serialisable kernel class. A stored object is its class id
// (the header), then, for the classes that have one, a version header, then
// its fields.
class ebs_Object : public virtual ert_RefCounter {
 public:
  ebs_Object() {}
  ebs_Object(const ebs_Object&) : ert_RefCounter() {}
  ~ebs_Object() override {}

  // Converting assignment; the base changes nothing.
  virtual ebs_Object& operator=(const ebs_Object& objectA);
  // The base compares the class ids only.
  virtual bool operator==(const ebs_Object& objectA) const;
  virtual const ebs_ClassId& pid() const;
  // The base writes the header (the class id).
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // The base reads a class id and requires an ebs_Object class.
  virtual esm_InStream& read(esm_InStream& inA);
  virtual void copy(const ebs_Object& objectA) { operator=(objectA); }
  virtual void collectivate() {}
  virtual void free() {}
  virtual void freeTempData() {}
  // A new object of the same class holding a copy of this one.
  virtual ebs_ObjectPtr clone() const;

  bool operator!=(const ebs_Object& objectA) const {
    return !operator==(objectA);
  }
  bool is(const ebs_ClassId& classIdA) const { return pid().is(classIdA); }
  bool is(uint32 idA) const { return pid().is(idA); }

  // Memory, file and string forms; they dispatch to write and read.
  void write(ebs_ByteArr& bytesA, esm_IOType kindA) const;
  void read(const ebs_ByteArr& bytesA, esm_IOType kindA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
  void write(ebs_String& textA) const;
  void read(const ebs_String& textA);

 protected:
  // The base read, then a check that the class read is this object's own
  // class, one it derives from, or one derived from it: stored data of an
  // unrelated class (an int array read as a float array) is a parse error.
  esm_InStream& readChecked(esm_InStream& inA);
  // Throws the converting assignment's error: formatA holds the two %s for
  // the other class's name and this class's name.
  [[noreturn]] void throwCannotConvert(const char* formatA,
                                       const ebs_Object& objectA) const;
};

// Shared pointer to a kernel object, with checked creation by class id and
// loading of one stored object (defined with the references).
class ebs_ObjectPtr : public ert_TmplPtr<ebs_Object> {
 public:
  ebs_ObjectPtr() {}
  ebs_ObjectPtr(ebs_Object* objectA) : ert_TmplPtr<ebs_Object>(objectA) {}
  ebs_ObjectPtr(ebs_Object& objectA) : ert_TmplPtr<ebs_Object>(&objectA) {}
  ebs_ObjectPtr(const ebs_ObjectPtr& ptrA) : ert_TmplPtr<ebs_Object>(ptrA) {}
  explicit ebs_ObjectPtr(esm_InStream& inA);
  ebs_ObjectPtr(const ebs_ObjectFRPtr& ptrA);
  ~ebs_ObjectPtr() override {}
  ebs_ObjectPtr& operator=(const ebs_ObjectPtr& ptrA) {
    ert_TmplPtr<ebs_Object>::operator=(ptrA);
    return *this;
  }
  ebs_ObjectPtr& operator=(const ebs_ObjectFRPtr& ptrA);

  // A new default instance of an ebs_Object class, held by this pointer
  // alone; other classes throw ert_Error and change nothing.
  ebs_ObjectPtr& create(const ebs_ClassId& classIdA);
  // One stored object (a file reference is followed).
  esm_InStream& load(esm_InStream& inA);
  void load(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_OBJECT_H_
