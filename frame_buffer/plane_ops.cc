#include "frame_buffer/plane_ops.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "frame_buffer/simd_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brambeth_vision::image::internal {
namespace {

// Destination rows and columns are walked in square tiles for the quarter
// turns, so that the strided side of the transposition stays in cache.
constexpr int32_t kTile = 32;

// Columns are prepared in chunks: tap offsets and weights for a chunk are
// computed once and reused for every output row.
constexpr int32_t kChunk = 256;

// dst[i] = src_last[-i] for i in [0, n): one row read backwards.
void ReverseRow(uint8_t* __restrict dst, const uint8_t* __restrict src_last, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, src_last - i - 7, 8);
    word = __builtin_bswap64(word);
    std::memcpy(dst + i, &word, 8);
  }
  for (; i < n; ++i) dst[i] = src_last[-i];
}

// Row y of dst = row rows - 1 - y of src, `bytes` bytes per row.
void FlipRows(const RowKernels* kernels, uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src,
              ptrdiff_t src_stride, int64_t bytes, int32_t rows) {
  if (bytes <= 0) return;
  if (kernels != nullptr) {
    kernels->flip_rows(dst, dst_stride, src, src_stride, bytes, rows);
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(dst + y * dst_stride, src + (rows - 1 - y) * src_stride,
                static_cast<size_t>(bytes));
  }
}

void ReverseRow(const RowKernels* rows, uint8_t* dst, const uint8_t* src_last, int32_t n) {
  if (rows != nullptr && n > 0) {
    rows->reverse_pixels(dst, src_last - (n - 1), n, 1);
  } else {
    ReverseRow(dst, src_last, n);
  }
}

#if defined(__SSE2__)
// Transposes the 8 x 8 block whose rows start at in[0..7] into the rows
// out[0..7]: out[k][m] = in[m][k].
inline void Transpose8x8(const uint8_t* const in[8], uint8_t* const out[8]) {
  auto load = [](const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i b0 = _mm_unpacklo_epi8(load(in[0]), load(in[1]));
  const __m128i b1 = _mm_unpacklo_epi8(load(in[2]), load(in[3]));
  const __m128i b2 = _mm_unpacklo_epi8(load(in[4]), load(in[5]));
  const __m128i b3 = _mm_unpacklo_epi8(load(in[6]), load(in[7]));
  const __m128i c0 = _mm_unpacklo_epi16(b0, b1);
  const __m128i c1 = _mm_unpackhi_epi16(b0, b1);
  const __m128i c2 = _mm_unpacklo_epi16(b2, b3);
  const __m128i c3 = _mm_unpackhi_epi16(b2, b3);
  const __m128i d[4] = {_mm_unpacklo_epi32(c0, c2), _mm_unpackhi_epi32(c0, c2),
                        _mm_unpacklo_epi32(c1, c3), _mm_unpackhi_epi32(c1, c3)};
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2 * k]), d[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2 * k + 1]), _mm_unpackhi_epi64(d[k], d[k]));
  }
}

// Quarter turns of unit-stride planes in 8 x 8 blocks; the borders that do
// not fill a block are left to the caller. Returns the block-aligned width
// and height done.
void QuarterTurnBlocks(const Plane& s, const Plane& d, int32_t angle, int32_t* done_w,
                       int32_t* done_h) {
  const int32_t w8 = d.width & ~7, h8 = d.height & ~7;
  const uint8_t* in[8];
  uint8_t* out[8];
  for (int32_t y0 = 0; y0 < h8; y0 += 8) {
    for (int32_t x0 = 0; x0 < w8; x0 += 8) {
      if (angle == 90) {
        // Source rows x0.., columns W-8-y0..; output rows in reverse.
        const uint8_t* base = s.host + (s.width - 8 - y0);
        for (int m = 0; m < 8; ++m) {
          in[m] = base + (x0 + m) * s.ystride;
          out[m] = d.host + (y0 + 7 - m) * d.ystride + x0;
        }
      } else {
        // Source rows H-1-x0 downwards, columns y0...
        const uint8_t* base = s.host + y0;
        for (int m = 0; m < 8; ++m) {
          in[m] = base + (s.height - 1 - x0 - m) * s.ystride;
          out[m] = d.host + (y0 + m) * d.ystride + x0;
        }
      }
      Transpose8x8(in, out);
    }
  }
  *done_w = w8;
  *done_h = h8;
}
#endif

