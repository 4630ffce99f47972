/*
 * Implements conversion, arithmetic, component extraction, geometry, painting and stream storage
 * for images of float pixels. Work across pixel kinds runs through two dispatchers that switch on
 * the source's type tag and hand its typed pixel block to a generic lambda, so one loop serves
 * several kinds. Methods that replace the picture call size() first and then fill arrPtrE, with
 * sizeE, widthE and heightE as loop bounds. Because that resize touches the destination, rotate
 * and the warps copy the source first when it is the destination itself. Clipping, resampling and
 * warp sampling are delegated to eim_geometry, while unsuitable arguments are reported by
 * throwing.
 */
#include "Kernel/common/src/Image/FloatImage.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Calls fA with the source's pixel block and the float value of one of its
// pixels, for the kinds a float image converts; false otherwise.
template <class F>
bool withFloatValues(const eim_Image& imageA, bool intsA, F fA) {
  // The static_casts are unchecked: imageType() alone vouches for the class behind the reference.
  // A further pixel kind is refused by assignment and arithmetic until it has a case here.
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      fA(static_cast<const eim_ByteImage&>(imageA).pixels(),
         [](unsigned char v) { return static_cast<float>(v); });
      return true;
    case eim_FLOAT_IMAGE:
      fA(static_cast<const eim_FloatImage&>(imageA).pixels(),
         [](float v) { return v; });
      return true;
    // Both complex-valued kinds are reduced to their magnitude and the phase is lost, so 3+4i
    // becomes 5. Use copy() or import() with a conversion type to get another component.
    case eim_COMPLEX_IMAGE:
      fA(static_cast<const eim_ComplexImage&>(imageA).pixels(),
         [](const ebs_Complex& v) { return v.abs(); });
      return true;
    case eim_ABS_PHASE_IMAGE:
      fA(static_cast<const eim_AbsPhaseImage&>(imageA).pixels(),
         [](const ebs_AbsPhase& v) { return v.absE; });
      return true;
    case eim_INT_IMAGE:
      // The caller decides whether int images count as known: assignment and arithmetic accept
      // them, the positioned copy does not. Beyond 2^24 the conversion rounds, so 16777217 becomes
      // 16777216.
      if (!intsA) return false;
      fA(static_cast<const eim_IntImage&>(imageA).pixels(),
         [](int v) { return static_cast<float>(v); });
      return true;
    default:
      return false;
  }
}

const char* const kFloatReadSig =
    "esm_InStream& eim_FloatImage::read( esm_InStream& inA )";

}  // namespace

// Visits the source twice through the same dispatcher, once to ask whether its kind is known and
// once to convert the pixels.
eim_Image& eim_FloatImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  // The empty visitor touches no pixel. Asking before size() means that an unknown kind throws
  // while this image still has its old dimensions and content.
  if (!withFloatValues(imageA, true, [](const void*, auto) {})) {
    throw ert_Error(
        "eim_FloatImage::operator=( const eim_Image& ): attempt to copy an "
        "unknown type");
  }
  // The fill loop below is bounded by this image's sizeE, so the resize has to come before it.
  size(imageA.width(), imageA.height());
  withFloatValues(imageA, true, [&](auto* src, auto value) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = value(src[i]);
  });
  // The loop has carried over pixels and nothing else; the base part of the object is assigned
  // separately.
  return eim_Image::operator=(imageA);
}

bool eim_FloatImage::operator==(const eim_FloatImage& imageA) const {
  return samePixels(imageA);
}

// Common body of the image operators. It calls opA with this image's pixel first and the source's
// second, which matters for subtraction: 5 combined with 3 gives 2. Width and height must both
// agree, so a 2x3 image does not combine with a 3x2 one despite the equal pixel count. The source
// may be this image, since pixel i is read before it is written and no other index is involved.
template <class Op>
void eim_FloatImage::combine(const eim_Image& imageA, const char* signatureA,
                             const char* unknownA, Op opA) {
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  // For an unknown kind the lambda is not called at all, so the throw below leaves the pixels as
  // they were.
  bool known = withFloatValues(imageA, true, [&](auto* src, auto value) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = opA(arrPtrE[i], value(src[i]));
  });
  if (!known) {
    if (unknownA != nullptr) throw ert_Error("%s: %s", signatureA, unknownA);
    throw ert_Error("%s: unknown type", signatureA);
  }
}

