/*
 * Implements two images of complex-valued pixels, one rectangular and one polar. Operations that
 * take another image pass through withValues, which switches on the source's type and hands a
 * lambda the typed pixel block plus a converter to the destination's pixel type; assignment,
 * arithmetic and placed copies all build on it. Statistics rest on extremes and the two component
 * overloads. Placement, section copies, mirroring and pixel rows in streams are left to
 * eim_geometry. Assignments check the source's type, and reads gather the pixels in a vector,
 * before the destination is resized.
 */
#include "Kernel/common/src/Image/ComplexImage.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Calls fA with the source's pixel block and the conversion of one of its
// pixels into ToA, for byte, float, complex and amplitude-phase sources;
// false for any other.
template <class To, class Conv, class F>
bool withValues(const eim_Image& imageA, Conv convA, F fA) {
  // The casts below are unchecked, so imageType() must agree with the object's real class. Every
  // case is compiled for each use, hence convA needs overloads for float, ebs_Complex and
  // ebs_AbsPhase. The lambdas refer to the local convA, so fA must not keep its converter beyond
  // the call.
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      // Bytes are widened to float first, so the converters need no overload of their own for
      // them.
      fA(static_cast<const eim_ByteImage&>(imageA).pixels(),
         [&](unsigned char v) { return convA(static_cast<float>(v)); });
      return true;
    case eim_FLOAT_IMAGE:
      fA(static_cast<const eim_FloatImage&>(imageA).pixels(),
         [&](float v) { return convA(v); });
      return true;
    case eim_COMPLEX_IMAGE:
      fA(static_cast<const eim_ComplexImage&>(imageA).pixels(),
         [&](const ebs_Complex& v) { return convA(v); });
      return true;
    case eim_ABS_PHASE_IMAGE:
      fA(static_cast<const eim_AbsPhaseImage&>(imageA).pixels(),
         [&](const ebs_AbsPhase& v) { return convA(v); });
      return true;
    default:
      // Integer images, for one, end here. fA has not run, so nothing was written, and the callers
      // turn the false into their own exception.
      return false;
  }
}

// Into a complex pixel: real sources (v, 0), polar ones through the tables.
struct ToComplex {
  ebs_Complex operator()(float vA) const { return ebs_Complex(vA, 0.0f); }
  ebs_Complex operator()(const ebs_Complex& vA) const { return vA; }
  ebs_Complex operator()(const ebs_AbsPhase& vA) const {
    ebs_Complex c;
    c = vA;
    return c;
  }
};

// Into a polar pixel: real sources (|v|, 0), complex ones through the
// arc-tangent table.
struct ToAbsPhase {
  ebs_AbsPhase operator()(float vA) const {
    // The sign of a real value is not carried into the phase: -3.5 becomes magnitude 3.5 with
    // phase 0.
    return ebs_AbsPhase(std::fabs(vA), ebs_Phase(0));
  }
  ebs_AbsPhase operator()(const ebs_Complex& vA) const { return ebs_AbsPhase(vA); }
  ebs_AbsPhase operator()(const ebs_AbsPhase& vA) const { return vA; }
};

// The placed section copy of the complex and abs-phase images: any pixel
// type withValues knows, converted by convA; the two differ only in their
// texts and in whether a missed destination throws (complex) or warns.
template <class To, class ImageT, class Conv>
void pasteSection(ImageT& dstA, int32 xA, int32 yA, const eim_Image& imageA,
                  const ets_IntRect& sectionA, Conv convA, const char* signatureA,
                  const char* missTextA, bool warnOnMissA, const char* unknownTextA) {
  eim_geometry::Placement p;
  // Placement is settled before the source's type is looked at, so a source that misses the
  // destination is answered as a miss even if its type is unknown. After a false result p must not
  // be used.
  if (!eim_geometry::placeSource(dstA, dstA.widthE, dstA.heightE, xA, yA, imageA, sectionA,
                                 signatureA, missTextA, warnOnMissA, p)) {
    return;
  }
  bool known = withValues<To>(imageA, convA, [&](auto* src, auto value) {
    eim_geometry::copyClamped(dstA.arrPtrE, dstA.widthE, p.x0, p.y0, p.x1, p.y1, src,
                              imageA.width(), imageA.height(), p.dx, p.dy, value);
  });
  if (!known) throw ert_Error("%s", unknownTextA);
}