// Lerp8 on 16-bit values, so that loops of it vectorise eight lanes wide.
// Nothing overflows: t <= 65153 and t + (t >> 8) <= 65407.
inline uint16_t Lerp8x16(uint16_t a, uint16_t b, uint16_t w) {
  const uint16_t t = static_cast<uint16_t>(a * (255 - w) + b * w + 128);
  return static_cast<uint16_t>(static_cast<uint16_t>(t + (t >> 8)) >> 8);
}

// One side of a resize: `pixel_stride` bytes between pixels, `channels`
// channels one byte apart (1 for a plane).
struct ResizeSide {
  uint8_t* host;
  int32_t width;
  int32_t height;
  ptrdiff_t row_stride;
  ptrdiff_t pixel_stride;
  int32_t channels;
};

// Rows are processed as runs of elements (pixel j / k, channel j % k of the
// output). kDense: output elements are adjacent bytes; otherwise the output
// is a plane (k = 1) with pixel_stride bytes between pixels. Output channel
// c reads source channel min(c, S - 1).
template <bool kDense>
void ResizeCore(const ResizeSide& s, const ResizeSide& d, int32_t step_x, int32_t step_y) {
  const int32_t k = d.channels;
  const int32_t last_channel = s.channels - 1;
  const ptrdiff_t dxs = kDense ? 1 : d.pixel_stride;
  const int32_t last_x = s.width - 1;
  const int32_t last_y = s.height - 1;
  const int64_t elements = static_cast<int64_t>(d.width) * k;
  ptrdiff_t xa[kChunk];
  ptrdiff_t xb[kChunk];
  uint16_t wx[kChunk];
  uint16_t a0[kChunk], b0[kChunk], a1[kChunk], b1[kChunk];

  for (int64_t j0 = 0; j0 < elements; j0 += kChunk) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, elements - j0));
    bool exact_columns = true;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t j = j0 + i;
      const int32_t x = static_cast<int32_t>(j / k);
      const ptrdiff_t channel = std::min(static_cast<int32_t>(j % k), last_channel);
      const int32_t p = FixedPosition(x, step_x);
      const int32_t ix = p >> 16;
      xa[i] = std::clamp(ix, 0, last_x) * s.pixel_stride + channel;
      xb[i] = std::clamp(ix + 1, 0, last_x) * s.pixel_stride + channel;
      wx[i] = static_cast<uint16_t>(Weight8(p));
      exact_columns &= wx[i] == 0;
    }
    for (int32_t y = 0; y < d.height; ++y) {
      const int32_t p = FixedPosition(y, step_y);
      const int32_t iy = p >> 16;
      const uint8_t* __restrict r0 = s.host + std::clamp(iy, 0, last_y) * s.row_stride;
      const uint8_t* __restrict r1 = s.host + std::clamp(iy + 1, 0, last_y) * s.row_stride;
      const uint32_t wy = Weight8(p);
      uint8_t* __restrict out = d.host + y * d.row_stride + j0 * dxs;
      // lerp8(a, b, 0) == a: with zero weights the taps are the results.
      if (wy == 0 && exact_columns) {
        for (int32_t i = 0; i < n; ++i) out[i * dxs] = r0[xa[i]];
        continue;
      }
      // Gather the taps, then interpolate in 16-bit lanes.
      for (int32_t i = 0; i < n; ++i) {
        a0[i] = r0[xa[i]];
        b0[i] = r0[xb[i]];
      }
      if (wy == 0) {
        for (int32_t i = 0; i < n; ++i) {
          out[i * dxs] = static_cast<uint8_t>(Lerp8x16(a0[i], b0[i], wx[i]));
        }
        continue;
      }
      for (int32_t i = 0; i < n; ++i) {
        a1[i] = r1[xa[i]];
        b1[i] = r1[xb[i]];
      }
      const uint16_t wy16 = static_cast<uint16_t>(wy);
      for (int32_t i = 0; i < n; ++i) {
        out[i * dxs] = static_cast<uint8_t>(
            Lerp8x16(Lerp8x16(a0[i], b0[i], wx[i]), Lerp8x16(a1[i], b1[i], wx[i]), wy16));
      }
    }
  }
}

