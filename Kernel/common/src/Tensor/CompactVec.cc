#include "Kernel/common/src/Tensor/CompactVec.h"

#include <emmintrin.h>

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// The fast decoders read the code stream byte by byte; the stream's bit
// order is defined on the word values, which matches memory order only on a
// little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "compact vectors need a little-endian host");

namespace {

const char kVecCreateSignature[] =
    "void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA )";
const char kVecReadSignature[] =
    "esm_InStream& ets_CompactVec::read( esm_InStream& inA )";

// Codes are decoded in blocks of this many elements. A multiple of 16, so
// every block starts on a word boundary whatever the width.
const int32 kCodeBlock = 256;

// Sixteen int8 codes stored as they are or widened to int16.
void storeCodes(int8* outA, __m128i codesA) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(outA), codesA);
}
void storeCodes(int16* outA, __m128i codesA) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(outA),
                   _mm_srai_epi16(_mm_unpacklo_epi8(codesA, codesA), 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + 8),
                   _mm_srai_epi16(_mm_unpackhi_epi8(codesA, codesA), 8));
}

// The codes of nA elements from the start of wordsA, one at a time: each
// word is fetched when the codes held run short, so no word past the last
// code is read.
template <class T>
void decodeStream(const uint16* wordsA, int32 bitsA, int32 nA, T* outA) {
  const uint32 mask = (1u << bitsA) - 1u;
  const int32 shift = 32 - bitsA;
  uint32 acc = 0;
  int32 held = 0;
  for (int32 i = 0; i < nA; ++i) {
    if (held < bitsA) {
      acc |= static_cast<uint32>(*wordsA++) << held;
      held += 16;
    }
    uint32 code = acc & mask;
    acc >>= bitsA;
    held -= bitsA;
    outA[i] = static_cast<T>(static_cast<int32>(code << shift) >> shift);
  }
}

// The same for a width known at compile time: sixteen codes fill exactly B
// words, and each is cut from the 32-bit window of its first word and the
// next. The window of the last code of a group may reach the word after the
// group, which every full group has: a vector holds one word more than its
// full words.
template <int32 B, class T>
void decodeFixed(const uint16* wordsA, int32 nA, T* outA) {
  int32 i = 0;
  for (; i + 16 <= nA; i += 16, wordsA += B) {
#pragma GCC unroll 16
    for (int32 j = 0; j < 16; ++j) {
      const int32 bit = j * B;
      uint32 window = wordsA[bit >> 4] |
                      (static_cast<uint32>(wordsA[(bit >> 4) + 1]) << 16);
      uint32 code = (window >> (bit & 15)) & ((1u << B) - 1u);
      outA[i + j] = static_cast<T>(static_cast<int32>(code << (32 - B)) >> (32 - B));
    }
  }
  decodeStream(wordsA, B, nA - i, outA + i);
}

// The signed codes of elements firstA .. firstA + nA - 1 (firstA a multiple
// of 16) as plain integers, without the shift to 16 bits. Reads no word
// past the one after the last that holds a bit of these codes.
template <class T>
void decodeCodes(const int16* wordsA, int32 bitsA, int32 firstA, int32 nA, T* outA) {
  const uint16* words = reinterpret_cast<const uint16*>(wordsA) +
                        static_cast<int64>(firstA) * bitsA / 16;
  const uint8* bytes = reinterpret_cast<const uint8*>(words);
  int32 i = 0;
  switch (bitsA) {
    case 16:
      for (; i < nA; ++i) outA[i] = static_cast<T>(static_cast<int16>(words[i]));
      return;
    case 8:
      for (; i + 16 <= nA; i += 16) {
        storeCodes(outA + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
      }
      for (; i < nA; ++i) outA[i] = static_cast<T>(static_cast<int8>(bytes[i]));
      return;
    case 4: {
      const __m128i low4 = _mm_set1_epi8(0x0f);
      const __m128i sign4 = _mm_set1_epi8(8);
      for (; i + 16 <= nA; i += 16) {
        __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i / 2));
        __m128i codes = _mm_unpacklo_epi8(_mm_and_si128(packed, low4),
                                          _mm_and_si128(_mm_srli_epi16(packed, 4), low4));
        // (c ^ 8) - 8 sign-extends a 4-bit code.
        storeCodes(outA + i, _mm_sub_epi8(_mm_xor_si128(codes, sign4), sign4));
      }
      decodeStream(words + i / 4, 4, nA - i, outA + i);
      return;
    }
    case 2: return decodeFixed<2>(words, nA, outA);
    case 3: return decodeFixed<3>(words, nA, outA);
    case 5: return decodeFixed<5>(words, nA, outA);
    case 6: return decodeFixed<6>(words, nA, outA);
    case 7: return decodeFixed<7>(words, nA, outA);
    case 9: return decodeFixed<9>(words, nA, outA);
    case 10: return decodeFixed<10>(words, nA, outA);
    case 11: return decodeFixed<11>(words, nA, outA);
    case 12: return decodeFixed<12>(words, nA, outA);
    case 13: return decodeFixed<13>(words, nA, outA);
    case 14: return decodeFixed<14>(words, nA, outA);
    case 15: return decodeFixed<15>(words, nA, outA);
    default: return decodeStream(words, bitsA, nA, outA);
  }
}