namespace {

// Plain functions of one signature make Op the same function pointer type for all three
// operations, so combine() is instantiated once for them.
float floatAdd(float pA, float vA) { return pA + vA; }
float floatSub(float pA, float vA) { return pA - vA; }
float floatMul(float pA, float vA) { return pA * vA; }

}  // namespace

eim_Image& eim_FloatImage::operator+=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_FloatImage::operator+=( const eim_Image& imageA )",
          "attempt to add an unknown type", floatAdd);
  return *this;
}

eim_Image& eim_FloatImage::operator-=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_FloatImage::operator-=( const eim_Image& imageA )",
          "attempt to subtract an unknown type", floatSub);
  return *this;
}

eim_Image& eim_FloatImage::operator*=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_FloatImage::operator*=( const eim_Image& imageA )",
          "attempt to multiply with an unknown type", floatMul);
  return *this;
}

// Works on a copy and leaves this image alone. It calls combine() directly instead of using +=, so
// that an error text names this operator's signature and not the in-place one's.
eim_FloatImage eim_FloatImage::operator+(const eim_Image& imageA) const {
  eim_FloatImage result(*this);
  result.combine(imageA,
                 "eim_FloatImage eim_FloatImage::operator+( const eim_Image& "
                 "imageA ) const",
                 "attempt to add an unknown type", floatAdd);
  return result;
}

eim_FloatImage eim_FloatImage::operator-(const eim_Image& imageA) const {
  eim_FloatImage result(*this);
  result.combine(imageA,
                 "eim_FloatImage eim_FloatImage::operator-( const eim_Image& "
                 "imageA ) const",
                 "attempt to subtract an unknown type", floatSub);
  return result;
}

// The null text makes combine() fall back to its general "unknown type" wording, unlike the
// in-place multiplication.
eim_FloatImage eim_FloatImage::operator*(const eim_Image& imageA) const {
  eim_FloatImage result(*this);
  result.combine(imageA,
                 "eim_FloatImage eim_FloatImage::operator*( const eim_Image& "
                 "imageA ) const",
                 nullptr, floatMul);
  return result;
}

eim_Image& eim_FloatImage::operator+=(float valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += valueA;
  return *this;
}

eim_Image& eim_FloatImage::operator*=(float factorA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= factorA;
  return *this;
}

eim_FloatImage eim_FloatImage::operator+(float valueA) const {
  eim_FloatImage result(*this);
  result += valueA;
  return result;
}

eim_FloatImage eim_FloatImage::operator*(float factorA) const {
  eim_FloatImage result(*this);
  result *= factorA;
  return result;
}

// Keeps the size and overwrites the pixels; on an empty image nothing happens.
void eim_FloatImage::init(float valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

namespace {

// Calls fA with the pixel block of a complex or amplitude-phase image;
// false for another kind.
template <class F>
bool withComplexPixels(const eim_Image& imageA, F fA) {
  // Passes the pixels on unreduced, unlike withFloatValues(), because part() still has to choose
  // between the components.
  if (imageA.imageType() == eim_COMPLEX_IMAGE) {
    fA(static_cast<const eim_ComplexImage&>(imageA).pixels());
    return true;
  }
  if (imageA.imageType() == eim_ABS_PHASE_IMAGE) {
    fA(static_cast<const eim_AbsPhaseImage&>(imageA).pixels());
    return true;
  }
  return false;
}

// The two overloads let one generic lambda serve both pixel types. For 3+4i the real part gives 3,
// the imaginary part 4 and anything else 5. As the last branch catches every other value, callers
// must screen the type with knownPart() first.
float part(const ebs_Complex& vA, ebs_CmplConvType tA) {
  return tA == ebs_REAL_PART ? vA.reE : tA == ebs_IMAG_PART ? vA.imE : vA.abs();
}
// The amplitude is stored and read directly, while the real and imaginary parts go through the
// pixel's own methods.
float part(const ebs_AbsPhase& vA, ebs_CmplConvType tA) {
  return tA == ebs_REAL_PART ? vA.real() : tA == ebs_IMAG_PART ? vA.imag() : vA.absE;
}
bool knownPart(ebs_CmplConvType tA) { return tA >= 1 && tA <= 3; }

}  // namespace

// The source's kind is tested last, by the dispatcher's return value. A source that is not
// complex-valued therefore throws after this image has already taken on its dimensions. import()
// tests the kind first and in that case keeps the old picture.
void eim_FloatImage::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  static const char* const kSig =
      "eim_FloatImage::copy( ebs_CmplConvType, const eim_Image& )";
  if (imageA.size() == 0) throw ert_Error("%s: source image is empty", kSig);
  size(imageA.width(), imageA.height());
  if (!knownPart(typeA)) {
    throw ert_Error("%s: conversion type not supported", kSig);
  }
  // src arrives as a pointer to one of the two pixel types, and overload resolution picks the
  // matching part().
  if (!withComplexPixels(imageA, [&](auto* src) {
        for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = part(src[i], typeA);
      })) {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image "
        "arguments",
        kSig);
  }
}