// The same with the vector row loops: each source row's horizontal
// interpolation is computed once per chunk and kept while output rows use
// it, then rows are blended. The arithmetic is ResizeCore's, step by step.
template <bool kDense>
void ResizeRows(const RowKernels& rows, const ResizeSide& s, const ResizeSide& d,
                int32_t step_x, int32_t step_y) {
  const int32_t k = d.channels;
  const int32_t last_channel = s.channels - 1;
  const ptrdiff_t dxs = kDense ? 1 : d.pixel_stride;
  const int32_t last_x = s.width - 1;
  const int32_t last_y = s.height - 1;
  const int64_t elements = static_cast<int64_t>(d.width) * k;
  // ColumnTaps::kMax is a multiple of every channel count that has
  // whole-pixel paths.
  constexpr int32_t kRows = ColumnTaps::kMax;
  ColumnTaps taps;
  int32_t* const xa = taps.xa;
  int32_t* const xb = taps.xb;
  uint16_t* const wx = taps.wx;
  uint16_t cache[2][kRows];
  uint8_t blended[kRows];
  // Whole steps over pixels of as many channels as the output's.
  const int32_t whole = step_x >> 16;
  const bool pixels = s.channels == k && s.pixel_stride == k && (k == 1 || k == 3 || k == 4) &&
                      (step_x & 0xFFFF) == 0 && whole >= 1 && whole <= 4 && kRows % k == 0;
  // Bytes from a row's start to the end of its last pixel.
  const int64_t row_bytes = static_cast<int64_t>(last_x) * s.pixel_stride + s.channels;

  for (int64_t j0 = 0; j0 < elements; j0 += kRows) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(kRows, elements - j0));
    bool exact_columns = true;
    bool strided = pixels;
    int32_t pair = static_cast<int32_t>(s.pixel_stride);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t j = j0 + i;
      const int32_t x = static_cast<int32_t>(j / k);
      const int32_t channel = std::min(static_cast<int32_t>(j % k), last_channel);
      const int32_t p = FixedPosition(x, step_x);
      const int32_t ix = p >> 16;
      xa[i] = static_cast<int32_t>(std::clamp(ix, 0, last_x) * s.pixel_stride + channel);
      xb[i] = static_cast<int32_t>(std::clamp(ix + 1, 0, last_x) * s.pixel_stride + channel);
      wx[i] = static_cast<uint16_t>(Weight8(p));
      exact_columns &= wx[i] == 0;
      strided &= xa[i] == xa[0] + (i / k) * whole * k + i % k;
      if (xb[i] != xa[i] + pair) pair = 0;
    }
    taps.n = n;
    taps.pair = pair;
    // Planned for every run: a run of whole columns still interpolates
    // vertically through lerp_columns, which must not see the previous
    // run's plan.
    rows.plan_columns(&taps, row_bytes);
    int32_t cached_row[2] = {-1, -1};
    auto horizontal = [&](int32_t row, int32_t keep) -> const uint16_t* {
      for (int slot = 0; slot < 2; ++slot) {
        if (cached_row[slot] == row) return cache[slot];
      }
      const int slot = cached_row[0] == keep ? 1 : 0;
      rows.lerp_columns(s.host + row * s.row_stride, taps, cache[slot]);
      cached_row[slot] = row;
      return cache[slot];
    };
    for (int32_t y = 0; y < d.height; ++y) {
      const int32_t p = FixedPosition(y, step_y);
      const int32_t iy = p >> 16;
      const int32_t y0 = std::clamp(iy, 0, last_y);
      const int32_t y1 = std::clamp(iy + 1, 0, last_y);
      const uint32_t wy = Weight8(p);
      uint8_t* __restrict out = d.host + y * d.row_stride + j0 * dxs;
      uint8_t* target = kDense ? out : blended;
      if (wy == 0 && exact_columns) {
        // lerp8(a, b, 0) == a: with zero weights the taps are the results.
        const uint8_t* r0 = s.host + y0 * s.row_stride;
        if (strided) {
          rows.subsample(r0 + xa[0], whole, k, target, n / k);
        } else {
          for (int32_t i = 0; i < n; ++i) target[i] = r0[xa[i]];
        }
      } else if (wy == 0) {
        const uint16_t* h0 = horizontal(y0, -1);
        for (int32_t i = 0; i < n; ++i) target[i] = static_cast<uint8_t>(h0[i]);
      } else {
        const uint16_t* h0 = horizontal(y0, y1);
        const uint16_t* h1 = horizontal(y1, y0);
        rows.lerp_rows(h0, h1, static_cast<uint16_t>(wy), target, n);
      }
      if (!kDense) {
        for (int32_t i = 0; i < n; ++i) out[i * dxs] = blended[i];
      }
    }
  }
}

