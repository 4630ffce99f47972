/*
 * Supplies the arithmetic behind window scoring, prepares byte patches as Fourier magnitudes or
 * summed-area tables, and thins out lists of detections. The detection filters come in pairs, with
 * and without labels; each public function passes its own signature and a label pointer, null when
 * there are none, to one shared routine. That routine first checks that the parallel arrays agree
 * in length, then reorders or compacts them in place and finally cuts them all to the same count.
 * No state is kept between calls.
 */
#include "Kernel/common/src/integral_image_detectors/Functions.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/OverlapRemoval.h"

namespace {

// The signature is handed in so that the error names the public function called, not the shared
// helper.
void checkLength(const char* signatureA, int32 lengthA, int32 expectedA,
                 const char* nameA) {
  if (lengthA != expectedA) {
    throw ert_Error("%s:\n%s has %i entries for %i detections", signatureA,
                    nameA, lengthA, expectedA);
  }
}

// Positions, activities, hits and optional labels, moved together.
struct Detections {
  // References to the caller's arrays, so each swap, move and merge changes them directly.
  ets_Float3DVecArr& posE;
  ebs_FloatArr& actE;
  ebs_IntArr& hitE;
  // Null for calls without labels; merge() tests for that before it compares labels.
  ebs_IntArr* labelE;
  bool mergeE;
  float overlapE, widthE, heightE;

  // An activity that is no number or not above the lowest finite float
  // never beats the first entry of a round.
  float act(int32 iA) const {
    const float a = actE[iA];
    // NaN > -FLT_MAX is false, so NaN takes the fallback just as minus infinity does. Turning the
    // comparison round would let NaN through.
    return a > -FLT_MAX ? a : -FLT_MAX;
  }
  // All arrays have to follow, or an index would no longer describe one detection.
  void swap(int32 iA, int32 jA) {
    vde_swapIn<ets_Float3DVec>(&posE, iA, jA);
    vde_swapIn<float>(&actE, iA, jA);
    vde_swapIn<int32>(labelE, iA, jA);
    vde_swapIn<int32>(&hitE, iA, jA);
  }
  void move(int32 fromA, int32 toA) {
    vde_moveIn<ets_Float3DVec>(&posE, fromA, toA);
    vde_moveIn<float>(&actE, fromA, toA);
    vde_moveIn<int32>(labelE, fromA, toA);
    vde_moveIn<int32>(&hitE, fromA, toA);
  }
  bool overlaps(int32 weakerA, int32 keeperA) const {
    return vde_overlap(posE[weakerA], posE[keeperA], overlapE, widthE, heightE);
  }
  void merge(int32 weakerA, int32 keeperA) {
    // The weaker entry disappears in any case; this decides only whether its hits survive. With a
    // keeper of label 1 and 2 hits, weaker entries with 7 hits (label 2) and 4 hits (label 1) give
    // 6 without mergeE and 13 with it.
    if (labelE == nullptr || mergeE ||
        (*labelE)[weakerA] == (*labelE)[keeperA]) {
      hitE[keeperA] += hitE[weakerA];
    }
  }
};

int32 removeOverlaps(const char* signatureA, float overlapA, int widthA,
                     int heightA, ets_Float3DVecArr& posArrA,
                     ebs_FloatArr& actArrA, ebs_IntArr* labelArrA,
                     ebs_IntArr& hitArrA, bool mergeA) {
  const int32 n = posArrA.size();
  checkLength(signatureA, actArrA.size(), n, "actArrA");
  if (labelArrA != nullptr) {
    checkLength(signatureA, labelArrA->size(), n, "labelArrA");
  }
  checkLength(signatureA, hitArrA.size(), n, "hitArrA");
  // Comes after the length checks, so mismatched arrays are refused even when the limit switches
  // removal off. The entries also keep their order here, while a real run sorts them.
  if (overlapA >= 1.0f) return n;
  // The initialisers follow the field order, with hits before labels, unlike this function's
  // parameters.
  Detections entries{posArrA, actArrA,  hitArrA,       labelArrA,
                     mergeA,  overlapA, float(widthA), float(heightA)};
  const int32 k = vde_removeOverlapsOf(entries, n);
  // What lies behind the first k entries is left over from the moves, so each array must be cut to
  // the same k.
  vde_cutTo<ets_Float3DVec>(&posArrA, k);
  vde_cutTo<float>(&actArrA, k);
  vde_cutTo<int32>(labelArrA, k);
  vde_cutTo<int32>(&hitArrA, k);
  return k;
}

int32 removeBelowHitLimit(const char* signatureA, int limitA,
                          ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                          ebs_IntArr* labelArrA, ebs_IntArr& hitArrA) {
  const int32 n = hitArrA.size();
  checkLength(signatureA, posArrA.size(), n, "posArrA");
  checkLength(signatureA, actArrA.size(), n, "actArrA");
  if (labelArrA != nullptr) {
    checkLength(signatureA, labelArrA->size(), n, "labelArrA");
  }
  int32 k = 0;
  for (int32 i = 0; i < n; ++i) {
    // Compacts in place: k never runs ahead of i, so a write lands only on an entry already read.
    // Hits 3, -1, 0, 5, 1 with limit 3 keep entries 0 and 3, which move to places 0 and 1.
    if (hitArrA[i] < limitA) continue;
    posArrA[k] = posArrA[i];
    actArrA[k] = actArrA[i];
    if (labelArrA != nullptr) (*labelArrA)[k] = (*labelArrA)[i];
    hitArrA[k] = hitArrA[i];
    ++k;
  }
  vde_cutTo<ets_Float3DVec>(&posArrA, k);
  vde_cutTo<float>(&actArrA, k);
  vde_cutTo<int32>(labelArrA, k);
  vde_cutTo<int32>(&hitArrA, k);
  return k;
}

}  // namespace

