/*
 * Transforms square images of 8 to 4096 pixels a side, in widths that are powers of 2, between
 * space and frequency. imageTrafo() converts the input to complex values in resultE, runs two
 * passes of 1-D transforms by way of workE, and converts the result to the output's type. The
 * forward transform puts frequency zero at index N/2 of each axis and the reverse one expects it
 * there. width() must have built the tables and buffers before a transform runs; these are shared
 * state, so one object can run only one transform at a time.
 */
#include "Kernel/common/src/GaborCue/FFT2D.h"

#include <cmath>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The smallest c >= 1 with 2^c >= n.
int32 intLog2(int32 nA) {
  int32 c = 1;
  while (c < 31 && (int32(1) << c) < nA) ++c;
  return c;
}

// Mirrors the lowest cA bits. With 3 bits, 1 (001) becomes 4 (100) and 3 (011) becomes 6 (110),
// while 2 (010) stays.
int32 bitreversed(int32 iA, int32 cA) {
  int32 r = 0;
  for (int32 b = 0; b < cA; ++b) r |= ((iA >> b) & 1) << (cA - 1 - b);
  return r;
}

// The product of aA and the conjugate of wA. It lets the forward transform use the same table of
// positive angles as the reverse one.
ebs_Complex conjMul(const ebs_Complex& aA, const ebs_Complex& wA) {
  return ebs_Complex(aA.reE * wA.reE + aA.imE * wA.imE,
                     aA.imE * wA.reE - aA.reE * wA.imE);
}

const char kImageTrafoSignature[] =
    "void egc_FFT2D::imageTrafo( const eim_Image& inImageA, eim_Image& "
    "outImageA, bool reverseA ) const";

}  // namespace

egc_FFT2D::egc_FFT2D(const egc_FFT2D&) {
  throw ert_NotImplementedError(
      "egc_FFT2D& egc_FFT2D::operator=( const egc_FFT2D& ) : not implemented");
}

egc_FFT2D& egc_FFT2D::operator=(const egc_FFT2D&) {
  throw ert_NotImplementedError(
      "egc_FFT2D& egc_FFT2D::operator=( const egc_FFT2D& ) : not implemented");
}

namespace {

// Widths 1 .. 7 pass here whether or not they are powers of 2; checkSize() rejects them before an
// image is transformed. For 12 the next power is 16, which differs, so 12 throws.
void checkWidth(int32 widthA) {
  if (widthA >= 8 && (int32(1) << intLog2(widthA)) != widthA) {
    throw ert_RangeError("width : width is not a power of 2 : %d", widthA);
  }
  if (widthA <= 0) throw ert_RangeError("width : widthA < 1");
}

}  // namespace

void egc_FFT2D::checkSize(const eim_Image& inImageA) {
  checkWidth(inImageA.width());
  if (inImageA.width() != inImageA.height()) {
    throw ert_RangeError("%s: ( inImageA.width() = %i ) != ( inImageA.height() = %i )",
                         kImageTrafoSignature, inImageA.width(), inImageA.height());
  }
  if (inImageA.width() < 8) {
    throw ert_NotImplementedError("transformXXX : image width < 8: not implemented");
  }
}

// Builds tables and buffers for a new width and returns at once for the current one, so a series
// of equal-sized images pays for them once. A width below 8 is merely recorded, without tables.
void egc_FFT2D::width(int32 widthA) const {
  checkWidth(widthA);
  if (widthA == widthE) return;
  if (widthA >= 8) {
    // Two buffers of N x N complex values: 4096 takes 256 MB already.
    if (widthA > 4096) {
      throw ert_RangeError("width : width %d is larger than 4096", widthA);
    }
    // Half a turn of factors, exp(i pi m / half), is enough: a butterfly gets the other half by
    // subtracting instead of adding.
    const int32 half = widthA / 2;
    trigE.size(half, false);
    const float step = 3.1415927f / static_cast<float>(half);
    for (int32 m = 0; m < half; ++m) {
      float s, c;
      sincosf(step * static_cast<float>(m), &s, &c);
      trigE[m] = ebs_Complex(c, s);
    }
    const int32 bits = intLog2(widthA);
    bitRevE.size(widthA, false);
    for (int32 i = 0; i < widthA; ++i) bitRevE[i] = bitreversed(i, bits);
    workE.size(widthA * widthA, false);
    resultE.size(widthA * widthA, false);
  }
  // Set last, since an equal widthE is what makes the next call skip the setup.
  widthE = widthA;
}