// Whether every tap offset of a row fits the row loops' 32-bit offsets.
bool FitsRowOffsets(const ResizeSide& s) {
  return s.pixel_stride > 0 &&
         static_cast<int64_t>(s.width) * s.pixel_stride + s.channels <= INT32_MAX;
}

template <bool kUnit>
void RotateImpl(const Plane& s, const Plane& d, int32_t angle) {
  const ptrdiff_t sxs = kUnit ? 1 : s.xstride;
  const ptrdiff_t dxs = kUnit ? 1 : d.xstride;
  const ptrdiff_t sys = s.ystride;
  switch (angle) {
    case 90:  // dst(x, y) = src(W - 1 - y, x)
    case 270: {  // dst(x, y) = src(y, H - 1 - x)
      int32_t done_w = 0, done_h = 0;
#if defined(__SSE2__)
      if (kUnit && ActiveSimdLevel() != SimdLevel::kPortable) {
        QuarterTurnBlocks(s, d, angle, &done_w, &done_h);
      }
#endif
      // What the blocks left: the right border of every row, then the
      // bottom rows, walked in tiles.
      auto pixel = [&](int32_t x, int32_t y) {
        d.host[y * d.ystride + x * dxs] = angle == 90
                                              ? s.host[(s.width - 1 - y) * sxs + x * sys]
                                              : s.host[y * sxs + (s.height - 1 - x) * sys];
      };
      for (int32_t y = 0; y < done_h; ++y) {
        for (int32_t x = done_w; x < d.width; ++x) pixel(x, y);
      }
      for (int32_t ty = done_h; ty < d.height; ty += kTile) {
        const int32_t ye = std::min(ty + kTile, d.height);
        for (int32_t tx = 0; tx < d.width; tx += kTile) {
          const int32_t xe = std::min(tx + kTile, d.width);
          for (int32_t y = ty; y < ye; ++y) {
            for (int32_t x = tx; x < xe; ++x) pixel(x, y);
          }
        }
      }
      return;
    }
    case 180: {  // dst(x, y) = src(W - 1 - x, H - 1 - y)
      const RowKernels* rows = ActiveRowKernels();
      for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* __restrict sp = s.host + (s.height - 1 - y) * sys + (s.width - 1) * sxs;
        uint8_t* __restrict dp = d.host + y * d.ystride;
        if (kUnit) {
          ReverseRow(rows, dp, sp, d.width);
        } else {
          for (int32_t x = 0; x < d.width; ++x) dp[x * dxs] = sp[-x * sxs];
        }
      }
      return;
    }
    default:  // 0 and every other angle: the top-left block, unrotated
      for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* sp = s.host + y * sys;
        uint8_t* dp = d.host + y * d.ystride;
        if (kUnit) {
          if (d.width > 0) std::memcpy(dp, sp, static_cast<size_t>(d.width));
        } else {
          for (int32_t x = 0; x < d.width; ++x) dp[x * dxs] = sp[x * sxs];
        }
      }
      return;
  }
}

template <bool kUnit>
void FlipImpl(const Plane& s, const Plane& d, bool vertical) {
  const ptrdiff_t sxs = kUnit ? 1 : s.xstride;
  const ptrdiff_t dxs = kUnit ? 1 : d.xstride;
  const RowKernels* rows = ActiveRowKernels();
  if (kUnit && vertical) {
    FlipRows(rows, d.host, d.ystride, s.host, s.ystride, s.width, s.height);
    return;
  }
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* __restrict dp = d.host + y * d.ystride;
    if (vertical) {
      const uint8_t* sp = s.host + (s.height - 1 - y) * s.ystride;
      for (int32_t x = 0; x < s.width; ++x) dp[x * dxs] = sp[x * sxs];
    } else {
      const uint8_t* __restrict sp = s.host + y * s.ystride + (s.width - 1) * sxs;
      if (kUnit) {
        ReverseRow(rows, dp, sp, s.width);
      } else {
        for (int32_t x = 0; x < s.width; ++x) dp[x * dxs] = sp[-x * sxs];
      }
    }
  }
}

// Copies the first K (or, for K = 0, d.channels) bytes of a pixel.
template <int K>
inline void CopyPixel(uint8_t* __restrict d, const uint8_t* __restrict s, int32_t k) {
  if constexpr (K > 0) {
    for (int c = 0; c < K; ++c) d[c] = s[c];
  } else {
    for (int32_t c = 0; c < k; ++c) d[c] = s[c];
  }
}

