#ifndef KERNEL_COMMON_SRC_BASIC_OBJECTREF_H_
#define KERNEL_COMMON_SRC_BASIC_OBJECTREF_H_

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

class ebs_ObjectFRef;

// Bounds chains of files that name files: following one more file beyond
// the limit (a file that names itself, directly or through others) throws
// ert_Error instead of recursing without end. Held while a named file is
// read.
class ebs_FileChainGuard {
 public:
  explicit ebs_FileChainGuard(const char* fileA);
  ~ebs_FileChainGuard();
  ebs_FileChainGuard(const ebs_FileChainGuard&) = delete;
  ebs_FileChainGuard& operator=(const ebs_FileChainGuard&) = delete;
};

// True for "./..." and ".\\...".
bool ebs_explicitLocalPath(const char* pathA);

// Owning reference to at most one kernel object, with value semantics:
// copying clones, comparing compares the objects. Stored form: text
// "ebs_ObjectRef to " and the object's form or "NULL "; binary the class id
// of ebs_ObjectRef, a bool, and the object. Reading also takes a quoted file
// name, "NULL", a file reference and a bare object.
class ebs_ObjectRef {
 public:
  ebs_ObjectRef() {}
  ebs_ObjectRef(const ebs_ObjectRef& refA) { operator=(refA); }
  ebs_ObjectRef(const ebs_Object& objectA) { operator=(objectA); }
  explicit ebs_ObjectRef(const ebs_ObjectFRef& refA) { operator=(refA); }
  explicit ebs_ObjectRef(const ebs_ClassId& classIdA) { create(classIdA); }
  virtual ~ebs_ObjectRef() {}
  // False for an empty reference, else the object's comparison.
  virtual bool operator==(const ebs_Object& objectA) const;

  void rawInit() {}
  ebs_ObjectRef& operator=(const ebs_ObjectRef& refA);
  ebs_Object& operator=(const ebs_Object& objectA);
  ebs_ObjectRef& operator=(const ebs_ObjectFRef& refA);
  ebs_Object& create(const ebs_ClassId& classIdA);
  ebs_Object& copy(const ebs_Object& objectA);
  // The held object, checked to be of class cidA or derived from it.
  const ebs_Object& object(const ebs_ClassId& cidA) const;
  ebs_Object& object(const ebs_ClassId& cidA);
  bool operator==(const ebs_ObjectRef& refA) const;
  bool operator!=(const ebs_ObjectRef& refA) const { return !operator==(refA); }

  bool empty() const { return ptrE.isNull(); }
  ebs_Object* get() const { return ptrE.ptr(); }
  const ebs_ObjectPtr& ptr() const { return ptrE; }
  void ptr(const ebs_ObjectPtr& ptrA) { ptrE = ptrA; }
  void free() { ptrE.free(); }
  // Exchanges the held objects of two references.
  void swap(ebs_ObjectRef& refA) { ptrE.swap(refA.ptrE); }

  esm_OutStream& write(esm_OutStream& outA) const;
  ebs_ObjectRef& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  ebs_ObjectRef& read(const char* fileA);

 private:
  ebs_ObjectPtr ptrE;
};

// A file name paired with the object loaded from that file on first use;
// the object can be dropped again (unLoad) and is then read anew.
template <class T>
class ebs_TmplFileRefPtr {
 public:
  ebs_TmplFileRefPtr() {}
  virtual ~ebs_TmplFileRefPtr() {}

  virtual esm_OutStream& write(esm_OutStream& outA) const {
    fileE.write(outA);
    outA.write('\n');
    return outA;
  }
  virtual esm_InStream& read(esm_InStream& inA) {
    free();
    if (inA.text()) esm_spc(inA);
    fileE.readLine(inA);
    fileE.correctDirSeparators();
    return inA;
  }
  virtual esm_InStream& load(esm_InStream& inA) const = 0;
  virtual void load(const char* fileA) {
    file(fileA);
    load();
  }
  virtual void load() const = 0;

  // The object, loaded first when needed (null when loading gave none).
  T* get() const {
    if (ptrE.isNull()) load();
    return ptrE.ptr();
  }
  T& operator*() const;
  T* operator->() const { return &operator*(); }
  void free() {
    ptrE.free();
    fileE.free();
  }
  void file(const char* fileA) {
    fileE = fileA;
    fileE.correctDirSeparators();
  }
  void file(const ebs_String& fileA) { file(fileA.cStr()); }
  const ebs_String& file() const { return fileE; }
  bool loaded() const { return !ptrE.isNull(); }
  const ert_TmplPtr<T>& objectPtr() const { return ptrE; }
  void objectPtr(T* objectA) const { ptrE.ptr(objectA); }
  bool accessible(int32 modeA) const {
    return loaded() || fileAccessible(modeA);
  }
  bool fileAccessible(int32 modeA) const;
  // Drops a loaded object of a named reference.
  void unLoad() const {
    if (!fileE.empty()) ptrE.free();
  }

