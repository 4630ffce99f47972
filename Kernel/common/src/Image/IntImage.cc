#include "Kernel/common/src/Image/IntImage.h"

#include <cmath>
#include <type_traits>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Two's-complement wrap-around arithmetic without signed overflow.
int32 wrapAdd(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
int32 wrapSub(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) - static_cast<uint32>(bA));
}
int32 wrapMul(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}

// Calls fA with the source's pixel block when its type is one the integer
// image converts (byte, int); false otherwise.
template <class F>
bool withPixels(const eim_Image& imageA, F fA) {
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      fA(static_cast<const eim_ByteImage&>(imageA).pixels());
      return true;
    case eim_INT_IMAGE:
      fA(static_cast<const eim_IntImage&>(imageA).pixels());
      return true;
    case eim_FLOAT_IMAGE:
      fA(static_cast<const eim_FloatImage&>(imageA).pixels());
      return true;
    default:
      return false;
  }
}

// A source pixel as an int: floats truncated toward zero (INT32_MIN beyond
// int32 and for NaN).
int32 asInt(int32 vA) { return vA; }
int32 asInt(unsigned char vA) { return vA; }
int32 asInt(float vA) { return ebs_truncToInt32(vA); }

const char* const kIntAddSig =
    "eim_Image& eim_IntImage::operator+=( const eim_Image& imageA )";
const char* const kIntSubSig =
    "eim_Image& eim_IntImage::operator-=( const eim_Image& imageA )";
const char* const kIntMulSig =
    "eim_Image& eim_IntImage::operator*=( const eim_Image& imageA )";
const char* const kIntAddNewSig =
    "eim_IntImage eim_IntImage::operator+( const eim_Image& imageA ) const";
const char* const kIntSubNewSig =
    "eim_IntImage eim_IntImage::operator-( const eim_Image& imageA ) const";
const char* const kIntMulNewSig =
    "eim_IntImage eim_IntImage::operator*( const eim_Image& imageA ) const";
const char* const kIntReadSig =
    "esm_InStream& eim_IntImage::read( esm_InStream& inA )";

}  // namespace

eim_IntImage::eim_IntImage(int widthA, int heightA, bool shrinkA) {
  size(widthA, heightA);
  shrinkE = shrinkA;
}

eim_IntImage::eim_IntImage(const eim_IntImage& imageA)
    : ert_RefCounter(), eim_PixelImage() {
  operator=(static_cast<const eim_Image&>(imageA));
}

eim_IntImage::eim_IntImage(const eim_Image& imageA) {
  operator=(imageA);
}

eim_IntImage::eim_IntImage(const ebs_Object& objectA) {
  eim_Image::operator=(objectA);
}

eim_Image& eim_IntImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  // Checked before the image changes.
  if (!withPixels(imageA, [](const void*) {})) {
    throw ert_Error(
        "eim_Image& eim_IntImage::operator=( const eim_Image& imageA ): "
        "attempt to copy an unknown type");
  }
  size(imageA.width(), imageA.height());
  withPixels(imageA, [&](auto* src) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = asInt(src[i]);
  });
  return eim_Image::operator=(imageA);
}

bool eim_IntImage::operator==(const eim_Image& imageA) const {
  return eim_Image::operator==(imageA) &&
         operator==(static_cast<const eim_IntImage&>(imageA));
}

bool eim_IntImage::operator==(const eim_IntImage& imageA) const {
  return widthE == imageA.widthE && heightE == imageA.heightE &&
         (sizeE == 0 ||
          std::memcmp(arrPtrE, imageA.arrPtrE, sizeof(int) * sizeE) == 0);
}

template <class Op>
void eim_IntImage::combine(const eim_Image& imageA, const char* signatureA,
                           const char* unknownA, Op opA) {
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  bool known = withPixels(imageA, [&](auto* src) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = opA(arrPtrE[i], src[i]);
  });
  if (!known) {
    if (unknownA != nullptr) throw ert_Error("%s: %s", signatureA, unknownA);
    throw ert_Error("%s: unknown type", signatureA);
  }
}