template <int K>
void RotatePixelsImpl(const Pixels& s, const Pixels& d, int32_t angle) {
  const int32_t k = K > 0 ? K : d.channels;
  const ptrdiff_t sps = s.channels;  // source pixel stride
  const ptrdiff_t sys = s.row_stride;
  const RowKernels* rows = sps == k ? ActiveRowKernels() : nullptr;
  switch (angle) {
    case 90:  // dst(x, y) = src(W - 1 - y, x)
    case 270:  // dst(x, y) = src(y, H - 1 - x)
      if (rows != nullptr && (k == 3 || k == 4)) {
        if (angle == 90) {
          rows->turn_pixels(s.host + (s.width - 1) * sps, true, sys, d.host, d.row_stride,
                            d.width, d.height, k);
        } else {
          rows->turn_pixels(s.host + (s.height - 1) * sys, false, -sys, d.host, d.row_stride,
                            d.width, d.height, k);
        }
        return;
      }
      for (int32_t ty = 0; ty < d.height; ty += kTile) {
        const int32_t ye = std::min(ty + kTile, d.height);
        for (int32_t tx = 0; tx < d.width; tx += kTile) {
          const int32_t xe = std::min(tx + kTile, d.width);
          for (int32_t y = ty; y < ye; ++y) {
            uint8_t* dp = d.host + y * d.row_stride;
            if (angle == 90) {
              const uint8_t* sp = s.host + (s.width - 1 - y) * sps;
              for (int32_t x = tx; x < xe; ++x) CopyPixel<K>(dp + x * k, sp + x * sys, k);
            } else {
              const uint8_t* sp = s.host + y * sps + (s.height - 1) * sys;
              for (int32_t x = tx; x < xe; ++x) CopyPixel<K>(dp + x * k, sp - x * sys, k);
            }
          }
        }
      }
      return;
    case 180:  // dst(x, y) = src(W - 1 - x, H - 1 - y)
      for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* sp = s.host + (s.height - 1 - y) * sys + (s.width - 1) * sps;
        uint8_t* dp = d.host + y * d.row_stride;
        if (rows != nullptr && d.width > 0) {
          rows->reverse_pixels(dp, sp - (d.width - 1) * sps, d.width, k);
          continue;
        }
        for (int32_t x = 0; x < d.width; ++x) CopyPixel<K>(dp + x * k, sp - x * sps, k);
      }
      return;
    default:  // 0 and every other angle: the top-left block, unrotated
      for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* sp = s.host + y * sys;
        uint8_t* dp = d.host + y * d.row_stride;
        if (sps == k) {
          if (d.width > 0) std::memcpy(dp, sp, static_cast<size_t>(d.width) * k);
        } else {
          for (int32_t x = 0; x < d.width; ++x) CopyPixel<K>(dp + x * k, sp + x * sps, k);
        }
      }
      return;
  }
}

template <int K>
void FlipPixelsImpl(const Pixels& s, const Pixels& d, bool vertical) {
  const int32_t k = K > 0 ? K : d.channels;
  const RowKernels* rows = ActiveRowKernels();
  if (vertical) {
    FlipRows(rows, d.host, d.row_stride, s.host, s.row_stride, static_cast<int64_t>(s.width) * k,
             s.height);
    return;
  }
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* dp = d.host + y * d.row_stride;
    if (rows != nullptr && s.width > 0) {
      rows->reverse_pixels(dp, s.host + y * s.row_stride, s.width, k);
      continue;
    }
    const uint8_t* sp = s.host + y * s.row_stride + (s.width - 1) * k;
    for (int32_t x = 0; x < s.width; ++x) CopyPixel<K>(dp + x * k, sp - x * k, k);
  }
}

bool Unit(const Plane& s, const Plane& d) { return s.xstride == 1 && d.xstride == 1; }

}  // namespace

Plane PlaneOf(const halide_buffer_t* b, int channel) {
  Plane p;
  p.host = b->host;
  p.width = b->dim[0].extent;
  p.height = b->dim[1].extent;
  p.xstride = b->dim[0].stride;
  p.ystride = b->dim[1].stride;
  if (b->dimensions > 2) p.host += static_cast<ptrdiff_t>(channel) * b->dim[2].stride;
  return p;
}