// Tells combine whether the operand has no imaginary part of its own. It has to stay in step with
// the real cases of withValues: a real type added only there would be treated as complex in
// differences and products.
bool realKind(const eim_Image& imageA) {
  return imageA.imageType() == eim_BYTE_IMAGE ||
         imageA.imageType() == eim_FLOAT_IMAGE;
}

// One component of a pixel; false for an unknown component.
bool component(const ebs_Complex& vA, ebs_CmplConvType tA, float& outA) {
  // A value outside the enumeration, such as a cast 7, matches no case and leaves outA unwritten,
  // so the result must be checked before outA is read.
  switch (tA) {
    case ebs_REAL_PART: outA = vA.reE; return true;
    case ebs_IMAG_PART: outA = vA.imE; return true;
    case ebs_MAGNITUDE: outA = vA.abs(); return true;
  }
  return false;
}

// The magnitude is stored in the pixel and returned as it is; the real and imaginary parts have to
// be worked out from magnitude and phase.
bool component(const ebs_AbsPhase& vA, ebs_CmplConvType tA, float& outA) {
  switch (tA) {
    case ebs_REAL_PART: outA = vA.real(); return true;
    case ebs_IMAG_PART: outA = vA.imag(); return true;
    case ebs_MAGNITUDE: outA = vA.absE; return true;
  }
  return false;
}

// The extremes of one component: the running values start with the first
// pixel's and are replaced by every value they do not exceed (so NaN
// replaces them). False for an unknown component.
template <class T>
bool extremes(const T* pA, int32 nA, ebs_CmplConvType tA, float& loA,
              float& hiA) {
  float v;
  // Reads pixel 0 unconditionally, so nA must be at least 1. The component is the same for the
  // whole image, which is why this one check is enough and the loop can ignore the result.
  if (!component(pA[0], tA, v)) return false;
  loA = hiA = v;
  for (int32 i = 0; i < nA; ++i) {
    component(pA[i], tA, v);
    // The negated tests differ from a plain v > hiA when NaN or equal values occur. With 5, NaN, 2
    // both extremes become NaN and then 2, because a comparison with NaN is false either way; of
    // equal values the last one stays.
    if (!(hiA > v)) hiA = v;
    if (!(loA < v)) loA = v;
  }
  return true;
}

// max or min of one component, with the texts both component images give
// for an empty image and an unknown component.
template <class T>
float extremeOf(const T* pA, int32 nA, ebs_CmplConvType tA, bool maxA) {
  const char* const what = maxA ? "max" : "min";
  // Must come before extremes, which reads the first pixel without looking at the count.
  if (nA == 0) {
    ert_warning("%s: image is empty", what);
    return 0;
  }
  float lo, hi;
  if (!extremes(pA, nA, tA, lo, hi)) {
    ert_warning("%s: float conversion type unknown", what);
    return 0;
  }
  // One pass finds both extremes; the flag only picks which of them is returned.
  return maxA ? hi : lo;
}

// The range of a non-empty image (each class answers an empty one its own
// way).
template <class T>
void rangeOf(const T* pA, int32 nA, ebs_CmplConvType tA, float& minValueA,
             float& maxValueA) {
  // Collected in locals so that an unknown component leaves the caller's two values as they were.
  float lo, hi;
  if (!extremes(pA, nA, tA, lo, hi)) {
    ert_warning("range: float conversion type unknown");
    return;
  }
  minValueA = lo;
  maxValueA = hi;
}

// Each signature is quoted by both the head and the pixel reader of its class.
const char* const kComplexReadSig =
    "esm_InStream& eim_ComplexImage::read( esm_InStream& inA )";
const char* const kAbsPhaseReadSig =
    "esm_InStream& eim_AbsPhaseImage::read( esm_InStream& inA )";

}  // namespace

// ---- eim_ComplexImage

