/*
 * Holds an image of three interleaved bytes per pixel and prepares it for the detector. It is
 * filled from an RGB or luminance-and-chroma image, or by create, which maps a rectangle to a
 * pyramid level, clips it to the image, resamples the covered part with shrink or enlarge, and
 * then fills the uncovered bands from the pixels beside them. getPatch and createIntImages turn
 * the bytes into integral tables. The code relies on the data holding 3 * width * height bytes,
 * which size sets up and readData checks.
 */
#include "Kernel/common/src/ColorDetector/Image3C.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/IntegralPatch.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/Field.h"

#if ERT_HAS_AVX2_PATHS
#include <immintrin.h>
#endif

namespace {

const char kCreate[] =
    "ets_Float3DVec vcf_Image3C::create( const eim_Image& imageA, int32 "
    "levelA, int32 originXA, int32 originYA, const ets_IntRect& rectA, float "
    "scaleA, vcf_ColorFormat formatA, float softeningA, ebs_IntArr& "
    "rowBufferA )";
const char kFillBorder[] =
    "void vcf_Image3C::fillBorder( int32 leftA, int32 rightA, int32 topA, "
    "int32 bottomA, float softeningA )";

// Largest shrink factor: the vertical pass sums up to (f + 1)^2 weighted
// bytes in an int32 of the row buffer.
const float kMaxShrink = 128.0f;
// Largest side of a resampled tile.
const int32 kMaxSide = 1 << 16;

// Gives null for an image of another class. The chroma size is not looked at here; callers test it
// with chromaAtFullSize.
const eim_SegmLCByteImage* fullChroma(const eim_Image& imageA) {
  const auto* lc = imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)
                       ? dynamic_cast<const eim_SegmLCByteImage*>(&imageA)
                       : nullptr;
  return lc;
}

// Compares the plane sizes as well as the ratio, because Region steps through the chroma with the
// luminance width and would read wrong pixels if they differed.
bool chromaAtFullSize(const eim_SegmLCByteImage& lcA) {
  return lcA.log2SizeRatioE == 0 &&
         lcA.uvImagePtrE->widthE == lcA.yImagePtrE->widthE &&
         lcA.uvImagePtrE->heightE == lcA.yImagePtrE->heightE;
}

void checkSoftening(const char* signatureA, float softeningA) {
  // Negated so that NaN, which fails both comparisons, is refused too.
  if (!(softeningA >= 0 && softeningA <= 1)) {
    throw ert_Error("%s:\nsofteningA = %g is outside [0,1]", signatureA,
                    static_cast<double>(softeningA));
  }
}

// The three channels (luminance, u, v) of the pixels of a region of a
// luminance-and-chroma image with full-size chroma.
class Region {
 public:
  // Keeps raw pointers into the image, which must outlive the region. Of the rectangle just the
  // minimum corner is used; callers must stay inside its extent themselves.
  Region(const eim_SegmLCByteImage& imageA, const ets_IntRect& cA)
      : yE(imageA.yImagePtrE->pixels()),
        uvE(imageA.uvImagePtrE->pixels()),
        strideE(imageA.yImagePtrE->widthE),
        x0E(cA.vecMinE.xE),
        y0E(cA.vecMinE.yE) {}
  // Row yA of the region, luminance and chroma.
  const unsigned char* luma(int64 yA) const {
    return yE + (y0E + yA) * strideE + x0E;
  }
  const ebs_UVByte* chroma(int64 yA) const {
    return uvE + (y0E + yA) * strideE + x0E;
  }

 private:
  const unsigned char* yE;
  const ebs_UVByte* uvE;
  // 64 bits wide, so the row offset is computed without int32 overflow on large images.
  int64 strideE;
  int32 x0E, y0E;
};

// The channels of the image's integral colour patch: its three bytes, 0.
struct ImageChannels {
  const vcf_Image3C& imageE;
  void operator()(int32 xA, int32 yA, uint32* valueA) const {
    const uint8* p = imageE.pixel(xA, yA);
    valueA[0] = p[0];
    valueA[1] = p[1];
    valueA[2] = p[2];
    valueA[3] = 0;
  }
};


