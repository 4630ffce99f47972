/*
 * Resamples byte images through the inverse of an affine map, and adds helpers for halving images,
 * crop rectangles and Gaussian kernels. The public warps are thin front ends that choose pixel
 * type, scratch array and sampling mode, then meet in the template warp(), which does the work for
 * 1, 2 or 3 channels. There the limits and the inverse are checked first, then a working image is
 * chosen (the source, a copy of it, or a repeatedly halved region), and then the destination is
 * resized and filled. That order lets a refused call leave the destination as it was and lets an
 * image be warped into itself. Positions are 16.16 fixed point held in 64 bits.
 */
#include "Kernel/common/src/Image/Functions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// These texts open the error messages raised below, and the tests compare some of them in full, so
// a changed character here changes visible behaviour.
const char* const kGreyInterpSig =
    "void eim_filterWarpInterpolation( eim_ByteImage& dstImageA, const "
    "eim_ByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, "
    "int32 heightA, ebs_ByteArr& bufA, float scaleThresholdA, bool "
    "coordAdjustA )";
const char* const kRgbInterpSig =
    "void eim_filterWarpInterpolation( eim_RGBByteImage& dstImageA, const "
    "eim_RGBByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, "
    "int32 heightA, ebs_ByteArr& bufA, float scaleThresholdA, bool "
    "coordAdjustA )";
const char* const kUvInterpSig =
    "void eim_filterWarpInterpolation( eim_UVByteImage& dstImageA, const "
    "eim_UVByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, "
    "int32 heightA, ebs_ByteArr& bufA, float scaleThresholdA, bool "
    "coordAdjustA )";
const char* const kGreyReplSig =
    "void eim_filterWarpPixelReplication( eim_ByteImage& dstImageA, const "
    "eim_ByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, "
    "int32 heightA, ebs_ByteArr& bufA, float scaleThresholdA )";
const char* const kRgbReplSig =
    "void eim_filterWarpPixelReplication( eim_RGBByteImage& dstImageA, const "
    "eim_RGBByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, "
    "int32 heightA, ebs_ByteArr& bufA, float scaleThresholdA )";
const char* const kLcFrontSig =
    "void eim_filterWarp( eim_SegmLCByteImage& dstImageA, .... )";
const char* const kUvFrontSig =
    "void eim_filterWarp( eim_UVByteImage& dstImageA, .... )";

// Largest side accepted, 32768 itself included. Fixed-point coefficients are at most 2^31 in size,
// so a coefficient times a coordinate stays within 2^46 and position sums cannot overflow int64.
const int32 kMaxSide = 32768;

// 2x2 rounded means of cA interleaved byte channels.
void downscaleBytes(uint8* dstA, const uint8* srcA, uint32 rowLengthA,
                    uint32 widthA, uint32 heightA, int32 cA) {
  // Halving rounds down, so an odd last column or row is left out: 5 x 3 becomes 2 x 1.
  const uint32 w = widthA >> 1, h = heightA >> 1;
  // rowLengthA counts pixels, and this turns it into bytes. It may exceed widthA, which lets a
  // caller halve a region inside a larger image.
  const size_t row = size_t(rowLengthA) * cA;
  for (uint32 j = 0; j < h; ++j) {
    const uint8* s0 = srcA + 2 * j * row;
    const uint8* s1 = s0 + row;
    // Output rows are packed at w pixels. As long as rowLengthA is at least widthA, the write
    // position never passes a byte still to be read, so dstA may equal srcA; this needs the rows,
    // columns and channels to run upward.
    uint8* d = dstA + size_t(j) * w * cA;
    for (uint32 i = 0; i < w; ++i) {
      for (int32 k = 0; k < cA; ++k) {
        // a is channel k of the left pixel of the pair, b the same channel of its right neighbour.
        const size_t a = size_t(2 * i) * cA + k, b = a + cA;
        // Adding 2 before the shift rounds to nearest: 1, 2, 2, 2 give (7 + 2) >> 2 = 2. The sum
        // is at most 1022, computed as int.
        d[size_t(i) * cA + k] =
            static_cast<uint8>((s0[a] + s0[b] + s1[a] + s1[b] + 2) >> 2);
      }
    }
  }
}