eim_Image& eim_ComplexImage::operator=(const eim_Image& imageA) {
  // Returns before size() can disturb pixels that would be source and destination at once.
  if (&imageA == this) return *this;
  // A dry run with an empty callback that only asks whether the type is known. Without it an
  // unsupported source would be noticed after size() had already given up the old pixels.
  if (!withValues<ebs_Complex>(imageA, ToComplex(), [](const void*, auto) {})) {
    throw ert_Error(
        "eim_Image& eim_ComplexImage::operator=( const eim_Image& imageA ): "
        "attempt to copy an unknown type");
  }
  // Has to precede the copy, whose loop runs to sizeE and indexes arrPtrE.
  size(imageA.width(), imageA.height());
  withValues<ebs_Complex>(imageA, ToComplex(), [&](auto* src, auto value) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = value(src[i]);
  });
  return eim_Image::operator=(imageA);
}

bool eim_ComplexImage::operator==(const eim_ComplexImage& imageA) const {
  return samePixels(imageA);
}

template <class Op>
void eim_ComplexImage::combine(const eim_Image& imageA, const char* signatureA,
                               const char* unknownA, Op opA) {
  // Width and height are compared separately: 2 x 3 and 3 x 2 hold six pixels each but do not fit.
  // This comes before the type check, so a source wrong in both respects is reported for its size.
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  // Fixed for the whole operand and so determined once, ahead of the pixel loop.
  const bool real = realKind(imageA);
  bool known = withValues<ebs_Complex>(imageA, ToComplex(),
                                       [&](auto* src, auto value) {
    // value returns a converted copy, so an image may be its own operand: in p *= p both parts of
    // a pixel are read before either is overwritten.
    for (int32 i = 0; i < sizeE; ++i) opA(arrPtrE[i], value(src[i]), real);
  });
  // No pixel has changed at this point, since the callback runs for known types only. A null
  // unknownA selects the shorter wording that operator* uses.
  if (!known) {
    if (unknownA != nullptr) throw ert_Error("%s: %s", signatureA, unknownA);
    throw ert_Error("%s: unknown type", signatureA);
  }
}

namespace {

// Sums add both parts, a real operand's zero imaginary part included (so a
// -0 imaginary part becomes +0); differences leave the imaginary part of a
// real operand alone; products of the new-image forms scale both parts by a
// real operand.
void complexAdd(ebs_Complex& pA, const ebs_Complex& vA, bool) {
  pA.reE += vA.reE;
  pA.imE += vA.imE;
}
void complexSub(ebs_Complex& pA, const ebs_Complex& vA, bool realA) {
  pA.reE -= vA.reE;
  // For a real operand (1, -0) minus 2 gives (-1, -0).
  if (!realA) pA.imE -= vA.imE;
}
void complexMul(ebs_Complex& pA, const ebs_Complex& vA, bool realA) {
  // The two branches differ in the sign of zero. Scaling (-1, -1) by 0 gives (-0, -0), whereas the
  // full product with (0, 0) has real part -0 - (-0) = +0 and imaginary part -0 + -0 = -0.
  if (realA) {
    pA.reE *= vA.reE;
    pA.imE *= vA.reE;
  } else {
    pA *= vA;
  }
}

}  // namespace

eim_Image& eim_ComplexImage::operator+=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_ComplexImage::operator+=( const eim_Image& imageA )",
          "attempt to add an unknown type", complexAdd);
  return *this;
}

eim_Image& eim_ComplexImage::operator-=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_ComplexImage::operator-=( const eim_Image& imageA )",
          "attempt to subtract an unknown type", complexSub);
  return *this;
}

eim_Image& eim_ComplexImage::operator*=(const eim_Image& imageA) {
  // In place only a float operand scales both parts; a byte operand takes
  // the full complex product with (v, 0).
  const bool scale = imageA.imageType() == eim_FLOAT_IMAGE;
  combine(imageA,
          "eim_Image& eim_ComplexImage::operator*=( const eim_Image& imageA )",
          "attempt to multiply with an unknown type",
          [scale](ebs_Complex& pA, const ebs_Complex& vA, bool) {
            // Replaces the flag combine passes, which would be true for bytes as well, by the
            // narrower float-only one.
            complexMul(pA, vA, scale);
          });
  return *this;
}

