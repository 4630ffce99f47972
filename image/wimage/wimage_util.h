// Image comparison in decibels.
#ifndef IMAGE_WIMAGE_WIMAGE_UTIL_H_
#define IMAGE_WIMAGE_WIMAGE_UTIL_H_

#include "image/wimage/wimage.h"

class WImageUtil {
 public:
  // Peak signal-to-noise ratio of two 8-bit images of the same size and
  // channel count (a mismatch is fatal). Identical images give
  // 108.13080360867912, the value for a mean squared error of 1e-6.
  static double PSNR(const WImage<unsigned char>& a,
                     const WImage<unsigned char>& b);

  // As PSNR, with every colour channel weighted by its pixel's alpha
  // (alpha byte / 255); the alpha channel itself compares unweighted.
  static double AlphaWeightedPSNR(const WImage<unsigned char>& a,
                                  const WImage<unsigned char>& b,
                                  int alpha_channel);
};

#endif  // IMAGE_WIMAGE_WIMAGE_UTIL_H_