// value * 65536 + 0.5 truncated, in single precision; refused when not
// finite or beyond int32.
int64 fixedPoint(float valueA, const char* sigA) {
  // For example 0.5 becomes 32768.5 and then 32768. The test's reference does the same
  // single-precision arithmetic, so computing this in double could break the exact comparison.
  const float v = valueA * 65536.0f + 0.5f;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // Converting an out-of-range float to int32 would be undefined. The upper bound is exclusive
  // because 2^31 does not fit int32.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) {
    throw ert_RangeError(
        "%s:\ninverse transform coefficient %g is not finite or beyond the "
        "16.16 range",
        sigA, static_cast<double>(valueA));
  }
  return static_cast<int32>(v);
}

// The working image the sampling reads: cA byte channels a pixel.
struct Work {
  // Borrowed, not owned: points into the source image or the scratch array, so neither may be
  // resized while sampling runs.
  const uint8* p;
  int64 w, h;
};

// Bilinear sampling at a 16.16 position, edges held (per channel k).
inline uint32 interpolate(const Work& wA, int32 cA, int32 kA, int64 xA,
                          int64 yA) {
  // The shift rounds toward minus infinity and the mask gives the matching non-negative fraction:
  // -0.25 (-16384) splits into pixel -1 and fraction 49152, or 0.75.
  const int64 ix = xA >> 16, iy = yA >> 16;
  const uint32 fx = uint32(xA & 0xffff), fy = uint32(yA & 0xffff);
  auto p = [&](int64 x, int64 y) {
    return uint32(wA.p[(y * wA.w + x) * cA + kA]);
  };
  // The last column counts as the end because it has no right neighbour to blend with. In an image
  // one pixel wide every non-negative x is therefore at the end.
  const bool xNeg = xA < 0, xEnd = !xNeg && ix >= wA.w - 1;
  if (yA >= 0 && iy < wA.h - 1) {
    if (!xNeg && !xEnd) {
      // The horizontal blend keeps 4 fraction bits, so that the vertical one still fits 32 bits:
      // at most 4080 * 65536 plus the rounding term. Values 10 and 20 at fraction 0.5 give 985088
      // >> 12 = 240, which is 15 * 16.
      const uint32 top = (p(ix, iy) * (65536 - fx) + p(ix + 1, iy) * fx + 2048) >> 12;
      const uint32 bottom =
          (p(ix, iy + 1) * (65536 - fx) + p(ix + 1, iy + 1) * fx + 2048) >> 12;
      // Removes the remaining 16 weight bits and 4 fraction bits, with half of 2^20 added for
      // rounding.
      return (top * (65536 - fy) + bottom * fy + 524288) >> 20;
    }
    // Left or right of the image but between two rows: the edge column stands in for both
    // neighbours, so one vertical blend is enough.
    const int64 col = xNeg ? 0 : wA.w - 1;
    return (p(col, iy) * (65536 - fy) + p(col, iy + 1) * fy + 32768) >> 16;
  }
  // Above the image, or at or below the last row, a single row is held. At the corners this leaves
  // one pixel, otherwise a horizontal blend.
  const int64 row = yA < 0 ? 0 : wA.h - 1;
  if (xNeg) return p(0, row);
  if (xEnd) return p(wA.w - 1, row);
  return (p(ix, row) * (65536 - fx) + p(ix + 1, row) * fx + 32768) >> 16;
}

// True when the pixel at the position and its right and lower neighbours all exist, which is what
// the unchecked sampling loop in warp() needs.
inline bool interior(const Work& wA, int64 xA, int64 yA) {
  return xA >= 0 && yA >= 0 && (xA >> 16) < wA.w - 1 && (yA >> 16) < wA.h - 1;
}

// Nearest pixel, half up, clamped.
inline int64 nearest(int64 vA, int64 nA) {
  // Counts half pixels, then rounds: 1.5 is 98304, >> 15 gives 3, and (3 + 1) >> 1 is 2. The clamp
  // needs nA to be at least 1, otherwise the result would be -1.
  return std::min(std::max(((vA >> 15) + 1) >> 1, int64(0)), nA - 1);
}