namespace {

// The pixel operations by source kind: int and byte operands exactly, float
// operands truncated (sums) or through a single-precision result.
struct AddOp {
  int32 operator()(int32 pA, int32 vA) const { return wrapAdd(pA, vA); }
  int32 operator()(int32 pA, unsigned char vA) const { return wrapAdd(pA, vA); }
  int32 operator()(int32 pA, float vA) const { return wrapAdd(pA, asInt(vA)); }
};
struct SubOp {
  int32 operator()(int32 pA, int32 vA) const { return wrapSub(pA, vA); }
  int32 operator()(int32 pA, unsigned char vA) const { return wrapSub(pA, vA); }
  int32 operator()(int32 pA, float vA) const { return wrapSub(pA, asInt(vA)); }
};
// The new image's difference with a float: trunc(float(p) - v).
struct SubNewOp : SubOp {
  using SubOp::operator();
  int32 operator()(int32 pA, float vA) const {
    return ebs_truncToInt32(static_cast<float>(pA) - vA);
  }
};
struct MulOp {
  int32 operator()(int32 pA, int32 vA) const { return wrapMul(pA, vA); }
  int32 operator()(int32 pA, unsigned char vA) const { return wrapMul(pA, vA); }
  int32 operator()(int32 pA, float vA) const {
    return ebs_truncToInt32(static_cast<float>(pA) * vA);
  }
};

}  // namespace

eim_Image& eim_IntImage::operator+=(const eim_Image& imageA) {
  combine(imageA, kIntAddSig, "attempt to add an unknown type", AddOp());
  return *this;
}

eim_Image& eim_IntImage::operator-=(const eim_Image& imageA) {
  combine(imageA, kIntSubSig, "attempt to subtract an unknown type", SubOp());
  return *this;
}

eim_Image& eim_IntImage::operator*=(const eim_Image& imageA) {
  combine(imageA, kIntMulSig, "attempt to multiply with an unknown type",
          MulOp());
  return *this;
}

eim_IntImage eim_IntImage::operator+(const eim_Image& imageA) const {
  eim_IntImage result(*this);
  result.combine(imageA, kIntAddNewSig, "attempt to add an unknown type",
                 AddOp());
  return result;
}

eim_IntImage eim_IntImage::operator-(const eim_Image& imageA) const {
  eim_IntImage result(*this);
  result.combine(imageA, kIntSubNewSig, "attempt to subtract an unknown type",
                 SubNewOp());
  return result;
}

eim_IntImage eim_IntImage::operator*(const eim_Image& imageA) const {
  eim_IntImage result(*this);
  result.combine(imageA, kIntMulNewSig, nullptr, MulOp());
  return result;
}

eim_Image& eim_IntImage::operator+=(int valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = wrapAdd(arrPtrE[i], valueA);
  return *this;
}

eim_Image& eim_IntImage::operator*=(float factorA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = ebs_truncToInt32(static_cast<float>(arrPtrE[i]) * factorA);
  }
  return *this;
}

eim_IntImage eim_IntImage::operator+(int valueA) const {
  eim_IntImage result(*this);
  result += valueA;
  return result;
}

eim_IntImage eim_IntImage::operator*(float factorA) const {
  eim_IntImage result(*this);
  result *= factorA;
  return result;
}

void eim_IntImage::init(int valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

int eim_IntImage::max() const {
  if (sizeE == 0) {
    ert_warning("max: image is empty");
    return 0;
  }
  return *std::max_element(arrPtrE, arrPtrE + sizeE);
}

int eim_IntImage::min() const {
  if (sizeE == 0) {
    ert_warning("min: image is empty");
    return 0;
  }
  return *std::min_element(arrPtrE, arrPtrE + sizeE);
}

void eim_IntImage::range(int& minValueA, int& maxValueA) const {
  if (sizeE == 0) {
    ert_warning("range: image is empty");
    return;
  }
  auto mm = std::minmax_element(arrPtrE, arrPtrE + sizeE);
  minValueA = *mm.first;
  maxValueA = *mm.second;
}

void eim_IntImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  static const char* const kSig =
      "eim_IntImage::copy( const eim_Image&, const ets_IntRect& )";
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image", kSig);
  }
  int32 w, h;
  eim_geometry::sectionSize(sectionA, kSig, w, h);
  size(w, h);
  copy(0, 0, imageA, sectionA);
}

