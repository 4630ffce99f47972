/*
 * Supplies what the shared eim_IntegralImage template needs from the 32-bit image: typed access to
 * source pixels, the two ways of halving and the error texts.
 */
#include "Kernel/common/src/Image/IntImage.h"

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/IntegralImageImpl.h"

// Hands fA the pixels in their real type, so one generic callable serves all three sources. False
// means fA was not called and the image type is not supported.
template <class F>
bool eim_IntImage::withSource(const eim_Image& imageA, bool, F fA) {
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      fA(static_cast<const eim_ByteImage&>(imageA).pixels());
      return true;
    case eim_INT_IMAGE:
      fA(static_cast<const eim_IntImage&>(imageA).pixels());
      return true;
    case eim_FLOAT_IMAGE:
      fA(static_cast<const eim_FloatImage&>(imageA).pixels());
      return true;
    default:
      return false;
  }
}

// (a + b) / 2 of the 32-bit sum, truncated toward zero.
int eim_IntImage::halveWidth(int aA, int bA) {
  return eim_integral::wrapAdd(aA, bA) / 2;
}

// trunc(float(a + b) * 0.5): the sum rounded to 24 bits first.
int eim_IntImage::halveHeight(int aA, int bA) {
  // For example 16777219 + 0 becomes 16777220 as a float and halves to 8388610, where halveWidth
  // gives 8388609.
  return ebs_truncToInt32(
      static_cast<float>(eim_integral::wrapAdd(aA, bA)) * 0.5f);
}

void eim_IntImage::refuseNoSection() {
  throw ert_Error(
      "eim_IntImage::copy( int32, int32, const eim_Image& ): no section "
      "shared by destination and source rectangle");
}

const char* eim_IntImage::copySectionSignature(bool sameImageA) {
  return sameImageA ? "eim_IntImage::copy( int32 xA, int32, const eim_Image&, "
                      "const ets_IntRect& )"
                    : "eim_IntImage::copy( const eim_Image&, const "
                      "ets_IntRect& )";
}

// The header declares this instantiation extern, so the code other files link to is generated
// here.
template class eim_IntegralImage<eim_IntImage, int, eim_INT_IMAGE_ID,
                                 eim_INT_IMAGE>;
