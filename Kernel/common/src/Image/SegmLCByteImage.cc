/*
 * Implements an image held as a full-resolution luminance plane and a chroma plane reduced by
 * 2^log2SizeRatioE in both directions. The offsets say how many luminance pixels into the first
 * chroma pixel the image starts, so luminance size, ratio and offsets together determine the
 * chroma size. Reading, importing and copying fill the planes and set that geometry; log2SizeRatio
 * resamples chroma from one ratio to another. Pasting at a free position and the halving steps of
 * rescale need ratio 0. rescale works through a scratch image kept between calls, with this image
 * as the second buffer.
 */
#include "Kernel/common/src/Image/SegmLCByteImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

// The plane helpers walk pixels as interleaved bytes and take sizeof(Pixel) as the channel count,
// so padding would be filtered as if it were a channel.
static_assert(sizeof(ebs_UVByte) == 2, "chroma pixels are two bytes");

namespace {

const char* const kLcReadSig =
    "esm_InStream& eim_SegmLCByteImage::read( esm_InStream& inA )";
// kPasteOp and kAlignedOp omit the class name and end in a colon, because the format strings that
// use them supply the class name and add no colon. The signatures below are complete and get their
// colon from the format string.
const char* const kPasteOp =
    "copy( int32, int32, const eim_Image&, const ets_IntRect&, const "
    "eim_YuvSampleType& ): ";
const char* const kAlignedOp =
    "copyAligned( int32, int32, const eim_SegmLCByteImage&, const "
    "ets_IntRect&, ets_IntRect& ): ";
const char* const kSectionSig =
    "eim_SegmLCByteImage::copy( const eim_Image&, const ets_IntRect& )";
const char* const kRatioSig = "eim_SegmLCByteImage::log2SizeRatio( int32 )";
const char* const kRatioTypeSig =
    "eim_SegmLCByteImage::log2SizeRatio( int32, const eim_YuvSampleType& )";

bool sampleTypeKnown(eim_YuvSampleType typeA) {
  return typeA == eim_UV_SAMPLE_FAST || typeA == eim_UV_SAMPLE_SMOOTH;
}

// ceil(nA / 2^rA) for nA >= 0.
int64 ceilShift(int64 nA, int32 rA) {
  // The quotient is corrected afterwards instead of adding 2^rA - 1 first. For nA = 5, rA = 1: q =
  // 2, and 2 << 1 = 4 is below 5, so the result is 3; for nA = 4 it stays 2.
  int64 q = nA >> rA;
  return (q << rA) < nA ? q + 1 : q;
}

// ---- one-channel lines and planes of cA interleaved channels

// (1, 2, 1) / 4 halving of nA samples sA apart into ceil(nA / 2) samples dA
// apart; the last output takes the last sample (odd nA) or a 3 : 5 blend of
// the last two (even nA).
void smoothHalveLine(const uint8* srcA, int64 sA, int32 nA, uint8* dstA,
                     int64 dA) {
  // An empty line has no last sample, so the tail handling below would read before the start.
  if (nA <= 0) return;
  const int32 m = (nA + 1) / 2;
  // Stops one output short, since the last one has no full set of three samples. Samples 10, 20,
  // 30 give (10 + 40 + 30) >> 2 = 20 for the first output.
  for (int32 k = 0; k + 1 < m; ++k) {
    dstA[k * dA] = static_cast<uint8>(
        (srcA[2 * k * sA] + 2 * srcA[(2 * k + 1) * sA] + srcA[(2 * k + 2) * sA]) >>
        2);
  }
  // With 5 samples, m = 3 and output 2 sits exactly on sample 4. A single sample also comes
  // through here and is copied.
  if (nA % 2 != 0) {
    dstA[(m - 1) * dA] = srcA[(nA - 1) * sA];
  } else {
    int32 a = srcA[(nA - 2) * sA], b = srcA[(nA - 1) * sA];
    // The weights are 1.5 and 2.5 out of 4, built from shifts that floor separately. For a = 10, b
    // = 20 this is (10 + 5 + 40 + 10) >> 2 = 16; two neutral chroma samples of 128 give 512 >> 2 =
    // 128 again.
    dstA[(m - 1) * dA] = static_cast<uint8>((a + (a >> 1) + 2 * b + (b >> 1)) >> 2);
  }
}

// Doubling of nA samples: sample j goes to 2j + 1, 0 repeats sample 0, the
// samples between are floor means of their neighbours.
void smoothDoubleLine(const uint8* srcA, int64 sA, int32 nA, uint8* dstA,
                      int64 dA) {
  // Writes 2 * nA samples: 10, 20 becomes 10, 10, 15, 20. Source and destination must not overlap,
  // because output 2j + 1 is written before sample j + 1 has been read.
  if (nA <= 0) return;
  dstA[0] = srcA[0];
  for (int32 j = 0; j < nA; ++j) {
    dstA[(2 * j + 1) * dA] = srcA[j * sA];
    if (j + 1 < nA) {
      dstA[(2 * j + 2) * dA] =
          static_cast<uint8>((srcA[j * sA] + srcA[(j + 1) * sA]) >> 1);
    }
  }
}

// Gives the helpers one byte view of both plane types: with c channels, channel k of pixel i is
// byte i * c + k, where c is 1 for luminance and 2 for chroma. Rows follow each other without
// padding.
template <class Plane>
uint8* bytes(Plane& planeA) {
  return reinterpret_cast<uint8*>(planeA.pixels());
}
template <class Plane>
const uint8* bytes(const Plane& planeA) {
  return reinterpret_cast<const uint8*>(planeA.pixels());
}

// Two distinct plane objects can point at the same pixels, so comparing addresses of the objects
// is not enough. Null blocks do not count as shared, which lets two planes without pixels pass.
template <class Plane>
bool sameBlock(const Plane& srcA, const Plane& dstA) {
  return &srcA == &dstA ||
         (srcA.pixels() != nullptr && srcA.pixels() == dstA.pixels());
}

// Plane halving (Fast: floor means of the covered pixels; Smooth: the
// (1, 2, 1) / 4 filter across, then down); sigA names the operation.
template <class Plane>
void halvePlane(const Plane& srcA, Plane& dstA, eim_YuvSampleType typeA,
                const char* sigA) {
  const int32 c = sizeof(typename Plane::Pixel);
  const int32 w = srcA.widthE, h = srcA.heightE;
  const int32 w2 = (w + 1) / 2, h2 = (h + 1) / 2;
  if (typeA == eim_UV_SAMPLE_FAST) {
    // The fast scheme resizes the destination before it reads the source, so a shared block would
    // lose its pixels first.
    if (sameBlock(srcA, dstA)) {
      throw ert_Error("%s: dst and src image are identical", sigA);
    }
    dstA.size(w2, h2);
    const uint8* s = bytes(srcA);
    uint8* d = bytes(dstA);
    const int64 row = int64(w) * c;
    // Full 2x2 blocks, then an odd last column (pairs down) and an odd last
    // row (pairs across, its last pixel alone).
    for (int32 j = 0; j < h / 2; ++j) {
      const uint8* s0 = s + 2 * j * row;
      const uint8* s1 = s0 + row;
      uint8* out = d + int64(j) * w2 * c;
      // Handles complete pairs only. For w = 5 the output has w2 = 3 columns: this loop writes 0
      // and 1, and the odd-column branch writes 2 from source column 4.
      for (int32 i = 0; i < w / 2; ++i) {
        for (int32 k = 0; k < c; ++k) {
          const int64 a = int64(2 * i) * c + k;
          out[int64(i) * c + k] =
              static_cast<uint8>((s0[a] + s0[a + c] + s1[a] + s1[a + c]) >> 2);
        }
      }
      if (w % 2 != 0) {
        for (int32 k = 0; k < c; ++k) {
          const int64 a = int64(w - 1) * c + k;
          out[int64(w2 - 1) * c + k] = static_cast<uint8>((s0[a] + s1[a]) >> 1);
        }
      }
    }
    // The last row has no partner below, so it is averaged across only, and for an odd width the
    // corner pixel is copied unchanged. The output row is h2 - 1, which the loop above did not
    // reach.
    if (h % 2 != 0) {
      const uint8* s0 = s + int64(h - 1) * row;
      uint8* out = d + int64(h2 - 1) * w2 * c;
      for (int32 i = 0; i < w / 2; ++i) {
        for (int32 k = 0; k < c; ++k) {
          const int64 a = int64(2 * i) * c + k;
          out[int64(i) * c + k] = static_cast<uint8>((s0[a] + s0[a + c]) >> 1);
        }
      }
      if (w % 2 != 0) {
        for (int32 k = 0; k < c; ++k) {
          out[int64(w2 - 1) * c + k] = s0[int64(w - 1) * c + k];
        }
      }
    }
    return;
  }
  // An unknown scheme is turned away here before the destination is resized.
  if (typeA != eim_UV_SAMPLE_SMOOTH) {
    throw ert_Error("%s: undefined UV sample type", sigA);
  }
  // Holds the result of the horizontal pass, w2 pixels wide but still h rows high. It is complete
  // before the destination is touched, and this is what lets the smooth scheme run with source and
  // destination the same plane.
  std::vector<uint8> t(size_t(w2) * h * c);
  const uint8* s = bytes(srcA);
  for (int32 y = 0; y < h; ++y) {
    for (int32 k = 0; k < c; ++k) {
      smoothHalveLine(s + int64(y) * w * c + k, c, w, t.data() + int64(y) * w2 * c + k,
                      c);
    }
  }
  // Must stay after the last read of srcA: when both are the same plane, resizing earlier would
  // change the pixels still to be filtered. From here on only t is read.
  dstA.size(w2, h2);
  uint8* d = bytes(dstA);
  for (int32 x = 0; x < w2; ++x) {
    for (int32 k = 0; k < c; ++k) {
      // With a step of one whole row of w2 pixels, the line filter runs down a column, one channel
      // at a time.
      smoothHalveLine(t.data() + int64(x) * c + k, int64(w2) * c, h,
                      d + int64(x) * c + k, int64(w2) * c);
    }
  }
}

// Plane doubling (Fast: replication; Smooth: interpolation down, then
// across).
template <class Plane>
void doublePlane(const Plane& srcA, Plane& dstA, eim_YuvSampleType typeA,
                 const char* sigA) {
  const int32 c = sizeof(typename Plane::Pixel);
  const int32 w = srcA.widthE, h = srcA.heightE;
  if (typeA == eim_UV_SAMPLE_FAST) {
    // As in fast halving, the destination is resized before the source is read, so the two may not
    // share pixels.
    if (sameBlock(srcA, dstA)) {
      throw ert_Error("%s: dst and src image are identical", sigA);
    }
    dstA.size(2 * w, 2 * h);
    const uint8* s = bytes(srcA);
    uint8* d = bytes(dstA);
    for (int32 y = 0; y < 2 * h; ++y) {
      for (int32 x = 0; x < 2 * w; ++x) {
        // Output pixel (x, y) repeats source pixel (x / 2, y / 2), so columns 2 and 3 both come
        // from source column 1. The whole pixel is copied, whatever its channel count.
        std::memcpy(d + (int64(y) * 2 * w + x) * c,
                    s + (int64(y >> 1) * w + (x >> 1)) * c, c);
      }
    }
    return;
  }
  if (typeA != eim_UV_SAMPLE_SMOOTH) {
    throw ert_Error("%s: undefined UV sample type", sigA);
  }
  // The vertical pass goes first here, so the buffer keeps the source width and has twice the
  // height.
  std::vector<uint8> t(size_t(w) * 2 * h * c);
  const uint8* s = bytes(srcA);
  for (int32 x = 0; x < w; ++x) {
    for (int32 k = 0; k < c; ++k) {
      smoothDoubleLine(s + int64(x) * c + k, int64(w) * c, h,
                       t.data() + int64(x) * c + k, int64(w) * c);
    }
  }
  // Resized only after the vertical pass has consumed srcA, so smooth doubling may also write back
  // into its own source.
  dstA.size(2 * w, 2 * h);
  uint8* d = bytes(dstA);
  for (int32 y = 0; y < 2 * h; ++y) {
    for (int32 k = 0; k < c; ++k) {
      smoothDoubleLine(t.data() + int64(y) * w * c + k, c, w,
                       d + int64(y) * 2 * w * c + k, c);
    }
  }
}

// Both the class id and the C++ type have to match. Callers take null to mean another kind of
// image and go on to their grey or RGB handling, or report a mismatch.
const eim_SegmLCByteImage* asLc(const eim_Image& imageA) {
  return imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)
             ? dynamic_cast<const eim_SegmLCByteImage*>(&imageA)
             : nullptr;
}