// Does the same extraction as copy() with a conversion type, but accepts an empty source, which
// leaves this image empty too.
void eim_FloatImage::import(const eim_Image& imageA, ebs_CmplConvType typeA) {
  if (imageA.imageType() != eim_COMPLEX_IMAGE &&
      imageA.imageType() != eim_ABS_PHASE_IMAGE) {
    throw ert_Error(
        "eim_FloatImage::import( ebs_CmplConvType typeA, const eim_Image "
        "imageA ): only complex valued images allowed");
  }
  size(imageA.width(), imageA.height());
  if (!knownPart(typeA)) {
    throw ert_Error(
        "eim_FloatImage::import( ebs_CmplConvType, const eim_Image ): wrong "
        "conversion type");
  }
  // The result can be ignored because the kind was checked at the top.
  withComplexPixels(imageA, [&](auto* src) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = part(src[i], typeA);
  });
}

// Builds the result in a separate image and transfers it at the end, so aA or bA may be this
// image. A size mismatch throws before anything here changes.
void eim_FloatImage::difference(const eim_FloatImage& aA,
                                const eim_FloatImage& bA) {
  if (aA.widthE != bA.widthE || aA.heightE != bA.heightE) {
    throw ert_Error("oor_DoGPyr::difference(): src images must be same size");
  }
  eim_FloatImage result(aA.widthE, aA.heightE, false);
  for (int32 i = 0; i < result.sizeE; ++i) {
    result.arrPtrE[i] = aA.arrPtrE[i] - bA.arrPtrE[i];
  }
  size(result.widthE, result.heightE);
  // The guard keeps memcpy away from the block pointers of empty images, since it requires valid
  // pointers even for a length of zero.
  if (sizeE > 0) std::memcpy(arrPtrE, result.arrPtrE, sizeof(float) * sizeE);
}

// An empty image gives a warning and 0. Comparisons with NaN are false, so a NaN in the first
// pixel remains the result while a later one is passed over.
float eim_FloatImage::max() const {
  if (sizeE == 0) {
    ert_warning("max: image is empty");
    return 0;
  }
  float m = arrPtrE[0];
  for (int32 i = 1; i < sizeE; ++i) m = arrPtrE[i] > m ? arrPtrE[i] : m;
  return m;
}

float eim_FloatImage::min() const {
  if (sizeE == 0) {
    ert_warning("min: image is empty");
    return 0;
  }
  float m = arrPtrE[0];
  for (int32 i = 1; i < sizeE; ++i) m = arrPtrE[i] < m ? arrPtrE[i] : m;
  return m;
}

// Finds both extremes in one pass, for example -4 and 9 for the pixels 2, -4, 9. Both references
// are set even for an empty image, where they become 0 after a warning.
void eim_FloatImage::range(float& minValueA, float& maxValueA) const {
  if (sizeE == 0) {
    ert_warning("range: image is empty");
    minValueA = maxValueA = 0;
    return;
  }
  float lo = arrPtrE[0], hi = arrPtrE[0];
  for (int32 i = 1; i < sizeE; ++i) {
    lo = arrPtrE[i] < lo ? arrPtrE[i] : lo;
    hi = arrPtrE[i] > hi ? arrPtrE[i] : hi;
  }
  minValueA = lo;
  maxValueA = hi;
}

// ---- geometry

void eim_FloatImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  static const char* const kSig =
      "eim_FloatImage::copy( const eim_Image&, const ets_IntRect& )";
  // The helper receives this image as a whole, since the result takes the section's size.
  // Positions outside the source repeat its nearest edge pixel: columns 1 to 4 of the row 1 2 3
  // give 2 3 3 3.
  eim_geometry::copySection(*this, imageA, sectionA, kSig);
}

