/*
 * Moves byte blocks through streams with exact size checks and converts pixel rows between
 * four-byte and packed three-byte form. Both block readers share one template that grows its
 * buffer as data arrives and differ only in the buffer type. Each row converter first runs the
 * AVX2 path if the processor has it, then hands the index it reached to a portable loop that
 * finishes the row. Packing drops the fourth byte of a pixel and unpacking sets it to zero.
 */
#include "Kernel/common/src/Graphics/Bytes.h"

#include <algorithm>

#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/Error.h"

#if ERT_HAS_AVX2_PATHS
#include <immintrin.h>
#endif

void egr_writeBytes(esm_OutStream& outA, const void* dataA, int64 sizeA,
                    const char* signatureA) {
  // A size of zero or less returns without calling the stream, so the data pointer of an empty
  // block is not used.
  if (sizeA > 0 && outA._write(dataA, sizeA) != sizeA) {
    throw esm_Error("%s: could not write %lld bytes", signatureA,
                    static_cast<long long>(sizeA));
  }
}

namespace {

template <class Bytes>
Bytes readBytesAs(esm_InStream& inA, int64 sizeA, const char* signatureA) {
  if (sizeA < 0) {
    throw esm_Error("%s: negative data size %lld", signatureA,
                    static_cast<long long>(sizeA));
  }
  // Memory is claimed at most 1 MiB ahead of the data: 2.5 MiB arrive in steps of 1, 1 and 0.5,
  // while a false size of 3 GiB on a 100-byte stream fails after the first step.
  const int64 kChunk = int64(1) << 20;
  Bytes bytes;
  int64 done = 0;
  while (done < sizeA) {
    int64 step = std::min(kChunk, sizeA - done);
    bytes.resize(static_cast<size_t>(done + step));
    int64 got = inA.read(bytes.data() + done, 1, step);
    done += std::max<int64>(got, 0);
    // A short count is taken as the end of the stream and is not retried; a negative one was added
    // as 0 above.
    if (got < step) {
      throw esm_Error("%s: unexpected end of data after %lld of %lld bytes",
                      signatureA, static_cast<long long>(done),
                      static_cast<long long>(sizeA));
    }
  }
  return bytes;
}

}  // namespace

std::vector<uint8> egr_readBytes(esm_InStream& inA, int64 sizeA,
                                 const char* signatureA) {
  return readBytesAs<std::vector<uint8> >(inA, sizeA, signatureA);
}

egr_RawBytes egr_readRawBytes(esm_InStream& inA, int64 sizeA,
                              const char* signatureA) {
  return readBytesAs<egr_RawBytes>(inA, sizeA, signatureA);
}

int64 egr_bytesLeft(esm_InStream& inA) {
  int64 here = inA.tellg();
  if (here < 0) return -1;
  int64 end = inA.seekg(0, 2);
  int64 endPos = inA.tellg();
  // The position is restored before the results are judged, so a failed seek to the end still
  // tries to go back.
  inA.seekg(here, 0);
  if (end < 0 || endPos < here || inA.tellg() != here) return -1;
  return endPos - here;
}

