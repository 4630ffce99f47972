/*
 * Implements the pixel work of an image whose pixels are signed integers, with the derived class
 * deciding which source types it takes. Operations on another image go through Self::withSource,
 * which hands a typed pixel pointer to a generic lambda, so one loop body serves the different
 * source types. The results are formed as int32 and cut to T's width by narrow() when stored.
 * Geometry is handed to eim_geometry helpers together with small conversion or merging functions,
 * and rescaling keeps a reusable scratch image. Methods that resize this image must deal with a
 * source that is the image itself beforehand, because resizing would disturb the pixels still to
 * be read.
 */
#ifndef KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGEIMPL_H_
#define KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGEIMPL_H_

// The code of eim_IntegralImage, included by the classes that instantiate
// it (IntImage.cc, ShortImage.cc).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/IntegralImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace eim_integral {

// Two's-complement wrap-around arithmetic without signed overflow.
inline int32 wrapAdd(int32 aA, int32 bA) {
  // Unsigned arithmetic is defined modulo 2^32, while signed overflow is undefined behaviour.
  // 2147483647 + 1 becomes 2147483648 unsigned and INT32_MIN after the cast; with 16-bit pixels
  // 32767 + 1 gives 32768 here and narrow() turns that into -32768.
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
inline int32 wrapSub(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) - static_cast<uint32>(bA));
}
// The low bits of a product do not depend on signedness, so the unsigned product is right for
// negative factors too. With 16-bit pixels 300 * 300 = 90000 is stored as 90000 - 65536 = 24464.
inline int32 wrapMul(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}

// A source pixel as an int32: floats truncated toward zero (INT32_MIN beyond
// int32 and for NaN).
inline int32 asInt(int32 vA) { return vA; }
inline int32 asInt(int16 vA) { return vA; }
inline int32 asInt(unsigned char vA) { return vA; }
// INT32_MIN has sixteen zero low bits, so a NaN or an out-of-range float assigned to a 16-bit
// pixel ends up as 0.
inline int32 asInt(float vA) { return ebs_truncToInt32(vA); }

// The pixel operations by source kind: integer operands exactly, float
// operands truncated (sums) or through a single-precision result. Results
// are int32; the image keeps their low bits.
struct AddOp {
  // The source value is truncated before the sum, so a fraction never carries over: 5 + 2.7f gives
  // 5 + 2 = 7.
  template <class V>
  int32 operator()(int32 pA, V vA) const { return wrapAdd(pA, asInt(vA)); }
};
// Used by the in-place difference. A float operand is truncated first: 5 - 2.7f gives 5 - 2 = 3,
// where SubNewOp gives 2.
struct SubOp {
  template <class V>
  int32 operator()(int32 pA, V vA) const { return wrapSub(pA, asInt(vA)); }
};
// The new image's difference with a float: trunc(float(p) - v).
struct SubNewOp : SubOp {
  using SubOp::operator();
  // For a float argument this non-template overload wins over the inherited template, which the
  // using-declaration keeps visible for integer sources. 5 - 2.7f is about 2.3 and yields 2.
  // Replacing one difference operator by the other therefore changes results for float sources.
  int32 operator()(int32 pA, float vA) const {
    return ebs_truncToInt32(static_cast<float>(pA) - vA);
  }
};
struct MulOp {
  template <class V>
  int32 operator()(int32 pA, V vA) const { return wrapMul(pA, asInt(vA)); }
  // Multiplies before truncating, so 3 * 1.5f gives 4 and not 3. The pixel passes through single
  // precision, which holds integers exactly up to 2^24; a larger int32 may be rounded even when
  // the factor is 1.
  int32 operator()(int32 pA, float vA) const {
    return ebs_truncToInt32(static_cast<float>(pA) * vA);
  }
};

