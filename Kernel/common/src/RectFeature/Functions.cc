/*
 * Appends to arrays, builds and inverts summed-area tables, converts and prunes scan windows, and
 * fits one-threshold classifiers. The table builders fill each row from the one above in wrapping
 * unsigned arithmetic, and the contrast and difference functions read them back by combining four
 * entries. The window functions turn a corner and scale into a rectangle, and overlap removal uses
 * these rectangles to thin parallel arrays in place. The classifier part sorts weighted samples
 * into histograms and sweeps them once for the best threshold. Functions that take several arrays
 * or tables which must agree in size check this before reading them.
 */
#include "Kernel/common/src/RectFeature/Functions.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/SmallMat.h"

// ---- Appending
//
// The typed arrays' own append already doubles a full allocation (the copy,
// grow and assign-back of the kernel rule, without the copy); the vector
// arrays have none, so they grow here the same way.

namespace {

template <class Arr, class V>
void appendDoubling(Arr& arrA, const V& valueA) {
  int32 n = arrA.size();
  // Growing to 2n and then setting the size to n + 1 leaves spare room for later appends: five
  // appends to an empty array allocate 1, 2, 4, 4 and 8 entries. The empty case needs its own 1,
  // since doubling 0 would never grow.
  if (arrA.allocatedSize() == n) arrA.size(n == 0 ? 1 : 2 * n, true);
  arrA.size(n + 1, true);
  arrA[n] = valueA;
}

}  // namespace

void erf_add(ebs_FloatArr& arrA, float valueA) { arrA.add(valueA); }
void erf_add(ebs_IntArr& arrA, int32 valueA) { arrA.add(valueA); }
void erf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) {
  appendDoubling(arrA, vecA);
}
void erf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) {
  appendDoubling(arrA, vecA);
}
void erf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA) {
  // The flag is cleared before the add, so that this append may already reserve more than it
  // needs.
  arrA.shrink(false);
  arrA.add(objectA);
}
void erf_add(ebs_FloatArr& arrA, const ebs_FloatArr& otherA) {
  // The count is read once before the loop, so an array appended to itself is doubled once instead
  // of chasing its own growing end.
  for (int32 i = 0, n = otherA.size(); i < n; ++i) erf_add(arrA, otherA[i]);
}
void erf_add(ebs_IntArr& arrA, const ebs_IntArr& otherA) {
  for (int32 i = 0, n = otherA.size(); i < n; ++i) erf_add(arrA, otherA[i]);
}
void erf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& otherA) {
  // As above, n is fixed first; appending a one-object array to itself ends with two objects.
  for (int32 i = 0, n = otherA.size(); i < n; ++i) {
    erf_add(arrA, otherA.object(i));
  }
}

// ---- Integral images

