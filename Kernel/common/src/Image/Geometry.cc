/*
 * Runs the inner loops of bilinear resampling and byte-image warping, and reads and writes the
 * size head of stored images. Each public row function first lets an AVX2 kernel do whole groups
 * of eight where the build and the CPU level allow it, then finishes with scalar code from the
 * index the kernels reached. Both paths must do the same arithmetic in the same order, or a
 * pixel's value would depend on its position in the row and on the CPU. The functions keep no
 * state between calls. For the head, readHead takes the fields in the order writeHead puts them
 * and lets checkSize judge both sides before the caller receives them.
 */
#include "Kernel/common/src/Image/Geometry.h"

#include "Kernel/common/src/Runtime/Simd.h"

#if ERT_HAS_AVX2_PATHS
#include <immintrin.h>
#endif

namespace eim_geometry {

namespace {

#if ERT_HAS_AVX2_PATHS
// The sampler's tap index of eight points, and whether all lie inside
// 0 <= i < nA - 1 (else the sampler's edge rules apply): s - 0.49999 in
// double, rounded to float, then to the nearest integer.
ERT_TARGET_AVX2 inline __m256i tapIndex8(__m256 sA, int32 nA, __m256i& insideA) {
  // The subtraction is done in double because the sampler's index does so; in single precision
  // some positions would round to another tap. With 0.49999 a whole position keeps its own pixel:
  // 3.0 gives 2.50001, which rounds to 3, and 3.7 gives 3.20001, also 3, leaving a weight of 0.7.
  const __m256d shift = _mm256_set1_pd(0.49999);
  __m128 lo = _mm256_cvtpd_ps(
      _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sA)), shift));
  __m128 hi = _mm256_cvtpd_ps(
      _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sA, 1)), shift));
  __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
  // -0.5 < t < nA - 1.5 keeps the nearest integer in 0 .. nA - 2 (and is
  // false for NaN); the lanes outside are redone by the sampler.
  __m256 ok = _mm256_and_ps(
      _mm256_cmp_ps(t, _mm256_set1_ps(-0.5f), _CMP_GT_OQ),
      _mm256_cmp_ps(t, _mm256_set1_ps(static_cast<float>(nA) - 1.5f), _CMP_LT_OQ));
  insideA = _mm256_castps_si256(ok);
  // Lanes outside are zeroed before the conversion, so NaN and huge values never reach it. Their
  // index 0 means nothing, and the caller must look at insideA first.
  return _mm256_cvtps_epi32(_mm256_and_ps(t, ok));
}