void ResizePlane(const Plane& src, const Plane& dst, int32_t step_x, int32_t step_y) {
  const ResizeSide s{src.host, src.width, src.height, src.ystride, src.xstride, 1};
  const ResizeSide d{dst.host, dst.width, dst.height, dst.ystride, dst.xstride, 1};
  if (const RowKernels* rows = ActiveRowKernels(); rows != nullptr && FitsRowOffsets(s)) {
    if (dst.xstride == 1) {
      ResizeRows<true>(*rows, s, d, step_x, step_y);
    } else {
      ResizeRows<false>(*rows, s, d, step_x, step_y);
    }
  } else if (dst.xstride == 1) {
    ResizeCore<true>(s, d, step_x, step_y);
  } else {
    ResizeCore<false>(s, d, step_x, step_y);
  }
}

void ResizePixels(const Pixels& src, const Pixels& dst, int32_t step_x, int32_t step_y) {
  const ResizeSide s{src.host, src.width, src.height, src.row_stride, src.channels,
                     src.channels};
  const ResizeSide d{dst.host, dst.width, dst.height, dst.row_stride, dst.channels,
                     dst.channels};
  if (const RowKernels* rows = ActiveRowKernels(); rows != nullptr && FitsRowOffsets(s)) {
    ResizeRows<true>(*rows, s, d, step_x, step_y);
  } else {
    ResizeCore<true>(s, d, step_x, step_y);
  }
}

void RotatePixels(const Pixels& src, const Pixels& dst, int32_t angle) {
  switch (dst.channels) {
    case 2:
      RotatePixelsImpl<2>(src, dst, angle);
      return;
    case 3:
      RotatePixelsImpl<3>(src, dst, angle);
      return;
    case 4:
      RotatePixelsImpl<4>(src, dst, angle);
      return;
    default:
      RotatePixelsImpl<0>(src, dst, angle);
      return;
  }
}

void FlipPixels(const Pixels& src, const Pixels& dst, bool vertical) {
  switch (dst.channels) {
    case 2:
      FlipPixelsImpl<2>(src, dst, vertical);
      return;
    case 3:
      FlipPixelsImpl<3>(src, dst, vertical);
      return;
    case 4:
      FlipPixelsImpl<4>(src, dst, vertical);
      return;
    default:
      FlipPixelsImpl<0>(src, dst, vertical);
      return;
  }
}

Pixels PixelsOf(const halide_buffer_t* b) {
  Pixels p;
  p.host = b->host;
  p.width = b->dim[0].extent;
  p.height = b->dim[1].extent;
  p.channels = b->dim[2].extent;
  p.row_stride = b->dim[1].stride;
  return p;
}

void RotatePlane(const Plane& src, const Plane& dst, int32_t angle) {
  if (Unit(src, dst)) {
    RotateImpl<true>(src, dst, angle);
  } else {
    RotateImpl<false>(src, dst, angle);
  }
}

void FlipPlane(const Plane& src, const Plane& dst, bool vertical) {
  if (Unit(src, dst)) {
    FlipImpl<true>(src, dst, vertical);
  } else {
    FlipImpl<false>(src, dst, vertical);
  }
}

Interval ResizeReadInterval(int32_t dst_extent, int32_t src_extent, int32_t step) {
  if (dst_extent <= 0) return {0, -1};
  const int64_t last_tap = ((static_cast<int64_t>(dst_extent) - 1) * step >> 16) + 1;
  return {0, std::max<int64_t>(0, std::min<int64_t>(last_tap, src_extent - 1))};
}

void RotateReadIntervals(int32_t angle, int32_t src_w, int32_t src_h, int32_t dst_w,
                         int32_t dst_h, Interval* columns, Interval* rows) {
  const int64_t ws = src_w, hs = src_h, wd = dst_w, hd = dst_h;
  switch (angle) {
    case 0:
      *columns = {0, wd - 1};
      *rows = {0, hd - 1};
      return;
    case 90:
      *columns = {ws - hd, ws - 1};
      *rows = {0, wd - 1};
      return;
    case 180:
      *columns = {ws - wd, ws - 1};
      *rows = {hs - hd, hs - 1};
      return;
    case 270:
      *columns = {0, hd - 1};
      *rows = {hs - wd, hs - 1};
      return;
    default: {
      // The union of the four rotations' regions.
      const int64_t m = std::max(wd, hd);
      *columns = {std::min<int64_t>(0, ws - m), std::max({ws, wd, hd}) - 1};
      *rows = {std::min<int64_t>(0, hs - m), std::max({hs, wd, hd}) - 1};
      return;
    }
  }
}

}  // namespace brambeth_vision::image::internal