// Widened before subtracting, since the distance between two 32-bit corners can exceed 32 bits,
// for example from -2^31 to 2^31 - 1.
int64 rectWidth(const ets_IntRect& rA) {
  return int64(rA.vecMaxE.xE) - rA.vecMinE.xE;
}
int64 rectHeight(const ets_IntRect& rA) {
  return int64(rA.vecMaxE.yE) - rA.vecMinE.yE;
}

// The halving steps of rescale alternate between two images: a size
// request always gives full-resolution chroma.
struct LcWork {
  // Borrowed, not owned: the image has to outlive this wrapper. widthE and heightE repeat its size
  // and are kept in step by size and the assignment, so resizing the image directly would leave
  // them stale.
  eim_SegmLCByteImage* imageE;
  int32 widthE, heightE;
  explicit LcWork(eim_SegmLCByteImage& imageA)
      : imageE(&imageA), widthE(imageA.width()), heightE(imageA.height()) {}
  // Copy construction shares the image pointed to, whereas the assignment below copies pixels from
  // one image into the other. Swapping one form for the other changes which buffer is written.
  LcWork(const LcWork&) = default;
  void size(int32 wA, int32 hA) {
    imageE->size(wA, hA, 0);
    widthE = wA;
    heightE = hA;
  }
  LcWork& operator=(const LcWork& otherA) {
    *imageE = *otherA.imageE;
    widthE = otherA.widthE;
    heightE = otherA.heightE;
    return *this;
  }
};

}  // namespace

// ---- construction

eim_SegmLCByteImage::eim_SegmLCByteImage()
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {}

eim_SegmLCByteImage::eim_SegmLCByteImage(int32 widthA, int32 heightA,
                                         int32 log2SizeRatioA, bool shrinkA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  // size rejects a bad ratio by throwing before either plane is allocated, and it fixes the chroma
  // size from the ratio. The shrink setting is passed on to both planes afterwards.
  size(widthA, heightA, log2SizeRatioA);
  shrink(shrinkA);
}

// The ert_RefCounter base is default-built rather than copied, so the new object does not start
// from the source's count. Geometry begins at zero and is then taken over with the planes by the
// assignment.
eim_SegmLCByteImage::eim_SegmLCByteImage(const eim_SegmLCByteImage& imageA)
    : ert_RefCounter(),
      eim_Image(),
      log2SizeRatioE(0),
      uvOffsetXE(0),
      uvOffsetYE(0) {
  operator=(imageA);
}

eim_SegmLCByteImage::eim_SegmLCByteImage(const eim_Image& imageA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  operator=(imageA);
}

eim_SegmLCByteImage::eim_SegmLCByteImage(const ebs_Object& objectA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  operator=(objectA);
}

// No ratio is passed in: import derives it from the two plane sizes and throws when no ratio up to
// kMaxLog2SizeRatio makes the chroma cover the luminance.
eim_SegmLCByteImage::eim_SegmLCByteImage(eim_ByteImage yA,
                                         eim_UVByteImage uvA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  import(yA, uvA);
}

eim_SegmLCByteImage::~eim_SegmLCByteImage() {
  scratchE.free();
  uvImagePtrE.ert_TmplPtr<eim_UVByteImage>::free();
  yImagePtrE.ert_TmplPtr<eim_ByteImage>::free();
}

// Resets the geometry but leaves the planes alone. A caller must then size or replace the chroma
// plane, or the two no longer fit together.
void eim_SegmLCByteImage::rawInit() {
  log2SizeRatioE = uvOffsetXE = uvOffsetYE = 0;
}

const ebs_ClassId& eim_SegmLCByteImage::pid() const {
  return ebs_classOf<eim_SEGM_LC_BYTE_IMAGE_ID>();
}

// ---- assignment and comparison

ebs_Object& eim_SegmLCByteImage::operator=(const ebs_Object& objectA) {
  // A null result means that neither an image nor a pre-image conversion applied, which ends in
  // the error below.
  if (ebs_Object* done =
          eim_assignImageOrPre(*this, objectA, &eim_PreImage::getSegmLCByteImage)) {
    return *done;
  }
  throw ert_Error("%s:\ncannot convert %s into %s",
                  "ebs_Object& eim_SegmLCByteImage::operator=( const "
                  "ebs_Object& objectA )",
                  objectA.pid().nameE, "eim_SegmLCByteImage");
}