// Pastes into the existing picture without resizing it. At x = 2 a 2-wide destination stays
// unchanged without complaint, because the rectangles merely touch; at x = 3 placeSource() throws
// with the second of the two texts.
void eim_FloatImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                          const ets_IntRect& sectionA) {
  eim_geometry::Placement win;
  if (!eim_geometry::placeSource(
          *this, widthE, heightE, xA, yA, imageA, sectionA,
          "eim_FloatImage::copy( int32 xA, int32, const eim_Image&, const "
          "ets_IntRect& )",
          "eim_FloatImage::copy( int32, int32, const eim_Image& ): no section "
          "shared by destination and source rectangle",
          false, win)) {
    return;
  }
  // The false flag turns int images away here. The value function goes along to copyClamped(), so
  // conversion happens as samples are copied and needs no intermediate float image.
  bool known = withFloatValues(imageA, false, [&](auto* src, auto value) {
    eim_geometry::copyClamped(arrPtrE, widthE, win.x0, win.y0, win.x1, win.y1,
                              src, imageA.width(), imageA.height(), win.dx,
                              win.dy, value);
  });
  if (!known) {
    throw ert_Error(
        "eim_FloatImage::copy( const eim_Image&, const ets_IntRect& ): source "
        "image type unknown");
  }
}

void eim_FloatImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // Right and bottom of a section are exclusive, so this rectangle covers the whole source.
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_FloatImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_FloatImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                          const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

// Creates the work image on first use and keeps it for later calls. The type is tested as well
// because scratchE is public and may hold another kind. The returned image can still have the size
// and pixels of an earlier use.
eim_FloatImage& eim_FloatImage::scratch() {
  if (scratchE.isNull() || scratchE->imageType() != eim_FLOAT_IMAGE) {
    scratchE.create(eim_FLOAT_IMAGE);
  }
  return static_cast<eim_FloatImage&>(*scratchE);
}

// Averages neighbouring columns, so 1 3 5 7 9 becomes 2 6; with an odd width the last column is
// dropped. The destination is not resized here and must already have the source's height and at
// least half its width.
void eim_FloatImage::sampleWidthDownBy2(const eim_FloatImage& srcA,
                                        eim_FloatImage& dstA) {
  const int32 half = srcA.widthE / 2;
  for (int32 y = 0; y < srcA.heightE; ++y) {
    // Widening before the multiplication keeps the row offset from overflowing 32 bits in large
    // images. Each image steps by its own width, so the destination may be wider than needed.
    const float* in = srcA.arrPtrE + int64(y) * srcA.widthE;
    float* out = dstA.arrPtrE + int64(y) * dstA.widthE;
    for (int32 j = 0; j < half; ++j) out[j] = (in[2 * j] + in[2 * j + 1]) * 0.5f;
  }
}

// Averages rows 0 and 1 into row 0, rows 2 and 3 into row 1, and so on; an odd last row is
// dropped. The destination must already be at least as wide as the source and half as high.
void eim_FloatImage::sampleHeightDownBy2(const eim_FloatImage& srcA,
                                         eim_FloatImage& dstA) {
  const int32 half = srcA.heightE / 2, w = srcA.widthE;
  for (int32 j = 0; j < half; ++j) {
    const float* a = srcA.arrPtrE + int64(2 * j) * w;
    const float* b = a + w;
    float* out = dstA.arrPtrE + int64(j) * dstA.widthE;
    for (int32 x = 0; x < w; ++x) out[x] = (a[x] + b[x]) * 0.5f;
  }
}

// This class contributes the averaging step and the scratch image; what widthA asks for is settled
// in halveWidth().
int eim_FloatImage::sampleWidthDown(int widthA) {
  return eim_geometry::halveWidth(scratch(), *this, widthA, sampleWidthDownBy2);
}

int eim_FloatImage::sampleHeightDown(int heightA) {
  return eim_geometry::halveHeight(scratch(), *this, heightA,
                                   sampleHeightDownBy2);
}

ets_IntRect eim_FloatImage::rescale(const eim_Image& imageA,
                                    const ets_IntRect& sectionA, int32 widthA,
                                    int32 heightA) {
  // The identity function stores resampled values as they are, without rounding to whole numbers:
  // 0 and 10 stretched to three pixels give 0, 5, 10.
  return eim_geometry::rescaleSection(*this, scratch(), imageA, sectionA, widthA,
                                      heightA, "eim_FloatImage", [](float v) { return v; });
}

