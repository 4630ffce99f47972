// Row loops of the image kernels in vector code, one table per vector
// level. The kernels pick a table at every call from ActiveSimdLevel(); the
// portable level has no table and runs the kernels' plain loops. Every
// entry gives exactly the bytes of the plain loops.

#ifndef FRAME_BUFFER_SIMD_ROWS_H_
#define FRAME_BUFFER_SIMD_ROWS_H_

#include <cstddef>
#include <cstdint>

#include "frame_buffer/kernel_dispatch.h"

namespace brambeth_vision::image::internal {

// Luma of one RGB pixel: the 16-bit weights 19595, 38469, 7471 applied to
// channels widened by x 257, truncated. A grey pixel keeps its value.
inline uint8_t Luma(uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t t = 5035915u * r + 9886533u * g + 1920047u * b + 32768u;
  return static_cast<uint8_t>((t + (t >> 24)) >> 24);
}

// A colour difference k (V: 32768 R - 27459 G - 5308 B; U: 32768 B -
// 21692 G - 11075 R) offset to 128.
inline uint8_t Chroma(int32_t k) {
  const uint32_t t = static_cast<uint32_t>(257 * static_cast<int64_t>(k) + 2147450880LL);
  return static_cast<uint8_t>((t + (t >> 24)) >> 24);
}

// The taps of one run of resize outputs (elements), shared by every row.
// Runs of 16 outputs whose taps lie within 32 bytes get byte-shuffle masks.
struct ColumnTaps {
  static constexpr int32_t kMax = 2016;
  int32_t xa[kMax];
  int32_t xb[kMax];
  uint16_t wx[kMax];
  int32_t n = 0;
  int32_t pair = 0;    // non-zero: xb[i] == xa[i] + pair for every i
  int32_t groups = 0;  // leading runs of 16 with masks
  // Set at levels without byte shuffles: pair is 4 (or 2) and every run of
  // four (two) outputs from a multiple of 4 (2) takes the bytes of one
  // source pixel.
  bool pixels4 = false;
  bool pixels2 = false;
  // Set likewise: pair is 3 and outputs 3 j .. 3 j + 2 take the three bytes
  // of one source pixel for every 3 j below this count, whose 8-byte reads
  // from xa[3 j] stay inside the row.
  int32_t pixels3 = 0;
  int32_t base[kMax / 16];
  // The masks of run g are mask[g / 2][m] + 16 * (g % 2), m = 0 to 3: a from
  // bytes 0-15 and 16-31 after base[g], then b likewise. Two runs share a
  // 32-byte line, one per 128-bit lane.
  alignas(32) int8_t mask[kMax / 32][4][32];
};

struct RowKernels {
  // One row of YUV 4:2:0 to 3- or 4-channel pixels (alpha 255), n >= 16:
  // pixel x takes luma y[x] and the chroma sample at v + (x >> 1) * ux,
  // u + (x >> 1) * ux.
  void (*yuv_to_rgb)(const uint8_t* y, const uint8_t* v, const uint8_t* u, ptrdiff_t ux,
                     uint8_t* out, int32_t n, int32_t k);
  // Luma of n pixels of k >= 3 interleaved channels.
  void (*rgb_to_luma)(const uint8_t* rgb, int32_t k, uint8_t* out, int32_t n);
  // V and U of the pixels 0, 2, ..., 2 (cn - 1), written at i * ux.
  void (*rgb_to_chroma)(const uint8_t* rgb, int32_t k, uint8_t* v, uint8_t* u, ptrdiff_t ux,
                        int32_t cn);
  // A plane upside down: row y of dst is row rows - 1 - y of src, each
  // `bytes` bytes long; rows lie dst_stride and src_stride bytes apart.
  void (*flip_rows)(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src,
                    ptrdiff_t src_stride, int64_t bytes, int32_t rows);
  // dst pixel i = src pixel n - 1 - i, for k-byte pixels.
  void (*reverse_pixels)(uint8_t* dst, const uint8_t* src, int32_t n, int32_t k);
  // out[i] = rounded lerp of a[i], b[i] by the 8-bit weight w (see Lerp8).
  void (*lerp_rows)(const uint16_t* a, const uint16_t* b, uint16_t w, uint8_t* out, int32_t n);
  // Fills the masks of `taps` (none at levels without byte shuffles); a
  // masked run reads 32 bytes from its base, all below `row_bytes`.
  void (*plan_columns)(ColumnTaps* taps, int64_t row_bytes);
  // out[i] = lerp of row[xa[i]], row[xb[i]] by wx[i], i < taps.n.
  void (*lerp_columns)(const uint8_t* row, const ColumnTaps& taps, uint16_t* out);
  // Pixel i of out = pixel i * step of row, for k-byte pixels (k 1, 3 or 4)
  // and steps 1 to 4: a resize by a whole factor.
  void (*subsample)(const uint8_t* row, int32_t step, int32_t k, uint8_t* out, int32_t n);
  // Quarter turns of k-byte pixels (k 3 or 4): out pixel (x, y), x < w,
  // y < h, is the pixel at in + y * a + x * b, where a is k (or -k when
  // `reverse`).
  void (*turn_pixels)(const uint8_t* in, bool reverse, ptrdiff_t b, uint8_t* out,
                      ptrdiff_t out_row, int32_t w, int32_t h, int32_t k);
};

// The table of `level`, or nullptr for the portable level (or a level the
// build lacks).
const RowKernels* RowKernelsFor(SimdLevel level);
inline const RowKernels* ActiveRowKernels() { return RowKernelsFor(ActiveSimdLevel()); }

}  // namespace brambeth_vision::image::internal

#endif  // FRAME_BUFFER_SIMD_ROWS_H_