// Warps whole groups of eight points and returns how many points it went through. A group with
// even one point outside the interior is skipped entirely: its flag in interiorA is false, its
// eight output bytes are left unwritten, and the caller must fill them. interiorA needs nA / 8
// entries.
ERT_TARGET_AVX2 int32 warpRowAvx2(const unsigned char* pA, int32 wA, int32 hA,
                                  const float* sxA, const float* syA,
                                  int32 nA, unsigned char* outA,
                                  bool* interiorA) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i width = _mm256_set1_epi32(wA);
  const __m256i lowBytes = _mm256_setr_epi8(
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int32 i = 0;
  for (; i + 8 <= nA; i += 8) {
    const __m256 sx = _mm256_loadu_ps(sxA + i), sy = _mm256_loadu_ps(syA + i);
    __m256i insideX, insideY;
    const __m256i ix = tapIndex8(sx, wA, insideX);
    const __m256i iy = tapIndex8(sy, hA, insideY);
    const int inside = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_and_si256(insideX, insideY)));
    if (inside != 0xFF) {
      interiorA[i / 8] = false;
      continue;
    }
    interiorA[i / 8] = true;
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix));
    const __m256 fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
    // Pixel offsets are formed in 32-bit lanes, so wA * hA has to fit in int32.
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(iy, width), ix);
    // The offset of the first point's upper left tap, which is where the 16-byte window of the
    // upper row starts.
    const int32 top0 = _mm256_cvtsi256_si32(top);
    const __m256i rel = _mm256_sub_epi32(ix, _mm256_set1_epi32(_mm256_cvtsi256_si32(ix)));
    __m256 p00, p01, p10, p11;
    // All eight on one source row and within 15 columns of the first: both
    // rows' taps come from one 16-byte window each, by byte shuffles.
    const bool oneRow =
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(
            iy, _mm256_set1_epi32(_mm256_cvtsi256_si32(iy)))) == -1 &&
        _mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpgt_epi32(_mm256_setzero_si256(), rel),
            _mm256_cmpgt_epi32(rel, _mm256_set1_epi32(14)))) == 0 &&
        int64(top0) + wA + 16 <= int64(wA) * hA;
    // The limit of 14 on rel leaves room for the right tap at rel + 1 = 15, the window's last
    // byte. The size test covers the load from the lower row, which ends at top0 + wA + 16; the
    // upper load ends wA bytes earlier and is covered with it.
    if (oneRow) {
      // Narrows the eight column distances to bytes. Distances 0, 1, 3 ... become the shuffle
      // indices 0, 1, 3 ... for the left taps and 1, 2, 4 ... for the right ones, so one shuffle
      // yields the left taps in bytes 0 to 7 and the right taps in bytes 8 to 15.
      const __m128i offsets = _mm_packus_epi16(
          _mm_packs_epi32(_mm256_castsi256_si128(rel), _mm256_extracti128_si256(rel, 1)),
          _mm_setzero_si128());
      const __m128i mask = _mm_unpacklo_epi64(
          offsets, _mm_add_epi8(offsets, _mm_set1_epi8(1)));
      const __m128i upperBytes = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA + top0)), mask);
      const __m128i lowerBytes = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA + top0 + wA)), mask);
      p00 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(upperBytes));
      p01 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(upperBytes, 8)));
      p10 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lowerBytes));
      p11 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(lowerBytes, 8)));
    } else {
      // The two upper and two lower taps of each point as one word (plain
      // loads: the CPU's gathers are slower than these on some cores).
      alignas(32) int32 at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), top);
      // From the lowest byte up, a word holds upper left, upper right, lower left and lower right,
      // which the shifts below take apart. memcpy allows the two-byte reads at odd addresses.
      auto word = [&](int32 kA) {
        uint16 upper, lower;
        std::memcpy(&upper, pA + at[kA], 2);
        std::memcpy(&lower, pA + at[kA] + wA, 2);
        return int(uint32(upper) | uint32(lower) << 16);
      };
      const __m256i g = _mm256_setr_epi32(word(0), word(1), word(2), word(3),
                                          word(4), word(5), word(6), word(7));
      p00 = _mm256_cvtepi32_ps(_mm256_and_si256(g, byteMask));
      p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, 8), byteMask));
      p10 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, 16), byteMask));
      // The logical shift already brings in zeros above the top byte, so no mask is needed.
      p11 = _mm256_cvtepi32_ps(_mm256_srli_epi32(g, 24));
    }
    // The grouping follows the interior case of the sampler's at(): along x in each row first,
    // then along y. Regrouping the terms would change the float rounding and show as differences
    // between interior and edge groups.
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 upper =
        _mm256_add_ps(_mm256_mul_ps(gx, p00), _mm256_mul_ps(fx, p01));
    const __m256 lower =
        _mm256_add_ps(_mm256_mul_ps(gx, p10), _mm256_mul_ps(fx, p11));
    const __m256 blend =
        _mm256_add_ps(_mm256_mul_ps(gy, upper), _mm256_mul_ps(fy, lower));
    // Rounded to the nearest integer, its low byte kept, as the cast does.
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_cvtps_epi32(blend), lowBytes);
    const uint32 lo = static_cast<uint32>(_mm256_extract_epi32(bytes, 0));
    const uint32 hi = static_cast<uint32>(_mm256_extract_epi32(bytes, 4));
    std::memcpy(outA + i, &lo, 4);
    std::memcpy(outA + i + 4, &hi, 4);
  }
  return i;
}
#endif

