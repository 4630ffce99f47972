#ifndef KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_
#define KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_

#include "Kernel/common/src/Image/IntegralImage.h"

// The image of signed 32-bit pixels (work and bit images of the scanners and
// detectors), from byte, integer and float images. Halving a pair truncates
// toward zero, across rows after rounding the sum to single precision.
class eim_IntImage : public eim_IntegralImage<eim_IntImage, int,
                                              eim_INT_IMAGE_ID, eim_INT_IMAGE> {
 public:
  eim_IntImage() {}
  using eim_IntegralImage::eim_IntegralImage;
  using eim_IntegralImage::operator=;
  EIM_PIXEL_IMAGE_CONVERSIONS(eim_IntImage)
  ~eim_IntImage() override {}

  // What differs from the 16-bit image (IntegralImage.h).
  template <class F>
  static bool withSource(const eim_Image& imageA, bool sectionCopyA, F fA);
  bool assignOther(const eim_Image&) { return false; }
  static int halveWidth(int aA, int bA);
  static int halveHeight(int aA, int bA);
  static void refuseNoSection();
  static const char* copySectionSignature(bool sameImageA);
};

extern template class eim_IntegralImage<eim_IntImage, int, eim_INT_IMAGE_ID,
                                        eim_INT_IMAGE>;

#endif  // KERNEL_COMMON_SRC_IMAGE_INTIMAGE_H_
