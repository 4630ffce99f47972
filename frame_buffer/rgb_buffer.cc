/*
 * Wraps interleaved pixels in a three-dimensional descriptor and runs image kernels on it.
 * Whichever constructor is used, the shape reaches buffer_.Reset as {min, extent, stride} for x, y
 * and channel, with x stride equal to the channel count. Operations with an output first check
 * that both sides have pixels, then pass the descriptors to a kernel and turn its zero result into
 * true. owned_data_ only keeps an allocated block alive; the kernels see pixels through buffer_
 * alone.
 */
#include "frame_buffer/rgb_buffer.h"

#include <cstdint>
#include <utility>

#include "frame_buffer/buffer_util.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/yuv_buffer.h"

namespace brambeth_vision::image {

RgbBuffer::RgbBuffer() { Initialize(nullptr, 0, 0, false); }

RgbBuffer::RgbBuffer(unsigned char* data, int width, int height, bool alpha) {
  Initialize(data, width, height, alpha);
}

RgbBuffer::RgbBuffer(unsigned char* data, int width, int height, int row_stride, bool alpha) {
  const int k = alpha ? 4 : 3;
  buffer_.Reset(data, {{0, width, k}, {0, height, row_stride}, {0, k, 1}});
}

RgbBuffer::RgbBuffer(int width, int height, bool alpha) {
  // Widening width first keeps the product in 64 bits: 40000 x 40000 RGBA needs 6,400,000,000
  // bytes, which a 32-bit product could not hold.
  owned_data_ = internal::AllocatePixels(static_cast<int64_t>(width) * (alpha ? 4 : 3) * height);
  Initialize(owned_data_.get(), width, height, alpha);
}

// owned_data_ stays empty, so a copy never owns a block and depends on the pixels' owner outliving
// it.
RgbBuffer::RgbBuffer(const RgbBuffer& other) : buffer_(other.buffer_) {}

// A block this object already owns stays allocated, though buffer_ stops describing it.
RgbBuffer& RgbBuffer::operator=(const RgbBuffer& other) {
  buffer_ = other.buffer_;
  return *this;
}

RgbBuffer::RgbBuffer(RgbBuffer&& other) noexcept : RgbBuffer() { *this = std::move(other); }

RgbBuffer& RgbBuffer::operator=(RgbBuffer&& other) noexcept {
  if (this != &other) {
    // Moving the unique_ptr leaves the heap block at its address, so the host pointer in the
    // descriptor stays valid for the new owner.
    owned_data_ = std::move(other.owned_data_);
    buffer_ = other.buffer_;
  }
  return *this;
}

RgbBuffer::~RgbBuffer() = default;

void RgbBuffer::Initialize(unsigned char* data, int width, int height, bool alpha) {
  const int k = alpha ? 4 : 3;
  // A row too long for a stride leaves a buffer without pixels, whose
  // operations fail.
  const int64_t row_stride = static_cast<int64_t>(width) * k;
  // A width of 600,000,000 with 4 channels gives 2,400,000,000, which changes when narrowed to 32
  // bits, so the data pointer is dropped.
  const bool fits = row_stride == static_cast<int32_t>(row_stride);
  buffer_.Reset(fits ? data : nullptr,
                {{0, width, k},
                 {0, height, fits ? static_cast<int32_t>(row_stride) : 0},
                 {0, k, 1}});
}

bool RgbBuffer::HasPixelsWith(const halide_buffer_t* other) const {
  return other != nullptr && internal::HavePixels({buffer_.get(), other});
}

bool RgbBuffer::Crop(int left, int top, int right, int bottom) {
  return internal::crop_buffer(left, top, right, bottom, buffer_.get());
}

bool RgbBuffer::Resize(RgbBuffer* out) {
  if (out == nullptr || !HasPixelsWith(out->buffer_.get())) return false;
  // Channels the source lacks would only repeat its last one.
  if (out->channels() > channels()) return false;
  // Scales are source pixels per output pixel: 640 columns into 320 give 2.0, and enlarging gives
  // values below 1.
  const float scale_x = static_cast<float>(width()) / static_cast<float>(out->width());
  const float scale_y = static_cast<float>(height()) / static_cast<float>(out->height());
  return rgb_resize_halide(buffer_.get(), scale_x, scale_y, out->buffer_.get()) == 0;
}

// The caller must size out beforehand: a 4 x 3 source turned by 90 degrees fills at most 3 x 4.
bool RgbBuffer::Rotate(int angle, RgbBuffer* out) {
  if (out == nullptr || !HasPixelsWith(out->buffer_.get())) return false;
  return rgb_rotate_halide(buffer_.get(), angle, out->buffer_.get()) == 0;
}

bool RgbBuffer::FlipHorizontally(RgbBuffer* out) {
  if (out == nullptr || !HasPixelsWith(out->buffer_.get())) return false;
  return rgb_flip_halide(buffer_.get(), false, out->buffer_.get()) == 0;
}

bool RgbBuffer::FlipVertically(RgbBuffer* out) {
  if (out == nullptr || !HasPixelsWith(out->buffer_.get())) return false;
  return rgb_flip_halide(buffer_.get(), true, out->buffer_.get()) == 0;
}

bool RgbBuffer::Convert(YuvBuffer* out) {
  // The kernel writes two planes, so both need pixels before it runs.
  if (out == nullptr || !HasPixelsWith(out->y_buffer_.get()) ||
      !internal::HavePixels({out->uv_buffer_.get()})) {
    return false;
  }
  return rgb_yuv_halide(buffer_.get(), out->y_buffer_.get(), out->uv_buffer_.get()) == 0;
}

bool RgbBuffer::Convert(GrayBuffer* out) {
  if (out == nullptr || !HasPixelsWith(out->buffer_.get())) return false;
  return rgb_gray_halide(buffer_.get(), out->buffer_.get()) == 0;
}

}  // namespace brambeth_vision::image
