/*
 * Holds the pixel work of a 24-bit colour image: conversion from other image kinds and bitmaps,
 * saturating arithmetic, channel import, pasting, rescaling, warping, painting and stream input
 * and output. Sources are converted row by row into one tightly packed array, and most methods
 * call size() first and then fill that array. Rescaling copies its source section into a lazily
 * created scratch image, halves it there, and interpolates the rest into this image. Painting and
 * the image file formats go through an egr_Bitmap, so convertTo and the bitmap assignment carry
 * both directions of that path. Geometry shared with other image kinds is delegated to
 * eim_geometry, with the type checks and pixel access supplied here.
 */
#include "Kernel/common/src/Image/RGBByteImage.h"

#include <cstring>
#include <vector>

#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

// The memcpy and memcmp calls below count 3 bytes per pixel, and the halving and warping code
// steps through channels as a plain byte array. Padding in the pixel type would break all of them.
static_assert(sizeof(ebs_RGBByte) == 3, "colour pixels are three bytes");

namespace {

const char* const kRgbReadSig =
    "esm_InStream& eim_RGBByteImage::read( esm_InStream& inA )";
const char* const kRgbPasteSig =
    "eim_RGBByteImage::copy( int32 xA, int32, const eim_Image&, const "
    "ets_IntRect& )";

ebs_RGBByte grey(unsigned char gA) { return ebs_RGBByte(gA, gA, gA); }

}  // namespace

// Every pixel takes its own luminance, while uvByte(i, j) looks up the chroma for that position,
// so one chroma value may serve several pixels. Luminance is indexed by row: at width 4, pixel (1,
// 2) is k = 2 * 4 + 1 = 9.
void eim_RGBByteImage::fromLc(const eim_SegmLCByteImage& imageA) {
  size(imageA.width(), imageA.height());
  const unsigned char* y = imageA.yImagePtrE->pixels();
  for (int32 j = 0; j < heightE; ++j) {
    for (int32 i = 0; i < widthE; ++i) {
      // The product is formed in 64 bits so that it cannot overflow int32.
      const int64 k = int64(j) * widthE + i;
      arrPtrE[k] = ebs_rgbByte(y[k], imageA.uvByte(i, j));
    }
  }
}

// Dispatches on the run-time image type, and each static_cast relies on its case label. Resizing
// happens inside the cases, so an unhandled type throws before this image has changed.
eim_Image& eim_RGBByteImage::operator=(const eim_Image& imageA) {
  if (&imageA == this) return *this;
  switch (imageA.imageType()) {
    case eim_RGB_BYTE_IMAGE: {
      const auto& src = static_cast<const eim_RGBByteImage&>(imageA);
      size(src.widthE, src.heightE);
      // An empty image is skipped because memcpy requires valid pointers even when the count is
      // zero.
      if (sizeE > 0) std::memcpy(arrPtrE, src.arrPtrE, 3 * int64(sizeE));
      break;
    }
    case eim_BYTE_IMAGE: {
      const auto& src = static_cast<const eim_ByteImage&>(imageA);
      size(src.widthE, src.heightE);
      for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = grey(src.arrPtrE[i]);
      break;
    }
    case eim_SEGM_LC_BYTE_IMAGE: {
      const auto& src = static_cast<const eim_SegmLCByteImage&>(imageA);
      const eim_UVByteImage& uv = *src.uvImagePtrE;
      const int32 r = src.log2SizeRatioE;
      // The direct path needs a chroma plane that, scaled up by 2^r, covers the luminance plane
      // exactly and starts at its origin. With r = 1, an 8 x 6 image needs a 4 x 3 chroma plane.
      // The widening to int64 keeps the shift from overflowing.
      if (int64(src.width()) == int64(uv.widthE) << r &&
          int64(src.height()) == int64(uv.heightE) << r &&
          src.uvOffsetXE == 0 && src.uvOffsetYE == 0) {
        fromLc(src);
      } else {
        // The source is const, so chroma is brought to full resolution (ratio 0) in a copy, and
        // the conversion then reads one chroma pixel per luminance pixel.
        eim_SegmLCByteImage full(src);
        full.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
        fromLc(full);
      }
      break;
    }
    default:
      throw ert_Error(
          "eim_Image& eim_RGBByteImage::operator=( const eim_Image& imageA ): "
          "attempt to copy an unhandled type");
  }
  return eim_Image::operator=(imageA);
}