// outA[i] = float(codesA[i] * scaleA) * factorA in single precision.
void scaleCodes(const int16* codesA, float scaleA, float factorA, int32 nA,
                float* outA) {
  const __m128 scale = _mm_set1_ps(scaleA);
  const __m128 factor = _mm_set1_ps(factorA);
  int32 i = 0;
  for (; i + 8 <= nA; i += 8) {
    __m128i codes = _mm_load_si128(reinterpret_cast<const __m128i*>(codesA + i));
    __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(codes, codes), 16);
    __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(codes, codes), 16);
    _mm_storeu_ps(outA + i, _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), scale), factor));
    _mm_storeu_ps(outA + i + 4,
                  _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), scale), factor));
  }
  for (; i < nA; ++i) {
    float value = static_cast<float>(codesA[i]) * scaleA;
    outA[i] = value * factorA;
  }
}

// The terms of one block of the float dot product, the sum of their
// magnitudes (an upper bound; infinite or NaN when a term is) and the
// smallest non-zero magnitude.
struct Terms {
  alignas(16) float t[kCodeBlock];
  int32 n;
  double magnitudes;
  float low;  // infinity when every term is 0
};

// Magnitudes of four terms a step: their sum and their smallest non-zero.
struct RangeLanes {
  __m128 sum = _mm_setzero_ps();
  __m128 low = _mm_set1_ps(INFINITY);
  void add(__m128 tA) {
    const __m128 magnitude = _mm_and_ps(tA, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 nonZero = _mm_cmpneq_ps(magnitude, _mm_setzero_ps());
    sum = _mm_add_ps(sum, magnitude);
    low = _mm_min_ps(low, _mm_or_ps(_mm_and_ps(nonZero, magnitude),
                                    _mm_andnot_ps(nonZero, _mm_set1_ps(INFINITY))));
  }
};

// termsA.t[i] = float(codesA[i] * scaleA) * xA[i], in single precision (the
// scale is a power of two, so the first product is exact), with the range.
void termProducts(const int16* codesA, float scaleA, const float* xA, int32 nA,
                  Terms& termsA) {
  const __m128 scale = _mm_set1_ps(scaleA);
  RangeLanes lo;
  RangeLanes hi;
  float* out = termsA.t;
  int32 i = 0;
  for (; i + 8 <= nA; i += 8) {
    __m128i codes = _mm_load_si128(reinterpret_cast<const __m128i*>(codesA + i));
    __m128 vlo = _mm_mul_ps(
        _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(codes, codes), 16)), scale);
    __m128 vhi = _mm_mul_ps(
        _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(codes, codes), 16)), scale);
    __m128 tlo = _mm_mul_ps(vlo, _mm_loadu_ps(xA + i));
    __m128 thi = _mm_mul_ps(vhi, _mm_loadu_ps(xA + i + 4));
    _mm_store_ps(out + i, tlo);
    _mm_store_ps(out + i + 4, thi);
    lo.add(tlo);
    hi.add(thi);
  }
  alignas(16) float sums[4];
  alignas(16) float lows[4];
  _mm_store_ps(sums, _mm_add_ps(lo.sum, hi.sum));
  _mm_store_ps(lows, _mm_min_ps(lo.low, hi.low));
  // Each lane added at most 64 magnitudes in float: the lanes' relative
  // error stays below 2^-17, well inside the margin of 2^-12 taken here.
  double magnitudes = 0.0;
  float low = INFINITY;
  for (int32 k = 0; k < 4; ++k) {
    magnitudes += sums[k];
    low = lows[k] < low ? lows[k] : low;
  }
  magnitudes *= 1.0 + 1.0 / 4096.0;
  for (; i < nA; ++i) {
    float value = static_cast<float>(codesA[i]) * scaleA;
    float t = value * xA[i];
    out[i] = t;
    float magnitude = std::fabs(t);
    magnitudes += magnitude;
    if (magnitude != 0.0f && magnitude < low) low = magnitude;
  }
  termsA.n = nA;
  termsA.magnitudes = magnitudes;
  termsA.low = low;
}

