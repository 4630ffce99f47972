#ifndef KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_
#define KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/Bytes.h"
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

// The head of the version-1.00 pixel-image forms after the class header:
// the version, then "width = w\n" and "height = h\n" in text streams, two
// int32 in binary ones.
void writeHead(esm_OutStream& outA, int32 widthA, int32 heightA);
// Reads that head (a newer version is refused against classIdA) and checks
// the size as checkSize does.
void readHead(esm_InStream& inA, const ebs_ClassId& classIdA,
              const char* signatureA, int32& widthA, int32& heightA);

// Pixels of a value type with its own text form ("[u = 1, v = 2]"): text
// rows with ", " between pixels and a newline after each row (a row of width
// 0 is an empty line); binary the raw bytes, row by row.
template <class T>
void writePixelRows(esm_OutStream& outA, const T* pixelsA, int32 widthA,
                    int32 heightA, const char* signatureA, bool rawA = true) {
  if (!outA.text() && !rawA) {
    for (int64 i = 0; i < int64(widthA) * heightA; ++i) pixelsA[i].write(outA);
    return;
  }
  if (!outA.text()) {
    egr_writeBytes(outA, pixelsA, int64(widthA) * heightA * int64(sizeof(T)),
                   signatureA);
    return;
  }
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      if (x > 0) outA.write(", ");
      pixelsA[int64(y) * widthA + x].write(outA);
    }
    esm_endl(outA);
  }
}

// Reads them into a list that grows with what the stream holds.
template <class T>
std::vector<T> readPixelRows(esm_InStream& inA, int32 widthA, int32 heightA,
                             const char* signatureA, bool rawA = true) {
  std::vector<T> pixels;
  if (!inA.text() && !rawA) {
    // Element by element: each read fails at the stream's end.
    for (int64 i = 0; i < int64(widthA) * heightA; ++i) {
      T value;
      value.read(inA);
      pixels.push_back(value);
    }
    return pixels;
  }
  if (!inA.text()) {
    std::vector<uint8> bytes = egr_readBytes(
        inA, int64(widthA) * heightA * int64(sizeof(T)), signatureA);
    pixels.resize(bytes.size() / sizeof(T));
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      if (x > 0) inA.check(",");
      T value;
      value.read(inA);
      pixels.push_back(value);
    }
  }
  return pixels;
}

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
// The conversion of a copy between images of one pixel type: the pixel
// itself (copyClamped copies such runs as blocks).
struct SameValue {
  template <class T>
  T operator()(const T& vA) const {
    return vA;
  }
};

template <class D, class S, class Conv>
void copyClamped(D* dstA, int32 dstWidthA, int32 x0A, int32 y0A, int32 x1A,
                 int32 y1A, const S* srcA, int32 srcWidthA, int32 srcHeightA,
                 int64 dxA, int64 dyA, Conv convA) {
  // Per row: the columns left of the source repeat its first pixel, those
  // right of it its last, and the run between reads the source row straight.
  const int64 inside0 = std::min<int64>(std::max<int64>(dxA, x0A), x1A);
  const int64 inside1 =
      std::max<int64>(std::min<int64>(srcWidthA + dxA, x1A), inside0);
  for (int32 v = y0A; v < y1A; ++v) {
    int64 sy = std::min<int64>(std::max<int64>(v - dyA, 0), srcHeightA - 1);
    const S* row = srcA + sy * srcWidthA;
    D* out = dstA + int64(v) * dstWidthA;
    if (x0A < inside0) {
      const D first = convA(row[0]);
      for (int64 u = x0A; u < inside0; ++u) out[u] = first;
    }
    const S* in = row - dxA;
    if constexpr (std::is_same<Conv, SameValue>::value &&
                  std::is_same<D, S>::value) {
      if (inside1 > inside0) {
        std::memcpy(out + inside0, in + inside0,
                    static_cast<size_t>(inside1 - inside0) * sizeof(D));
      }
    } else {
      for (int64 u = inside0; u < inside1; ++u) out[u] = convA(in[u]);
    }
    if (inside1 < x1A) {
      const D last = convA(row[srcWidthA - 1]);
      for (int64 u = inside1; u < x1A; ++u) out[u] = last;
    }
  }
}

