/*
 * Pixels of other image classes are converted to short by a linear map of a chosen value interval
 * onto the range -32767 to 32767. Each import overload sets up a LinearMap, sizes the image and
 * converts pixel by pixel, mostly through importPixels. assignOther reuses these imports with an
 * interval that leaves the scale at 1, and withSource hands typed pixels to a caller's function.
 * Painting goes the other way, through a temporary byte image.
 */
#include "Kernel/common/src/Image/ShortImage.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/IntegralImageImpl.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"

namespace {

const char* const kCopySectionSig =
    "void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& imageA, "
    "const ets_IntRect& sectionA )";
const char* const kImportCmplSig =
    "eim_ShortImage& eim_ShortImage::import( const eim_Image& imageA, "
    "ebs_CmplConvType typeA, float minA, float maxA )";

// The map of [minA, maxA] onto [-32767, 32767]: (v - mid) * scale in single
// precision, then rounded (floor(x + 0.5) in double) or truncated. An
// interval without width maps everything to 0 rather than through an
// infinite scale.
class LinearMap {
 public:
  // For the interval 0 to 255 the middle is 127.5 and the scale about 257, so 0 maps to -32767 and
  // 255 to 32767. Values outside the interval are not clamped: the cast to short keeps the low 16
  // bits, so a mapped 40000 comes out as -25536.
  LinearMap(float minA, float maxA)
      : midE((minA + maxA) * 0.5f),
        scaleE(65534.0f / (maxA - minA)),
        emptyE(minA == maxA) {}
  bool empty() const { return emptyE; }
  // Callers test empty() first.
  short rounded(float vA) const {
    // The half is added in double because float could round the sum up: the float just below 0.5
    // plus 0.5f gives 1, and the pixel would become 1 instead of 0.
    double d = static_cast<double>((vA - midE) * scaleE) + 0.5;
    // Beyond int32 (and NaN) the integer would be INT32_MIN: low bits 0.
    // Selects rather than branches, so the loops vectorise.
    d = d >= -2147483648.0 && d < 2147483648.0 ? d : 0.0;
    int32 i = static_cast<int32>(d);  // toward zero, then down to the floor
    // The cast cuts toward zero, which lies above the floor for negative fractions. A mapped -1.7
    // gives d = -1.2 and i = -1, and the correction makes it -2. At the lower limit i equals d, so
    // the subtraction cannot overflow.
    i -= static_cast<double>(i) > d ? 1 : 0;
    return static_cast<short>(i);
  }
  short truncated(float vA) const {
    const float x = (vA - midE) * scaleE;
    // Written as a negated range test so that NaN, which fails every comparison, also returns 0;
    // casting such a value to int32 would be undefined.
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return 0;
    return static_cast<short>(static_cast<int32>(x));
  }

 private:
  float midE;
  float scaleE;
  bool emptyE;
};

// valueA turns one source pixel into a short and normally calls mapA.rounded. It is never called
// for an empty interval, which keeps the rule that empty() is tested first in one place for these
// imports.
template <class S, class Value>
void importPixels(eim_ShortImage& imageA, const S* srcA, int32 widthA,
                  int32 heightA, const LinearMap& mapA, Value valueA) {
  imageA.size(widthA, heightA);
  short* out = imageA.pixels();
  const int32 n = imageA.sizeE;
  if (mapA.empty()) {
    std::fill(out, out + n, short(0));
    return;
  }
  for (int32 i = 0; i < n; ++i) out[i] = valueA(srcA[i]);
}

}  // namespace

// Calls fA with the pixel pointer in its real type, chosen by imageType(). fA must compile for all
// four pixel types, since every case is instantiated. A false return means fA was not called and
// the caller must deal with the source itself.
template <class F>
bool eim_ShortImage::withSource(const eim_Image& imageA, bool sectionCopyA,
                                F fA) {
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      fA(static_cast<const eim_ByteImage&>(imageA).pixels());
      return true;
    case eim_FLOAT_IMAGE:
      fA(static_cast<const eim_FloatImage&>(imageA).pixels());
      return true;
    case eim_INT_IMAGE:
      // Int sources are accepted for other uses but refused for section copies.
      if (sectionCopyA) return false;
      fA(static_cast<const eim_IntImage&>(imageA).pixels());
      return true;
    case eim_SHORT_IMAGE:
      fA(static_cast<const eim_ShortImage&>(imageA).pixels());
      return true;
    default:
      return false;
  }
}

// The interval -32767 to 32767 has middle 0 and scale 65534 / 65534 = 1, so values keep their size
// and only lose their fraction. Complex magnitudes are truncated, while gray and luminance values
// are rounded. For any other type the result is false and this image is unchanged.
bool eim_ShortImage::assignOther(const eim_Image& imageA) {
  switch (imageA.imageType()) {
    case eim_COMPLEX_IMAGE:
      import(imageA, ebs_MAGNITUDE, -32767.0f, 32767.0f);
      break;
    case eim_RGB_BYTE_IMAGE:
      import(static_cast<const eim_RGBByteImage&>(imageA), ebs_GRAY, -32767.0f,
             32767.0f);
      break;
    case eim_SEGM_LC_BYTE_IMAGE:
      import(static_cast<const eim_SegmLCByteImage&>(imageA), -32767.0f,
             32767.0f);
      break;
    default:
      return false;
  }
  eim_Image::operator=(imageA);
  return true;
}

