#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGEPTR_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGEPTR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/Functions.h"

// Counted pointer to any image (null allowed); creates images by image type
// or class id and loads them from object streams.
class eim_ImagePtr : public ert_TmplPtr<eim_Image> {
 public:
  eim_ImagePtr() {}
  eim_ImagePtr(eim_Image& imageA) { ptr(&imageA); }
  eim_ImagePtr(const eim_ImagePtr& ptrA) : ert_TmplPtr<eim_Image>(ptrA) {}
  eim_ImagePtr(const ebs_ObjectFRPtr& ptrA) { operator=(ptrA); }
  eim_ImagePtr& operator=(const eim_ImagePtr& ptrA) {
    ert_TmplPtr<eim_Image>::operator=(ptrA);
    return *this;
  }
  // Null gives null; an image is attached; anything else throws ert_Error
  // and keeps the image held.
  eim_ImagePtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // The referenced object (loaded when needed) must be an image.
  eim_ImagePtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  // A new default image of the class the type names.
  eim_ImagePtr& create(eim_ImageType typeA);
  // A new default instance of an image class.
  eim_ImagePtr& create(const ebs_ClassId& classIdA);
  // The stored object at the stream's position, which must be an image
  // (image files carry no class id and are refused).
  esm_InStream& load(esm_InStream& inA);
  void load(const char* fileA);
};

// An image pointer whose stored form is the name of the file that holds
// the image.
class eim_ImageFRPtr : public ebs_TmplFileRefPtr<eim_Image> {
 public:
  eim_ImageFRPtr() {}
  eim_ImageFRPtr(eim_Image& imageA, const char* fileA);
  eim_ImageFRPtr(const eim_ImagePtr& ptrA, const char* fileA);
  explicit eim_ImageFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit eim_ImageFRPtr(const char* fileA) { file(fileA); }
  eim_ImageFRPtr(const eim_ImageFRPtr& ptrA) : ebs_TmplFileRefPtr() {
    assign(ptrA);
  }
  eim_ImageFRPtr(const eim_ImagePtr& ptrA) { ptrE = ptrA; }
  eim_ImageFRPtr(const ebs_ObjectFRPtr& ptrA) { operator=(ptrA); }
  eim_ImageFRPtr(const ebs_ObjectPtr& ptrA) { operator=(ptrA); }
  explicit eim_ImageFRPtr(eim_ImageType typeA) { create(typeA); }
  ~eim_ImageFRPtr() override {}

  eim_ImageFRPtr& operator=(const eim_ImageFRPtr& ptrA) {
    assign(ptrA);
    return *this;
  }
  eim_ImageFRPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
  eim_ImageFRPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  const eim_ImageFRPtr& create(eim_ImageType typeA) const;
  const eim_ImageFRPtr& create(const ebs_ClassId& classIdA) const;
  operator ebs_ObjectFRPtr() const;
  esm_InStream& load(esm_InStream& inA) const override;
  void load(const char* fileA) override { ebs_TmplFileRefPtr::load(fileA); }
  // Always throws: a pointer given only a file name is loaded by opening the
  // file and calling load(esm_InStream&).
  void load() const override;
};

// Image pointers whose elements are all of one image type, which the
// derived array names; no stored form.
class eim_ImgPtrArr : public ert_TmplArr<eim_ImagePtr> {
 public:
  eim_ImgPtrArr() { shrinkE = true; }
  ~eim_ImgPtrArr() override {}
  virtual const ebs_ClassId& pid() const;
  virtual eim_ImageType imageType() const = 0;

  // nA pointers, each to a new image of imageType().
  void size(int32 nA);
  using ert_TmplArr<eim_ImagePtr>::size;
  // size(other), then each image assigned from the other's.
  eim_ImgPtrArr& operator=(const eim_ImgPtrArr& arrA);
  // Element by element with the other's image of the same index; the other
  // array must hold at least as many (ert_RangeError otherwise).
  eim_ImgPtrArr& operator+=(const eim_ImgPtrArr& arrA);
  eim_ImgPtrArr& operator-=(const eim_ImgPtrArr& arrA);
  eim_ImgPtrArr& operator*=(const eim_ImgPtrArr& arrA);

 protected:
  eim_ImgPtrArr(const eim_ImgPtrArr&) : ert_TmplArr<eim_ImagePtr>() {
    shrinkE = true;
  }
};

// The typed pointer of an image or metadata class T (id IdA): never null
// after construction, assigned from untyped pointers only when the object is
// a T, loading with T's own read (object forms and, for images, image files).
// Derived pointers give the class's own refusal text.
template <class T, uint32 IdA>
class eim_TypedPtr : public ert_TmplPtr<T> {
 public:
  eim_TypedPtr() { this->adopt(new T()); }
  eim_TypedPtr(const eim_TypedPtr& ptrA) : ert_TmplPtr<T>(ptrA) {}
  eim_TypedPtr& operator=(const eim_TypedPtr& ptrA) {
    ert_TmplPtr<T>::operator=(ptrA);
    return *this;
  }
  // A new T read from the stream; the pointer keeps its object when the
  // read fails.
  esm_InStream& load(esm_InStream& inA) {
    this->readFresh(inA);
    return inA;
  }
  void load(const char* fileA);
  // Releases the object and holds a new empty one.
  void free() { this->adopt(new T()); }

 protected:
  // Attaches objectA when it is a T (null for null); otherwise throws
  // ert_Error "<beforeA>'<the object's class>'<afterA>" and keeps the object
  // held.
  void attach(ebs_Object* objectA, const char* beforeA, const char* afterA);
};

template <class T, uint32 IdA>
void eim_TypedPtr<T, IdA>::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  load(*in);
}

template <class T, uint32 IdA>
void eim_TypedPtr<T, IdA>::attach(ebs_Object* objectA, const char* beforeA,
                                  const char* afterA) {
  if (objectA == nullptr) {
    ert_TmplPtr<T>::free();
    return;
  }
  T* typed = objectA->is(IdA) ? dynamic_cast<T*>(objectA) : nullptr;
  if (typed == nullptr) {
    throw ert_Error("%s'%s'%s", beforeA, objectA->pid().nameE, afterA);
  }
  this->ptr(typed);
}

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGEPTR_H_
