/*
 * Computes frequency-band descriptors of face patches, along with helpers for landmark graphs,
 * whole-image rotation and image stamps. A descriptor is built in a fixed order: crop to float,
 * fade the rim to the mean, normalise, transform, then weight the bins inside a ring around the
 * spectrum's centre. Fading and normalising overwrite their argument, so the descriptor functions
 * work on a local patch and leave the source image as it was. The graph helpers find nodes by id,
 * not by index.
 */
#include "Kernel/common/src/FaceRecognition/Functions.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Rect.h"

// Blends each pixel with the patch mean by a logistic weight g of its distance r from the centre:
// near 1 well inside, 1/2 at the radius, near 0 far outside. With w 64 the radius is 32 - 8 = 24
// and the slope 8 / 32 = 0.25. Both follow the width alone, whatever the height.
void vfr_radialToneDown(eim_FloatImage& imageA) {
  const int32 w = imageA.widthE;
  const int32 h = imageA.heightE;
  const int32 n = w * h;
  if (n == 0) return;
  float* pixels = imageA.arrPtrE;
  // The mean has to be complete before the loops below start to overwrite pixels.
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += pixels[i];
  const float mean = sum / static_cast<float>(n);
  const int32 halfW = w >> 1;
  const int32 halfH = h >> 1;
  const int32 radius = halfW - (w >> 3);
  // A patch narrower than 2 pixels has no half width to scale the slope by:
  // slope 0 gives every pixel half weight where 8 / 0 gave NaN pixels.
  const float slope = halfW > 0 ? 8.0f / static_cast<float>(halfW) : 0.0f;
  for (int32 i = 0; i < h; ++i) {
    for (int32 j = 0; j < w; ++j) {
      const float dx = static_cast<float>(halfW - j);
      const float dy = static_cast<float>(halfH - i);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float e = std::exp(slope * (r - static_cast<float>(radius)));
      const float g = static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
      float& p = pixels[i * w + j];
      p = static_cast<float>((1.0 - g) * static_cast<double>(mean) +
                             static_cast<double>(g) * static_cast<double>(p));
    }
  }
}

void vfr_normalize(eim_FloatImage& imageA) {
  const int32 n = imageA.widthE * imageA.heightE;
  if (n == 0) return;
  float* pixels = imageA.arrPtrE;
  float sum = 0.0f;
  float sumSq = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += pixels[i];
    sumSq += pixels[i] * pixels[i];
  }
  const float mean = sum / static_cast<float>(n);
  // The variance is the mean square minus the squared mean: pixels 1 and 3 give 5 - 4 = 1. On a
  // nearly flat patch rounding can push the difference just below 0, and the root is then NaN.
  const float s = std::sqrt(sumSq / static_cast<float>(n) - mean * mean);
  const float factor = s > 0.0f ? 1.0f / s : 0.0f;  // NaN compares false
  for (int32 i = 0; i < n; ++i) pixels[i] = (pixels[i] - mean) * factor;
}

namespace {

// The toned-down, normalised patch's spectrum magnitudes in outA.
void bandSpectrum(eim_FloatImage& patchA, eim_FloatImage& outA) {
  // Fading changes the mean and the spread, so normalising has to come second for the transform to
  // see a patch of zero mean. Both steps overwrite patchA.
  vfr_radialToneDown(patchA);
  vfr_normalize(patchA);
  egc_FFT2D fft;
  fft.transformFwd(patchA, outA);
}

// The right and bottom edges are exclusive: a 64-wide patch at xA 320 takes columns 288 to 351. An
// odd size loses a pixel, 9 giving 8.
void cropPatch(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
               int32 hA, eim_FloatImage& patchA) {
  patchA.copy(imageA, ets_IntRect(xA - (wA >> 1), yA - (hA >> 1),
                                  xA + (wA >> 1), yA + (hA >> 1)));
}

// A ring of bins around the spectrum's centre, where a frequency of pi corresponds to half the
// width: for width 64, 0.2 and 2.0 become radii of about 2.04 and 20.37.
struct Band {
  float r1, r2;
  int32 halfW, halfH;