// Where a section of rectangle sectionA placed at (x, y) lands in a
// destination of widthA x heightA: false when it shares no column or no row
// with it (a placement starting exactly at the right or bottom edge shares
// and writes nothing); else the clipped rectangle and the offset from
// destination to source positions.
struct Placement {
  int32 x0, y0, x1, y1;
  int64 dx, dy;
};
inline bool place(int32 xA, int32 yA, const ets_IntRect& sectionA,
                  int32 widthA, int32 heightA, Placement& placementA) {
  const int64 w = int64(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE;
  const int64 h = int64(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE;
  const int64 x = xA, y = yA;
  if ((x < 0 && x + w <= 0) || (x > widthA && x + w - 1 > widthA) ||
      (y < 0 && y + h <= 0) || (y > heightA && y + h - 1 > heightA)) {
    return false;
  }
  placementA.x0 = static_cast<int32>(std::max<int64>(x, 0));
  placementA.x1 = static_cast<int32>(std::min<int64>(x + w, widthA));
  placementA.y0 = static_cast<int32>(std::max<int64>(y, 0));
  placementA.y1 = static_cast<int32>(std::min<int64>(y + h, heightA));
  placementA.dx = x - sectionA.vecMinE.xE;
  placementA.dy = y - sectionA.vecMinE.yE;
  return true;
}

// The size a section copy gives its destination; ert_RangeError for a
// rectangle whose max lies below its min or that holds more than int32
// pixels.
inline void sectionSize(const ets_IntRect& sectionA, const char* signatureA,
                        int32& widthA, int32& heightA) {
  const int64 w = int64(sectionA.vecMaxE.xE) - sectionA.vecMinE.xE;
  const int64 h = int64(sectionA.vecMaxE.yE) - sectionA.vecMinE.yE;
  if (w < 0 || h < 0 || w * h > 0x7fffffff) {
    throw ert_RangeError("%s: invalid section of %lld x %lld pixels",
                         signatureA, static_cast<long long>(w),
                         static_cast<long long>(h));
  }
  widthA = static_cast<int32>(w);
  heightA = static_cast<int32>(h);
}

// The section copy of the pixel images: refuses the image as its own
// source, sizes it to the section and places the section at (0, 0).
template <class ImageT>
void copySection(ImageT& dstA, const eim_Image& imageA, const ets_IntRect& sectionA,
                 const char* signatureA) {
  if (&imageA == &dstA) {
    throw ert_Error("%s: destination and source is the same image", signatureA);
  }
  int32 w, h;
  sectionSize(sectionA, signatureA, w, h);
  dstA.size(w, h);
  dstA.copy(0, 0, imageA, sectionA);
}

// The start of a placed section copy: false when there is nothing to copy
// (an empty source, or a section that misses the destination). Refuses the
// destination as its own source. A missed destination throws missTextA in
// the float and complex images; the abs-phase and colour images only warn
// (warnOnMissA).
inline bool placeSource(const eim_Image& dstA, int32 widthA, int32 heightA, int32 xA,
                        int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA,
                        const char* signatureA, const char* missTextA, bool warnOnMissA,
                        Placement& placementA) {
  if (imageA.size() == 0) return false;
  if (&imageA == &dstA) {
    throw ert_Error("%s: destination and source is the same image", signatureA);
  }
  if (place(xA, yA, sectionA, widthA, heightA, placementA)) return true;
  if (!warnOnMissA) throw ert_Error("%s", missTextA);
  ert_warning("%s", missTextA);
  return false;
}

// The bitmap case of the grey and colour images' object assignment: true
// when objectA is a bitmap object and dstA now holds its pixels.
template <class ImageT>
bool assignBitmapObj(ImageT& dstA, const ebs_Object& objectA) {
  if (!objectA.is(egr_BITMAP_OBJ_ID)) return false;
  auto* bitmap = dynamic_cast<const egr_BitmapObj*>(&objectA);
  if (bitmap == nullptr) return false;
  dstA.operator=(static_cast<const egr_Bitmap&>(*bitmap));
  return true;
}

// Painting at another size: a rescaled copy painted at (x, y); an empty
// image paints nothing.
template <class ImageT, class GraphicsT>
void paintScaled(const ImageT& imageA, const GraphicsT& graphicsA, int32 xA, int32 yA,
                 int32 widthA, int32 heightA) {
  if (imageA.size() == 0) return;
  ImageT scaled;
  scaled.rescale(imageA, widthA, heightA);
  scaled.paint(graphicsA, xA, yA);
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

// One output row of the bilinear resampling: outA[j] = storeA((1 - fyA) *
// upperA[j] + fyA * lowerA[j]) for j < nA, with upperA and lowerA the two
// source rows already blended along x.
template <class D, class Store>
void blendRows(const float* upperA, const float* lowerA, float fyA, int32 nA,
               D* outA, Store storeA) {
  for (int32 j = 0; j < nA; ++j) {
    outA[j] = storeA((1.0f - fyA) * upperA[j] + fyA * lowerA[j]);
  }
}

// A source row blended along x at the column taps tapsA: outA[j] =
// inA[lo] * (1 - f) + inA[hi] * f.
template <class S>
void blendAlongX(const S* inA, const Tap* tapsA, int32 nA, float* outA) {
  for (int32 j = 0; j < nA; ++j) {
    const Tap& t = tapsA[j];
    outA[j] = static_cast<float>(inA[t.lo]) * (1.0f - t.f) +
              static_cast<float>(inA[t.hi]) * t.f;
  }
}

// What the bilinear resampling finds once per call about its nA output
// columns over a row of workWidthA samples, stepping sxA.
struct Columns {
  std::vector<Tap> taps;
  std::vector<float> weights;  // 1 - f of every column, then every f
  // Per group of 8 columns: whether both taps of all 8 lie within the 16
  // samples from the group's first left tap (and those 16 inside the row),
  // and then 16 byte indices of the left taps into them and 16 of the right
  // (the last 8 of each unused).
  std::vector<uint8> windowed;
  std::vector<uint8> shuffles;

  Columns(int32 nA, int32 workWidthA, float sxA)
      : taps(static_cast<size_t>(nA)),
        weights(2 * static_cast<size_t>(nA)),
        windowed(static_cast<size_t>(nA / 8)),
        shuffles(32 * static_cast<size_t>(nA / 8), 0x80) {
    float px = 0.0f;
    for (int32 j = 0; j < nA; ++j, px += sxA) {
      taps[j] = tap(px, workWidthA);
      weights[j] = 1.0f - taps[j].f;
      weights[nA + j] = taps[j].f;
    }
    for (int32 g = 0; g < nA / 8; ++g) {
      const int32 base = taps[8 * g].lo;
      bool ok = int64(base) + 16 <= workWidthA;
      for (int32 k = 0; k < 8; ++k) {
        const int32 lo = taps[8 * g + k].lo - base, hi = taps[8 * g + k].hi - base;
        ok = ok && lo >= 0 && lo < 16 && hi >= 0 && hi < 16;
        shuffles[32 * g + k] = static_cast<uint8>(lo & 15);
        shuffles[32 * g + 16 + k] = static_cast<uint8>(hi & 15);
      }
      windowed[g] = ok ? 1 : 0;
    }
  }
};

// The byte rows' blend along x; eight at a time at the AVX2 level.
void blendBytesAlongX(const unsigned char* inA, const Columns& columnsA,
                      int32 nA, float* outA);

// The byte images' row blend, each value truncated to its low byte; eight
// at a time at the AVX2 level.
void blendRowsToBytes(const float* upperA, const float* lowerA, float fyA,
                      int32 nA, unsigned char* outA);

// Bilinear resampling of a W x H work image into w x h outputs, positions
// and weights in single precision; storeA truncates a float into an output
// pixel. The column taps are the same on every row, so they are found once;
// each source row is blended along x once for the outputs that use it (the
// same products and sums as blending every output from its four pixels).
// blendXA blends a source row along x at the columns (as blendAlongX),
// blendA makes an output row from two such rows.
template <class D, class S, class Store, class BlendX, class Blend>
void bilinear(const S* workA, int32 workWidthA, int32 workHeightA, D* outA,
              int32 widthA, int32 heightA, Store storeA, BlendX blendXA,
              Blend blendA) {
  const float sx = step(widthA, workWidthA), sy = step(heightA, workHeightA);
  const Columns columns(widthA, workWidthA, sx);
  // Two source rows blended along x, with the row each holds.
  std::vector<float> blended(2 * static_cast<size_t>(widthA));
  int32 held[2] = {-1, -1};
  auto row = [&](int32 rA, int32 keepA) -> const float* {
    for (int32 k = 0; k < 2; ++k) {
      if (held[k] == rA) return blended.data() + int64(k) * widthA;
    }
    const int32 k = held[0] == keepA ? 1 : 0;
    float* out = blended.data() + int64(k) * widthA;
    blendXA(workA + int64(rA) * workWidthA, columns, widthA, out);
    held[k] = rA;
    return out;
  };
  float py = 0.0f;
  for (int32 i = 0; i < heightA; ++i, py += sy) {
    Tap ty = tap(py, workHeightA);
    const float* upper = row(ty.lo, ty.hi);
    const float* lower = row(ty.hi, ty.lo);
    blendA(upper, lower, ty.f, widthA, outA + int64(i) * widthA, storeA);
  }
}

template <class D, class S, class Store>
void bilinear(const S* workA, int32 workWidthA, int32 workHeightA, D* outA,
              int32 widthA, int32 heightA, Store storeA) {
  bilinear(workA, workWidthA, workHeightA, outA, widthA, heightA, storeA,
           [](const S* inA, const Columns& cA, int32 nA, float* oA) {
             blendAlongX(inA, cA.taps.data(), nA, oA);
           },
           [](const float* uA, const float* lA, float fA, int32 nA, D* oA,
              Store sA) { blendRows(uA, lA, fA, nA, oA, sA); });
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

// The section rescale of the scalar images: a zero section gives a zero
// image of the target size, a zero side an empty image; otherwise the section
// is copied into workA, halved while at least twice the target (the dropped
// odd columns and rows come off the returned section), then copied or
// resampled bilinearly into dstA, storeA truncating each float.
template <class Image, class Store>
ets_IntRect rescaleSection(Image& dstA, Image& workA, const eim_Image& imageA,
                           const ets_IntRect& sectionA, int32 widthA,
                           int32 heightA, const char* classA, Store storeA) {
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError(
        "ets_IntRect %s::rescale( const eim_Image&, const ets_IntRect&, "
        "int32, int32 ): negative size %i x %i",
        classA, widthA, heightA);
  }
  if (ets_zero(sectionA)) {
    dstA.size(widthA, heightA);
    dstA.init(0);
    return sectionA;
  }
  if (widthA == 0 || heightA == 0) {
    dstA.size(0, 0);
    return sectionA;
  }
  workA.copy(imageA, sectionA);
  ets_IntRect result = sectionA;
  if (widthA < workA.widthE) result.vecMaxE.xE -= dstA.sampleWidthDown(widthA);
  if (heightA < workA.heightE) {
    result.vecMaxE.yE -= dstA.sampleHeightDown(heightA);
  }
  if (workA.widthE == widthA && workA.heightE == heightA) {
    dstA = static_cast<const eim_Image&>(workA);
    return result;
  }
  dstA.size(widthA, heightA);
  bilinear(workA.arrPtrE, workA.widthE, workA.heightE, dstA.arrPtrE, widthA,
           heightA, storeA);
  return result;
}

// Index iA brought into 0 .. nA - 1 (nA > 0) for positions that one wrap did
// not bring inside.
inline int32 wrapIndex(int64 iA, int32 nA) {
  int64 r = iA % nA;
  return static_cast<int32>(r < 0 ? r + nA : r);
}

// The taps of a periodic rotation by angleA about (cxA, cyA) of a wA x hA
// image (both > 0): for each target pixel (i, j), row by row, visitA gets the
// target index i * wA + j, the source rows' offsets (row * wA) and columns of
// the four taps, and the weights fx, fy of the second column and row. Every
// rotating image class shares this walk; each blends the taps its own way.
template <class Visit>
void forEachPeriodicRotationTap(int32 wA, int32 hA, float angleA, int32 cxA,
                                int32 cyA, Visit visitA) {
  const float s = std::sin(angleA), c = std::cos(angleA);
  const float a = s * cyA + (1.0f - c) * cxA;
  const float b = (1.0f - c) * cyA - cxA * s;
  for (int32 i = 0; i < hA; ++i) {
    const float rx = a - s * i, ry = i * c + b;
    for (int32 j = 0; j < wA; ++j) {
      float X = c * j + rx, Y = j * s + ry;
      if (X < 0) X += wA;
      if (Y < 0) Y += hA;
      int64 ix = static_cast<int64>(X), iy = static_cast<int64>(Y);
      const float fx = X - ix, fy = Y - iy;
      if (ix >= wA) ix -= wA;
      if (iy >= hA) iy -= hA;
      int64 ix1 = ix + 1, iy1 = iy + 1;
      if (ix1 >= wA) ix1 -= wA;
      if (iy1 >= hA) iy1 -= hA;
      // Positions one wrap did not bring inside are read periodically too.
      visitA(int64(i) * wA + j, int64(wrapIndex(iy, hA)) * wA,
             int64(wrapIndex(iy1, hA)) * wA, wrapIndex(ix, wA),
             wrapIndex(ix1, wA), fx, fy);
    }
  }
}

// The nearest integer to vA in the current rounding mode (ties to even by
// default), as std::nearbyint gives it, for values within int32: one
// conversion instruction on x86-64 instead of a library call.
inline int32 roundToInt(float vA) {
#if defined(__x86_64__)
  return _mm_cvtss_si32(_mm_set_ss(vA));
#else
  return static_cast<int32>(std::nearbyint(vA));
#endif
}

// The warps' sampling at a source point (sx, sy), edges repeated at any
// distance: the taps are the nearest integers (ties to even) to
// s - 0.49999, the difference taken in double and rounded to float, and the
// blend is formed in single precision; FinishA turns it into a pixel (the
// byte images round it, ties to even; float images keep it). One channel of
// pixels strideA elements apart.
template <class P, class Finish>
class WarpSamplerT {
 public:
  WarpSamplerT(const P* pixelsA, int32 strideA, int32 widthA, int32 heightA,
               Finish finishA = Finish())
      : pE(pixelsA), sE(strideA), wE(widthA), hE(heightA), finishE(finishA) {}

#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  inline auto at(float sxA, float syA) const {
    const int32 ix = index(sxA, wE), iy = index(syA, hE);
    const float fx = sxA - ix, fy = syA - iy;
    if (iy < 0 || iy >= hE - 1) {
      const int64 row = iy < 0 ? 0 : int64(hE - 1) * wE;
      if (ix < 0) return finishE(p(row));
      if (ix >= wE - 1) return finishE(p(row + wE - 1));
      return finishE((1.0f - fx) * p(row + ix) + fx * p(row + ix + 1));
    }
    const int64 r0 = int64(iy) * wE, r1 = r0 + wE;
    if (ix < 0) return finishE((1.0f - fy) * p(r0) + fy * p(r1));
    if (ix >= wE - 1) {
      return finishE((1.0f - fy) * p(r0 + wE - 1) + fy * p(r1 + wE - 1));
    }
    return finishE((1.0f - fy) * ((1.0f - fx) * p(r0 + ix) + fx * p(r0 + ix + 1)) +
                   fy * ((1.0f - fx) * p(r1 + ix) + fx * p(r1 + ix + 1)));
  }

 private:
  float p(int64 iA) const { return static_cast<float>(pE[iA * sE]); }
  // Points far outside (and NaN) are held just outside, where the edge
  // rules give the same pixels.
  static int32 index(float sA, int32 nA) {
    float t = static_cast<float>(static_cast<double>(sA) - 0.49999);
    if (!(t > -2.0f)) return -1;
    if (t > static_cast<float>(nA) + 1.0f) return nA;
    return roundToInt(t);
  }
  const P* pE;
  int32 sE, wE, hE;
  Finish finishE;
};

// Rounds a blend to the nearest byte, ties to even.
struct RoundToByte {
  unsigned char operator()(float vA) const {
    return static_cast<unsigned char>(roundToInt(vA));
  }
};
struct KeepFloat {
  float operator()(float vA) const { return vA; }
};
typedef WarpSamplerT<unsigned char, RoundToByte> WarpSampler;

// Eight running sums side by side: outA[r * nA + x] is startA[r] after x
// additions of stepA, each row's sums in their own order (r < 8, x < nA).
// At the AVX2 level eight columns of all eight rows a step.
void stepRows8(const float* startA, float stepA, int32 nA, float* outA);

// A row of a byte image's warp: outA[i] = samplerA.at(sxA[i], syA[i]) for
// i < nA, from the wA x hA pixels pA (stride wA) that samplerA reads. At the
// AVX2 level eight interior points go at once, the same arithmetic in the
// same order; points near an edge go through the sampler.
void warpRow(const WarpSampler& samplerA, const unsigned char* pA, int32 wA,
             int32 hA, const float* sxA, const float* syA, int32 nA,
             unsigned char* outA);

// The inverse warp through a vector map, for the grey and float images
// (each with its own sampler): dstA becomes widthA x heightA and pixel
// (x, y) the source sampled at map(x, y); an empty source gives zeros.
template <class SamplerT, class ImageT, class MapT>
void warpThroughMap(ImageT& dstA, const ImageT& srcA, const MapT& mapA, int32 widthA,
                    int32 heightA) {
  dstA.size(widthA, heightA);
  if (srcA.widthE == 0 || srcA.heightE == 0) {
    dstA.init(0);
    return;
  }
  SamplerT sampler(srcA.arrPtrE, 1, srcA.widthE, srcA.heightE);
  ets_Float2DVec point;
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      mapA.map(ets_Float2DVec(static_cast<float>(x), static_cast<float>(y)), point);
      dstA.arrPtrE[int64(y) * widthA + x] = sampler.at(point.xE, point.yE);
    }
  }
}

}  // namespace eim_geometry

#endif  // KERNEL_COMMON_SRC_IMAGE_GEOMETRY_H_
