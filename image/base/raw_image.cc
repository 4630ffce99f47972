/*
 * Implements two images that own their pixels, one in a new[] array and one in a std::string,
 * while the base class holds the sizes, the colorspace and a bare pointer into that storage. Code
 * that replaces the storage must therefore refresh the pointer too. Sizes are validated before the
 * storage changes, so a refused call keeps the old pixels. Images of the same kind can hand over
 * their storage; other pairs go through CopyFrom and Clear.
 */
#include "image/base/raw_image.h"

#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "base/logging.h"
#include "image/base/safe_int_ops.h"

namespace image_base {

ResizeableImage::~ResizeableImage() = default;

// The virtual Resize prepares the buffer that memcpy then fills. `image` must not be a view of
// this image's own buffer, as Resize may free that before the copy reads it.
bool ResizeableImage::CopyFrom(const SimpleImage& image) {
  if (&image == this) return true;
  if (!image.IsValid()) {
    Clear();
    return true;
  }
  if (!Resize(image.width(), image.height(), image.colorspace())) {
    return false;
  }
  std::memcpy(pixels(), image.pixels(), image.NumBytes());
  return true;
}

void ResizeableImage::SetFromImage(ResizeableImage* input_image) {
  CHECK(this != input_image) << "Can't set the image to this.";
  // A failed copy leaves both images as they were.
  if (CopyFrom(*input_image)) input_image->Clear();
}

RawImage::RawImage() = default;
RawImage::~RawImage() = default;

bool RawImage::Resize(int width, int height, Colorspace colorspace) {
  CHECK(height > 0) << "Height must be positive.";
  CHECK(width > 0) << "Width must be positive.";
  const int new_channels = NumberOfChannels(colorspace);
  CHECK(new_channels > 0) << "Invalid colorspace.";
  if (width == this->width() && height == this->height() &&
      colorspace == this->colorspace() && buffer_ != nullptr) {
    return true;
  }
  size_t bytes = 0;
  if (!ImageByteCount(width, height, colorspace, &bytes)) {
    LOG(ERROR) << "Image of " << width << " x " << height << " pixels with "
               << new_channels << " channels exceeds " << kMaxBytes
               << " bytes.";
    return false;
  }
  // The nothrow form gives null instead of an exception. The old buffer is held until the new one
  // exists, so a failure loses nothing.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (buffer == nullptr) {
    LOG(ERROR) << "Cannot allocate " << bytes << " bytes for an image.";
    return false;
  }
  buffer_ = std::move(buffer);
  set_width(width);
  set_height(height);
  SetColorspaceAndChannels(colorspace);
  set_pixels(buffer_.get());
  return true;
}

void RawImage::Clear() {
  set_width(0);
  set_height(0);
  SetColorspaceAndChannels(COLORSPACE_NONE);
  buffer_.reset();
  set_pixels(nullptr);
}

bool RawImage::Set(int width, int height, Colorspace colorspace,
                   uint8_t* pixels) {
  // Ownership is taken first so that every early return below frees `pixels`; the caller must not
  // use them after a refusal.
  std::unique_ptr<uint8_t[]> buffer(pixels);
  if ((width == 0 || height == 0) && pixels != nullptr) {
    LOG(ERROR) << "Zero size but non-nullptr pixel data.";
    return false;
  }
  // Comes before the byte count, since -2 x -2 multiplies to a plausible 4.
  if (width < 0 || height < 0) {
    LOG(ERROR) << "Negative dimension.";
    return false;
  }
  size_t bytes = 0;
  if (!ImageByteCount(width, height, colorspace, &bytes)) {
    LOG(ERROR) << "Image of " << width << " x " << height
               << " pixels exceeds " << kMaxBytes << " bytes.";
    return false;
  }
  if (bytes > 0 && pixels == nullptr) {
    LOG(ERROR) << "Non-zero size but nullptr pixel data.";
    return false;
  }
  buffer_ = std::move(buffer);
  set_width(width);
  set_height(height);
  SetColorspaceAndChannels(colorspace);
  set_pixels(buffer_.get());
  return true;
}