eim_Image& eim_SegmLCByteImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  // An image of the same class keeps its ratio and offsets; the grey and RGB branches below
  // produce full-resolution chroma.
  if (const eim_SegmLCByteImage* lc = asLc(imageA)) return operator=(*lc);
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    if (auto* grey = dynamic_cast<const eim_ByteImage*>(&imageA)) {
      rawInit();
      yImagePtrE->operator=(static_cast<const eim_Image&>(*grey));
      uvImagePtrE->size(grey->widthE, grey->heightE);
      // Both chroma components are centred on 128, so this value means no colour.
      uvImagePtrE->init(ebs_UVByte(128, 128));
      return eim_Image::operator=(imageA);
    }
  }
  if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    if (auto* rgb = dynamic_cast<const eim_RGBByteImage*>(&imageA)) {
      // Must precede size, which derives the chroma size from the ratio. The loop below writes one
      // chroma pixel per luminance pixel and would run past a plane still sized for a ratio above
      // 0.
      rawInit();
      size(rgb->widthE, rgb->heightE);
      unsigned char* y = yImagePtrE->pixels();
      ebs_UVByte* uv = uvImagePtrE->pixels();
      for (int32 i = 0; i < rgb->size(); ++i) {
        ebs_yuvByte(rgb->pixels()[i], y[i], uv[i]);
      }
      return eim_Image::operator=(imageA);
    }
  }
  throw ert_Error(
      "eim_Image& eim_SegmLCByteImage::operator=( const eim_Image& imageA ): "
      "attempt to copy an unhandled type '%s'",
      imageA.pid().nameE);
}

eim_SegmLCByteImage& eim_SegmLCByteImage::operator=(
    const eim_SegmLCByteImage& imageA) {
  if (&imageA == this) return *this;
  // Content is assigned into the plane objects already held; the pointers themselves are not
  // exchanged. Geometry follows, so the planes and the ratio that describes them come from the
  // same source.
  yImagePtrE->operator=(static_cast<const eim_Image&>(*imageA.yImagePtrE));
  uvImagePtrE->operator=(static_cast<const eim_Image&>(*imageA.uvImagePtrE));
  log2SizeRatioE = imageA.log2SizeRatioE;
  uvOffsetXE = imageA.uvOffsetXE;
  uvOffsetYE = imageA.uvOffsetYE;
  eim_Image::operator=(static_cast<const eim_Image&>(imageA));
  return *this;
}

bool eim_SegmLCByteImage::operator==(const eim_Image& imageA) const {
  const eim_SegmLCByteImage* lc = asLc(imageA);
  return eim_Image::operator==(imageA) && lc != nullptr && operator==(*lc);
}

// Compares the stored form, not the picture: the same colours held at two different ratios or
// offsets are unequal.
bool eim_SegmLCByteImage::operator==(const eim_SegmLCByteImage& imageA) const {
  return log2SizeRatioE == imageA.log2SizeRatioE &&
         uvOffsetXE == imageA.uvOffsetXE && uvOffsetYE == imageA.uvOffsetYE &&
         *yImagePtrE == *imageA.yImagePtrE &&
         *uvImagePtrE == *imageA.uvImagePtrE;
}

// The luminance and chroma planes can differ in ownership, so no single answer exists for the
// image.
bool eim_SegmLCByteImage::ownData() const {
  throw ert_NotImplementedError(
      "bool eim_SegmLCByteImage::ownData() const: not implemented, use "
      "yOwnData() or uvOwnData() instead");
}

int32 eim_SegmLCByteImage::allocatedSize() const {
  throw ert_NotImplementedError(
      "int32 eim_SegmLCByteImage::allocatedSize() const: not implemented, "
      "doesn't make much sense here");
}

// ---- geometry of the planes

void eim_SegmLCByteImage::size(int32 widthA, int32 heightA) {
  // Luminance goes first because the chroma size is computed from width() and height(). Ratio and
  // offsets are kept: a width of 5 at ratio 1 and offset 0 gives 3 chroma columns.
  yImagePtrE->size(widthA, heightA);
  uvImagePtrE->size(determinedUVWidth(), determinedUVHeight());
}

void eim_SegmLCByteImage::size(int32 widthA, int32 heightA,
                               int32 log2SizeRatioA) {
  if (log2SizeRatioA < 0) {
    throw ert_Error("%s: log2( size ratio ) must be >= 0", kRatioSig);
  }
  // The ratio is used as a shift count throughout, so it is bounded before it is stored.
  if (log2SizeRatioA > kMaxLog2SizeRatio) {
    throw ert_RangeError("%s: log2( size ratio ) %i is above %i", kRatioSig,
                         log2SizeRatioA, kMaxLog2SizeRatio);
  }
  // Set before the planes are sized, because the chroma size depends on both ratio and offsets.
  // The image then starts on a chroma pixel boundary.
  uvOffsetXE = uvOffsetYE = 0;
  log2SizeRatioE = log2SizeRatioA;
  size(widthA, heightA);
}

void eim_SegmLCByteImage::shrink(bool shrinkA) {
  yImagePtrE->shrink(shrinkA);
  uvImagePtrE->shrink(shrinkA);
}

// The ratio survives, so a later size(width, height) lays out chroma at the old ratio. The scratch
// image is kept too.
void eim_SegmLCByteImage::free() {
  yImagePtrE.free();
  uvImagePtrE.free();
  uvOffsetXE = uvOffsetYE = 0;
}

void eim_SegmLCByteImage::init(unsigned char yA, ebs_UVByte uvA) {
  yImagePtrE->init(yA);
  uvImagePtrE->init(uvA);
}

// Counts the chroma columns touched by the luminance columns. With width 5, offset 1 and ratio 1
// the columns group as 0 | 1 2 | 3 4, and ceil((1 + 5) / 2) = 3. The sum is formed in 64 bits so
// that it cannot overflow.
int32 eim_SegmLCByteImage::determinedUVWidth() const {
  return static_cast<int32>(
      ceilShift(int64(uvOffsetXE) + width(), log2SizeRatioE));
}

int32 eim_SegmLCByteImage::determinedUVHeight() const {
  return static_cast<int32>(
      ceilShift(int64(uvOffsetYE) + height(), log2SizeRatioE));
}

// Finds the smallest ratio at which the chroma plane covers the luminance plane, offsets included.
// Luminance 640x480 with chroma 160x120 gives 2. The chroma plane may be larger than needed, as
// with 3 columns for 5 at ratio 1.
void eim_SegmLCByteImage::determineLog2SizeRatio() {
  const int32 yw = width(), yh = height();
  const int32 uvw = uvImagePtrE->widthE, uvh = uvImagePtrE->heightE;
  auto smallest = [](int64 uvA, int64 needA) {
    int32 r = 0;
    // Shifting a zero size never reaches the needed size, so it is answered directly: 0 when
    // nothing has to be covered, otherwise a value past the limit that the caller reports.
    if (uvA <= 0) return needA <= 0 ? 0 : kMaxLog2SizeRatio + 1;
    while ((uvA << r) < needA && r <= kMaxLog2SizeRatio) ++r;
    return r;
  };
  int32 r = 0;
  if (!((yw != 0 && uvw <= 0) || (yh != 0 && uvh <= 0))) {
    // One ratio serves both axes, so the axis that needs more reduction decides.
    r = std::max(smallest(uvw, int64(uvOffsetXE) + yw),
                 smallest(uvh, int64(uvOffsetYE) + yh));
  }
  if ((yw != 0 && uvw <= 0) || (yh != 0 && uvh <= 0) ||
      r > kMaxLog2SizeRatio) {
    throw ert_Error(
        "void eim_SegmLCByteImage::determineLog2SizeRatio(): Y image size "
        "%dx%d / UV image size %dx%d is inconsistent",
        yw, yh, uvw, uvh);
  }
  log2SizeRatioE = r;
}