eim_ComplexImage eim_ComplexImage::operator+(const eim_Image& imageA) const {
  // The copy takes the place of the left operand, so this image stays unchanged, and combine is
  // called directly rather than through += so that an error names this operator.
  eim_ComplexImage result(*this);
  result.combine(imageA,
                 "eim_ComplexImage eim_ComplexImage::operator+( const "
                 "eim_Image& imageA ) const",
                 "attempt to add an unknown type", complexAdd);
  return result;
}

eim_ComplexImage eim_ComplexImage::operator-(const eim_Image& imageA) const {
  eim_ComplexImage result(*this);
  result.combine(imageA,
                 "eim_ComplexImage eim_ComplexImage::operator-( const "
                 "eim_Image& imageA ) const",
                 "attempt to subtract an unknown type", complexSub);
  return result;
}

eim_ComplexImage eim_ComplexImage::operator*(const eim_Image& imageA) const {
  eim_ComplexImage result(*this);
  // complexMul gets combine's own flag here, so byte and float operands both scale the two parts,
  // unlike in the in-place form.
  result.combine(imageA,
                 "eim_ComplexImage eim_ComplexImage::operator*( const "
                 "eim_Image& imageA ) const",
                 nullptr, complexMul);
  return result;
}

eim_Image& eim_ComplexImage::operator+=(ebs_Complex cA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].reE += cA.reE;
    arrPtrE[i].imE += cA.imE;
  }
  return *this;
}

eim_Image& eim_ComplexImage::operator*=(ebs_Complex cA) {
  // cA is passed by value, so multiplying by one of the image's own pixels uses its original value
  // throughout, even after that pixel has been overwritten.
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= cA;
  return *this;
}

eim_ComplexImage eim_ComplexImage::operator+(ebs_Complex cA) const {
  eim_ComplexImage result(*this);
  result += cA;
  return result;
}

eim_ComplexImage eim_ComplexImage::operator*(ebs_Complex cA) const {
  eim_ComplexImage result(*this);
  result *= cA;
  return result;
}

void eim_ComplexImage::init(ebs_Complex cA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = cA;
}

// An empty image or an unknown component gives 0 and a warning. As 0 can also be a true maximum, a
// caller that needs to tell them apart must check for these cases first.
float eim_ComplexImage::max(ebs_CmplConvType typeA) const {
  return extremeOf(arrPtrE, sizeE, typeA, true);
}

float eim_ComplexImage::min(ebs_CmplConvType typeA) const {
  return extremeOf(arrPtrE, sizeE, typeA, false);
}

void eim_ComplexImage::range(ebs_CmplConvType typeA, float& minValueA,
                             float& maxValueA) const {
  // Protects rangeOf, which needs at least one pixel. The exception leaves both outputs untouched;
  // the polar image answers the same case with a warning and zeros.
  if (sizeE == 0) throw ert_RangeError("range: image is empty");
  rangeOf(arrPtrE, sizeE, typeA, minValueA, maxValueA);
}

// This form also works on an image that is still empty, while the forms with a position write into
// pixels already there.
void eim_ComplexImage::copy(const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  static const char* const kSig =
      "void eim_ComplexImage::copy( const eim_Image&, const ets_IntRect& )";
  eim_geometry::copySection(*this, imageA, sectionA, kSig);
}

void eim_ComplexImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  // xA and yA are a position in this image, sectionA lies in the source. The false asks for an
  // exception when the two share no area.
  pasteSection<ebs_Complex>(
      *this, xA, yA, imageA, sectionA, ToComplex(),
      "void eim_ComplexImage::copy( int32 xA, int32, const eim_Image&, const "
      "ets_IntRect& )",
      "void eim_ComplexImage::copy( int32, int32, const eim_Image& ): no "
      "section shared by destination and source rectangle",
      false,
      "void eim_ComplexImage::copy( const eim_Image&, const ets_IntRect& ): "
      "source image type unknown");
}

void eim_ComplexImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // The far edges of the rectangle are exclusive, so a 4 x 1 source is covered whole by (0, 0, 4,
  // 1).
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_ComplexImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_ComplexImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