ebs_Object& eim_RGBByteImage::operator=(const ebs_Object& objectA) {
  // A null result means that the object was not handled as an image or pre-image; bitmap objects
  // are tried next, and only then does the error name both classes.
  if (ebs_Object* done =
          eim_assignImageOrPre(*this, objectA, &eim_PreImage::getRGBByteImage)) {
    return *done;
  }
  if (eim_geometry::assignBitmapObj(*this, objectA)) return *this;
  throw ert_Error("%s:\ncannot convert %s into %s",
                  "ebs_Object& eim_RGBByteImage::operator=( const ebs_Object& "
                  "objectA )",
                  objectA.pid().nameE, pid().nameE);
}

// The size is taken over before the pixel type is checked, so a refused bitmap still leaves this
// image with the new dimensions.
eim_RGBByteImage& eim_RGBByteImage::operator=(const egr_Bitmap& bitmapA) {
  size(bitmapA.widthE, bitmapA.heightE);
  const egr_PixelType type = bitmapA.pixelTypeE;
  if (!egr_validPixelType(type)) {
    throw ert_NotImplementedError(
        "eim_RGBByteImage& eim_RGBByteImage::operator=( const egr_Bitmap& "
        "bitmapA ): assignment of bitmap of pixel type '%s' is not implemented",
        egr_pixelTypeText(type).cStr());
  }
  for (int32 y = 0; y < heightE; ++y) {
    ebs_RGBByte* out = arrPtrE + int64(y) * widthE;
    const unsigned char* in = bitmapA.row(y);
    for (int32 x = 0; x < widthE; ++x) {
      // The two 32-bit types are loaded straight from the row at 4 bytes per pixel; the narrower
      // ones go through pixel(), which hides how they are packed.
      uint32 v = type == egr_LONG_RGB || type == egr_LONG_ARGB
                     ? egr_load32(in + 4 * x)
                     : bitmapA.pixel(x, y);
      switch (type) {
        case egr_BIT_MASK:
          out[x] = grey(v != 0 ? 255 : 0);
          break;
        case egr_BYTE_GRAY:
          out[x] = grey(static_cast<unsigned char>(v));
          break;
        case egr_SHORT_555_RGB:
          // Each 5-bit field is shifted so that it ends up in the top bits of its byte, and the
          // low three bits stay zero. Full intensity 31 therefore becomes 248, not 255: 0x7FFF
          // gives (248, 248, 248).
          out[x] = ebs_RGBByte((v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xFF);
          break;
        case egr_SHORT_565_RGB:
          // Green has six bits here, hence the mask 0xFC and a maximum of 252; 0xFFFF gives (248,
          // 252, 248).
          out[x] = ebs_RGBByte((v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xFF);
          break;
        default:
          // The masks keep the low 24 bits only, which is how an alpha byte is dropped.
          out[x] = ebs_RGBByte((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
          break;
      }
    }
  }
  return *this;
}

// The caller chooses the pixel type beforehand and the bitmap is resized to fit. As in the bitmap
// assignment, the resizing precedes the type check.
egr_Bitmap& eim_RGBByteImage::convertTo(egr_Bitmap& bitmapA) const {
  bitmapA.size(widthE, heightE);
  const egr_PixelType type = bitmapA.pixelTypeE;
  if (type == egr_BIT_MASK || !egr_validPixelType(type)) {
    throw ert_NotImplementedError(
        "egr_Bitmap& eim_RGBByteImage::convertTo( egr_Bitmap& bitmapA ) const: "
        "export of image to pixeltype '%s' is not implemented",
        egr_pixelTypeText(type).cStr());
  }
  for (int32 y = 0; y < heightE; ++y) {
    const ebs_RGBByte* in = arrPtrE + int64(y) * widthE;
    unsigned char* out = bitmapA.row(y);
    for (int32 x = 0; x < widthE; ++x) {
      const uint32 r = in[x].rE, g = in[x].gE, b = in[x].bE;
      switch (type) {
        case egr_BYTE_GRAY:
          out[x] = in[x].gray();
          break;
        case egr_SHORT_555_RGB:
          // The inverse of the 555 import: the low three bits of each channel are cut off, not
          // rounded. Red 200 becomes 200 << 7 = 0x6400, and importing that gives 200 again,
          // whereas 207 would also come back as 200.
          bitmapA.pixel(x, y, ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
          break;
        case egr_SHORT_565_RGB:
          bitmapA.pixel(x, y, ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
          break;
        default:
          // The top byte stays zero, so the value is 0x00RRGGBB.
          egr_store32(out + 4 * x, r << 16 | g << 8 | b);
          break;
      }
    }
  }
  return bitmapA;
}

// The dimensions are compared first, so memcmp reads the same number of bytes from both arrays.
// The scratch image plays no part in equality.
bool eim_RGBByteImage::operator==(const eim_RGBByteImage& imageA) const {
  return widthE == imageA.widthE && heightE == imageA.heightE &&
         (sizeE == 0 ||
          std::memcmp(arrPtrE, imageA.arrPtrE, 3 * int64(sizeE)) == 0);
}

// The shared loop behind image addition and subtraction. Both checks come before the first pixel
// is touched, so a throw leaves this image unchanged, and the type check is what makes the cast
// below valid. The caller passes its own signature and message so that errors name the operator
// that was used.
template <class Op>
void eim_RGBByteImage::combine(const eim_Image& imageA, const char* signatureA,
                               const char* unknownA, Op opA) {
  if (imageA.width() != widthE || imageA.height() != heightE) {
    throw ert_RangeError("%s: sizes do not fit", signatureA);
  }
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE) {
    throw ert_Error("%s: %s", signatureA, unknownA);
  }
  const ebs_RGBByte* q = static_cast<const eim_RGBByteImage&>(imageA).arrPtrE;
  for (int32 i = 0; i < sizeE; ++i) opA(arrPtrE[i], q[i]);
}

namespace {

// Saturation comes from the pixel type's own operators: 200 + 100 gives 255 and 50 - 100 gives 0.
void rgbAdd(ebs_RGBByte& pA, const ebs_RGBByte& qA) { pA += qA; }
void rgbSub(ebs_RGBByte& pA, const ebs_RGBByte& qA) { pA -= qA; }
const char* const kRgbAddUnknown = "attempt to add an unhandled type";
const char* const kRgbSubUnknown = "attempt to subtract an unhandled type";

}  // namespace

eim_Image& eim_RGBByteImage::operator+=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_RGBByteImage::operator+=( const eim_Image& imageA )",
          kRgbAddUnknown, rgbAdd);
  return *this;
}

eim_Image& eim_RGBByteImage::operator-=(const eim_Image& imageA) {
  combine(imageA,
          "eim_Image& eim_RGBByteImage::operator-=( const eim_Image& imageA )",
          kRgbSubUnknown, rgbSub);
  return *this;
}

// Works on a copy and calls combine directly instead of +=, so that an error carries this
// operator's signature.
eim_RGBByteImage eim_RGBByteImage::operator+(const eim_Image& imageA) const {
  eim_RGBByteImage result(*this);
  result.combine(imageA,
                 "eim_RGBByteImage eim_RGBByteImage::operator+( const "
                 "eim_Image& imageA ) const",
                 kRgbAddUnknown, rgbAdd);
  return result;
}

eim_RGBByteImage eim_RGBByteImage::operator-(const eim_Image& imageA) const {
  eim_RGBByteImage result(*this);
  result.combine(imageA,
                 "eim_RGBByteImage eim_RGBByteImage::operator-( const "
                 "eim_Image& imageA ) const",
                 kRgbSubUnknown, rgbSub);
  return result;
}

eim_RGBByteImage& eim_RGBByteImage::operator+=(ebs_RGBByte valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += valueA;
  return *this;
}

eim_RGBByteImage eim_RGBByteImage::operator+(ebs_RGBByte valueA) const {
  eim_RGBByteImage result(*this);
  return result += valueA;
}

eim_RGBByteImage& eim_RGBByteImage::operator*=(float factorA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= factorA;
  return *this;
}

eim_RGBByteImage eim_RGBByteImage::operator*(float factorA) const {
  eim_RGBByteImage result(*this);
  return result *= factorA;
}

void eim_RGBByteImage::init(ebs_RGBByte valueA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
}

// Replaces one channel and leaves the other two alone, so three calls with red, green and blue
// planes build up a full image. Grey overwrites all three channels.
void eim_RGBByteImage::import(ebs_ColorType colorA,
                              const eim_ByteImage& planeA) {
  // Only an image with both dimensions zero adopts the plane's size. One that has a width but no
  // height, for example, must already match the plane or the check below throws.
  if (sizeE == 0 && widthE == 0 && heightE == 0) {
    size(planeA.widthE, planeA.heightE);
    init(ebs_RGBByte(0, 0, 0));
  }
  if (planeA.widthE != widthE || planeA.heightE != heightE) {
    throw ert_RangeError(
        "eim_RGBByteImage::import( ebs_ColorType, const eim_ByteImage& ): size "
        "of this image (%d x %d) is not the same as size of color image (%d x "
        "%d)",
        widthE, heightE, planeA.widthE, planeA.heightE);
  }
  for (int32 i = 0; i < sizeE; ++i) {
    unsigned char v = planeA.arrPtrE[i];
    switch (colorA) {
      case ebs_RED: arrPtrE[i].rE = v; break;
      case ebs_GREEN: arrPtrE[i].gE = v; break;
      case ebs_BLUE: arrPtrE[i].bE = v; break;
      case ebs_GRAY: arrPtrE[i] = grey(v); break;
      // A colour value outside the four cases ends the call at the first pixel without writing it.
      default: return;
    }
  }
}

void eim_RGBByteImage::import(const eim_ByteImage& redA,
                              const eim_ByteImage& greenA,
                              const eim_ByteImage& blueA) {
  // Green and blue are each compared with red, which makes all three equal. The check runs before
  // size(), so a mismatch leaves this image as it was.
  if (redA.widthE != blueA.widthE || redA.heightE != blueA.heightE ||
      redA.widthE != greenA.widthE || redA.heightE != greenA.heightE) {
    throw ert_RangeError(
        "import( const eim_ByteImage&, const eim_ByteImage&, const "
        "eim_ByteImage& ): ByteImages have different sizes ( %d x %d, %d x %d, "
        "%d x %d )",
        redA.widthE, redA.heightE, greenA.widthE, greenA.heightE, blueA.widthE,
        blueA.heightE);
  }
  size(redA.widthE, redA.heightE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = ebs_RGBByte(redA.arrPtrE[i], greenA.arrPtrE[i], blueA.arrPtrE[i]);
  }
}

void eim_RGBByteImage::import(const eim_ByteImage& lumA,
                              const eim_UVByteImage& uvA) {
  if (lumA.widthE != uvA.widthE || lumA.heightE != uvA.heightE) {
    throw ert_RangeError(
        "eim_RGBByteImage::import( const eim_ByteImage&, const "
        "eim_UVByteImage& ): images have different sizes: ( %d, %d ) != ( %d, "
        "%d )",
        lumA.widthE, lumA.heightE, uvA.widthE, uvA.heightE);
  }
  // Past the check, index i means the same position in both planes, so one flat loop can pair
  // luminance with chroma.
  size(lumA.widthE, lumA.heightE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = ebs_rgbByte(lumA.arrPtrE[i], uvA.arrPtrE[i]);
  }
}

// ---- geometry

void eim_RGBByteImage::copy(const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  static const char* const kSig =
      "eim_RGBByteImage::copy( const eim_Image&, const ets_IntRect& )";
  eim_geometry::copySection(*this, imageA, sectionA, kSig);
}

// Pastes a section with its corner at (xA, yA) and keeps this image's size. placeSource works out
// the window shared by both rectangles; pixels outside it are not written. With a 4 x 4 source
// pasted at (-2, -2), target pixel (0, 0) receives source pixel (2, 2).
void eim_RGBByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  eim_geometry::Placement win;
  if (!eim_geometry::placeSource(
          *this, widthE, heightE, xA, yA, imageA, sectionA,
          kRgbPasteSig,
          "eim_RGBByteImage::copy( int32, int32, const eim_Image& ): no section "
          "shared by destination and source rectangle",
          true, win)) {
    return;
  }
  // The type is looked at only once there is something to paste, and it must be verified before
  // the cast below.
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE) {
    throw ert_Error(
        "eim_RGBByteImage::copy( const eim_Image&, const ets_IntRect& ): "
        "source image type unknown");
  }
  const auto& src = static_cast<const eim_RGBByteImage&>(imageA);
  // Source and target share one pixel type, so the conversion callback returns the pixel
  // unchanged.
  eim_geometry::copyClamped(arrPtrE, widthE, win.x0, win.y0, win.x1, win.y1,
                            src.arrPtrE, src.widthE, src.heightE, win.dx,
                            win.dy,
                            [](const ebs_RGBByte& v) { return v; });
}

void eim_RGBByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  copy(xA, yA, imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()));
}