#if ERT_HAS_AVX2_PATHS
// Lanes are the rows: eight additions give eight columns, which an 8 x 8
// transpose turns into eight row pieces. Returns the columns done; the sums
// reached are left in startA.
ERT_TARGET_AVX2 int32 stepRows8Avx2(float* startA, float stepA, int32 nA,
                                    float* outA) {
  // v holds the sums of the eight rows at the current column. The step is added repeatedly instead
  // of computing start + x * step, because the accumulated rounding has to match the scalar loop.
  const __m256 step = _mm256_set1_ps(stepA);
  __m256 v = _mm256_loadu_ps(startA);
  int32 x = 0;
  for (; x + 8 <= nA; x += 8) {
    __m256 c[8];
    for (int32 k = 0; k < 8; ++k) {
      c[k] = v;
      v = _mm256_add_ps(v, step);
    }
    // c[k] holds column x + k of rows 0 .. 7; transpose to rows.
    const __m256 t0 = _mm256_unpacklo_ps(c[0], c[1]), t1 = _mm256_unpackhi_ps(c[0], c[1]);
    const __m256 t2 = _mm256_unpacklo_ps(c[2], c[3]), t3 = _mm256_unpackhi_ps(c[2], c[3]);
    const __m256 t4 = _mm256_unpacklo_ps(c[4], c[5]), t5 = _mm256_unpackhi_ps(c[4], c[5]);
    const __m256 t6 = _mm256_unpacklo_ps(c[6], c[7]), t7 = _mm256_unpackhi_ps(c[6], c[7]);
    // Each half of a u register now has four columns of one row: u0 to u3 hold columns 0 to 3 of
    // rows 0 to 3 in the low half and of rows 4 to 7 in the high half, and u4 to u7 hold columns 4
    // to 7 likewise. The permutes with 0x20 join the low halves into rows 0 to 3, those with 0x31
    // the high halves into rows 4 to 7.
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    const __m256 rows[8] = {
        _mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
        _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
        _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
        _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
    for (int32 r = 0; r < 8; ++r) _mm256_storeu_ps(outA + int64(r) * nA + x, rows[r]);
  }
  // Hands the sums for column x back, so that the caller's scalar loop goes on exactly where this
  // one stopped.
  _mm256_storeu_ps(startA, v);
  return x;
}
#endif

#if ERT_HAS_AVX2_PATHS
// Blends whole groups of eight columns and returns the count done. nA must be the column count
// columnsA was built with, since the right-tap weights start at weights + nA.
ERT_TARGET_AVX2 int32 blendBytesAlongXAvx2(const unsigned char* inA,
                                           const Columns& columnsA, int32 nA,
                                           float* outA) {
  const Tap* taps = columnsA.taps.data();
  const float* weights = columnsA.weights.data();
  int32 j = 0;
  for (; j + 8 <= nA; j += 8) {
    const Tap* t = taps + j;
    __m256 lo, hi;
    // Columns decided this per group. At a step of 2 the taps of a group starting at 0 reach 14
    // and 15 and just fit the window; at a step of 3 they reach 21 and 22, so the bytes are
    // fetched one by one. The flag also vouches that the 16-byte load ends inside the row.
    if (columnsA.windowed[j / 8] != 0) {
      // One 16-byte window of the row holds all 16 taps: two shuffles.
      const __m128i window =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(inA + t[0].lo));
      const __m128i* masks =
          reinterpret_cast<const __m128i*>(columnsA.shuffles.data() + 32 * (j / 8));
      lo = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
          _mm_shuffle_epi8(window, _mm_loadu_si128(masks))));
      hi = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
          _mm_shuffle_epi8(window, _mm_loadu_si128(masks + 1))));
    } else {
      lo = _mm256_cvtepi32_ps(_mm256_setr_epi32(
          inA[t[0].lo], inA[t[1].lo], inA[t[2].lo], inA[t[3].lo],
          inA[t[4].lo], inA[t[5].lo], inA[t[6].lo], inA[t[7].lo]));
      hi = _mm256_cvtepi32_ps(_mm256_setr_epi32(
          inA[t[0].hi], inA[t[1].hi], inA[t[2].hi], inA[t[3].hi],
          inA[t[4].hi], inA[t[5].hi], inA[t[6].hi], inA[t[7].hi]));
    }
    _mm256_storeu_ps(
        outA + j,
        _mm256_add_ps(_mm256_mul_ps(lo, _mm256_loadu_ps(weights + j)),
                      _mm256_mul_ps(hi, _mm256_loadu_ps(weights + nA + j))));
  }
  return j;
}
#endif