namespace {

// The word-wise loops rely on the lowest byte of a word landing first in memory; other hosts use
// the single-pixel loops for the whole row.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

namespace {

// Starts at pixel xA, so it can continue where a vector loop stopped.
void packBgrPortable(const unsigned char* pixelsA, int32 widthA, uint8* bgrA,
                     int32 xA) {
  int32 x = xA;
  if (kLittleEndianHost) {
    for (; x + 4 <= widthA; x += 4) {
      uint32 v0 = egr_load32(pixelsA + 4 * x), v1 = egr_load32(pixelsA + 4 * x + 4);
      uint32 v2 = egr_load32(pixelsA + 4 * x + 8), v3 = egr_load32(pixelsA + 4 * x + 12);
      uint8* out = bgrA + 3 * x;
      // Pixels 0x112233 and 0x445566 give the first word 0x66112233, stored as 33 22 11 66; the
      // second word goes on with 55 44. Four pixels fill exactly 12 bytes, so nothing is written
      // past the packed row.
      egr_store32(out, (v0 & 0xFFFFFF) | v1 << 24);
      egr_store32(out + 4, (v1 >> 8 & 0xFFFF) | v2 << 16);
      egr_store32(out + 8, (v2 >> 16 & 0xFF) | v3 << 8);
    }
  }
  for (; x < widthA; ++x) {
    uint32 v = egr_load32(pixelsA + 4 * x);
    bgrA[3 * x] = uint8(v);
    bgrA[3 * x + 1] = uint8(v >> 8);
    bgrA[3 * x + 2] = uint8(v >> 16);
  }
}

void unpackBgrPortable(const uint8* bgrA, int32 widthA, unsigned char* pixelsA,
                       int32 xA) {
  int32 x = xA;
  if (kLittleEndianHost) {
    for (; x + 4 <= widthA; x += 4) {
      const uint8* in = bgrA + 3 * x;
      uint32 w0 = egr_load32(in), w1 = egr_load32(in + 4), w2 = egr_load32(in + 8);
      unsigned char* out = pixelsA + 4 * x;
      egr_store32(out, w0 & 0xFFFFFF);
      // The second pixel straddles two words: its blue is the top byte of w0, its green and red
      // the low half of w1. The mask clears the bytes of the next pixel.
      egr_store32(out + 4, (w0 >> 24 | w1 << 8) & 0xFFFFFF);
      egr_store32(out + 8, (w1 >> 16 | w2 << 16) & 0xFFFFFF);
      egr_store32(out + 12, w2 >> 8);
    }
  }
  for (; x < widthA; ++x) {
    egr_store32(pixelsA + 4 * x, uint32(bgrA[3 * x + 2]) << 16 |
                                     uint32(bgrA[3 * x + 1]) << 8 | bgrA[3 * x]);
  }
}

#if ERT_HAS_AVX2_PATHS
// Sixteen pixels a step with byte shuffles: each 16-byte group of four
// pixels loses its fourth bytes, and the 12-byte pieces are joined into
// three 16-byte words. Returns the pixels done.
ERT_TARGET_AVX2 int32 packBgrAvx2(const unsigned char* pixelsA, int32 widthA,
                                  uint8* bgrA) {
  // An index of -1 yields a zero byte, so the four free bytes at the top can be filled with a
  // plain OR.
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14,
                                     -1, -1, -1, -1);
  int32 x = 0;
  for (; x + 16 <= widthA; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(pixelsA + 4 * x);
    __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), drop);
    __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), drop);
    __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), drop);
    __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), drop);
    __m128i* out = reinterpret_cast<__m128i*>(bgrA + 3 * x);
    // The 12-byte pieces are split 12 + 4, 8 + 8 and 4 + 12 over the three output words.
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4),
                                           _mm_slli_si128(c, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8),
                                           _mm_slli_si128(d, 4)));
  }
  return x;
}

// The reverse: 48 bytes into sixteen pixels, the fourth bytes zero.
ERT_TARGET_AVX2 int32 unpackBgrAvx2(const uint8* bgrA, int32 widthA,
                                    unsigned char* pixelsA) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1,
                                       9, 10, 11, -1);
  int32 x = 0;
  for (; x + 16 <= widthA; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(bgrA + 3 * x);
    __m128i i0 = _mm_loadu_si128(in), i1 = _mm_loadu_si128(in + 1);
    __m128i i2 = _mm_loadu_si128(in + 2);
    __m128i* out = reinterpret_cast<__m128i*>(pixelsA + 4 * x);
    _mm_storeu_si128(out, _mm_shuffle_epi8(i0, spread));
    // Pixels 4 to 7 lie in source bytes 12 to 23, across two loads, so the pair is shifted by 12
    // to bring them to the front. The next groups start at bytes 24 and 36 in the same way.
    _mm_storeu_si128(out + 1,
                     _mm_shuffle_epi8(_mm_alignr_epi8(i1, i0, 12), spread));
    _mm_storeu_si128(out + 2,
                     _mm_shuffle_epi8(_mm_alignr_epi8(i2, i1, 8), spread));
    _mm_storeu_si128(out + 3, _mm_shuffle_epi8(_mm_srli_si128(i2, 4), spread));
  }
  return x;
}
#endif

}  // namespace

void egr_packBgr(const unsigned char* pixelsA, int32 widthA, uint8* bgrA) {
  int32 x = 0;
#if ERT_HAS_AVX2_PATHS
  // With AVX2 on a little-endian host, a width of 21 takes 16 pixels here, then 4 in one word step
  // and 1 alone. Without it x stays 0 and the portable loop does the whole row.
  if (ert_simdLevel() >= ert_SIMD_AVX2) x = packBgrAvx2(pixelsA, widthA, bgrA);
#endif
  packBgrPortable(pixelsA, widthA, bgrA, x);
}

void egr_unpackBgr(const uint8* bgrA, int32 widthA, unsigned char* pixelsA) {
  int32 x = 0;
#if ERT_HAS_AVX2_PATHS
  if (ert_simdLevel() >= ert_SIMD_AVX2) x = unpackBgrAvx2(bgrA, widthA, pixelsA);
#endif
  unpackBgrPortable(bgrA, widthA, pixelsA, x);
}