esm_OutStream& eim_ComplexImage::write(esm_OutStream& outA) const {
  // The order object part, size, pixel rows is the stored form; read takes the parts in the same
  // order, so both have to change together.
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  eim_geometry::writePixelRows(outA, arrPtrE, widthE, heightE,
                               "esm_OutStream& eim_ComplexImage::write( "
                               "esm_OutStream& outA ) const",
                               false);
  return outA;
}

esm_InStream& eim_ComplexImage::read(esm_InStream& inA) {
  readChecked(inA);
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kComplexReadSig, width, height);
  // The pixels go into a separate vector first. If reading throws, this image still has its old
  // size and content.
  std::vector<ebs_Complex> pixels = eim_geometry::readPixelRows<ebs_Complex>(
      inA, width, height, kComplexReadSig, false);
  // Resizing waits until the rows have been read, and has to come before the loop because that
  // runs to the new sizeE.
  size(width, height);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = pixels[i];
  return inA;
}

eim_ComplexImage eim_conj(const eim_ComplexImage& imageA) {
  eim_ComplexImage result(imageA.widthE, imageA.heightE, false);
  // Both parts of each pixel are written here, so the result does not depend on what its pixels
  // held after construction.
  for (int32 i = 0; i < result.sizeE; ++i) {
    result.arrPtrE[i].reE = imageA.arrPtrE[i].reE;
    uint32 bits;
    // The float's bits travel through an integer by memcpy, which avoids reading it through a
    // pointer of another type; this relies on a 4-byte float. Flipping the top bit also works for
    // zero and NaN: 4.0f is 0x40800000 and becomes 0xC0800000, or -4, and +0 becomes -0.
    std::memcpy(&bits, &imageA.arrPtrE[i].imE, 4);
    bits ^= 0x80000000u;
    std::memcpy(&result.arrPtrE[i].imE, &bits, 4);
  }
  return result;
}

// ---- eim_AbsPhaseImage

eim_Image& eim_AbsPhaseImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  // As in the complex image, a dry run refuses unsupported sources while the old pixels are still
  // intact.
  if (!withValues<ebs_AbsPhase>(imageA, ToAbsPhase(), [](const void*, auto) {})) {
    throw ert_Error(
        "eim_Image& eim_AbsPhaseImage::operator=( const eim_Image& imageA ): "
        "attempt to copy an unknown type");
  }
  size(imageA.width(), imageA.height());
  withValues<ebs_AbsPhase>(imageA, ToAbsPhase(), [&](auto* src, auto value) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = value(src[i]);
  });
  return eim_Image::operator=(imageA);
}

bool eim_AbsPhaseImage::operator==(const eim_AbsPhaseImage& imageA) const {
  return samePixels(imageA);
}

namespace {

// Magnitudes multiply, phases add with 16-bit wrap-around.
void polarMul(ebs_AbsPhase& pA, const ebs_AbsPhase& vA) {
  pA.absE *= vA.absE;
  // The unsigned values are added as int, so the sum cannot overflow, and the casts keep its low
  // 16 bits. 20000 + 15000 = 35000 turns into 35000 - 65536 = -30536; -1 + 1 is 65535 + 1 = 65536
  // and turns into 0.
  pA.phaseE.phaseE = static_cast<int16>(
      static_cast<uint16>(pA.phaseE.phaseE) + static_cast<uint16>(vA.phaseE.phaseE));
}

}  // namespace

eim_Image& eim_AbsPhaseImage::operator*=(const eim_Image& imageA) {
  static const char* const kSig =
      "eim_Image& eim_AbsPhaseImage::operator*=( const eim_Image& imageA )";
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", kSig);
  }
  bool known = withValues<ebs_AbsPhase>(imageA, ToAbsPhase(),
                                        [&](auto* src, auto value) {
    // No flag for real operands is needed: they arrive with phase 0, so the phase stays and only
    // the magnitude is scaled.
    for (int32 i = 0; i < sizeE; ++i) polarMul(arrPtrE[i], value(src[i]));
  });
  if (!known) {
    throw ert_Error("%s: attempt to multiply with an unknown type", kSig);
  }
  return *this;
}