// Shares the two plane objects instead of copying them, so later changes through either holder are
// seen by both. Stricter than import(y, uv): luminance must be an exact multiple of chroma, so 5
// columns over 3 are refused because 3 << 1 is 6.
void eim_SegmLCByteImage::imagePtr(const ebs_ObjectPtr& yImagePtrA,
                                   const ebs_ObjectPtr& uvImagePtrA) {
  static const char* const kSig =
      "eim_SegmLCByteImage::imagePtr( const ebs_ObjectPtr&, const "
      "ebs_ObjectPtr& ): ";
  ebs_Object* yObject = yImagePtrA.ptr();
  eim_ByteImage* y = yObject != nullptr && yObject->is(eim_BYTE_IMAGE_ID)
                         ? dynamic_cast<eim_ByteImage*>(yObject)
                         : nullptr;
  if (y == nullptr) throw ert_Error("%syImagePtrA is 0 or invalid", kSig);
  ebs_Object* uvObject = uvImagePtrA.ptr();
  eim_UVByteImage* uv =
      uvObject != nullptr && uvObject->is(eim_UV_BYTE_IMAGE_ID)
          ? dynamic_cast<eim_UVByteImage*>(uvObject)
          : nullptr;
  if (uv == nullptr) throw ert_Error("%suvImagePtrA is 0 or invalid", kSig);
  int32 r = 0;
  // The search uses the width; the height is checked against the same ratio below. A chroma width
  // of 0 ends the loop at once, since shifting it cannot help.
  while (r <= kMaxLog2SizeRatio && (int64(uv->widthE) << r) < y->widthE &&
         uv->widthE > 0) {
    ++r;
  }
  if (r > kMaxLog2SizeRatio || int64(y->widthE) != int64(uv->widthE) << r ||
      int64(y->heightE) != int64(uv->heightE) << r) {
    throw ert_Error("%sfailed to determine a consistent log2SizeRatio", kSig);
  }
  // Members change only after every check has passed, so a refused pair leaves the image as it
  // was.
  log2SizeRatioE = r;
  uvOffsetXE = uvOffsetYE = 0;
  yImagePtrE.ptr(y);
  uvImagePtrE.ptr(uv);
}

