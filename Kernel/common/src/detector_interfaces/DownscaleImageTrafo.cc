/*
 * Shrinks grey and RGB byte images by a whole factor and carries a landmark graph along to the
 * smaller image. process checks the factor, clips the region to the image, sizes the output and
 * passes raw bytes to downscale, built for one or three channels. downscale chooses its way by the
 * factor: a copy for 1, shifts for 2, column sums with a rounding table up to 16, a plain sum
 * beyond. The graph is moved last, by the same clipped corner.
 */
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const int32 kDownscaleVersionG = 100;
const char kDownscaleProcessG[] =
    "void vde_DownscaleImageTrafo::process( const eim_Image& inImageA, const "
    "egp_SpatialGraph& inGraphA, eim_Image& outImageA, egp_SpatialGraph& "
    "outGraphA ) const";

// process passes RGB pixels to downscale as plain bytes, so channel c of pixel i must sit at byte
// 3 * i + c with no padding.
static_assert(sizeof(ebs_RGBByte) == 3, "RGB pixels are three bytes");

// colsA[k] = the sum of rowA[k + v * strideA] for v < fA, k < nA (fA <= 16
// rows, so a sum fits 16 bits).
void sumColumns(const uint8* rowA, int64 strideA, int32 fA, int64 nA,
                uint16* colsA) {
  int64 k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Runs only while 16 whole bytes are left, so no load passes the nA bytes of a row. For nA = 36
  // it covers 32 columns and leaves 4 to the loop below.
  for (; k + 16 <= nA; k += 16) {
    __m128i lo = zero, hi = zero;
    for (int32 v = 0; v < fA; ++v) {
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + v * strideA + k));
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(b, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(b, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colsA + k), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colsA + k + 8), hi);
  }
#endif
  for (; k < nA; ++k) {
    uint32 sum = 0;
    for (int32 v = 0; v < fA; ++v) sum += rowA[v * strideA + k];
    colsA[k] = uint16(sum);
  }
}

#if ERT_HAS_AVX2_PATHS
// Thirty-two outputs of a grey halving a step: (a + b + c + d + 2) >> 2 in
// 16-bit lanes. Returns the outputs done.
ERT_TARGET_AVX2 int32 halveRowAvx2(const uint8* r0A, const uint8* r1A,
                                   int32 wA, uint8* outA) {
  const __m256i low = _mm256_set1_epi16(0x00FF), two = _mm256_set1_epi16(2);
  int32 i = 0;
  // Each step reads 64 bytes of both rows, which the 2 * wA input columns cover while i + 32 <=
  // wA. The caller continues from the returned count.
  for (; i + 32 <= wA; i += 32) {
    __m256i sums[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0A + 2 * i + 32 * h));
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1A + 2 * i + 32 * h));
      // The mask keeps the even bytes and the shift brings down the odd ones, so a lane adds two
      // neighbours of each row. It reaches at most 4 x 255 + 2 = 1022, and 1022 >> 2 = 255 still
      // fits a byte.
      const __m256i s = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8)),
          _mm256_add_epi16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8)));
      sums[h] = _mm256_srli_epi16(_mm256_add_epi16(s, two), 2);
    }
    // packus works per 128-bit lane: the 64-bit quarters are put back in
    // order afterwards.
    const __m256i packed = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(sums[0], sums[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), packed);
  }
  return i;
}
#endif