// sumA + t[0] + ... + t[n - 1], added in this order in double.
//
// When every partial sum is exactly representable, the order does not
// matter and the terms are added in eight lanes instead: all the values are
// multiples of 2^q (q the finest granularity among the terms and sumA), and
// every partial sum, bounded by |sumA| plus the sum of the magnitudes, stays
// below 2^(q + 52), one bit inside the double mantissa. Otherwise, and for
// NaN and infinite terms, the terms are added one by one.
double addTerms(double sumA, const Terms& termsA) {
  const float* t = termsA.t;
  const int32 n = termsA.n;
  // A NaN or an infinity makes the bound NaN or infinite: not exact.
  const double bound = std::fabs(sumA) + termsA.magnitudes;
  bool exact = termsA.magnitudes > 0.0 && bound < INFINITY;
  if (exact) {
    int32 e = 0;
    std::frexp(termsA.low, &e);
    int32 q = e - 24 < -149 ? -149 : e - 24;  // the ulp of the smallest term
    if (sumA != 0.0) {
      int32 es = 0;
      double mantissa = std::frexp(std::fabs(sumA), &es);
      uint64 bits = static_cast<uint64>(std::ldexp(mantissa, 53));
      int32 granularity = es - 53 + __builtin_ctzll(bits);
      q = granularity < q ? granularity : q;
    }
    exact = bound < std::ldexp(1.0, q + 52);
  }
  if (!exact) {
    for (int32 i = 0; i < n; ++i) sumA += t[i];
    return sumA;
  }
  __m128d acc0 = _mm_setzero_pd();
  __m128d acc1 = _mm_setzero_pd();
  __m128d acc2 = _mm_setzero_pd();
  __m128d acc3 = _mm_setzero_pd();
  int32 i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_load_ps(t + i);
    __m128 b = _mm_load_ps(t + i + 4);
    acc0 = _mm_add_pd(acc0, _mm_cvtps_pd(a));
    acc1 = _mm_add_pd(acc1, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
    acc2 = _mm_add_pd(acc2, _mm_cvtps_pd(b));
    acc3 = _mm_add_pd(acc3, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
  }
  alignas(16) double sums[2];
  _mm_store_pd(sums, _mm_add_pd(_mm_add_pd(acc0, acc1), _mm_add_pd(acc2, acc3)));
  double total = sums[0] + sums[1];
  for (; i < n; ++i) total += t[i];
  return sumA + total;
}

// The exact sum of aA[i] * bA[i] for any int16 values. Pairs of products
// are added in int32 lanes by the multiply-add; the only pair sum outside the
// int32 range is +2^31 (four -32768), which wraps to INT32_MIN and is taken
// back when the lanes are widened to int64.
int64 wideDot16(const int16* aA, const int16* bA, int32 nA) {
  const __m128i wrapped = _mm_set1_epi32(static_cast<int32>(0x80000000u));
  __m128i acc = _mm_setzero_si128();
  int32 i = 0;
  for (; i + 8 <= nA; i += 8) {
    __m128i pairs = _mm_madd_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(aA + i)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bA + i)));
    __m128i sign = _mm_andnot_si128(_mm_cmpeq_epi32(pairs, wrapped),
                                    _mm_srai_epi32(pairs, 31));
    acc = _mm_add_epi64(acc, _mm_add_epi64(_mm_unpacklo_epi32(pairs, sign),
                                           _mm_unpackhi_epi32(pairs, sign)));
  }
  alignas(16) int64 lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  int64 total = lanes[0] + lanes[1];
  for (; i < nA; ++i) total += static_cast<int32>(aA[i]) * bA[i];
  return total;
}

