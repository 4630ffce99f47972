/*
 * Bounds-checked access, filling, channel copying and comparison for 8-bit interleaved images
 * whose memory is not freed here. ImageByteCount computes a byte count with overflow checks,
 * NumBytes relies on it, and the bulk operations take their limits from NumBytes, so for an empty
 * or oversized image they touch no pixels. SetColorspaceAndChannels keeps the colorspace and the
 * channel count in step, and Index turns an already checked position into a byte offset.
 * Single-pixel calls die on a bad position, while channel-wide calls report a bad channel by
 * returning false.
 */
#include "image/base/simple_image.h"

#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "image/base/safe_int_ops.h"

namespace image_base {

bool ImageByteCount(int width, int height, SimpleImage::Colorspace colorspace,
                    size_t* bytes) {
  // Negative sizes must be refused before the casts below, because -1 converted to size_t becomes
  // a huge positive number. Zero passes and yields 0 bytes.
  if (width < 0 || height < 0) return false;
  // NumberOfChannels is fatal for an unknown colorspace, so testing here first turns that case
  // into a plain false.
  if (colorspace < SimpleImage::COLORSPACE_NONE ||
      colorspace >= SimpleImage::COLORSPACE_NUM_ENUMERATION_VALUES) {
    return false;
  }
  size_t pixels = 0;
  size_t total = 0;
  // Each product is checked before the next one uses it, and the cap comes last. A 40000 x 20000
  // RGB image needs 2,400,000,000 bytes, above the cap of 2,147,483,647, so it is refused and
  // *bytes stays untouched.
  if (!util_intops::SafeMultiply(static_cast<size_t>(width),
                                 static_cast<size_t>(height), &pixels) ||
      !util_intops::SafeMultiply(
          pixels,
          static_cast<size_t>(SimpleImage::NumberOfChannels(colorspace)),
          &total) ||
      total > SimpleImage::kMaxBytes) {
    return false;
  }
  *bytes = total;
  return true;
}

SimpleImage::SimpleImage() = default;

// The sizes and the pointer are stored as given, and IsValid tells whether they describe a usable
// image. Only a colorspace outside the enumeration is fatal here.
SimpleImage::SimpleImage(uint8_t* pixels, int width, int height,
                         Colorspace colorspace)
    : height_(height), width_(width), pixels_(pixels) {
  SetColorspaceAndChannels(colorspace);
}

SimpleImage::~SimpleImage() = default;

int SimpleImage::NumberOfChannels(Colorspace colorspace) {
  switch (colorspace) {
    case COLORSPACE_NONE:
      return 0;
    case GRAYSCALE:
      return 1;
    case GRAYSCALE_ALPHA:
      return 2;
    case RGB:
    case DIGITAL_YUV:
      return 3;
    case RGBA:
    case BGRA:
      return 4;
    default:
      LOG(FATAL) << "Invalid colorspace value: " << static_cast<int>(colorspace);
  }
  return 0;
}

// Not a full inverse of NumberOfChannels: BGRA has 4 channels but 4 comes back as RGBA, and
// DIGITAL_YUV has 3 but 3 comes back as RGB. Code that must keep the channel order has to carry
// the colorspace itself.
SimpleImage::Colorspace SimpleImage::ColorspaceFromChannels(int channels) {
  switch (channels) {
    case 0:
      return COLORSPACE_NONE;
    case 1:
      return GRAYSCALE;
    case 2:
      return GRAYSCALE_ALPHA;
    case 3:
      return RGB;
    case 4:
      return RGBA;
    default:
      LOG(FATAL) << "Invalid number of channels: " << channels;
  }
  return COLORSPACE_NONE;
}

void SimpleImage::SetColorspaceAndChannels(Colorspace colorspace) {
  CHECK(colorspace >= COLORSPACE_NONE);
  CHECK(colorspace < COLORSPACE_NUM_ENUMERATION_VALUES);
  colorspace_ = colorspace;
  // The channel count is derived, not passed in, because the loops below step by channels_ up to a
  // NumBytes that is worked out from colorspace_.
  channels_ = NumberOfChannels(colorspace);
}

size_t SimpleImage::NumBytes() const {
  if (width_ <= 0 || height_ <= 0 || channels_ <= 0) return 0;
  size_t bytes = 0;
  return ImageByteCount(width_, height_, colorspace_, &bytes) ? bytes : 0;
}

bool SimpleImage::IsValid() const {
  return pixels_ != nullptr && width_ > 0 && height_ > 0 && channels_ > 0 &&
         channels_ == NumberOfChannels(colorspace_) && NumBytes() > 0;
}

// Does no checking, so callers test the position first. In an RGB image 10 pixels wide, channel 1
// of (2, 1) is (2 + 1 * 10) * 3 + 1 = 37. The casts come before the products so that the
// arithmetic is done in size_t, not int.
size_t SimpleImage::Index(int x, int y, int channel) const {
  return (static_cast<size_t>(x) +
          static_cast<size_t>(y) * static_cast<size_t>(width_)) *
             static_cast<size_t>(channels_) +
         static_cast<size_t>(channel);
}

// x is tested first, so a point that is wrong both ways logs only its x.
bool SimpleImage::CheckBoundsXY(int x, int y) const {
  if (x < 0 || x >= width_) {
    VLOG(1) << absl::StrFormat("x is outside of the image (%d out of [0, %d])",
                               x, width_ - 1);
    return false;
  }
  if (y < 0 || y >= height_) {
    VLOG(1) << absl::StrFormat("y is outside of the image (%d out of [0, %d])",
                               y, height_ - 1);
    return false;
  }
  return true;
}

bool SimpleImage::CheckBoundsChannel(int channel) const {
  if (channel < 0 || channel >= channels_) {
    VLOG(1) << absl::StrFormat("Invalid channel (%d out of [0, %d])", channel,
                               channels_ - 1);
    return false;
  }
  return true;
}

void SimpleImage::CheckBoundsXYDie(int x, int y) const {
  CHECK(x >= 0);
  CHECK(x < width());
  CHECK(y >= 0);
  CHECK(y < height());
}

void SimpleImage::CheckBoundsChannelDie(int channel) const {
  CHECK(channel >= 0) << "Bounds check failed.";
  CHECK(channel < channels()) << "Bounds check failed.";
}

uint8_t SimpleImage::GetValue(int x, int y, int channel) const {
  CheckBoundsXYDie(x, y);
  CheckBoundsChannelDie(channel);
  return pixels_[Index(x, y, channel)];
}

void SimpleImage::SetValue(int x, int y, int channel, uint8_t value) {
  CheckBoundsXYDie(x, y);
  // A bad channel shows up only in the verbose log, so a caller that needs to know must call
  // CheckBoundsChannel itself.
  if (!CheckBoundsChannel(channel)) return;
  pixels_[Index(x, y, channel)] = value;
}

void SimpleImage::GetPixel(int x, int y, int values_length,
                           uint8_t* values) const {
  CheckBoundsXYDie(x, y);
  CHECK(values_length == channels()) << "Size mismatch.";
  // Channels are interleaved, so a pixel is one run of channels_ bytes starting at its channel 0.
  std::memcpy(values, pixels_ + Index(x, y, 0), channels_);
}

void SimpleImage::SetPixel(int x, int y, int values_length,
                           const uint8_t* values) {
  CheckBoundsXYDie(x, y);
  CHECK(values_length == channels()) << "Size mismatch.";
  std::memcpy(pixels_ + Index(x, y, 0), values, channels_);
}

void SimpleImage::SetAllPixels(int values_length, const uint8_t* values) {
  // Checked before the null test, so a wrong length dies even when the image has no pixels.
  CHECK(values_length == channels()) << "Size mismatch.";
  const size_t bytes = NumBytes();
  if (pixels_ == nullptr) return;
  // The byte count is a multiple of channels_, so the last copy ends exactly at the end of the
  // image. With no channels it is 0, and the loop, whose step would be 0, never runs.
  for (size_t i = 0; i < bytes; i += channels_) {
    std::memcpy(pixels_ + i, values, channels_);
  }
}

void SimpleImage::SetAllValues(uint8_t value) {
  if (pixels_ == nullptr) return;
  std::memset(pixels_, value, NumBytes());
}

bool SimpleImage::SetAllValuesInChannel(int channel, uint8_t value) {
  if (!CheckBoundsChannel(channel)) return false;
  // A valid channel with no pixels to fill counts as success.
  if (pixels_ == nullptr) return true;
  const size_t bytes = NumBytes();
  // Channel 1 of an RGB image visits bytes 1, 4, 7 and so on.
  for (size_t i = channel; i < bytes; i += channels_) pixels_[i] = value;
  return true;
}

bool SimpleImage::CopyChannelFrom(const SimpleImage& image, int channel) {
  return CopyChannelFromTo(image, channel, channel);
}

bool SimpleImage::CopyChannelFromTo(const SimpleImage& image, int from,
                                    int to) {
  if (!CheckBoundsChannel(to) || !image.CheckBoundsChannel(from)) {
    return false;
  }
  if (image.height() != height() || image.width() != width()) {
    LOG(ERROR) << "Image sizes don't match.";
    return false;
  }
  // With either buffer missing, the copy succeeds only if there was nothing to copy.
  if (pixels_ == nullptr || image.pixels() == nullptr) return NumBytes() == 0;
  // The channel check above passes only when channels_ is positive, so this cannot divide by zero.
  // A 4 x 2 RGB image gives 24 / 3 = 8 pixels.
  const size_t count = NumBytes() / channels_;
  const uint8_t* source = image.pixels() + from;
  uint8_t* target = pixels_ + to;
  for (size_t i = 0; i < count; ++i) {
    *target = *source;
    // Each side advances by its own channel count, so the colorspaces may differ: channel 3 of an
    // RGBA image can go into channel 0 of a GRAYSCALE one.
    source += image.channels();
    target += channels_;
  }
  return true;
}

bool SimpleImage::Equals(const SimpleImage& other) const {
  // The colorspace counts as content: RGB and DIGITAL_YUV images with identical bytes are not
  // equal.
  if (colorspace_ != other.colorspace() || width_ != other.width() ||
      height_ != other.height()) {
    VLOG(1) << absl::StrFormat(
        "Colorspace (lhs, rhs): %d,%d; width (lhs, rhs): %d,%d; height (lhs, "
        "rhs): %d,%d",
        colorspace_, other.colorspace(), width_, other.width(), height_,
        other.height());
    return false;
  }
  const size_t bytes = NumBytes();
  // Decided before the pointers are looked at, so empty images with matching headers are equal
  // even if one has a null buffer.
  if (bytes == 0) return true;
  if (pixels_ == other.pixels()) return true;
  if (pixels_ == nullptr || other.pixels() == nullptr) return false;
  if (std::memcmp(pixels_, other.pixels(), bytes) == 0) return true;
  // The listing rescans the whole image and can grow very long, so it is built only when it will
  // be logged.
  if (VLOG_IS_ON(2)) {
    std::string differences = "Differing elements (x,y,channel: lhs, rhs): ";
    for (size_t i = 0; i < bytes; ++i) {
      if (pixels_[i] == other.pixels()[i]) continue;
      // Undoes Index: in an RGB image 10 pixels wide, byte 37 is pixel 12, which is x 2, y 1,
      // channel 1.
      const size_t pixel = i / channels_;
      absl::StrAppendFormat(&differences, "(%d,%d,%d: %d, %d) ",
                            static_cast<int>(pixel % width_),
                            static_cast<int>(pixel / width_),
                            static_cast<int>(i % channels_), pixels_[i],
                            other.pixels()[i]);
    }
    VLOG(2) << differences;
  }
  return false;
}

std::string SimpleImage::DebugString(bool with_pixels) const {
  std::string text = absl::StrFormat("Width: %d, height: %d, colorspace: %d",
                                     width_, height_, colorspace_);
  if (with_pixels) {
    absl::StrAppend(&text, "; pixel values: ");
    // A null buffer prints the label with no values after it.
    const size_t bytes = pixels_ == nullptr ? 0 : NumBytes();
    for (size_t i = 0; i < bytes; ++i) {
      absl::StrAppendFormat(&text, "%d ", pixels_[i]);
    }
  }
  return text;
}

SimpleImageView::SimpleImageView(uint8_t* pixels, int width, int height,
                                 Colorspace colorspace)
    : SimpleImage(pixels, width, height, colorspace) {}

}  // namespace image_base
