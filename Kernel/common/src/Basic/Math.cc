/*
 * Computes the kernel's numeric primitives: log-gamma and the incomplete beta function built on
 * it, dot products over several element types, and small index, logarithm and angle helpers. The
 * functions keep no state between calls. The aligned and unaligned vector entry points share one
 * template per element type, in which a compile-time flag picks the load instruction. Integer sums
 * are carried modulo 2^32, so lane grouping cannot change them, whereas float results depend on
 * the order of addition.
 */
#include "Kernel/common/src/Basic/Math.h"

#include <emmintrin.h>

#include <cmath>

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/StdStream.h"

float ebs_lngamma(float xA) {
  // (x + 0.5) ln(x + 5.5) - x - 5.5, the two sums in float, the rest in
  // double precision.
  float x05 = xA + 0.5f, x55 = xA + 5.5f;
  double a = static_cast<double>(x05) * std::log(static_cast<double>(x55)) -
             static_cast<double>(xA) - 5.5;
  // The partial fractions approximate Gamma(x + 1); the later division by x steps down to
  // Gamma(x). For x = 1, a is about -3.69230 and s about 40.1364, whose logarithm 3.69228 cancels
  // it to nearly ln 1 = 0.
  float s = 190.95517f / (1.0f + xA) + 2.5066283f;
  s = -216.83669f / (2.0f + xA) + s;
  s = s + 60.19442f / (xA + 3.0f);
  s = s - 3.0875132f / (xA + 4.0f);
  s = s / xA;
  return static_cast<float>(a + std::log(static_cast<double>(s)));
}

float ebs_lnibeta(float xA, float aA, float bA) {
  if (xA == 0.0f) return -1e10f;
  if (xA == 1.0f) return 0.0f;
  // Above the threshold the fraction is evaluated for the mirrored problem, using I_x(a, b) = 1 -
  // I_(1-x)(b, a). With a = b = 2, x = 0.1 gives -0.4 and stays direct, while x = 0.5 gives 2 and
  // is mirrored.
  bool symmetric = (aA + bA + 2.0f) * xA - aA + 1.0f > 0.0f;
  float x = symmetric ? 1.0f - xA : xA;
  float p = symmetric ? bA : aA;
  float q = symmetric ? aA : bA;
  float d = 1.0f - (aA + bA) * x / (p + 1.0f);
  // d is stored inverted, so a zero denominator becomes 1e10, the reciprocal of the 1e-10 that
  // replaces a zero c below.
  d = d == 0.0f ? 1e10f : 1.0f / d;
  float c = 1.0f;
  float h = d;
  // Each round applies two fraction terms, an even and an odd one, and multiplies both corrections
  // into h. Only the odd term's factor is tested for being close to 1; after 65 rounds the current
  // h is used as it stands.
  for (int32 m = 1;; ++m) {
    float fm = static_cast<float>(m);
    float alpha = fm * (q - fm) * x / ((p + 2.0f * fm - 1.0f) * (p + 2.0f * fm));
    d = 1.0f + alpha * d;
    d = d == 0.0f ? 1e10f : 1.0f / d;
    c = 1.0f + alpha / c;
    if (c == 0.0f) c = 1e-10f;
    h = h * (d * c);
    alpha = -(p + fm) * (p + q + fm) * x /
            ((p + 2.0f * fm + 1.0f) * (p + 2.0f * fm));
    d = 1.0f + alpha * d;
    d = d == 0.0f ? 1e10f : 1.0f / d;
    c = 1.0f + alpha / c;
    if (c == 0.0f) c = 1e-10f;
    float delta = d * c;
    h = h * delta;
    double dd = delta;
    if (m == 65 || (dd >= 0.99999 && dd <= 1.00001)) break;
  }
  // Logarithm of x^p (1-x)^q h / (p B(p, q)), summed as logs so large parameters do not overflow.
  // For x = 0.25, a = b = 1 the mirrored x is 0.75 and h is 4, giving about ln 0.75; the mirroring
  // below turns that into ln 0.25.
  double r = static_cast<double>(p) * std::log(static_cast<double>(x)) +
             static_cast<double>(q) * std::log(static_cast<double>(1.0f - x)) +
             static_cast<double>(ebs_lngamma(aA + bA)) -
             static_cast<double>(ebs_lngamma(p)) -
             static_cast<double>(ebs_lngamma(q)) +
             std::log(static_cast<double>(h / p));
  if (symmetric) r = std::log(1.0 - std::exp(r));
  return static_cast<float>(r);
}