// The warp for pixels of cA byte channels (grey 1, chroma 2, colour 3).
template <class Plane, class Buf>
void warp(Plane& dstA, const Plane& srcA, const ets_Float2DAlt& altA,
          int32 widthA, int32 heightA, Buf& bufA, float thresholdA,
          bool interpolationA, bool adjustA, const char* sigA) {
  typedef typename Plane::Pixel P;
  // The pixel size in bytes doubles as the channel count, so Plane::Pixel must consist of packed
  // byte channels and nothing else.
  const int32 c = sizeof(P);
  // The scratch array's element need not be a pixel: two-byte chroma goes into the same array type
  // as grey. Sizes are therefore worked out in bytes and divided by this.
  const int32 perElement = sizeof(bufA.arrPtrE[0]);
  const int32 sw = srcA.widthE, sh = srcA.heightE;
  if (sw > kMaxSide) {
    throw ert_Error("%s:\nsrcImageA.width() (%i) > 32768", sigA, sw);
  }
  if (sh > kMaxSide) {
    throw ert_Error("%s:\nsrcImageA.height() (%i) > 32768", sigA, sh);
  }
  if (widthA > kMaxSide) throw ert_Error("%s:\nwidthA (%i) > 32768", sigA, widthA);
  if (heightA > kMaxSide) {
    throw ert_Error("%s:\nheightA (%i) > 32768", sigA, heightA);
  }
  // Negative sizes have to be stopped here, since the code below resizes the destination and loops
  // by these values.
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError("%s:\nnegative size %i x %i", sigA, widthA, heightA);
  }
  const ets_Float2DMat& m = altA.matE;
  // An empty source or a matrix without an inverse is not an error: the result is a zeroed image
  // of the requested size. A NaN determinant is not equal to 0 and goes on to fixedPoint(), which
  // refuses NaN coefficients.
  if (sw == 0 || sh == 0 || m.det() == 0.0f) {
    dstA.size(widthA, heightA);
    if (dstA.size() > 0) {
      std::memset(static_cast<void*>(dstA.pixels()), 0, size_t(dstA.size()) * c);
    }
    return;
  }
  // Working backwards from destination to source gives each destination pixel exactly one value,
  // without holes or overlaps.
  const ets_Float2DAlt inv = altA.inverted();
  // All six conversions come before the destination or bufA is touched, so a coefficient that is
  // refused leaves both unchanged.
  int64 fa = fixedPoint(inv.matE.m00E, sigA), fb = fixedPoint(inv.matE.m01E, sigA);
  int64 fc = fixedPoint(inv.matE.m10E, sigA), fd = fixedPoint(inv.matE.m11E, sigA);
  int64 ftx = fixedPoint(inv.vecE.xE, sigA), fty = fixedPoint(inv.vecE.yE, sigA);
  if (interpolationA && adjustA) {
    // Makes the map join pixel centres instead of corners, by adding half a step less half a
    // pixel. For the identity (65536 - 65535) >> 1 is 0, so nothing moves; for 2:1 shrinking
    // (131072 - 65535) >> 1 is 32768, half a source pixel.
    ftx += (fa + fb - 65535) >> 1;
    fty += (fc + fd - 65535) >> 1;
  }
  // Pre-scaling: halve while one destination step covers more than the
  // threshold in source pixels.
  int32 l = 0;
  // The source region to be halved: its corner and size in whole source pixels. Used when l ends
  // above 0.
  int64 x0 = 0, y0 = 0, rw = 0, rh = 0;
  if (thresholdA > 0.0f) {
    const float t = 65536.0f * thresholdA;
    const uint64 s = uint32(t >= 9.2e18f ? INT64_MAX : static_cast<int64>(t));
    // fa and fc are the source movement for one step in x, fb and fd for one step in y. The
    // smaller of the two steps decides, so an image squeezed along one axis is not blurred along
    // the other. Shrinking by 4 at threshold 1 compares 262144, 131072 and 65536 with 65536 and
    // settles on l = 2.
    const uint64 step = uint64(std::min(std::max(std::llabs(fa), std::llabs(fc)),
                                        std::max(std::llabs(fb), std::llabs(fd))));
    while ((step >> l) > s) ++l;
    while (l > 0 && (sw >> l) < 2) --l;
    while (l > 0 && (sh >> l) < 2) --l;
    // The loops above have already lowered l until both halved sides keep at least 2 pixels; a
    // 3-pixel side allows no halving because 3 >> 1 is 1.
    if (l > 0) {
      // An affine map takes the destination rectangle to a parallelogram, whose extremes lie at
      // its corners, so four points bound every position sampled.
      int64 minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
      for (int64 cy : {int64(0), int64(heightA)}) {
        for (int64 cx : {int64(0), int64(widthA)}) {
          const int64 px = fa * cx + fb * cy + ftx, py = fc * cx + fd * cy + fty;
          minX = std::min(minX, px);
          maxX = std::max(maxX, px);
          minY = std::min(minY, py);
          maxY = std::max(maxY, py);
        }
      }
      // Clamped at both ends: a region wholly beyond the source starts at sw and gets width 0.
      x0 = std::min<int64>(std::max<int64>(minX >> 16, 0), sw);
      y0 = std::min<int64>(std::max<int64>(minY >> 16, 0), sh);
      // The 2 extra pixels leave room for the right-hand neighbour. The floor of -2 makes the end
      // at least 0, so rw cannot go negative. With an empty region the loops below bring l to 0
      // and no halving takes place.
      rw = std::min<int64>(std::max<int64>(maxX >> 16, -2) + 2, sw) - x0;
      rh = std::min<int64>(std::max<int64>(maxY >> 16, -2) + 2, sh) - y0;
      while (l > 0 && (rw >> l) < 2) --l;
      while (l > 0 && (rh >> l) < 2) --l;
    }
  }
  Work work;
  if (l > 0) {
    // Sized for the first halving, the largest; later ones shrink in place. With the side limit it
    // needs at most 16384 * 16384 * 3 = 805306368 bytes, which fits int32.
    bufA.size(int32((rw >> 1) * (rh >> 1) * c / perElement), false);
    uint8* b = reinterpret_cast<uint8*>(bufA.arrPtrE);
    const uint8* s = reinterpret_cast<const uint8*>(srcA.pixels());
    // The first pass reads straight out of the source, so its row length is the full source width
    // although only rw pixels of each row are used.
    downscaleBytes(b, s + (y0 * sw + x0) * c, uint32(sw), uint32(rw),
                   uint32(rh), c);
    int64 cw = rw >> 1, ch = rh >> 1;
    for (int32 i = 1; i < l; ++i) {
      // From the second pass on the rows are packed, so row length and width are both cw, and the
      // buffer is source and destination at once.
      downscaleBytes(b, b, uint32(cw), uint32(cw), uint32(ch), c);
      cw >>= 1;
      ch >>= 1;
    }
    // Halving i times with rounding down equals one shift by i, so these sizes agree with cw and
    // ch after the loop.
    work = Work{b, rw >> l, rh >> l};
    // One pixel of the working image spans 2^l source pixels, so steps and offsets shrink by the
    // same factor.
    fa >>= l;
    fb >>= l;
    fc >>= l;
    fd >>= l;
    // The offset is first made relative to the region's corner, then scaled. With offset 10.0, x0
    // = 8 and l = 1 it becomes (655360 - 524288) >> 1 = 65536, or 1.0.
    ftx = (ftx - x0 * 65536) >> l;
    fty = (fty - y0 * 65536) >> l;
  } else if (&dstA == &srcA || dstA.pixels() == srcA.pixels()) {
    // Without halving the samples would be read from the very pixels being overwritten, so the
    // source is copied first. The halving branch needs no such copy because it already reads from
    // bufA.
    const int64 elements = int64(srcA.size()) * c / perElement;
    // The element count is passed as int32. With one-byte elements, 32768 x 32768 chroma pixels
    // need 2147483648 of them, one too many. The throw still comes before the destination is
    // changed.
    if (elements > 0x7fffffff) {
      throw ert_RangeError("%s:\nsource of %lld bytes too large to copy", sigA,
                           static_cast<long long>(elements * perElement));
    }
    bufA.size(int32(elements), false);
    std::memcpy(bufA.arrPtrE, srcA.pixels(), size_t(srcA.size()) * c);
    work = Work{reinterpret_cast<const uint8*>(bufA.arrPtrE), sw, sh};
  } else {
    work = Work{reinterpret_cast<const uint8*>(srcA.pixels()), sw, sh};
  }
  // Must stay below the choice of working image: when the destination is the source, resizing it
  // earlier would lose the pixels to be read.
  dstA.size(widthA, heightA);
  uint8* d = reinterpret_cast<uint8*>(dstA.pixels());
  if (widthA == 0 || heightA == 0) return;
  const int64 lastX = widthA - 1, lastY = heightA - 1;
  if (interpolationA) {
    // The positions form a linear grid and the interior is a rectangle, so if the four corner
    // samples lie inside, all samples do. The loop can then leave out the edge tests for the whole
    // image.
    bool inside = true;
    for (int64 cy : {int64(0), lastY}) {
      for (int64 cx : {int64(0), lastX}) {
        inside = inside && interior(work, fa * cx + fb * cy + ftx,
                                    fc * cx + fd * cy + fty);
      }
    }
    for (int64 y = 0; y < heightA; ++y) {
      // Each row starts from its own product and then advances by addition. In integers both give
      // the same value, so no error builds up along a row.
      int64 px = fb * y + ftx, py = fd * y + fty;
      uint8* out = d + y * widthA * c;
      for (int64 x = 0; x < widthA; ++x, px += fa, py += fc, out += c) {
        if (inside) {
          const int64 ix = px >> 16, iy = py >> 16;
          const uint32 fx = uint32(px & 0xffff), fy = uint32(py & 0xffff);
          // r0 and r1 address the upper and lower pixel pair; the right-hand pixel of each is c
          // bytes further on.
          const uint8* r0 = work.p + (iy * work.w + ix) * c;
          const uint8* r1 = r0 + work.w * c;
          for (int32 k = 0; k < c; ++k) {
            const uint32 top = (r0[k] * (65536 - fx) + r0[k + c] * fx + 2048) >> 12;
            const uint32 bottom =
                (r1[k] * (65536 - fx) + r1[k + c] * fx + 2048) >> 12;
            // Same shifts and rounding as interpolate(). They must stay identical, or a pixel's
            // value would depend on whether some other part of the warp touches an edge.
            out[k] = uint8((top * (65536 - fy) + bottom * fy + 524288) >> 20);
          }
        } else {
          for (int32 k = 0; k < c; ++k) {
            out[k] = uint8(interpolate(work, c, k, px, py));
          }
        }
      }
    }
    return;
  }
  for (int64 y = 0; y < heightA; ++y) {
    int64 px = fb * y + ftx, py = fd * y + fty;
    uint8* out = d + y * widthA * c;
    for (int64 x = 0; x < widthA; ++x, px += fa, py += fc, out += c) {
      // nearest() clamps both coordinates, so this path needs no interior test, and the whole
      // pixel is copied at once.
      std::memcpy(out, work.p + (nearest(py, work.h) * work.w + nearest(px, work.w)) * c,
                  c);
    }
  }
}