namespace {

// Sums run in unsigned 32-bit arithmetic, so they wrap without overflow.
inline int32 asInt(uint32 vA) { return static_cast<int32>(vA); }
inline uint32 asWord(int32 vA) { return static_cast<uint32>(vA); }

// The integral image of a W x H image of pixels srcA (row stride W): each
// row's running sum added to the row above.
template <class Pixel, class Value>
void integrateRows(const Pixel* srcA, int32 widthA, int32 heightA,
                   uint32* outA, Value valueA) {
  // Rows go from top to bottom because each one reads the finished row above it.
  for (int32 y = 0; y < heightA; ++y) {
    // No aliasing: byte pixels could otherwise alias the table.
    const Pixel* __restrict src = srcA + int64(y) * widthA;
    uint32* __restrict row = outA + int64(y) * widthA;
    // The running sum covers the current row only; what lies above enters through the previous
    // row's entry.
    uint32 run = 0;
    // The first row has nothing above it and must not form a pointer before the table.
    if (y == 0) {
      for (int32 x = 0; x < widthA; ++x) row[x] = run += valueA(src[x]);
    } else {
      const uint32* __restrict above = row - widthA;
      for (int32 x = 0; x < widthA; ++x) {
        row[x] = above[x] + (run += valueA(src[x]));
      }
    }
  }
}

// One row of a byte image's integral image: the running sum of srcA, plus
// the row above when there is one. With SSE2, 16 pixels at a time: their
// prefix sums in 16-bit lanes (at most 16 x 255), widened, then the sum so
// far added; the same 32-bit sums as the plain loop.
void integrateByteRow(const uint8* __restrict srcA,
                      const uint32* __restrict aboveA, uint32* __restrict rowA,
                      int32 widthA) {
  int32 x = 0;
  uint32 run = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i carry = zero;
  // Turns eight 16-bit lanes into their running sums in three shift-and-add steps of 1, 2 and 4
  // lanes. Lanes a, b, c, d become a, a+b, b+c, c+d after the first step and a, a+b, a+b+c,
  // a+b+c+d after the second; the third brings the lower four into the upper four.
  auto prefix16 = [](__m128i vA) {
    vA = _mm_add_epi16(vA, _mm_slli_si128(vA, 2));
    vA = _mm_add_epi16(vA, _mm_slli_si128(vA, 4));
    return _mm_add_epi16(vA, _mm_slli_si128(vA, 8));
  };
  // Writes four finished sums, adding the four entries above them unless this is the first row.
  // The unaligned load and store are needed because rows start at whatever multiple of the width
  // they fall on.
  auto store = [&](int32 atA, __m128i sumA) {
    if (aboveA != nullptr) {
      sumA = _mm_add_epi32(
          sumA, _mm_loadu_si128(reinterpret_cast<const __m128i*>(aboveA + atA)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rowA + atA), sumA);
  };
  // Only whole blocks of 16 are taken, so no load reaches past the row's end. A row of 37 pixels
  // uses two blocks and leaves five to the plain loop.
  for (; x + 16 <= widthA; x += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcA + x));
    __m128i lo = prefix16(_mm_unpacklo_epi8(bytes, zero));
    __m128i hi = prefix16(_mm_unpackhi_epi8(bytes, zero));
    // The carry holds the row's sum up to the previous block in all four lanes, so one addition
    // raises each lane to the full row sum.
    __m128i s0 = _mm_add_epi32(_mm_unpacklo_epi16(lo, zero), carry);
    __m128i s1 = _mm_add_epi32(_mm_unpackhi_epi16(lo, zero), carry);
    // The top lane of s1 is the sum through the block's eighth pixel, carry included. Copied to
    // all lanes it serves as the carry of the second half, which therefore must not add the old
    // carry again.
    __m128i firstEight = _mm_shuffle_epi32(s1, 0xFF);
    __m128i s2 = _mm_add_epi32(_mm_unpacklo_epi16(hi, zero), firstEight);
    __m128i s3 = _mm_add_epi32(_mm_unpackhi_epi16(hi, zero), firstEight);
    carry = _mm_shuffle_epi32(s3, 0xFF);
    store(x, s0);
    store(x + 4, s1);
    store(x + 8, s2);
    store(x + 12, s3);
  }
  // All lanes of the carry are equal, so the lowest one continues the sum in the plain loop; it is
  // 0 when the row was too short for a block.
  run = static_cast<uint32>(_mm_cvtsi128_si32(carry));
#endif
  for (; x < widthA; ++x) {
    run += srcA[x];
    rowA[x] = (aboveA != nullptr ? aboveA[x] : 0u) + run;
  }
}

void integrateBytes(const uint8* srcA, int32 widthA, int32 heightA,
                    uint32* outA) {
  for (int32 y = 0; y < heightA; ++y) {
    uint32* row = outA + int64(y) * widthA;
    // A null pointer tells the row function that there is no row above.
    integrateByteRow(srcA + int64(y) * widthA, y == 0 ? nullptr : row - widthA,
                     row, widthA);
  }
}