ets_IntRect eim_FloatImage::rescale(const eim_Image& imageA, int32 widthA,
                                    int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

void eim_FloatImage::rotate(const eim_Image& imageA, float angleA, int32 xA,
                            int32 yA) {
  if (imageA.imageType() != eim_FLOAT_IMAGE) {
    throw ert_Error("rotate: only eim_FloatImage allowed as first argument");
  }
  const int32 w = imageA.width(), h = imageA.height();
  // A centre outside the image moves to the nearest pixel. For an empty source this yields -1,
  // which is not used because the method returns right after size().
  int32 cx = std::max(xA, 0), cy = std::max(yA, 0);
  if (cx >= w) cx = w - 1;
  if (cy >= h) cy = h - 1;
  eim_FloatImage copyOfThis;
  const eim_FloatImage* src = static_cast<const eim_FloatImage*>(&imageA);
  // Output pixels are written in order while their inputs lie elsewhere in the picture, so
  // rotating an image into itself needs an untouched copy.
  if (src == this) {
    copyOfThis = *this;
    src = &copyOfThis;
  }
  size(w, h);
  if (w == 0 || h == 0) return;
  const float* in = src->arrPtrE;
  float* out = arrPtrE;
  // Blends four source pixels bilinearly: first along x within both rows, then between the rows by
  // fy. With fx = 0.25 the neighbours 10 and 20 give 10 * 0.75 + 20 * 0.25 = 12.5. row0 and row1
  // are offsets into the pixel block, not row numbers.
  eim_geometry::forEachPeriodicRotationTap(
      w, h, angleA, cx, cy,
      [in, out](int64 at, int64 row0, int64 row1, int32 x0, int32 x1, float fx,
                float fy) {
        const float* r0 = in + row0;
        const float* r1 = in + row1;
        out[at] = (1.0f - fy) * (r0[x0] * (1.0f - fx) + r0[x1] * fx) +
                  fy * (r1[x0] * (1.0f - fx) + r1[x1] * fx);
      });
}

void eim_FloatImage::rotate(const eim_Image& imageA, float angleA,
                            const ets_Int2DVec& centerA) {
  rotate(imageA, angleA, centerA.xE, centerA.yE);
}

namespace {

// A float source for the warps: the image itself, or a copy when it is the
// destination; null for a class that is no float image.
const eim_FloatImage* floatSource(const eim_Image& imageA,
                                  const eim_FloatImage* thisA,
                                  eim_FloatImage& copyA) {
  // The caller owns copyA and must keep it alive as long as the returned pointer, which may refer
  // to it.
  if (!imageA.is(eim_FLOAT_IMAGE_ID)) return nullptr;
  auto* src = dynamic_cast<const eim_FloatImage*>(&imageA);
  if (src == thisA && src != nullptr) {
    copyA = *src;
    return &copyA;
  }
  return src;
}

}  // namespace

// Walks over the target pixels and looks up where each comes from, so the target has no gaps. An
// empty source gives an image of the requested size filled with zeros.
eim_Image& eim_FloatImage::warp(const eim_Image& imageA,
                                const ets_Float2DAlt& altA, int32 widthA,
                                int32 heightA) {
  eim_FloatImage copyOfThis;
  const eim_FloatImage* src = floatSource(imageA, this, copyOfThis);
  if (src == nullptr) {
    throw ert_Error("warp: only eim_FloatImage allowed as first argument");
  }
  size(widthA, heightA);
  if (src->widthE == 0 || src->heightE == 0) {
    init(0);
    return *this;
  }
  // altA leads from source to target and the loop needs the way back: with a shift of (5, 5),
  // target (0, 0) reads source (-5, -5).
  const ets_Float2DAlt inv = altA.inverted();
  const float a = inv.matE.m00E, b = inv.matE.m01E, c = inv.matE.m10E,
              d = inv.matE.m11E;
  eim_geometry::WarpSamplerT<float, eim_geometry::KeepFloat> sampler(
      src->arrPtrE, 1, src->widthE, src->heightE);
  for (int32 y = 0; y < heightA; ++y) {
    // The row start is computed afresh from y, so rounding errors from the repeated additions of a
    // and c do not carry over into the next row.
    float sx = y * b + inv.vecE.xE, sy = y * d + inv.vecE.yE;
    float* out = arrPtrE + int64(y) * widthA;
    for (int32 x = 0; x < widthA; ++x, sx += a, sy += c) {
      out[x] = sampler.at(sx, sy);
    }
  }
  return *this;
}

eim_Image& eim_FloatImage::warpInverse(const eim_Image& imageA,
                                       const ets_VectorMap2D& mapA,
                                       int32 widthA, int32 heightA) {
  eim_FloatImage copyOfThis;
  const eim_FloatImage* src = floatSource(imageA, this, copyOfThis);
  if (src == nullptr) {
    throw ert_Error("warpInverse: only eim_FloatImage allowed as first argument");
  }
  // The source is chosen as in warp(), including the copy for warping into itself. Here mapA takes
  // the place of the inverted matrix.
  eim_geometry::warpThroughMap<
      eim_geometry::WarpSamplerT<float, eim_geometry::KeepFloat>>(
      *this, *src, mapA, widthA, heightA);
  return *this;
}

// Reverses the pixels within the rows in place, so 1 2 3 4 5 becomes 5 4 3 2 1.
void eim_FloatImage::mirrorX() { eim_geometry::mirrorX(arrPtrE, widthE, heightE); }

void eim_FloatImage::mirrorY() { eim_geometry::mirrorY(arrPtrE, widthE, heightE); }

void eim_FloatImage::paint(const egr_Graphics& graphicsA, int32 xA,
                           int32 yA) const {
  eim_ByteImage bytes(widthE, heightE, false);
  // min() and max() warn about an empty image, so they are not called for one.
  if (sizeE > 0) {
    const float lo = min(), hi = max();
    float r = hi - lo;
    // A constant image has no spread. Dividing by 1 instead of 0 turns its pixels into 0.
    // Otherwise, with extremes -1 and 3, the value 1 becomes 2 * 255 / 4 = 127.5, truncated to
    // 127.
    if (r == 0) r = 1;
    for (int32 i = 0; i < sizeE; ++i) {
      bytes.pixels()[i] = static_cast<unsigned char>(
          ebs_truncToInt32(((arrPtrE[i] - lo) * 255.0f) / r));
    }
  }
  bytes.paint(graphicsA, xA, yA);
}

void eim_FloatImage::paint(const egr_Graphics&, int32, int32, int32,
                           int32) const {
  throw ert_NotImplementedError(
      "eim_FloatImage::paint( egr_Graphics& graphicsA, int32, int32,int32, "
      "int32 ) not implemented");
}

// Stores the object part, then width and height, then the pixels; read() takes them back in this
// order.
esm_OutStream& eim_FloatImage::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  if (!outA.text()) {
    // The binary form is the pixel block as it lies in memory, four bytes per value. The count is
    // widened first because sizeE * 4 can exceed 32 bits.
    egr_writeBytes(outA, arrPtrE, int64(sizeE) * 4,
                   "esm_OutStream& eim_FloatImage::write( esm_OutStream& outA "
                   ") const");
    return outA;
  }
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      if (x > 0) outA.write(", ");
      outA.write(arrPtrE[int64(y) * widthE + x]);
    }
    esm_endl(outA);
  }
  return outA;
}