  Band(int32 wA, int32 hA, float f1A, float f2A)
      : r1(static_cast<float>(f1A / M_PI * (wA >> 1))),
        r2(static_cast<float>(f2A / M_PI * (wA >> 1))),
        halfW(wA >> 1),
        halfH(hA >> 1) {}

  // The pixel's distance from the spectrum's centre, or -1 outside the band.
  float weight(int32 jA, int32 iA) const {
    const float dx = static_cast<float>(halfW - jA);
    const float dy = static_cast<float>(halfH - iA);
    const float r = std::sqrt(dx * dx + dy * dy);
    // The upper bound is exclusive, so adjoining bands share no bin. The centre bin has distance 0
    // and may belong to the band, which is why -1 marks the outside and callers test for r >= 0.
    return r1 <= r && r < r2 ? r : -1.0f;
  }
};

// Reads only the rows above the centre row: the magnitudes of a real image's spectrum are point
// symmetric about the centre, so the rows below it would repeat values.
void cueFromSpectrum(const eim_FloatImage& spectrumA, ets_FloatVec& vecA,
                     float f1A, float f2A) {
  const int32 w = spectrumA.widthE;
  const int32 h = spectrumA.heightE;
  const Band band(w, h, f1A, f2A);
  // The number of bins in the ring is known only after the scan, so the vector starts with room
  // for the whole upper half and is cut to the n values written before it is normalised.
  vecA.size((h >> 1) * w, false);
  int32 n = 0;
  for (int32 i = 0; i < (h >> 1); ++i) {
    for (int32 j = 0; j < w; ++j) {
      const float r = band.weight(j, i);
      if (r >= 0.0f) vecA[n++] = r * spectrumA.arrPtrE[i * w + j];
    }
  }
  vecA.size(n, true);
  vecA.normalize();
}

}  // namespace

void vfr_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA,
                      int32 wA, int32 hA, eim_FloatImage& outA, float f1A,
                      float f2A) {
  eim_FloatImage patch;
  cropPatch(imageA, xA, yA, wA, hA, patch);
  bandSpectrum(patch, outA);
  const Band band(wA, hA, f1A, f2A);
  // The band is laid out for wA x hA, while the spectrum may be smaller, as after an odd size; the
  // lower bound of the two keeps the access inside outA.
  const int32 rows = hA < outA.heightE ? hA : outA.heightE;
  const int32 cols = wA < outA.widthE ? wA : outA.widthE;
  for (int32 i = 0; i < rows; ++i) {
    for (int32 j = 0; j < cols; ++j) {
      float& p = outA.arrPtrE[i * outA.widthE + j];
      const float r = band.weight(j, i);
      p = r >= 0.0f ? r * p : 0.0f;
    }
  }
}

void vfr_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                   int32 hA, ets_FloatVec& vecA, float f1A, float f2A) {
  eim_FloatImage patch;
  cropPatch(imageA, xA, yA, wA, hA, patch);
  eim_FloatImage spectrum;
  bandSpectrum(patch, spectrum);
  cueFromSpectrum(spectrum, vecA, f1A, f2A);
}

void vfr_createCue(const eim_ByteImage& imageA, ets_FloatVec& vecA, float f1A,
                   float f2A) {
  eim_FloatImage patch;
  patch = imageA;
  eim_FloatImage spectrum;
  bandSpectrum(patch, spectrum);
  cueFromSpectrum(spectrum, vecA, f1A, f2A);
}