// The codes of elements firstA .. firstA + nA - 1 as T: the words themselves
// when their width is T's, else decoded into bufferA.
template <class T>
const T* codesOf(const int16* wordsA, int32 bitsA, int32 firstA, int32 nA, T* bufferA) {
  if (bitsA == 8 * static_cast<int32>(sizeof(T))) {
    return reinterpret_cast<const T*>(wordsA) + firstA;
  }
  decodeCodes(wordsA, bitsA, firstA, nA, bufferA);
  return bufferA;
}

// The exact sum of the products of the plain codes of two vectors of equal
// size. Codes of up to 8 bits go through the kernel's int8 vector dot
// product, wider ones through its int16 form while a block sum cannot leave
// the int32 range, and through the widening sum above beyond that.
int64 codeSum(const int16* aA, int32 aBitsA, const int16* bA, int32 bBitsA,
              int32 nA) {
  int64 total = 0;
  if (aBitsA <= 8 && bBitsA <= 8) {
    // |product| <= 2^14: a block of 65536 stays below 2^30.
    const int32 block = aBitsA == 8 && bBitsA == 8 ? 65536 : kCodeBlock;
    alignas(16) int8 a[kCodeBlock];
    alignas(16) int8 b[kCodeBlock];
    for (int32 first = 0; first < nA; first += block) {
      int32 n = nA - first < block ? nA - first : block;
      total += ebs_dotProduct_uSSE2(codesOf(aA, aBitsA, first, n, a),
                                    codesOf(bA, bBitsA, first, n, b), n);
    }
    return total;
  }
  if (aBitsA == 16 && bBitsA == 16) return wideDot16(aA, bA, nA);
  alignas(16) int16 a[kCodeBlock];
  alignas(16) int16 b[kCodeBlock];
  // |product| <= 2^(aBits + bBits - 2): a block of 256 stays in int32 while
  // that is at most 2^22.
  const bool narrow = aBitsA + bBitsA <= 24;
  for (int32 first = 0; first < nA; first += kCodeBlock) {
    int32 n = nA - first < kCodeBlock ? nA - first : kCodeBlock;
    const int16* ca = codesOf(aA, aBitsA, first, n, a);
    const int16* cb = codesOf(bA, bBitsA, first, n, b);
    total += narrow ? ebs_dotProduct_uSSE2(ca, cb, n) : wideDot16(ca, cb, n);
  }
  return total;
}

template <class T>
const T* asCompactKind(const ebs_Object& objectA, uint32 idA) {
  return objectA.is(idA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}

void writeVecLabel(esm_OutStream& outA, const char* labelA) {
  if (outA.text()) outA.write(labelA);
}

void endVecLine(esm_OutStream& outA) {
  if (outA.text()) outA.write('\n');
}

}  // namespace

void ets_CompactVec::rawInit() {
  sizeE = 0;
  bitsE = 8;
  bwdFactorE = 0.0f;
  dataArrE.deletePtrs();
}

void ets_CompactVec::checkBits(int32 bitsA) {
  if (bitsA < 2 || bitsA > 16) {
    throw ert_Error("%s\nbitsA > 16 or bitsA < 2 not supported", kVecCreateSignature);
  }
}