// A temporary work array for the forms without one.
template <class Buf, class Dst, class Src>
void withOwnBuffer(Dst& dstA, const Src& srcA, const ets_Float2DAlt& altA,
                   int32 widthA, int32 heightA, float thresholdA,
                   bool interpolationA, bool adjustA) {
  // Buf has to be the array type that the matching eim_filterWarp overload takes, as it decides
  // which overload is called. The array lives for this one call, so repeated warps do better to
  // pass their own.
  Buf buf;
  eim_filterWarp(dstA, srcA, altA, widthA, heightA, buf, thresholdA,
                 interpolationA, adjustA);
}

// The grey and colour warps with a work array: interpolation or pixel
// replication as asked.
template <class Img, class Buf>
void interpolateOrReplicate(Img& dstA, const Img& srcA, const ets_Float2DAlt& altA,
                            int32 widthA, int32 heightA, Buf& bufA, float thresholdA,
                            bool interpolationA, bool adjustA) {
  // coordAdjustA has an effect for interpolation alone; the replication functions do not take it.
  if (interpolationA) {
    eim_filterWarpInterpolation(dstA, srcA, altA, widthA, heightA, bufA, thresholdA,
                                adjustA);
  } else {
    eim_filterWarpPixelReplication(dstA, srcA, altA, widthA, heightA, bufA, thresholdA);
  }
}