eim_AbsPhaseImage eim_AbsPhaseImage::operator*(const eim_Image& imageA) const {
  static const char* const kSig =
      "eim_AbsPhaseImage eim_AbsPhaseImage::operator*( const eim_Image& "
      "imageA ) const";
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", kSig);
  }
  // The copy is made after the size check, so a mismatch costs no pixel copy. An unknown type is
  // noticed later, when the copy is simply dropped by the exception.
  eim_AbsPhaseImage result(*this);
  bool known = withValues<ebs_AbsPhase>(imageA, ToAbsPhase(),
                                        [&](auto* src, auto value) {
    for (int32 i = 0; i < sizeE; ++i) polarMul(result.arrPtrE[i], value(src[i]));
  });
  if (!known) throw ert_Error("%s: unknown type", kSig);
  return result;
}

eim_Image& eim_AbsPhaseImage::operator*=(ebs_AbsPhase valueA) {
  // Taken by value, so valueA may come from a pixel of this very image.
  for (int32 i = 0; i < sizeE; ++i) polarMul(arrPtrE[i], valueA);
  return *this;
}

eim_AbsPhaseImage eim_AbsPhaseImage::operator*(ebs_AbsPhase valueA) const {
  eim_AbsPhaseImage result(*this);
  result *= valueA;
  return result;
}

void eim_AbsPhaseImage::init(ebs_AbsPhase valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

float eim_AbsPhaseImage::max(ebs_CmplConvType typeA) const {
  return extremeOf(arrPtrE, sizeE, typeA, true);
}

float eim_AbsPhaseImage::min(ebs_CmplConvType typeA) const {
  return extremeOf(arrPtrE, sizeE, typeA, false);
}

void eim_AbsPhaseImage::range(ebs_CmplConvType typeA, float& minValueA,
                              float& maxValueA) const {
  if (sizeE == 0) {
    ert_warning("range: image is empty");
    // Both outputs get a defined value for an empty image. An unknown component on a non-empty
    // one, in contrast, leaves them as they were.
    minValueA = maxValueA = 0;
    return;
  }
  rangeOf(arrPtrE, sizeE, typeA, minValueA, maxValueA);
}

void eim_AbsPhaseImage::copy(const eim_Image& imageA,
                             const ets_IntRect& sectionA) {
  static const char* const kSig =
      "copy( const eim_Image&, const ets_IntRect& )";
  eim_geometry::copySection(*this, imageA, sectionA, kSig);
}

void eim_AbsPhaseImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                             const ets_IntRect& sectionA) {
  // The true turns a miss into a warning: the call returns normally with the pixels unchanged, and
  // the caller gets no other sign of it.
  pasteSection<ebs_AbsPhase>(
      *this, xA, yA, imageA, sectionA, ToAbsPhase(),
      "eim_AbsPhaseImage::copy( int32 xA, int32, const eim_Image&, const "
      "ets_IntRect& )",
      "eim_AbsPhaseImage::copy( int32, int32, const eim_Image& ): no section "
      "shared by destination and source rectangle",
      true,
      "eim_AbsPhaseImage::copy( const eim_Image&, const ets_IntRect& ): "
      "source image type unknown");
}

void eim_AbsPhaseImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_AbsPhaseImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_AbsPhaseImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                             const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

void eim_AbsPhaseImage::mirrorX() {
  eim_geometry::mirrorX(arrPtrE, widthE, heightE);
}

void eim_AbsPhaseImage::mirrorY() {
  eim_geometry::mirrorY(arrPtrE, widthE, heightE);
}

esm_OutStream& eim_AbsPhaseImage::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  eim_geometry::writePixelRows(outA, arrPtrE, widthE, heightE,
                               "esm_OutStream& eim_AbsPhaseImage::write( "
                               "esm_OutStream& outA ) const",
                               false);
  return outA;
}

esm_InStream& eim_AbsPhaseImage::read(esm_InStream& inA) {
  readChecked(inA);
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kAbsPhaseReadSig, width, height);
  // Held apart until the rows are read, so an exception on the way leaves the present pixels in
  // place.
  std::vector<ebs_AbsPhase> pixels = eim_geometry::readPixelRows<ebs_AbsPhase>(
      inA, width, height, kAbsPhaseReadSig, false);
  size(width, height);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = pixels[i];
  return inA;
}