void vfr_cutPatch(const eim_ByteImage& imageA, int32 x0A, int32 y0A,
                  int32 sideA, eim_FloatImage& patchA) {
  patchA.size(sideA, sideA);
  patchA.init(0.0f);
  for (int32 v = 0; v < sideA; ++v) {
    // The 64-bit sum keeps an offset near the int32 limits from overflowing. With x0A -2 and side
    // 4, patch columns 0 and 1 stay 0 while 2 and 3 take image columns 0 and 1.
    const int64 y = int64(y0A) + v;
    if (y < 0 || y >= imageA.heightE) continue;
    const uint8* row = imageA.arrPtrE + y * imageA.widthE;
    float* out = patchA.arrPtrE + int64(v) * sideA;
    for (int32 u = 0; u < sideA; ++u) {
      const int64 x = int64(x0A) + u;
      if (x >= 0 && x < imageA.widthE) out[u] = row[x];
    }
  }
}

namespace {

// The positions of the eye nodes in graph order, the scan ending once both
// are seen.
bool eyePositions(const egp_SpatialGraph& graphA, ets_Float3DVec& p0A,
                  ets_Float3DVec& p1A) {
  bool found0 = false;
  bool found1 = false;
  for (int32 i = 0; i < graphA.numberOfNodes() && !(found0 && found1); ++i) {
    const egp_SpatialNode& node = graphA.spatialNode(i);
    // Until both ids are seen, a repeated id overwrites the earlier position: ids 0, 0, 1 yield
    // the second node 0, ids 0, 1, 0 the first.
    if (node.idE == 0) {
      p0A = node.positionE;
      found0 = true;
    } else if (node.idE == 1) {
      p1A = node.positionE;
      found1 = true;
    }
  }
  return found0 && found1;
}

}  // namespace

float vfr_eyeDistance(const egp_SpatialGraph& graphA) {
  ets_Float3DVec p0, p1;
  if (!eyePositions(graphA, p0, p1)) return -1.0f;
  const float dx = p0.xE - p1.xE;
  const float dy = p0.yE - p1.yE;
  return std::sqrt(dx * dx + dy * dy);
}

// Averages all three coordinates, whereas the distance ignores z.
ets_Float3DVec vfr_eyeCenter(const egp_SpatialGraph& graphA) {
  ets_Float3DVec p0, p1;
  if (!eyePositions(graphA, p0, p1)) {
    throw ert_Error(
        "ets_Float3DVec vfr_eyeCenter( const egp_SpatialGraph& graphA ): no "
        "eye nodes found");
  }
  return (p0 + p1) * 0.5f;
}

namespace {

// Rotates about the centre, measures the box around the four moved corners and shifts that box to
// start at (0, 0). A 100 x 50 image turned by pi / 2 spans x 25 to 75 and y -25 to 75, so the
// shift is (-25, 25) and the destination 50 x 100.
template <class ImageT>
ets_Float2DAlt fullRotate(const ImageT& srcA, ImageT& dstA, float angleA) {
  const int32 w = srcA.widthE;
  const int32 h = srcA.heightE;
  ets_Float2DAlt alt;
  alt.setRotation(angleA, ets_Float2DVec(static_cast<float>(w >> 1),
                                         static_cast<float>(h >> 1)));
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  const ets_Float2DVec corners[] = {
      ets_Float2DVec(0.0f, 0.0f), ets_Float2DVec(static_cast<float>(w), 0.0f),
      ets_Float2DVec(static_cast<float>(w), static_cast<float>(h)),
      ets_Float2DVec(0.0f, static_cast<float>(h))};
  for (const ets_Float2DVec& corner : corners) {
    const ets_Float2DVec p = alt * corner;
    if (p.xE < minX) minX = p.xE;
    if (p.yE < minY) minY = p.yE;
    if (p.xE > maxX) maxX = p.xE;
    if (p.yE > maxY) maxY = p.yE;
  }
  // The shift becomes part of the returned transform, so callers can map source points straight to
  // destination pixels.
  alt.vecE = alt.vecE + ets_Float2DVec(-minX, -minY);
  const int32 width = static_cast<int16>(std::nearbyint(maxX - minX));
  const int32 height = static_cast<int16>(std::nearbyint(maxY - minY));
  dstA.warp(srcA, alt, width, height);
  return alt;
}

}  // namespace