void vpf_windowStats(const uint8* patchA, int32 stepA, int32 widthA,
                     int32 heightA, float& avgA, float& invDevA) {
  // 32 bits hold the squares of up to 66051 pixels of value 255, so a 256 x 256 window still fits.
  uint32 s = 0;
  uint32 q = 0;
  for (int32 y = 0; y < heightA; ++y) {
    // Widened before multiplying, so that a large image cannot overflow the 32-bit offset.
    const uint8* line = patchA + int64(y) * stepA;
    for (int32 x = 0; x < widthA; ++x) {
      const uint32 p = line[x];
      s += p;
      q += p * p;
    }
  }
  vpf_statsFromSums(s, q, widthA * heightA, avgA, invDevA);
}

void vpf_statsFromSums(uint32 sumA, uint32 squaresA, int32 nA, float& avgA,
                       float& invDevA) {
  const float f = float(1.0 / double(nA));
  avgA = float(sumA) * f;
  // Mean of the squares minus square of the mean. For a flat window rounding can push this
  // slightly below 0, and the root is then NaN.
  const float d = std::sqrt(float(squaresA) * f - avgA * avgA);
  // Written so that NaN fails the test as 0 does; both give 0 instead of spreading into the
  // scores.
  invDevA = 0.0f < d ? 1.0f / d : 0.0f;
}

int32 vpf_bin(float valueA, int32 tblSizeA) {
  const int32 rounded = ebs_truncToInt32(std::nearbyint(double(valueA)));
  // Values beyond 16 bits wrap before they are limited: 65537 lands in bin 1, and 40000 becomes
  // -25536 and so bin 0.
  int32 bin = int32(uint32(rounded) & 0xFFFFu);
  if (bin >= 32768) bin -= 65536;
  // The upper limit goes first, so an empty table yields 0 and not -1.
  if (bin > tblSizeA - 1) bin = tblSizeA - 1;
  return bin < 0 ? 0 : bin;
}

void vpf_checkRead(esm_InStream& inA, const char* classA, bool okA,
                   const char* whatA) {
  if (!okA) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ):\n%s", classA,
                   whatA);
  }
}

double vpf_logit(double xA) {
  // Splitting by sign keeps the exponent at or below 0. For x = 1000, exp(1000) would be infinite
  // and the quotient NaN; exp(-1000) is 0 and the result exactly 1.
  if (xA > 0.0) {
    const double e = std::exp(-xA);
    return (1.0 - e) / (1.0 + e);
  }
  const double e = std::exp(xA);
  return (e - 1.0) / (e + 1.0);
}

void vpf_radialToneDown(eim_FloatImage& imageA) {
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  const int32 n = width * height;
  float* p = imageA.pixels();
  float sum = 0.0f;
  // The mean has to be complete before the second loop starts overwriting pixels.
  for (int32 i = 0; i < n; ++i) sum += p[i];
  const float m = sum / float(n);
  const int32 cx = width >> 1;
  const int32 cy = height >> 1;
  // Disc and slope both come from the width. At 16 x 16, cx = 8, r0 = 6 and k = 1: a pixel 6 from
  // the centre gets g = 0.5, a corner at about 11.3 gets about 0.005.
  const int32 r0 = cx - (width >> 3);
  const float k = 8.0f / float(cx);
  for (int32 x = 0; x < width; ++x) {
    for (int32 y = 0; y < height; ++y) {
      const float dy = float(cy - y);
      const float dx = float(cx - x);
      const float r = std::sqrt(dy * dy + dx * dx);
      const float e = std::exp(k * (r - float(r0)));
      const float g = float(1.0 / (double(e) + 1.0));
      float& pixel = p[y * width + x];
      const float gp = g * pixel;
      pixel = float((1.0 - double(g)) * double(m) + double(gp));
    }
  }
}