void eim_RGBByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  copy(posA.xE, posA.yE, imageA);
}

void eim_RGBByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                            const ets_IntRect& sectionA) {
  copy(posA.xE, posA.yE, imageA, sectionA);
}

// Created on first use and kept, so later rescales reuse it. scratchE is a public pointer to a
// general image, so its type is checked again before the cast.
eim_RGBByteImage& eim_RGBByteImage::scratch() {
  if (scratchE.isNull() || scratchE->imageType() != eim_RGB_BYTE_IMAGE) {
    scratchE.create(eim_RGB_BYTE_IMAGE);
  }
  return static_cast<eim_RGBByteImage&>(*scratchE);
}

// Averages each pair of neighbouring pixels in a row, channel by channel. An odd last column is
// dropped: width 9 gives 4. The target must already have at least half the width and the full
// height, as nothing is resized here.
void eim_RGBByteImage::sampleWidthDownBy2(const eim_RGBByteImage& srcA,
                                          eim_RGBByteImage& dstA) {
  const int32 half = srcA.widthE / 2;
  for (int32 y = 0; y < srcA.heightE; ++y) {
    const uint8* in = &srcA.arrPtrE[int64(y) * srcA.widthE].rE;
    uint8* out = &dstA.arrPtrE[int64(y) * dstA.widthE].rE;
    for (int32 c = 0; c < 3 * half; ++c) {
      // c runs over the target's bytes. For c = 4 the pixel is 1 and the channel 1, so the bytes
      // at 7 and 10 are averaged: the green values of source pixels 2 and 3.
      int32 pixel = c / 3, channel = c % 3;
      // Adding 1 rounds halves up, so 10 and 13 give 12. The sum is computed as int, so 255 + 255
      // + 1 does not wrap.
      out[c] = static_cast<uint8>(
          (in[6 * pixel + channel] + in[6 * pixel + 3 + channel] + 1) >> 1);
    }
  }
}