void eim_IntImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                        const ets_IntRect& sectionA) {
  if (imageA.size() == 0) return;
  if (&imageA == this) {
    throw ert_Error(
        "eim_IntImage::copy( int32 xA, int32, const eim_Image&, const "
        "ets_IntRect& ): destination and source is the same image");
  }
  eim_geometry::Placement win;
  if (!eim_geometry::place(xA, yA, sectionA, widthE, heightE, win)) {
    throw ert_Error(
        "eim_IntImage::copy( int32, int32, const eim_Image& ): no section "
        "shared by destination and source rectangle");
  }
  bool known = withPixels(imageA, [&](auto* src) {
    eim_geometry::copyClamped(arrPtrE, widthE, win.x0, win.y0, win.x1, win.y1,
                              src, imageA.width(), imageA.height(), win.dx,
                              win.dy,
                              [](auto v) { return asInt(v); });
  });
  if (!known) {
    throw ert_Error(
        "eim_IntImage::copy( const eim_Image&, const ets_IntRect& ): source "
        "image type unknown");
  }
}

void eim_IntImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_IntImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_IntImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                        const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

void eim_IntImage::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  static const char* const kSig =
      "void eim_IntImage::copy( ebs_CmplConvType typeA, const eim_Image& "
      "imageA )";
  if (imageA.size() == 0) {
    ert_warning("%s: source image is empty", kSig);
    return;
  }
  size(imageA.width(), imageA.height());
  if (typeA < 1 || typeA > 3) {
    throw ert_Error("%s: conversion type not supported", kSig);
  }
  auto part = [typeA](const auto& vA) -> float {
    using V = std::decay_t<decltype(vA)>;
    if constexpr (std::is_same<V, ebs_Complex>::value) {
      return typeA == ebs_REAL_PART ? vA.reE : typeA == ebs_IMAG_PART ? vA.imE : vA.abs();
    } else {
      return typeA == ebs_REAL_PART ? vA.real() : typeA == ebs_IMAG_PART ? vA.imag() : vA.absE;
    }
  };
  if (imageA.imageType() == eim_COMPLEX_IMAGE) {
    const ebs_Complex* src = static_cast<const eim_ComplexImage&>(imageA).pixels();
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = asInt(part(src[i]));
  } else if (imageA.imageType() == eim_ABS_PHASE_IMAGE) {
    const ebs_AbsPhase* src = static_cast<const eim_AbsPhaseImage&>(imageA).pixels();
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = asInt(part(src[i]));
  } else {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image "
        "arguments",
        kSig);
  }
}

eim_IntImage& eim_IntImage::scratch() {
  if (scratchE.isNull() || scratchE->imageType() != eim_INT_IMAGE) {
    scratchE.create(eim_INT_IMAGE);
  }
  return static_cast<eim_IntImage&>(*scratchE);
}

ets_IntRect eim_IntImage::rescale(const eim_Image& imageA,
                                  const ets_IntRect& sectionA, int32 widthA,
                                  int32 heightA) {
  return eim_geometry::rescaleSection(*this, scratch(), imageA, sectionA, widthA,
                                      heightA, "eim_IntImage", [](float v) { return ebs_truncToInt32(v); });
}