// ---- imports

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_ByteImage& yImageA) {
  // Only luminance is replaced, so its size must stay the same for the chroma plane, ratio and
  // offsets to remain valid.
  if (yImageA.widthE != width() || yImageA.heightE != height()) {
    throw ert_RangeError(
        "eim_SegmLCByteImage& eim_SegmLCByteImage::import( const "
        "eim_ByteImage& yImageA ): image has different size: ( %d, %d ), "
        "*this: ( %d, %d )",
        yImageA.widthE, yImageA.heightE, width(), height());
  }
  yImagePtrE->operator=(static_cast<const eim_Image&>(yImageA));
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(
    const eim_UVByteImage& uvImageA) {
  // Compared with the chroma plane held, not with the luminance size, because the two differ at a
  // ratio above 0.
  if (uvImageA.widthE != uvImagePtrE->widthE ||
      uvImageA.heightE != uvImagePtrE->heightE) {
    throw ert_RangeError(
        "eim_SegmLCByteImage& eim_SegmLCByteImage::import( const "
        "eim_UVByteImage& uvImageA ): image has different size: ( %d, %d ), "
        "*uvImagePtrE: ( %d, %d )",
        uvImageA.widthE, uvImageA.heightE, uvImagePtrE->widthE,
        uvImagePtrE->heightE);
  }
  uvImagePtrE->operator=(static_cast<const eim_Image&>(uvImageA));
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_ByteImage& yA,
                                                 const eim_UVByteImage& uvA) {
  // The offsets must be zero before determineLog2SizeRatio runs, as it adds them to the size that
  // chroma has to cover.
  rawInit();
  yImagePtrE->operator=(static_cast<const eim_Image&>(yA));
  uvImagePtrE->operator=(static_cast<const eim_Image&>(uvA));
  determineLog2SizeRatio();
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(
    const eim_RGBByteImage& rgbA, const eim_YuvSampleType& typeA) {
  // Remembered because rawInit clears it. Chroma is first computed for every pixel at ratio 0 and
  // then reduced, so the image ends at the ratio it had before, with offsets at zero.
  const int32 ratio = log2SizeRatioE;
  const int32 n = rgbA.size();
  yImagePtrE->size(rgbA.widthE, rgbA.heightE);
  for (int32 i = 0; i < n; ++i) {
    yImagePtrE->pixels()[i] = rgbA.pixels()[i].gray();
  }
  rawInit();
  uvImagePtrE->size(rgbA.widthE, rgbA.heightE);
  for (int32 i = 0; i < n; ++i) {
    ebs_uvByte(rgbA.pixels()[i], uvImagePtrE->pixels()[i]);
  }
  log2SizeRatio(ratio, typeA);
  return *this;
}

// ---- chroma resampling

void eim_SegmLCByteImage::downsampleBy2(const eim_ByteImage& srcA,
                                        eim_ByteImage& dstA,
                                        const eim_YuvSampleType& typeA) const {
  // The four plane versions work on their arguments alone; the planes and geometry of this object
  // play no part.
  halvePlane(srcA, dstA, typeA,
             "eim_SegmLCByteImage::downsampleBy2( const eim_ByteImage&, "
             "eim_ByteImage&, const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::downsampleBy2(const eim_UVByteImage& srcA,
                                        eim_UVByteImage& dstA,
                                        const eim_YuvSampleType& typeA) const {
  halvePlane(srcA, dstA, typeA,
             "eim_SegmLCByteImage::downsampleBy2( const eim_UVByteImage&, "
             "eim_UVByteImage&, const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::upsampleBy2(const eim_ByteImage& srcA,
                                      eim_ByteImage& dstA,
                                      const eim_YuvSampleType& typeA) const {
  doublePlane(srcA, dstA, typeA,
              "eim_SegmLCByteImage::upsampleBy2( const eim_ByteImage&, "
              "eim_ByteImage&, const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::upsampleBy2(const eim_UVByteImage& srcA,
                                      eim_UVByteImage& dstA,
                                      const eim_YuvSampleType& typeA) const {
  doublePlane(srcA, dstA, typeA,
              "eim_SegmLCByteImage::upsampleBy2( const eim_UVByteImage&, "
              "eim_UVByteImage&, const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::log2SizeRatio(int32 ratioA,
                                        const eim_YuvSampleType& typeA) {
  if (ratioA < 0) {
    throw ert_Error("%s: log2( size ratio ) must be >= 0", kRatioSig);
  }
  if (ratioA > kMaxLog2SizeRatio) {
    throw ert_RangeError("%s: log2( size ratio ) %i is above %i", kRatioSig,
                         ratioA, kMaxLog2SizeRatio);
  }
  eim_UVByteImage& uv = *uvImagePtrE;
  // Without pixels there is nothing to resample, so the new ratio is just recorded for a later
  // size.
  if (yImagePtrE->size() == 0 || uv.size() == 0) {
    log2SizeRatioE = ratioA;
    return;
  }
  // The current ratio is taken from the plane sizes, not from the stored value, and may be lower.
  // A 1x1 image with 1x1 chroma stored at ratio 3 comes out as 0, and a request for 0 then returns
  // with that value in place.
  determineLog2SizeRatio();
  const int32 r = log2SizeRatioE;
  if (ratioA == r) return;
  // Stored before the resampling because the size checks and the crop below compute the expected
  // chroma size from it.
  log2SizeRatioE = ratioA;
  if (!sampleTypeKnown(typeA)) {
    throw ert_Error("%s: undefined UV sample type", kRatioTypeSig);
  }
  // Steps through temporary planes: the first and the last with typeA,
  // those between with the fast scheme; the last one into the plane held.
  auto chain = [&](int32 nA, bool halveA, bool typeEachA) {
    // Two temporaries alternate so that a step does not write the plane it reads. Three steps run
    // uv to a, a to b, b to uv; the last may target uv because its source is then a temporary.
    eim_UVByteImage a, b;
    const eim_UVByteImage* src = &uv;
    for (int32 i = 0; i < nA; ++i) {
      const bool last = i == nA - 1;
      // For three smooth steps the order is smooth, fast, smooth; with one or two steps each is
      // the first or the last and uses typeA.
      eim_YuvSampleType t =
          i == 0 || last || typeEachA ? typeA : eim_UV_SAMPLE_FAST;
      eim_UVByteImage& dst = last ? uv : (src == &a ? b : a);
      if (last && src == &uv) {
        // A single step: the smooth schemes work in place, the fast ones
        // through a temporary plane copied back.
        if (t == eim_UV_SAMPLE_SMOOTH) {
          if (halveA) {
            downsampleBy2(uv, uv, t);
          } else {
            upsampleBy2(uv, uv, t);
          }
        } else {
          if (halveA) {
            downsampleBy2(uv, a, t);
          } else {
            upsampleBy2(uv, a, t);
          }
          // Copied back into the plane object held, so the plane pointer stays the same.
          uv = a;
        }
        return;
      }
      if (halveA) {
        downsampleBy2(*src, dst, t);
      } else {
        upsampleBy2(*src, dst, t);
      }
      src = &dst;
    }
  };
  if (ratioA > r) {
    chain(ratioA - r, true, false);
    // Repeated rounding up agrees with one division: 5 columns go to 3 and then 2, and ceil(5 / 4)
    // is 2. Offsets count luminance pixels, so they need no change when the ratio rises.
    if (uv.widthE != determinedUVWidth() || uv.heightE != determinedUVHeight()) {
      throw ert_Error(
          "%s: downsampled uv image size %dx%d is different from %dx%d : "
          "something is wrong ",
          kRatioSig, uv.widthE, uv.heightE, determinedUVWidth(),
          determinedUVHeight());
    }
    return;
  }
  const int32 d = r - ratioA;
  const int64 targetW = int64(uv.widthE) << d, targetH = int64(uv.heightE) << d;
  auto checkTarget = [&](const eim_UVByteImage& planeA) {
    if (planeA.widthE != targetW || planeA.heightE != targetH) {
      throw ert_Error(
          "%s: upsampled uv image size %dx%d is different from %dx%d : "
          "something is wrong ",
          kRatioSig, planeA.widthE, planeA.heightE, static_cast<int32>(targetW),
          static_cast<int32>(targetH));
    }
  };
  // Chroma covers the luminance exactly and starts on its edge, so plain doubling gives the right
  // size. Example: width 8 with 4 chroma columns at ratio 1 becomes 8 columns at ratio 0.
  if (int64(width()) == int64(uv.widthE) << r &&
      int64(height()) == int64(uv.heightE) << r && uvOffsetXE == 0 &&
      uvOffsetYE == 0) {
    chain(d, false, false);
    checkTarget(uv);
    return;
  }
  // Offsets or a plane larger than needed: double all of it, then keep the
  // block the luminance plane covers.
  eim_UVByteImage doubled = uv, other;
  // Unlike the chain above, each doubling here uses typeA. The result is copied back so that
  // source and destination stay separate planes, as the fast scheme requires.
  for (int32 i = 0; i < d; ++i) {
    upsampleBy2(doubled, other, typeA);
    doubled = other;
  }
  checkTarget(doubled);
  const int32 s = int32(1) << ratioA;
  // Splits the offset into whole chroma pixels at the new ratio, which are cropped away, and a
  // remainder, which is kept. Offset 3 going to ratio 1 gives a block starting at column 1 and a
  // new offset of 1; at ratio 0 the block starts at 3 and the offset is 0.
  const int32 bx = uvOffsetXE >> ratioA, by = uvOffsetYE >> ratioA;
  uvOffsetXE %= s;
  uvOffsetYE %= s;
  // Needs the new ratio and the reduced offsets in place, since the size is computed from both.
  uv.size(determinedUVWidth(), determinedUVHeight());
  if (doubled.size() > 0) {
    uv.copy(0, 0, doubled,
            ets_IntRect(bx, by, bx + uv.widthE, by + uv.heightE));
  }
}

void eim_SegmLCByteImage::downsampleBy2(const eim_SegmLCByteImage& srcA,
                                        const eim_YuvSampleType& typeA) {
  // Works from a copy, because the steps below change this image's geometry and planes while they
  // still read the source.
  if (&srcA == this) {
    eim_SegmLCByteImage source(srcA);
    downsampleBy2(source, typeA);
    return;
  }
  log2SizeRatioE = srcA.log2SizeRatioE;
  uvOffsetXE = srcA.uvOffsetXE;
  uvOffsetYE = srcA.uvOffsetYE;
  // Without offsets both planes can be halved alike and the ratio stays: luminance 5 goes to 3,
  // chroma at ratio 1 goes from 3 to 2, which is ceil(3 / 2).
  if (uvOffsetXE == 0 && uvOffsetYE == 0) {
    downsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
    downsampleBy2(*srcA.uvImagePtrE, *uvImagePtrE, typeA);
    return;
  }
  *yImagePtrE = *srcA.yImagePtrE;
  *uvImagePtrE = *srcA.uvImagePtrE;
  // An odd offset would land halfway between pixels after halving, so chroma is first brought to
  // luminance resolution and cropped. This must run while luminance still has its source size,
  // since the crop is computed from it.
  log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  downsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
  if (typeA == eim_UV_SAMPLE_SMOOTH) {
    downsampleBy2(*uvImagePtrE, *uvImagePtrE, typeA);
  } else if (typeA == eim_UV_SAMPLE_FAST) {
    // The fast scheme refuses to work in place, so it goes through a temporary plane.
    eim_UVByteImage half;
    downsampleBy2(*uvImagePtrE, half, typeA);
    *uvImagePtrE = half;
  } else {
    throw ert_Error(
        "eim_SegmLCByteImage::downsampleBy2( const eim_SegmLCByteImage&, "
        "const eim_YuvSampleType& ): undefined UV sample type");
  }
  // Returns chroma to the ratio of the source, now counted from the halved luminance.
  log2SizeRatio(srcA.log2SizeRatioE, eim_UV_SAMPLE_FAST);
}

void eim_SegmLCByteImage::upsampleBy2(const eim_SegmLCByteImage& srcA,
                                      const eim_YuvSampleType& typeA) {
  if (&srcA == this) {
    eim_SegmLCByteImage source(srcA);
    upsampleBy2(source, typeA);
    return;
  }
  // The work passes through a ratio one above the source's, so the source has to be below the
  // limit.
  if (srcA.log2SizeRatioE >= kMaxLog2SizeRatio) {
    throw ert_RangeError("%s: log2( size ratio ) %i is above %i", kRatioSig,
                         srcA.log2SizeRatioE + 1, kMaxLog2SizeRatio);
  }
  upsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
  // Doubling luminance alone leaves chroma one step coarser, hence ratio + 1 and doubled offsets.
  // Luminance 8 with chroma 4 at ratio 1 becomes 16 with 4 at ratio 2; the final call then doubles
  // chroma to 8 and restores ratio 1.
  log2SizeRatioE = srcA.log2SizeRatioE + 1;
  uvOffsetXE = 2 * srcA.uvOffsetXE;
  uvOffsetYE = 2 * srcA.uvOffsetYE;
  *uvImagePtrE = *srcA.uvImagePtrE;
  log2SizeRatio(srcA.log2SizeRatioE, typeA);
}

// ---- sections

void eim_SegmLCByteImage::copy(const eim_Image& imageA,
                               const ets_IntRect& sectionA) {
  if (&imageA == this) {
    throw ert_Error("%s: destination and source is the same image",
                    kSectionSig);
  }
  ets_IntRect s =
      sectionA.intersection(ets_IntRect(0, 0, imageA.width(), imageA.height()));
  const int32 w = static_cast<int32>(rectWidth(s));
  const int32 h = static_cast<int32>(rectHeight(s));
  // The old geometry is dropped: the result takes the ratio of a subsampled source and is at ratio
  // 0 for other images.
  rawInit();
  const eim_SegmLCByteImage* lc = asLc(imageA);
  if (lc != nullptr && lc->log2SizeRatioE > 0) {
    const int32 rs = lc->log2SizeRatioE;
    // Position of the section measured from the left edge of the source's first chroma pixel. With
    // ratio 2, source offset 1 and a section starting at 6 this is 7: chroma column 7 >> 2 = 1 is
    // the first one copied, and the new offset is 7 % 4 = 3.
    const int64 px = int64(s.vecMinE.xE) + lc->uvOffsetXE;
    const int64 py = int64(s.vecMinE.yE) + lc->uvOffsetYE;
    log2SizeRatioE = rs;
    uvOffsetXE = static_cast<int32>(px % (int64(1) << rs));
    uvOffsetYE = static_cast<int32>(py % (int64(1) << rs));
    // Called after ratio and offsets are set, so the chroma plane includes the partly covered
    // pixels at the edges.
    size(w, h);
    if (w > 0 && h > 0) yImagePtrE->copy(0, 0, *lc->yImagePtrE, s);
    const eim_UVByteImage& suv = *lc->uvImagePtrE;
    if (suv.widthE != lc->determinedUVWidth() ||
        suv.heightE != lc->determinedUVHeight()) {
      throw ert_Error(
          "%s: size of uvImage is not consistent with size of yImage: %dx%d "
          "versus %dx%d",
          kSectionSig, suv.widthE, suv.heightE, lc->width(), lc->height());
    }
    if (uvImagePtrE->size() > 0) {
      // Chroma pixels are copied whole and unfiltered; the offsets alone record where in the first
      // one the section begins.
      const int32 bx = static_cast<int32>(px >> rs);
      const int32 by = static_cast<int32>(py >> rs);
      uvImagePtrE->copy(0, 0, suv,
                        ets_IntRect(bx, by, bx + uvImagePtrE->widthE,
                                    by + uvImagePtrE->heightE));
    }
    return;
  }
  size(w, h);
  // An empty section is left out because the pasting copy throws when the rectangles share
  // nothing.
  if (w > 0 && h > 0) copy(0, 0, imageA, s, eim_UV_SAMPLE_FAST);
}

void eim_SegmLCByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                               const eim_YuvSampleType& typeA) {
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
       typeA);
}

void eim_SegmLCByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                               const ets_IntRect& sectionA,
                               const eim_YuvSampleType& typeA) {
  // An empty source is accepted and changes nothing, in contrast to a non-empty one that misses
  // this image, which throws below.
  if (imageA.size() == 0) return;
  if (&imageA == this) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s destination and source is the same image",
        kPasteOp);
  }
  // At a higher ratio one chroma pixel spans several luminance pixels, so a paste at a free
  // position would recolour pixels outside the pasted block.
  if (log2SizeRatioE != 0) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s log2SizeRatioE != 0, do 'log2SizeRatio( 0 )' "
        "first!",
        kPasteOp);
  }
  auto checkPlanes = [](const eim_SegmLCByteImage& imgA) {
    const eim_UVByteImage& uv = *imgA.uvImagePtrE;
    if (uv.widthE != imgA.width() || uv.heightE != imgA.height()) {
      throw ert_Error(
          "eim_SegmLCByteImage::%s uvImage has different size than yImage: "
          "%dx%d versus %dx%d",
          kPasteOp, uv.widthE, uv.heightE, imgA.width(), imgA.height());
    }
  };
  checkPlanes(*this);
  // Clipping in 64 bits: S is the part of the section inside the source
  // whose place (moved by (x, y) - section min) lies inside this image.
  const int64 mx = sectionA.vecMinE.xE, my = sectionA.vecMinE.yE;
  const int64 sx0 = std::max<int64>(mx, 0), sy0 = std::max<int64>(my, 0);
  const int64 sx1 = std::min<int64>(sectionA.vecMaxE.xE, imageA.width());
  const int64 sy1 = std::min<int64>(sectionA.vecMaxE.yE, imageA.height());
  const int64 dx0 = std::max<int64>(xA, 0), dy0 = std::max<int64>(yA, 0);
  const int64 dx1 = std::min<int64>(int64(xA) + rectWidth(sectionA), width());
  const int64 dy1 = std::min<int64>(int64(yA) + rectHeight(sectionA), height());
  // Adding this to a destination position gives the source position. Section columns 10 to 20
  // pasted at x = -4 into a width of 5: ox = 14, destination 0 to 5 maps to source 14 to 19, so 5
  // columns are copied to px = 0.
  const int64 ox = mx - xA, oy = my - yA;  // destination to source
  const int64 x0 = std::max(sx0, dx0 + ox), y0 = std::max(sy0, dy0 + oy);
  const int64 x1 = std::min(sx1, dx1 + ox), y1 = std::min(sy1, dy1 + oy);
  if (x1 <= x0 || y1 <= y0) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s no section shared by destination and source "
        "rectangle",
        kPasteOp);
  }
  // Narrowing is harmless here, as the corners have been clipped to the bounds of the source
  // image.
  const ets_IntRect s(static_cast<int32>(x0), static_cast<int32>(y0),
                      static_cast<int32>(x1), static_cast<int32>(y1));
  const int32 px = int32(x0 - ox), py = int32(y0 - oy);  // D' min corner
  const int32 w = int32(x1 - x0), h = int32(y1 - y0);
  eim_UVByteImage& uv = *uvImagePtrE;
  // Colours just the pasted rectangle; chroma around it is left alone.
  auto fillChroma = [&](ebs_UVByte valueA) {
    for (int32 v = 0; v < h; ++v) {
      ebs_UVByte* row = uv.pixels() + int64(py + v) * uv.widthE + px;
      for (int32 u = 0; u < w; ++u) row[u] = valueA;
    }
  };
  if (const eim_SegmLCByteImage* lc = asLc(imageA)) {
    checkPlanes(*lc);
    if (lc->log2SizeRatioE == 0) {
      yImagePtrE->copy(px, py, *lc->yImagePtrE, s);
      uv.copy(px, py, *lc->uvImagePtrE, s);
      return;
    }
    eim_SegmLCByteImage full;
    full.copy(imageA, s);
    full.log2SizeRatio(0, typeA);
    copy(px, py, full, eim_UV_SAMPLE_FAST);
    return;
  }
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    yImagePtrE->copy(px, py, imageA, s);
    fillChroma(ebs_UVByte(128, 128));
    return;
  }
  if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    const auto& rgb = dynamic_cast<const eim_RGBByteImage&>(imageA);
    // One conversion per pixel fills both planes. The planes share their width after the check
    // above, so px and py address the same place in each.
    for (int32 v = 0; v < h; ++v) {
      const ebs_RGBByte* in = rgb.pixels() + (y0 + v) * rgb.widthE + x0;
      unsigned char* yRow = yImagePtrE->pixels() + int64(py + v) * width() + px;
      ebs_UVByte* uvRow = uv.pixels() + int64(py + v) * uv.widthE + px;
      for (int32 u = 0; u < w; ++u) ebs_yuvByte(in[u], yRow[u], uvRow[u]);
    }
    return;
  }
  throw ert_Error(
      "eim_SegmLCByteImage::%s instance of imageA '%s' is not handled",
      kPasteOp, imageA.pid().nameE);
}