ets_Float2DAlt vfr_fullRotate(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                              float angleA) {
  return fullRotate(srcA, dstA, angleA);
}

ets_Float2DAlt vfr_fullRotate(const eim_RGBByteImage& srcA,
                              eim_RGBByteImage& dstA, float angleA) {
  return fullRotate(srcA, dstA, angleA);
}

// Partners are listed in both directions and some ids map to themselves, so mirroring twice gives
// the first id back.
int32 vfr_mirroredId(int32 idA) {
  static const int32 kPairs[][2] = {
      {0, 1},     {1, 0},     {2, 5},     {3, 4},     {4, 3},     {5, 2},
      {6, 6},     {9, 9},     {10, 10},   {11, 11},   {12, 13},   {13, 12},
      {43, 44},   {44, 43},   {45, 45},   {200, 200}, {210, 210}, {220, 224},
      {221, 227}, {222, 226}, {223, 225}, {224, 220}, {225, 223}, {226, 222},
      {227, 221}, {230, 231}, {231, 230}, {232, 233}, {233, 232}, {234, 235},
      {235, 234}, {236, 237}, {237, 236}, {240, 241}, {241, 240}};
  for (const auto& pair : kPairs) {
    if (pair[0] == idA) return pair[1];
  }
  return -1;
}

void vfr_mirrorIds(egp_SpatialGraph& graphA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    egp_SpatialNode& node = graphA.spatialNode(i);
    const int32 mirrored = vfr_mirroredId(node.idE);
    if (mirrored < 0) {
      throw ert_Error("%s:\n id '%i' cannot be mirrored",
                      "void vfr_mirrorIds( egp_SpatialGraph& graphA )",
                      node.idE);
    }
    node.idE = mirrored;
  }
}

uint32 vfr_imageStamp(const eim_ByteImage& imageA, int32 samplesA) {
  // A count of 0 would make s 0 and the divisions below undefined.
  if (samplesA < 1) {
    throw ert_RangeError(
        "uint32 vfr_imageStamp( const eim_ByteImage& imageA, int32 samplesA "
        "): samplesA is %i, at least 1 is needed",
        samplesA);
  }
  const int32 w = imageA.widthE;
  const int32 h = imageA.heightE;
  // For 640 x 480 and 400 samples s is 20 and the steps are 32 and 24, so each grid reads 10 rows
  // of 20 pixels. More samples than the image can supply would give a step of 0 and an endless
  // loop, hence the minimum of 1.
  const int32 s = static_cast<int32>(std::sqrt(static_cast<double>(samplesA)));
  const int32 stepX = w / s < 1 ? 1 : w / s;
  const int32 stepY = h / s < 1 ? 1 : h / s;
  const int32 half = stepX >> 1;
  const uint8* pixels = imageA.arrPtrE;
  // Starting from the width and height tells apart black images of, say, 64 x 64 and 32 x 32.
  uint32 u = static_cast<uint32>(w);
  uint32 t = static_cast<uint32>(h);
  for (int64 m = 0; m < h; m += 2 * int64(stepY)) {
    const uint8* row = pixels + m * w;
    for (int32 x = 0; x < w; x += stepX) u += row[x];
    // The last row of the first grid may have no partner row left inside the image.
    if (m + stepY >= h) break;
    const uint8* next = row + int64(stepY) * w;
    for (int32 x = half; x < w; x += stepX) t += next[x];
  }
  // Only the low 16 bits of each sum are kept, so it does not matter if the sums wrap.
  const uint32 stamp = (u << 16) | (t & 0xFFFFu);
  return stamp == 0 ? 1u : stamp;
}
