/*
 * Implements an image of one unsigned byte per pixel: conversion from and to other image kinds and
 * bitmaps, pixel arithmetic, stream input and output, geometry and the labelling of connected
 * regions. Rows lie in arrPtrE without gaps, so pixel (x, y) is at y * widthE + x. In conversions
 * and arithmetic, results outside 0 to 255 wrap modulo 256 instead of being clamped. In binary
 * streams compressionTypeE chooses between plain pixels and 4 x 4 blocks, each stored as a bit
 * width, a minimum and packed differences. Reading decodes into a temporary image and swaps its
 * storage in at the end, so input that throws midway leaves this image as it was.
 */
#include "Kernel/common/src/Image/ByteImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/Ppm.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Image/ShortImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"

namespace {

// Low 8 bits of a float truncated toward zero to int32 (0 beyond int32 or
// for NaN, whose truncation gives INT32_MIN).
unsigned char wrapFloat(float valueA) {
  // There is no saturation: 300.7 becomes 300 and then 44, and -1.5 becomes -1 and then 255.
  return static_cast<unsigned char>(ebs_truncToInt32(valueA));
}

// Kinds whose stream holds an image file rather than an object.
bool fileKind(esm_IOType kindA) { return kindA >= 6 && kindA <= 16; }

using eim_geometry::checkSize;
using eim_geometry::readTextNumber;

const char* const kByteReadSig =
    "esm_InStream& eim_ByteImage::read( esm_InStream& inA )";
const char* const kCompressedReadSig =
    "esm_InStream& eim_ByteImage::readCompressed( esm_InStream& inA )";

// Bits needed for the values 0 to rangeA.
int32 bitsFor(int32 rangeA) {
  // The range must not be negative, or the shift never reaches zero; callers pass a maximum less a
  // minimum. A range of 0 gives 0 bits, 5 gives 3 and 255 gives 8.
  int32 n = 0;
  while (rangeA >> n) ++n;
  return n;
}

// Big-endian 64-bit words of the block codes, whatever the host's order.
inline void storeBE64(uint8* pA, uint64 vA) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  vA = __builtin_bswap64(vA);
#endif
  // Going through memcpy allows any alignment of pA, which the block codes need because blocks
  // start at arbitrary bytes.
  std::memcpy(pA, &vA, 8);
}
inline uint64 loadBE64(const uint8* pA) {
  uint64 v;
  std::memcpy(&v, pA, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// A whole 4 x 4 block of the compressed form at pA (row stride strideA):
// its bit count n and minimum, then the 16 differences of n bits each, the
// first in the highest bits: each pair of rows gives 8 values, n bytes. Both
// halves are stored as 8-byte words, the second over the first's unused
// bytes, so up to 18 bytes are written at outA (the buffer holds 18 a
// block); returns the bytes that belong to the block.
// The codes of a whole block from its rows (little-endian words of 4
// pixels), minimum and maximum.
inline size_t packBlockRows(const uint32* rowsA, unsigned char loA,
                            unsigned char hiA, uint8* outA) {
  // The minimum must not exceed the maximum. The range is therefore at most 255 and n at most 8,
  // on which the 18-byte bound rests.
  const uint32 range = uint32(hiA - loA);
  // The bits of the range: bitsFor without its loop.
  const int32 n = range == 0 ? 0 : 32 - __builtin_clz(range);
  // The two header bytes: the bit width first, then the minimum that the reader adds back to each
  // difference.
  outA[0] = static_cast<uint8>(n);
  outA[1] = loA;
#pragma GCC unroll 2
  // Word w covers rows 2w and 2w + 1 and starts at byte 2 + w * n. With n = 3 the first store
  // fills bytes 2 to 9 and the second bytes 5 to 12, of which 2 to 7 belong to the block. The
  // first word must be stored before the second, which overwrites its unused tail.
  for (int32 w = 0; w < 2; ++w) {
    // Eight differences of n bits take 8 n bits, at most 64. For n = 0 the final shift would be by
    // 64, which is undefined, hence the separate case below.
    uint64 word = 0;
#pragma GCC unroll 2
    for (int32 r = 2 * w; r < 2 * w + 2; ++r) {
#pragma GCC unroll 4
      for (int32 x = 0; x < 4; ++x) {
        // Pixel x of a row sits in byte x of its word, so the leftmost pixel is shifted in first
        // and ends in the highest bits.
        word = word << n | static_cast<uint64>(((rowsA[r] >> (8 * x)) & 0xFF) - loA);
      }
    }
    // 8 n bits at the top (nothing to place when n is 0).
    storeBE64(outA + 2 + w * n, n == 0 ? 0 : word << (64 - 8 * n));
  }
  // Sixteen differences of n bits are 2 n bytes, so a whole block ends on a byte boundary and
  // needs no padding.
  return 2 + 2 * size_t(n);
}

// Packs one block of 4 x 4 pixels that must lie wholly inside the image. It gathers the four rows
// and their extremes in one scan and leaves the encoding to packBlockRows.
size_t packFullBlock(const unsigned char* pA, int32 strideA, uint8* outA) {
  uint32 rows[4];
  unsigned char lo = 255, hi = 0;
  for (int32 y = 0; y < 4; ++y) {
    const unsigned char* r = pA + int64(y) * strideA;
    // Shifts place pixel x in byte x on either byte order, as packBlockRows expects; copying the
    // four bytes would depend on the host.
    rows[y] = uint32(r[0]) | uint32(r[1]) << 8 | uint32(r[2]) << 16 |
              uint32(r[3]) << 24;
    for (int32 x = 0; x < 4; ++x) {
      lo = r[x] < lo ? r[x] : lo;
      hi = r[x] > hi ? r[x] : hi;
    }
  }
  return packBlockRows(rows, lo, hi, outA);
}

#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Four whole blocks side by side: their rows as four 16-byte loads, the
// minima and maxima of all four at once. Returns the bytes written.
size_t packFourBlocks(const unsigned char* pA, int32 strideA, uint8* outA) {
  // After the stores rows[y][b] holds the four pixels of row y that belong to block b, so a block
  // is one column of this array.
  alignas(16) uint32 rows[4][4];
  __m128i v[4];
  for (int32 y = 0; y < 4; ++y) {
    // Sixteen pixels are read from each of four rows, so the caller must make sure that 16 columns
    // and 4 rows remain from pA on.
    v[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA + int64(y) * strideA));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[y]), v[y]);
  }
  // Each 32-bit lane now holds the four column minima (below, maxima) of one block; the next steps
  // fold them into one byte.
  __m128i mn = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
  __m128i mx = _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
  // Folding by 16 and then 8 bits brings the extreme of all four bytes into the lowest byte of
  // each lane. With 9, 4, 7, 6 from the low byte up, the first fold leaves 7 and 4 in the two low
  // bytes and the second leaves 4. The higher bytes are meaningless afterwards.
  mn = _mm_min_epu8(mn, _mm_srli_epi32(mn, 16));
  mx = _mm_max_epu8(mx, _mm_srli_epi32(mx, 16));
  mn = _mm_min_epu8(mn, _mm_srli_epi32(mn, 8));
  mx = _mm_max_epu8(mx, _mm_srli_epi32(mx, 8));
  alignas(16) uint32 lo[4], hi[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lo), mn);
  _mm_store_si128(reinterpret_cast<__m128i*>(hi), mx);
  size_t used = 0;
  // The blocks must be packed in ascending order: the stores of one block can run past its end,
  // and the next block then overwrites those bytes. The casts keep the low byte of each lane, the
  // only one the folding made valid.
  for (int32 b = 0; b < 4; ++b) {
    const uint32 blockRows[4] = {rows[0][b], rows[1][b], rows[2][b], rows[3][b]};
    used += packBlockRows(blockRows, static_cast<unsigned char>(lo[b]),
                          static_cast<unsigned char>(hi[b]), outA + used);
  }
  return used;
}
#endif

