#ifndef KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_
#define KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_

#include <algorithm>
#include <cstring>

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InStream.h"

// What the pixel images share of their geometry and their stored forms:
// one template each, instantiated per pixel type.
namespace eim_geometry {

// One decimal number of a text form: white space and comments first, then
// an optional sign and at least one digit. A stream that ends or holds
// something else is a parse error, so a stored count never makes a reader
// loop without consuming bytes.
int64 readTextNumber(esm_InStream& inA, const char* signatureA);

// Sides from a stored form: non-negative, w * h within int32 (parse error
// otherwise).
void checkSize(esm_InStream& inA, int64 widthA, int64 heightA,
               const char* signatureA);

// Reverses every row / the order of the rows, in place.
template <class T>
void mirrorX(T* pixelsA, int32 widthA, int32 heightA) {
  for (int32 y = 0; y < heightA; ++y) {
    std::reverse(pixelsA + int64(y) * widthA, pixelsA + int64(y + 1) * widthA);
  }
}

template <class T>
void mirrorY(T* pixelsA, int32 widthA, int32 heightA) {
  for (int32 y = 0; y < heightA / 2; ++y) {
    std::swap_ranges(pixelsA + int64(y) * widthA,
                     pixelsA + int64(y + 1) * widthA,
                     pixelsA + int64(heightA - 1 - y) * widthA);
  }
}

// Writes the destination pixels x0 <= u < x1, y0 <= v < y1 (inside the
// destination) from the source pixel (clamp(u - dx), clamp(v - dy)): the
// nearest source edge repeats outside the source. convA turns a source pixel
// into a destination pixel.
template <class D, class S, class Conv>
void copyClamped(D* dstA, int32 dstWidthA, int32 x0A, int32 y0A, int32 x1A,
                 int32 y1A, const S* srcA, int32 srcWidthA, int32 srcHeightA,
                 int64 dxA, int64 dyA, Conv convA) {
  for (int32 v = y0A; v < y1A; ++v) {
    int64 sy = std::min<int64>(std::max<int64>(v - dyA, 0), srcHeightA - 1);
    const S* row = srcA + sy * srcWidthA;
    D* out = dstA + int64(v) * dstWidthA;
    for (int32 u = x0A; u < x1A; ++u) {
      int64 sx = std::min<int64>(std::max<int64>(u - dxA, 0), srcWidthA - 1);
      out[u] = convA(row[sx]);
    }
  }
}

// The two taps and the weight of the right (lower) one for a position along
// an axis of nA samples: the left tap is trunc(p), the weight the fraction
// (p + 1) - trunc(p + 1), but past the last sample the last one is taken in
// full; a single sample is both taps.
struct Tap {
  int32 lo;
  int32 hi;
  float f;
};

inline Tap tap(float pA, int32 nA) {
  int32 i0 = static_cast<int32>(pA);
  int32 i1 = static_cast<int32>(pA + 1.0f);
  Tap t;
  t.f = i1 != i0 ? (pA + 1.0f) - static_cast<float>(i1) : 0.0f;
  t.lo = i0;
  if (!(i0 < nA - 1) && !(i1 < nA)) {
    t.f = 1.0f;
    t.lo = i0 - 1;
  }
  t.hi = t.lo + 1;
  if (nA == 1) t.lo = t.hi = 0;
  t.lo = std::min(std::max(t.lo, 0), nA - 1);
  t.hi = std::min(std::max(t.hi, 0), nA - 1);
  return t;
}

// Step along an axis of nA samples for mA outputs, in single precision.
inline float step(int32 mA, int32 nA) {
  float r = static_cast<float>(mA) / static_cast<float>(nA);
  if (r < 1.0f) return 1.0f / r;
  if (r > 1.0f) return static_cast<float>(nA - 1) / static_cast<float>(mA - 1);
  return 1.0f;
}

// Bilinear resampling of a W x H work image into w x h outputs, positions
// and weights in single precision; storeA truncates a float into an output
// pixel.
template <class D, class S, class Store>
void bilinear(const S* workA, int32 workWidthA, int32 workHeightA, D* outA,
              int32 widthA, int32 heightA, Store storeA) {
  const float sx = step(widthA, workWidthA), sy = step(heightA, workHeightA);
  float py = 0.0f;
  for (int32 i = 0; i < heightA; ++i, py += sy) {
    Tap ty = tap(py, workHeightA);
    const S* top = workA + int64(ty.lo) * workWidthA;
    const S* bottom = workA + int64(ty.hi) * workWidthA;
    float px = 0.0f;
    for (int32 j = 0; j < widthA; ++j, px += sx) {
      Tap tx = tap(px, workWidthA);
      float upper = static_cast<float>(top[tx.lo]) * (1.0f - tx.f) +
                    static_cast<float>(top[tx.hi]) * tx.f;
      float lower = static_cast<float>(bottom[tx.lo]) * (1.0f - tx.f) +
                    static_cast<float>(bottom[tx.hi]) * tx.f;
      outA[int64(i) * widthA + j] =
          storeA((1.0f - ty.f) * upper + ty.f * lower);
    }
  }
}

// Halves the columns of the work image while they are at least twice
// targetA, alternating between the work image and otherA as destinations so
// that the result ends in the work image; halveA(src, dst) makes one step.
// Returns the source columns the odd widths dropped (2^k for an odd width at
// step k).
template <class Image, class Halve>
int32 halveWidth(Image& workA, Image& otherA, int32 targetA, Halve halveA) {
  int32 cur = workA.widthE, rows = workA.heightE, dropped = 0, k = 0;
  while (cur >= 2 * targetA && cur >= 2) {
    int32 half = cur / 2;
    if (k % 2 == 0) {
      otherA.size(half, rows);
      halveA(workA, otherA);
    } else {
      workA.size(half, rows);
      halveA(otherA, workA);
    }
    if (cur % 2 != 0) dropped += int32(1) << std::min(k, 30);
    cur = half;
    ++k;
  }
  if (k % 2 != 0) workA = otherA;
  return dropped;
}

template <class Image, class Halve>
int32 halveHeight(Image& workA, Image& otherA, int32 targetA, Halve halveA) {
  int32 cur = workA.heightE, cols = workA.widthE, dropped = 0, k = 0;
  while (cur >= 2 * targetA && cur >= 2) {
    int32 half = cur / 2;
    if (k % 2 == 0) {
      otherA.size(cols, half);
      halveA(workA, otherA);
    } else {
      workA.size(cols, half);
      halveA(otherA, workA);
    }
    if (cur % 2 != 0) dropped += int32(1) << std::min(k, 30);
    cur = half;
    ++k;
  }
  if (k % 2 != 0) workA = otherA;
  return dropped;
}

// Index iA brought into 0 .. nA - 1 (nA > 0) for positions that one wrap did
// not bring inside.
inline int32 wrapIndex(int64 iA, int32 nA) {
  int64 r = iA % nA;
  return static_cast<int32>(r < 0 ? r + nA : r);
}

}  // namespace eim_geometry

#endif  // KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_