// Gathers the pixels in a vector and changes this image only at the end, so a stream that fails on
// the way leaves the old picture intact.
esm_InStream& eim_FloatImage::read(esm_InStream& inA) {
  readChecked(inA);
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kFloatReadSig, width, height);
  std::vector<float> pixels;
  if (inA.text()) {
    for (int32 y = 0; y < height; ++y) {
      // White space is skipped before the position is noted; otherwise a blank in front of a
      // missing number would pass for a value that was read.
      for (int32 x = 0; x < width; ++x) {
        if (x > 0) inA.check(",");
        // Every value must take bytes: a stored size cannot make the reader
        // gather values the stream does not hold.
        esm_cws(inA);
        const int64 before = inA.tellg();
        float v = 0;
        inA.read(v);
        if (inA.tellg() == before) {
          inA.parseError("%s: pixel value expected", kFloatReadSig);
        }
        pixels.push_back(v);
      }
    }
  } else {
    // The product is formed in 64 bits: 30000 x 30000 pixels already need 3.6e9 bytes, more than
    // an int32 holds.
    std::vector<uint8> bytes =
        egr_readBytes(inA, int64(width) * height * 4, kFloatReadSig);
    pixels.resize(bytes.size() / 4);
    if (!pixels.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  }
  // From here on the old picture is gone. The copy below takes sizeE floats from the vector, so
  // both branches above have to deliver width * height values.
  size(width, height);
  if (sizeE > 0) std::memcpy(arrPtrE, pixels.data(), sizeof(float) * sizeE);
  return inA;
}