// Pastes at any ratio without resampling, by moving whole chroma pixels. Both images must have the
// same ratio and the position must be a chroma pixel boundary; outA receives the luminance
// rectangle actually covered, which can start to the right of and below (xA, yA).
void eim_SegmLCByteImage::copyAligned(int32 xA, int32 yA,
                                      const eim_SegmLCByteImage& srcA,
                                      const ets_IntRect& sectionA,
                                      ets_IntRect& outA) {
  if (&srcA == this) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s destination and source is the same image",
        kAlignedOp);
  }
  if (srcA.log2SizeRatioE != log2SizeRatioE) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s log2SizeRatios of src and dst image are "
        "different, %d versus %d",
        kAlignedOp, srcA.log2SizeRatioE, log2SizeRatioE);
  }
  for (const eim_SegmLCByteImage* img : {&srcA, static_cast<const eim_SegmLCByteImage*>(this)}) {
    const eim_UVByteImage& uv = *img->uvImagePtrE;
    if (uv.widthE != img->determinedUVWidth() ||
        uv.heightE != img->determinedUVHeight()) {
      throw ert_Error(
          "eim_SegmLCByteImage::%s size of uvImage is not consistent with "
          "size of yImage: %dx%d versus %dx%d",
          kAlignedOp, uv.widthE, uv.heightE, img->width(), img->height());
    }
  }
  const int32 r = log2SizeRatioE;
  // The low bits give the position inside a chroma pixel. At ratio 2 the mask is 3, so 8 is
  // accepted and 6 is refused because 6 & 3 = 2.
  const int64 mask = (int64(1) << r) - 1;
  if ((xA & mask) != 0 || (yA & mask) != 0) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s (%d,%d) is not an aligned position, it is "
        "not a starting position for a color pixel, but is a position "
        "somewhere inside of a color pixel. Pasting to this position would "
        "result in a loss of color information. For this you must use the "
        "copy function. ",
        kAlignedOp, xA, yA);
  }
  const ets_IntRect s =
      sectionA.intersection(ets_IntRect(0, 0, srcA.width(), srcA.height()));
  if (ets_zero(s)) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s intersection of rectangle with image is "
        "empty: sectionA [%d,%d,%d,%d], yuvImageA %dx%d ",
        kAlignedOp, sectionA.vecMinE.xE, sectionA.vecMinE.yE,
        sectionA.vecMaxE.xE, sectionA.vecMaxE.yE, srcA.width(), srcA.height());
  }
  // Chroma pixels touched by the section, partly covered ones included. With ratio 2, source
  // offset 1 and columns 6 to 13: 7 >> 2 = 1 up to ceil(14 / 4) = 4, which makes three chroma
  // columns.
  const int64 cx0 = (int64(srcA.uvOffsetXE) + s.vecMinE.xE) >> r;
  const int64 cy0 = (int64(srcA.uvOffsetYE) + s.vecMinE.yE) >> r;
  const int64 cx1 = ceilShift(int64(srcA.uvOffsetXE) + s.vecMaxE.xE, r);
  const int64 cy1 = ceilShift(int64(srcA.uvOffsetYE) + s.vecMaxE.yE, r);
  const int64 bx0 = int64(xA) >> r, by0 = int64(yA) >> r;
  const int64 bx1 = bx0 + (cx1 - cx0), by1 = by0 + (cy1 - cy0);
  eim_UVByteImage& uv = *uvImagePtrE;
  // Checked before either plane is written, so a paste that does not fit leaves the pixels
  // unchanged. A negative aligned position is caught here too.
  if (bx0 < 0 || by0 < 0 || bx1 > uv.widthE || by1 > uv.heightE) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s uv-rectangle is [%d,%d,%d,%d] but uv-image "
        "has size %dx%d",
        kAlignedOp, int32(bx0), int32(by0), int32(bx1), int32(by1), uv.widthE,
        uv.heightE);
  }
  uv.copy(int32(bx0), int32(by0), *srcA.uvImagePtrE,
          ets_IntRect(int32(cx0), int32(cy0), int32(cx1), int32(cy1)));
  // Keeps luminance at the same place inside its chroma pixel as in the source. Continuing the
  // example with xA = 8: 8 + 1 + 6 - 4 = 11, three pixels into the chroma pixel that starts at 8.
  const int64 ox = int64(xA) + srcA.uvOffsetXE + s.vecMinE.xE - (cx0 << r);
  const int64 oy = int64(yA) + srcA.uvOffsetYE + s.vecMinE.yE - (cy0 << r);
  outA = ets_IntRect(int32(ox), int32(oy), int32(ox + rectWidth(s)),
                     int32(oy + rectHeight(s)));
  yImagePtrE->copy(int32(ox), int32(oy), *srcA.yImagePtrE, s);
}