#if ERT_HAS_AVX2_PATHS
// The enlargement at the AVX2 level, the same integer sums as the plain
// loops: each output row's vertical blend of the two source rows in three
// planes (luminance, u, v), each plane's first and last entries repeated
// one place outward; then the horizontal pairs of eight outputs, whose left
// entries lie within eight of the first one's (the step is at most one
// entry), taken from two eight-entry windows by permutes. The column walk
// is the same on every row and is found once. rowA(j) is output row j.
template <class Row>
ERT_TARGET_AVX2 void enlargeAvx2(const Region& regionA, int32 cwA, int32 chA,
                                 int32 stepA, int32 nwA, int32 nhA,
                                 ebs_IntArr& bufferA, Row rowA) {
  const int32 stride = cwA + 16;  // a window may read 8 past the last entry
  // One buffer holds three planes of stride entries, then nwA left indices, then nwA weights.
  bufferA.size(3 * stride + nwA * 2, false);
  int32* planes = bufferA.arrPtrE;
  // Zeroed because the eight-entry windows read past the repeated last entry; those lanes are
  // loaded but not picked by the permutes.
  std::fill(planes, planes + 3 * stride, 0);
  int32* lefts = planes + 3 * stride;  // entry index and weight per output
  int32* weights = lefts + nwA;
  // Aligns pixel centres in 16.16 fixed point. At half a source pixel per output (step 32768) the
  // first centre lies at 0.5 * 0.5 - 0.5 = -0.25, which is -16384.
  const int64 start = (int64(stepA) - 65536) >> 1;
  {
    // One is added because entry 0 of a plane is the repeated first pixel, so source pixel x sits
    // at entry x + 1. For step 32768 px starts at 49152: left entry 0 with weight 192 of 256 on
    // its right neighbour. The next output has px 81920: entry 1 and weight 64.
    int64 px = start + 65536;
    int32 l = px >= 65536 ? 1 : 0;
    for (int32 i = 0; i < nwA; ++i, px += stepA) {
      const int32 fraction = static_cast<int32>(px & 65535);
      lefts[i] = l;
      weights[i] = (fraction + 128) >> 8;
      // A carry out of the fraction moves to the next entry. The step is at most 65536, so one
      // increment is enough. Stopping at cwA keeps the right neighbour at cwA + 1, which repeats
      // the last pixel, so the weight no longer matters there.
      if (fraction + stepA > 65535 && l < cwA) ++l;
    }
  }
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i wordMask = _mm256_set1_epi32(0xFFFF);
  const __m256i full = _mm256_set1_epi32(256), half = _mm256_set1_epi32(32768);
  // Takes the three low bytes of each 32-bit element, giving 12 packed bytes per 128-bit lane; -1
  // writes zero.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14,
                                        -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  int64 py = start;
  for (int32 j = 0; j < nhA; ++j, py += stepA) {
    const int64 wy = ((py & 65535) + 128) >> 8;
    int64 y0 = py >> 16;
    if (y0 >= chA) y0 = chA - 1;
    if (y0 < 0) y0 = 0;
    // On the last source row both rows are the same, so the blend returns that row unchanged.
    const int64 y1 = std::min<int64>(y0 + 1, chA - 1);
    const int32 upperW = static_cast<int32>(256 - wy);
    const int32 lowerW = static_cast<int32>(wy);
    const unsigned char* luma0 = regionA.luma(y0);
    const unsigned char* luma1 = regionA.luma(y1);
    const unsigned char* chroma0 = reinterpret_cast<const unsigned char*>(regionA.chroma(y0));
    const unsigned char* chroma1 = reinterpret_cast<const unsigned char*>(regionA.chroma(y1));
    // Entry 0 of each plane is left free for the repeated first pixel.
    int32* py0 = planes + 1;
    int32* pu0 = planes + stride + 1;
    int32* pv0 = planes + 2 * stride + 1;
    const __m256i up = _mm256_set1_epi32(upperW), low = _mm256_set1_epi32(lowerW);
    int32 x = 0;
    for (; x + 8 <= cwA; x += 8) {
      const __m256i l0 = _mm256_cvtepu8_epi32(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma0 + x)));
      const __m256i l1 = _mm256_cvtepu8_epi32(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma1 + x)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(py0 + x),
                          _mm256_add_epi32(_mm256_mullo_epi32(l1, low),
                                           _mm256_mullo_epi32(l0, up)));
      // Widens eight u, v pairs to 16-bit words, so a 32-bit element carries u in its low half and
      // v in its high half; the mask and the shift below separate them.
      const __m256i c0 = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma0 + 2 * x)));
      const __m256i c1 = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma1 + 2 * x)));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(pu0 + x),
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(c1, wordMask), low),
                           _mm256_mullo_epi32(_mm256_and_si256(c0, wordMask), up)));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(pv0 + x),
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(c1, 16), low),
                           _mm256_mullo_epi32(_mm256_srli_epi32(c0, 16), up)));
    }
    // Handles the last cwA % 8 columns with the same sums, without loading beyond the source row.
    for (; x < cwA; ++x) {
      py0[x] = luma1[x] * lowerW + luma0[x] * upperW;
      pu0[x] = chroma1[2 * x] * lowerW + chroma0[2 * x] * upperW;
      pv0[x] = chroma1[2 * x + 1] * lowerW + chroma0[2 * x + 1] * upperW;
    }
    // Repeats the end pixels, so outputs centred outside the first or last source pixel blend a
    // value with itself.
    for (int32 k = 0; k < 3; ++k) {
      int32* plane = planes + int64(k) * stride;
      plane[0] = plane[1];
      plane[cwA + 1] = plane[cwA];
    }
    uint8* out = rowA(j);
    int32 i = 0;
    for (; i + 8 <= nwA; i += 8, out += 24) {
      // The permute indices are relative to this entry. Lefts rise by at most one per output, so
      // across eight outputs they stay within 0 to 7.
      const int32 first = lefts[i];
      const __m256i rel = _mm256_sub_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lefts + i)),
          _mm256_set1_epi32(first));
      const __m256i wx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
      const __m256i wa = _mm256_sub_epi32(full, wx);
      __m256i channels[3];
      for (int32 k = 0; k < 3; ++k) {
        const int32* plane = planes + int64(k) * stride + first;
        // The second window starts one entry later, so the same indices fetch the right
        // neighbours.
        const __m256i a = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane)), rel);
        const __m256i b = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + 1)), rel);
        // Vertical and horizontal weights each sum to 256, so the shift by 16 removes their
        // product and half of it rounds. The largest sum is 255 * 65536 + 32768, which fits 32
        // bits.
        channels[k] = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, wx),
                                              _mm256_mullo_epi32(a, wa)),
                             half),
            16);
      }
      // Low bytes of the three channels side by side, then 12 bytes a lane.
      const __m256i pixels = _mm256_shuffle_epi8(
          _mm256_or_si256(
              _mm256_and_si256(channels[0], byteMask),
              _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(channels[1], byteMask), 8),
                              _mm256_slli_epi32(_mm256_and_si256(channels[2], byteMask), 16))),
          pack);
      const __m128i lo = _mm256_castsi256_si128(pixels);
      const __m128i hi = _mm256_extracti128_si256(pixels, 1);
      // Writes 8 + 4 bytes per lane, exactly 24 for eight pixels. Two full 16-byte stores would
      // run four bytes past the block, into the next pixels or beyond the data on the last row.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lo);
      const uint32 lo2 = static_cast<uint32>(_mm_extract_epi32(lo, 2));
      std::memcpy(out + 8, &lo2, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), hi);
      const uint32 hi2 = static_cast<uint32>(_mm_extract_epi32(hi, 2));
      std::memcpy(out + 20, &hi2, 4);
    }
    // The remaining nwA % 8 outputs, one at a time with the same weights and rounding.
    for (; i < nwA; ++i, out += 3) {
      const int32 wx = weights[i];
      for (int32 k = 0; k < 3; ++k) {
        const int32* a = planes + int64(k) * stride + lefts[i];
        out[k] = static_cast<uint8>((a[1] * wx + a[0] * (256 - wx) + 32768) >> 16);
      }
    }
  }
}
#endif

}  // namespace