#if ERT_HAS_AVX2_PATHS
// Blends two rows already resampled along x into bytes, in whole groups of eight, and returns the
// count done.
ERT_TARGET_AVX2 int32 blendRowsToBytesAvx2(const float* upperA,
                                           const float* lowerA, float fyA,
                                           int32 nA, unsigned char* outA) {
  const __m256 gy = _mm256_set1_ps(1.0f - fyA), fy = _mm256_set1_ps(fyA);
  const __m256i lowBytes = _mm256_setr_epi8(
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int32 j = 0;
  for (; j + 8 <= nA; j += 8) {
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(gy, _mm256_loadu_ps(upperA + j)),
                                   _mm256_mul_ps(fy, _mm256_loadu_ps(lowerA + j)));
    // This conversion truncates, unlike the rounding one in warpRowAvx2, to agree with the scalar
    // cast in blendRowsToBytes: 127.9 becomes 127. Values above 255 wrap to their low byte instead
    // of saturating, so 300 becomes 44.
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_cvttps_epi32(v), lowBytes);
    const uint32 lo = static_cast<uint32>(_mm256_extract_epi32(bytes, 0));
    const uint32 hi = static_cast<uint32>(_mm256_extract_epi32(bytes, 4));
    std::memcpy(outA + j, &lo, 4);
    std::memcpy(outA + j + 4, &hi, 4);
  }
  return j;
}
#endif

}  // namespace

// outA must have room for 8 * nA floats.
void stepRows8(const float* startA, float stepA, int32 nA, float* outA) {
  float sums[8];
  // The sums advance in a copy, which leaves the caller's start values unchanged.
  std::memcpy(sums, startA, sizeof(sums));
  int32 x = 0;
#if ERT_HAS_AVX2_PATHS
  if (ert_simdLevel() >= ert_SIMD_AVX2) x = stepRows8Avx2(sums, stepA, nA, outA);
#endif
  // Without AVX2 this loop does all columns; otherwise just the rest. For nA = 20 the kernel does
  // 16 and columns 16 to 19 continue from the sums it left.
  for (; x < nA; ++x) {
    for (int32 r = 0; r < 8; ++r) {
      outA[int64(r) * nA + x] = sums[r];
      sums[r] += stepA;
    }
  }
}

void blendBytesAlongX(const unsigned char* inA, const Columns& columnsA,
                      int32 nA, float* outA) {
  int32 j = 0;
#if ERT_HAS_AVX2_PATHS
  if (ert_simdLevel() >= ert_SIMD_AVX2) {
    j = blendBytesAlongXAvx2(inA, columnsA, nA, outA);
  }
#endif
  // The taps are advanced with the output, but inA is not, because the taps are positions within
  // the whole row.
  blendAlongX(inA, columnsA.taps.data() + j, nA - j, outA + j);
}

void blendRowsToBytes(const float* upperA, const float* lowerA, float fyA,
                      int32 nA, unsigned char* outA) {
  int32 j = 0;
#if ERT_HAS_AVX2_PATHS
  if (ert_simdLevel() >= ert_SIMD_AVX2) {
    j = blendRowsToBytesAvx2(upperA, lowerA, fyA, nA, outA);
  }
#endif
  // Going through int32 keeps the low byte of values above 255; casting such a float directly to
  // unsigned char would be undefined.
  blendRows(upperA + j, lowerA + j, fyA, nA - j, outA + j, [](float vA) {
    return static_cast<unsigned char>(static_cast<int32>(vA));
  });
}