float ebs_ibeta(float xA, float aA, float bA) {
  return static_cast<float>(std::exp(static_cast<double>(ebs_lnibeta(xA, aA, bA))));
}

namespace {

// The four int32 lanes summed with wrap-around.
int32 laneSum(__m128i lanesA) {
  alignas(16) int32 lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lanesA);
  // Unsigned addition makes the wrap-around defined; signed overflow would not be.
  uint32 s = 0;
  for (int32 lane : lanes) s += static_cast<uint32>(lane);
  return static_cast<int32>(s);
}

// The aligned load faults on an address that is not a multiple of 16.
template <bool AlignedA>
__m128i load16(const int16* pA) {
  return AlignedA ? _mm_load_si128(reinterpret_cast<const __m128i*>(pA))
                  : _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA));
}

template <bool AlignedA>
int32 dotInt16(const int16* aA, const int16* bA, int32 nA) {
  if (nA <= 0) return 0;
  __m128i acc = _mm_setzero_si128();
  int32 i = 0;
  // madd multiplies eight int16 pairs and adds neighbouring products into four int32 lanes. For nA
  // = 27 this loop takes 16 elements, the single block below 8, and the scalar tail 3.
  for (; i + 16 <= nA; i += 16) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load16<AlignedA>(aA + i),
                                            load16<AlignedA>(bA + i)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load16<AlignedA>(aA + i + 8),
                                            load16<AlignedA>(bA + i + 8)));
  }
  if (i + 8 <= nA) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load16<AlignedA>(aA + i),
                                            load16<AlignedA>(bA + i)));
    i += 8;
  }
  uint32 s = static_cast<uint32>(laneSum(acc));
  for (; i < nA; ++i) {
    s += static_cast<uint32>(static_cast<int32>(aA[i]) * bA[i]);
  }
  return static_cast<int32>(s);
}

// Eight int8 values at pA sign-extended to int16 lanes.
__m128i widen8(const int8* pA) {
  __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pA));
  // Doubling each byte puts it in the high half of its lane, and the arithmetic shift brings it
  // down with its sign: -3 is 0xFD, then 0xFDFD, then 0xFFFD.
  return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}

template <bool AlignedA>
__m128 loadF(const float* pA) {
  return AlignedA ? _mm_load_ps(pA) : _mm_loadu_ps(pA);
}

template <bool AlignedA>
float dotFloat(const float* aA, const float* bA, int32 nA) {
  if (nA <= 0) return 0.0f;
  __m128 acc = _mm_setzero_ps();
  int32 i = 0;
  for (; i + 8 <= nA; i += 8) {
    acc = _mm_add_ps(acc, _mm_mul_ps(loadF<AlignedA>(aA + i), loadF<AlignedA>(bA + i)));
    acc = _mm_add_ps(acc, _mm_mul_ps(loadF<AlignedA>(aA + i + 4),
                                     loadF<AlignedA>(bA + i + 4)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, acc);
  // Float addition is not associative, so another lane order or block size would change the last
  // bits. There is no four-element step: nA = 15 leaves seven products for the tail.
  float s = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
  for (; i < nA; ++i) {
    float product = aA[i] * bA[i];
    s += product;
  }
  return s;
}

}  // namespace

int32 ebs_dotProduct(const int8* aA, const int8* bA, int32 nA) {
  return ebs_dotProduct_uSSE2(aA, bA, nA);
}

int32 ebs_dotProduct_uSSE2(const int8* aA, const int8* bA, int32 nA) {
  if (nA <= 0) return 0;
  __m128i acc = _mm_setzero_si128();
  int32 i = 0;
  for (; i + 16 <= nA; i += 16) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(widen8(aA + i), widen8(bA + i)));
    acc = _mm_add_epi32(acc,
                        _mm_madd_epi16(widen8(aA + i + 8), widen8(bA + i + 8)));
  }
  if (i + 8 <= nA) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(widen8(aA + i), widen8(bA + i)));
    i += 8;
  }
  uint32 s = static_cast<uint32>(laneSum(acc));
  for (; i < nA; ++i) {
    s += static_cast<uint32>(static_cast<int32>(aA[i]) * bA[i]);
  }
  return static_cast<int32>(s);
}

int32 ebs_dotProduct_SSE2(const int16* aA, const int16* bA, int32 nA) {
  return dotInt16<true>(aA, bA, nA);
}