ebs_Object& vcf_Image3C::operator=(const ebs_Object& objectA) {
  if (objectA.is(vcf_IMAGE3C_ID)) return assignSame(objectA);
  if (objectA.is(eim_RGB_BYTE_IMAGE_ID)) {
    if (const auto* rgb = dynamic_cast<const eim_RGBByteImage*>(&objectA)) {
      size(rgb->widthE, rgb->heightE);
      // Both images are walked by one running index, with red, green and blue going to bytes 0, 1
      // and 2.
      for (int32 i = 0; i < rgb->size(); ++i) {
        const ebs_RGBByte& p = rgb->pixels()[i];
        uint8* out = dataE.arrPtrE + 3 * int64(i);
        out[0] = p.rE;
        out[1] = p.gE;
        out[2] = p.bE;
      }
      return *this;
    }
  }
  const auto* lc = objectA.is(eim_SEGM_LC_BYTE_IMAGE_ID)
                       ? dynamic_cast<const eim_SegmLCByteImage*>(&objectA)
                       : nullptr;
  if (lc != nullptr) {
    // Needed before Region is used, which reads one chroma pair per luminance pixel.
    if (!chromaAtFullSize(*lc)) {
      throw ert_Error(
          "ebs_Object& vcf_Image3C::operator=( const ebs_Object& objectA "
          "):\neim_SegmLCByteImage::log2SizeRatio != 0");
    }
    const int32 width = lc->width(), height = lc->height();
    size(width, height);
    const Region all(*lc, ets_IntRect(0, 0, width, height));
    for (int32 y = 0; y < height; ++y) {
      const unsigned char* luma = all.luma(y);
      const ebs_UVByte* chroma = all.chroma(y);
      for (int32 x = 0; x < width; ++x) {
        uint8* out = pixel(x, y);
        out[0] = luma[x];
        out[1] = chroma[x].uE;
        out[2] = chroma[x].vE;
      }
    }
    return *this;
  }
  cannotConvert(objectA);
}