// Averages rows 2r and 2r + 1 with the same rounding; an odd last row is dropped. The second row
// is found by adding one row of bytes, which relies on rows being stored without gaps.
void eim_RGBByteImage::sampleHeightDownBy2(const eim_RGBByteImage& srcA,
                                           eim_RGBByteImage& dstA) {
  const int32 half = srcA.heightE / 2, bytes = 3 * srcA.widthE;
  for (int32 r = 0; r < half; ++r) {
    const uint8* a = &srcA.arrPtrE[int64(2 * r) * srcA.widthE].rE;
    const uint8* b = a + bytes;
    uint8* out = &dstA.arrPtrE[int64(r) * dstA.widthE].rE;
    for (int32 i = 0; i < bytes; ++i) {
      out[i] = static_cast<uint8>((a[i] + b[i] + 1) >> 1);
    }
  }
}

// Halves the scratch image's pixels, not this image's, so rescale has to fill scratch() first. The
// result is the number that rescale subtracts from the section's right edge.
int eim_RGBByteImage::sampleWidthDown(int widthA) {
  return eim_geometry::halveWidth(scratch(), *this, widthA, sampleWidthDownBy2);
}

int eim_RGBByteImage::sampleHeightDown(int heightA) {
  return eim_geometry::halveHeight(scratch(), *this, heightA,
                                   sampleHeightDownBy2);
}

