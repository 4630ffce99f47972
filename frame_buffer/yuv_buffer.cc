/*
 * Views a YUV 4:2:0 image through two descriptors, one for luma and one for both chroma channels,
 * and passes them to the image kernels. Construction and Initialize set the descriptors up;
 * resizing, rotating, flipping and converting first check that the descriptors on both sides have
 * pixels, then report a kernel result of 0 as true. Crop runs no kernel and changes this buffer's
 * own descriptors. The pixels belong to the caller unless the allocating constructor made them, in
 * which case owned_data_ holds them.
 */
#include "frame_buffer/yuv_buffer.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "frame_buffer/buffer_util.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/rgb_buffer.h"

namespace brambeth_vision::image {
namespace {

// Rounds up so that an odd last column or row still has a chroma sample: 4 gives 2, 5 gives 3. The
// sum is 64-bit because extent + 1 would overflow at the largest int.
int Half(int extent) { return static_cast<int>((static_cast<int64_t>(extent) + 1) / 2); }

}  // namespace

YuvBuffer::YuvBuffer() = default;

YuvBuffer::YuvBuffer(unsigned char* y, unsigned char* u, unsigned char* v, int width,
                     int height, int y_row_stride, int uv_row_stride, int uv_pixel_stride) {
  y_buffer_.Reset(y, {{0, width, 1}, {0, height, y_row_stride}});
  // The distance from V to U must fit a stride; otherwise the chroma stays
  // empty and the buffer's operations fail.
  const ptrdiff_t channel_stride = u - v;
  if (channel_stride == static_cast<int32_t>(channel_stride)) {
    // With V as the origin, channel 1 lands on v + channel_stride, which is u. The stride is
    // negative when U lies below V in memory.
    uv_buffer_.Reset(v, {{0, Half(width), uv_pixel_stride},
                         {0, Half(height), uv_row_stride},
                         {0, 2, static_cast<int32_t>(channel_stride)}});
  }
}

YuvBuffer::YuvBuffer(unsigned char* data, int width, int height, Format format) {
  Initialize(data, width, height, format);
}

YuvBuffer::YuvBuffer(int width, int height, Format format) {
  const int64_t chroma = static_cast<int64_t>(Half(width)) * Half(height);
  // A 5 x 3 image has 3 x 2 chroma samples per channel, so it takes 15 + 2 * 6 = 27 bytes.
  owned_data_ = internal::AllocatePixels(static_cast<int64_t>(width) * height + 2 * chroma);
  Initialize(owned_data_.get(), width, height, format);
}

// The copy owns nothing: it views the same pixels, so it must not outlive the buffer that holds
// them.
YuvBuffer::YuvBuffer(const YuvBuffer& other)
    : y_buffer_(other.y_buffer_), uv_buffer_(other.uv_buffer_) {}

YuvBuffer& YuvBuffer::operator=(const YuvBuffer& other) {
  // owned_data_ is left alone, so a block this buffer allocated earlier lives on until destruction
  // or a move into this buffer.
  y_buffer_ = other.y_buffer_;
  uv_buffer_ = other.uv_buffer_;
  return *this;
}

YuvBuffer::YuvBuffer(YuvBuffer&& other) noexcept : YuvBuffer() { *this = std::move(other); }

YuvBuffer& YuvBuffer::operator=(YuvBuffer&& other) noexcept {
  if (this != &other) {
    // Frees the block held so far and takes over the other one. That block keeps its address, so
    // descriptors copied from the source stay valid here.
    owned_data_ = std::move(other.owned_data_);
    y_buffer_ = other.y_buffer_;
    uv_buffer_ = other.uv_buffer_;
  }
  return *this;
}

YuvBuffer::~YuvBuffer() = default;

void YuvBuffer::Initialize(unsigned char* data, int width, int height, Format format) {
  y_buffer_.Reset(data, {{0, width, 1}, {0, height, width}});
  const int cw = Half(width), ch = Half(height);
  // Strides that do not fit leave the chroma without pixels; the buffer's
  // operations then fail.
  const int64_t plane = static_cast<int64_t>(cw) * ch;
  const int64_t pair_row = 2 * static_cast<int64_t>(cw);
  // The plane size becomes the V to U stride of kYV12 and the pair row the row stride of kNV21;
  // both must fit, whichever format is asked for.
  const bool fits =
      plane == static_cast<int32_t>(plane) && pair_row == static_cast<int32_t>(pair_row);
  // A null block must stay null: adding the luma size would give a non-null pointer that passes
  // for pixels.
  unsigned char* chroma =
      data == nullptr || !fits ? nullptr : data + static_cast<ptrdiff_t>(width) * height;
  switch (format) {
    // For 6 x 4 luma, cw is 3 and ch is 2: V starts at byte 24 and U at 24 + 6 = 30.
    case kYV12:
      uv_buffer_.Reset(chroma, {{0, cw, 1}, {0, ch, cw}, {0, 2, static_cast<int32_t>(plane)}});
      return;
    // For the same 6 x 4 image, V starts at byte 24, U at 25, and chroma rows are 6 bytes apart.
    case kNV21:
      uv_buffer_.Reset(chroma, {{0, cw, 2}, {0, ch, static_cast<int32_t>(pair_row)}, {0, 2, 1}});
      return;
  }
  // Unknown format: no chroma layout is known, so the chroma descriptor is
  // left empty (as in a fresh buffer) rather than still viewing the block of
  // an earlier Initialize; every operation then fails.
  uv_buffer_ = internal::Descriptor<3>();
}

bool YuvBuffer::HasPixelsWith(const YuvBuffer* out) const {
  return out != nullptr && internal::HavePixels({y_buffer_.get(), uv_buffer_.get(),
                                                 out->y_buffer_.get(), out->uv_buffer_.get()});
}

bool YuvBuffer::Crop(int left, int top, int right, int bottom) {
  // An odd left or top would start the crop in the middle of a chroma sample. Right and bottom may
  // have either parity: columns 2 to 4 leave 3 of luma and chroma columns 1 to 2, which is
  // Half(3).
  if (left % 2 != 0 || top % 2 != 0) return false;
  if (!internal::crop_buffer(left, top, right, bottom, y_buffer_.get())) return false;
  return internal::crop_buffer(left / 2, top / 2, right / 2, bottom / 2, uv_buffer_.get());
}

bool YuvBuffer::Resize(YuvBuffer* out) {
  if (!HasPixelsWith(out)) return false;
  // Source size over output size, so shrinking 640 columns to 320 gives 2.0.
  const float scale_x = static_cast<float>(width()) / static_cast<float>(out->width());
  const float scale_y = static_cast<float>(height()) / static_cast<float>(out->height());
  return yuv_resize_halide(y_buffer_.get(), uv_buffer_.get(), scale_x, scale_y,
                           out->y_buffer_.get(), out->uv_buffer_.get()) == 0;
}

bool YuvBuffer::Rotate(int angle, YuvBuffer* out) {
  if (!HasPixelsWith(out)) return false;
  return yuv_rotate_halide(y_buffer_.get(), uv_buffer_.get(), angle, out->y_buffer_.get(),
                           out->uv_buffer_.get()) == 0;
}

bool YuvBuffer::FlipHorizontally(YuvBuffer* out) {
  if (!HasPixelsWith(out)) return false;
  return yuv_flip_halide(y_buffer_.get(), uv_buffer_.get(), false, out->y_buffer_.get(),
                         out->uv_buffer_.get()) == 0;
}

bool YuvBuffer::FlipVertically(YuvBuffer* out) {
  if (!HasPixelsWith(out)) return false;
  return yuv_flip_halide(y_buffer_.get(), uv_buffer_.get(), true, out->y_buffer_.get(),
                         out->uv_buffer_.get()) == 0;
}

bool YuvBuffer::Convert(bool halve, RgbBuffer* out) {
  if (out == nullptr ||
      !internal::HavePixels({y_buffer_.get(), uv_buffer_.get(), out->buffer_.get()})) {
    return false;
  }
  return yuv_rgb_halide(y_buffer_.get(), uv_buffer_.get(), halve, out->buffer_.get()) == 0;
}

}  // namespace brambeth_vision::image