void vcf_Image3C::free() {
  dataE.free();
  // The sides are cleared with the data, so that pixel loops over this image run zero times.
  widthE = heightE = 0;
}

void vcf_Image3C::size(int32 widthA, int32 heightA) {
  // The byte count has to fit an int32: 30000 x 30000 needs 2700000000 bytes and is refused. The
  // 64-bit product is what lets this be seen before the int32 product below.
  if (widthA < 0 || heightA < 0 || int64(3) * widthA * heightA > 0x7fffffff) {
    throw ert_Error(
        "void vcf_Image3C::size( int32 widthA, int32 heightA ):\ninvalid size "
        "%i x %i",
        widthA, heightA);
  }
  dataE.size(3 * widthA * heightA, false);
  widthE = widthA;
  heightE = heightA;
}

// Fills this image with a tile of rectA, one output pixel covering scaleA full-size pixels,
// sampled from a pyramid level. Returns the full-size position of the tile's top-left corner and
// the scale. The argument checks come before the first change to this image, so a refused argument
// leaves the old tile in place.
ets_Float3DVec vcf_Image3C::create(const eim_Image& imageA, int32 levelA,
                                   int32 originXA, int32 originYA,
                                   const ets_IntRect& rectA, float scaleA,
                                   vcf_ColorFormat formatA, float softeningA,
                                   ebs_IntArr& rowBufferA) {
  if (formatA != vcf_YUV0) throw ert_Error("%s:\nunhandled color format", kCreate);
  const eim_SegmLCByteImage* lc = fullChroma(imageA);
  if (lc == nullptr) throw ert_Error("%s:\nunhandled image format", kCreate);
  // The resampling reads the chroma plane pixel for pixel with the
  // luminance, and shifts and fixed-point steps need sane factors.
  if (!chromaAtFullSize(*lc)) {
    throw ert_Error(
        "%s:\nthe chroma of the image is not at full resolution "
        "(log2SizeRatio = %i)",
        kCreate, lc->log2SizeRatioE);
  }
  // Catches zero, negative values and NaN in the first test, infinity in the second.
  if (!(scaleA > 0) || !std::isfinite(scaleA)) {
    throw ert_Error("%s:\nscaleA = %g is not positive and finite", kCreate,
                    static_cast<double>(scaleA));
  }
  if (levelA < 0 || levelA > 30) {
    throw ert_Error("%s:\nlevelA = %i is outside [0,30]", kCreate, levelA);
  }
  checkSoftening(kCreate, softeningA);

  // Moves a full-size coordinate into level pixels. The shift rounds down for negative values too:
  // -3 at level 1 becomes -2. Subtracting in 64 bits avoids overflow.
  auto down = [&](int32 valueA, int32 originA) {
    return static_cast<int32>((int64(valueA) - originA) >> levelA);
  };
  const ets_IntRect r(down(rectA.vecMinE.xE, originXA),
                      down(rectA.vecMinE.yE, originYA),
                      down(rectA.vecMaxE.xE, originXA),
                      down(rectA.vecMaxE.yE, originYA));
  // Size of an output pixel in level pixels: scale 4 at level 1 gives 4 / 2 = 2.
  const float f = std::ldexp(scaleA, -levelA);
  // The lower bound keeps the fixed-point step below from rounding to zero.
  if (f > kMaxShrink || f * 65536.0f < 1.0f) {
    throw ert_Error("%s:\nthe result pixel of %g image pixels is out of range",
                    kCreate, static_cast<double>(f));
  }
  const int32 imageWidth = lc->width(), imageHeight = lc->height();
  ets_IntRect c;
  c.vecMinE.xE = std::max(r.vecMinE.xE, 0);
  c.vecMinE.yE = std::max(r.vecMinE.yE, 0);
  // The maximum is raised to the minimum, so a rectangle without overlap gives an empty region and
  // not a negative width.
  c.vecMaxE.xE = std::max(std::min(r.vecMaxE.xE, imageWidth), c.vecMinE.xE);
  c.vecMaxE.yE = std::max(std::min(r.vecMaxE.yE, imageHeight), c.vecMinE.yE);
  const int32 step = static_cast<int32>(std::rint(f * 65536.0f));
  const float inv = 1.0f / f;
  // Widths of the left, right, top and bottom bands in output pixels. With f = 2 and an image 16
  // pixels wide, a rectangle from x = -10 to 20 has bands of 5 and 2 around 16 / 2 = 8 resampled
  // columns.
  const float bands[4] = {
      std::rint((c.vecMinE.xE - float(r.vecMinE.xE)) * inv),
      std::rint((float(r.vecMaxE.xE) - c.vecMaxE.xE) * inv),
      std::rint((c.vecMinE.yE - float(r.vecMinE.yE)) * inv),
      std::rint((float(r.vecMaxE.yE) - c.vecMaxE.yE) * inv)};
  const int32 cw = c.vecMaxE.xE - c.vecMinE.xE;
  const int32 ch = c.vecMaxE.yE - c.vecMinE.yE;
  const float innerWidth = std::trunc(cw * inv);
  const float innerHeight = std::trunc(ch * inv);
  // Tested as floats, before the casts to int32. A rectangle ending left of the image, such as -20
  // to -10 at f = 1, has a right band of -10 and is refused here.
  if (!(bands[0] >= 0 && bands[1] >= 0 && bands[2] >= 0 && bands[3] >= 0) ||
      bands[0] + innerWidth + bands[1] > kMaxSide ||
      bands[2] + innerHeight + bands[3] > kMaxSide) {
    throw ert_Error(
        "%s:\nrectA (%i, %i, %i, %i) gives no tile of at most %i x %i pixels",
        kCreate, rectA.vecMinE.xE, rectA.vecMinE.yE, rectA.vecMaxE.xE,
        rectA.vecMaxE.yE, kMaxSide, kMaxSide);
  }
  const int32 left = static_cast<int32>(bands[0]);
  const int32 right = static_cast<int32>(bands[1]);
  const int32 top = static_cast<int32>(bands[2]);
  const int32 bottom = static_cast<int32>(bands[3]);
  const int32 nw = static_cast<int32>(innerWidth);
  const int32 nh = static_cast<int32>(innerHeight);

  colorFormatE = vcf_YUV_BYTES;
  size(left + nw + right, top + nh + bottom);
  // An empty inner part is skipped; the tile then consists of border alone.
  if (nw > 0 && nh > 0) {
    // Averaging is for real shrinking. At f = 1 enlarge runs with step 65536, where the horizontal
    // and vertical weights are 0 and pixels are copied unchanged.
    if (f > 1) {
      shrink(*lc, c, step, f, left, top, nw, nh, rowBufferA);
    } else {
      enlarge(*lc, c, step, left, top, nw, nh, rowBufferA);
    }
  }
  // Must follow the resampling, since the bands are grown from the inner pixels beside them.
  fillBorder(left, right, top, bottom, softeningA);
  // With a left band the corner is placed so that the inner part begins at the image edge: a band
  // of 5 at scale 4 starts 20 pixels before the origin. Without one it is the rounded level
  // coordinate scaled back, for example 7 at level 1 becomes 14.
  const float x = static_cast<float>(originXA) +
                  (left < 1 ? static_cast<float>(int64(r.vecMinE.xE) << levelA)
                            : -left * scaleA);
  const float y = static_cast<float>(originYA) +
                  (top < 1 ? static_cast<float>(int64(r.vecMinE.yE) << levelA)
                           : -top * scaleA);
  return ets_Float3DVec(x, y, scaleA);
}