// The chroma and luminance-chrominance warps interpolate only.
void requireInterpolation(bool interpolationA, const char* signatureA) {
  if (!interpolationA) {
    throw ert_Error(
        "%s:\nPixel replication is not implemented for this image type. Use "
        "interpolation.",
        signatureA);
  }
}

}  // namespace

// ---- warps

void eim_filterWarpInterpolation(eim_ByteImage& dstImageA,
                                 const eim_ByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_ByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA) {
  // The first flag selects interpolation; the signature is what warp() prints in its errors.
  warp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
       true, coordAdjustA, kGreyInterpSig);
}

void eim_filterWarpInterpolation(eim_RGBByteImage& dstImageA,
                                 const eim_RGBByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_RGBByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA) {
  warp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
       true, coordAdjustA, kRgbInterpSig);
}

void eim_filterWarpInterpolation(eim_UVByteImage& dstImageA,
                                 const eim_UVByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_ByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA) {
  warp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
       true, coordAdjustA, kUvInterpSig);
}

void eim_filterWarpPixelReplication(eim_ByteImage& dstImageA,
                                    const eim_ByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA,
                                    int32 heightA, ebs_ByteArr& bufA,
                                    float scaleThresholdA) {
  // Both flags false: nearest-pixel sampling without the half-pixel shift.
  warp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
       false, false, kGreyReplSig);
}

