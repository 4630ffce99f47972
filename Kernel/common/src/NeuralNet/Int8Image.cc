/*
 * Turns float images into signed bytes that share one binary exponent, and provides the raw
 * statistics, window copies, bundle maxima and stored form of such images. Assigning a float image
 * picks the exponent from its largest magnitude, then hands over to the two-argument create, which
 * scales, rounds and saturates. The values lie row by row in arrPtrE, sizeE of them, with expE
 * beside them; arithmetic and statistics here read the raw bytes, and only copyToVec applies the
 * exponent. The reader collects into local variables and replaces the grid once parsing has
 * succeeded.
 */
#include "Kernel/common/src/NeuralNet/Int8Image.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char* const kReadSig = "esm_InStream& vin_Int8Image::read( esm_InStream& inA )";

// Byte-wise signed maximum of outA and the values at pA..pA+nA: 16 at a
// time (SSE2 has the unsigned byte maximum only, so the sign bit is
// flipped around it), then 8, then one by one.
void maxInto(signed char* outA, const signed char* pA, int32 nA) {
  // Flipping the top bit maps -128..127 onto 0..255 in the same order: -1 (0xFF) becomes 0x7F and
  // 1 becomes 0x81, so the unsigned maximum picks 1. The second flip restores the signed value.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  int32 c = 0;
  for (; c + 16 <= nA; c += 16) {
    const __m128i a = _mm_xor_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(outA + c)), flip);
    const __m128i b = _mm_xor_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA + c)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + c),
                     _mm_xor_si128(_mm_max_epu8(a, b), flip));
  }
  // Fewer than 16 values remain, so one block of 8 is enough. The low-half load and store touch
  // exactly 8 bytes and stay within both buffers. For nA = 29 the split is 16, 8 and 5 single
  // values.
  if (c + 8 <= nA) {
    const __m128i a = _mm_xor_si128(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(outA + c)), flip);
    const __m128i b = _mm_xor_si128(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pA + c)), flip);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + c),
                     _mm_xor_si128(_mm_max_epu8(a, b), flip));
    c += 8;
  }
  for (; c < nA; ++c) outA[c] = std::max(outA[c], pA[c]);
}

// The product is formed in int64, where two int32 sides cannot overflow: 65536 x 65536 is 2^32 and
// is refused, while in 32 bits it would wrap to 0 and pass.
void checkSize(esm_InStream& inA, int64 wA, int64 hA) {
  if (wA < 0 || hA < 0 || wA * hA > int64(0x7fffffff)) {
    inA.parseError("%s: size %lli x %lli refused", kReadSig,
                   static_cast<long long>(wA), static_cast<long long>(hA));
  }
}

// A text integer that must take bytes.
int32 readInt(esm_InStream& inA, const char* whatA) {
  esm_cws(inA);
  // The position is taken after esm_cws, so whatever that call consumes does not count as part of
  // the number.
  const int64 before = inA.tellg();
  int32 value = 0;
  inA.read(value);
  if (inA.tellg() == before) inA.parseError("%s: %s expected", kReadSig, whatA);
  return value;
}

}  // namespace

ebs_Object& vin_Int8Image::operator=(const ebs_Object& objectA) {
  if (const vin_Int8Image* other = as<vin_Int8Image>(objectA, vin_INT8_IMAGE_ID)) {
    return operator=(*other);
  }
  if (const vin_Image* image = as<vin_Image>(objectA, vin_IMAGE_ID)) {
    return operator=(*image);
  }
  // cannotConvert must not return, as no result follows it.
  cannotConvert(objectA);
}

// Compares the representation, not the represented numbers: 64 at exponent -7 and 32 at exponent
// -6 both stand for 0.5 but are unequal. Equal sides imply equal sizeE, so memcmp stays inside
// both grids, and an empty grid never reaches it.
bool vin_Int8Image::operator==(const ebs_Object& objectA) const {
  const vin_Int8Image* other = as<vin_Int8Image>(objectA, vin_INT8_IMAGE_ID);
  return other != nullptr && other->widthE == widthE && other->heightE == heightE &&
         other->expE == expE &&
         (sizeE == 0 || std::memcmp(other->arrPtrE, arrPtrE, sizeE) == 0);
}

vin_Int8Image& vin_Int8Image::operator=(const vin_Int8Image& imageA) {
  if (&imageA == this) return *this;
  eim_TmplImage<signed char>::operator=(imageA);
  expE = imageA.expE;
  return *this;
}

vin_Int8Image& vin_Int8Image::operator=(const vin_Image& imageA) {
  create(imageA);
  return *this;
}

// The count comes from this image, so imageA must hold at least sizeE values. Exponents are left
// out: the true product is the result times 2^(expE + imageA.expE).
int32 vin_Int8Image::operator*(const vin_Int8Image& imageA) const {
  return ebs_dotProduct(arrPtrE, imageA.arrPtrE, sizeE);
}

