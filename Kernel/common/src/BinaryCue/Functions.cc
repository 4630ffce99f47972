/*
 * Counts differing bits between bit strings, forwards patch operations to the face-recognition
 * module, and shrinks byte images by block means. The counters XOR two words and count the bits
 * set in the result, either by summing neighbouring bit fields inside the word or by looking up
 * each byte in a table. The summing path runs through byteCounts, whose four byte counts are then
 * added up by fold, by a multiplication or by shifts.
 */
#include "Kernel/common/src/BinaryCue/Functions.h"

#include <cmath>

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The set bits of tL[i] for every byte value.
const uint8 tL[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

// Pair, nibble and byte sums: four byte counts in one word.
inline uint32 byteCounts(uint32 xA) {
  // Each field holds the count of its own bits. A byte 0xFF becomes four pairs of 2 (0xAA), then
  // two nibbles of 4 (0x44), then 0x08. The last sum can be masked before adding because no nibble
  // exceeds 4.
  xA = (xA & 0x55555555u) + ((xA >> 1) & 0x55555555u);
  xA = (xA & 0x33333333u) + ((xA >> 2) & 0x33333333u);
  return (xA & 0x0F0F0F0Fu) + ((xA >> 4) & 0x0F0F0F0Fu);
}

// Adds the four bytes of a word into the lowest one. The total must stay below 256; four words'
// counts added together reach at most 128.
inline int32 fold(uint32 xA) {
  xA += xA >> 8;
  xA += xA >> 16;
  return static_cast<int32>(xA & 0xFF);
}

inline int32 tableCount(uint32 xA) {
  return tL[xA & 0xFF] + tL[(xA >> 8) & 0xFF] + tL[(xA >> 16) & 0xFF] + tL[xA >> 24];
}

}  // namespace

int32 vfh_bitErrCount(const uint32* arr1A, const uint32* arr2A, int32 nA) {
  int32 count = 0;
  int32 i = 0;
  // Four words share one fold, then a pair and a single word take the rest: 7 words go as 4, 2 and
  // 1.
  for (; i + 4 <= nA; i += 4) {
    count += fold(byteCounts(arr1A[i] ^ arr2A[i]) + byteCounts(arr1A[i + 1] ^ arr2A[i + 1]) +
                  byteCounts(arr1A[i + 2] ^ arr2A[i + 2]) +
                  byteCounts(arr1A[i + 3] ^ arr2A[i + 3]));
  }
  if (i + 2 <= nA) {
    count += fold(byteCounts(arr1A[i] ^ arr2A[i]) + byteCounts(arr1A[i + 1] ^ arr2A[i + 1]));
    i += 2;
  }
  if (i < nA) count += fold(byteCounts(arr1A[i] ^ arr2A[i]));
  return count;
}

int32 vfh_bitSum32(uint32 wordA) {
  // The multiplication gathers the sum of all four bytes in the top byte; it is at most 32, so
  // nothing carries over.
  return static_cast<int32>((byteCounts(wordA) * 0x01010101u) >> 24);
}

int32 vfh_bitErrCountX(const uint32* arr1A, const uint32* arr2A, int32 nA) {
  int32 count = 0;
  for (int32 i = 0; i < nA; ++i) count += vfh_bitSum32(arr1A[i] ^ arr2A[i]);
  return count;
}

int32 vfh_bitErrCount32(const uint32* arr1A, const uint32* arr2A) {
  int32 count = 0;
  for (int32 i = 0; i < 32; ++i) count += tableCount(arr1A[i] ^ arr2A[i]);
  return count;
}

int32 vfh_bitErrCount08(const uint32* arr1A, const uint32* arr2A) {
  int32 count = 0;
  for (int32 i = 0; i < 8; ++i) count += tableCount(arr1A[i] ^ arr2A[i]);
  return count;
}

int32 vfh_bitErrCount32SSE2(const uint32* arr1A, const uint32* arr2A) {
  // Four lanes of 32 bits; the compiler vectorises the lane loop.
  uint32 acc[4] = {0, 0, 0, 0};
  for (int32 step = 0; step < 8; ++step) {
    for (int32 lane = 0; lane < 4; ++lane) {
      uint32 x = byteCounts(arr1A[4 * step + lane] ^ arr2A[4 * step + lane]);
      x += x >> 8;
      x += x >> 16;
      // The shifts leave partial sums in the higher bytes, and the mask drops them. Six bits are
      // enough for a count up to 32.
      acc[lane] += x & 0x3F;
    }
  }
  return static_cast<int32>(acc[0] + acc[1] + acc[2] + acc[3]);
}

void vfh_radialToneDown(eim_FloatImage& imageA) { vfr_radialToneDown(imageA); }

void vfh_normalize(eim_FloatImage& imageA) { vfr_normalize(imageA); }

void vfh_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                      int32 hA, eim_FloatImage& outA, float fMinA, float fMaxA) {
  vfr_createAbsImg(imageA, xA, yA, wA, hA, outA, fMinA, fMaxA);
}

void vfh_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                   int32 hA, ets_FloatVec& vecA, float fMinA, float fMaxA) {
  vfr_createCue(imageA, xA, yA, wA, hA, vecA, fMinA, fMaxA);
}

void vfh_filteredDownScale(const eim_ByteImage& inA, int32 factorA, eim_ByteImage& outA) {
  static const char kSig[] =
      "void vfh_downScale( const eim_ByteImage& inImageA, const eim_IntRect& "
      "sectionA, int32 factorA, eim_ByteImage& outImageA )";
  if (&inA == &outA) throw ert_Error("%s:\ninImageA and outImageA are identical", kSig);
  if (factorA < 1) throw ert_Error("%s:\ninvalid factor", kSig);
  if (factorA == 1) {
    outA = inA;
    return;
  }
  // Blocks wider than any image leave nothing; the shift stays defined.
  const int32 s = factorA - 1 < 30 ? factorA - 1 : 30;
  // Level 3 gives s = 2 and blocks of 4 x 4. Columns and rows that fill no whole block are
  // dropped, so a width of 10 gives 2 pixels and the last 2 columns are not read.
  const int32 b = 1 << s;
  const int32 w = inA.widthE >> s, h = inA.heightE >> s;
  const float scale = static_cast<float>(1.0 / (static_cast<double>(b) * b));
  eim_ByteImage out(w, h, false);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      // 64 bits, because a block of 4096 x 4096 white pixels already sums past the int32 range.
      int64 sum = 0;
      for (int32 v = 0; v < b; ++v) {
        const uint8* row = inA.pixels() + static_cast<int64>(y * b + v) * inA.widthE + x * b;
        for (int32 u = 0; u < b; ++u) sum += row[u];
      }
      // With 2 x 2 blocks a sum of 6 is 1.5 and gives 2, and a sum of 10 is 2.5 and also gives 2
      // in the default rounding mode.
      out.pixels()[static_cast<int64>(y) * w + x] =
          static_cast<uint8>(std::nearbyint(static_cast<float>(sum) * scale));
    }
  }
  outA = out;
}