// Averages the source area under each output pixel, first along rows, then down columns. Edge
// pixels shared by two outputs are split by covered part, in 1/256. create calls it with fA above
// 1.
void vcf_Image3C::shrink(const eim_SegmLCByteImage& imageA,
                         const ets_IntRect& cA, int32 stepA, float fA,
                         int32 leftA, int32 topA, int32 nwA, int32 nhA,
                         ebs_IntArr& rowBufferA) {
  const Region region(imageA, cA);
  const int64 cw = cA.vecMaxE.xE - cA.vecMinE.xE;
  const int64 ch = cA.vecMaxE.yE - cA.vecMinE.yE;
  const int32 n = 3 * nwA;
  // Three rows of n values: the current row's horizontal sums, the running vertical sum, and the
  // part taken over from the previous output row.
  rowBufferA.size(3 * n, false);
  int32* horizontal = rowBufferA.arrPtrE;
  int32* accumulated = horizontal + n;
  int32* carried = accumulated + n;
  std::fill(carried, carried + n, 0);

  // Column i of row yA: the pixels its footprint covers, each weighted by
  // the part covered, in 1/256.
  int64 heldRow = -1;
  auto pass = [&](int64 yA) {
    // The source row where one output row ends is where the next begins, so its horizontal sums
    // are reused instead of computed twice.
    if (heldRow == yA) return;
    heldRow = yA;
    const unsigned char* luma = region.luma(yA);
    const ebs_UVByte* chroma = region.chroma(yA);
    int64 previousEnd = 0, previousPart = 0;
    for (int32 i = 0; i < nwA; ++i) {
      // Right edge of the footprint in 16.16. With step 98304 (1.5 pixels) the first output ends
      // at 1.5: end is 1 and part 128, giving 256 * p0 + 128 * p1. The second subtracts that 128 *
      // p1 again and yields 128 * p1 + 256 * p2.
      const int64 e = int64(i + 1) * stepA;
      // A footprint ending exactly on the region edge would point one pixel too far; clamped, the
      // last pixel gets part 256 and still counts in full.
      const int64 end = std::min(e >> 16, cw - 1);
      const int64 part = -((((end << 16) - e) + 128) >> 8);
      int64 s0 = 0, s1 = 0, s2 = 0;
      for (int64 x = previousEnd; x < end; ++x) {
        s0 += luma[x];
        s1 += chroma[x].uE;
        s2 += chroma[x].vE;
      }
      const ebs_UVByte first = chroma[previousEnd], last = chroma[end];
      int32* out = horizontal + 3 * i;
      out[0] = static_cast<int32>(256 * s0 - previousPart * luma[previousEnd] +
                                  part * luma[end]);
      out[1] = static_cast<int32>(256 * s1 - previousPart * first.uE +
                                  part * last.uE);
      out[2] = static_cast<int32>(256 * s2 - previousPart * first.vE +
                                  part * last.vE);
      previousEnd = end;
      previousPart = part;
    }
  };

  // One over the footprint area, scaled by 65536. With the 256 of the horizontal weights this
  // makes the 2^24 that the final shift removes. At f = 2 a uniform 100 sums to 102400, times
  // 16384, shifted by 24, gives 100.
  const int64 norm = static_cast<int64>(std::rint(65536.0f / (fA * fA)));
  int64 previousRow = 0;
  for (int32 j = 0; j < nhA; ++j) {
    const int64 e = int64(j + 1) * stepA;
    const int64 row = std::min(e >> 16, ch - 1);
    // Starts from the carried value, which is zero or negative: it takes away the part of the
    // first row that the previous output row has already used.
    std::copy(carried, carried + n, accumulated);
    for (int64 yy = previousRow; yy < row; ++yy) {
      pass(yy);
      for (int32 v = 0; v < n; ++v) accumulated[v] += horizontal[v];
    }
    pass(row);
    // Minus the covered part of the last row, in 1/256. The carry is therefore negative as well:
    // subtracting it adds the covered part here, and carrying it over removes that part from the
    // next output row.
    const int64 weight = (((row << 16) - e) + 128) >> 8;
    for (int32 i = 0; i < nwA; ++i) {
      uint8* out = pixel(leftA + i, topA + j);
      for (int32 k = 0; k < 3; ++k) {
        const int32 v = 3 * i + k;
        const int64 carry = (int64(horizontal[v]) * weight + 128) >> 8;
        const int64 value =
            ((int64(accumulated[v]) - carry) * norm + (int64(1) << 23)) >> 24;
        carried[v] = static_cast<int32>(carry);
        // The rounded norm and weights can push a sum slightly outside the byte range, so it is
        // clamped before the cast.
        out[k] = static_cast<uint8>(std::min<int64>(255, std::max<int64>(0, value)));
      }
    }
    previousRow = row;
  }
}