// Fills the grid at its present size; the overloads that take a size call size() first.
void vin_Int8Image::init(signed char valueA, int32 expA) {
  expE = expA;
  std::fill(arrPtrE, arrPtrE + sizeE, valueA);
}

// ---- conversion

void vin_Int8Image::create(const vin_Image& imageA, int32 expA) {
  const float scale = static_cast<float>(std::ldexp(1.0, -expA));
  size(imageA.widthE, imageA.heightE);
  expE = expA;
  for (int32 i = 0; i < sizeE; ++i) {
    const float t = imageA.arrPtrE[i] * scale;
    // NaN is tested first because it fails both range comparisons and would otherwise reach the
    // integer cast, which is undefined for it.
    if (std::isnan(t)) {
      arrPtrE[i] = 0;
    } else if (t < -128) {
      arrPtrE[i] = -128;
    } else if (t > 127) {
      arrPtrE[i] = 127;
    } else {
      // Here t lies within [-128, 127], so the rounded value fits the cast. Under the default
      // rounding mode ties go to even: 2.5 gives 2 and 3.5 gives 4.
      arrPtrE[i] = static_cast<signed char>(std::nearbyint(t));
    }
  }
}

// Finds the exponent by doubling or halving the largest magnitude until it lies above 63.5 and at
// most 127. For 0.9 the doublings run up to 230.4 at -8 and one halving returns to 115.2 at -7;
// 200 is halved once to 100 at exponent 1.
void vin_Int8Image::create(const vin_Image& imageA) {
  // Starting both at 0 gives the larger of -min and max for any image
  // (NaN values never count).
  float lo = 0, hi = 0;
  for (int32 i = 0; i < imageA.sizeE; ++i) {
    // The running value must stay the first argument: std::min and std::max return it when the
    // comparison with NaN is false, which is what drops NaN.
    lo = std::min(lo, imageA.arrPtrE[i]);
    hi = std::max(hi, imageA.arrPtrE[i]);
  }
  // Negative values are held to 127 as well, so a lone -1.0 is stored as -64 at exponent -6, not
  // as -128 at -7.
  float m = std::max(-lo, hi);
  // Must come before the loops: halving infinity never brings it down to 127.
  if (std::isinf(m)) {
    throw ert_Error(
        "void vin_Int8Image::create( const vin_Image& imageA ):\nthe image "
        "holds an infinite value; no exponent fits it");
  }
  int32 e = 0;
  if (!(m > 0)) {
    e = -7;  // all zero or empty (or NaN only): every value converts to 0
  } else {
    while (m < 127) {
      m = m + m;
      --e;
    }
    while (m > 127) {
      m = m * 0.5f;
      ++e;
    }
  }
  create(imageA, e);
}

// Reverses create up to rounding and saturation; raw 64 at exponent -7 gives 0.5.
void vin_Int8Image::copyToVec(ets_FloatVec& vecA) const {
  const float scale = static_cast<float>(std::ldexp(1.0, expE));
  vecA.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) vecA.arrPtrE[i] = float(arrPtrE[i]) * scale;
}

// ---- statistics

int32 vin_Int8Image::norm2() const {
  int32 sum = 0;
  for (int32 i = 0; i < sizeE; ++i) sum += int32(arrPtrE[i]) * arrPtrE[i];
  return sum;
}

signed char vin_Int8Image::min() const {
  signed char result = 127;
  for (int32 i = 0; i < sizeE; ++i) result = std::min(result, arrPtrE[i]);
  return result;
}

signed char vin_Int8Image::max() const {
  signed char result = -128;
  for (int32 i = 0; i < sizeE; ++i) result = std::max(result, arrPtrE[i]);
  return result;
}

// ---- windows

int32 vin_Int8Image::rowDot(const signed char* aA, const signed char* bA, int32 nA) {
  return ebs_dotProduct(aA, bA, nA);
}

// The rows are packed in outA with a stride of sizeA.wE, not the image's width. The branch for
// width 4 gives the same result as the loop.
void vin_Int8Image::getSubImage(const vin_Offset& offA, const vin_ImageSize& sizeA,
                                int16* outA) const {
  for (int32 r = 0; r < sizeA.hE; ++r) {
    const signed char* from = at(offA.xE, offA.yE + r);
    int16* to = outA + int64(r) * sizeA.wE;
    if (sizeA.wE == 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = from[3];
    } else {
      for (int32 c = 0; c < sizeA.wE; ++c) to[c] = from[c];
    }
  }
}