// The reverse: a whole block from inA (n <= 8, and 2 + n + 8 bytes there,
// which the second word's load needs) into pA; returns the block's bytes.
size_t unpackFullBlock(const uint8* inA, unsigned char* pA, int32 strideA) {
  // The caller has checked that n is at most 8; a larger value would make the shifts below
  // invalid.
  const int32 n = inA[0];
  const uint8 m = inA[1];
  // Selects one difference: n = 3 gives 7, n = 8 gives 255, and n = 0 gives 0, so that each pixel
  // becomes the minimum.
  const uint64 mask = (uint64(1) << n) - 1;
#pragma GCC unroll 2
  for (int32 w = 0; w < 2; ++w) {
    // The second load starts at byte 2 + n and always takes 8 bytes, even where the block has
    // fewer left; that is why the input must hold n + 10 bytes.
    const uint64 top = loadBE64(inA + 2 + w * n);
    // Brings the 8 n valid bits down to bit 0 and drops the bytes that follow them. A shift by 64
    // for n = 0 would be undefined.
    const uint64 word = n == 0 ? 0 : top >> (64 - 8 * n);
#pragma GCC unroll 2
    for (int32 r = 0; r < 2; ++r) {
      unsigned char* out = pA + int64(2 * w + r) * strideA;
#pragma GCC unroll 4
      for (int32 x = 0; x < 4; ++x) {
        // Position of the pixel within its pair of rows. The first is in the highest bits: with n
        // = 4, k = 0 is shifted down by 28 and k = 7 by 0.
        const int32 k = 4 * r + x;
        // The sum is cut to 8 bits, so a minimum and difference that together exceed 255 wrap.
        out[x] = static_cast<unsigned char>(m + ((word >> (n * (7 - k))) & mask));
      }
    }
  }
  return 2 + 2 * size_t(n);
}

}  // namespace

eim_ByteImage::eim_ByteImage() : compressionTypeE(eim_4x4_PATCH) {}

// Restores the constructor's choice of block compression and touches neither size nor pixels.
void eim_ByteImage::rawInit() { compressionTypeE = eim_4x4_PATCH; }

// Tries the conversions in turn: images and pre-images, then bitmap objects. It throws once both
// helpers have declined the object.
ebs_Object& eim_ByteImage::operator=(const ebs_Object& objectA) {
  // A null result means that the object was not handled here, not that an error occurred.
  if (ebs_Object* done =
          eim_assignImageOrPre(*this, objectA, &eim_PreImage::getByteImage)) {
    return *done;
  }
  if (eim_geometry::assignBitmapObj(*this, objectA)) return *this;
  throw ert_Error("%s:\ncannot convert %s into %s",
                  "ebs_Object& eim_ByteImage::operator=( const ebs_Object& "
                  "objectA )",
                  objectA.pid().nameE, pid().nameE);
}

// Dispatches on the kind of the source. Each case sets the size and the pixels; the base class
// assignment runs last, after a conversion that succeeded.
eim_Image& eim_ByteImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE: {
      const eim_ByteImage& source = static_cast<const eim_ByteImage&>(imageA);
      size(source.widthE, source.heightE);
      // An empty image may have no storage, so memcpy is not called for zero bytes.
      if (sizeE > 0) std::memcpy(arrPtrE, source.arrPtrE, sizeE);
      // A byte image also hands over its compression type; the other cases in this switch do not
      // set it.
      compressionTypeE = source.compressionTypeE;
      break;
    }
    case eim_RGB_BYTE_IMAGE:
      import(static_cast<const eim_RGBByteImage&>(imageA), ebs_GRAY);
      break;
    // Limits of 0 and 255 make the scale 1 and the offset 0, so the magnitude is merely truncated
    // and wraps: 300 becomes 44.
    case eim_COMPLEX_IMAGE:
      import(imageA, ebs_MAGNITUDE, 0.0f, 255.0f);
      break;
    case eim_SEGM_LC_BYTE_IMAGE:
      import(static_cast<const eim_SegmLCByteImage&>(imageA));
      break;
    // Floats are taken unscaled. To map a value range onto 0 to 255, use the import with limits
    // instead.
    case eim_FLOAT_IMAGE: {
      const eim_FloatImage& source = static_cast<const eim_FloatImage&>(imageA);
      size(source.widthE, source.heightE);
      for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = wrapFloat(source.arrPtrE[i]);
      break;
    }
    case eim_INT_IMAGE:
      lowBytes(static_cast<const eim_IntImage&>(imageA));
      break;
    case eim_SHORT_IMAGE:
      lowBytes(static_cast<const eim_ShortImage&>(imageA));
      break;
    // Kinds without a case above, eim_ABS_PHASE_IMAGE among them, end here before the size or a
    // pixel has been changed.
    default:
      throw ert_Error(
          "eim_Image& eim_ByteImage::operator=( const eim_Image& imageA ): "
          "attempt to copy an unknown type");
  }
  return eim_Image::operator=(imageA);
}

// Keeps only the image behind yImagePtrE. The cast to eim_Image selects the assignment that
// dispatches on the image kind.
eim_ByteImage& eim_ByteImage::import(const eim_SegmLCByteImage& imageA) {
  operator=(static_cast<const eim_Image&>(*imageA.yImagePtrE));
  return *this;
}

// Takes one colour channel, or the grey value of each pixel, according to colorA.
eim_ByteImage& eim_ByteImage::import(const eim_RGBByteImage& imageA,
                                     ebs_ColorType colorA) {
  size(imageA.widthE, imageA.heightE);
  for (int32 i = 0; i < sizeE; ++i) {
    const ebs_RGBByte& p = imageA.arrPtrE[i];
    switch (colorA) {
      case ebs_BLUE: arrPtrE[i] = p.bE; break;
      case ebs_GREEN: arrPtrE[i] = p.gE; break;
      case ebs_RED: arrPtrE[i] = p.rE; break;
      case ebs_GRAY: arrPtrE[i] = p.gray(); break;
      // An unsupported colour returns at the first pixel. By then the image has the source's size,
      // but no pixel has been taken from the source.
      default: return *this;
    }
  }
  return *this;
}

namespace {

// One component of a complex-valued pixel (real, imaginary, magnitude: the
// polar kind's stored magnitude).
float componentOf(const ebs_Complex& vA, ebs_CmplConvType tA) {
  // Whatever is neither the real nor the imaginary part counts as magnitude, so callers check the
  // type's range beforehand.
  return tA == ebs_REAL_PART ? vA.reE : tA == ebs_IMAG_PART ? vA.imE : vA.abs();
}
float componentOf(const ebs_AbsPhase& vA, ebs_CmplConvType tA) {
  return tA == ebs_REAL_PART ? vA.real() : tA == ebs_IMAG_PART ? vA.imag() : vA.absE;
}

// Calls fA with the pixel pointer in its real type, so that callers can write one generic loop for
// both complex kinds. Returns false, without calling fA, when the image is of another kind.
template <class F>
bool withComplexValued(const eim_Image& imageA, F fA) {
  if (imageA.imageType() == eim_COMPLEX_IMAGE) {
    fA(static_cast<const eim_ComplexImage&>(imageA).pixels());
    return true;
  }
  if (imageA.imageType() == eim_ABS_PHASE_IMAGE) {
    fA(static_cast<const eim_AbsPhaseImage&>(imageA).pixels());
    return true;
  }
  return false;
}

}  // namespace

// Maps the chosen component linearly so that minA becomes 0 and maxA becomes 255. Both
// complex-valued kinds are accepted, others throw before this image is changed.
eim_ByteImage& eim_ByteImage::import(const eim_Image& imageA,
                                     ebs_CmplConvType typeA, float minA,
                                     float maxA) {
  static const char* const kSig =
      "eim_ByteImage& eim_ByteImage::import( const eim_Image& imageA, "
      "ebs_CmplConvType typeA, float minA, float maxA )";
  // With limits 0 and 510 the scale is 0.5 and a magnitude of 100 becomes 50. A component of 600
  // gives 300, which wraps to 44.
  const float scale = 255.0f / (maxA - minA);
  if (imageA.imageType() != eim_COMPLEX_IMAGE &&
      imageA.imageType() != eim_ABS_PHASE_IMAGE) {
    throw ert_Error("%s: only complex valued images allowed", kSig);
  }
  size(imageA.width(), imageA.height());
  // Tested after the resize, so a wrong type throws with the image already at the source's size.
  if (typeA < 1 || typeA > 3) throw ert_Error("%s: wrong conversion type", kSig);
  withComplexValued(imageA, [&](auto* src) {
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = wrapFloat(scale * (componentOf(src[i], typeA) - minA));
    }
  });
  return *this;
}