// ---- rescaling

eim_SegmLCByteImage& eim_SegmLCByteImage::scratch() {
  // Created on first use and then reused, so its buffers persist between calls. Callers get the
  // same object each time and must expect it to hold the result of the previous step.
  if (scratchE.ptr() == nullptr ||
      scratchE->imageType() != eim_SEGM_LC_BYTE_IMAGE) {
    scratchE.create(eim_SEGM_LC_BYTE_IMAGE);
  }
  return static_cast<eim_SegmLCByteImage&>(*scratchE.ptr());
}

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA, int32 widthA,
                                         int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

ets_IntRect eim_SegmLCByteImage::rescale(const eim_Image& imageA,
                                         const ets_IntRect& rectA,
                                         int32 widthA, int32 heightA) {
  if (imageA.imageType() != eim_SEGM_LC_BYTE_IMAGE) {
    throw ert_Error(
        "eim_SegmLCByteImage::rescale( const eim_Image&, const ets_IntRect&, "
        "int32, int32 ): only color image types are supported");
  }
  // An empty rectangle yields an empty image, not an error.
  if (ets_zero(rectA)) {
    size(0, 0);
    return rectA;
  }
  eim_SegmLCByteImage& work = scratch();
  // The section is taken over before this image is resized, so imageA may be this very image.
  work.copy(imageA, rectA);
  // The halving steps and the interpolation read chroma at luminance
  // positions: bring a subsampled or offset section to full resolution.
  if (work.log2SizeRatioE != 0 || work.uvOffsetXE != 0 ||
      work.uvOffsetYE != 0) {
    work.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  }
  ets_IntRect out = rectA;
  // The halving steps act on the scratch image and use this one as their second buffer; they also
  // require this image to have zero ratio and offsets. The value they return is taken off the far
  // edge of the rectangle reported to the caller.
  if (rectWidth(rectA) > widthA) out.vecMaxE.xE -= sampleWidthDown(widthA);
  if (rectHeight(rectA) > heightA) out.vecMaxE.yE -= sampleHeightDown(heightA);
  eim_SegmLCByteImage& done = scratch();
  // Halving alone can reach the target, and then the interpolation is skipped and the scratch
  // image copied as it is.
  if (done.width() == widthA && done.height() == heightA) {
    operator=(done);
    return out;
  }
  // This image may have served as a buffer above, so its size and content are set anew here.
  size(widthA, heightA, 0);
  const int32 w = done.width(), h = done.height();
  if (w == 0 || h == 0) return out;
  // Truncates toward zero, then clamps to a byte: 99.7 is stored as 99 and 256.2 as 255.
  auto store = [](float vA) {
    int32 v = static_cast<int32>(vA);
    return static_cast<unsigned char>(std::min(std::max(v, 0), 255));
  };
  eim_geometry::bilinear(done.yImagePtrE->pixels(), w, h,
                         yImagePtrE->pixels(), widthA, heightA, store);
  std::vector<uint8> in(size_t(w) * h), out1(size_t(widthA) * heightA);
  // The interpolation takes one channel at a time, so u and v are extracted, scaled and put back
  // in two passes.
  for (int32 k = 0; k < 2; ++k) {
    for (int32 y = 0; y < h; ++y) {
      for (int32 x = 0; x < w; ++x) {
        const ebs_UVByte& p = done.uvByte(x, y);
        in[size_t(y) * w + x] = k == 0 ? p.uE : p.vE;
      }
    }
    eim_geometry::bilinear(in.data(), w, h, out1.data(), widthA, heightA,
                           store);
    ebs_UVByte* uv = uvImagePtrE->pixels();
    for (size_t i = 0; i < out1.size(); ++i) {
      (k == 0 ? uv[i].uE : uv[i].vE) = out1[i];
    }
  }
  return out;
}

// The halving steps treat both planes as having one entry per luminance position, which holds at
// ratio 0 with no offsets. The test covers this image alone.
void eim_SegmLCByteImage::checkZeroGeometry(const char* signatureA) const {
  if (log2SizeRatioE != 0 || uvOffsetXE != 0 || uvOffsetYE != 0) {
    throw ert_Error("%s: uvOffsets and logSizeRatio must be zero\n",
                    signatureA);
  }
}

int32 eim_SegmLCByteImage::sampleWidthDown(int32 widthA) {
  checkZeroGeometry("eim_SegmLCByteImage::sampleWidthDown( int32 )");
  // Starts from what rescale left in the scratch image and lends this image as the other buffer,
  // so the pixels held here may be overwritten.
  LcWork work(scratch()), other(*this);
  return eim_geometry::halveWidth(
      work, other, widthA, [this](const LcWork& srcA, LcWork& dstA) {
        sampleWidthDownBy2(*srcA.imageE, *dstA.imageE);
      });
}

int32 eim_SegmLCByteImage::sampleHeightDown(int32 heightA) {
  checkZeroGeometry("eim_SegmLCByteImage::sampleHeightDown( int32 )");
  LcWork work(scratch()), other(*this);
  return eim_geometry::halveHeight(
      work, other, heightA, [this](const LcWork& srcA, LcWork& dstA) {
        sampleHeightDownBy2(*srcA.imageE, *dstA.imageE);
      });
}

void eim_SegmLCByteImage::sampleWidthDownBy2(const eim_SegmLCByteImage& srcA,
                                             eim_SegmLCByteImage& dstA) {
  checkZeroGeometry(
      "eim_SegmLCByteImage::sampleWidthDownBy2( const eim_SegmLCByteImage&, "
      "eim_SegmLCByteImage& )");
  // Rounds down, so an odd last column is dropped: width 5 gives 2. The chroma halving used by
  // downsampleBy2 rounds up instead.
  const int32 w = srcA.width() / 2, h = srcA.height();
  eim_SegmLCByteImage source(srcA);  // dstA may hold srcA's planes
  dstA.size(w, h, 0);
  const unsigned char* sy = source.yImagePtrE->pixels();
  unsigned char* dy = dstA.yImagePtrE->pixels();
  ebs_UVByte* duv = dstA.uvImagePtrE->pixels();
  const int32 sw = source.width();
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      const int64 a = int64(y) * sw + 2 * x;
      // Rounds halves up: 10 and 13 give 24 >> 1 = 12, where the fast scheme of the plane helpers
      // would floor to 11.
      dy[int64(y) * w + x] = static_cast<uint8>((sy[a] + sy[a + 1] + 1) >> 1);
      const ebs_UVByte& p = source.uvByte(2 * x, y);
      const ebs_UVByte& q = source.uvByte(2 * x + 1, y);
      duv[int64(y) * w + x] = ebs_UVByte(uint8((p.uE + q.uE + 1) >> 1),
                                         uint8((p.vE + q.vE + 1) >> 1));
    }
  }
}