// The table stores signed values, but the sums are formed through an unsigned view, which the
// language allows for the matching type.
inline uint32* words(eim_IntImage& imageA) {
  return reinterpret_cast<uint32*>(imageA.pixels());
}

// Adding 8 before the shift rounds p x p / 16 to the nearest integer: 1 gives 0, 4 gives 1 and 255
// gives 4064. The smaller values let the table of squares cover larger areas before it wraps.
inline uint32 squared16(uint8 pA) { return (uint32(pA) * pA + 8) >> 4; }

}  // namespace

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA) {
  int32 w = imageA.width(), h = imageA.height();
  intImageA.size(w, h);
  integrateBytes(imageA.pixels(), w, h, words(intImageA));
}

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA,
                   int32 borderXA, int32 borderYA) {
  int32 w = imageA.width(), h = imageA.height();
  // The padded sizes are computed in 64 bits, so that huge borders are caught by the check below
  // instead of wrapping to a small size.
  int64 outW = int64(w) + 2 * int64(borderXA);
  int64 outH = int64(h) + 2 * int64(borderYA);
  if (borderXA < 0 || borderYA < 0 || outW > 0x7fffffff ||
      outH > 0x7fffffff) {
    throw ert_RangeError(
        "void erf_integrate( const eim_ByteImage& imageA, eim_IntImage& "
        "intImageA, int32 borderX, int32 borderY ): borders %i, %i do not "
        "fit an image of %i x %i",
        borderXA, borderYA, w, h);
  }
  intImageA.size(int32(outW), int32(outH));
  // Without pixels there is no edge to repeat, and clamping to h - 1 or w - 1 would index -1. The
  // output still gets its padded size.
  if (w == 0 || h == 0) {
    intImageA.init(0);
    return;
  }
  // The padded image, the nearest edge pixel repeated, then its table.
  eim_ByteImage padded;
  padded.size(int32(outW), int32(outH));
  for (int32 y = 0; y < int32(outH); ++y) {
    // Output row y reads input row y - borderY, clamped to the image. With 5 rows and a border of
    // 3, output rows 0 to 3 read row 0 and rows 7 to 10 read row 4; columns are clamped the same
    // way.
    const uint8* src =
        imageA.pixels() + int64(std::min(std::max(y - borderYA, 0), h - 1)) * w;
    uint8* dst = padded.pixels() + int64(y) * outW;
    for (int32 x = 0; x < int32(outW); ++x) {
      dst[x] = src[std::min(std::max(x - borderXA, 0), w - 1)];
    }
  }
  integrateBytes(padded.pixels(), int32(outW), int32(outH), words(intImageA));
}

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA,
                   eim_IntImage& squareImageA) {
  int32 w = imageA.width(), h = imageA.height();
  intImageA.size(w, h);
  squareImageA.size(w, h);
  integrateBytes(imageA.pixels(), w, h, words(intImageA));
  integrateRows(imageA.pixels(), w, h, words(squareImageA), squared16);
}

void erf_difference(const eim_IntImage& intImageA, eim_ByteImage& imageA) {
  int32 w = intImageA.width(), h = intImageA.height();
  imageA.size(w, h);
  const int32* ii = intImageA.pixels();
  uint8* p = imageA.pixels();
  // Entries left of or above the table count as 0, which lets the first row and column use the
  // same formula as the rest.
  auto at = [=](int32 x, int32 y) {
    return x < 0 || y < 0 ? 0u : asWord(ii[x + int64(y) * w]);
  };
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      // Solves the box sum for a single pixel. Unsigned differences cancel any wrapping in the
      // table, so the pixel comes back even where the sums passed 32 bits.
      uint32 v = at(x, y) + at(x - 1, y - 1) - at(x - 1, y) - at(x, y - 1);
      p[x + int64(y) * w] = static_cast<uint8>(v & 0xffu);
    }
  }
}

