// Conversions between the colorspaces of 8-bit raw images.
//
// Every operation returns false and logs an error when the output is null
// ("NULL image.") or the source colorspace is not one it handles
// ("Unsupported colorspace."); BGRA and COLORSPACE_NONE are handled by none
// of the operations that look at the colorspace. The in-place forms convert
// into a temporary image first, so a failed conversion leaves the image as
// it was. An output may be the input image itself.
//
// Fixed-point arithmetic, in 32-bit integers with arithmetic right shifts:
//   grey = (306 R + 601 G + 117 B + 512) >> 10
//   Y  = clamp((2104 R + 4130 G + 802 B + 135168) >> 13, 16, 235)
//   Cb = clamp((-1214 R - 2384 G + 3598 B + 1052672) >> 13, 16, 240)
//   Cr = clamp((3598 R - 3013 G - 585 B + 1052672) >> 13, 16, 240)
//   R = clamp((9538 Y + 13074 Cr - 1821962) >> 13, 0, 255)
//   G = clamp((9538 Y - 3209 Cb - 6660 Cr + 1114735) >> 13, 0, 255)
//   B = clamp((9538 Y + 16525 Cb - 2 Cr - 2263554) >> 13, 0, 255)

#ifndef IMAGE_BASE_COLORSPACE_TRANSFORMATIONS_H_
#define IMAGE_BASE_COLORSPACE_TRANSFORMATIONS_H_

#include "image/base/raw_image.h"
#include "image/base/simple_image.h"

namespace image_base {

class ColorspaceTransformations {
 public:
  // GRAYSCALE, GRAYSCALE_ALPHA: copy; RGB -> GRAYSCALE; RGBA ->
  // GRAYSCALE_ALPHA.
  static bool CopyAsGrayscale(const SimpleImage& in_image,
                              ResizeableImage* out_image);
  // GRAYSCALE -> RGB; GRAYSCALE_ALPHA -> RGBA; RGB, RGBA: copy;
  // DIGITAL_YUV -> RGB.
  static bool CopyAsRGB(const SimpleImage& in_image,
                        ResizeableImage* out_image);
  // RGB, RGBA -> DIGITAL_YUV (alpha dropped); DIGITAL_YUV: copy.
  static bool CopyAsDigitalYUV(const SimpleImage& in_image,
                               ResizeableImage* out_image);
  // GRAYSCALE_ALPHA -> GRAYSCALE; RGBA -> RGB; GRAYSCALE, RGB: copy.
  static bool CopyWithoutAlphaChannel(const SimpleImage& in_image,
                                      ResizeableImage* out_image);
  // GRAYSCALE -> GRAYSCALE_ALPHA; RGB -> RGBA, with an opaque (255) alpha;
  // GRAYSCALE_ALPHA, RGBA: copy.
  static bool CopyWithAlphaChannel(const SimpleImage& in_image,
                                   ResizeableImage* out_image);

  static bool ConvertToGrayscale(ResizeableImage* image);
  static bool ConvertToRGB(ResizeableImage* image);
  static bool ConvertToDigitalYUV(ResizeableImage* image);
  static bool RemoveAlphaChannel(ResizeableImage* image);
  static bool AddAlphaChannel(ResizeableImage* image);

  // One GRAYSCALE plane of the Y, Cb or Cr values ('Y', 'U' or 'V') of a
  // source of three or four channels read as R, G, B.
  static bool CopyOneYUVChannel(const SimpleImage& in_image, char channel,
                                ResizeableImage* out_image);
  // A full-size Y plane, and U and V planes of (width / 2) x (height / 2)
  // taken from the top-left pixel of every 2 x 2 block. Fatal for a source
  // narrower or lower than 2 pixels.
  static bool CopyRGBAsYUV420(const SimpleImage& in_image,
                              ResizeableImage* y_image,
                              ResizeableImage* u_image,
                              ResizeableImage* v_image);
};

}  // namespace image_base

#endif  // IMAGE_BASE_COLORSPACE_TRANSFORMATIONS_H_