ebs_Object& ets_CompactVec::operator=(const ebs_Object& objectA) {
  if (auto* v = asCompactKind<ets_CompactVec>(objectA, ets_COMPACT_VEC_ID)) {
    return operator=(*v);
  }
  if (auto* v = asCompactKind<ets_FloatVec>(objectA, ets_FLOAT_VEC_ID)) return operator=(*v);
  throwCannotConvert(
      "ebs_Object& ets_CompactVec::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ets_CompactVec& ets_CompactVec::operator=(const ets_CompactVec& vA) {
  if (&vA == this) return *this;
  sizeE = vA.sizeE;
  bitsE = vA.bitsE;
  bwdFactorE = vA.bwdFactorE;
  dataArrE = vA.dataArrE;
  return *this;
}

bool ets_CompactVec::operator==(const ebs_Object& objectA) const {
  const ets_CompactVec* other = asCompactKind<ets_CompactVec>(objectA, ets_COMPACT_VEC_ID);
  if (other == nullptr) return false;
  return sizeE == other->sizeE && bitsE == other->bitsE &&
         bwdFactorE == other->bwdFactorE && dataArrE == other->dataArrE;
}

const ebs_ClassId& ets_CompactVec::pid() const {
  return ebs_classOf<ets_COMPACT_VEC_ID>();
}

void ets_CompactVec::free() {
  dataArrE.deletePtrs();
  sizeE = 0;
}

void ets_CompactVec::create(const ets_FloatVec& vA, int32 bitsA) {
  checkBits(bitsA);
  const int32 n = vA.size();
  const float high = vA.max();
  const float low = vA.min();
  const float m = high > -low ? high : -low;
  const int32 q = (1 << (bitsA - 1)) - 1;
  const float forward = m > 0 ? static_cast<float>(q) / m : 1.0f;
  const float backward = m / static_cast<float>(q << (16 - bitsA));
  const int64 words = wordCount(n, bitsA);
  if (words > 0x7fffffff) throw ert_Error("%s\nConversion error", kVecCreateSignature);

  // Empty until the words are complete, so a failure leaves no size that
  // the words do not cover.
  sizeE = 0;
  dataArrE.size(static_cast<int32>(words), false);
  if (ets_packCodes(vA.arrPtrE, n, bitsA, forward,
                    reinterpret_cast<uint16*>(dataArrE.arrPtrE), words) != words) {
    throw ert_Error("%s\nConversion error", kVecCreateSignature);
  }
  sizeE = n;
  bitsE = bitsA;
  bwdFactorE = backward;
}

void ets_CompactVec::exportIt(float* outA) const {
  alignas(16) int16 codes[kCodeBlock];
  const float scale = static_cast<float>(1 << (16 - bitsE));
  for (int32 first = 0; first < sizeE; first += kCodeBlock) {
    int32 n = sizeE - first < kCodeBlock ? sizeE - first : kCodeBlock;
    decodeCodes(dataArrE.arrPtrE, bitsE, first, n, codes);
    scaleCodes(codes, scale, bwdFactorE, n, outA + first);
  }
}

void ets_CompactVec::exportIt(ets_FloatVec& outA) const {
  outA.size(sizeE, false);
  exportIt(outA.arrPtrE);
}

float ets_CompactVec::dotPrd(const float* xA) const {
  alignas(16) int16 codes[kCodeBlock];
  Terms terms;
  const float scale = static_cast<float>(1 << (16 - bitsE));
  double sum = 0.0;
  for (int32 first = 0; first < sizeE; first += kCodeBlock) {
    int32 n = sizeE - first < kCodeBlock ? sizeE - first : kCodeBlock;
    decodeCodes(dataArrE.arrPtrE, bitsE, first, n, codes);
    termProducts(codes, scale, xA + first, n, terms);
    sum = addTerms(sum, terms);
  }
  return static_cast<float>(sum * static_cast<double>(bwdFactorE));
}

float ets_CompactVec::operator*(const ets_FloatVec& xA) const {
  if (xA.size() != sizeE) {
    throw ert_Error("%s:\nVectors have different size\n",
                    "float ets_CompactVec::operator*( const ets_FloatVec& vecA )");
  }
  return dotPrd(xA.arrPtrE);
}

float ets_CompactVec::operator*(const ets_CompactVec& vA) const {
  if (vA.sizeE != sizeE) {
    throw ert_Error("%s:\nVectors have different size\n",
                    "float ets_CompactVec::operator*( const ets_CompactVec& vecA )");
  }
  int64 codes = codeSum(dataArrE.arrPtrE, bitsE, vA.dataArrE.arrPtrE, vA.bitsE, sizeE);
  // The 16-bit values are the codes times 2^(16 - bits): exact scaling.
  double s = static_cast<double>(codes) *
             static_cast<double>(int64(1) << (32 - bitsE - vA.bitsE));
  return static_cast<float>((s * static_cast<double>(bwdFactorE)) *
                            static_cast<double>(vA.bwdFactorE));
}

esm_OutStream& ets_CompactVec::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  writeVecLabel(outA, "size =       ");
  outA.write(sizeE);
  endVecLine(outA);
  writeVecLabel(outA, "bits =       ");
  outA.write(bitsE);
  endVecLine(outA);
  writeVecLabel(outA, "bwd factor = ");
  outA.write(bwdFactorE);
  endVecLine(outA);
  writeVecLabel(outA, "data arr =   ");
  dataArrE.write(outA);
  endVecLine(outA);
  return outA;
}