float erf_contrast(const eim_IntImage& intImageA,
                   const eim_IntImage& squareImageA, int32 x0A, int32 y0A,
                   int32 x1A, int32 y1A) {
  // The sides are taken in 64 bits so that extreme corners cannot overflow. An empty box returns
  // before the range check, so it gives 0 even when its corners lie outside the tables.
  int64 area = (int64(x1A) - x0A) * (int64(y1A) - y0A);
  if (area <= 0) return 0.0f;
  int32 w = intImageA.width(), h = intImageA.height();
  auto inside = [=](int32 x, int32 y) {
    return x >= 0 && x < w && y >= 0 && y < h;
  };
  // Checking two opposite corners is enough, as the other two combine the same coordinates.
  if (squareImageA.width() != w || squareImageA.height() != h ||
      !inside(x0A, y0A) || !inside(x1A, y1A)) {
    throw ert_RangeError(
        "float erf_contrast( const eim_IntImage& intImageA, const "
        "eim_IntImage& squareImageA, int32 x0A, int32 y0A, int32 x1A, int32 "
        "y1A ): box ( %i, %i, %i, %i ) outside the %i x %i tables (squares "
        "%i x %i)",
        x0A, y0A, x1A, y1A, w, h, squareImageA.width(),
        squareImageA.height());
  }
  // The result is right although table entries may have wrapped, as long as the box's own sum fits
  // a signed 32-bit value.
  auto boxSum = [=](const int32* tA) {
    uint32 s = asWord(tA[x1A + int64(y1A) * w]) +
               asWord(tA[x0A + int64(y0A) * w]) -
               asWord(tA[x1A + int64(y0A) * w]) -
               asWord(tA[x0A + int64(y1A) * w]);
    return asInt(s);
  };
  float s = static_cast<float>(boxSum(intImageA.pixels()));
  float q = static_cast<float>(boxSum(squareImageA.pixels()));
  float a = static_cast<float>(area);
  // The variance is the mean of the squares less the squared mean, with 16 undoing the shift in
  // the stored squares. For the pixels 200 and 0 the sums are s = 200 and q = 2500, so 16 x 2500 /
  // 2 - 100 x 100 = 10000 and the deviation is 100.
  float mean = s / a;
  // The rounded squares can fall short of the mean squared (a flat box of
  // 1 has squares 0): such a variance is 0, not the root of a negative.
  float variance = 16.0f * q / a - mean * mean;
  if (variance < 0.0f) variance = 0.0f;
  return std::sqrt(variance) + 0.001f;
}

// ---- Window geometry

ets_Float3DVec erf_convertRdsVec(const ets_Float3DVec& ulsA, int32 widthA,
                                 int32 heightA) {
  // The half size is rounded down before scaling: a 5 x 5 window at (10, 20, 2) has a half size of
  // 2 and its centre at (14, 24).
  float s = ulsA.zE;
  return ets_Float3DVec(ulsA.xE + float(widthA >> 1) * s,
                        ulsA.yE + float(heightA >> 1) * s, s);
}

ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& rdsA, int32 widthA,
                                 int32 heightA) {
  // The same rounded-down half as in the opposite conversion must be used, or odd sizes would
  // shift on a round trip.
  float s = rdsA.zE;
  return ets_Float3DVec(rdsA.xE - float(widthA >> 1) * s,
                        rdsA.yE - float(heightA >> 1) * s, s);
}

ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& ulsA,
                                 const ets_Float2DAlt& altA) {
  // The root of the determinant is the transform's mean enlargement. A doubling has determinant 4
  // and k = 2, so with translation (4, 6) the vector (10, 20, 2) becomes (6, 14, 1). A zero or
  // negative determinant gives k = 0 and leaves the scale as it is.
  float d = altA.matE.det();
  float k = std::sqrt(d > 0.0f ? d : 0.0f);
  float s = k > 0.0f ? ulsA.zE / k : ulsA.zE;
  return ets_Float3DVec(ulsA.xE - altA.vecE.xE * s, ulsA.yE - altA.vecE.yE * s,
                        s);
}

