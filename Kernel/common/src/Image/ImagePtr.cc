/*
 * Implements the counted image pointer, a variant that also carries a file name, and the array
 * whose slots are such pointers. An object that arrives as a general ebs_Object is tested for
 * being an image before a pointer takes it, so a refused one leaves the held image in place. New
 * images come from the createImage helpers, whose result the caller must adopt. The array fills
 * its slots the same way: size() creates one image per slot, and assignment then copies contents
 * into those images instead of sharing them.
 */
#include "Kernel/common/src/Image/ImagePtr.h"

#include "Kernel/common/src/Image/StereoImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

// The image the pointer refers to, when the object is one.
eim_Image* asImage(ebs_Object* objectA) {
  // Null and an object that is no image both give null, so callers that accept an empty pointer
  // have to look at the object itself first.
  return objectA != nullptr && objectA->is(eim_IMAGE_ID)
             ? dynamic_cast<eim_Image*>(objectA)
             : nullptr;
}

// The class that an image type names; 0 for a type no class stands for.
uint32 classOfType(eim_ImageType typeA) {
  switch (typeA) {
    case eim_BYTE_IMAGE: return eim_BYTE_IMAGE_ID;
    case eim_FLOAT_IMAGE: return eim_FLOAT_IMAGE_ID;
    case eim_COMPLEX_IMAGE: return eim_COMPLEX_IMAGE_ID;
    case eim_ABS_PHASE_IMAGE: return eim_ABS_PHASE_IMAGE_ID;
    case eim_RGB_BYTE_IMAGE: return eim_RGB_BYTE_IMAGE_ID;
    case eim_SEGM_LC_BYTE_IMAGE: return eim_SEGM_LC_BYTE_IMAGE_ID;
    case eim_INT_IMAGE: return eim_INT_IMAGE_ID;
    case eim_SHORT_IMAGE: return eim_SHORT_IMAGE_ID;
    // Both pyramidal types lead to the same class and so to the same default image. The six stereo
    // types share one class as well, but there createImage passes the type on to the constructor.
    case eim_PYRAMIDAL_IMAGE:
    case eim_PYRAMIDAL_BYTE_IMAGE: return eim_PYRAMIDAL_IMAGE_ID;
    case eim_STEREO_IMAGE:
    case eim_STEREO_BYTE_IMAGE:
    case eim_STEREO_RGB_BYTE_IMAGE:
    case eim_STEREO_UV_BYTE_IMAGE:
    case eim_STEREO_SEGM_LC_BYTE_IMAGE:
    case eim_STEREO_PYRAMIDAL_BYTE_IMAGE: return eim_STEREO_IMAGE_ID;
    default: return 0;
  }
}

// The type's name, or its number when it has none (for error texts).
ebs_String typeText(eim_ImageType typeA) {
  // A type without a name makes ebs_string throw. Catching that here keeps it from replacing the
  // error the caller is about to report.
  try {
    return ebs_string(typeA);
  } catch (const ert_Error&) {
    ebs_String text;
    text.printf("%i", static_cast<int>(typeA));
    return text;
  }
}

// A new default instance of an image class; ert_Error naming the class when
// it is none.
eim_Image* createImage(const ebs_ClassId& classIdA, const char* signatureA) {
  // Tested before create(), so no object of an unrelated class is made. The name may be null, and
  // passing null for %s would be undefined, hence the empty text.
  if (!classIdA.is(eim_IMAGE_ID)) {
    throw ert_Error(
        "%s: request to create a class '%s' that is not derived from "
        "eim_Image",
        signatureA, classIdA.nameE != nullptr ? classIdA.nameE : "");
  }
  ebs_Object* object = classIdA.create();  // held once, by the caller
  eim_Image* image = asImage(object);
  if (image == nullptr) {
    // The new object has no owner yet; adopting it in a local pointer releases it when the throw
    // leaves this block.
    ert_TmplPtr<ebs_Object> drop;
    drop.adopt(object);
    throw ert_Error("%s: class '%s' made no image", signatureA,
                    classIdA.nameE);
  }
  return image;
}

// A new default image of the class the type names.
eim_Image* createImage(eim_ImageType typeA, const char* signatureA) {
  uint32 id = classOfType(typeA);
  if (id == 0) {
    throw ert_Error("%s: unhandled type '%s'", signatureA,
                    typeText(typeA).cStr());
  }
  // A stereo code names the components as well.
  if (id == eim_STEREO_IMAGE_ID) return new eim_StereoImage(typeA);
  return createImage(ebs_classId(id), signatureA);
}

}  // namespace