namespace {

// The colour rescale's step: W / w for a reduction, (W - 1) / (w - 1) for an
// enlargement.
float rgbStep(int32 outA, int32 inA) {
  float r = static_cast<float>(outA) / static_cast<float>(inA);
  if (r < 1.0f) return static_cast<float>(inA) / static_cast<float>(outA);
  // outA is greater than inA here, so with a non-empty source the divisor is at least 1. Enlarging
  // 3 to 5 steps by 2 / 4 = 0.5, which puts the last target pixel exactly on the last source
  // pixel. Enlarging from 1 gives step 0, so every target pixel reads the only source pixel.
  if (r > 1.0f) return static_cast<float>(inA - 1) / static_cast<float>(outA - 1);
  return 1.0f;
}

}  // namespace

// Scales a section to widthA x heightA and returns the part of the section that was really used.
// Large reductions are first halved repeatedly in the scratch image, and bilinear interpolation
// covers what remains.
ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA,
                                      const ets_IntRect& sectionA,
                                      int32 widthA, int32 heightA) {
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE &&
      imageA.imageType() != eim_RGB_FLOAT_IMAGE) {
    throw ert_Error(
        "eim_RGBByteImage::rescale( const eim_Image&, const ets_IntRect&, "
        "int32, int32 ): only color image types are supported");
  }
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError(
        "eim_RGBByteImage::rescale( const eim_Image&, const ets_IntRect&, "
        "int32, int32 ): negative size %i x %i",
        widthA, heightA);
  }
  if (ets_zero(sectionA)) {
    size(0, 0);
    return sectionA;
  }
  // A single zero dimension is kept as asked for; there are no pixels to compute.
  if (widthA == 0 || heightA == 0) {
    size(widthA, heightA);
    return sectionA;
  }
  eim_RGBByteImage& work = scratch();
  // imageA is not read after this line, so it may be this image itself, even though this image is
  // overwritten below.
  work.copy(imageA, sectionA);
  ets_IntRect result = sectionA;
  // Halving drops odd columns, and the returned rectangle shrinks by as much. Going from width 9
  // to 2 passes through 4 and loses one column, so a section 0..9 is reported as 0..8.
  if (widthA < work.widthE) result.vecMaxE.xE -= sampleWidthDown(widthA);
  if (heightA < work.heightE) result.vecMaxE.yE -= sampleHeightDown(heightA);
  if (work.widthE == widthA && work.heightE == heightA) {
    // Halving alone reached the target size. The cast selects the eim_Image overload of the
    // assignment.
    operator=(static_cast<const eim_Image&>(work));
    return result;
  }
  size(widthA, heightA);
  if (widthA == 0 || heightA == 0 || work.sizeE == 0) return result;
  const float sx = rgbStep(widthA, work.widthE), sy = rgbStep(heightA, work.heightE);
  float py = 0.0f;
  // Source positions are accumulated in single precision instead of being computed as i * sy, so
  // changing this can alter result pixels.
  for (int32 i = 0; i < heightA; ++i, py += sy) {
    // A tap names the two neighbouring source rows, lo and hi, and the weight f of hi.
    eim_geometry::Tap ty = eim_geometry::tap(py, work.heightE);
    const ebs_RGBByte* top = work.arrPtrE + int64(ty.lo) * work.widthE;
    const ebs_RGBByte* bottom = work.arrPtrE + int64(ty.hi) * work.widthE;
    float px = 0.0f;
    for (int32 j = 0; j < widthA; ++j, px += sx) {
      eim_geometry::Tap tx = eim_geometry::tap(px, work.widthE);
      // The horizontal blend is stored as bytes before the vertical one starts, so its fractions
      // are already gone when upper and lower are mixed.
      ebs_RGBByte upper = top[tx.lo] * (1.0f - tx.f) + top[tx.hi] * tx.f;
      ebs_RGBByte lower = bottom[tx.lo] * (1.0f - tx.f) + bottom[tx.hi] * tx.f;
      ebs_RGBByte& out = arrPtrE[int64(i) * widthA + j];
      auto blend = [&](uint8 aA, uint8 bA) {
        // The result is truncated, not rounded: 10 and 20 with f = 0.25 give 12.5 and are stored
        // as 12.
        float v = aA * (1.0f - ty.f) + bA * ty.f;
        int32 t = static_cast<int32>(v);
        return static_cast<uint8>(t < 0 ? 0 : t > 255 ? 255 : t);
      };
      out.rE = blend(upper.rE, lower.rE);
      out.gE = blend(upper.gE, lower.gE);
      out.bE = blend(upper.bE, lower.bE);
    }
  }
  return result;
}