ets_IntRect eim_IntImage::rescale(const eim_Image& imageA, int32 widthA,
                                  int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

int eim_IntImage::sampleWidthDown(int widthA) {
  return eim_geometry::halveWidth(scratch(), *this, widthA,
                                  sampleWidthDownBy2);
}

int eim_IntImage::sampleHeightDown(int heightA) {
  return eim_geometry::halveHeight(scratch(), *this, heightA,
                                   sampleHeightDownBy2);
}

void eim_IntImage::sampleWidthDownBy2(const eim_IntImage& srcA,
                                      eim_IntImage& dstA) {
  int32 half = srcA.widthE / 2;
  for (int32 y = 0; y < srcA.heightE; ++y) {
    const int* in = srcA.arrPtrE + int64(y) * srcA.widthE;
    int* out = dstA.arrPtrE + int64(y) * dstA.widthE;
    for (int32 j = 0; j < half; ++j) out[j] = wrapAdd(in[2 * j], in[2 * j + 1]) / 2;
  }
}

void eim_IntImage::sampleHeightDownBy2(const eim_IntImage& srcA,
                                       eim_IntImage& dstA) {
  int32 half = srcA.heightE / 2, w = srcA.widthE;
  for (int32 j = 0; j < half; ++j) {
    const int* a = srcA.arrPtrE + int64(2 * j) * w;
    const int* b = a + w;
    int* out = dstA.arrPtrE + int64(j) * dstA.widthE;
    for (int32 x = 0; x < w; ++x) {
      out[x] = ebs_truncToInt32(static_cast<float>(wrapAdd(a[x], b[x])) * 0.5f);
    }
  }
}

void eim_IntImage::rotate(const eim_Image& imageA, float angleA, int32 xA,
                          int32 yA) {
  if (imageA.imageType() != eim_INT_IMAGE) {
    throw ert_Error("rotate: only eim_IntImage allowed as first argument");
  }
  if (xA < 0 || xA > imageA.width() || yA < 0 || yA > imageA.height()) {
    throw ert_NotImplementedError(
        "rotate: rotation center not within image : not implemented ");
  }
  eim_ImagePtr source(const_cast<eim_Image&>(imageA));
  if (&imageA == this) {
    source.create(eim_INT_IMAGE);
    *source = imageA;
  }
  const eim_IntImage& src = static_cast<const eim_IntImage&>(*source);
  const int32 w = src.widthE, h = src.heightE;
  size(w, h);
  if (w == 0 || h == 0) return;
  const float s = std::sin(angleA), c = std::cos(angleA);
  const float a = s * yA + (1.0f - c) * xA;
  const float b = (1.0f - c) * yA - xA * s;
  for (int32 i = 0; i < h; ++i) {
    const float rx = a - s * i, ry = i * c + b;
    for (int32 j = 0; j < w; ++j) {
      float X = c * j + rx, Y = j * s + ry;
      if (X < 0) X += w;
      if (Y < 0) Y += h;
      int64 ix = static_cast<int64>(X), iy = static_cast<int64>(Y);
      const float fx = X - ix, fy = Y - iy;
      if (ix >= w) ix -= w;
      if (iy >= h) iy -= h;
      int64 ix1 = ix + 1, iy1 = iy + 1;
      if (ix1 >= w) ix1 -= w;
      if (iy1 >= h) iy1 -= h;
      // Positions one wrap did not bring inside are read periodically too.
      int32 x0 = eim_geometry::wrapIndex(ix, w), x1 = eim_geometry::wrapIndex(ix1, w);
      int32 y0 = eim_geometry::wrapIndex(iy, h), y1 = eim_geometry::wrapIndex(iy1, h);
      const int* r0 = src.arrPtrE + int64(y0) * w;
      const int* r1 = src.arrPtrE + int64(y1) * w;
      float top = static_cast<float>(r0[x1]) * fx +
                  static_cast<float>(r0[x0]) * (1.0f - fx);
      float bottom = static_cast<float>(r1[x1]) * fx +
                     static_cast<float>(r1[x0]) * (1.0f - fx);
      double value = static_cast<double>(top) * (1.0 - static_cast<double>(fy)) +
                     static_cast<double>(bottom * fy);
      arrPtrE[int64(i) * w + j] = ebs_truncToInt32(value);
    }
  }
}

void eim_IntImage::rotate(const eim_Image& imageA, float angleA,
                          const ets_Int2DVec& centerA) {
  rotate(imageA, angleA, centerA.xE, centerA.yE);
}

void eim_IntImage::mirrorX() { eim_geometry::mirrorX(arrPtrE, widthE, heightE); }

void eim_IntImage::mirrorY() { eim_geometry::mirrorY(arrPtrE, widthE, heightE); }

esm_OutStream& eim_IntImage::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  if (!outA.text()) {
    egr_writeBytes(outA, arrPtrE, int64(sizeE) * 4,
                   "esm_OutStream& eim_IntImage::write( esm_OutStream& outA ) "
                   "const");
    return outA;
  }
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      outA.write(static_cast<int32>(arrPtrE[int64(y) * widthE + x]));
      outA.write(" ");
    }
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& eim_IntImage::read(esm_InStream& inA) {
  readChecked(inA);
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kIntReadSig, width, height);
  std::vector<int> pixels;
  if (inA.text()) {
    for (int64 i = 0; i < int64(width) * height; ++i) {
      pixels.push_back(static_cast<int>(
          static_cast<int32>(eim_geometry::readTextNumber(inA, kIntReadSig))));
    }
  } else {
    std::vector<uint8> bytes =
        egr_readBytes(inA, int64(width) * height * 4, kIntReadSig);
    pixels.resize(bytes.size() / 4);
    if (!pixels.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  }
  size(width, height);
  if (sizeE > 0) std::memcpy(arrPtrE, pixels.data(), sizeof(int) * sizeE);
  return inA;
}