int32 ebs_dotProduct_uSSE2(const int16* aA, const int16* bA, int32 nA) {
  return dotInt16<false>(aA, bA, nA);
}

void ebs_dotProduct(const int16** rowsA, const int16* vA, int32 nA,
                    int32 rowCountA, int32* outA) {
  for (int32 r = 0; r < rowCountA; ++r) {
    outA[r] = ebs_dotProduct_stdc(rowsA[r], vA, nA);
  }
}

float ebs_dotProduct_SSE(const float* aA, const float* bA, int32 nA) {
  return dotFloat<true>(aA, bA, nA);
}

float ebs_dotProduct_uSSE(const float* aA, const float* bA, int32 nA) {
  return dotFloat<false>(aA, bA, nA);
}

// Sums each row strictly in index order, so its rounding can differ from the four-lane forms.
void ebs_dotProduct(const float** rowsA, const float* vA, int32 nA,
                    int32 rowCountA, float* outA) {
  for (int32 r = 0; r < rowCountA; ++r) {
    float s = 0.0f;
    for (int32 i = 0; i < nA; ++i) {
      float product = rowsA[r][i] * vA[i];
      s += product;
    }
    outA[r] = s;
  }
}

double ebs_dotProduct(const double* aA, const double* bA, int32 nA) {
  double s = 0.0;
  for (int32 i = 0; i < nA; ++i) s += aA[i] * bA[i];
  return s;
}

ebs_Complex ebs_dotProduct(const ebs_Complex* aA, const ebs_Complex* bA,
                           int32 nA) {
  ebs_Complex s(0.0f, 0.0f);
  for (int32 i = 0; i < nA; ++i) {
    ebs_Complex product = aA[i] * bA[i];
    s.reE += product.reE;
    s.imE += product.imE;
  }
  return s;
}

void ebs_vecAdd_uSSE(const float* srcA, float factorA, float* dstA, int32 nA) {
  for (int32 i = 0; i < nA; ++i) {
    float product = factorA * srcA[i];
    dstA[i] = dstA[i] + product;
  }
}

float ebs_absCorrelation(const ebs_AbsPhase* aA, const ebs_AbsPhase* bA,
                         int32 nA) {
  float s = 0.0f;
  for (int32 i = 0; i < nA; ++i) {
    float product = aA[i].absE * bA[i].absE;
    s += product;
  }
  return s;
}

int32 ebs_wrapAround(int32 iA, int32 nA) {
  if (nA <= 0) {
    throw ert_RangeError(
        "int32 ebs_wrapAround( int32 indexA, int32 sizeA ): sizeA = %i <= 0",
        nA);
  }
  // C++ remainders take the sign of the dividend, hence the added nA: -1 with size 5 gives -1,
  // then 4. The int64 arithmetic keeps that addition from overflowing for large sizes.
  int32 r = static_cast<int32>(((static_cast<int64>(iA) % nA) + nA) % nA);
  return r;
}

int32 ebs_safeLog2(int32 widthA) {
  if (widthA <= 0) {
    throw ert_RangeError("int32 ebs_safeLog2( int32 widthA ): widthA = %i <= 0",
                         widthA);
  }
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
  if ((widthA & (widthA - 1)) != 0) {
    throw ert_RangeError(
        "int32 ebs_safeLog2( int32 widthA ): widthA = %i is not power of 2",
        widthA);
  }
  int32 exponent = 0;
  for (int32 w = widthA; w >= 2; w /= 2) ++exponent;
  return exponent;
}

double ebs_acos(double cA) {
  if (cA > 1.0) return 0.0;
  if (cA < -1.0) return M_PI;
  // NaN fails both comparisons and passes through acos as NaN.
  return std::acos(cA);
}

double ebs_angle(float xA, float yA) {
  if (xA > 0.0f) return std::atan(yA / xA);
  // atan covers only the right half-plane, so the left is shifted by pi: (-1, 1) gives -pi/4 + pi
  // = 3pi/4. A point with y = 0 here yields -pi, not pi.
  if (xA < 0.0f) {
    double base = std::atan(yA / xA);
    return yA > 0.0f ? base + M_PI : base - M_PI;
  }
  if (yA > 0.0f) return M_PI / 2;
  if (yA < 0.0f) return -M_PI / 2;
  return 0.0;
}

void ebs_printMemoryStatistics() {
  eout.write("\nmemory statistics are not availiable, compile with -DDEBUG2");
  esm_endl(eout);
}