ets_IntRect eim_RGBByteImage::rescale(const eim_Image& imageA, int32 widthA,
                                      int32 heightA) {
  return rescale(imageA, ets_IntRect(0, 0, imageA.width(), imageA.height()),
                 widthA, heightA);
}

namespace {

// Samples the three channels of a colour image at each target pixel; the
// source point of (x, y) comes from pointA.
template <class Point>
void warpColour(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA,
                Point pointA) {
  // Taking the address of the first pixel requires a non-empty source; both callers return before
  // this when there is none. The three samplers read the same array with a stride of 3, each
  // starting at its own channel.
  const uint8* base = &srcA.arrPtrE[0].rE;
  eim_geometry::WarpSampler r(base, 3, srcA.widthE, srcA.heightE);
  eim_geometry::WarpSampler g(base + 1, 3, srcA.widthE, srcA.heightE);
  eim_geometry::WarpSampler b(base + 2, 3, srcA.widthE, srcA.heightE);
  // Targets are visited row by row and left to right. The callback in warp keeps a running
  // position and depends on this order.
  for (int32 y = 0; y < dstA.heightE; ++y) {
    for (int32 x = 0; x < dstA.widthE; ++x) {
      float sx, sy;
      pointA(x, y, sx, sy);
      dstA.arrPtrE[int64(y) * dstA.widthE + x] =
          ebs_RGBByte(r.at(sx, sy), g.at(sx, sy), b.at(sx, sy));
    }
  }
}

}  // namespace