// Takes the component unscaled, truncated and wrapped, whereas the import above maps a range of
// values onto 0 to 255.
void eim_ByteImage::copy(ebs_CmplConvType typeA, const eim_Image& imageA) {
  static const char* const kSig =
      "void eim_ByteImage::copy( ebs_CmplConvType typeA, const eim_Image& "
      "imageA )";
  // An empty source gives a warning and leaves the size and pixels of this image alone.
  if (imageA.size() == 0) {
    ert_warning("%s: source image is empty", kSig);
    return;
  }
  // The image takes the source's size first; the conversion type is tested
  // before the source's kind, as in the other scalar images.
  size(imageA.width(), imageA.height());
  if (typeA < 1 || typeA > 3) throw ert_Error("%s: conversion type not supported", kSig);
  // The test and the conversion are one call: false means that no loop ran because the source is
  // not complex-valued.
  if (!withComplexValued(imageA, [&](auto* src) {
        for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = wrapFloat(componentOf(src[i], typeA));
      })) {
    throw ert_Error(
        "%s: this copy function is only allowed for comlex and absPhase image "
        "arguments",
        kSig);
  }
}

// Shared by the int and short assignments. It keeps the value modulo 256: 256 becomes 0 and -1
// becomes 255.
template <class Source>
void eim_ByteImage::lowBytes(const Source& imageA) {
  size(imageA.widthE, imageA.heightE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = static_cast<unsigned char>(imageA.arrPtrE[i]);
  }
}

// Shared by the float and short imports. It subtracts minA before scaling, so the limits map to 0
// and 255 and values beyond them wrap.
template <class Source>
eim_ByteImage& eim_ByteImage::importScaled(const Source& imageA, float minA,
                                           float maxA) {
  // Equal limits divide by zero here; the test in the loop then writes 0 and never uses the scale.
  // With limits 0 and 1020 the scale is 0.25 and 400 becomes 100.
  const float scale = 255.0f / (maxA - minA);
  size(imageA.widthE, imageA.heightE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] =
        minA == maxA
            ? 0
            : wrapFloat((static_cast<float>(imageA.arrPtrE[i]) - minA) * scale);
  }
  return *this;
}

eim_ByteImage& eim_ByteImage::import(const eim_FloatImage& imageA, float minA,
                                     float maxA) {
  return importScaled(imageA, minA, maxA);
}

eim_ByteImage& eim_ByteImage::import(const eim_ShortImage& imageA, float minA,
                                     float maxA) {
  return importScaled(imageA, minA, maxA);
}