void vcf_Image3C::enlarge(const eim_SegmLCByteImage& imageA,
                          const ets_IntRect& cA, int32 stepA, int32 leftA,
                          int32 topA, int32 nwA, int32 nhA,
                          ebs_IntArr& rowBufferA) {
  const Region region(imageA, cA);
  const int32 cw = cA.vecMaxE.xE - cA.vecMinE.xE;
  const int32 ch = cA.vecMaxE.yE - cA.vecMinE.yE;
#if ERT_HAS_AVX2_PATHS
  // Takes the vector path when the running processor supports it. It lays out the row buffer
  // differently, but nothing is kept there between calls.
  if (ert_simdLevel() >= ert_SIMD_AVX2) {
    enlargeAvx2(region, cw, ch, stepA, nwA, nhA, rowBufferA,
                [&](int32 jA) { return pixel(leftA, topA + jA); });
    return;
  }
#endif
  // Room for cw entries of three values, the repeated entry at either end, and two spare ones.
  rowBufferA.size(3 * cw + 12, false);
  int32* entries = rowBufferA.arrPtrE;
  std::fill(entries, entries + 3 * cw + 12, 0);
  const int64 start = (int64(stepA) - 65536) >> 1;
  int64 py = start;
  for (int32 j = 0; j < nhA; ++j, py += stepA) {
    const int64 wy = ((py & 65535) + 128) >> 8;
    int64 y0 = py >> 16;
    if (y0 >= ch) y0 = ch - 1;
    if (y0 < 0) y0 = 0;
    const int64 y1 = std::min<int64>(y0 + 1, ch - 1);
    const int32 upper = static_cast<int32>(256 - wy);
    const int32 lower = static_cast<int32>(wy);
    const unsigned char* luma0 = region.luma(y0);
    const unsigned char* luma1 = region.luma(y1);
    const ebs_UVByte* chroma0 = region.chroma(y0);
    const ebs_UVByte* chroma1 = region.chroma(y1);
    for (int32 x = 0; x < cw; ++x) {
      // Shifted by one entry, leaving entry 0 for the repeated first pixel.
      int32* entry = entries + 3 * (x + 1);
      entry[0] = luma1[x] * lower + luma0[x] * upper;
      entry[1] = chroma1[x].uE * lower + chroma0[x].uE * upper;
      entry[2] = chroma1[x].vE * lower + chroma0[x].vE * upper;
    }
    for (int32 k = 0; k < 3; ++k) {
      entries[k] = entries[3 + k];
      entries[3 * (cw + 1) + k] = entries[3 * cw + k];
    }
    int64 px = start + 65536;
    // Left entry of the pair; it stops at the last real entry, whose right
    // neighbour repeats it, so the pair never leaves the row.
    int32 l = px >= 65536 ? 1 : 0;
    uint8* out = pixel(leftA, topA + j);
    for (int32 i = 0; i < nwA; ++i, px += stepA, out += 3) {
      const int32 fraction = static_cast<int32>(px & 65535);
      // Ranges from 0 to 256 inclusive: a fraction of 65535 rounds up to full weight on the right
      // entry.
      const int32 wx = (fraction + 128) >> 8;
      const int32* a = entries + 3 * l;
      const int32* b = a + 3;
      out[0] = static_cast<uint8>((b[0] * wx + a[0] * (256 - wx) + 32768) >> 16);
      out[1] = static_cast<uint8>((b[1] * wx + a[1] * (256 - wx) + 32768) >> 16);
      out[2] = static_cast<uint8>((b[2] * wx + a[2] * (256 - wx) + 32768) >> 16);
      // At step 65536 this advances on each output, with a fraction of 0 throughout, so source
      // pixels come out one for one.
      if (fraction + stepA > 65535 && l < cw) ++l;
    }
  }
}

