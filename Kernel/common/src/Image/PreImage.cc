/*
 * Supplies the fallback getters of a pre-image. The grey and chroma getters throw unless an
 * implementation overrides them, and the combined getters build their results from those two. A
 * luminance-chrominance image takes both planes when chroma exists and the grey plane otherwise; a
 * colour image is converted from that form or directly from grey. getImage() picks the getter from
 * the class of its destination.
 */
#include "Kernel/common/src/Image/PreImage.h"

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

void eim_PreImage::getByteImage(eim_ByteImage&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "void eim_PreImage::getByteImage( eim_ByteImage& imageA ) "
                  "const",
                  pid().nameE);
}

void eim_PreImage::getUVByteImage(eim_UVByteImage&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "void eim_PreImage::getUVByteImage( eim_UVByteImage& imageA "
                  ") const",
                  pid().nameE);
}

// Callers see the missing grey plane reported here, before either getter runs or imageA is
// touched.
void eim_PreImage::getSegmLCByteImage(eim_SegmLCByteImage& imageA) const {
  if (!hasByteImage()) {
    throw ert_Error("%s:\npre image has no byte image",
                    "void eim_PreImage::getSegmLCByteImage( "
                    "eim_SegmLCByteImage& imageA ) const");
  }
  if (hasUVByteImage()) {
    // Both planes are filled before they are installed, so the chroma ratio
    // follows from the sizes they were given.
    ebs_ObjectPtr grey, chroma;
    grey.adopt(new eim_ByteImage());
    chroma.adopt(new eim_UVByteImage());
    // The casts rely on the classes adopted just above.
    getByteImage(static_cast<eim_ByteImage&>(*grey));
    getUVByteImage(static_cast<eim_UVByteImage&>(*chroma));
    imageA.imagePtr(grey, chroma);
    return;
  }
  eim_ByteImage grey;
  getByteImage(grey);
  // The cast selects assignment from a general image, which does the conversion.
  imageA = static_cast<const eim_Image&>(grey);
}

void eim_PreImage::getRGBByteImage(eim_RGBByteImage& imageA) const {
  if (!hasByteImage()) {
    throw ert_Error("%s:\npre image has no byte image",
                    "virtual void eim_PreImage::getRGBByteImage( "
                    "eim_RGBByteImage& imageA ) const");
  }
  if (hasUVByteImage()) {
    eim_SegmLCByteImage lc;
    // hasByteImage() and hasUVByteImage() both held here, so this call takes its two-plane branch.
    getSegmLCByteImage(lc);
    imageA = static_cast<const eim_Image&>(lc);
    return;
  }
  eim_ByteImage grey;
  getByteImage(grey);
  imageA = static_cast<const eim_Image&>(grey);
}

// Each class id is confirmed by a dynamic_cast; when the cast fails, the remaining classes are
// still tried, and the throw comes last.
void eim_PreImage::getImage(eim_Image& imageA) const {
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    if (auto* grey = dynamic_cast<eim_ByteImage*>(&imageA)) {
      return getByteImage(*grey);
    }
  }
  if (imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)) {
    if (auto* lc = dynamic_cast<eim_SegmLCByteImage*>(&imageA)) {
      return getSegmLCByteImage(*lc);
    }
  }
  if (imageA.is(eim_UV_BYTE_IMAGE_ID)) {
    if (auto* chroma = dynamic_cast<eim_UVByteImage*>(&imageA)) {
      return getUVByteImage(*chroma);
    }
  }
  if (imageA.is(eim_RGB_BYTE_IMAGE_ID)) {
    if (auto* colour = dynamic_cast<eim_RGBByteImage*>(&imageA)) {
      return getRGBByteImage(*colour);
    }
  }
  throw ert_Error("%s:\ncannot convert to image %s",
                  "void eim_PreImage::getImage( eim_Image& imageA ) const",
                  imageA.pid().nameE);
}