// Converts a bitmap of a valid pixel type to grey. The type is checked before the resize, so an
// invalid one leaves the image unchanged.
eim_ByteImage& eim_ByteImage::operator=(const egr_Bitmap& bitmapA) {
  egr_PixelType type = bitmapA.pixelTypeE;
  if (!egr_validPixelType(type)) {
    throw ert_NotImplementedError(
        "eim_ByteImage& eim_ByteImage::operator=( const egr_Bitmap& bitmapA ): "
        "import of pixeltype '%s' is not implemented",
        egr_pixelTypeText(type).cStr());
  }
  size(bitmapA.widthE, bitmapA.heightE);
  for (int32 y = 0; y < heightE; ++y) {
    unsigned char* out = arrPtrE + int64(y) * widthE;
    // Each source row is fetched through row(), because the bitmap's rows can be longer than its
    // pixels need while the rows here are packed.
    const unsigned char* in = bitmapA.row(y);
    if (type == egr_BYTE_GRAY) {
      if (widthE > 0) std::memcpy(out, in, widthE);
      continue;
    }
    // The 32-bit types are read directly from the row rather than through pixel(); bits 24 to 31,
    // the alpha, are ignored.
    if (type == egr_LONG_RGB || type == egr_LONG_ARGB) {
      for (int32 x = 0; x < widthE; ++x) {
        uint32 p = egr_load32(in + 4 * x);
        out[x] = egr_gray((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
      continue;
    }
    for (int32 x = 0; x < widthE; ++x) {
      uint32 p = bitmapA.pixel(x, y);
      switch (type) {
        case egr_BIT_MASK:
          // A mask has just two states, which become black and full white; convertTo turns nonzero
          // values back into 1.
          out[x] = p != 0 ? 255 : 0;
          break;
        case egr_SHORT_555_RGB:
          // Each 5-bit field is moved to the top of a byte with its low three bits left 0. Full
          // red, 0x7C00, becomes 0xF8, that is 248 and not 255.
          out[x] = egr_gray((p >> 7) & 0xF8, (p >> 2) & 0xF8, (p << 3) & 0xF8);
          break;
        case egr_SHORT_565_RGB:
          // Green has 6 bits here and keeps them: 0x07E0 shifted down by 3 is 0xFC, or 252.
          out[x] = egr_gray((p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xF8);
          break;
        default:  // the two 32-bit types; alpha is ignored
          out[x] = egr_gray((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
          break;
      }
    }
  }
  return *this;
}

// The pixel type already set in bitmapA decides the output format; the bitmap is resized to this
// image.
egr_Bitmap& eim_ByteImage::convertTo(egr_Bitmap& bitmapA) const {
  egr_PixelType type = bitmapA.pixelTypeE;
  if (!egr_validPixelType(type)) {
    throw ert_NotImplementedError(
        "egr_Bitmap& eim_ByteImage::convertTo( egr_Bitmap& bitmapA ) const: "
        "export of image to pixeltype '%s' is not implemented",
        egr_pixelTypeText(type).cStr());
  }
  bitmapA.size(widthE, heightE);
  // Rows of exactly widthE bytes have no padding, so the whole image can be copied at once. Padded
  // grey bitmaps are written pixel by pixel below.
  if (type == egr_BYTE_GRAY && bitmapA.bytesPerRowE == widthE) {
    if (sizeE > 0) std::memcpy(bitmapA.arrPtrE, arrPtrE, sizeE);
    return bitmapA;
  }
  for (int32 y = 0; y < heightE; ++y) {
    const unsigned char* in = arrPtrE + int64(y) * widthE;
    if (type == egr_LONG_RGB || type == egr_LONG_ARGB) {
      uint32 alpha = type == egr_LONG_ARGB ? 0xFF000000u : 0;
      unsigned char* out = bitmapA.row(y);
      for (int32 x = 0; x < widthE; ++x) {
        // Multiplying by 0x010101 repeats the grey value in all three channels: 0x80 becomes
        // 0x808080. Alpha is opaque for the ARGB type and 0 for the RGB type.
        egr_store32(out + 4 * x, alpha | in[x] * 0x010101u);
      }
      continue;
    }
    for (int32 x = 0; x < widthE; ++x) {
      uint32 v = in[x];
      switch (type) {
        case egr_BIT_MASK:
          bitmapA.pixel(x, y, v != 0);
          break;
        case egr_BYTE_GRAY:
          bitmapA.pixel(x, y, v);
          break;
        case egr_SHORT_555_RGB:
          // Each channel keeps the 5 highest bits: 200 becomes 25 in all three fields.
          bitmapA.pixel(x, y, (v >> 3) << 10 | (v >> 3) << 5 | (v >> 3));
          break;
        case egr_SHORT_565_RGB:
          // Green keeps one bit more than red and blue: 200 gives 25, 50 and 25.
          bitmapA.pixel(x, y, (v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
          break;
        case egr_LONG_RGB:
          bitmapA.pixel(x, y, v * 0x010101);
          break;
        case egr_LONG_ARGB:
          bitmapA.pixel(x, y, 0xFF000000u | v * 0x010101);
          break;
      }
    }
  }
  return bitmapA;
}

// Compares size and pixels only; two images that differ just in compression type are equal.
bool eim_ByteImage::operator==(const eim_ByteImage& imageA) const {
  return widthE == imageA.widthE && heightE == imageA.heightE &&
         (sizeE == 0 || std::memcmp(arrPtrE, imageA.arrPtrE, sizeE) == 0);
}

// An empty image gives a warning and the result 0, which a caller cannot tell from a black image.
unsigned char eim_ByteImage::max() const {
  if (sizeE == 0) {
    ert_warning("max: image is empty");
    return 0;
  }
  unsigned char m = 0;
  for (int32 i = 0; i < sizeE; ++i) m = arrPtrE[i] > m ? arrPtrE[i] : m;
  return m;
}

unsigned char eim_ByteImage::min() const {
  if (sizeE == 0) {
    ert_warning("min: image is empty");
    return 0;
  }
  // Starts from the largest value so that the first pixel replaces it or equals it.
  unsigned char m = 255;
  for (int32 i = 0; i < sizeE; ++i) m = arrPtrE[i] < m ? arrPtrE[i] : m;
  return m;
}

// Finds both extremes in one scan. On an empty image it warns and leaves both arguments unset,
// unlike min and max, which return 0.
void eim_ByteImage::range(unsigned char& loA, unsigned char& hiA) const {
  if (sizeE == 0) {
    ert_warning("range: image is empty");
    return;
  }
  // The extremes are gathered in locals and stored at the end, so arguments that refer to pixels
  // of this image cannot disturb the scan.
  unsigned char lo = 255, hi = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    lo = arrPtrE[i] < lo ? arrPtrE[i] : lo;
    hi = arrPtrE[i] > hi ? arrPtrE[i] : hi;
  }
  loA = lo;
  hiA = hi;
}

void eim_ByteImage::init(unsigned char valueA) {
  if (sizeE > 0) std::memset(arrPtrE, valueA, sizeE);
}

namespace {

// Only the low 8 bits are kept: unsigned arithmetic gives them without
// signed overflow.
uint32 add(uint32 pA, uint32 qA) { return pA + qA; }
// 5 - 10 wraps to 0xFFFFFFFB, whose low byte is 251, the same as the result modulo 256.
uint32 sub(uint32 pA, uint32 qA) { return pA - qA; }
// A negative int operand arrives as its value modulo 2^32, which keeps the low byte right: 3 times
// -1 ends as 253.
uint32 mul(uint32 pA, uint32 qA) { return pA * qA; }

}  // namespace

// Applies opA to each pixel and its counterpart and stores the result in place. Size and kind are
// checked before the first pixel changes. The message texts are passed in so that an error names
// the operator that was called.
template <class Op>
eim_Image& eim_ByteImage::combine(const eim_Image& imageA,
                                  const char* signatureA,
                                  const char* unknownA, Op opA) {
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  if (imageA.imageType() == eim_BYTE_IMAGE) {
    const unsigned char* q = static_cast<const eim_ByteImage&>(imageA).arrPtrE;
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = static_cast<unsigned char>(opA(arrPtrE[i], q[i]));
    }
  } else if (imageA.imageType() == eim_INT_IMAGE) {
    const int* q = static_cast<const eim_IntImage&>(imageA).arrPtrE;
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = static_cast<unsigned char>(opA(arrPtrE[i], q[i]));
    }
  } else if (imageA.imageType() == eim_FLOAT_IMAGE) {
    // Sums take the float truncated; the product is formed in single
    // precision and truncated.
    const float* q = static_cast<const eim_FloatImage&>(imageA).arrPtrE;
    // The comparison works because opA is a pointer to one of the three functions above. 10 * 2.5
    // gives 25, where truncating the factor first would give 20; the sum 10 + 2.9 gives 12.
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = opA == mul ? wrapFloat(arrPtrE[i] * q[i])
                              : static_cast<unsigned char>(opA(
                                    arrPtrE[i], static_cast<uint32>(
                                                    ebs_truncToInt32(q[i]))));
    }
  } else {
    throw ert_Error("%s: %s", signatureA, unknownA);
  }
  return *this;
}

namespace {

// Message prefixes for combine. The in-place and the copying operators share that code but report
// their own signatures.
const char* const kAddSig =
    "eim_Image& eim_ByteImage::operator+=( const eim_Image& imageA )";
const char* const kSubSig =
    "eim_Image& eim_ByteImage::operator-=( const eim_Image& imageA )";
const char* const kMulSig =
    "eim_Image& eim_ByteImage::operator*=( const eim_Image& imageA )";
const char* const kAddNewSig =
    "eim_ByteImage eim_ByteImage::operator+( const eim_Image& imageA ) const";
const char* const kSubNewSig =
    "eim_ByteImage eim_ByteImage::operator-( const eim_Image& imageA ) const";
const char* const kMulNewSig =
    "eim_ByteImage eim_ByteImage::operator*( const eim_Image& imageA ) const";
const char* const kAddUnknown = "attempt to add an unknown type";
const char* const kSubUnknown = "attempt to subtract an unknown type";
const char* const kMulUnknown = "attempt to multiply with an unknown type";

}  // namespace

eim_Image& eim_ByteImage::operator+=(const eim_Image& imageA) {
  return combine(imageA, kAddSig, kAddUnknown, add);
}

eim_Image& eim_ByteImage::operator-=(const eim_Image& imageA) {
  return combine(imageA, kSubSig, kSubUnknown, sub);
}

eim_Image& eim_ByteImage::operator*=(const eim_Image& imageA) {
  return combine(imageA, kMulSig, kMulUnknown, mul);
}

// Works on a copy, so this image stays unchanged even when combine throws. It calls combine
// directly rather than operator+= so that messages carry this operator's signature.
eim_ByteImage eim_ByteImage::operator+(const eim_Image& imageA) const {
  eim_ByteImage result(*this);
  result.shrinkE = false;
  result.combine(imageA, kAddNewSig, kAddUnknown, add);
  return result;
}

eim_ByteImage eim_ByteImage::operator-(const eim_Image& imageA) const {
  eim_ByteImage result(*this);
  result.shrinkE = false;
  result.combine(imageA, kSubNewSig, kSubUnknown, sub);
  return result;
}

eim_ByteImage eim_ByteImage::operator*(const eim_Image& imageA) const {
  eim_ByteImage result(*this);
  result.shrinkE = false;
  result.combine(imageA, kMulNewSig, kMulUnknown, mul);
  return result;
}

// The sum wraps: 250 + 10 gives 4.
eim_ByteImage& eim_ByteImage::operator+=(unsigned char valueA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = static_cast<unsigned char>(arrPtrE[i] + valueA);
  }
  return *this;
}

eim_ByteImage eim_ByteImage::operator+(unsigned char valueA) const {
  eim_ByteImage result(*this);
  return result += valueA;
}

// The product is truncated and wraps: 200 * 1.5 gives 44, and a negative factor also ends in 0 to
// 255.
eim_ByteImage& eim_ByteImage::operator*=(float factorA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = wrapFloat(static_cast<float>(arrPtrE[i]) * factorA);
  }
  return *this;
}

eim_ByteImage eim_ByteImage::operator*(float factorA) const {
  eim_ByteImage result(*this);
  return result *= factorA;
}

void eim_ByteImage::paint(const egr_Graphics& graphicsA, int32 xA,
                          int32 yA) const {
  if (sizeE == 0) return;
  egr_Bitmap bitmap;
  // The bitmap only borrows the pixels: nothing writes through it.
  bitmap.init(const_cast<unsigned char*>(arrPtrE), egr_BYTE_GRAY, widthE,
              heightE, 0);
  // Source and target rectangles have the same size, so the image is drawn unscaled with its
  // corner at (xA, yA).
  graphicsA.blit(ets_IntRect(xA, yA, xA + widthE, yA + heightE), bitmap,
                 ets_IntRect(0, 0, widthE, heightE));
}

void eim_ByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                          int32 widthA, int32 heightA) const {
  eim_geometry::paintScaled(*this, graphicsA, xA, yA, widthA, heightA);
}

// Stream kinds that stand for image files get a grey bitmap, other kinds the object form of
// writeObject.
esm_OutStream& eim_ByteImage::write(esm_OutStream& outA) const {
  esm_IOType kind = outA.ioType();
  // The range ends one below that of fileKind, so kind 16 is written as an object; read has to
  // tell the two contents of a PPM stream apart.
  if (kind >= 6 && kind <= 15) {
    egr_Bitmap bitmap;
    // Only the pixel type matters at first: convertTo reads it to choose the format and then sets
    // the real size.
    bitmap.init(egr_BYTE_GRAY, 0, 0, 2);
    convertTo(bitmap);
    return bitmap.write(outA);
  }
  writeObject(outA);
  return outA;
}

// Writes the object header, the version and then a text or a binary body. The order and the labels
// must stay in step with readObject, which checks them.
void eim_ByteImage::writeObject(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    // Text output names the compression type, but the pixels always follow as plain numbers.
    outA.write("compression type = ");
    outA << compressionTypeE;
    esm_endl(outA);
    outA.write("width = ");
    outA.write(widthE);
    esm_endl(outA);
    outA.write("height = ");
    outA.write(heightE);
    esm_endl(outA);
    for (int32 y = 0; y < heightE; ++y) {
      for (int32 x = 0; x < widthE; ++x) {
        // Widened to an integer so that the pixel is written as a number and not as a character.
        outA.write(static_cast<int32>(arrPtrE[int64(y) * widthE + x]));
        outA.write(" ");
      }
      esm_endl(outA);
    }
    return;
  }
  // The compressed form holds sides up to 32767; larger images are stored
  // uncompressed.
  eim_CompressionType type = compressionTypeE;
  // Changes only the local copy: the stream records the form actually used while the image keeps
  // its own setting.
  if (type == eim_4x4_PATCH && (widthE > 32767 || heightE > 32767)) {
    type = eim_UNCOMPRESSED;
  }
  if (type != eim_UNCOMPRESSED && type != eim_4x4_PATCH) {
    ebs_String name;
    name << type;  // throws: the type has no name
  }
  // This byte tells readObject which of the two layouts follows.
  outA.write(static_cast<uint8>(type));
  if (type == eim_4x4_PATCH) {
    writeCompressed(outA);
    return;
  }
  // The plain layout stores both sides as 32-bit values, the block layout as 16-bit ones.
  outA.write(widthE);
  outA.write(heightE);
  egr_writeBytes(outA, arrPtrE, sizeE,
                 "esm_OutStream& eim_ByteImage::write( esm_OutStream& outA ) "
                 "const");
}