// floor((a + b + 1) / 2) on the 17-bit sum.
short eim_ShortImage::halveWidth(short aA, short bA) {
  // Adding in int32 avoids overflow: two pixels of 32767 give 65535, and the shift brings that
  // back to 32767. Halves go up, so 3 and 4 give 4, and -3 and -4 give -3.
  return static_cast<short>((int32(aA) + int32(bA) + 1) >> 1);
}

void eim_ShortImage::refuseNoSection() {
  ert_warning("%s: no section shared by destination and source rectangle",
              kCopySectionSig);
}

const char* eim_ShortImage::copySectionSignature(bool) {
  return kCopySectionSig;
}

eim_ShortImage& eim_ShortImage::import(const eim_ByteImage& imageA, float minA,
                                       float maxA) {
  const LinearMap map(minA, maxA);
  importPixels(*this, imageA.pixels(), imageA.width(), imageA.height(), map,
               [&](unsigned char vA) { return map.rounded(vA); });
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_FloatImage& imageA,
                                       float minA, float maxA) {
  const LinearMap map(minA, maxA);
  importPixels(*this, imageA.pixels(), imageA.width(), imageA.height(), map,
               [&](float vA) { return map.rounded(vA); });
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_SegmLCByteImage& imageA,
                                       float minA, float maxA) {
  // Only the image behind yImagePtrE is used; the colour parts have no influence on the result.
  return import(*imageA.yImagePtrE, minA, maxA);
}

eim_ShortImage& eim_ShortImage::import(const eim_RGBByteImage& imageA,
                                       ebs_ColorType colorA, float minA,
                                       float maxA) {
  if (colorA < ebs_BLUE || colorA > ebs_GRAY) {
    size(imageA.width(), imageA.height());
    return *this;
  }
  const LinearMap map(minA, maxA);
  importPixels(*this, imageA.pixels(), imageA.width(), imageA.height(), map,
               [&](const ebs_RGBByte& pA) {
                 const int32 v = colorA == ebs_BLUE    ? pA.bE
                                 : colorA == ebs_GREEN ? pA.gE
                                 : colorA == ebs_RED   ? pA.rE
                                                       : pA.gray();
                 return map.rounded(static_cast<float>(v));
               });
  return *this;
}

eim_ShortImage& eim_ShortImage::import(const eim_Image& imageA,
                                       ebs_CmplConvType typeA, float minA,
                                       float maxA) {
  const eim_ImageType source = imageA.imageType();
  // The source class is checked before anything is resized, so an image of another class leaves
  // this one as it was.
  if (source != eim_COMPLEX_IMAGE && source != eim_ABS_PHASE_IMAGE) {
    throw ert_Error("%s: only complex valued images allowed", kImportCmplSig);
  }
  size(imageA.width(), imageA.height());
  if (typeA < ebs_REAL_PART || typeA > ebs_MAGNITUDE) {
    throw ert_Error("%s: wrong conversion type", kImportCmplSig);
  }
  const LinearMap map(minA, maxA);
  short* out = arrPtrE;
  // This path does not go through importPixels, so it needs its own test for an interval without
  // width before using the map.
  if (map.empty()) {
    std::fill(out, out + sizeE, short(0));
  } else if (source == eim_COMPLEX_IMAGE) {
    const ebs_Complex* src =
        static_cast<const eim_ComplexImage&>(imageA).pixels();
    for (int32 i = 0; i < sizeE; ++i) {
      const float v = typeA == ebs_REAL_PART   ? src[i].reE
                      : typeA == ebs_IMAG_PART ? src[i].imE
                                               : src[i].abs();
      // Complex pixels are cut toward zero, but the amplitude and phase pixels below are rounded.
      // At scale 1 a value of 1.7 gives 1 here and 2 there, so the two loops are not
      // interchangeable.
      out[i] = map.truncated(v);
    }
  } else {
    const ebs_AbsPhase* src =
        static_cast<const eim_AbsPhaseImage&>(imageA).pixels();
    for (int32 i = 0; i < sizeE; ++i) {
      const float v = typeA == ebs_REAL_PART   ? src[i].real()
                      : typeA == ebs_IMAG_PART ? src[i].imag()
                                               : src[i].absE;
      out[i] = map.rounded(v);
    }
  }
  return *this;
}

void eim_ShortImage::paint(const egr_Graphics& graphicsA, int32 xA,
                           int32 yA) const {
  if (sizeE == 0) return;
  eim_ByteImage bytes;
  // Painting works on a temporary byte image made from the interval 0 to 255, and the short pixels
  // stay as they are.
  bytes.import(*this, 0.0f, 255.0f);
  bytes.paint(graphicsA, xA, yA);
}

void eim_ShortImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                           int32 widthA, int32 heightA) const {
  if (sizeE == 0) return;
  eim_ShortImage scaled;
  // Scaling is done on the short values, and the conversion to bytes follows in the other paint
  // overload.
  scaled.rescale(*this, widthA, heightA);
  scaled.paint(graphicsA, xA, yA);
}

// Instantiating the template here for short pixels lets other sources link to its members without
// seeing their definitions.
template class eim_IntegralImage<eim_ShortImage, short, eim_SHORT_IMAGE_ID,
                                 eim_SHORT_IMAGE>;
