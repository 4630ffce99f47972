/*
 * Turns an image into a compressed pre-image in three stages: pick out luminance and optional
 * chroma, adapt the luminance parameters to the contrast inside the ellipse, then encode each
 * plane and record what the decoder needs. Colour images are first converted to
 * luminance-chrominance form and sent through the same method again, and files are loaded into
 * that form. Reduced chroma passes through a work image kept in the creator, so calls on one
 * creator must not overlap even though they are const.
 */
#include "Kernel/common/src/PreImage/JpvPreImageCreator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/PreImage/JpvPreImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char* const kCreateG =
    "void vpi_JpvPreImageCreator::createPreImage( const eim_Image& imageA, "
    "eim_PreImage& preImageA ) const";

}  // namespace

eim_PreImageCreator& vpi_JpvPreImageCreator::operator=(
    const eim_PreImageCreator& creatorA) {
  if (const vpi_JpvPreImageCreator* other =
          as<vpi_JpvPreImageCreator>(creatorA, vpi_JPV_PRE_IMAGE_CREATOR_ID)) {
    return operator=(*other);
  }
  cannotConvert(creatorA);
}

vpi_JpvPreImageCreator& vpi_JpvPreImageCreator::operator=(
    const vpi_JpvPreImageCreator& creatorA) {
  // The work image is left out because createPreImage refills it before each use.
  allowColorE = creatorA.allowColorE;
  uvScaleE = creatorA.uvScaleE;
  yParamE = creatorA.yParamE;
  uvParamE = creatorA.uvParamE;
  yRefContrastE = creatorA.yRefContrastE;
  filterWarpCoordAdjustE = creatorA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vpi_JpvPreImageCreator::preImageId() const {
  return ebs_classOf<vpi_JPV_PRE_IMAGE_ID>();
}

float vpi_JpvPreImageCreator::contrastFactor(
    const eim_ByteImage& imageA) const {
  return vpi_contrastFactor(imageA, yParamE.radiusE, yRefContrastE);
}

float vpi_contrastFactor(const eim_ByteImage& imageA, int32 radiusA,
                         float refContrastA) {
  // Written as a negated comparison so that a NaN reference also gives 1.
  if (!(refContrastA > 0.0f)) return 1.0f;
  // The pixels inside the ellipse inscribed in the image, shrunk to radius
  // percent: the face without its surroundings.
  const int64 w = imageA.widthE, h = imageA.heightE;
  vpi_JpvEllipse ellipse(imageA.widthE, imageA.heightE, radiusA);
  // 64 bits are needed: at 255 squared, 65025 per pixel, a 32-bit signed sum of squares would
  // overflow after 33026 white pixels.
  int64 count = 0, sum = 0, squares = 0;
  for (int64 j = 0; j < h; ++j) {
    // Doubled coordinates keep the distance from the centre an integer for odd sizes too: with w =
    // 63, columns 31 and 32 become -1 and 1. The row must be set before compare() is asked about
    // its columns.
    ellipse.row(2 * j - h);
    const uint8* row = imageA.pixels() + j * w;
    for (int64 i = 0; i < w; ++i) {
      if (ellipse.compare(2 * i - w) < 0) {
        ++count;
        sum += row[i];
        squares += int64(row[i]) * row[i];
      }
    }
  }
  const float mean = count > 0 ? float(sum) / float(count) : 0.0f;
  const float meanSq = count > 0 ? float(squares) / float(count) : 0.0f;
  // Mean of squares minus square of the mean: half the pixels at 60 and half at 140 give 11600 -
  // 10000 = 1600, a deviation of 40, and a factor of 2 for a reference of 20.
  const float variance = meanSq - mean * mean;
  // Float rounding can push the variance of a flat image slightly below zero, which would make the
  // root NaN. With no pixel inside the ellipse the result is 0, not 1.
  return std::sqrt(variance > 0.0f ? variance : 0.0f) / refContrastA;
}

const eim_UVByteImage& vpi_fullChroma(const eim_SegmLCByteImage& imageA,
                                      const char* signatureA) {
  const eim_ByteImage& y = *imageA.yImagePtrE;
  const eim_UVByteImage& uv = *imageA.uvImagePtrE;
  if (uv.widthE != y.widthE || uv.heightE != y.heightE) {
    throw ert_Error("%s:\nLuminance and crominance images differ in size.",
                    signatureA);
  }
  if (imageA.uvOffsetXE != 0 || imageA.uvOffsetYE != 0) {
    throw ert_Error("%s:\nOffset between luminance and crominance image.",
                    signatureA);
  }
  // The result refers to the chroma held by imageA and must not outlive it.
  return uv;
}

void vpi_JpvPreImageCreator::createPreImage(const eim_Image& imageA,
                                            eim_PreImage& preImageA) const {
  // The target has to be of the matching class already; its fields are first written after the
  // checks below have passed.
  vpi_JpvPreImage* pre = preImageA.is(vpi_JPV_PRE_IMAGE_ID)
                             ? dynamic_cast<vpi_JpvPreImage*>(&preImageA)
                             : nullptr;
  if (pre == nullptr) {
    throw ert_Error("%s:\nincorrect preImageA (%s)", kCreateG,
                    preImageA.pid().nameE);
  }
  const eim_ByteImage* y = nullptr;
  const eim_UVByteImage* uv = nullptr;
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    y = dynamic_cast<const eim_ByteImage*>(&imageA);
  } else if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    const eim_SegmLCByteImage& lc =
        dynamic_cast<const eim_SegmLCByteImage&>(imageA);
    y = lc.yImagePtrE.ptr();
    if (allowColorE) uv = &vpi_fullChroma(lc, kCreateG);
  } else if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    // The qualified call bypasses virtual dispatch, so an override in a derived creator is not
    // entered a second time for the converted image.
    vpi_JpvPreImageCreator::createPreImage(eim_SegmLCByteImage(imageA),
                                           preImageA);
    return;
  }
  if (y == nullptr) {
    throw ert_Error("%s:\nunsupported imageA (%s)", kCreateG,
                    imageA.pid().nameE);
  }
  // A grey image, or one with colour switched off, gets past this check whatever the scale.
  if (uv != nullptr && !(uvScaleE > 0.0f)) {
    throw ert_Error("%s:\nuv scale %g is not positive", kCreateG,
                    double(uvScaleE));
  }

  const vpi_JpvParam yParam = yParamE * contrastFactor(*y);
  vpi_Jpv(yParam).encode(*y, pre->yDataE);
  if (uv != nullptr) {
    if (uvScaleE < 1.0f) {
      ets_Float2DAlt alt;
      alt.setScale(uvScaleE, ets_Float2DVec(0.0f, 0.0f));
      // The reduced size must follow the same rint rule that getUVByteImage checks: 24 x 20 at
      // scale 0.75 is stored as 18 x 15.
      eim_filterWarp(chromaWorkE, *uv, alt,
                     static_cast<int32>(std::rint(uvScaleE * uv->widthE)),
                     static_cast<int32>(std::rint(uvScaleE * uv->heightE)),
                     3.0f, true, filterWarpCoordAdjustE);
      uv = &chromaWorkE;
    }
    vpi_Jpv(uvParamE).encode(*uv, pre->uvDataE);
  } else {
    // The target may still hold chroma from an earlier call, and hasUVByteImage() goes by this
    // size alone.
    pre->uvDataE.size(0, false);
  }
  pre->widthE = y->widthE;
  pre->heightE = y->heightE;
  pre->uvScaleE = uvScaleE < 1.0f ? uvScaleE : 1.0f;
  // The contrast-scaled parameters are stored, not the creator's own, since decoding must use the
  // quantiser that encoding used.
  pre->yParamE = yParam;
  pre->uvParamE = uvParamE;
  pre->filterWarpCoordAdjustE = filterWarpCoordAdjustE;
  // Comes last because the measured size covers the fields set above.
  pre->update();
}

