/*
 * Converts interleaved 8-bit images between grey, RGB and YCbCr in fixed-point integer arithmetic,
 * and adds or removes alpha. The Copy functions pick a conversion by the source's colorspace and
 * run it through Transform, which checks the source, sizes the output and applies a function to
 * each pixel; a source already in an accepted form is copied unchanged. The functions that work in
 * place return at once if nothing has to change, and otherwise convert into a temporary image that
 * replaces the caller's only on success. Null outputs and unsupported colorspaces are logged and
 * answered with false.
 */
#include "image/base/colorspace_transformations.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/logging.h"

namespace image_base {
namespace {

using Colorspace = SimpleImage::Colorspace;

// The bounds must lie within 0..255, or the narrowing cast would wrap the clamped value.
inline uint8_t Clamp(int32_t value, int32_t low, int32_t high) {
  return static_cast<uint8_t>(std::clamp(value, low, high));
}

// The weights add up to 1024, so the shift by 10 divides by their sum, and 512 rounds to nearest.
// White gives (1024 * 255 + 512) >> 10 = 255, so no clamp is needed.
inline uint8_t Grey(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>((306 * r + 601 * g + 117 * b + 512) >> 10);
}

// Video-range luma with 13 fractional bits. The offset 135168 is 16.5 * 8192: the black level 16
// plus one half for rounding. Black gives 16 and white (7036 * 255 + 135168) >> 13 = 235.
inline uint8_t LumaY(int32_t r, int32_t g, int32_t b) {
  return Clamp((2104 * r + 4130 * g + 802 * b + 135168) >> 13, 16, 235);
}

// The weights add up to zero, so any grey pixel gives the neutral value 128; the offset 1052672 is
// 128.5 * 8192, with the half for rounding. Pure blue gives (3598 * 255 + 1052672) >> 13 = 240.
inline uint8_t ChromaCb(int32_t r, int32_t g, int32_t b) {
  return Clamp((-1214 * r - 2384 * g + 3598 * b + 1052672) >> 13, 16, 240);
}

// Built like ChromaCb, again with weights that cancel for grey; here pure red reaches 240 and cyan
// 16.
inline uint8_t ChromaCr(int32_t r, int32_t g, int32_t b) {
  return Clamp((3598 * r - 3013 * g - 585 * b + 1052672) >> 13, 16, 240);
}

// Returns false so that callers can log and refuse in a single return statement.
bool NullImage() {
  LOG(ERROR) << "NULL image.";
  return false;
}

bool Unsupported() {
  LOG(ERROR) << "Unsupported colorspace.";
  return false;
}

// Whether writing `out` could change the pixels of `in` while they are read.
bool Aliases(const SimpleImage& in, const ResizeableImage* out) {
  // Two distinct images whose pixel pointers are both null don't count as aliased, as there is
  // nothing to overwrite.
  return static_cast<const SimpleImage*>(out) == &in ||
         (in.pixels() != nullptr && in.pixels() == out->pixels());
}

// The same image in `out`.
bool PlainCopy(const SimpleImage& in, ResizeableImage* out) {
  // An image copied onto itself already holds the result.
  if (static_cast<const SimpleImage*>(out) == &in) return true;
  if (Aliases(in, out)) {
    // Two image objects share one pixel buffer here, so the pixels go through a buffer of their
    // own before `out` is changed.
    RawImage copy;
    if (!copy.CopyFrom(in)) return false;
    out->SetFromImage(&copy);
    return true;
  }
  return out->CopyFrom(in);
}

// Makes `out` an image of `in`'s size in `out_colorspace`, calling
// pixel(source, target) for every pixel.
template <typename PixelFn>
bool Transform(const SimpleImage& in, Colorspace out_colorspace,
               ResizeableImage* out, PixelFn pixel) {
  // Comes first because the size and channel count of the source are relied on below, among them
  // as a divisor.
  if (!in.IsValid()) {
    LOG(ERROR) << "Invalid image: " << in.DebugString(false);
    return false;
  }
  // Resizing or writing `out` would disturb the pixels still to be read. The inner call writes to
  // a new image that shares nothing with the source, so it takes the direct path and the recursion
  // ends after one level.
  if (Aliases(in, out)) {
    RawImage converted;
    if (!Transform(in, out_colorspace, &converted, pixel)) return false;
    out->SetFromImage(&converted);
    return true;
  }
  if (!out->Resize(in.width(), in.height(), out_colorspace)) return false;
  // Pixels are walked as one run without regard to rows, which relies on rows without padding. A
  // 640x480 RGB image has 921600 bytes, so count is 307200.
  const size_t count = in.NumBytes() / in.channels();
  // Source and target advance by their own pixel sizes, for example 4 and 1 bytes from RGBA to a
  // single channel. The pixel function must stay within one pixel on either side and fill every
  // target channel.
  const size_t in_step = in.channels();
  const size_t out_step = out->channels();
  const uint8_t* source = in.pixels();
  uint8_t* target = out->pixels();
  for (size_t i = 0; i < count; ++i) {
    pixel(source, target);
    source += in_step;
    target += out_step;
  }
  return true;
}

// Alpha is decided by the source, so out_colorspace must agree: a four-channel source needs a
// target with two channels, or t[1] would land in the next pixel.
bool RgbToGrey(const SimpleImage& in, Colorspace out_colorspace,
               ResizeableImage* out) {
  const bool alpha = in.channels() == 4;
  return Transform(in, out_colorspace, out,
                   [alpha](const uint8_t* s, uint8_t* t) {
                     t[0] = Grey(s[0], s[1], s[2]);
                     if (alpha) t[1] = s[3];
                   });
}

// As in RgbToGrey, out_colorspace must have room for alpha exactly when the source has it. Grey
// 100 with alpha 40 becomes (100, 100, 100, 40).
bool GreyToRgb(const SimpleImage& in, Colorspace out_colorspace,
               ResizeableImage* out) {
  const bool alpha = in.channels() == 2;
  return Transform(in, out_colorspace, out,
                   [alpha](const uint8_t* s, uint8_t* t) {
                     t[0] = t[1] = t[2] = s[0];
                     if (alpha) t[3] = s[1];
                   });
}

bool YuvToRgb(const SimpleImage& in, ResizeableImage* out) {
  // A wrong colorspace stops the process here instead of returning false; CopyAsRGB calls this
  // only for DIGITAL_YUV.
  CHECK(in.colorspace() == SimpleImage::DIGITAL_YUV);
  return Transform(in, SimpleImage::RGB, out,
                   [](const uint8_t* s, uint8_t* t) {
                     const int32_t y = s[0];
                     const int32_t cb = s[1];
                     const int32_t cr = s[2];
                     // Expands video range to full range with 13 fractional bits: (16, 128, 128)
                     // becomes black and (235, 128, 128) white. The clamp is needed because many
                     // YCbCr triples lie outside RGB: (16, 128, 240) gives -91 for green, which
                     // becomes 0.
                     t[0] = Clamp((9538 * y + 13074 * cr - 1821962) >> 13, 0,
                                  255);
                     t[1] = Clamp(
                         (9538 * y - 3209 * cb - 6660 * cr + 1114735) >> 13,
                         0, 255);
                     t[2] = Clamp(
                         (9538 * y + 16525 * cb - 2 * cr - 2263554) >> 13, 0,
                         255);
                   });
}

// Also takes RGBA: the source step passes over the fourth byte, so alpha is lost.
bool RgbToYuv(const SimpleImage& in, ResizeableImage* out) {
  return Transform(in, SimpleImage::DIGITAL_YUV, out,
                   [](const uint8_t* s, uint8_t* t) {
                     t[0] = LumaY(s[0], s[1], s[2]);
                     t[1] = ChromaCb(s[0], s[1], s[2]);
                     t[2] = ChromaCr(s[0], s[1], s[2]);
                   });
}

// Keeps the first `kept` channels of every pixel.
bool DropAlpha(const SimpleImage& in, Colorspace out_colorspace,
               ResizeableImage* out) {
  // Taken from the target, so the copy never writes past its pixel. It works because alpha is the
  // last channel.
  const int kept = SimpleImage::NumberOfChannels(out_colorspace);
  return Transform(in, out_colorspace, out,
                   [kept](const uint8_t* s, uint8_t* t) {
                     for (int c = 0; c < kept; ++c) t[c] = s[c];
                   });
}

// Copies the channels and adds an opaque alpha.
bool AddAlpha(const SimpleImage& in, Colorspace out_colorspace,
              ResizeableImage* out) {
  // Taken from the source, so out_colorspace must have exactly one channel more; t[kept] is that
  // last channel.
  const int kept = in.channels();
  return Transform(in, out_colorspace, out,
                   [kept](const uint8_t* s, uint8_t* t) {
                     for (int c = 0; c < kept; ++c) t[c] = s[c];
                     t[kept] = 255;
                   });
}

// Converts `image` in place through a temporary image.
template <typename CopyFn>
bool InPlace(ResizeableImage* image, CopyFn copy) {
  // The image is replaced only once the conversion has succeeded, so a failure leaves it as it
  // was. Writing to a separate image also keeps `copy` off its aliasing path.
  RawImage converted;
  if (!copy(*image, &converted)) return false;
  image->SetFromImage(&converted);
  return true;
}

}  // namespace

// Alpha survives: RGBA becomes GRAYSCALE_ALPHA, so the result may have two channels. YUV sources
// are refused.
bool ColorspaceTransformations::CopyAsGrayscale(const SimpleImage& in_image,
                                                ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  switch (in_image.colorspace()) {
    case SimpleImage::GRAYSCALE:
    case SimpleImage::GRAYSCALE_ALPHA:
      return PlainCopy(in_image, out_image);
    case SimpleImage::RGB:
      return RgbToGrey(in_image, SimpleImage::GRAYSCALE, out_image);
    case SimpleImage::RGBA:
      return RgbToGrey(in_image, SimpleImage::GRAYSCALE_ALPHA, out_image);
    default:
      return Unsupported();
  }
}

// The result is RGBA when the source has alpha and RGB otherwise, so callers must look at the
// output's colorspace before stepping through its pixels.
bool ColorspaceTransformations::CopyAsRGB(const SimpleImage& in_image,
                                          ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  switch (in_image.colorspace()) {
    case SimpleImage::GRAYSCALE:
      return GreyToRgb(in_image, SimpleImage::RGB, out_image);
    case SimpleImage::GRAYSCALE_ALPHA:
      return GreyToRgb(in_image, SimpleImage::RGBA, out_image);
    case SimpleImage::RGB:
    case SimpleImage::RGBA:
      return PlainCopy(in_image, out_image);
    case SimpleImage::DIGITAL_YUV:
      return YuvToRgb(in_image, out_image);
    default:
      return Unsupported();
  }
}

// Grey sources are refused, not widened; they have to go through CopyAsRGB first.
bool ColorspaceTransformations::CopyAsDigitalYUV(const SimpleImage& in_image,
                                                 ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  switch (in_image.colorspace()) {
    case SimpleImage::RGB:
    case SimpleImage::RGBA:
      return RgbToYuv(in_image, out_image);
    case SimpleImage::DIGITAL_YUV:
      return PlainCopy(in_image, out_image);
    default:
      return Unsupported();
  }
}

bool ColorspaceTransformations::CopyWithoutAlphaChannel(
    const SimpleImage& in_image, ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  switch (in_image.colorspace()) {
    case SimpleImage::GRAYSCALE_ALPHA:
      return DropAlpha(in_image, SimpleImage::GRAYSCALE, out_image);
    case SimpleImage::RGBA:
      return DropAlpha(in_image, SimpleImage::RGB, out_image);
    case SimpleImage::GRAYSCALE:
    case SimpleImage::RGB:
      return PlainCopy(in_image, out_image);
    default:
      LOG(ERROR) << "Unsupported color space.";
      return false;
  }
}

// Existing alpha values are kept as they are; only sources without alpha get 255.
bool ColorspaceTransformations::CopyWithAlphaChannel(
    const SimpleImage& in_image, ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  switch (in_image.colorspace()) {
    case SimpleImage::GRAYSCALE:
      return AddAlpha(in_image, SimpleImage::GRAYSCALE_ALPHA, out_image);
    case SimpleImage::RGB:
      return AddAlpha(in_image, SimpleImage::RGBA, out_image);
    case SimpleImage::GRAYSCALE_ALPHA:
    case SimpleImage::RGBA:
      return PlainCopy(in_image, out_image);
    default:
      LOG(ERROR) << "Unsupported color space.";
      return false;
  }
}

// A grey image with alpha counts as grey already and keeps both channels.
bool ColorspaceTransformations::ConvertToGrayscale(ResizeableImage* image) {
  if (image == nullptr) return NullImage();
  switch (image->colorspace()) {
    case SimpleImage::GRAYSCALE:
    case SimpleImage::GRAYSCALE_ALPHA:
      return true;
    case SimpleImage::RGB:
    case SimpleImage::RGBA:
      return InPlace(image, CopyAsGrayscale);
    default:
      return Unsupported();
  }
}

// Follows CopyAsRGB, so a grey image with alpha ends up as RGBA.
bool ColorspaceTransformations::ConvertToRGB(ResizeableImage* image) {
  if (image == nullptr) return NullImage();
  switch (image->colorspace()) {
    case SimpleImage::RGB:
    case SimpleImage::RGBA:
      return true;
    case SimpleImage::GRAYSCALE:
    case SimpleImage::GRAYSCALE_ALPHA:
    case SimpleImage::DIGITAL_YUV:
      return InPlace(image, CopyAsRGB);
    default:
      return Unsupported();
  }
}

bool ColorspaceTransformations::ConvertToDigitalYUV(ResizeableImage* image) {
  if (image == nullptr) return NullImage();
  switch (image->colorspace()) {
    case SimpleImage::DIGITAL_YUV:
      return true;
    case SimpleImage::RGB:
    case SimpleImage::RGBA:
      return InPlace(image, CopyAsDigitalYUV);
    default:
      return Unsupported();
  }
}

bool ColorspaceTransformations::RemoveAlphaChannel(ResizeableImage* image) {
  if (image == nullptr) return NullImage();
  switch (image->colorspace()) {
    case SimpleImage::GRAYSCALE:
    case SimpleImage::RGB:
      return true;
    case SimpleImage::GRAYSCALE_ALPHA:
    case SimpleImage::RGBA:
      return InPlace(image, CopyWithoutAlphaChannel);
    default:
      LOG(ERROR) << "Unsupported color space.";
      return false;
  }
}

bool ColorspaceTransformations::AddAlphaChannel(ResizeableImage* image) {
  if (image == nullptr) return NullImage();
  switch (image->colorspace()) {
    case SimpleImage::GRAYSCALE_ALPHA:
    case SimpleImage::RGBA:
      return true;
    case SimpleImage::GRAYSCALE:
    case SimpleImage::RGB:
      return InPlace(image, CopyWithAlphaChannel);
    default:
      return Unsupported();
  }
}

// Writes one component at full size as a grey image; 'U' selects Cb and 'V' selects Cr. The
// letters are case-sensitive, and an unknown one is refused before the output is touched.
bool ColorspaceTransformations::CopyOneYUVChannel(const SimpleImage& in_image,
                                                  char channel,
                                                  ResizeableImage* out_image) {
  if (out_image == nullptr) return NullImage();
  uint8_t (*component)(int32_t, int32_t, int32_t) = nullptr;
  switch (channel) {
    case 'Y':
      component = LumaY;
      break;
    case 'U':
      component = ChromaCb;
      break;
    case 'V':
      component = ChromaCr;
      break;
    default:
      LOG(ERROR) << "Unknown YUV channel '" << channel << "'.";
      return false;
  }
  // Every pixel is read as R, G, B.
  if (in_image.channels() < 3) return Unsupported();
  return Transform(in_image, SimpleImage::GRAYSCALE, out_image,
                   [component](const uint8_t* s, uint8_t* t) {
                     t[0] = component(s[0], s[1], s[2]);
                   });
}

// Makes a full-size Y plane and U and V planes of half the width and height, rounded down. A 5x5
// source gives 2x2 chroma planes, and its last row and column count only towards Y. On failure,
// planes finished earlier keep their new content.
bool ColorspaceTransformations::CopyRGBAsYUV420(const SimpleImage& in_image,
                                                ResizeableImage* y_image,
                                                ResizeableImage* u_image,
                                                ResizeableImage* v_image) {
  if (y_image == nullptr || u_image == nullptr || v_image == nullptr) {
    return NullImage();
  }
  // Writing a plane must not change the source before the others are read.
  if (Aliases(in_image, y_image) || Aliases(in_image, u_image) ||
      Aliases(in_image, v_image)) {
    // The copy has its own pixels, so the second call finds no aliasing and goes straight on.
    RawImage source;
    if (!source.CopyFrom(in_image)) return false;
    return CopyRGBAsYUV420(source, y_image, u_image, v_image);
  }
  if (!CopyOneYUVChannel(in_image, 'Y', y_image)) return false;
  // Keeps the source's colorspace, so the same per-pixel conversion can run on the smaller image.
  RawImage half;
  if (!half.Resize(in_image.width() / 2, in_image.height() / 2,
                   in_image.colorspace())) {
    return false;
  }
  const size_t channels = in_image.channels();
  // Widened before multiplying so that the byte offsets of large images don't overflow int.
  const size_t in_row = static_cast<size_t>(in_image.width()) * channels;
  for (int j = 0; j < half.height(); ++j) {
    // Takes every second row. With 640 RGB pixels a row, in_row is 1920 and j = 3 starts at byte
    // 11520, which is row 6.
    const uint8_t* source = in_image.pixels() + 2 * j * in_row;
    uint8_t* target =
        half.pixels() + static_cast<size_t>(j) * half.width() * channels;
    for (int i = 0; i < half.width(); ++i) {
      // Chroma comes from the top left pixel of each 2x2 block, without averaging the four.
      std::copy(source, source + channels, target);
      source += 2 * channels;
      target += channels;
    }
  }
  // V is not attempted if U fails.
  return CopyOneYUVChannel(half, 'U', u_image) &&
         CopyOneYUVChannel(half, 'V', v_image);
}

}  // namespace image_base