namespace {

// A window as the float rectangle (x, y) .. (x + s w, y + s h).
struct Box {
  float x0, y0, x1, y1;
  Box(const ets_Float3DVec& vA, int32 wA, int32 hA)
      : x0(vA.xE),
        y0(vA.yE),
        x1(vA.xE + vA.zE * float(wA)),
        y1(vA.yE + vA.zE * float(hA)) {}
  Box(float x0A, float y0A, float x1A, float y1A)
      : x0(x0A), y0(y0A), x1(x1A), y1(y1A) {}
  float area() const { return (x1 - x0) * (y1 - y0); }
};

inline float larger(float aA, float bA) { return aA > bA ? aA : bA; }
inline float smaller(float aA, float bA) { return aA < bA ? aA : bA; }

// The larger minimum corner; per axis the larger of that minimum and the
// smaller maximum (so disjoint boxes meet in an empty box).
Box intersection(const Box& aA, const Box& bA) {
  // For the spans 0..10 and 30..40 the minimum is 30 and the smaller maximum 10; taking the larger
  // of the two gives 30..30, a width of 0. Without that, two negative sides would multiply to a
  // positive area.
  float x0 = larger(aA.x0, bA.x0), y0 = larger(aA.y0, bA.y0);
  return Box(x0, y0, larger(x0, smaller(aA.x1, bA.x1)),
             larger(y0, smaller(aA.y1, bA.y1)));
}

// Removal over the windows and activities; moveA(to, from) moves the
// entries of the further parallel array, if any.
template <class Move>
int32 removeOverlapsWith(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         Move moveA) {
  int32 n = ulsArrA.size();
  // These pointers stay valid because the arrays are resized only after the loop; until then n
  // alone tracks how many entries count.
  float* act = actArrA.arrPtrE;
  ets_Float3DVec* uls = ulsArrA.arrPtrE;
  // Fills the hole with the last live entry in every parallel array, so removal costs the same
  // wherever it happens but does not keep the order.
  auto removeAt = [&](int32 kA) {
    --n;
    act[kA] = act[n];
    uls[kA] = uls[n];
    moveA(kA, n);
  };
  int32 i = 0;
  // Entries before i are settled; entry i is compared with every later one. If it loses, it still
  // finishes the pass and removes weaker windows it overlaps, so these go even though their
  // remover does not stay.
  while (i < n) {
    Box ri(uls[i], widthA, heightA);
    bool keep = true;
    // Running downwards matters: the entry moved into slot j comes from a higher index and has
    // already been compared with window i.
    for (int32 j = n - 1; j > i; --j) {
      Box rj(uls[j], widthA, heightA);
      float common = intersection(ri, rj).area();
      // Multiplying instead of dividing avoids a quotient by an area of 0. An overlap of exactly
      // overlapA is kept.
      if (common > overlapA * smaller(ri.area(), rj.area())) {
        // The negated test also sends equal activities here, so of two equals the later one stays.
        if (!(act[i] > act[j])) {
          keep = false;
        } else {
          removeAt(j);
        }
      }
    }
    if (keep) {
      ++i;
    } else {
      // Index i is not advanced, because the slot now holds the former last window, which has yet
      // to be compared with those after it.
      removeAt(i);
    }
  }
  ulsArrA.size(n, true);
  actArrA.size(n, true);
  return n;
}

void checkParallel(int32 aA, int32 bA, int32 cA) {
  if (aA != bA || aA != cA) {
    throw ert_RangeError(
        "int32 erf_removeOverlaps( float overlapA, int32 widthA, int32 "
        "heightA, ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA ): "
        "parallel arrays of %i, %i and %i entries",
        aA, bA, cA);
  }
}

}  // namespace

float erf_overlapUls(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                     int32 widthA, int32 heightA) {
  Box a(aA, widthA, heightA), b(bA, widthA, heightA);
  float common = intersection(a, b).area();
  // A positive common area implies that both windows have positive area, so the division is
  // defined.
  return common > 0.0f ? common / smaller(a.area(), b.area()) : 0.0f;
}

