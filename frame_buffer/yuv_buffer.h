// An 8-bit YUV 4:2:0 image: a luma plane and a chroma plane of half the
// size (rounded up) holding V in channel 0 and U in channel 1.

#ifndef FRAME_BUFFER_YUV_BUFFER_H_
#define FRAME_BUFFER_YUV_BUFFER_H_

#include <cstdint>
#include <memory>

#include "HalideRuntime.h"
#include "frame_buffer/descriptor.h"

namespace brambeth_vision::image {

class RgbBuffer;

// Ownership, copies and moves behave as for GrayBuffer, descriptor by
// descriptor. Every operation but Crop runs one image kernel on the
// caller's thread and returns whether it succeeded.
class FRAME_BUFFER_EXPORT YuvBuffer {
 public:
  // FourCC codes: the four characters in memory order as a little-endian word.
  enum Format : uint32_t {
    kYV12 = 0x32315659,  // Y plane, then a V plane, then a U plane
    kNV21 = 0x3132564E,  // Y plane, then interleaved V, U pairs
  };

  // Three caller planes: the chroma is described from the V pointer, with
  // the channel stride the signed distance from V to U.
  YuvBuffer(unsigned char* y, unsigned char* u, unsigned char* v, int width, int height,
            int y_row_stride, int uv_row_stride, int uv_pixel_stride);
  // One caller block: the Y plane, then the chroma laid out per `format`.
  YuvBuffer(unsigned char* data, int width, int height, Format format);
  // Allocates width * height + 2 * chroma width * chroma height bytes.
  YuvBuffer(int width, int height, Format format);

  YuvBuffer(const YuvBuffer& other);
  YuvBuffer& operator=(const YuvBuffer& other);
  YuvBuffer(YuvBuffer&& other) noexcept;
  YuvBuffer& operator=(YuvBuffer&& other) noexcept;
  ~YuvBuffer();

  // Rebuilds both descriptors over `data`. A format other than the two
  // known ones leaves the chroma descriptor empty, and every later
  // operation fails.
  void Initialize(unsigned char* data, int width, int height, Format format);

  // Crops luma to the inclusive rectangle and chroma to its halves; left and
  // top must be even.
  bool Crop(int left, int top, int right, int bottom);
  bool Resize(YuvBuffer* out);
  bool Rotate(int angle, YuvBuffer* out);
  bool FlipHorizontally(YuvBuffer* out);
  bool FlipVertically(YuvBuffer* out);
  // To RGB(A); `halve` gives one pixel per chroma sample. Outputs of 3 or 4
  // channels must be at least 16 pixels wide.
  bool Convert(bool halve, RgbBuffer* out);

  int width() const { return y_buffer_.get()->dim[0].extent; }
  int height() const { return y_buffer_.get()->dim[1].extent; }
  const halide_buffer_t& y_buffer() const { return *y_buffer_.get(); }
  const halide_buffer_t& uv_buffer() const { return *uv_buffer_.get(); }

 private:
  friend class RgbBuffer;

  YuvBuffer();
  // True when both buffers have every plane; kernels are never handed a
  // descriptor without pixels.
  bool HasPixelsWith(const YuvBuffer* out) const;

  std::unique_ptr<unsigned char[]> owned_data_;
  internal::Descriptor<2> y_buffer_;
  internal::Descriptor<3> uv_buffer_;
};

}  // namespace brambeth_vision::image

#endif  // FRAME_BUFFER_YUV_BUFFER_H_