// ---- eim_ImagePtr

eim_ImagePtr& eim_ImagePtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  ebs_Object* object = objectPtrA.ptr();
  if (object == nullptr) {
    free();
    return *this;
  }
  eim_Image* image = asImage(object);
  if (image == nullptr) {
    throw ert_Error(
        "eim_ImagePtr& eim_ImagePtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): pointer references wrong object '%s'",
        object->pid().nameE);
  }
  // Shares an object that others hold too, whereas create() adopts a new one that is already held
  // once.
  ptr(image);
  return *this;
}

eim_ImagePtr& eim_ImagePtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  if (!objectFRPtrA.loaded() && objectFRPtrA.file().empty()) {
    free();
    return *this;
  }
  // get() may load the object from its file. The result is tested before ptr() is called, and a
  // null result is reported with an empty class name.
  ebs_Object* object = objectFRPtrA.get();
  eim_Image* image = asImage(object);
  if (image == nullptr) {
    throw ert_Error(
        "eim_ImagePtr& eim_ImagePtr::operator=( const ebs_ObjectFRPtr& "
        "objectFRPtrA ): pointer references wrong object '%s'",
        object != nullptr ? object->pid().nameE : "");
  }
  ptr(image);
  return *this;
}

eim_ImagePtr& eim_ImagePtr::create(eim_ImageType typeA) {
  // createImage finishes before adopt starts, so an unhandled type throws while the previous image
  // is still held.
  adopt(createImage(
      typeA, "eim_ImagePtr& eim_ImagePtr::create( eim_ImageType typeA )"));
  return *this;
}

eim_ImagePtr& eim_ImagePtr::create(const ebs_ClassId& classIdA) {
  adopt(createImage(
      classIdA, "eim_ImagePtr::create( const ebs_ClassId& classIdA )"));
  return *this;
}

esm_InStream& eim_ImagePtr::load(esm_InStream& inA) {
  ebs_ClassId next;
  // Looks at the class id without consuming it, since the object pointer below reads the same
  // header again. A stream with another class is thus refused before an object is built from it.
  next.peek(inA);
  if (!next.is(eim_IMAGE_ID)) {
    throw ert_Error(
        "esm_InStream& eim_ImagePtr::load( esm_InStream& inA ): unsupported "
        "file format");
  }
  // The object is read completely into a local pointer first, so a read that fails halfway does
  // not disturb the image held so far.
  ebs_ObjectPtr object(inA);
  operator=(object);
  return inA;
}

void eim_ImagePtr::load(const char* fileA) {
  // The local pointer owns the stream, which is released on return and also when load throws.
  ert_TmplPtr<esm_InStream> in =
      esm_inStreamOpen(ert_String(fileA), esm_IO_DETECT);
  load(*in);
}

// ---- eim_ImageFRPtr

eim_ImageFRPtr::eim_ImageFRPtr(eim_Image& imageA, const char* fileA) {
  ptrE.ptr(&imageA);
  // A null fileA means no file name is set; the image is held either way.
  if (fileA != nullptr) file(fileA);
}

eim_ImageFRPtr::eim_ImageFRPtr(const eim_ImagePtr& ptrA, const char* fileA) {
  ptrE = ptrA;
  if (fileA != nullptr) file(fileA);
}

eim_ImageFRPtr& eim_ImageFRPtr::operator=(const ebs_ObjectFRPtr& objectFRPtrA) {
  // Stays null for an empty reference, which makes the ptr() call below clear this pointer. Image
  // and file name are both taken over after the test, so a refused object changes neither.
  ebs_Object* object = nullptr;
  if (objectFRPtrA.loaded() || !objectFRPtrA.file().empty()) {
    object = objectFRPtrA.get();
    if (asImage(object) == nullptr) {
      throw ert_Error(
          "eim_ImageFRPtr& eim_ImageFRPtr::operator=( const ebs_ObjectFRPtr& "
          "objectFRPtrA ): pointer references wrong object '%s'",
          object != nullptr ? object->pid().nameE : "");
    }
  }
  ptrE.ptr(asImage(object));
  fileE = objectFRPtrA.file();
  return *this;
}

eim_ImageFRPtr& eim_ImageFRPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  ebs_Object* object = objectPtrA.ptr();
  if (object != nullptr && asImage(object) == nullptr) {
    throw ert_Error(
        "eim_ImageFRPtr& eim_ImageFRPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): pointer references wrong object '%s'",
        object->pid().nameE);
  }
  // Replaces the image only; fileE keeps the name it had, even when the pointer becomes empty.
  ptrE.ptr(asImage(object));
  return *this;
}