// Encodes the image in 4 x 4 blocks, left to right and top to bottom, into a buffer whose length
// is written ahead of it. Whole blocks take the fast paths; blocks cut off by the right or lower
// edge are packed bit by bit in the same format.
esm_OutStream& eim_ByteImage::writeCompressed(esm_OutStream& outA) const {
  if (widthE > 32767 || heightE > 32767) {
    throw ert_RangeError(
        "esm_OutStream& eim_ByteImage::writeCompressed( esm_OutStream& outA ) "
        "const: image of %i x %i pixels is too large for the compressed form",
        widthE, heightE);
  }
  // Sides are rounded up to whole blocks: 10 x 5 pixels need 3 * 2 = 6 blocks and a buffer of 108
  // bytes.
  int64 blocks = int64((widthE + 3) / 4) * ((heightE + 3) / 4);
  egr_RawBytes buffer(static_cast<size_t>(18 * blocks));
  size_t used = 0;
  for (int32 by = 0; by < heightE; by += 4) {
    int32 rows = heightE - by < 4 ? heightE - by : 4;
    for (int32 bx = 0; bx < widthE; bx += 4) {
      int32 cols = widthE - bx < 4 ? widthE - bx : 4;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // Four blocks at once need all 16 columns inside the row; what remains goes through the
      // single-block paths.
      if (rows == 4 && bx + 16 <= widthE) {
        used += packFourBlocks(arrPtrE + int64(by) * widthE + bx, widthE,
                               buffer.data() + used);
        // Together with the loop's own step of 4 this moves on by the 16 columns just packed.
        bx += 12;
        continue;
      }
#endif
      if (rows == 4 && cols == 4) {
        used += packFullBlock(arrPtrE + int64(by) * widthE + bx, widthE,
                              buffer.data() + used);
        continue;
      }
      // An edge block holds only the pixels that exist; the reader derives the same number of rows
      // and columns from the image size.
      unsigned char lo = 255, hi = 0;
      for (int32 y = 0; y < rows; ++y) {
        const unsigned char* row = arrPtrE + int64(by + y) * widthE + bx;
        for (int32 x = 0; x < cols; ++x) {
          lo = row[x] < lo ? row[x] : lo;
          hi = row[x] > hi ? row[x] : hi;
        }
      }
      int32 n = bitsFor(hi - lo);
      buffer[used++] = static_cast<uint8>(n);
      buffer[used++] = lo;
      // A block of one value consists of its two header bytes only.
      if (n == 0) continue;
      uint32 window = 0;
      int32 bits = 0;
      for (int32 y = 0; y < rows; ++y) {
        const unsigned char* row = arrPtrE + int64(by + y) * widthE + bx;
        for (int32 x = 0; x < cols; ++x) {
          // Before this step at most 7 bits are pending, so at most 15 matter after it. Older bits
          // drift upwards and are cut off when a byte is stored.
          window = window << n | static_cast<uint32>(row[x] - lo);
          bits += n;
          while (bits >= 8) {
            bits -= 8;
            buffer[used++] = static_cast<uint8>(window >> bits);
          }
        }
      }
      // Fills the last byte with zeros below the pending bits, so that each block starts on a
      // byte. Three columns by four rows at 3 bits are 36 bits, stored in 5 bytes.
      if (bits > 0) buffer[used++] = static_cast<uint8>(window << (8 - bits));
    }
  }
  outA.write(static_cast<int16>(widthE));
  outA.write(static_cast<int16>(heightE));
  // The count fits: sides up to 32767 give at most 8192 * 8192 blocks of 18 bytes, 1207959552 in
  // all.
  outA.write(static_cast<int32>(used));
  egr_writeBytes(outA, buffer.data(), static_cast<int64>(used),
                 "esm_OutStream& eim_ByteImage::writeCompressed( "
                 "esm_OutStream& outA ) const");
  return outA;
}

// Expects compressionTypeE to have been set by the caller, normally readObject, and reads what
// writeCompressed wrote. Pixels go into a separate image that replaces the storage at the end, so
// a throw on damaged blocks leaves the old pixels in place.
esm_InStream& eim_ByteImage::readCompressed(esm_InStream& inA) {
  // Types other than the 4 x 4 blocks are rejected before anything is read from the stream.
  if (compressionTypeE != eim_4x4_PATCH) {
    ebs_String name;
    name << compressionTypeE;
    throw ert_Error("%s: unsupported compression type '%s'",
                    kCompressedReadSig, name.cStr());
  }
  int16 width = 0, height = 0;
  int32 count = 0;
  inA.read(width);
  inA.read(height);
  inA.read(count);
  checkSize(inA, width, height, kCompressedReadSig);
  if (count < 0) {
    inA.parseError("%s: negative block byte count %i", kCompressedReadSig,
                   count);
  }
  const egr_RawBytes bytes = egr_readRawBytes(inA, count, kCompressedReadSig);
  // Every block takes at least two bytes: the image is allocated only when
  // the stored bytes can describe it.
  int64 blocks = int64((width + 3) / 4) * ((height + 3) / 4);
  // For example, 8 x 8 pixels are 4 blocks and need at least 8 bytes, even if each block has a
  // single value.
  if (2 * blocks > count) {
    throw esm_Error("%s: %i block bytes cannot hold the %lld blocks of %i x %i "
                    "pixels",
                    kCompressedReadSig, count, static_cast<long long>(blocks),
                    int(width), int(height));
  }
  eim_ByteImage fresh;
  fresh.size(width, height);
  size_t at = 0;
  const size_t available = bytes.size();
  // Takes one byte and throws when the stored bytes run out, so the slow path below needs no
  // bounds checks of its own.
  auto next = [&]() -> uint8 {
    if (at >= bytes.size()) {
      throw esm_Error("%s: the %i block bytes end inside a block",
                      kCompressedReadSig, count);
    }
    return bytes[at++];
  };
  for (int32 by = 0; by < height; by += 4) {
    int32 rows = height - by < 4 ? height - by : 4;
    for (int32 bx = 0; bx < width; bx += 4) {
      int32 cols = width - bx < 4 ? width - bx : 4;
      // A whole block whose bytes are all there at once (else the bytes are
      // taken one by one, which finds where they end).
      if (rows == 4 && cols == 4 && at + 2 <= available && bytes[at] <= 8 &&
          at + 10 + size_t(bytes[at]) <= available) {
        // The test asks for n + 10 bytes although the block has only 2 + 2 n, because the second
        // word is loaded whole. The final block with n = 3 has 8 bytes where 13 are asked for, so
        // it is decoded bytewise below.
        at += unpackFullBlock(bytes.data() + at,
                              fresh.arrPtrE + int64(by) * width + bx, width);
        continue;
      }
      // The order of these two calls matters: bit width first, then minimum, as the writer stores
      // them.
      int32 n = next();
      uint8 m = next();
      // Differences between bytes need at most 8 bits; a larger width would also break the rule
      // below that one more byte always suffices.
      if (n > 8) {
        throw esm_Error("%s: block of %i bits per pixel", kCompressedReadSig,
                        n);
      }
      // Window and bit count restart with each block, which drops the padding bits at the end of
      // the previous one.
      uint32 window = 0;
      int32 bits = 0;
      for (int32 y = 0; y < rows; ++y) {
        unsigned char* row = fresh.arrPtrE + int64(by + y) * width + bx;
        for (int32 x = 0; x < cols; ++x) {
          // No difference bits are stored for a block of one value, so nothing is taken from the
          // input.
          if (n == 0) {
            row[x] = m;
            continue;
          }
          if (bits < n) {
            // Fewer than 8 bits are pending here, so adding a byte gives at most 15 and the 16-bit
            // mask loses nothing still needed.
            window = (window << 8 | next()) & 0xFFFF;
            bits += 8;
          }
          bits -= n;
          row[x] = static_cast<unsigned char>(
              m + ((window >> bits) & ((1u << n) - 1)));
        }
      }
    }
  }
  fresh.compressionTypeE = compressionTypeE;
  // Pointer, sizes and ownership flag must change hands together: the temporary leaves with the
  // old storage and must describe it correctly.
  std::swap(arrPtrE, fresh.arrPtrE);
  std::swap(sizeE, fresh.sizeE);
  std::swap(allocatedSizeE, fresh.allocatedSizeE);
  std::swap(ownDataE, fresh.ownDataE);
  widthE = fresh.widthE;
  heightE = fresh.heightE;
  return inA;
}