// Shrinks the w*f x h*f block of interleaved C-channel rows at (x0, y0) of
// an image of inWidth pixels a row into out (w x h). Widths and offsets are
// in pixels; the sums of one output row are kept per column and channel.
template <int C>
void downscale(const uint8* inA, int64 inWidthA, int64 x0A, int64 y0A,
               int32 fA, int32 wA, int32 hA, uint8* outA) {
  const int64 stride = inWidthA * C;
  if (fA == 1) {
    for (int32 j = 0; j < hA; ++j) {
      const uint8* row = inA + (y0A + j) * stride + x0A * C;
      for (int64 k = 0; k < int64(wA) * C; ++k) *outA++ = row[k];
    }
    return;
  }
  if (fA == 2) {
    for (int32 j = 0; j < hA; ++j) {
      const uint8* r0 = inA + (y0A + 2 * j) * stride + x0A * C;
      const uint8* r1 = r0 + stride;
      uint8* out = outA + int64(j) * wA * C;
      int32 i = 0;
#if ERT_HAS_AVX2_PATHS
      // i carries over between the loops: for wA = 45 this one does 32 outputs, the word loop 12
      // and the scalar loop the last. All must round alike, or a pixel would depend on its column
      // and on the CPU.
      if (C == 1 && ert_simdLevel() >= ert_SIMD_AVX2) {
        i = halveRowAvx2(r0, r1, wA, out);
      }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      if (C == 1) {
        // Four outputs from eight bytes of each row at a time, in 16-bit
        // lanes of one 64-bit word: at most 4 x 255 + 2 a lane.
        const uint64 kLow = 0x00FF00FF00FF00FFull;
        for (; i + 4 <= wA; i += 4) {
          uint64 a = 0, b = 0;
          std::memcpy(&a, r0 + 2 * i, 8);
          std::memcpy(&b, r1 + 2 * i, 8);
          const uint64 sum = (a & kLow) + ((a >> 8) & kLow) + (b & kLow) +
                             ((b >> 8) & kLow) + 0x0002000200020002ull;
          // The shift pushes two bits of each lane into the one below, so the mask has to follow
          // it. The next steps close the gaps: 00dd00cc00bb00aa becomes 0000ddcc0000bbaa, then
          // ddccbbaa, whose lowest byte is the leftmost output in little-endian order.
          uint64 v = (sum >> 2) & kLow;
          v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
          v = (v | (v >> 16)) & 0xFFFFFFFFull;
          const uint32 four = static_cast<uint32>(v);
          std::memcpy(out + i, &four, 4);
        }
      }
#endif
      for (; i < wA; ++i) {
        for (int c = 0; c < C; ++c) {
          const int64 k = int64(2 * i) * C + c;
          out[int64(i) * C + c] =
              uint8((r0[k] + r0[k + C] + r1[k] + r1[k + C] + 2) >> 2);
        }
      }
    }
    return;
  }
  const float scale = static_cast<float>(1.0 / (double(fA) * double(fA)));
  if (fA <= 16) {
    // Every block sum s (at most f * f * 255) has its rounded output in a
    // table made once per call; the rows' columns are summed first.
    std::vector<uint8> rounded(size_t(fA) * fA * 255 + 1);
    // For factor 3 the table has 9 * 255 + 1 = 2296 entries: sum 13 is 1.44 and gives 1, sum 14 is
    // 1.56 and gives 2.
    for (size_t k = 0; k < rounded.size(); ++k) {
      rounded[k] = uint8(eim_geometry::roundToInt(float(int32(k)) * scale));
    }
    const int64 n = int64(wA) * fA * C;
    std::vector<uint16> columns(static_cast<size_t>(n));
    for (int32 j = 0; j < hA; ++j) {
      const uint8* row = inA + (y0A + int64(j) * fA) * stride + x0A * C;
      sumColumns(row, stride, fA, n, columns.data());
      for (int32 i = 0; i < wA; ++i) {
        const uint16* block = columns.data() + int64(i) * fA * C;
        for (int c = 0; c < C; ++c) {
          uint32 sum = 0;
          // Stepping by C keeps the channels apart: for RGB and factor 3, channel 1 of the first
          // block adds columns 1, 4 and 7.
          for (int32 u = 0; u < fA; ++u) sum += block[u * C + c];
          *outA++ = rounded[sum];
        }
      }
    }
    return;
  }
  // One running sum per output column and channel, cleared for each output row, lets the input be
  // read row by row.
  std::vector<int32> sums(size_t(wA) * C);
  for (int32 j = 0; j < hA; ++j) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int32 v = 0; v < fA; ++v) {
      const uint8* row = inA + (y0A + int64(j) * fA + v) * stride + x0A * C;
      for (int32 i = 0; i < wA; ++i) {
        const uint8* block = row + int64(i) * fA * C;
        for (int32 u = 0; u < fA; ++u) {
          for (int c = 0; c < C; ++c) sums[size_t(i) * C + c] += block[u * C + c];
        }
      }
    }
    for (size_t k = 0; k < sums.size(); ++k) {
      *outA++ = uint8(static_cast<int32>(std::nearbyint(float(sums[k]) * scale)));
    }
  }
}

template <class T>
const T* imageAs(const eim_Image& imageA, uint32 idA) {
  return imageA.is(idA) ? dynamic_cast<const T*>(&imageA) : nullptr;
}

}  // namespace

// ---- vde_ImageTrafo

bool vde_ImageTrafo::supports(const ebs_ClassId&, const ebs_ClassId&,
                              bool) const {
  return false;
}

void vde_ImageTrafo::process(const eim_Image&, const egp_SpatialGraph&,
                             eim_Image&) const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "void vde_ImageTrafo::process( const eim_Image& inImageA, "
                  "const egp_SpatialGraph& inGraphA, eim_Image& outImageA ) "
                  "const",
                  pid().nameE);
}

void vde_ImageTrafo::process(const eim_Image&, const egp_SpatialGraph&,
                             eim_Image&, egp_SpatialGraph&) const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "void vde_ImageTrafo::process( const eim_Image& inImageA, "
                  "const egp_SpatialGraph& inGraphA, eim_Image& outImageA, "
                  "egp_SpatialGraph& outGraphA ) const",
                  pid().nameE);
}

// ---- vde_DownscaleImageTrafo

bool vde_DownscaleImageTrafo::supports(const ebs_ClassId& inA,
                                       const ebs_ClassId& outA, bool) const {
  // These pairs must match the branches in process. The flag has no effect.
  return (inA.is(eim_BYTE_IMAGE_ID) && outA.is(eim_BYTE_IMAGE_ID)) ||
         (inA.is(eim_RGB_BYTE_IMAGE_ID) && outA.is(eim_RGB_BYTE_IMAGE_ID));
}

