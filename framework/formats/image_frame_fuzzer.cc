// Fuzz target for image frames and raw images made from caller bytes: any
// format with a pixel layout, any size, row step (zero, short, negative,
// padded) and alignment, and raw images of any size and
// colorspace swapped in from a byte string, then converted between
// colorspaces and into frames. Refused layouts leave an empty frame or a
// false result; accepted ones copy exactly the caller's bytes, which are
// held in an exact-size buffer so that any over-read is caught.
//
// Input layout: byte 0 the format, bytes 1-2 width and height (mod 40),
// byte 3 the row step (signed, added to the packed row size when bit 7 of
// byte 4 is clear, else taken as it is), byte 4 the alignment, byte 5 the
// raw image's colorspace (bit 7: hand it all the bytes, not its size), then
// the pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "framework/formats/image_frame.h"
#include "image/base/colorspace_transformations.h"
#include "image/base/raw_image.h"

namespace {

using ::image_base::ColorspaceTransformations;
using ::image_base::RawImage;
using ::image_base::RawImageString;
using ::image_base::SimpleImage;
using ::ostrevin::ImageFormat;
using ::plenthar::ImageFrame;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr ImageFormat::Format kFormats[] = {
    ImageFormat::SRGB,   ImageFormat::SRGBA,   ImageFormat::GRAY8,
    ImageFormat::GRAY16, ImageFormat::SRGB48,  ImageFormat::SRGBA64,
    ImageFormat::VEC32F1, ImageFormat::LAB8,   ImageFormat::SBGRA};

bool IsEightBitSimpleFormat(ImageFormat::Format format) {
  return format == ImageFormat::GRAY8 || format == ImageFormat::SRGB ||
         format == ImageFormat::SRGBA || format == ImageFormat::SBGRA;
}

void ExerciseFrame(const ImageFrame& frame) {
  if (frame.PixelData() == nullptr) return;
  // At least one element, so that an empty frame still gets a buffer.
  const size_t elements = std::max<size_t>(
      1, static_cast<size_t>(frame.Width()) * frame.Height() *
             frame.NumberOfChannels());
  switch (frame.ByteDepth()) {
    case 1: {
      std::vector<uint8_t> out(elements);
      frame.CopyToBuffer(out.data(), static_cast<int>(out.size()));
      break;
    }
    case 2: {
      std::vector<uint16_t> out(elements);
      frame.CopyToBuffer(out.data(), static_cast<int>(out.size()));
      break;
    }
    case 4: {
      std::vector<float> out(elements);
      frame.CopyToBuffer(out.data(), static_cast<int>(out.size()));
      break;
    }
  }
  ImageFrame copy;
  copy.CopyFrom(frame, 1);
  if (copy.Width() >= 1 && copy.Height() >= 1) {
    copy.SetAlignmentPaddingAreas();
    Check(copy.IsContiguous());
  }
  if (IsEightBitSimpleFormat(frame.Format()) && frame.Width() >= 1 &&
      frame.Height() >= 1) {
    RawImage raw;
    frame.CopyToResizeableImage(&raw);
    ImageFrame back;
    back.CopyFromSimpleImage(raw);
    Check(back.Width() == frame.Width() && back.Height() == frame.Height());
    ImageFrame adopted;
    adopted.AdoptRawImage(&raw);
    Check(adopted.Width() == frame.Width());
  }
}

void ExerciseRawImage(SimpleImage::Colorspace colorspace, int width,
                      int height, const std::string& pixels) {
  RawImageString image;
  std::string bytes = pixels;
  if (!image.SwapIn(&bytes, width, height, colorspace)) return;
  if (colorspace == SimpleImage::GRAYSCALE || colorspace == SimpleImage::RGB ||
      colorspace == SimpleImage::RGBA || colorspace == SimpleImage::BGRA) {
    ImageFrame frame;
    frame.CopyFromSimpleImage(image);
  }
  RawImage converted;
  ColorspaceTransformations::CopyAsGrayscale(image, &converted);
  ColorspaceTransformations::CopyAsRGB(image, &converted);
  ColorspaceTransformations::CopyAsDigitalYUV(image, &converted);
  ColorspaceTransformations::CopyWithoutAlphaChannel(image, &converted);
  ColorspaceTransformations::CopyWithAlphaChannel(image, &converted);
  ColorspaceTransformations::ConvertToRGB(&image);
  ColorspaceTransformations::ConvertToDigitalYUV(&image);
  ColorspaceTransformations::ConvertToGrayscale(&image);
  ColorspaceTransformations::RemoveAlphaChannel(&image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused sizes are logged; the fuzzer needs none of that.
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const ImageFormat::Format format =
      kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
  const int width = data[1] % 40;
  const int height = data[2] % 40;
  const int pixel_bytes = ImageFrame::NumberOfChannelsForFormat(format) *
                          ImageFrame::ByteDepthForFormat(format);
  const int row_bytes = width * pixel_bytes;
  const int step_byte = static_cast<int8_t>(data[3]);
  const int width_step = (data[4] & 0x80) ? step_byte : row_bytes + step_byte;
  // The alignment is the program's choice, never the caller's: powers of two.
  const int alignment = 1 << ((data[4] & 0x7f) % 7);
  const auto colorspace = static_cast<SimpleImage::Colorspace>(data[5] % 7);
  const uint8_t* pixels = data + 6;
  const size_t available = size - 6;

  // The caller promises rows of `width_step` bytes (packed rows for 0):
  // hand over exactly the bytes that layout covers, when the input has them.
  const int64_t step = width_step == 0 ? row_bytes : width_step;
  const int64_t needed =
      height == 0 || width == 0 ? 0 : step * (height - 1) + row_bytes;
  if (needed >= 0 && static_cast<uint64_t>(needed) <= available) {
    std::unique_ptr<uint8_t[]> caller(new uint8_t[needed > 0 ? needed : 1]);
    if (needed > 0) std::memcpy(caller.get(), pixels, needed);
    ImageFrame frame;
    frame.CopyPixelData(format, width, height, width_step, caller.get(),
                        alignment);
    if (frame.PixelData() != nullptr) {
      Check(frame.Width() == width && frame.Height() == height);
    }
    ExerciseFrame(frame);
  }

  // A raw image of exactly its size, or (bit 7) of whatever bytes there are.
  size_t raw_bytes = static_cast<size_t>(width) * height *
                     SimpleImage::NumberOfChannels(colorspace);
  if ((data[5] & 0x80) || raw_bytes > available) raw_bytes = available;
  ExerciseRawImage(colorspace, width, height,
                   std::string(reinterpret_cast<const char*>(pixels),
                               raw_bytes));
  return 0;
}