// Expects outA in bit-reversed order and combines blocks of doubling size in place. The first two
// stages need only the factors 1 and i or -i, so they do without multiplications and the table.
void egc_FFT2D::butterflies(ebs_Complex* outA, bool forwardA) const {
  const int32 n = widthE;
  // The first two stages at once, on groups of four.
  for (int32 b = 0; b < n; b += 4) {
    ebs_Complex* a = outA + b;
    const ebs_Complex s(a[0].reE + a[1].reE, a[0].imE + a[1].imE);
    const ebs_Complex d(a[0].reE - a[1].reE, a[0].imE - a[1].imE);
    const ebs_Complex t(a[2].reE + a[3].reE, a[2].imE + a[3].imE);
    const ebs_Complex u(a[2].reE - a[3].reE, a[2].imE - a[3].imE);
    // i u = (-u.im, u.re)
    const float sign = forwardA ? 1.0f : -1.0f;
    a[0] = ebs_Complex(s.reE + t.reE, s.imE + t.imE);
    a[2] = ebs_Complex(s.reE - t.reE, s.imE - t.imE);
    a[1] = ebs_Complex(d.reE + sign * u.imE, d.imE - sign * u.reE);
    a[3] = ebs_Complex(d.reE - sign * u.imE, d.imE + sign * u.reE);
  }
  for (int32 h = 4; h < n; h *= 2) {
    const bool last = 2 * h == n;
    // Spreads the table over the current block size: for n = 16 and h = 4 the step is 2 and j uses
    // entries 0, 2, 4, 6 of 8. The index stays below n / 2.
    const int32 step = n / (2 * h);
    for (int32 b = 0; b < n; b += 2 * h) {
      for (int32 j = 0; j < h; ++j) {
        const ebs_Complex& w = trigE[j * step];
        ebs_Complex& lo = outA[b + j];
        ebs_Complex& hi = outA[b + j + h];
        const ebs_Complex v = forwardA ? conjMul(hi, w) : hi * w;
        // Swapping the two halves in the final stage moves frequency zero from index 0 to n / 2
        // without an extra pass. The four-point groups above have no such swap, so it takes n of
        // at least 8 to reach it.
        if (forwardA && last) {
          hi = ebs_Complex(lo.reE + v.reE, lo.imE + v.imE);
          lo = ebs_Complex(lo.reE - v.reE, lo.imE - v.imE);
        } else {
          hi = ebs_Complex(lo.reE - v.reE, lo.imE - v.imE);
          lo = ebs_Complex(lo.reE + v.reE, lo.imE + v.imE);
        }
      }
    }
  }
}

// Reads n values strideA apart and writes them side by side in bit-reversed order. Input and
// output must not overlap, as writing in that order would destroy values not yet read; the test
// catches equal start addresses only.
void egc_FFT2D::trafo1d(const ebs_Complex* inA, ebs_Complex* outA,
                        int32 strideA, float scaleA) const {
  if (inA == outA) {
    throw ert_Error("trafo1d : this version does not support in-place transforms");
  }
  const int32 n = widthE;
  const int32* rev = bitRevE.arrPtrE;
  if (scaleA == 1.0f) {
    for (int32 i = 0; i < n; ++i) outA[rev[i]] = inA[static_cast<int64>(i) * strideA];
  } else {
    for (int32 i = 0; i < n; ++i) {
      const ebs_Complex& x = inA[static_cast<int64>(i) * strideA];
      outA[rev[i]] = ebs_Complex(x.reE * scaleA, x.imE * scaleA);
    }
  }
  butterflies(outA, true);
}

// Undoes the centring while copying: input m + half goes to the place of frequency m, and input m
// to that of m + half. For n = 8, input 4 is taken as frequency zero. The result is not scaled.
void egc_FFT2D::revTrafo1d(const ebs_Complex* inA, ebs_Complex* outA,
                           int32 strideA) const {
  if (inA == outA) {
    throw ert_Error("revTrafo1d: this version does not support in-place transforms");
  }
  const int32 n = widthE, half = n / 2;
  const int32* rev = bitRevE.arrPtrE;
  for (int32 m = 0; m < half; ++m) {
    outA[rev[m]] = inA[static_cast<int64>(m + half) * strideA];
    outA[rev[m + half]] = inA[static_cast<int64>(m) * strideA];
  }
  butterflies(outA, false);
}

// The first pass turns column x of the input into row x of work, the second column c of work into
// row c of the output. The two transpositions cancel, so the result has the input's orientation.
// The input is read completely before the output is written, so inA and outA may be the same
// buffer, but neither may be workE.
void egc_FFT2D::twoPasses(const ebs_Complex* inA, ebs_Complex* outA,
                          bool reverseA) const {
  const int32 n = widthE;
  // The whole factor 1 / N^2 is applied in the first forward pass and none in the reverse
  // transform, so forward followed by reverse gives back the input up to rounding. With N at most
  // 4096, n * n is at most 2^24 and fits int32.
  const float scale = 1.0f / static_cast<float>(n * n);
  ebs_Complex* work = workE.arrPtrE;
  for (int32 x = 0; x < n; ++x) {
    if (reverseA) {
      revTrafo1d(inA + x, work + static_cast<int64>(x) * n, n);
    } else {
      trafo1d(inA + x, work + static_cast<int64>(x) * n, n, scale);
    }
  }
  for (int32 c = 0; c < n; ++c) {
    if (reverseA) {
      revTrafo1d(work + c, outA + static_cast<int64>(c) * n, n);
    } else {
      trafo1d(work + c, outA + static_cast<int64>(c) * n, n, 1.0f);
    }
  }
}