void vde_DownscaleImageTrafo::process(const eim_Image& inImageA,
                                      const egp_SpatialGraph& inGraphA,
                                      eim_Image& outImageA) const {
  // The graph is still moved and scaled, but into a scratch that is dropped, so both forms share
  // one set of checks and error texts.
  egp_SpatialGraph scratch;
  process(inImageA, inGraphA, outImageA, scratch);
}

void vde_DownscaleImageTrafo::process(const eim_Image& inImageA,
                                      const egp_SpatialGraph& inGraphA,
                                      eim_Image& outImageA,
                                      egp_SpatialGraph& outGraphA) const {
  const int32 f = factorE;
  if (f < 1) {
    throw ert_Error("%s:\nfactorE (%i) must be larger 0", kDownscaleProcessG, f);
  }
  int64 x0 = 0, y0 = 0, x1 = inImageA.width(), y1 = inImageA.height();
  // The sides are taken in 64 bits because the difference of two int32 corners can overflow. A
  // product of zero or less leaves the whole image selected.
  const int64 rw = int64(regionE.vecMaxE.xE) - regionE.vecMinE.xE;
  const int64 rh = int64(regionE.vecMaxE.yE) - regionE.vecMinE.yE;
  if (rw * rh > 0) {
    x0 = std::max<int64>(x0, regionE.vecMinE.xE);
    y0 = std::max<int64>(y0, regionE.vecMinE.yE);
    x1 = std::min<int64>(x1, regionE.vecMaxE.xE);
    y1 = std::min<int64>(y1, regionE.vecMaxE.yE);
    // A region beside the image gets width zero, not a negative one: columns 50 to 60 of a 40-wide
    // image give x0 = 50 and x1 = 40, raised to 50, and no pixel is read.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
  }
  const int32 w = static_cast<int32>((x1 - x0) / f);
  const int32 h = static_cast<int32>((y1 - y0) / f);
  const eim_ByteImage* greyIn = imageAs<eim_ByteImage>(inImageA, eim_BYTE_IMAGE_ID);
  eim_ByteImage* greyOut = const_cast<eim_ByteImage*>(
      imageAs<eim_ByteImage>(outImageA, eim_BYTE_IMAGE_ID));
  const eim_RGBByteImage* rgbIn =
      imageAs<eim_RGBByteImage>(inImageA, eim_RGB_BYTE_IMAGE_ID);
  eim_RGBByteImage* rgbOut = const_cast<eim_RGBByteImage*>(
      imageAs<eim_RGBByteImage>(outImageA, eim_RGB_BYTE_IMAGE_ID));
  if (greyIn != nullptr && greyOut != nullptr) {
    // The output must be sized before its pixels are fetched, as downscale writes w * h pixels
    // without checking the room.
    greyOut->size(w, h);
    downscale<1>(greyIn->pixels(), greyIn->width(), x0, y0, f, w, h,
                 greyOut->pixels());
  } else if (rgbIn != nullptr && rgbOut != nullptr) {
    rgbOut->size(w, h);
    downscale<3>(reinterpret_cast<const uint8*>(rgbIn->pixels()),
                 rgbIn->width(), x0, y0, f, w, h,
                 reinterpret_cast<uint8*>(rgbOut->pixels()));
  } else {
    throw ert_Error("%s:\ncannot handle image formats (%s) --> (%s)",
                    kDownscaleProcessG, inImageA.pid().nameE,
                    outImageA.pid().nameE);
  }
  // Works on a copy, so one graph may be both input and output. The shift is in input pixels and
  // so comes before the scaling: (12, 24, 6) with corner (10, 20) and factor 2 becomes (2, 4, 6),
  // then (1, 2, 3). The corner is the clipped one, which differs from the region's when that
  // starts outside the image.
  egp_SpatialGraph moved(inGraphA);
  const ebs_BitField all(0xffffffffu);
  moved.moveXY(ets_Float2DVec(-float(x0), -float(y0)), all);
  moved.scale(static_cast<float>(1.0 / f), ets_Float3DVec(), all);
  outGraphA = moved;
}

esm_OutStream& vde_DownscaleImageTrafo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kDownscaleVersionG, true);
  esm_beginKeyedBlock(outA);
  // The key names must stay equal to those in readData, or stored transforms no longer read back.
  esm_writeAligned(outA, "region = ", regionE);
  esm_writeAligned(outA, "factor = ", factorE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vde_DownscaleImageTrafo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kDownscaleVersionG, true);
  // Starting from the current values lets a key missing from the block keep its field. The fields
  // are set after the whole block is read, so a read that throws leaves them unchanged. The
  // factor's range is checked in process, not here.
  ets_IntRect region = regionE;
  int32 factor = factorE;
  esm_readKeyedBlock(inA, {esm_key("region", region), esm_key("factor", factor)});
  regionE = region;
  factorE = factor;
  return inA;
}
