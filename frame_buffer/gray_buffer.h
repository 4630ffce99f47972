// An 8-bit grey image that owns its pixels or views caller memory.

#ifndef FRAME_BUFFER_GRAY_BUFFER_H_
#define FRAME_BUFFER_GRAY_BUFFER_H_

#include <memory>

#include "HalideRuntime.h"
#include "frame_buffer/descriptor.h"

namespace brambeth_vision::image {

// Rows are `width` bytes apart unless a crop narrowed the view. Copies view
// the same pixels and own nothing; moves pass ownership. Every operation
// but Crop runs one image kernel on the caller's thread and returns whether
// it succeeded; `out` supplies the size and memory of the result.
class FRAME_BUFFER_EXPORT GrayBuffer {
 public:
  // Views `data` (width * height bytes, dense rows); never frees it.
  GrayBuffer(unsigned char* data, int width, int height);
  // Allocates width * height uninitialised bytes and owns them. A size that
  // cannot be allocated leaves a buffer without pixels, whose operations
  // all fail.
  GrayBuffer(int width, int height);

  GrayBuffer(const GrayBuffer& other);
  GrayBuffer& operator=(const GrayBuffer& other);
  GrayBuffer(GrayBuffer&& other) noexcept;
  GrayBuffer& operator=(GrayBuffer&& other) noexcept;
  ~GrayBuffer();

  // Views `data` as dense rows; an owned block stays owned.
  void Initialize(unsigned char* data, int width, int height);

  // Narrows the view to columns left..right and rows top..bottom
  // (inclusive); copies no pixels.
  bool Crop(int left, int top, int right, int bottom);
  // Bilinear resize to out's size.
  bool Resize(GrayBuffer* out);
  // Rotation by 90, 180 or 270 degrees (anticlockwise as displayed, y down);
  // any other angle copies the top-left block of out's size. For a W x H
  // source, pixel (x, y) lands at (y, W - 1 - x) by 90, at (H - 1 - y, x)
  // by 270 and at (W - 1 - x, H - 1 - y) by 180; in edge coordinates a point
  // (x, y) maps to (y, W - x), (H - y, x) and (W - x, H - y).
  bool Rotate(int angle, GrayBuffer* out);
  bool FlipHorizontally(GrayBuffer* out);
  bool FlipVertically(GrayBuffer* out);

  int width() const { return buffer_.get()->dim[0].extent; }
  int height() const { return buffer_.get()->dim[1].extent; }
  int row_stride() const { return buffer_.get()->dim[1].stride; }
  unsigned char* data() const { return buffer_.get()->host; }
  const halide_buffer_t& buffer() const { return *buffer_.get(); }

 private:
  friend class RgbBuffer;

  GrayBuffer();

  std::unique_ptr<unsigned char[]> owned_data_;
  internal::Descriptor<2> buffer_;
};

}  // namespace brambeth_vision::image

#endif  // FRAME_BUFFER_GRAY_BUFFER_H_