void RawImage::SetFromImage(ResizeableImage* input_image) {
  CHECK(this != input_image) << "Can't set the image to this.";
  // The exact type is compared, so an object of a class derived from RawImage is copied, not
  // stripped of its buffer. The sizes are read before Release, which resets them.
  if (typeid(*input_image) == typeid(RawImage) && input_image->IsValid()) {
    RawImage* source = static_cast<RawImage*>(input_image);
    const int width = source->width();
    const int height = source->height();
    const Colorspace colorspace = source->colorspace();
    buffer_.reset(source->Release());
    set_width(width);
    set_height(height);
    SetColorspaceAndChannels(colorspace);
    set_pixels(buffer_.get());
    return;
  }
  ResizeableImage::SetFromImage(input_image);
}

uint8_t* RawImage::Release() {
  // Detached before Clear, which would otherwise delete the array being returned.
  uint8_t* pixels = buffer_.release();
  Clear();
  return pixels;
}

RawImageString::RawImageString() = default;
RawImageString::~RawImageString() = default;

// Needed after each change to bytes_, because growing or swapping a string can move its
// characters, and short strings may keep them inside the object itself.
void RawImageString::UpdatePixels() {
  set_pixels(bytes_.empty() ? nullptr
                            : reinterpret_cast<uint8_t*>(&bytes_[0]));
}

bool RawImageString::Resize(int width, int height, Colorspace colorspace) {
  if (width == this->width() && height == this->height() &&
      colorspace == this->colorspace()) {
    return true;
  }
  size_t bytes = 0;
  if (width <= 0 || height <= 0 || colorspace <= COLORSPACE_NONE ||
      colorspace >= COLORSPACE_NUM_ENUMERATION_VALUES ||
      !ImageByteCount(width, height, colorspace, &bytes)) {
    LOG(ERROR) << "Invalid image dimensions or colorspace.";
    return false;
  }
  set_width(width);
  set_height(height);
  SetColorspaceAndChannels(colorspace);
  // Clearing first makes resize fill the whole string with zeros instead of keeping old bytes.
  bytes_.clear();
  bytes_.resize(bytes);
  UpdatePixels();
  return true;
}

void RawImageString::Clear() {
  set_width(0);
  set_height(0);
  SetColorspaceAndChannels(COLORSPACE_NONE);
  bytes_.clear();
  UpdatePixels();
}

bool RawImageString::SwapIn(std::string* bytes, int width, int height,
                            Colorspace colorspace) {
  const Colorspace previous = this->colorspace();
  // Set before the checks because channels() depends on it, hence the restore on failure. 2 x 1
  // pixels of RGB need exactly 6 bytes.
  SetColorspaceAndChannels(colorspace);
  int32_t pixels = 0;
  int32_t size = 0;
  // Two negative sizes would multiply to a plausible positive count.
  if (width < 0 || height < 0 ||
      !util_intops::SafeMultiply(height, width, &pixels) ||
      !util_intops::SafeMultiply(channels(), pixels, &size) ||
      static_cast<size_t>(size) != bytes->size()) {
    LOG(ERROR) << "Buffer size doesn't match image dimensions.";
    SetColorspaceAndChannels(previous);
    return false;
  }
  set_width(width);
  set_height(height);
  bytes_.swap(*bytes);
  UpdatePixels();
  return true;
}

void RawImageString::SwapOut(std::string* bytes, int* width, int* height,
                             Colorspace* colorspace) {
  // The caller's old string content ends up in bytes_ and is dropped by Clear, which must come
  // after the reports because it resets what they read.
  bytes_.swap(*bytes);
  if (width != nullptr) *width = this->width();
  if (height != nullptr) *height = this->height();
  if (colorspace != nullptr) *colorspace = this->colorspace();
  Clear();
}

void RawImageString::SetFromImage(ResizeableImage* input_image) {
  CHECK(this != input_image) << "Can't set the image to this.";
  auto* source = dynamic_cast<RawImageString*>(input_image);
  if (source != nullptr && source->IsValid()) {
    std::string bytes;
    int width = 0;
    int height = 0;
    Colorspace colorspace = COLORSPACE_NONE;
    source->SwapOut(&bytes, &width, &height, &colorspace);
    // The length is verified again, and a mismatch is fatal since the source has already been
    // emptied. This image's former string lands in the local and is freed with it.
    CHECK(SwapIn(&bytes, width, height, colorspace));
    return;
  }
  ResizeableImage::SetFromImage(input_image);
}

}  // namespace image_base
