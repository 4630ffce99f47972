// An 8-bit interleaved RGB or RGBA image that owns its pixels or views
// caller memory.

#ifndef FRAME_BUFFER_RGB_BUFFER_H_
#define FRAME_BUFFER_RGB_BUFFER_H_

#include <memory>

#include "HalideRuntime.h"
#include "frame_buffer/descriptor.h"
#include "frame_buffer/gray_buffer.h"

namespace brambeth_vision::image {

class YuvBuffer;

// Pixels of 3 (R, G, B) or 4 (R, G, B, alpha) channels; the channel count is
// the only record of alpha. Ownership, copies and moves behave as for
// GrayBuffer. Every operation but Crop runs one image kernel on the caller's
// thread and returns whether it succeeded.
class FRAME_BUFFER_EXPORT RgbBuffer {
 public:
  // Views `data` with rows width * channels bytes apart; never frees it.
  RgbBuffer(unsigned char* data, int width, int height, bool alpha);
  // Views `data` with rows `row_stride` bytes apart.
  RgbBuffer(unsigned char* data, int width, int height, int row_stride, bool alpha);
  // Allocates width * channels * height uninitialised bytes and owns them.
  // A size that cannot be allocated leaves a buffer whose operations fail.
  RgbBuffer(int width, int height, bool alpha);

  RgbBuffer(const RgbBuffer& other);
  RgbBuffer& operator=(const RgbBuffer& other);
  RgbBuffer(RgbBuffer&& other) noexcept;
  RgbBuffer& operator=(RgbBuffer&& other) noexcept;
  ~RgbBuffer();

  // Views `data` densely; an owned block stays owned.
  void Initialize(unsigned char* data, int width, int height, bool alpha);

  bool Crop(int left, int top, int right, int bottom);
  // Bilinear resize to out's size. Refuses an output with more channels.
  bool Resize(RgbBuffer* out);
  bool Rotate(int angle, RgbBuffer* out);
  bool FlipHorizontally(RgbBuffer* out);
  bool FlipVertically(RgbBuffer* out);
  // Luma and chroma (from the top-left pixel of each 2 x 2 block).
  bool Convert(YuvBuffer* out);
  bool Convert(GrayBuffer* out);

  int width() const { return buffer_.get()->dim[0].extent; }
  int height() const { return buffer_.get()->dim[1].extent; }
  int channels() const { return buffer_.get()->dim[2].extent; }
  int row_stride() const { return buffer_.get()->dim[1].stride; }
  unsigned char* data() const { return buffer_.get()->host; }
  const halide_buffer_t& buffer() const { return *buffer_.get(); }

 private:
  friend class YuvBuffer;

  RgbBuffer();
  bool HasPixelsWith(const halide_buffer_t* other) const;

  std::unique_ptr<unsigned char[]> owned_data_;
  internal::Descriptor<3> buffer_;
};

}  // namespace brambeth_vision::image

#endif  // FRAME_BUFFER_RGB_BUFFER_H_