void egc_FFT2D::trafo2d(const ebs_Complex* inA, ebs_Complex* outA) const {
  twoPasses(inA, outA, false);
}

void egc_FFT2D::revTrafo2d(const ebs_Complex* inA, ebs_Complex* outA) const {
  twoPasses(inA, outA, true);
}

// Creates a complex image when outA is null, which keeps the phase; an existing output image keeps
// its own type. inA must point to an image.
void egc_FFT2D::transformFwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const {
  if (outA.isNull()) outA.adopt(new eim_ComplexImage());
  transformFwd(*inA, *outA);
}

void egc_FFT2D::transformBwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const {
  if (outA.isNull()) outA.adopt(new eim_ComplexImage());
  transformBwd(*inA, *outA);
}

// width() runs first because checkSize() only validates and builds nothing. A failing size check
// therefore leaves the new width set, which does no harm: the next image with a different width
// sets it again.
void egc_FFT2D::imageTrafo(const eim_Image& inImageA, eim_Image& outImageA,
                           bool reverseA) const {
  if (inImageA.width() != widthE) width(inImageA.width());
  checkSize(inImageA);
  const int32 n = widthE;
  // The input is read before the output is resized: they may be one image.
  const int64 count = static_cast<int64>(n) * n;
  ebs_Complex* buffer = resultE.arrPtrE;
  if (const auto* b = dynamic_cast<const eim_ByteImage*>(&inImageA)) {
    for (int64 i = 0; i < count; ++i) buffer[i] = ebs_Complex(b->arrPtrE[i], 0.0f);
  } else if (const auto* f = dynamic_cast<const eim_FloatImage*>(&inImageA)) {
    for (int64 i = 0; i < count; ++i) buffer[i] = ebs_Complex(f->arrPtrE[i], 0.0f);
  } else if (const auto* c = dynamic_cast<const eim_ComplexImage*>(&inImageA)) {
    for (int64 i = 0; i < count; ++i) buffer[i] = c->arrPtrE[i];
  } else if (const auto* a = dynamic_cast<const eim_AbsPhaseImage*>(&inImageA)) {
    for (int64 i = 0; i < count; ++i) {
      buffer[i] = ebs_Complex(a->arrPtrE[i].real(), a->arrPtrE[i].imag());
    }
  } else {
    throw ert_Error("%s: unhandled image type", kImageTrafoSignature);
  }
  outImageA.size(n, n);
  auto* outByte = dynamic_cast<eim_ByteImage*>(&outImageA);
  auto* outFloat = dynamic_cast<eim_FloatImage*>(&outImageA);
  auto* outComplex = dynamic_cast<eim_ComplexImage*>(&outImageA);
  auto* outAbsPhase = dynamic_cast<eim_AbsPhaseImage*>(&outImageA);
  if (!outByte && !outFloat && !outComplex && !outAbsPhase) {
    throw ert_Error("%s: unhandled image type", kImageTrafoSignature);
  }
  // A complex output receives the result directly, others by way of the buffer. The pointer has to
  // be fetched after the resize above, which may have moved the pixels.
  ebs_Complex* target = outComplex != nullptr ? outComplex->arrPtrE : buffer;
  if (reverseA) {
    revTrafo2d(buffer, target);
  } else {
    trafo2d(buffer, target);
  }
  if (outByte != nullptr) {
    for (int64 i = 0; i < count; ++i) {
      // Byte pixels get the rounded magnitude modulo 256, not clamped: 300.2 becomes 300 and is
      // stored as 44. The comparison sends NaN and values too large for uint32 to 0, as casting
      // them would be undefined.
      const float m = buffer[i].abs() + 0.5f;
      outByte->arrPtrE[i] =
          static_cast<uint8>(static_cast<uint32>(m < 4294967295.0f ? m : 0.0f));
    }
  } else if (outFloat != nullptr) {
    // Float output holds magnitudes too, so sign and phase are lost and a reverse transform of it
    // won't restore the image.
    for (int64 i = 0; i < count; ++i) outFloat->arrPtrE[i] = buffer[i].abs();
  } else if (outAbsPhase != nullptr) {
    for (int64 i = 0; i < count; ++i) outAbsPhase->arrPtrE[i] = ebs_AbsPhase(buffer[i]);
  }
}