// Reads either an image file or the object form into a temporary image and takes over its storage
// only on success.
esm_InStream& eim_ByteImage::read(esm_InStream& inA) {
  eim_ByteImage fresh;
  fresh.shrinkE = shrinkE;
  fresh.compressionTypeE = compressionTypeE;  // kept unless the data has one
  esm_IOType kind = inA.ioType();
  // A PPM-kind stream holds what the writer put there: the object form,
  // unless the stream starts with the P6 magic of a colour file.
  bool file = fileKind(kind) &&
              (kind != esm_IO_PPM || egr_Ppm::supportedType(inA));
  if (file) {
    egr_Bitmap bitmap;
    bitmap.read(inA);
    // Uses the bitmap assignment, so colour files are turned into grey here.
    fresh = bitmap;
  } else {
    fresh.readObject(inA);
  }
  std::swap(arrPtrE, fresh.arrPtrE);
  std::swap(sizeE, fresh.sizeE);
  std::swap(allocatedSizeE, fresh.allocatedSizeE);
  std::swap(ownDataE, fresh.ownDataE);
  widthE = fresh.widthE;
  heightE = fresh.heightE;
  // Taken from the temporary because object data may have carried a type of its own.
  compressionTypeE = fresh.compressionTypeE;
  return inA;
}

// Reads the object form of several versions into this image, which it changes as it goes; read
// therefore calls it on a temporary.
void eim_ByteImage::readObject(esm_InStream& inA) {
  readChecked(inA);
  int32 version;
  // Legacy streams of this kind store the version as a bare 16-bit number; the others go through
  // ebs_version.
  if (!inA.text() && inA.legacyBinary() && inA.ioType() == esm_IO_BINARY2) {
    int16 bare = 0;
    inA.read(bare);
    version = bare;
  } else {
    version = ebs_version(inA, pid(), kVersion, false);
  }
  if (inA.text()) {
    // Text data below version 101 has no compression line, so the current type is kept.
    if (version >= 101) {
      inA.check("compression type =");
      inA >> compressionTypeE;
    }
    inA.check("width =");
    int64 width = readTextNumber(inA, kByteReadSig);
    inA.check("height =");
    int64 height = readTextNumber(inA, kByteReadSig);
    checkSize(inA, width, height, kByteReadSig);
    // Gathered as they arrive: each value takes at least one byte.
    std::vector<unsigned char> pixels;
    for (int64 i = 0; i < width * height; ++i) {
      // Numbers are cut to their low 8 bits and not checked for range: 256 is read as 0 and -1 as
      // 255.
      pixels.push_back(static_cast<unsigned char>(
          static_cast<int16>(readTextNumber(inA, kByteReadSig))));
    }
    size(static_cast<int32>(width), static_cast<int32>(height));
    if (sizeE > 0) std::memcpy(arrPtrE, pixels.data(), sizeE);
    return;
  }
  bool compressed;
  // Three layouts are told apart: from version 101 on a type byte decides, older BINARY2 data has
  // a type byte but always the block form, and other older data has neither and is plain.
  if (version >= 101) {
    uint8 type = 0;
    inA.read(type);
    // The byte is not checked here; a value that is neither plain nor 4 x 4 blocks is refused by
    // readCompressed.
    compressionTypeE = static_cast<eim_CompressionType>(type);
    compressed = type != eim_UNCOMPRESSED;
  } else if (inA.ioType() == esm_IO_BINARY2) {
    uint8 type = 0;
    inA.read(type);
    compressionTypeE = static_cast<eim_CompressionType>(type);
    compressed = true;
  } else {
    compressed = false;
  }
  if (compressed) {
    readCompressed(inA);
    return;
  }
  int32 width = 0, height = 0;
  inA.read(width);
  inA.read(height);
  checkSize(inA, width, height, kByteReadSig);
  // The pixels are read before the image is resized, so data that ends early throws with the size
  // still unchanged.
  std::vector<uint8> pixels =
      egr_readBytes(inA, int64(width) * height, kByteReadSig);
  size(width, height);
  if (sizeE > 0) std::memcpy(arrPtrE, pixels.data(), sizeE);
}

eim_ByteImagePtr& eim_ByteImagePtr::operator=(ebs_Object* byteImageCPtrA) {
  attach(byteImageCPtrA,
         "eim_ByteImagePtr& eim_ByteImagePtr::operator=( ebs_Object* "
         "byteImageCPtrA ): referenced object ",
         " is not eim_ByteImage");
  return *this;
}

// ---- geometry

void eim_ByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                         const ets_IntRect& sectionA) {
  // Source and target areas may overlap within one image, so a snapshot serves as source. The
  // second call sees two different objects and does not recurse further.
  if (&imageA == this) {
    eim_ByteImage source(*this);
    copy(xA, yA, source, sectionA);
    return;
  }
  const bool fromFloat = imageA.is(eim_FLOAT_IMAGE_ID) &&
                         dynamic_cast<const eim_FloatImage*>(&imageA) != nullptr;
  const bool fromByte = imageA.is(eim_BYTE_IMAGE_ID) &&
                        dynamic_cast<const eim_ByteImage*>(&imageA) != nullptr;
  if (!fromFloat && !fromByte) {
    throw ert_NotImplementedError(
        "void eim_ByteImage::copy( int32 xA, int32 yA, const eim_Image& "
        "imageA, const ets_IntRect& sectionA ): cannot copy from '%s'",
        imageA.pid().nameE);
  }
  // An empty source copies nothing and gives no error, but a source of the wrong kind has already
  // thrown above.
  if (imageA.size() == 0) return;
  // Offset from source to target position, in 64 bits so that extreme coordinates cannot overflow.
  // A section starting at column 10 copied to xA = 3 has dx = -7, and source column 12 lands on
  // column 5.
  int64 dx = int64(xA) - sectionA.vecMinE.xE, dy = int64(yA) - sectionA.vecMinE.yE;
  // The target area is clipped to this image, with exclusive upper ends. In the example a section
  // of columns 10 to 20 in an image 8 wide fills columns 3 to 7.
  int64 x0 = std::max<int64>(xA, 0), y0 = std::max<int64>(yA, 0);
  int64 x1 = std::min<int64>(sectionA.vecMaxE.xE + dx, widthE);
  int64 y1 = std::min<int64>(sectionA.vecMaxE.yE + dy, heightE);
  if (x1 <= x0 || y1 <= y0) return;
  if (fromFloat) {
    const auto& src = dynamic_cast<const eim_FloatImage&>(imageA);
    eim_geometry::copyClamped(arrPtrE, widthE, int32(x0), int32(y0), int32(x1),
                              int32(y1), src.arrPtrE, src.widthE, src.heightE,
                              dx, dy, [](float v) { return wrapFloat(v); });
    return;
  }
  const auto& src = dynamic_cast<const eim_ByteImage&>(imageA);
  eim_geometry::copyClamped(arrPtrE, widthE, int32(x0), int32(y0), int32(x1),
                            int32(y1), src.arrPtrE, src.widthE, src.heightE,
                            dx, dy, eim_geometry::SameValue());
}