void vpf_normalize(eim_FloatImage& imageA) {
  const int32 n = imageA.width() * imageA.height();
  float* p = imageA.pixels();
  float sum = 0.0f;
  float squares = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += p[i];
    squares += p[i] * p[i];
  }
  const float m = sum / float(n);
  const float d = std::sqrt(squares / float(n) - m * m);
  // A constant image, or a variance rounded below 0, gives factor 0, and all pixels become 0.
  const float f = d > 0.0f ? 1.0f / d : 0.0f;
  for (int32 i = 0; i < n; ++i) p[i] = (p[i] - m) * f;
}

void vpf_createForierPatch(const unsigned char* patchA, int widthA, int heightA,
                           const egc_FFT2D& fftA, eim_FloatImage& workA,
                           eim_FloatImage& outA) {
  workA.size(widthA, heightA);
  float* w = workA.pixels();
  for (int32 i = 0; i < widthA * heightA; ++i) w[i] = float(patchA[i]);
  // Fading changes both mean and deviation, so normalising has to come second. workA keeps the
  // normalised patch after the call.
  vpf_radialToneDown(workA);
  vpf_normalize(workA);
  fftA.transformFwd(workA, outA);
  // The spectrum of a real patch is symmetric: the upper half says it all.
  outA.shrink(false);
  // Resizes the pixel array through the base class, so the width and height are set by hand below.
  // Pixels lie row by row, hence the front part is the upper half: 32 of 64 values for an 8 x 8
  // patch.
  outA.ert_TmplArr<float>::size(widthA * (heightA >> 1), true);
  outA.widthE = widthA;
  outA.heightE = heightA >> 1;
}

void vpf_createIntegralPatch(const unsigned char* patchA, int stepA, int widthA,
                             int heightA, unsigned int* tableA) {
  const int32 row = widthA + 1;
  // The first image row adds to this row, so it must be zero before the loop starts.
  for (int32 x = 0; x <= widthA; ++x) tableA[x] = 0;
  for (int32 y = 0; y < heightA; ++y) {
    const unsigned char* line = patchA + int64(y) * stepA;
    unsigned int* above = tableA + int64(y) * row;
    unsigned int* out = above + row;
    out[0] = 0;
    unsigned int rowSum = 0;
    for (int32 x = 0; x < widthA; ++x) {
      rowSum += line[x];
      // Sum of this row so far plus everything above. For rows 1 2 3 and 4 5 6 the last entry is 6
      // + 15 = 21. Should the table wrap, unsigned differences of its entries still give the right
      // sum for a window whose own sum fits 32 bits.
      out[x + 1] = above[x + 1] + rowSum;
    }
  }
}

int32 vpf_removeOverlaps(float overlapA, int widthA, int heightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& hitArrA) {
  // Without labels the merge flag has no effect: hits of removed entries are added to the keeper
  // in any case.
  return removeOverlaps(
      "int32 vpf_removeOverlaps( float overlapA, int widthA, int heightA, "
      "ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& "
      "hitArrA )",
      overlapA, widthA, heightA, posArrA, actArrA, nullptr, hitArrA, false);
}

int32 vpf_removeOverlaps(float overlapA, int widthA, int heightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& labelArrA, ebs_IntArr& hitArrA,
                         bool mergeA) {
  return removeOverlaps(
      "int32 vpf_removeOverlaps( float overlapA, int widthA, int heightA, "
      "ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& "
      "labelArrA, ebs_IntArr& hitArrA, bool mergeA )",
      overlapA, widthA, heightA, posArrA, actArrA, &labelArrA, hitArrA, mergeA);
}

int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& posArrA,
                              ebs_FloatArr& actArrA, ebs_IntArr& hitArrA) {
  return removeBelowHitLimit(
      "int32 vpf_removeBelowHitLimit( int limitA, ets_Float3DVecArr& posArrA, "
      "ebs_FloatArr& actArrA, ebs_IntArr& hitArrA )",
      limitA, posArrA, actArrA, nullptr, hitArrA);
}

int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& posArrA,
                              ebs_FloatArr& actArrA, ebs_IntArr& labelArrA,
                              ebs_IntArr& hitArrA) {
  return removeBelowHitLimit(
      "int32 vpf_removeBelowHitLimit( int limitA, ets_Float3DVecArr& posArrA, "
      "ebs_FloatArr& actArrA, ebs_IntArr& labelArrA, ebs_IntArr& hitArrA )",
      limitA, posArrA, actArrA, &labelArrA, hitArrA);
}
