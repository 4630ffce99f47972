/*
 * Provides arrays of image pointers whose slots each hold an image of one fixed kind: float,
 * complex or amplitude-phase. The shared template overrides imageType(), which the base's size()
 * asks when it creates the image for each slot; that is what lets image() cast without a test. The
 * concrete classes pass themselves as Self, so the shared helpers return the concrete array type.
 * In-place work with another array comes from eim_ImgPtrArr, while operators that yield a new
 * array are built on each().
 */
#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGEARRAYS_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGEARRAYS_H_

#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImagePtr.h"

// An image-pointer array whose elements are all images of class ImageT
// (image type TypeA, class id IdA). No stored form. Element-wise operations
// with another array need at least as many images there (ert_RangeError).
template <class Self, class ImageT, eim_ImageType TypeA, uint32 IdA>
class eim_TypedImgArr : public eim_ImgPtrArr {
 public:
  eim_TypedImgArr() {}
  // Sizing belongs in this constructor's body because size() asks the virtual imageType(): here
  // the override returning TypeA is already in force, so the slots get images of class ImageT.
  explicit eim_TypedImgArr(int nA) { size(nA); }
  // The assignment in the body sizes the array anew and copies image by image, so the copy ends up
  // with images of its own, whatever the base constructor left in the slots.
  eim_TypedImgArr(const eim_TypedImgArr& arrA) : eim_ImgPtrArr(arrA) {
    eim_ImgPtrArr::operator=(arrA);
  }
  // Any other typed array: its images converted into this array's kind.
  eim_TypedImgArr(const eim_ImgPtrArr& arrA) { eim_ImgPtrArr::operator=(arrA); }
  eim_TypedImgArr& operator=(const eim_TypedImgArr& arrA) {
    eim_ImgPtrArr::operator=(arrA);
    return *this;
  }
  eim_TypedImgArr& operator=(const eim_ImgPtrArr& arrA) {
    eim_ImgPtrArr::operator=(arrA);
    return *this;
  }
  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  eim_ImageType imageType() const override { return TypeA; }
  using eim_ImgPtrArr::size;

  // Nothing is tested here: iA must lie in 0..sizeE-1 and the slot must still hold an ImageT, as
  // size() created it. A const array also hands out a writable image.
  ImageT& image(int32 iA) const { return static_cast<ImageT&>(*arrPtrE[iA]); }

  // Each image with a value.
  template <class V>
  Self& addValue(const V& valueA) {
    for (int32 i = 0; i < sizeE; ++i) image(i) += valueA;
    return self();
  }
  template <class V>
  Self& mulValue(const V& valueA) {
    for (int32 i = 0; i < sizeE; ++i) image(i) *= valueA;
    return self();
  }
  // A new array: image i combined with the other's image i (or a value).
  template <class F>
  Self each(F fA) const {
    // Sizing first gives each slot a default image for the assignment to land in. The function
    // receives the index too, so an array operator can fetch the partner image; an empty array
    // gives an empty result without calling it.
    Self result;
    result.size(sizeE);
    for (int32 i = 0; i < sizeE; ++i) result.image(i) = fA(image(i), i);
    return result;
  }
  // A longer other array passes: 3 images here accept 4 there but refuse 2.
  void checkOther(const eim_ImgPtrArr& otherA, const char* signatureA) const {
    if (otherA.sizeE < sizeE) {
      throw ert_RangeError("%s: the other array holds %i images, this one %i",
                           signatureA, otherA.sizeE, sizeE);
    }
  }

 private:
  // Valid only while each derived class names itself as Self.
  Self& self() { return static_cast<Self&>(*this); }
};

class eim_FltImgArr
    : public eim_TypedImgArr<eim_FltImgArr, eim_FloatImage, eim_FLOAT_IMAGE,
                             eim_FLT_IMG_ARR_ID> {
 public:
  using eim_TypedImgArr::eim_TypedImgArr;
  using eim_TypedImgArr::operator=;
  // Declaring += and *= here hides the base's array versions in name lookup; the using lines below
  // bring them back as overloads.
  eim_FltImgArr& operator+=(float valueA) { return addValue(valueA); }
  eim_FltImgArr& operator*=(float factorA) { return mulValue(factorA); }
  using eim_ImgPtrArr::operator+=;
  using eim_ImgPtrArr::operator*=;
  eim_FltImgArr operator+(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator-(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator+(float valueA) const;
  eim_FltImgArr operator*(float factorA) const;
};

class eim_CmplImgArr
    : public eim_TypedImgArr<eim_CmplImgArr, eim_ComplexImage,
                             eim_COMPLEX_IMAGE, eim_CMPL_IMG_ARR_ID> {
 public:
  using eim_TypedImgArr::eim_TypedImgArr;
  using eim_TypedImgArr::operator=;
  eim_CmplImgArr& operator+=(const ebs_Complex& cA) { return addValue(cA); }
  eim_CmplImgArr& operator*=(const ebs_Complex& cA) { return mulValue(cA); }
  using eim_ImgPtrArr::operator+=;
  using eim_ImgPtrArr::operator*=;
  eim_CmplImgArr operator+(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator-(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator+(const ebs_Complex& cA) const;
  eim_CmplImgArr operator*(const ebs_Complex& cA) const;
};

class eim_AbsPhsImgArr
    : public eim_TypedImgArr<eim_AbsPhsImgArr, eim_AbsPhaseImage,
                             eim_ABS_PHASE_IMAGE, eim_ABS_PHS_IMG_ARR_ID> {
 public:
  using eim_TypedImgArr::eim_TypedImgArr;
  using eim_TypedImgArr::operator=;
  eim_AbsPhsImgArr& operator*=(const ebs_AbsPhase& valueA) {
    return mulValue(valueA);
  }
  using eim_ImgPtrArr::operator*=;
  // There is no sum of amplitude-phase images: always refused.
  const eim_ImgPtrArr& operator+=(const eim_ImgPtrArr& arrA);
  const eim_ImgPtrArr& operator-=(const eim_ImgPtrArr& arrA);
  eim_AbsPhsImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_AbsPhsImgArr operator*(const ebs_AbsPhase& valueA) const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGEARRAYS_H_