void vpi_JpvPreImageCreator::createPreImage(const char* fileNameA,
                                            eim_PreImage& preImageA) const {
  eim_SegmLCByteImage image;
  image.read(fileNameA);
  // This call is virtual, so a derived creator's override also handles images loaded from a file.
  createPreImage(image, preImageA);
}

esm_OutStream& vpi_JpvPreImageCreator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_writeAligned(outA, "allow color =  ", allowColorE);
  esm_writeAligned(outA, "uv scale = ", uvScaleE);
  esm_writeAligned(outA, "y param =  ", yParamE);
  esm_writeAligned(outA, "uv param = ", uvParamE);
  esm_writeAligned(outA, "y ref contrast = ", yRefContrastE);
  esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return outA;
}

esm_InStream& vpi_JpvPreImageCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Starts from the current values, unlike the pre-image reader, so a flag absent from the data
  // keeps its setting; a throw still leaves this object unchanged.
  vpi_JpvPreImageCreator fresh(*this);
  esm_readField(inA, "allow color", fresh.allowColorE);
  esm_readField(inA, "uv scale", fresh.uvScaleE);
  esm_readField(inA, "y param", fresh.yParamE);
  esm_readField(inA, "uv param", fresh.uvParamE);
  esm_readField(inA, "y ref contrast", fresh.yRefContrastE);
  // Text goes by the presence of the label and not by the version, while binary has no label to
  // test and must rely on the version.
  if (inA.text()) {
    // The last line may be missing; the flag then keeps its value.
    if (inA.take("filter warp coord adjust ="))
      inA.read(fresh.filterWarpCoordAdjustE);
  } else if (version >= 101) {
    inA.read(fresh.filterWarpCoordAdjustE);
  }
  *this = fresh;
  return inA;
}