// Fills a widthA x heightA image by looking up, for each target pixel, the source point under the
// inverse of altA. That way every target pixel gets exactly one value.
eim_Image& eim_RGBByteImage::warp(const eim_Image& imageA,
                                  const ets_Float2DAlt& altA, int32 widthA,
                                  int32 heightA) {
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE &&
      imageA.imageType() != eim_BYTE_IMAGE) {
    throw ert_Error(
        "warp: only eim_RGBByteImage or eim_ByteImage allowed as first "
        "argument");
  }
  // A grey source (or this image) is read from a colour copy.
  eim_RGBByteImage copy;
  const eim_RGBByteImage* src = static_cast<const eim_RGBByteImage*>(&imageA);
  // For a grey source the pointer from the cast above must not be used; it is replaced here before
  // anything reads through it. The copy has to be made before size() below, which would otherwise
  // alter the source when it is this image.
  if (imageA.imageType() == eim_BYTE_IMAGE || &imageA == this) {
    copy = imageA;
    src = &copy;
  }
  size(widthA, heightA);
  // An empty source gives a black image of the requested size.
  if (src->sizeE == 0) {
    init(ebs_RGBByte(0, 0, 0));
    return *this;
  }
  const ets_Float2DAlt inv = altA.inverted();
  const float a = inv.matE.m00E, b = inv.matE.m01E, c = inv.matE.m10E,
              d = inv.matE.m11E;
  // Rows start at y times the second column plus the translation; each step
  // right adds the first column (accumulated in single precision).
  int32 lastY = -1;
  float sx = 0, sy = 0;
  warpColour(*src, *this, [&](int32 xA, int32 yA, float& sxA, float& syA) {
    if (yA != lastY) {
      lastY = yA;
      // The first pixel of a row restarts from y, so rounding errors from the additions do not
      // carry over between rows. With b = 0.5 and a translation of 3, row 2 starts at sx = 4 and
      // then grows by a per pixel.
      sx = yA * b + inv.vecE.xE;
      sy = yA * d + inv.vecE.yE;
    } else {
      sx += a;
      sy += c;
    }
    (void)xA;
    sxA = sx;
    syA = sy;
  });
  return *this;
}