// formatA with the class name for each %s.
inline std::string signature(const char* formatA, const char* nameA) {
  // The name is passed twice because some formats hold two %s, for the return type and the class.
  // A format with a single %s ignores the surplus argument. Text beyond 255 characters is cut by
  // snprintf.
  char text[256];
  std::snprintf(text, sizeof(text), formatA, nameA, nameA);
  return text;
}

}  // namespace eim_integral

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator=(
    const eim_Image& imageA) {
  using eim_integral::asInt;
  // Self-assignment ends here, before the resize below could touch the pixels that are also the
  // source.
  if (&imageA == this) return *this;
  // A trial call with an empty function asks whether the source type is accepted. It has to come
  // before size(), so that a refused type leaves this image as it was; assignOther() gets its
  // chance in between.
  if (!Self::withSource(imageA, false, [](const void*) {})) {
    if (self().assignOther(imageA)) return *this;
    // Refused before the image changes.
    throw ert_Error(
        "eim_Image& %s::operator=( const eim_Image& imageA ): attempt to copy "
        "an unknown type",
        name());
  }
  this->size(imageA.width(), imageA.height());
  // The same question with the real work. The lambda is instantiated for each pointer type that
  // withSource passes, and S is the pixel type without const.
  Self::withSource(imageA, false, [&](auto* src) {
    using S = std::remove_const_t<std::remove_pointer_t<decltype(src)>>;
    // Equal pixel types need no conversion and are copied as one block. The size test keeps memcpy
    // from being called with the pointers of empty images.
    if (std::is_same<S, T>::value) {
      if (this->sizeE > 0) std::memcpy(this->arrPtrE, src, sizeof(T) * this->sizeE);
      return;
    }
    // Narrowing keeps the low bits and does not saturate: 40000 assigned to a 16-bit pixel becomes
    // -25536.
    for (int32 i = 0; i < this->sizeE; ++i) this->arrPtrE[i] = narrow(asInt(src[i]));
  });
  return eim_Image::operator=(imageA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
bool eim_IntegralImage<Self, T, IdA, TypeA>::operator==(
    const Self& imageA) const {
  // Width and height are compared apart, so a 2x6 and a 3x4 image differ although both have 12
  // pixels. Comparing bytes is exact because integer pixels have one representation per value. Two
  // empty images of the same dimensions are equal without their pointers being used.
  return this->widthE == imageA.widthE && this->heightE == imageA.heightE &&
         (this->sizeE == 0 ||
          std::memcmp(this->arrPtrE, imageA.arrPtrE,
                      sizeof(T) * this->sizeE) == 0);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
template <class Op>
void eim_IntegralImage<Self, T, IdA, TypeA>::combine(const eim_Image& imageA,
                                                     const char* signatureA,
                                                     const char* unknownA,
                                                     Op opA) {
  // The loop below indexes both pixel blocks with one counter up to this image's size, so the
  // dimensions must agree first. A mismatch throws before a pixel is changed.
  if (imageA.width() != this->widthE || imageA.height() != this->heightE) {
    throw ert_RangeError(
        "%s: sizes do not fit",
        eim_integral::signature(signatureA, name()).c_str());
  }
  bool known = Self::withSource(imageA, false, [&](auto* src) {
    T* p = this->arrPtrE;
    // Pixel i is read from both sides before it is written, so combining an image with itself, as
    // in a += a, works in place. The int32 conversion selects the operation's integer first
    // operand for both pixel widths.
    for (int32 i = 0; i < this->sizeE; ++i) p[i] = narrow(opA(int32(p[i]), src[i]));
  });
  // The error text is built after the fact, in the failing case alone. A null unknownA selects the
  // general wording, which operator* uses.
  if (!known) {
    std::string sig = eim_integral::signature(signatureA, name());
    if (unknownA != nullptr) throw ert_Error("%s: %s", sig.c_str(), unknownA);
    throw ert_Error("%s: unknown type", sig.c_str());
  }
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator+=(
    const eim_Image& imageA) {
  combine(imageA, "eim_Image& %s::operator+=( const eim_Image& imageA )",
          "attempt to add an unknown type", eim_integral::AddOp());
  return *this;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator-=(
    const eim_Image& imageA) {
  // SubOp truncates a float source before subtracting, unlike the SubNewOp of the binary operator.
  combine(imageA, "eim_Image& %s::operator-=( const eim_Image& imageA )",
          "attempt to subtract an unknown type", eim_integral::SubOp());
  return *this;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator*=(
    const eim_Image& imageA) {
  combine(imageA, "eim_Image& %s::operator*=( const eim_Image& imageA )",
          "attempt to multiply with an unknown type", eim_integral::MulOp());
  return *this;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self eim_IntegralImage<Self, T, IdA, TypeA>::operator+(
    const eim_Image& imageA) const {
  // The copy has to bring size and pixels along, or combine() would refuse it for its size. The
  // copy constructor of eim_IntegralImage passes nothing on to its base, so Self's copy
  // constructor must supply them. The other binary operators rest on the same condition.
  Self result(self());
  result.combine(imageA, "%s %s::operator+( const eim_Image& imageA ) const",
                 "attempt to add an unknown type", eim_integral::AddOp());
  return result;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self eim_IntegralImage<Self, T, IdA, TypeA>::operator-(
    const eim_Image& imageA) const {
  Self result(self());
  // SubNewOp makes a - b differ from a -= b for fractional float sources.
  result.combine(imageA, "%s %s::operator-( const eim_Image& imageA ) const",
                 "attempt to subtract an unknown type",
                 eim_integral::SubNewOp());
  return result;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self eim_IntegralImage<Self, T, IdA, TypeA>::operator*(
    const eim_Image& imageA) const {
  Self result(self());
  result.combine(imageA, "%s %s::operator*( const eim_Image& imageA ) const",
                 nullptr, eim_integral::MulOp());
  return result;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator+=(T valueA) {
  T* p = this->arrPtrE;
  for (int32 i = 0; i < this->sizeE; ++i) {
    // A 16-bit pixel and value are widened to int32 for the sum, and narrow() then wraps it to T.
    p[i] = narrow(eim_integral::wrapAdd(p[i], valueA));
  }
  return *this;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
eim_Image& eim_IntegralImage<Self, T, IdA, TypeA>::operator*=(float factorA) {
  T* p = this->arrPtrE;
  for (int32 i = 0; i < this->sizeE; ++i) {
    // The factor is kept as a float and the product truncated toward zero: -3 * 1.5f is -4.5 and
    // gives -4, not -5.
    p[i] = narrow(ebs_truncToInt32(static_cast<float>(p[i]) * factorA));
  }
  return *this;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self eim_IntegralImage<Self, T, IdA, TypeA>::operator+(T valueA) const {
  Self result(self());
  result += valueA;
  return result;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self eim_IntegralImage<Self, T, IdA, TypeA>::operator*(float factorA) const {
  Self result(self());
  result *= factorA;
  return result;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::init(T valueA) {
  std::fill(this->arrPtrE, this->arrPtrE + this->sizeE, valueA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
T eim_IntegralImage<Self, T, IdA, TypeA>::max() const {
  if (this->sizeE == 0) {
    // The 0 returned for an empty image is also a possible maximum, so a caller who must tell them
    // apart has to check the size.
    ert_warning("max: image is empty");
    return 0;
  }
  return *std::max_element(this->arrPtrE, this->arrPtrE + this->sizeE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
T eim_IntegralImage<Self, T, IdA, TypeA>::min() const {
  if (this->sizeE == 0) {
    ert_warning("min: image is empty");
    return 0;
  }
  return *std::min_element(this->arrPtrE, this->arrPtrE + this->sizeE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::range(T& minValueA,
                                                   T& maxValueA) const {
  // On an empty image both references keep the caller's values, so they need to be initialised if
  // the image may be empty.
  if (this->sizeE == 0) {
    ert_warning("range: image is empty");
    return;
  }
  // Finds both extremes in one pass over the pixels.
  auto mm = std::minmax_element(this->arrPtrE, this->arrPtrE + this->sizeE);
  minValueA = *mm.first;
  maxValueA = *mm.second;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  const std::string sig = eim_integral::signature(
      "%s::copy( const eim_Image&, const ets_IntRect& )", name());
  // The check precedes size(), which would otherwise change the source before it is read.
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image",
                    sig.c_str());
  }
  int32 w, h;
  // w and h are filled in from the section, and the signature is passed along for error texts. The
  // image then has exactly the section's size, which is why the copy below starts at position (0,
  // 0).
  eim_geometry::sectionSize(sectionA, sig.c_str(), w, h);
  this->size(w, h);
  copy(0, 0, imageA, sectionA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(int32 xA, int32 yA,
                                                  const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  // An empty source has no edge pixel to repeat, so there is nothing to copy. As this comes before
  // the identity check, copying an empty image onto itself returns quietly.
  if (imageA.size() == 0) return;
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image",
                    Self::copySectionSignature(true));
  }
  eim_geometry::Placement win;
  // Works out the window of this image that the section covers when put at (xA, yA), with its
  // offset to the source in win. If nothing is covered, refuseNoSection() decides whether that is
  // an error; when it returns, the copy simply ends. This happens before the source type is
  // examined.
  if (!eim_geometry::place(xA, yA, sectionA, this->widthE, this->heightE,
                           win)) {
    Self::refuseNoSection();
    return;
  }
  // The flag true asks for the source types of a section copy, which may differ from those of
  // assignment. The clamping itself is done by copyClamped from the source's dimensions, and the
  // lambda converts one pixel.
  bool known = Self::withSource(imageA, true, [&](auto* src) {
    eim_geometry::copyClamped(
        this->arrPtrE, this->widthE, win.x0, win.y0, win.x1, win.y1, src,
        imageA.width(), imageA.height(), win.dx, win.dy,
        [](auto v) { return narrow(eim_integral::asInt(v)); });
  });
  if (!known) {
    throw ert_Error("%s: source image type unknown",
                    Self::copySectionSignature(false));
  }
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(int32 xA, int32 yA,
                                                  const eim_Image& imageA) {
  // The whole source is the section, so placement and clipping are left to the general overload.
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(const ets_Int2DVec& posA,
                                                  const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(const ets_Int2DVec& posA,
                                                  const eim_Image& imageA,
                                                  const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::copy(ebs_CmplConvType typeA,
                                                  const eim_Image& imageA) {
  const std::string sig = eim_integral::signature(
      "void %s::copy( ebs_CmplConvType typeA, const eim_Image& imageA )",
      name());
  if (imageA.size() == 0) {
    ert_warning("%s: source image is empty", sig.c_str());
    return;
  }
  this->size(imageA.width(), imageA.height());
  if (typeA < 1 || typeA > 3) {
    throw ert_Error("%s: conversion type not supported", sig.c_str());
  }
  // Picks the wanted component as a float for either pixel type. Since typeA has been checked to
  // lie in 1 to 3, the last alternative stands for the one remaining type.
  auto part = [typeA](const auto& vA) -> float {
    using V = std::decay_t<decltype(vA)>;
    // The two pixel types have different members, so the choice must be made at compile time; with
    // an ordinary if the branch for the other type would not compile.
    if constexpr (std::is_same<V, ebs_Complex>::value) {
      return typeA == ebs_REAL_PART   ? vA.reE
             : typeA == ebs_IMAG_PART ? vA.imE
                                      : vA.abs();
    } else {
      return typeA == ebs_REAL_PART   ? vA.real()
             : typeA == ebs_IMAG_PART ? vA.imag()
                                      : vA.absE;
    }
  };
  T* p = this->arrPtrE;
  // The image type is tested before the static_cast, which performs no check of its own.
  if (imageA.imageType() == eim_COMPLEX_IMAGE) {
    const ebs_Complex* src =
        static_cast<const eim_ComplexImage&>(imageA).pixels();
    for (int32 i = 0; i < this->sizeE; ++i) {
      p[i] = narrow(ebs_truncToInt32(part(src[i])));
    }
  } else if (imageA.imageType() == eim_ABS_PHASE_IMAGE) {
    const ebs_AbsPhase* src =
        static_cast<const eim_AbsPhaseImage&>(imageA).pixels();
    for (int32 i = 0; i < this->sizeE; ++i) {
      p[i] = narrow(ebs_truncToInt32(part(src[i])));
    }
  } else {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image "
        "arguments",
        sig.c_str());
  }
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
Self& eim_IntegralImage<Self, T, IdA, TypeA>::scratch() {
  // Created on first use and then kept, so repeated rescaling can reuse it. The type test protects
  // the cast below, since scratchE is public and may have been set to another kind of image.
  if (scratchE.isNull() || scratchE->imageType() != TypeA) {
    scratchE.create(TypeA);
  }
  return static_cast<Self&>(*scratchE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
ets_IntRect eim_IntegralImage<Self, T, IdA, TypeA>::rescale(
    const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
    int32 heightA) {
  // The interpolated float is truncated, not rounded: 7.9 becomes 7 and -7.9 becomes -7.
  return eim_geometry::rescaleSection(
      self(), scratch(), imageA, sectionA, widthA, heightA, name(),
      [](float v) { return narrow(ebs_truncToInt32(v)); });
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
ets_IntRect eim_IntegralImage<Self, T, IdA, TypeA>::rescale(
    const eim_Image& imageA, int32 widthA, int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
int eim_IntegralImage<Self, T, IdA, TypeA>::sampleWidthDown(int widthA) {
  // Works on what the scratch image already holds, so it has to be filled beforehand. Handing over
  // sampleWidthDownBy2 as the step lets Self::halveWidth decide how two neighbours are merged.
  return eim_geometry::halveWidth(scratch(), self(), widthA,
                                  sampleWidthDownBy2);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
int eim_IntegralImage<Self, T, IdA, TypeA>::sampleHeightDown(int heightA) {
  return eim_geometry::halveHeight(scratch(), self(), heightA,
                                   sampleHeightDownBy2);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::sampleWidthDownBy2(
    const Self& srcA, Self& dstA) {
  // With an odd width the last column is not read: width 7 gives 3 pairs from columns 0 to 5. dstA
  // must already have at least half columns and as many rows as srcA.
  int32 half = srcA.widthE / 2;
  for (int32 y = 0; y < srcA.heightE; ++y) {
    // Rows are found with each image's own width, so dstA may be wider than half. The 64-bit
    // product keeps the offset from overflowing int32.
    const T* in = srcA.arrPtrE + int64(y) * srcA.widthE;
    T* out = dstA.arrPtrE + int64(y) * dstA.widthE;
    for (int32 j = 0; j < half; ++j) {
      out[j] = Self::halveWidth(in[2 * j], in[2 * j + 1]);
    }
  }
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::sampleHeightDownBy2(
    const Self& srcA, Self& dstA) {
  int32 half = srcA.heightE / 2, w = srcA.widthE;
  for (int32 j = 0; j < half; ++j) {
    // Row pair j consists of rows 2j and 2j + 1. A height of 5 gives two pairs, and row 4 is left
    // out.
    const T* a = srcA.arrPtrE + int64(2 * j) * w;
    const T* b = a + w;
    T* out = dstA.arrPtrE + int64(j) * dstA.widthE;
    for (int32 x = 0; x < w; ++x) out[x] = Self::halveHeight(a[x], b[x]);
  }
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::rotate(const eim_Image& imageA,
                                                    float angleA, int32 xA,
                                                    int32 yA) {
  // The cast to Self below is valid only for this image type, so no conversion is attempted here.
  if (imageA.imageType() != TypeA) {
    throw ert_Error("rotate: only %s allowed as first argument", name());
  }
  // The far borders count as inside: for a width of 4, xA may be 0 to 4.
  if (xA < 0 || xA > imageA.width() || yA < 0 || yA > imageA.height()) {
    throw ert_NotImplementedError(
        "rotate: rotation center not within image : not implemented ");
  }
  // The const_cast serves the pointer type; the source is read but not written through it.
  // Rotating an image into itself needs a separate copy, made before size() and before the first
  // output pixel, because output pixels are computed from positions still needed later.
  eim_ImagePtr source(const_cast<eim_Image&>(imageA));
  if (&imageA == this) {
    source.create(TypeA);
    *source = imageA;
  }
  const Self& src = static_cast<const Self&>(*source);
  const int32 w = src.widthE, h = src.heightE;
  this->size(w, h);
  if (w == 0 || h == 0) return;
  const T* in = src.arrPtrE;
  T* out = this->arrPtrE;
  eim_geometry::forEachPeriodicRotationTap(
      w, h, angleA, xA, yA,
      [in, out](int64 at, int64 row0, int64 row1, int32 x0, int32 x1, float fx,
                float fy) {
        // row0 and row1 are offsets of two rows in the pixel block, x0 and x1 two columns. fx is
        // the weight of column x1 and fy that of row1. Pixels 10, 20 above 30, 40 with fx = 0.25
        // and fy = 0.5 give 12.5 and 32.5, then 22.5, stored as 22.
        const T* r0 = in + row0;
        const T* r1 = in + row1;
        float top = static_cast<float>(r0[x1]) * fx +
                    static_cast<float>(r0[x0]) * (1.0f - fx);
        float bottom = static_cast<float>(r1[x1]) * fx +
                       static_cast<float>(r1[x0]) * (1.0f - fx);
        // The upper term is weighted in double, the lower product formed in float and then
        // widened. Since the sum is truncated, a change of precision can shift a result near a
        // whole number by one.
        double value =
            static_cast<double>(top) * (1.0 - static_cast<double>(fy)) +
            static_cast<double>(bottom * fy);
        out[at] = narrow(ebs_truncToInt32(value));
      });
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::rotate(
    const eim_Image& imageA, float angleA, const ets_Int2DVec& centerA) {
  rotate(imageA, angleA, centerA.xE, centerA.yE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::mirrorX() {
  eim_geometry::mirrorX(this->arrPtrE, this->widthE, this->heightE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
void eim_IntegralImage<Self, T, IdA, TypeA>::mirrorY() {
  eim_geometry::mirrorY(this->arrPtrE, this->widthE, this->heightE);
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
esm_OutStream& eim_IntegralImage<Self, T, IdA, TypeA>::write(
    esm_OutStream& outA) const {
  // The order is the base part, the head with the dimensions, then the pixels; read() takes them
  // back in this order, so both must change together.
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, this->widthE, this->heightE);
  const T* p = this->arrPtrE;
  if (!outA.text()) {
    // Binary mode hands over the pixel memory as it stands, with the byte count computed in 64
    // bits.
    egr_writeBytes(outA, p, int64(this->sizeE) * int64(sizeof(T)),
                   eim_integral::signature(
                       "esm_OutStream& %s::write( esm_OutStream& outA ) const",
                       name())
                       .c_str());
    return outA;
  }
  // Text mode puts one image row on a line, with a space after each number, the last one included.
  for (int32 y = 0; y < this->heightE; ++y) {
    for (int32 x = 0; x < this->widthE; ++x) {
      outA.write(p[int64(y) * this->widthE + x]);
      outA.write(" ");
    }
    esm_endl(outA);
  }
  return outA;
}

template <class Self, class T, uint32 IdA, eim_ImageType TypeA>
esm_InStream& eim_IntegralImage<Self, T, IdA, TypeA>::read(esm_InStream& inA) {
  this->readChecked(inA);
  const std::string sig = eim_integral::signature(
      "esm_InStream& %s::read( esm_InStream& inA )", name());
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, this->pid(), sig.c_str(), width, height);
  // Pixels are collected outside the image, so an exception while they are being read leaves the
  // old pixels and dimensions in place.
  std::vector<T> pixels;
  if (inA.text()) {
    // The count is a 64-bit product because the dimensions may multiply beyond int32. The vector
    // grows with the numbers actually read instead of being sized from the head in advance.
    for (int64 i = 0; i < int64(width) * height; ++i) {
      // A number too wide for T keeps its low bits: 70000 read into a 16-bit pixel becomes 4464.
      pixels.push_back(narrow(static_cast<int32>(
          eim_geometry::readTextNumber(inA, sig.c_str()))));
    }
  } else {
    std::vector<uint8> bytes = egr_readBytes(
        inA, int64(width) * height * int64(sizeof(T)), sig.c_str());
    pixels.resize(bytes.size() / sizeof(T));
    if (!pixels.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  }
  // Reached once the input has been read completely; from here on the image changes.
  this->size(width, height);
  if (this->sizeE > 0) {
    std::memcpy(this->arrPtrE, pixels.data(), sizeof(T) * this->sizeE);
  }
  return inA;
}

#endif  // KERNEL_COMMON_SRC_IMAGE_INTEGRALIMAGEIMPL_H_