void eim_ByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                         const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

void eim_ByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_ByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_ByteImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  static const char* const kSig =
      "void eim_ByteImage::copy( const eim_Image& imageA, const ets_IntRect& "
      "sectionA )";
  eim_geometry::copySection(*this, imageA, sectionA, kSig);
}

namespace {

// One halving step of the byte image: (a + b + 1) >> 1 along rows or
// columns; an odd last column or row is dropped.
void halveByteColumns(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  // The target must already have at least half as many columns and as many rows as the source; its
  // own width is used as row stride.
  int32 half = srcA.widthE / 2;
  for (int32 y = 0; y < srcA.heightE; ++y) {
    const unsigned char* in = srcA.arrPtrE + int64(y) * srcA.widthE;
    unsigned char* out = dstA.arrPtrE + int64(y) * dstA.widthE;
    for (int32 c = 0; c < half; ++c) {
      // Halves round up: 3 and 4 give 4. The sum is formed as int, so 255 + 255 + 1 does not
      // overflow.
      out[c] = static_cast<unsigned char>((in[2 * c] + in[2 * c + 1] + 1) >> 1);
    }
  }
}

// The target must have the same width as the source, since w serves as row stride for both.
void halveByteRows(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  int32 half = srcA.heightE / 2, w = srcA.widthE;
  for (int32 r = 0; r < half; ++r) {
    const unsigned char* a = srcA.arrPtrE + int64(2 * r) * w;
    const unsigned char* b = a + w;
    unsigned char* out = dstA.arrPtrE + int64(r) * w;
    for (int32 x = 0; x < w; ++x) {
      out[x] = static_cast<unsigned char>((a[x] + b[x] + 1) >> 1);
    }
  }
}

}  // namespace

// Scales a section of imageA to widthA x heightA. The section goes into a work image, is halved
// along an axis that is larger than the target, and is then interpolated unless the size already
// fits. The returned section is reduced by what the halving steps report.
ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA,
                                   const ets_IntRect& sectionA, int32 widthA,
                                   int32 heightA) {
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError(
        "ets_IntRect eim_ByteImage::rescale( const eim_Image&, const "
        "ets_IntRect&, int32, int32 ): negative size %i x %i",
        widthA, heightA);
  }
  // A zero section has no pixels to scale, so the result is a black image of the requested size.
  if (ets_zero(sectionA)) {
    size(widthA, heightA);
    init(0);
    return sectionA;
  }
  // If either side is 0 the image becomes 0 x 0, not 0 by the other side.
  if (widthA == 0 || heightA == 0) {
    size(0, 0);
    return sectionA;
  }
  // The work image is a member kept between calls, so it is created only when there is none or it
  // is of another kind.
  if (rescaleImageE.isNull() || rescaleImageE->imageType() != eim_BYTE_IMAGE) {
    rescaleImageE.create(eim_BYTE_IMAGE);
  }
  eim_ByteImage& work = static_cast<eim_ByteImage&>(*rescaleImageE);
  if (&imageA == this) {
    eim_ByteImage source(*this);
    work.copy(source, sectionA);
  } else {
    work.copy(imageA, sectionA);
  }
  ets_IntRect result = sectionA;
  // The halving steps get this image as their second buffer, so its old pixels are lost here. The
  // final size is set again below for that reason.
  if (widthA < work.widthE) {
    result.vecMaxE.xE -=
        eim_geometry::halveWidth(work, *this, widthA, halveByteColumns);
  }
  if (heightA < work.heightE) {
    result.vecMaxE.yE -=
        eim_geometry::halveHeight(work, *this, heightA, halveByteRows);
  }
  // Halving alone has reached the target size, so interpolation is not needed and the pixels are
  // copied as they are.
  if (work.widthE == widthA && work.heightE == heightA) {
    size(widthA, heightA);
    if (sizeE > 0) std::memcpy(arrPtrE, work.arrPtrE, sizeE);
    return result;
  }
  size(widthA, heightA);
  // The conversion given here truncates instead of rounding: 99.9 gives 99.
  eim_geometry::bilinear(
      work.arrPtrE, work.widthE, work.heightE, arrPtrE, widthA, heightA,
      [](float v) { return static_cast<unsigned char>(static_cast<int32>(v)); },
      eim_geometry::blendBytesAlongX,
      [](const float* uA, const float* lA, float fA, int32 nA,
         unsigned char* oA, auto) {
        eim_geometry::blendRowsToBytes(uA, lA, fA, nA, oA);
      });
  return result;
}

ets_IntRect eim_ByteImage::rescale(const eim_Image& imageA, int32 widthA,
                                   int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

// Rotates about (xA, yA) by finding, for each target pixel, its source position and blending the
// four pixels around it. The image is treated as periodic, so what leaves on one side comes in
// from the other.
void eim_ByteImage::rotate(const eim_Image& imageA, float angleA, int32 xA,
                           int32 yA) {
  if (imageA.imageType() != eim_BYTE_IMAGE) {
    throw ert_Error("rotate: only eim_ByteImage allowed as first argument");
  }
  const int32 w = imageA.width(), h = imageA.height();
  // The centre is moved inside the image. For an empty image this gives -1, which stays unused
  // because of the return below.
  const int32 x0 = std::min(std::max(xA, 0), w - 1);
  const int32 y0 = std::min(std::max(yA, 0), h - 1);
  eim_ByteImage copyOfThis;
  const eim_ByteImage* src = static_cast<const eim_ByteImage*>(&imageA);
  // The target pixels are written while the source is still being read, so rotating an image into
  // itself needs a copy, made before the resize.
  if (src == this) {
    copyOfThis = *this;
    src = &copyOfThis;
  }
  size(w, h);
  if (w == 0 || h == 0) return;
  const float s = std::sin(angleA), c = std::cos(angleA);
  // These offsets make the centre map to itself: the position equals c * (x - x0) - s * (y - y0) +
  // x0, and likewise for y.
  const float tx = (1.0f - c) * x0 + s * y0;
  const float ty = (1.0f - c) * y0 - s * x0;
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      float sx = c * x - s * y + tx, sy = s * x + c * y + ty;
      // Moving negative positions up by one period makes the truncation below act as rounding
      // down. At width 100, -0.25 becomes 99.75, which blends columns 99 and 0 with weights 0.25
      // and 0.75.
      if (sx < 0) sx += w;
      if (sy < 0) sy += h;
      int64 ix = static_cast<int64>(sx), iy = static_cast<int64>(sy);
      const float fx = sx - ix, fy = sy - iy;
      int64 ix1 = ix + 1, iy1 = iy + 1;
      // Needed even after the shift above: a tiny negative position plus w can round to exactly w.
      if (ix >= w) ix -= w;
      if (ix1 >= w) ix1 -= w;
      if (iy >= h) iy -= h;
      if (iy1 >= h) iy1 -= h;
      // Positions one wrap did not bring inside are read periodically too.
      int32 cx0 = eim_geometry::wrapIndex(ix, w), cx1 = eim_geometry::wrapIndex(ix1, w);
      int32 cy0 = eim_geometry::wrapIndex(iy, h), cy1 = eim_geometry::wrapIndex(iy1, h);
      const unsigned char* r0 = src->arrPtrE + int64(cy0) * w;
      const unsigned char* r1 = src->arrPtrE + int64(cy1) * w;
      float upper = (1.0f - fx) * r0[cx0] + fx * r0[cx1];
      float lower = (1.0f - fx) * r1[cx0] + fx * r1[cx1];
      // The result is truncated, so the mix of single and double precision matters: changing it
      // can move a pixel by one.
      double value = static_cast<double>(upper) * (1.0 - static_cast<double>(fy)) +
                     static_cast<double>(lower * fy);
      arrPtrE[int64(y) * w + x] =
          static_cast<unsigned char>(static_cast<int32>(value));
    }
  }
}