float erf_overlapRds(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                     int32 widthA, int32 heightA) {
  return erf_overlapUls(erf_convertUlsVec(aA, widthA, heightA),
                        erf_convertUlsVec(bA, widthA, heightA), widthA,
                        heightA);
}

int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA) {
  // There is no third array here, so the activity count is passed twice and also appears twice in
  // the error message.
  checkParallel(ulsArrA.size(), actArrA.size(), actArrA.size());
  return removeOverlapsWith(overlapA, widthA, heightA, ulsArrA, actArrA,
                            [](int32, int32) {});
}

int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& idArrA) {
  checkParallel(ulsArrA.size(), actArrA.size(), idArrA.size());
  // The callback repeats each move on the ids, keeping them aligned with their windows; their
  // array is cut to the new length afterwards, since the shared routine does not know it.
  int32 n = removeOverlapsWith(
      overlapA, widthA, heightA, ulsArrA, actArrA,
      [&](int32 toA, int32 fromA) { idArrA[toA] = idArrA[fromA]; });
  idArrA.size(n, true);
  return n;
}

int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valArrA) {
  checkParallel(ulsArrA.size(), actArrA.size(), valArrA.size());
  int32 n = removeOverlapsWith(
      overlapA, widthA, heightA, ulsArrA, actArrA,
      [&](int32 toA, int32 fromA) { valArrA[toA] = valArrA[fromA]; });
  valArrA.size(n, true);
  return n;
}

void erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& ulsA,
                      int32 widthA, int32 heightA, eim_ByteImage& patchA) {
  // The map leads from patch to image pixels, with the scale on the diagonal and the corner as
  // translation: for the window (3, 4, 2), patch pixel (1, 1) falls on image pixel (5, 6).
  ets_Float2DAlt map(ets_Float2DVec(ulsA.xE, ulsA.yE),
                     ets_Float2DMat(ulsA.zE, 0.0f, 0.0f, ulsA.zE));
  patchA.warpInverse(imageA, map, widthA, heightA);
}

eim_ByteImage erf_extractPatch(const eim_ByteImage& imageA,
                               const ets_Float3DVec& ulsA, int32 widthA,
                               int32 heightA) {
  eim_ByteImage patch;
  erf_extractPatch(imageA, ulsA, widthA, heightA, patch);
  return patch;
}

// ---- Decision stumps

namespace {

void checkSamples(const char* signatureA, const ebs_FloatArr& targetArrA,
                  const ebs_FloatArr& valArrA,
                  const ebs_FloatArr& weightArrA) {
  int32 n = targetArrA.size();
  if (valArrA.size() != n || weightArrA.size() != n) {
    throw ert_RangeError("%s: %i targets, %i values and %i weights",
                         signatureA, n, valArrA.size(), weightArrA.size());
  }
}

// The literal 10000 in the bin and threshold formulas must change together with this count.
const int32 kBins = 10000;

// The histogram bin of a value: [-1, 1] onto 0..9,999, clamped in double
// before the conversion (so 6.0 lands in the last bin, not wrapped round to
// the first).
int32 stumpBin(float valueA) {
  // The value 0.5 goes to bin 7500 and -0.5 to bin 2500; 1.0 would give 10000 and is clamped to
  // 9999.
  float scaled = static_cast<float>((double(valueA) + 1.0) * 10000.0 * 0.5);
  double bin = std::nearbyint(double(scaled));
  // Written as a negation so that NaN also ends in bin 0 instead of reaching the integer
  // conversion.
  if (!(bin > 0.0)) return 0;
  if (bin >= kBins) return kBins - 1;
  return static_cast<int32>(bin);
}

}  // namespace