// Fills the bands around an inner part that is already in place. Softening 1 carries the
// neighbouring pixels outward, lower values pull them towards grey 128 with each step, and 0 gives
// plain grey.
void vcf_Image3C::fillBorder(int32 leftA, int32 rightA, int32 topA,
                             int32 bottomA, float softeningA) {
  // The sums are taken in 64 bits, so two large bands cannot wrap around and seem to fit.
  if (leftA < 0 || rightA < 0 || topA < 0 || bottomA < 0 ||
      int64(leftA) + rightA > widthE || int64(topA) + bottomA > heightE) {
    throw ert_Error("%s:\nbands %i, %i, %i, %i do not fit %i x %i pixels",
                    kFillBorder, leftA, rightA, topA, bottomA, widthE,
                    heightE);
  }
  checkSoftening(kFillBorder, softeningA);
  const int32 innerRight = widthE - rightA;  // first column of the right band
  const int32 innerBottom = heightE - bottomA;
  const int32 innerWidth = innerRight - leftA;
  const int32 innerHeight = innerBottom - topA;
  // Also used when the inner part is under two pixels on a side.
  if (softeningA == 0 || innerWidth < 2 || innerHeight < 2) {
    for (int32 y = 0; y < heightE; ++y) {
      const bool band = y < topA || y >= innerBottom;
      for (int32 x = 0; x < widthE; ++x) {
        if (band || x < leftA || x >= innerRight) {
          uint8* p = pixel(x, y);
          p[0] = p[1] = p[2] = 128;
        }
      }
    }
    return;
  }
  // Weights in 16.16: o for the neighbour and m for the grey share, already multiplied by 128. At
  // softening 0.5 a neighbour of 200 gives 164, and the next pixel outward 146.
  const int64 o = static_cast<int64>(std::rint(std::floor(softeningA * 65536.0)));
  const int64 m = static_cast<int64>(
      std::rint(std::floor((1 - softeningA) * 128.0 * 65536.0)));
  auto single = [&](uint8* outA, const uint8* aA) {
    for (int32 k = 0; k < 3; ++k) {
      outA[k] = static_cast<uint8>((m + o * aA[k]) >> 16);
    }
  };
  // Averages two neighbours; the doubled grey term and the extra bit of shift account for there
  // being two.
  auto pair = [&](uint8* outA, const uint8* aA, const uint8* bA) {
    for (int32 k = 0; k < 3; ++k) {
      outA[k] = static_cast<uint8>((2 * m + o * (aA[k] + bA[k])) >> 17);
    }
  };
  // A band row from the row next to it, over the inner columns.
  auto fadeRow = [&](int32 yA, int32 fromA) {
    for (int32 x = leftA; x < innerRight; ++x) {
      // The end columns have a neighbour on one side only, as the side bands are not filled yet,
      // so they fade from the pixel straight across.
      if (x == leftA || x == innerRight - 1) {
        single(pixel(x, yA), pixel(x, fromA));
      } else {
        pair(pixel(x, yA), pixel(x - 1, fromA), pixel(x + 1, fromA));
      }
    }
  };
  // A band column from the column next to it, over all rows.
  auto fadeColumn = [&](int32 xA, int32 fromA) {
    // Runs over the full height, top and bottom bands included, which is how the corners get
    // filled.
    for (int32 y = 0; y < heightE; ++y) {
      if (y == 0 || y == heightE - 1) {
        single(pixel(xA, y), pixel(fromA, y));
      } else {
        pair(pixel(xA, y), pixel(fromA, y - 1), pixel(fromA, y + 1));
      }
    }
  };
  // Order matters: rows come before columns because the columns read the finished bands, and a
  // band grows outward from the inner part because each line is made from the one before it.
  for (int32 y = topA - 1; y >= 0; --y) fadeRow(y, y + 1);
  for (int32 y = innerBottom; y < heightE; ++y) fadeRow(y, y - 1);
  for (int32 x = leftA - 1; x >= 0; --x) fadeColumn(x, x + 1);
  for (int32 x = innerRight; x < widthE; ++x) fadeColumn(x, x - 1);
}

