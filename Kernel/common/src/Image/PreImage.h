#ifndef KERNEL_COMMON_SRC_IMAGE_PREIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_PREIMAGE_H_

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/Interface.h"

class eim_ByteImage;
class eim_RGBByteImage;
class eim_SegmLCByteImage;
class eim_UVByteImage;

// An image prepared for further processing that hands out its pixels as
// grey, chroma, luminance-chrominance or colour images. An implementation
// gives width() and height(), and hasByteImage() / getByteImage() when it
// has grey pixels, hasUVByteImage() / getUVByteImage() when it has chroma;
// the other getters of the base then work through these. Any two pre-images
// compare equal.
class eim_PreImage
    : public eim_Interface<eim_PreImage, eim_PRE_IMAGE_ID, true> {
 public:
  eim_PreImage() {}
  eim_PreImage(const eim_PreImage& preImageA)
      : ert_RefCounter(), eim_Interface(preImageA) {}
  ~eim_PreImage() override {}

  using eim_Interface::operator=;
  virtual eim_PreImage& operator=(const eim_PreImage&) { return *this; }
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  virtual bool hasByteImage() const { return false; }
  virtual void getByteImage(eim_ByteImage& imageA) const;
  virtual bool hasUVByteImage() const { return false; }
  virtual void getUVByteImage(eim_UVByteImage& imageA) const;
  // Grey and chroma planes when both exist, else the grey image converted.
  // Without grey pixels it throws before imageA changes.
  virtual void getSegmLCByteImage(eim_SegmLCByteImage& imageA) const;
  // The luminance-chrominance form converted, else (g, g, g) per grey pixel.
  virtual void getRGBByteImage(eim_RGBByteImage& imageA) const;
  // The getter of imageA's class: grey, luminance-chrominance, chroma or
  // colour; any other class throws.
  virtual void getImage(eim_Image& imageA) const;
};

// The part of the byte images' object assignment they all share: another
// image through the class's own image assignment, a pre-image through the
// class's getter (getA); nullptr for any other object, which the class then
// takes itself or refuses.
template <class ImageT>
ebs_Object* eim_assignImageOrPre(ImageT& dstA, const ebs_Object& objectA,
                                 void (eim_PreImage::*getA)(ImageT&) const) {
  if (objectA.is(eim_IMAGE_ID)) {
    if (auto* image = dynamic_cast<const eim_Image*>(&objectA)) {
      return &dstA.operator=(*image);
    }
  }
  if (objectA.is(eim_PRE_IMAGE_ID)) {
    if (auto* pre = dynamic_cast<const eim_PreImage*>(&objectA)) {
      (pre->*getA)(dstA);
      return &dstA;
    }
  }
  return nullptr;
}

#endif  // KERNEL_COMMON_SRC_IMAGE_PREIMAGE_H_
