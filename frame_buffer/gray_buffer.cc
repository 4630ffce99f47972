/*
 * Wraps an 8-bit grey plane, either borrowed from the caller or allocated here, and passes its
 * descriptor to the grey kernels. Cropping edits the descriptor in place, while the other
 * operations write into a buffer the caller has already sized and report success as a bool.
 */
#include "frame_buffer/gray_buffer.h"

#include <cstdint>
#include <utility>

#include "frame_buffer/buffer_util.h"
#include "frame_buffer/image_kernels.h"

namespace brambeth_vision::image {

GrayBuffer::GrayBuffer() { Initialize(nullptr, 0, 0); }

GrayBuffer::GrayBuffer(unsigned char* data, int width, int height) {
  Initialize(data, width, height);
}

GrayBuffer::GrayBuffer(int width, int height) {
  // Widened before multiplying: 50000 x 50000 would overflow an int.
  owned_data_ = internal::AllocatePixels(static_cast<int64_t>(width) * height);
  Initialize(owned_data_.get(), width, height);
}

// Copies the view and not the pixels, so a copy of an owning buffer must not outlive the owner.
GrayBuffer::GrayBuffer(const GrayBuffer& other) : buffer_(other.buffer_) {}

GrayBuffer& GrayBuffer::operator=(const GrayBuffer& other) {
  buffer_ = other.buffer_;
  return *this;
}

GrayBuffer::GrayBuffer(GrayBuffer&& other) noexcept : GrayBuffer() {
  *this = std::move(other);
}

GrayBuffer& GrayBuffer::operator=(GrayBuffer&& other) noexcept {
  if (this != &other) {
    owned_data_ = std::move(other.owned_data_);
    // Copying the descriptor points its dimensions at this object's own array, not at the one in
    // `other`.
    buffer_ = other.buffer_;
  }
  return *this;
}

GrayBuffer::~GrayBuffer() = default;

void GrayBuffer::Initialize(unsigned char* data, int width, int height) {
  // Rows are packed, so `data` must hold width * height bytes.
  buffer_.Reset(data, {{0, width, 1}, {0, height, width}});
}

bool GrayBuffer::Crop(int left, int top, int right, int bottom) {
  return internal::crop_buffer(left, top, right, bottom, buffer_.get());
}

bool GrayBuffer::Resize(GrayBuffer* out) {
  if (out == nullptr || !internal::HavePixels({buffer_.get(), out->buffer_.get()})) return false;
  // Source size over output size: shrinking 100 columns to 50 gives 2.0.
  const float scale_x = static_cast<float>(width()) / static_cast<float>(out->width());
  const float scale_y = static_cast<float>(height()) / static_cast<float>(out->height());
  return gray_resize_halide(buffer_.get(), scale_x, scale_y, out->buffer_.get()) == 0;
}

bool GrayBuffer::Rotate(int angle, GrayBuffer* out) {
  if (out == nullptr || !internal::HavePixels({buffer_.get(), out->buffer_.get()})) return false;
  return gray_rotate_halide(buffer_.get(), angle, out->buffer_.get()) == 0;
}

bool GrayBuffer::FlipHorizontally(GrayBuffer* out) {
  if (out == nullptr || !internal::HavePixels({buffer_.get(), out->buffer_.get()})) return false;
  // The flag selects the direction: false for horizontal, true for vertical.
  return gray_flip_halide(buffer_.get(), false, out->buffer_.get()) == 0;
}

bool GrayBuffer::FlipVertically(GrayBuffer* out) {
  if (out == nullptr || !internal::HavePixels({buffer_.get(), out->buffer_.get()})) return false;
  return gray_flip_halide(buffer_.get(), true, out->buffer_.get()) == 0;
}

}  // namespace brambeth_vision::image
