// Per-plane pixel loops behind the geometric image kernels. They assume the
// kernel's argument checks have passed: every coordinate they touch lies in
// the planes, and source and destination do not overlap.

#ifndef FRAME_BUFFER_PLANE_OPS_H_
#define FRAME_BUFFER_PLANE_OPS_H_

#include <cstddef>
#include <cstdint>

#include "HalideRuntime.h"
#include "frame_buffer/kernel_checker.h"

namespace brambeth_vision::image::internal {

// One 8-bit plane: pixel (x, y) is at host + x * xstride + y * ystride.
struct Plane {
  uint8_t* host;
  int32_t width;
  int32_t height;
  ptrdiff_t xstride;
  ptrdiff_t ystride;
};

// Dimensions 0 and 1 of `b`, at channel `channel` of dimension 2 if present.
Plane PlaneOf(const halide_buffer_t* b, int channel = 0);

// Rounded (a * (255 - w) + b * w) / 255 for 8-bit a, b and weight w.
inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t t = a * (255 - w) + b * w + 128;
  return (t + (t >> 8)) >> 8;
}

// The 8-bit weight of the fraction of a 16.16 position: (p & 0xFFFF) / 257.
inline uint32_t Weight8(int32_t position) {
  return ((static_cast<uint32_t>(position) & 0xFFFF) * 65281u) >> 24;
}

// position = index * step in 32-bit arithmetic, wrapping rather than
// overflowing for steps the kernels do not promise to support.
inline int32_t FixedPosition(int32_t index, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(index) * static_cast<uint32_t>(step));
}

// Bilinear resize in 16.16 fixed point, anchored at the top-left pixel.
void ResizePlane(const Plane& src, const Plane& dst, int32_t step_x, int32_t step_y);

// 0, 90, 180 or 270 degrees; any other angle copies like 0. dst receives
// the part of the rotated source that touches its top-left corner.
void RotatePlane(const Plane& src, const Plane& dst, int32_t angle);

// Mirror left to right, or upside down; dst has the source's size.
void FlipPlane(const Plane& src, const Plane& dst, bool vertical);

// Interleaved pixels: channel c of pixel (x, y) is at
// host + x * channels + y * row_stride + c.
struct Pixels {
  uint8_t* host;
  int32_t width;
  int32_t height;
  int32_t channels;
  ptrdiff_t row_stride;
};

// A 3-dimensional descriptor whose x stride is its channel extent and whose
// channel stride is 1.
Pixels PixelsOf(const halide_buffer_t* b);

// The plane operations on whole pixels. Resize gives output channel c the
// interpolated source channel min(c, S - 1); rotate copies the first
// dst.channels channels of each source pixel; flip needs equal channels.
void ResizePixels(const Pixels& src, const Pixels& dst, int32_t step_x, int32_t step_y);
void RotatePixels(const Pixels& src, const Pixels& dst, int32_t angle);
void FlipPixels(const Pixels& src, const Pixels& dst, bool vertical);

// Footprint helpers shared by kernels that transform planes.
// Columns (or rows) read by a resize of `dst_extent` pixels at `step` from a
// source of `src_extent`: 0 to min(((dst - 1) * step >> 16) + 1, src - 1),
// never empty while the output is not.
Interval ResizeReadInterval(int32_t dst_extent, int32_t src_extent, int32_t step);
// Columns and rows of the source read by RotatePlane.
void RotateReadIntervals(int32_t angle, int32_t src_w, int32_t src_h, int32_t dst_w,
                         int32_t dst_h, Interval* columns, Interval* rows);

}  // namespace brambeth_vision::image::internal

#endif  // FRAME_BUFFER_PLANE_OPS_H_