void eim_ByteImage::rotate(const eim_Image& imageA, float angleA,
                           const ets_Int2DVec& centerA) {
  rotate(imageA, angleA, centerA.xE, centerA.yE);
}

// Fills a widthA x heightA image by mapping each target pixel back through the inverse of altA and
// sampling the source there. Colour sources are converted to grey first, so the result is always a
// byte image.
eim_Image& eim_ByteImage::warp(const eim_Image& imageA,
                               const ets_Float2DAlt& altA, int32 widthA,
                               int32 heightA) {
  if (imageA.imageType() != eim_BYTE_IMAGE &&
      imageA.imageType() != eim_RGB_BYTE_IMAGE) {
    throw ert_Error(
        "warp: only eim_RGBByteImage or eim_ByteImage allowed as first "
        "argument");
  }
  // A colour source (or this image) is read from a grey copy.
  eim_ByteImage copyOfThis;
  // For a colour source this pointer is not valid to read through; it is replaced just below
  // before its first use.
  const eim_ByteImage* src = static_cast<const eim_ByteImage*>(&imageA);
  if (&imageA == this || imageA.imageType() == eim_RGB_BYTE_IMAGE) {
    copyOfThis = imageA;
    src = &copyOfThis;
  }
  // Must come after the copy, because this image may be the source and is about to be overwritten.
  size(widthA, heightA);
  // There is nothing to sample in an empty source, so the result is black.
  if (src->widthE == 0 || src->heightE == 0) {
    init(0);
    return *this;
  }
  // Source x is a * x + b * y plus the shift and source y is c * x + d * y plus the shift, so a
  // and c are the steps along a target row.
  const ets_Float2DAlt inv = altA.inverted();
  const float a = inv.matE.m00E, b = inv.matE.m01E, c = inv.matE.m10E,
              d = inv.matE.m11E;
  eim_geometry::WarpSampler sampler(src->arrPtrE, 1, src->widthE, src->heightE);
  // Each row's source points are one running sum per axis. Eight rows' sums
  // are stepped side by side (each keeps its own order of additions, but
  // they no longer wait on each other), then each row is sampled.
  const int32 kRows = 8;
  std::vector<float> xs(static_cast<size_t>(widthA) * kRows), ys(xs.size());
  for (int32 y0 = 0; y0 < heightA; y0 += kRows) {
    const int32 rows = std::min(kRows, heightA - y0);
    float sx[kRows], sy[kRows];
    for (int32 r = 0; r < kRows; ++r) {
      // The stepping always handles eight rows, so a shorter last group repeats its last row. With
      // height 10 the second group has rows 8 and 9, and entries 2 to 7 repeat row 9; they are
      // computed but not sampled.
      const int32 y = y0 + std::min(r, rows - 1);
      sx[r] = y * b + inv.vecE.xE;
      sy[r] = y * d + inv.vecE.yE;
    }
    eim_geometry::stepRows8(sx, a, widthA, xs.data());
    eim_geometry::stepRows8(sy, c, widthA, ys.data());
    for (int32 r = 0; r < rows; ++r) {
      // Row r of the group has its positions at r * widthA in both arrays.
      eim_geometry::warpRow(sampler, src->arrPtrE, src->widthE, src->heightE,
                            xs.data() + int64(r) * widthA,
                            ys.data() + int64(r) * widthA, widthA,
                            arrPtrE + int64(y0 + r) * widthA);
    }
  }
  return *this;
}

eim_Image& eim_ByteImage::warpInverse(const eim_Image& imageA,
                                      const ets_VectorMap2D& mapA,
                                      int32 widthA, int32 heightA) {
  if (imageA.imageType() != eim_BYTE_IMAGE) {
    throw ert_Error("warpInverse: only eim_ByteImage allowed as first argument");
  }
  eim_ByteImage copyOfThis;
  const eim_ByteImage* src = static_cast<const eim_ByteImage*>(&imageA);
  // Warping an image into itself needs a copy as source, since the target is overwritten while the
  // source is read.
  if (src == this) {
    copyOfThis = *this;
    src = &copyOfThis;
  }
  eim_geometry::warpThroughMap<eim_geometry::WarpSampler>(*this, *src, mapA, widthA, heightA);
  return *this;
}

void eim_ByteImage::mirrorX() { eim_geometry::mirrorX(arrPtrE, widthE, heightE); }

void eim_ByteImage::mirrorY() { eim_geometry::mirrorY(arrPtrE, widthE, heightE); }

// ---- labelling

int32 eim_findCluster(const eim_ByteImage& imageA, eim_IntImage& labelsA,
                      ebs_IntArr& countsA) {
  // Labels the connected regions of nonzero pixels, where diagonal neighbours count as connected,
  // and counts the pixels of each. Label 0 is the background and the result is the number of
  // labels including it. One row of 5, 0, 7, 7 gives labels 2, 0, 1, 1, counts 1, 2, 1 and the
  // result 3.
  const int32 w = imageA.widthE, h = imageA.heightE, n = imageA.sizeE;
  labelsA.size(w, h);
  // An empty image still has the background label, with a count of 0.
  if (n == 0) {
    countsA.size(1, false);
    countsA[0] = 0;
    return 1;
  }
  const unsigned char* p = imageA.arrPtrE;
  int* l = labelsA.arrPtrE;
  // First pass: a forest of forward pointers; the current pixel becomes the
  // root of every component it joins. Pixel 0 takes no part.
  auto join = [&](int32 qA, int32 iA) {
    // Walks from qA to its root and redirects each entry passed to iA, which merges the component
    // and shortens later walks. A root is an entry that points to itself.
    for (;;) {
      int32 next = l[qA];
      l[qA] = iA;
      if (next == qA) return;
      qA = next;
    }
  };
  // Index 0 cannot be used as a pointer because the value 0 marks background; the pixel gets its
  // label after the second pass.
  l[0] = 0;
  for (int32 i = 1; i < n; ++i) {
    if (p[i] == 0) {
      l[i] = 0;
      continue;
    }
    l[i] = i;
    const int32 x = i % w, y = i / w;
    const bool hasLeft = x > 0, hasRight = x < w - 1, hasUp = y > 0;
    const bool left = hasLeft && l[i - 1] != 0;
    const bool upLeft = hasUp && hasLeft && l[i - w - 1] != 0;
    const bool up = hasUp && l[i - w] != 0;
    const bool upRight = hasUp && hasRight && l[i - w + 1] != 0;
    if (left) {
      // One store is enough: pixel i - 1 was handled last, so nothing has redirected it yet. It
      // has also already been connected with the pixels above and above left of i.
      l[i - 1] = i;  // the previous pixel is a root
    } else {
      if (upLeft) join(i - w - 1, i);
      if (up) join(i - w, i);
    }
    // If the pixel above is set, it is the left neighbour of the one above right and the two are
    // already connected, so a second walk would be wasted.
    if (upRight && !up) join(i - w + 1, i);
  }
  // Second pass: roots are numbered from the last pixel back; every other
  // entry takes the final label of the entry it points to.
  int32 labels = 0;
  // Pointers lead to higher indices, so going backwards finds the target's final label already in
  // place. If entry 3 points to root 7, entry 7 becomes label 1 first and entry 3 then copies it.
  for (int32 i = n - 1; i >= 1; --i) {
    if (l[i] == 0) continue;
    l[i] = l[i] == i ? ++labels : l[l[i]];
  }
  // Pixel 0 joins the first set neighbour to the right, below or diagonally. These three touch
  // each other, so those that are set share one label and no merging is needed.
  if (p[0] != 0) {
    int32 label = 0;
    if (w > 1 && l[1] != 0) {
      label = l[1];
    } else if (h > 1 && l[w] != 0) {
      label = l[w];
    } else if (w > 1 && h > 1 && l[w + 1] != 0) {
      label = l[w + 1];
    }
    // Without a set neighbour pixel 0 is a region of its own and gets the last label.
    l[0] = label != 0 ? label : ++labels;
  }
  countsA.size(labels + 1, false);
  for (int32 k = 0; k <= labels; ++k) countsA[k] = 0;
  // Each pixel is counted once, background included, so the counts add up to the size of the
  // image.
  for (int32 i = 0; i < n; ++i) ++countsA[l[i]];
  return labels + 1;
}