 protected:
  ebs_TmplFileRefPtr& assign(const ebs_TmplFileRefPtr& ptrA) {
    fileE = ptrA.fileE;
    ptrE = ptrA.ptrE;
    return *this;
  }

  ebs_String fileE;
  mutable ert_TmplPtr<T> ptrE;
};

// The file reference for any kernel object: loads by class id, resolves
// "./" names against the directory of the file the name was read from.
class ebs_ObjectFRPtr : public ebs_TmplFileRefPtr<ebs_Object> {
 public:
  ebs_ObjectFRPtr() {}
  ebs_ObjectFRPtr(const ebs_ObjectFRPtr& ptrA) : ebs_TmplFileRefPtr() {
    assign(ptrA);
  }
  ebs_ObjectFRPtr(const ebs_ObjectPtr& ptrA) { ptrE = ptrA; }
  ebs_ObjectFRPtr(ebs_Object& objectA, const char* fileA) {
    ptrE.ptr(&objectA);
    file(fileA);
  }
  ebs_ObjectFRPtr(ebs_Object* objectA, const char* fileA) {
    ptrE.ptr(objectA);
    file(fileA);
  }
  explicit ebs_ObjectFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit ebs_ObjectFRPtr(const char* fileA) { file(fileA); }
  explicit ebs_ObjectFRPtr(const ebs_ClassId& classIdA) { create(classIdA); }
  ~ebs_ObjectFRPtr() override { baseDirE.free(); }

  ebs_ObjectFRPtr& operator=(const ebs_ObjectFRPtr& ptrA) {
    assign(ptrA);
    return *this;
  }
  ebs_ObjectFRPtr& operator=(const ebs_ObjectPtr& ptrA) {
    ptrE = ptrA;
    return *this;
  }
  ebs_ObjectFRPtr& create(const ebs_ClassId& classIdA);
  esm_InStream& load(esm_InStream& inA) const override;
  void load() const override;
  using ebs_TmplFileRefPtr::load;
  ebs_ClassId pid() const;
  void collectivate();
  bool operator==(const ebs_ObjectFRPtr& ptrA) const;

  const ebs_String& baseDir() const { return baseDirE; }
  void baseDir(const ebs_String& dirA) { baseDirE = dirA; }

 private:
  ebs_String baseDirE;
};

// Value type over a file reference: the element of file lists and a form
// accepted wherever a reference is read. Stored form: text
// "ebs_ObjectFRef to " and a quoted name, an object or "NULL "; binary the
// class id, a bool (anything), a bool (named), then the name or the object.
class ebs_ObjectFRef {
 public:
  ebs_ObjectFRef() {}
  ebs_ObjectFRef(const ebs_ObjectFRef& refA) { operator=(refA); }
  explicit ebs_ObjectFRef(const ebs_ObjectRef& refA) { operator=(refA); }
  explicit ebs_ObjectFRef(const ebs_Object& objectA) { operator=(objectA); }
  explicit ebs_ObjectFRef(const ebs_ClassId& classIdA) { create(classIdA); }
  explicit ebs_ObjectFRef(const char* fileA) { ptrE.file(fileA); }
  virtual ~ebs_ObjectFRef() {}
  virtual bool operator==(const ebs_Object& objectA) const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;

  void rawInit() {}
  ebs_ObjectFRef& operator=(const ebs_ObjectFRef& refA);
  ebs_Object& operator=(const ebs_Object& objectA);
  ebs_ObjectFRef& operator=(const ebs_ObjectRef& refA);
  ebs_Object& create(const ebs_ClassId& classIdA);
  const ebs_Object& object(const ebs_ClassId& cidA) const;
  ebs_Object& object(const ebs_ClassId& cidA);
  bool operator==(const ebs_ObjectFRef& refA) const;
  bool operator!=(const ebs_ObjectFRef& refA) const { return !operator==(refA); }

  // No name and no object.
  bool empty() const { return !ptrE.loaded() && ptrE.file().empty(); }
  ebs_ObjectFRPtr& ptr() { return ptrE; }
  const ebs_ObjectFRPtr& ptr() const { return ptrE; }
  void free() { ptrE.free(); }

  ebs_ObjectFRef& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  ebs_ObjectFRef& read(const char* fileA);

 private:
  ebs_ObjectFRPtr ptrE;
};

// Reads an object or a file reference (also in the older "data:" and
// "file =" forms) into a lazily loaded file-reference pointer.
esm_InStream& ebs_read_deprecated(esm_InStream& inA, ebs_ObjectFRPtr& targetA);
ebs_ObjectFRPtr ebs_read(esm_InStream& inA);

#endif  // KERNEL_COMMON_SRC_BASIC_OBJECTREF_H_