// mapA already leads from target to source, so unlike warp nothing is inverted. Only colour
// sources are accepted, and a copy is needed only when the source is this image.
eim_Image& eim_RGBByteImage::warpInverse(const eim_Image& imageA,
                                         const ets_VectorMap2D& mapA,
                                         int32 widthA, int32 heightA) {
  if (imageA.imageType() != eim_RGB_BYTE_IMAGE) {
    throw ert_Error("warpInverse: only eim_RGBByteImage allowed as first argument");
  }
  eim_RGBByteImage copy;
  const eim_RGBByteImage* src = static_cast<const eim_RGBByteImage*>(&imageA);
  if (&imageA == this) {
    copy = imageA;
    src = &copy;
  }
  size(widthA, heightA);
  if (src->sizeE == 0) {
    init(ebs_RGBByte(0, 0, 0));
    return *this;
  }
  ets_Float2DVec point;
  warpColour(*src, *this, [&](int32 xA, int32 yA, float& sxA, float& syA) {
    mapA.map(ets_Float2DVec(static_cast<float>(xA), static_cast<float>(yA)),
             point);
    sxA = point.xE;
    syA = point.yE;
  });
  return *this;
}

void eim_RGBByteImage::mirrorX() {
  eim_geometry::mirrorX(arrPtrE, widthE, heightE);
}

void eim_RGBByteImage::mirrorY() {
  eim_geometry::mirrorY(arrPtrE, widthE, heightE);
}

void eim_RGBByteImage::paint(const egr_Graphics& graphicsA) const {
  paint(graphicsA, 0, 0);
}

// Draws unscaled at (xA, yA). The bitmap keeps its default pixel type, which convertTo must
// support; an empty image draws nothing.
void eim_RGBByteImage::paint(const egr_Graphics& graphicsA, int32 xA,
                             int32 yA) const {
  if (sizeE == 0) return;
  egr_Bitmap bitmap;
  convertTo(bitmap);
  graphicsA.blit(ets_IntRect(xA, yA, xA + widthE, yA + heightE), bitmap,
                 ets_IntRect(0, 0, widthE, heightE));
}

void eim_RGBByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                             int32 widthA, int32 heightA) const {
  eim_geometry::paintScaled(*this, graphicsA, xA, yA, widthA, heightA);
}

esm_OutStream& eim_RGBByteImage::write(esm_OutStream& outA) const {
  // These stream types are written as image files through a bitmap. read() tests the same range,
  // and the two must stay in step.
  if (outA.ioType() >= 6 && outA.ioType() <= 16) {
    egr_Bitmap bitmap;
    convertTo(bitmap);
    return bitmap.write(outA);
  }
  // The object form is the class header, then the dimensions, then the pixel rows; read() consumes
  // them in this order.
  ebs_Object::write(outA);
  eim_geometry::writeHead(outA, widthE, heightE);
  eim_geometry::writePixelRows(outA, arrPtrE, widthE, heightE,
                               "esm_OutStream& eim_RGBByteImage::write( "
                               "esm_OutStream& outA ) const");
  return outA;
}

esm_InStream& eim_RGBByteImage::read(esm_InStream& inA) {
  if (inA.ioType() >= 6 && inA.ioType() <= 16) {
    egr_Bitmap bitmap;
    bitmap.read(inA);
    operator=(bitmap);
    return inA;
  }
  readChecked(inA);
  int32 width = 0, height = 0;
  eim_geometry::readHead(inA, pid(), kRgbReadSig, width, height);
  // The pixels go into a separate buffer first, and this image is resized only after all of them
  // have arrived, so a throw while reading leaves the old picture intact.
  std::vector<ebs_RGBByte> pixels =
      eim_geometry::readPixelRows<ebs_RGBByte>(inA, width, height, kRgbReadSig);
  size(width, height);
  if (sizeE > 0) std::memcpy(arrPtrE, pixels.data(), 3 * int64(sizeE));
  return inA;
}