void eim_filterWarpPixelReplication(eim_RGBByteImage& dstImageA,
                                    const eim_RGBByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA,
                                    int32 heightA, ebs_RGBByteArr& bufA,
                                    float scaleThresholdA) {
  warp(dstImageA, srcImageA, altA, widthA, heightA, bufA, scaleThresholdA,
       false, false, kRgbReplSig);
}

void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  interpolateOrReplicate(dstImageA, srcImageA, altA, widthA, heightA, bufA,
                         scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_RGBByteImage& dstImageA,
                    const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_RGBByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  interpolateOrReplicate(dstImageA, srcImageA, altA, widthA, heightA, bufA,
                         scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_UVByteImage& dstImageA,
                    const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  // Checked first, so a request for replication throws before either image is touched.
  requireInterpolation(interpolationA, kUvFrontSig);
  eim_filterWarpInterpolation(dstImageA, srcImageA, altA, widthA, heightA,
                              bufA, scaleThresholdA, coordAdjustA);
}

void eim_filterWarp(eim_SegmLCByteImage& dstImageA,
                    const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA) {
  const eim_UVByteImage& uv = *srcImageA.uvImagePtrE;
  // All three checks come before the first warp. If the destination is the source, its planes
  // change size below and could no longer be compared.
  if (uv.widthE != srcImageA.width() || uv.heightE != srcImageA.height()) {
    throw ert_Error("%s:\nLuminance and crominance images differ in size.",
                    kLcFrontSig);
  }
  if (srcImageA.uvOffsetXE != 0 || srcImageA.uvOffsetYE != 0) {
    throw ert_Error("%s:\nOffset between luminance and crominance image.",
                    kLcFrontSig);
  }
  requireInterpolation(interpolationA, kLcFrontSig);
  // The chroma and luminance planes go through the same transform and size one after the other,
  // sharing bufA. Each plane is handled as its own image, so warping into itself relies on the
  // aliasing test in warp().
  eim_filterWarpInterpolation(*dstImageA.uvImagePtrE, uv, altA, widthA,
                              heightA, bufA, scaleThresholdA, coordAdjustA);
  eim_filterWarpInterpolation(*dstImageA.yImagePtrE, *srcImageA.yImagePtrE,
                              altA, widthA, heightA, bufA, scaleThresholdA,
                              coordAdjustA);
  // Both planes now have the requested size: a destination that had
  // subsampled or offset chroma would otherwise describe them wrongly.
  dstImageA.rawInit();
}

void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA) {
  withOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA,
                             scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_RGBByteImage& dstImageA,
                    const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA) {
  withOwnBuffer<ebs_RGBByteArr>(dstImageA, srcImageA, altA, widthA, heightA,
                                scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_UVByteImage& dstImageA,
                    const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA) {
  withOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA,
                             scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_filterWarp(eim_SegmLCByteImage& dstImageA,
                    const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA) {
  withOwnBuffer<ebs_ByteArr>(dstImageA, srcImageA, altA, widthA, heightA,
                             scaleThresholdA, interpolationA, coordAdjustA);
}

void eim_downscale(unsigned char* dstA, const unsigned char* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA) {
  downscaleBytes(dstA, srcA, rowLengthA, widthA, heightA, 1);
}

void eim_downscale(ebs_RGBByte* dstA, const ebs_RGBByte* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA) {
  // The casts rely on a colour pixel being exactly 3 packed bytes, and the one below on 2 for
  // chroma.
  downscaleBytes(reinterpret_cast<uint8*>(dstA),
                 reinterpret_cast<const uint8*>(srcA), rowLengthA, widthA,
                 heightA, 3);
}

void eim_downscale(ebs_UVByte* dstA, const ebs_UVByte* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA) {
  downscaleBytes(reinterpret_cast<uint8*>(dstA),
                 reinterpret_cast<const uint8*>(srcA), rowLengthA, widthA,
                 heightA, 2);
}

// ---- crop rectangles

namespace {

template <class Rect>
Rect regionOfInterest(const Rect& boxA, double factorA, bool squareA,
                      const char* textA) {
  // textA is the format string as well as the message and must hold exactly one %lf for the
  // factor.
  if (factorA < 1.0) throw ert_Error(textA, factorA);
  Rect r = boxA;
  if (squareA) {
    // auto keeps the arithmetic in the rectangle's own type, int32 or float.
    auto w = boxA.vecMaxE.xE - boxA.vecMinE.xE;
    auto h = boxA.vecMaxE.yE - boxA.vecMinE.yE;
    auto side = w > h ? w : h;
    // The longer side is used for both, about the old centre: (10, 20, 30, 60) is 20 x 40 and
    // becomes (0, 20, 40, 60).
    r.init(boxA.center(), side, side);
  }
  r *= static_cast<float>(factorA);
  return r;
}

}  // namespace

ets_IntRect eim_regionOfInterest(const ets_IntRect& boundingBoxA,
                                 double expansionFactorA, bool squareA) {
  return regionOfInterest(
      boundingBoxA, expansionFactorA, squareA,
      "ets_IntRect eim_regionOfInterest( const ets_IntRect& boundingBoxA, "
      "double expansionFactorA, bool squareA ): expansionFactorA = %lf < 1");
}

ets_FloatRect eim_regionOfInterest(const ets_FloatRect& boundingBoxA,
                                   double expansionFactorA, bool squareA) {
  return regionOfInterest(
      boundingBoxA, expansionFactorA, squareA,
      "ets_FloatRect eim_regionOfInterest( const ets_FloatRect& boundingBoxA, "
      "double expansionFactorA, bool squareA ): expansionFactorA = %lf < 1");
}

double eim_expansionFactor(const ets_FloatRect& r1A, const ets_FloatRect& r2A) {
  // Keeps a box without extent out of the divisions below; the test has (0, 0, 0, 5), which has
  // height but no width.
  if (ets_zero(r1A)) return static_cast<double>(FLT_MAX);
  const float w1 = r1A.vecMaxE.xE - r1A.vecMinE.xE;
  const float h1 = r1A.vecMaxE.yE - r1A.vecMinE.yE;
  const float w2 = r2A.vecMaxE.xE - r2A.vecMinE.xE;
  const float h2 = r2A.vecMaxE.yE - r2A.vecMinE.yE;
  // Growth is compared as a difference but returned as a ratio. From 10 x 10 to 20 x 30 the height
  // gains 20 and the width 10, so the result is 20 / 10 = 2. On a tie the height's ratio is
  // returned.
  if (h2 - h1 > w2 - w1) return double(w2) / double(w1);
  return double(h2) / double(h1);
}

double eim_expansionFactor(const ets_IntRect& r1A, const ets_IntRect& r2A) {
  return eim_expansionFactor(ets_FloatRect(r1A), ets_FloatRect(r2A));
}

double eim_expansionFactor(const ets_FloatRect& r1A, const ets_IntRect& r2A) {
  return eim_expansionFactor(r1A, ets_FloatRect(r2A));
}

ets_IntRect eim_subBoundingBox(const ets_IntRect& boxA,
                               const ets_FloatRect& relA) {
  // The max edge is measured back from the box's own max edge, so relA = 1 lands on it exactly.
  // Truncation toward zero then moves both edges outward for relA within 0 to 1: with a width of
  // 20, 0.33 gives +6 rather than 6.6, and 0.66 gives -6 rather than -6.8.
  const int32 w = boxA.vecMaxE.xE - boxA.vecMinE.xE;
  const int32 h = boxA.vecMaxE.yE - boxA.vecMinE.yE;
  return ets_IntRect(
      boxA.vecMinE.xE + static_cast<int32>(relA.vecMinE.xE * float(w)),
      boxA.vecMinE.yE + static_cast<int32>(relA.vecMinE.yE * float(h)),
      boxA.vecMaxE.xE +
          static_cast<int32>(double(w) * (double(relA.vecMaxE.xE) - 1.0)),
      boxA.vecMaxE.yE +
          static_cast<int32>(double(h) * (double(relA.vecMaxE.yE) - 1.0)));
}

ets_FloatRect eim_subBoundingBox(const ets_FloatRect& boxA,
                                 const ets_FloatRect& relA) {
  // Same formula as the integer form without the truncation; the max edge is computed in double
  // and rounded once at the end.
  const float w = boxA.vecMaxE.xE - boxA.vecMinE.xE;
  const float h = boxA.vecMaxE.yE - boxA.vecMinE.yE;
  return ets_FloatRect(
      boxA.vecMinE.xE + relA.vecMinE.xE * w,
      boxA.vecMinE.yE + relA.vecMinE.yE * h,
      static_cast<float>(double(boxA.vecMaxE.xE) +
                         double(w) * (double(relA.vecMaxE.xE) - 1.0)),
      static_cast<float>(double(boxA.vecMaxE.yE) +
                         double(h) * (double(relA.vecMaxE.yE) - 1.0)));
}

void eim_createGaussKernel(float sigmaA, float extentA, ebs_FloatArr& kernelA) {
  // Covers zero and negative sigma too, which keeps the division by sigma squared below away from
  // zero.
  if (sigmaA < 0.1f) {
    kernelA.size(1, false);
    kernelA[0] = 1.0f;
    return;
  }
  // Adding 0.5 and truncating rounds the radius: extent 3 at sigma 1 gives 3.5, radius 3 and 7
  // values.
  const float half = extentA * sigmaA + 0.5f;
  // The negated form also refuses NaN. Below 2^28 the length 2 * r + 1 fits int32.
  if (!(half >= 0.0f && half < float(1 << 28))) {
    throw ert_RangeError(
        "void eim_createGaussKernel( float sigmaA, float extentA, "
        "ebs_FloatArr& kernelA ): kernel radius %g out of range",
        static_cast<double>(half));
  }
  const int32 r = static_cast<int32>(half);
  kernelA.size(2 * r + 1, false);
  const float k = -1.0f / (2.0f * sigmaA * sigmaA);
  const double norm = 1.0 / (double(sigmaA) * 2.5066282746310002);
  float sum = 0.0f;
  for (int32 i = 0; i <= 2 * r; ++i) {
    const float e = static_cast<float>((i - r) * (i - r)) * k;
    kernelA[i] = static_cast<float>(std::exp(double(e)) * norm);
    sum += kernelA[i];
  }
  // A sampled and cut-off Gaussian does not sum to exactly 1 even with norm applied, so the values
  // are divided by their actual sum.
  const float scale = 1.0f / sum;
  for (int32 i = 0; i <= 2 * r; ++i) kernelA[i] *= scale;
}