// pA, wA and hA must describe the same pixels samplerA reads, since one row can mix results from
// both.
void warpRow(const WarpSampler& samplerA, const unsigned char* pA, int32 wA,
             int32 hA, const float* sxA, const float* syA, int32 nA,
             unsigned char* outA) {
  int32 i = 0;
#if ERT_HAS_AVX2_PATHS
  if (ert_simdLevel() >= ert_SIMD_AVX2 && nA >= 8) {
    bool interior[64];
    while (i + 8 <= nA) {
      // A block is a multiple of 8 and at most 512 points, the number that 64 flags can describe.
      // For nA = 1003 the blocks are 512 and 488, and the last 3 points go through the sampler. As
      // n is a multiple of 8, the kernel covers it fully and its return value can be ignored.
      const int32 n = std::min(nA - i, int32(8 * 64)) / 8 * 8;
      warpRowAvx2(pA, wA, hA, sxA + i, syA + i, n, outA + i, interior);
      for (int32 k = 0; k < n / 8; ++k) {
        if (interior[k]) continue;
        // The whole group is redone, including points that were interior, because the kernel wrote
        // none of it.
        for (int32 j = i + 8 * k; j < i + 8 * k + 8; ++j) {
          outA[j] = samplerA.at(sxA[j], syA[j]);
        }
      }
      i += n;
    }
  }
#else
  (void)pA;
  (void)wA;
  (void)hA;
#endif
  for (; i < nA; ++i) outA[i] = samplerA.at(sxA[i], syA[i]);
}

// The count of digits, not the value, tells a missing number from a stored 0.
int64 readTextNumber(esm_InStream& inA, const char* signatureA) {
  int32 sign = inA.readSignAscii();
  int32 digits = 0;
  uint64 value = inA.readIntegerAscii(nullptr, &digits);
  if (digits == 0) inA.parseError("%s: number expected", signatureA);
  // Beyond int64 nothing stored is meaningful; saturate so the callers'
  // range checks refuse it instead of a wrapped or negated value passing.
  int64 magnitude = value > static_cast<uint64>(INT64_MAX)
                        ? INT64_MAX
                        : static_cast<int64>(value);
  // The magnitude is at most INT64_MAX, so negating it cannot overflow.
  return sign < 0 ? -magnitude : magnitude;
}

// Empty sides pass, so 0 x 5 is a valid size. 65536 x 65536 is refused: each side is in range, but
// the product 2^32 is not.
void checkSize(esm_InStream& inA, int64 widthA, int64 heightA,
               const char* signatureA) {
  // Each side is bounded before the product, which could otherwise wrap.
  if (widthA < 0 || heightA < 0 || widthA > 0x7fffffff ||
      heightA > 0x7fffffff || widthA * heightA > 0x7fffffff) {
    inA.parseError("%s: invalid image size %lld x %lld", signatureA,
                   static_cast<long long>(widthA),
                   static_cast<long long>(heightA));
  }
}

void writeHead(esm_OutStream& outA, int32 widthA, int32 heightA) {
  // The version comes first in both forms, since readHead checks it before it interprets anything
  // else.
  ebs_Version(100).write(outA);
  if (outA.text()) {
    outA.write("width = ");
    outA.write(widthA);
    esm_endl(outA);
    outA.write("height = ");
    outA.write(heightA);
    esm_endl(outA);
    return;
  }
  outA.write(widthA);
  outA.write(heightA);
}

void readHead(esm_InStream& inA, const ebs_ClassId& classIdA,
              const char* signatureA, int32& widthA, int32& heightA) {
  ebs_Version stored;
  stored.read(inA);
  stored.checkOlder(ebs_Version(100), classIdA);
  // Both forms are widened to int64 so that one check serves them: text may hold numbers beyond
  // int32, and binary sides may be negative.
  int64 width, height;
  if (inA.text()) {
    inA.check("width =");
    width = readTextNumber(inA, signatureA);
    inA.check("height =");
    height = readTextNumber(inA, signatureA);
  } else {
    int32 w = 0, h = 0;
    inA.read(w);
    inA.read(h);
    width = w;
    height = h;
  }
  // The check stands before the narrowing casts, which would otherwise cut a text width such as
  // 4294967297 down to 1.
  checkSize(inA, width, height, signatureA);
  widthA = static_cast<int32>(width);
  heightA = static_cast<int32>(height);
}

}  // namespace eim_geometry