esm_InStream& ets_CompactVec::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  int32 size = 0;
  int32 bits = 0;
  float factor = 0.0f;
  ebs_ShortArr data;
  esm_readField(inA, "size", size);
  esm_readField(inA, "bits", bits);
  esm_readField(inA, "bwd factor", factor);
  esm_readField(inA, "data arr", data);
  // The decoders trust size, bits and the word count: data that does not
  // fit them would be read past its end.
  ets_checkStoredCodes(inA, kVecReadSignature, size, bits, data.size(),
                       0x7fffffff, true);
  sizeE = size;
  bitsE = bits;
  bwdFactorE = factor;
  dataArrE = data;
  return inA;
}

int64 ets_packCodes(const float* xA, int32 nA, int32 bitsA, float forwardA,
                    uint16* outA, int64 wordsA) {
  for (int64 w = 0; w < wordsA; ++w) outA[w] = 0;
  const uint32 mask = (1u << bitsA) - 1u;
  uint32 acc = 0;
  int32 held = 0;
  int64 written = 0;
  for (int32 i = 0; i < nA; ++i) {
    float p = xA[i] * forwardA;
    // Nearest, ties to even; NaN and out-of-range values give the
    // processor's integer indefinite, whose low 16 bits are 0.
    int32 c = _mm_cvtss_si32(_mm_set_ss(p));
    acc |= (static_cast<uint32>(c) & mask) << held;
    held += bitsA;
    if (held >= 16) {
      if (written < wordsA) outA[written] = static_cast<uint16>(acc);
      ++written;
      acc >>= 16;
      held -= 16;
    }
  }
  if (written < wordsA) outA[written] = static_cast<uint16>(acc);
  return written + 1;
}

void ets_decodeCodes(const int16* wordsA, int32 bitsA, int32 firstA, int32 nA,
                     int16* outA) {
  decodeCodes(wordsA, bitsA, firstA, nA, outA);
}

int64 ets_codeDotProduct(const int16* aA, int32 aBitsA, const int16* bA,
                         int32 bBitsA, int32 nA) {
  return codeSum(aA, aBitsA, bA, bBitsA, nA);
}

void ets_checkStoredCodes(esm_InStream& inA, const char* signatureA,
                          int32 sizeA, int32 bitsA, int32 wordsA,
                          int32 maxSizeA, bool exactA) {
  if (bitsA < 2 || bitsA > 16) {
    inA.parseError("%s: bits %i out of range [2, 16]", signatureA, bitsA);
  }
  if (sizeA < 0) inA.parseError("%s: negative size %i", signatureA, sizeA);
  if (sizeA > maxSizeA) {
    inA.parseError("%s: size %i above %i", signatureA, sizeA, maxSizeA);
  }
  if (sizeA == 0 && wordsA == 0) return;
  const int64 expected = ets_CompactVec::wordCount(sizeA, bitsA);
  if (exactA ? wordsA != expected : wordsA < expected) {
    inA.parseError("%s: %i data words for size %i at %i bits, expected %s%lli",
                   signatureA, wordsA, sizeA, bitsA, exactA ? "" : "at least ",
                   static_cast<long long>(expected));
  }
}