void eim_SegmLCByteImage::sampleHeightDownBy2(const eim_SegmLCByteImage& srcA,
                                              eim_SegmLCByteImage& dstA) {
  checkZeroGeometry(
      "eim_SegmLCByteImage::sampleHeightDownBy2( const eim_SegmLCByteImage&, "
      "eim_SegmLCByteImage& )");
  // An odd last row is dropped, in the same way as the odd column above.
  const int32 w = srcA.width(), h = srcA.height() / 2;
  eim_SegmLCByteImage source(srcA);
  dstA.size(w, h, 0);
  const unsigned char* sy = source.yImagePtrE->pixels();
  unsigned char* dy = dstA.yImagePtrE->pixels();
  ebs_UVByte* duv = dstA.uvImagePtrE->pixels();
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      // Index in the upper row of the pair; adding w reaches the same column one row below.
      const int64 a = int64(2 * y) * w + x;
      dy[int64(y) * w + x] = static_cast<uint8>((sy[a] + sy[a + w] + 1) >> 1);
      const ebs_UVByte& p = source.uvByte(x, 2 * y);
      const ebs_UVByte& q = source.uvByte(x, 2 * y + 1);
      duv[int64(y) * w + x] = ebs_UVByte(uint8((p.uE + q.uE + 1) >> 1),
                                         uint8((p.vE + q.vE + 1) >> 1));
    }
  }
}

// ---- mirrors, paint, stored form

void eim_SegmLCByteImage::mirrorX() {
  yImagePtrE->mirrorX();
  uvImagePtrE->mirrorX();
}

void eim_SegmLCByteImage::mirrorY() {
  yImagePtrE->mirrorY();
  uvImagePtrE->mirrorY();
}

void eim_SegmLCByteImage::paint(const egr_Graphics& graphicsA, int32 xA,
                                int32 yA) const {
  // Converts the whole image to a temporary RGB image on each call, so repeated painting pays for
  // the conversion every time.
  eim_RGBByteImage(*this).paint(graphicsA, xA, yA);
}

void eim_SegmLCByteImage::paint(const egr_Graphics& graphicsA, int32 xA,
                                int32 yA, int32 widthA, int32 heightA) const {
  eim_RGBByteImage(*this).paint(graphicsA, xA, yA, widthA, heightA);
}

namespace {

// Compares numeric values, so it depends on the numbering of esm_IOType. Streams of these kinds go
// through an RGB image: ratio and offsets are not stored, and reading gives chroma at ratio 0.
bool imageFileKind(esm_IOType kindA) { return kindA >= 6 && kindA <= 14; }

}  // namespace

esm_OutStream& eim_SegmLCByteImage::write(esm_OutStream& outA) const {
  if (imageFileKind(outA.ioType())) return eim_RGBByteImage(*this).write(outA);
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, false);
  // The labels and their order have to match the checks in read. Both forms store luminance,
  // ratio, the two offsets and then chroma; the binary form leaves out the labels.
  if (outA.text()) {
    outA.write("luminance image (y):");
    esm_endl(outA);
    yImagePtrE->write(outA);
    outA.write("log2SizeRatio = ");
    outA.write(log2SizeRatioE);
    esm_endl(outA);
    outA.write("uvOffsetX = ");
    outA.write(uvOffsetXE);
    esm_endl(outA);
    outA.write("uvOffsetY = ");
    outA.write(uvOffsetYE);
    esm_endl(outA);
    outA.write("chrominance image (uv):");
    esm_endl(outA);
  } else {
    yImagePtrE->write(outA);
    outA.write(log2SizeRatioE);
    outA.write(uvOffsetXE);
    outA.write(uvOffsetYE);
  }
  uvImagePtrE->write(outA);
  return outA;
}

esm_InStream& eim_SegmLCByteImage::read(esm_InStream& inA) {
  if (imageFileKind(inA.ioType())) {
    eim_RGBByteImage rgb;
    rgb.read(inA);
    operator=(rgb);
    return inA;
  }
  // Read aside, checked, then committed into the plane objects held.
  readChecked(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Filled and checked apart from this image, so broken data found from here on does not leave
  // half-replaced planes behind.
  eim_SegmLCByteImage fresh;
  // Kept in 64 bits so that an oversized number in text is still seen by the range checks before
  // it is narrowed.
  int64 ratio = 0, offX = 0, offY = 0;
  if (inA.text()) inA.check("luminance image (y):");
  fresh.yImagePtrE->read(inA);
  // Streams below version 101 carry no ratio or offsets; the ratio is worked out from the plane
  // sizes further down and the offsets stay 0.
  if (version >= 101) {
    if (inA.text()) {
      inA.check("log2SizeRatio =");
      ratio = eim_geometry::readTextNumber(inA, kLcReadSig);
      inA.check("uvOffsetX =");
      offX = eim_geometry::readTextNumber(inA, kLcReadSig);
      inA.check("uvOffsetY =");
      offY = eim_geometry::readTextNumber(inA, kLcReadSig);
    } else {
      int32 r = 0, x = 0, y = 0;
      inA.read(r);
      inA.read(x);
      inA.read(y);
      ratio = r;
      offX = x;
      offY = y;
    }
    // Has to come before the offset check, which shifts by this value.
    if (ratio < 0 || ratio > kMaxLog2SizeRatio) {
      inA.parseError("%s: log2SizeRatio %lld outside [0, %d]", kLcReadSig,
                     static_cast<long long>(ratio), kMaxLog2SizeRatio);
    }
    // An offset points inside the first chroma pixel, so at ratio 2 the valid values are 0 to 3.
    if (offX < 0 || offY < 0 || offX >= (int64(1) << ratio) ||
        offY >= (int64(1) << ratio)) {
      inA.parseError("%s: uv offsets (%lld, %lld) outside [0, %lld)",
                     kLcReadSig, static_cast<long long>(offX),
                     static_cast<long long>(offY),
                     static_cast<long long>(int64(1) << ratio));
    }
  }
  if (inA.text()) inA.check("chrominance image (uv):");
  fresh.uvImagePtrE->read(inA);
  fresh.log2SizeRatioE = static_cast<int32>(ratio);
  fresh.uvOffsetXE = static_cast<int32>(offX);
  fresh.uvOffsetYE = static_cast<int32>(offY);
  // The older form has to derive its ratio. The newer one is tested for coverage: a chroma plane
  // larger than needed is accepted, a smaller one is not, as positions near the edge would have no
  // chroma pixel.
  if (version < 101) {
    fresh.determineLog2SizeRatio();
  } else if (fresh.uvImagePtrE->widthE < fresh.determinedUVWidth() ||
             fresh.uvImagePtrE->heightE < fresh.determinedUVHeight()) {
    inA.parseError(
        "%s: uv image %dx%d does not cover a %dx%d luminance image at "
        "log2SizeRatio %d",
        kLcReadSig, fresh.uvImagePtrE->widthE, fresh.uvImagePtrE->heightE,
        fresh.width(), fresh.height(), fresh.log2SizeRatioE);
  }
  operator=(fresh);
  return inA;
}

// ---- comparison of chroma

int32 eim_maxUVDiff(const eim_SegmLCByteImage& aA,
                    const eim_SegmLCByteImage& bA, ets_Int2DVec& posA) {
  // Only luminance sizes have to agree. Chroma is looked up for each luminance position, so images
  // held at different ratios can be compared.
  if (aA.width() != bA.width() || aA.height() != bA.height()) {
    throw ert_Error(
        "int32 eim_maxUVDiff( const eim_SegmLCByteImage&, const "
        "eim_SegmLCByteImage&, ets_Int2DVec& ): image sizes must be equal, "
        "but they are %dx%d versus %dx%d",
        aA.width(), aA.height(), bA.width(), bA.height());
  }
  int32 best = 0, bx = 0, by = 0;
  for (int32 y = 0; y < aA.height(); ++y) {
    for (int32 x = 0; x < aA.width(); ++x) {
      const ebs_UVByte& p = aA.uvByte(x, y);
      const ebs_UVByte& q = bA.uvByte(x, y);
      // Sum of both component differences, at most 510. The pairs (128, 128) and (120, 131) differ
      // by 8 + 3 = 11.
      const int32 d = std::abs(int32(p.uE) - q.uE) + std::abs(int32(p.vE) - q.vE);
      // The strict comparison keeps the first of several equal maxima in row order. Equal or empty
      // images give 0 and position (0, 0).
      if (d > best) {
        best = d;
        bx = x;
        by = y;
      }
    }
  }
  posA = ets_Int2DVec(bx, by);
  return best;
}