void vcf_Image3C::createIntImages(eim_IntImage& linA, eim_IntImage& sqrA) const {
  // A table row has widthE + 1 cells of four values, and there is one row more than the image has.
  linA.size(4 * widthE + 4, heightE + 1);
  sqrA.size(4 * widthE + 4, heightE + 1);
  vcf_buildIntegralPatch(
      widthE, heightE, reinterpret_cast<uint32*>(linA.pixels()),
      reinterpret_cast<uint32*>(sqrA.pixels()),
      ImageChannels{*this});
}

// Makes the whole image one patch. The patch receives pointers into bufA, so bufA must outlive it
// and must not be resized while it is in use.
void vcf_Image3C::getPatch(vcf_Patch& patchA, vcf_PatchBuf& bufA) const {
  // Entries per table: an 8 x 8 image needs 4 * 9 * 9 = 324. Computed in 64 bits because the
  // buffer takes an int32 size.
  const int64 count = 4 * (int64(widthE) + 1) * (int64(heightE) + 1);
  if (count > 0x7fffffff) {
    throw ert_Error(
        "void vcf_Image3C::getPatch( vcf_Patch& patchA, vcf_PatchBuf& bufA ) "
        "const:\nimage of %i x %i pixels is too large",
        widthE, heightE);
  }
  bufA.size(static_cast<int32>(count));
  vcf_buildIntegralPatch(widthE, heightE, bufA.lin(), bufA.sqr(),
                         ImageChannels{*this});
  patchA.widthE = patchA.imgWidthE = widthE;
  patchA.heightE = patchA.imgHeightE = heightE;
  // Distance between table rows counted in uint32 entries, not in cells: 36 for a width of 8.
  patchA.intWidthE = 4 * widthE + 4;
  patchA.xE = patchA.yE = 0;
  patchA.linE = bufA.lin();
  patchA.sqrE = bufA.sqr();
}

// Writes byte 0 as luminance and bytes 1 and 2 as u and v, without looking at colorFormatE.
void vcf_Image3C::writeImage(const char* fileNameA, esm_IOType typeA) const {
  eim_SegmLCByteImage image(widthE, heightE, 0, false);
  unsigned char* y = image.yImagePtrE->pixels();
  ebs_UVByte* uv = image.uvImagePtrE->pixels();
  for (int64 i = 0; i < int64(widthE) * heightE; ++i) {
    const uint8* p = dataE.arrPtrE + 3 * i;
    y[i] = p[0];
    uv[i] = ebs_UVByte(p[1], p[2]);
  }
  image.write(fileNameA, typeA);
}

// The order of the fields is part of the stored form; readData takes them in the same order.
esm_OutStream& vcf_Image3C::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "width =  ", widthE);
  esm_writeAligned(outA, "height = ", heightE);
  esm_writeAligned(outA, "data =   ", dataE);
  esm_writeAligned(outA, "color format = ", colorFormatE);
  return outA;
}

esm_InStream& vcf_Image3C::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields go into a separate image first; this one changes just at the final assignment, once the
  // sizes have been compared.
  vcf_Image3C read;
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "color format", read.colorFormatE);
  // Every pixel operation indexes the data by width and height, and the
  // integral tables take a cell more per row and column: a side beyond any
  // tile is refused even with no pixels.
  if (read.widthE < 0 || read.heightE < 0 || read.widthE > kMaxSide ||
      read.heightE > kMaxSide ||
      int64(read.dataE.size()) != int64(3) * read.widthE * read.heightE) {
    inA.parseError(
        "esm_InStream& vcf_Image3C::read( esm_InStream& inA ): data holds %i "
        "bytes, not 3 for each of %i x %i pixels (at most %i x %i)",
        read.dataE.size(), read.widthE, read.heightE, kMaxSide, kMaxSide);
  }
  *this = read;
  return inA;
}
