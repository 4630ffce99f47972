#ifndef KERNEL_COMMON_SRC_IMAGE_SHORTIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_SHORTIMAGE_H_

#include "Kernel/common/src/Image/IntegralImage.h"

class eim_ByteImage;
class eim_FloatImage;
class eim_RGBByteImage;
class eim_SegmLCByteImage;

// The image of signed 16-bit pixels (quantised work images, imported filter
// responses): the integer image's operations with results kept to their low
// 16 bits, from byte, float, integer and 16-bit images, and complex, colour
// and luminance-chrominance images mapped linearly from [-32767, 32767].
// Halving a pair rounds its mean half upward. Painted through a byte image
// of its low 8 bits.
class eim_ShortImage
    : public eim_IntegralImage<eim_ShortImage, short, eim_SHORT_IMAGE_ID,
                               eim_SHORT_IMAGE> {
 public:
  eim_ShortImage() {}
  using eim_IntegralImage::eim_IntegralImage;
  using eim_IntegralImage::operator=;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_ShortImage)
  ~eim_ShortImage() override {}

  // Linear maps of [minA, maxA] onto [-32767, 32767], rounded to the
  // nearest value (halves upward) and kept to 16 bits (values outside the
  // interval wrap). The image takes the source's size; an interval without
  // width gives zeros.
  eim_ShortImage& import(const eim_ByteImage& imageA, float minA, float maxA);
  eim_ShortImage& import(const eim_FloatImage& imageA, float minA, float maxA);
  // The luminance plane.
  eim_ShortImage& import(const eim_SegmLCByteImage& imageA, float minA,
                         float maxA);
  // One channel (blue, green, red) or the grey value; another colour type
  // takes only the size.
  eim_ShortImage& import(const eim_RGBByteImage& imageA, ebs_ColorType colorA,
                         float minA, float maxA);
  // One component of a complex (truncated, not rounded) or amplitude-phase
  // image. Other sources throw and change nothing; a wrong conversion type
  // throws after the image took the source's size.
  eim_ShortImage& import(const eim_Image& imageA, ebs_CmplConvType typeA,
                         float minA, float maxA);

  // Through a byte image of the low 8 bits; the sized form rescales first.
  // An image without pixels paints nothing.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using eim_Image::paint;

  // What differs from the integer image (IntegralImage.h).
  template <class F>
  static bool withSource(const eim_Image& imageA, bool sectionCopyA, F fA);
  bool assignOther(const eim_Image& imageA);
  static short halveWidth(short aA, short bA);
  static short halveHeight(short aA, short bA) { return halveWidth(aA, bA); }
  static void refuseNoSection();
  static const char* copySectionSignature(bool sameImageA);
};

extern template class eim_IntegralImage<eim_ShortImage, short,
                                        eim_SHORT_IMAGE_ID, eim_SHORT_IMAGE>;

#endif  // KERNEL_COMMON_SRC_IMAGE_SHORTIMAGE_H_