void vin_Int8Image::maxBundle(const vin_Offset& offA, int32 nA,
                              const vin_ImageSize& sizeA, signed char* outA) const {
  // -128 is the lowest value, so it never hides a real one, and it remains the result when the
  // window has no bundles. Clamping nA at 0 keeps the fill range valid.
  std::fill(outA, outA + std::max(nA, 0), static_cast<signed char>(-128));
  for (int32 i = 0; i < sizeA.hE; ++i) {
    for (int32 j = 0; j < sizeA.wE; ++j) {
      maxInto(outA, at(int64(offA.xE) + int64(j) * nA, offA.yE + i), nA);
    }
  }
}

void vin_Int8Image::maxBundle2x2(const vin_Offset& offA, int32 nA,
                                 signed char* outA) const {
  // Seeds the result with the first bundle, so only the other three need folding in; the outcome
  // equals maxBundle with a 2 x 2 window.
  std::copy(at(offA.xE, offA.yE), at(offA.xE, offA.yE) + std::max(nA, 0), outA);
  maxInto(outA, at(int64(offA.xE) + nA, offA.yE), nA);
  maxInto(outA, at(offA.xE, offA.yE + 1), nA);
  maxInto(outA, at(int64(offA.xE) + nA, offA.yE + 1), nA);
}

void vin_Int8Image::maxBundle3x3(const vin_Offset& offA, int32 nA,
                                 signed char* outA) const {
  std::copy(at(offA.xE, offA.yE), at(offA.xE, offA.yE) + std::max(nA, 0), outA);
  for (int32 r = 0; r < 3; ++r) {
    for (int32 k = 0; k < 3; ++k) {
      // Bundle (0, 0) is already in outA from the copy above.
      if (r > 0 || k > 0) maxInto(outA, at(int64(offA.xE) + int64(k) * nA, offA.yE + r), nA);
    }
  }
}

// ---- stream

esm_OutStream& vin_Int8Image::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  if (!outA.text()) {
    outA.write(widthE);
    outA.write(heightE);
    outA.write(expE);
    egr_writeBytes(outA, arrPtrE, sizeE,
                   "esm_OutStream& vin_Int8Image::write( esm_OutStream& outA ) const");
    return outA;
  }
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "width =  ", widthE);
  esm_writeAligned(outA, "height = ", heightE);
  esm_writeAligned(outA, "exp =    ", expE);
  char value[16];
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      // A value takes four characters, as in "-128" or "   5", plus a space, so the columns line
      // up and the buffer is ample.
      std::snprintf(value, sizeof(value), "% 4i ", int(arrPtrE[int64(y) * widthE + x]));
      outA.write(value);
    }
    esm_endl(outA);
  }
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_Int8Image::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The exponent starts from the present one, so text without "exp =" keeps it, while missing
  // sides count as 0.
  int32 width = 0, height = 0, exp = expE;
  std::vector<signed char> values;
  if (!inA.text()) {
    inA.read(width);
    inA.read(height);
    inA.read(exp);
    checkSize(inA, width, height);
    const std::vector<uint8> bytes = egr_readBytes(inA, int64(width) * height, kReadSig);
    values.assign(bytes.begin(), bytes.end());
  } else {
    inA.check("{");
    // A pass tries width, height, exponent and values in that order. For "exp = 2 height = 1 width
    // = 2 200 -1" the first pass takes the exponent, the second the height (still 0 values) and
    // the third the width and both values. An exponent placed after the values starts a pass that
    // wants the whole grid again.
    while (!inA.take("}")) {
      bool took = false;
      if (inA.take("width =")) {
        width = readInt(inA, "width");
        took = true;
      }
      if (inA.take("height =")) {
        height = readInt(inA, "height");
        took = true;
      }
      checkSize(inA, width, height);
      if (inA.take("exp =")) {
        exp = readInt(inA, "exponent");
        took = true;
      }
      // Every value must take bytes: a stored size cannot make the reader
      // gather values the stream does not hold.
      values.clear();
      for (int64 i = 0; i < int64(width) * height; ++i) {
        values.push_back(static_cast<signed char>(readInt(inA, "value")));
        took = true;
      }
      // Without this a pass that consumes nothing would repeat forever on the same text.
      if (!took) inA.parseError("'}' expected");
    }
    // The values of the last pass; a grid with fewer keeps unspecified ones.
    values.resize(int64(width) * height, 0);
  }
  size(width, height);
  expE = exp;
  if (sizeE > 0) std::memcpy(arrPtrE, values.data(), sizeE);
  return inA;
}

// ---- array

float vin_Int8ImageArr::min() const {
  // Only an array without elements gives 0. Empty elements contribute 127, so an array made up of
  // those alone gives 127, and max() likewise -128.
  if (sizeE == 0) return 0;
  signed char result = 127;
  for (int32 i = 0; i < sizeE; ++i) result = std::min(result, arrPtrE[i].min());
  return result;
}

float vin_Int8ImageArr::max() const {
  if (sizeE == 0) return 0;
  signed char result = -128;
  for (int32 i = 0; i < sizeE; ++i) result = std::max(result, arrPtrE[i].max());
  return result;
}