// Usable on a const pointer: create() and load() exchange the image that ptrE holds.
const eim_ImageFRPtr& eim_ImageFRPtr::create(eim_ImageType typeA) const {
  ptrE.adopt(createImage(
      typeA, "eim_ImagePtr& eim_ImagePtr::create( eim_ImageType typeA )"));
  return *this;
}

const eim_ImageFRPtr& eim_ImageFRPtr::create(
    const ebs_ClassId& classIdA) const {
  ptrE.adopt(createImage(
      classIdA, "eim_ImagePtr::create( const ebs_ClassId& classIdA )"));
  return *this;
}

// Hands on both parts, the image in memory, which may be absent, and the file name, which is set
// separately because the constructor is given none.
eim_ImageFRPtr::operator ebs_ObjectFRPtr() const {
  ebs_ObjectFRPtr result(ptrE.ptr(), nullptr);
  result.file(fileE);
  return result;
}

esm_InStream& eim_ImageFRPtr::load(esm_InStream& inA) const {
  // Loading through a local pointer leaves ptrE unchanged when the stream holds no image.
  eim_ImagePtr loaded;
  loaded.load(inA);
  ptrE = loaded;
  return inA;
}

void eim_ImageFRPtr::load() const {
  throw ert_NotImplementedError("void eim_ImageFRPtr::load() const: not implemented");
}

// ---- eim_ImgPtrArr

const ebs_ClassId& eim_ImgPtrArr::pid() const {
  return ebs_classOf<eim_IMG_PTR_ARR_ID>();
}

// Every slot gets a new default image, including slots that existed before: going from 3 to 5
// leaves five default images and none of the old contents. The virtual imageType() decides their
// class, so it must return a type that create() can handle.
void eim_ImgPtrArr::size(int32 nA) {
  ert_TmplArr<eim_ImagePtr>::size(nA, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].create(imageType());
}

eim_ImgPtrArr& eim_ImgPtrArr::operator=(const eim_ImgPtrArr& arrA) {
  // Has to come before size(), which would replace the very images about to be copied.
  if (this == &arrA) return *this;
  size(arrA.sizeE);
  // Assigns the images and not the pointers, so the two arrays share nothing and this array keeps
  // its own image kind.
  for (int32 i = 0; i < sizeE; ++i) *arrPtrE[i] = *arrA.arrPtrE[i];
  return *this;
}

namespace {

// Applies opA to the pairs of images in place. The length test comes before the first pair, so a
// shorter other array changes nothing; surplus images there are not read. If opA throws at image
// 2, images 0 and 1 stay changed.
template <class F>
eim_ImgPtrArr& eachWith(eim_ImgPtrArr& arrA, const eim_ImgPtrArr& otherA,
                        const char* signatureA, F opA) {
  if (otherA.sizeE < arrA.sizeE) {
    throw ert_RangeError("%s: the other array holds %i images, this one %i",
                         signatureA, otherA.sizeE, arrA.sizeE);
  }
  for (int32 i = 0; i < arrA.sizeE; ++i) opA(*arrA[i], *otherA[i]);
  return arrA;
}

}  // namespace

// The three in-place operators differ only in their lambda and in the signature text that eachWith
// puts before its error message.
eim_ImgPtrArr& eim_ImgPtrArr::operator+=(const eim_ImgPtrArr& arrA) {
  return eachWith(*this, arrA,
                  "eim_ImgPtrArr& eim_ImgPtrArr::operator+=( const "
                  "eim_ImgPtrArr& arrA )",
                  [](eim_Image& a, const eim_Image& b) { a += b; });
}

eim_ImgPtrArr& eim_ImgPtrArr::operator-=(const eim_ImgPtrArr& arrA) {
  return eachWith(*this, arrA,
                  "eim_ImgPtrArr& eim_ImgPtrArr::operator-=( const "
                  "eim_ImgPtrArr& arrA )",
                  [](eim_Image& a, const eim_Image& b) { a -= b; });
}

eim_ImgPtrArr& eim_ImgPtrArr::operator*=(const eim_ImgPtrArr& arrA) {
  return eachWith(*this, arrA,
                  "eim_ImgPtrArr& eim_ImgPtrArr::operator*=( const "
                  "eim_ImgPtrArr& arrA )",
                  [](eim_Image& a, const eim_Image& b) { a *= b; });
}