void erf_createWeights(const ebs_FloatArr& targetArrA,
                       ebs_FloatArr& weightArrA) {
  int32 n = targetArrA.size();
  int32 p = targetArrA.countLarger(0.0f);
  weightArrA.size(n, false);
  // If one class is empty its weight is a division by zero, but no sample takes it, because the
  // loop uses the same test as the count. Two positives and three others get 0.25 and 0.5 / 3
  // each.
  float wp = 0.5f / float(p), wn = 0.5f / float(n - p);
  for (int32 i = 0; i < n; ++i) {
    weightArrA[i] = targetArrA[i] > 0.0f ? wp : wn;
  }
}

float erf_err(const ebs_FloatArr& targetArrA, const ebs_FloatArr& valArrA,
              const ebs_FloatArr& weightArrA, erf_SgnThr sgnThrA) {
  checkSamples(
      "float erf_err( const ebs_FloatArr& targetArrA, const ebs_FloatArr& "
      "valArrA, const ebs_FloatArr& weightArrA, erf_SgnThr sgnThrA )",
      targetArrA, valArrA, weightArrA);
  float err = 0.0f;
  for (int32 i = 0, n = targetArrA.size(); i < n; ++i) {
    bool positive = targetArrA[i] > 0.0f;
    // The comparison is strict, so a value exactly on the threshold is called negative.
    bool called = valArrA[i] * sgnThrA.signE - sgnThrA.thresholdE > 0.0f;
    if (positive != called) err += weightArrA[i];
  }
  return err;
}

float erf_err(const ebs_FloatArr& targetArrA, const ebs_FloatArr& valArrA,
              const ebs_FloatArr& weightArrA, erf_SgnThr* sgnThrA) {
  checkSamples(
      "float erf_err( const ebs_FloatArr& targetArrA, const ebs_FloatArr& "
      "valArrA, const ebs_FloatArr& weightArrA, erf_SgnThr* sgnThrA )",
      targetArrA, valArrA, weightArrA);
  std::vector<float> pos(kBins, 0.0f), neg(kBins, 0.0f);
  for (int32 i = 0, n = targetArrA.size(); i < n; ++i) {
    int32 bin = stumpBin(valArrA[i]);
    (targetArrA[i] > 0.0f ? pos : neg)[bin] += weightArrA[i];
  }
  float sumP = 0.0f, sumN = 0.0f;
  for (int32 k = 0; k < kBins; ++k) {
    sumP += pos[k];
    sumN += neg[k];
  }
  // Within the sweep, c is the weight classified correctly less the weight classified wrongly when
  // everything above bin k is called positive. It starts with all samples called positive; passing
  // a bin flips its samples, hence twice the difference.
  float c = sumP - sumN;
  float best = 0.0f, bestC = 0.0f;
  int32 bestK = 0;
  for (int32 k = 0; k < kBins; ++k) {
    float diff = neg[k] - pos[k];
    c = static_cast<float>(double(c) + 2.0 * double(diff));
    // A strongly negative c is as useful as a positive one, because reversing the stump's sign
    // exchanges right and wrong.
    float a = std::fabs(c);
    // The strict comparison keeps the lowest of equally good bins. If nothing beats 0, the sign
    // becomes -1 with bin 0 and threshold 1, which calls no value in [-1, 1] positive.
    if (a > best) {
      best = a;
      bestC = c;
      bestK = k;
    }
  }
  if (sgnThrA != nullptr) {
    sgnThrA->signE = bestC > 0.0f ? 1.0f : -1.0f;
    // Turns the bin back into a value and multiplies by the sign, because the stump compares v x
    // signE with the threshold. Bin 2500 gives -0.5 for sign +1 and 0.5 for sign -1.
    sgnThrA->thresholdE = static_cast<float>(
        double(sgnThrA->signE) * (2.0 * bestK / 10000.0 - 1.0));
  }
  // Right less wrong is best and right plus wrong is 1, so the wrong part is (1 - best) / 2. This
  // relies on weights that sum to 1, as erf_createWeights makes them when both classes occur.
  return static_cast<float>((1.0 - double(best)) * 0.5);
}
