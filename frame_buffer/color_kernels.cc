// Colour conversion between interleaved RGB(A), grey and YUV 4:2:0, in
// full-range fixed point (luma weights 19595, 38469, 7471 out of 65535;
// chroma offset 128).

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_checker.h"
#include "frame_buffer/plane_ops.h"
#include "frame_buffer/simd_rows.h"

namespace brambeth_vision::image::internal {
namespace {

// Rounds up, so an odd luma size still gets a chroma sample for its last column or row: 5 gives 3,
// 4 gives 2. The 1LL widens the sum, so the largest int32_t does not overflow.
int32_t Half(int32_t luma_extent) { return static_cast<int32_t>((luma_extent + 1LL) / 2); }

inline uint8_t ClampByte16(int v) {
  return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

// A non-zero S makes the pixel step a compile-time constant. Just the first three bytes of each
// pixel are read, so alpha has no effect on the result. The loops run over the size of `out`,
// which `rgb` must cover.
template <int S>  // source channels; 0: runtime `channels`
void RgbToLuma(const Pixels& rgb, const Plane& out, int32_t channels) {
  const int32_t s = S > 0 ? S : channels;
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* __restrict p = rgb.host + y * rgb.row_stride;
    uint8_t* __restrict q = out.host + y * out.ystride;
    for (int32_t x = 0; x < out.width; ++x) {
      q[x] = Luma(p[x * s], p[x * s + 1], p[x * s + 2]);
    }
  }
}

// Active row kernels take any channel count and are called once per row, so either side may have
// its own row stride. Without them, the usual counts 3 and 4 get a fixed step and the rest use the
// runtime one.
void RgbToLumaAnyChannels(const Pixels& rgb, const Plane& out) {
  if (const RowKernels* rows = ActiveRowKernels()) {
    for (int32_t y = 0; y < out.height; ++y) {
      rows->rgb_to_luma(rgb.host + y * rgb.row_stride, rgb.channels, out.host + y * out.ystride,
                        out.width);
    }
    return;
  }
  switch (rgb.channels) {
    case 3:
      return RgbToLuma<3>(rgb, out, 3);
    case 4:
      return RgbToLuma<4>(rgb, out, 4);
    default:
      return RgbToLuma<0>(rgb, out, rgb.channels);
  }
}

// Output channels K (0: runtime k). Each row is done in runs: the chroma
// terms of every pixel first (one computation per chroma sample), then the
// sums and clamps in 16-bit lanes, then the interleaved stores.
template <int K>
void YuvToRgb(const Plane& luma, const halide_buffer_t* uv, bool halve, const Pixels& out) {
  // Bounds the stack arrays below. It must stay even: with full-size output two pixels share a
  // chroma sample, and an odd run length would start a run in the middle of a pair.
  constexpr int32_t kRun = 256;
  const int32_t k = K > 0 ? K : out.channels;
  const ptrdiff_t ux = uv->dim[0].stride, uy = uv->dim[1].stride, uc = uv->dim[2].stride;
  // With `halve`, output pixel (x, y) takes luma (2x, 2y) and its own chroma sample (x, y).
  // Otherwise it takes luma (x, y) and chroma (x >> 1, y >> 1).
  const int shift = halve ? 0 : 1;
  const int32_t luma_step = halve ? 2 : 1;
  int32_t cv[kRun], cu[kRun];
  int16_t rc[kRun], gc[kRun], bc[kRun];
  int16_t rp[kRun + 1], gp[kRun + 1], bp[kRun + 1];
  int16_t yv[kRun];
  uint8_t r[kRun], g[kRun], b[kRun];
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* lrow = luma.host + static_cast<ptrdiff_t>(y * luma_step) * luma.ystride;
    const uint8_t* crow = uv->host + (y >> shift) * uy;
    uint8_t* row = out.host + y * out.row_stride;
    for (int32_t x0 = 0; x0 < out.width; x0 += kRun) {
      const int32_t n = std::min(kRun, out.width - x0);
      // Chroma samples of the run (x0 is even, so pixel pairs align).
      const int32_t c0 = x0 >> shift;
      // Counts the samples touched by the run, including a half-used last one: 5 pixels from x0 =
      // 256 give c0 = 128 and m = 130 - 128 + 1 = 3.
      const int32_t m = ((x0 + n - 1) >> shift) - c0 + 1;
      for (int32_t i = 0; i < m; ++i) {
        // V is component 0 and U lies `uc` bytes after it, so the strides alone decide whether the
        // two are interleaved or in separate planes.
        cv[i] = crow[(c0 + i) * ux];
        cu[i] = crow[(c0 + i) * ux + uc];
      }
      for (int32_t i = 0; i < m; ++i) {
        // Each constant subtracted is 128 times the coefficients before it, so neutral chroma
        // gives a term of 0. The shift floors: V = 127 gives -91881 >> 16 = -2, not -1. No term
        // exceeds 227 in magnitude, so int16_t holds them.
        rc[i] = static_cast<int16_t>((91881 * cv[i] - 11760768) >> 16);
        gc[i] = static_cast<int16_t>((46802 * cv[i] + 22544 * cu[i] - 8876288) >> 16);
        bc[i] = static_cast<int16_t>((116130 * cu[i] - 14864640) >> 16);
      }
      const int16_t* r_term = rc;
      const int16_t* g_term = gc;
      const int16_t* b_term = bc;
      // Spreads each term over its two pixels so the sums below can index by pixel. An odd run
      // fills one entry more than it uses: n = 5 gives m = 3 and six entries.
      if (!halve) {
        for (int32_t i = 0; i < m; ++i) {
          rp[2 * i] = rp[2 * i + 1] = rc[i];
          gp[2 * i] = gp[2 * i + 1] = gc[i];
          bp[2 * i] = bp[2 * i + 1] = bc[i];
        }
        r_term = rp;
        g_term = gp;
        b_term = bp;
      }
      for (int32_t i = 0; i < n; ++i) yv[i] = lrow[(x0 + i) * luma_step];
      for (int32_t i = 0; i < n; ++i) {
        // Sums can leave the byte range on both sides, so they are clamped before narrowing.
        // Green's term is subtracted: luma 0 with U = 128, V = 255 gives 0 - 90, stored as 0.
        r[i] = ClampByte16(yv[i] + r_term[i]);
        g[i] = ClampByte16(yv[i] - g_term[i]);
        b[i] = ClampByte16(yv[i] + b_term[i]);
      }
      uint8_t* __restrict q = row + static_cast<ptrdiff_t>(x0) * k;
      if constexpr (K == 3 || K == 4) {
        // Whole pixels as 32-bit words; with three channels each word's top
        // byte is overwritten by the next pixel, so the last one is stored
        // bytewise.
        const int32_t words = K == 4 ? n : n - 1;
        for (int32_t i = 0; i < words; ++i) {
          // Red is in the low byte, so on a little-endian target the copy lays the bytes down as
          // R, G, B and then alpha 255 or the spare byte.
          const uint32_t word = r[i] | (g[i] << 8) | (b[i] << 16) | (K == 4 ? 0xFF000000u : 0u);
          std::memcpy(q + i * K, &word, 4);
        }
        if (K == 3 && n > 0) {
          q[(n - 1) * 3] = r[n - 1];
          q[(n - 1) * 3 + 1] = g[n - 1];
          q[(n - 1) * 3 + 2] = b[n - 1];
        }
        continue;
      }
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* px = q + i * k;
        // Handles the remaining channel counts. One channel keeps red alone, two keep red and
        // green, and those past the third are set to 255.
        if (k > 0) px[0] = r[i];
        if (k > 1) px[1] = g[i];
        if (k > 2) px[2] = b[i];
        for (int32_t extra = 3; extra < k; ++extra) px[extra] = 255;
      }
    }
  }
}

// ---- rgb_gray_halide(rgb, convert)
enum { kGrayRgb, kGrayOut };

// The order must match the enum above, whose values index both this table and the buffers of a
// KernelCall.
constexpr KernelArg kGrayArgs[] = {InputBuffer("rgb", 3), OutputBuffer("convert", 2)};

// Demands interleaved pixels: channels one byte apart and a pixel step equal to the channel count.
// The pixel loops rely on this, as they step by the channel count and not by a stride from the
// descriptor.
constexpr Constraint kGrayConstraints[] = {
    Equals(StrideOf(kGrayOut, 0), 1),       Equals(StrideOf(kGrayRgb, 0), ExtentOf(kGrayRgb, 2)),
    Equals(MinOf(kGrayRgb, 0), 0),          Equals(MinOf(kGrayRgb, 1), 0),
    Equals(StrideOf(kGrayRgb, 2), 1),       Equals(MinOf(kGrayRgb, 2), 0)};

// The output size decides which region is touched, with inclusive bounds: a width of 5 gives {0,
// 4}. Asking for channels 0 to 2 is what refuses an input with fewer than three channels.
void GrayFootprint(const KernelCall& c, Footprint* f) {
  const int64_t w = c.extent(kGrayOut, 0), h = c.extent(kGrayOut, 1);
  f->dim[kGrayOut][0] = f->dim[kGrayRgb][0] = {0, w - 1};
  f->dim[kGrayOut][1] = f->dim[kGrayRgb][1] = {0, h - 1};
  f->dim[kGrayRgb][2] = {0, 2};
}

constexpr KernelDef kGrayDef =
    MakeKernelDef("rgb_gray_halide", kGrayArgs, kGrayConstraints, GrayFootprint);

// ---- rgb_yuv_halide(rgb, dst_y, dst_uv)
enum { kToYuvRgb, kToYuvY, kToYuvUV };

constexpr KernelArg kToYuvArgs[] = {InputBuffer("rgb", 3), OutputBuffer("dst_y", 2),
                                    OutputBuffer("dst_uv", 3, 2)};

// The chroma extents must be exactly half the luma extents, rounded up, with two components. The
// chroma loop takes its size from dst_uv, so this is what keeps its doubled coordinates inside the
// image.
constexpr Constraint kToYuvConstraints[] = {
    Equals(MinOf(kToYuvUV, 0), 0),
    EqualsHalfOf(ExtentOf(kToYuvUV, 0), ExtentOf(kToYuvY, 0)),
    Equals(MinOf(kToYuvUV, 1), 0),
    EqualsHalfOf(ExtentOf(kToYuvUV, 1), ExtentOf(kToYuvY, 1)),
    Equals(MinOf(kToYuvUV, 2), 0),
    Equals(ExtentOf(kToYuvUV, 2), 2),
    Equals(StrideOf(kToYuvY, 0), 1),
    Equals(StrideOf(kToYuvRgb, 0), ExtentOf(kToYuvRgb, 2)),
    Equals(MinOf(kToYuvRgb, 0), 0),
    Equals(MinOf(kToYuvRgb, 1), 0),
    Equals(StrideOf(kToYuvRgb, 2), 1),
    Equals(MinOf(kToYuvRgb, 2), 0)};

// The extents of dst_y set the region for all three buffers. For 5 x 3 luma the chroma range is
// {0, 2} by {0, 1}.
void ToYuvFootprint(const KernelCall& c, Footprint* f) {
  const int64_t w = c.extent(kToYuvY, 0), h = c.extent(kToYuvY, 1);
  f->dim[kToYuvY][0] = f->dim[kToYuvRgb][0] = {0, w - 1};
  f->dim[kToYuvY][1] = f->dim[kToYuvRgb][1] = {0, h - 1};
  f->dim[kToYuvRgb][2] = {0, 2};
  f->dim[kToYuvUV][0] = {0, Half(w) - 1};
  f->dim[kToYuvUV][1] = {0, Half(h) - 1};
  f->dim[kToYuvUV][2] = {0, 1};
}

constexpr KernelDef kToYuvDef =
    MakeKernelDef("rgb_yuv_halide", kToYuvArgs, kToYuvConstraints, ToYuvFootprint);

// ---- yuv_rgb_halide(src_y, src_uv, halve, rgb)
enum { kToRgbY, kToRgbUV, kToRgbHalve, kToRgbOut };

// Buffers and scalars share one numbering. `halve` takes position 2, so the output buffer is at 3.
constexpr KernelArg kToRgbArgs[] = {InputBuffer("src_y", 2), InputBuffer("src_uv", 3, 2),
                                    BoolScalar("halve"), OutputBuffer("rgb", 3)};

// Chroma size is tied to src_y and not to the output, so these rules are the same with and without
// `halve`. Whether the sources are large enough for the output is left to the footprint.
constexpr Constraint kToRgbConstraints[] = {
    Equals(StrideOf(kToRgbOut, 0), ExtentOf(kToRgbOut, 2)),
    Equals(MinOf(kToRgbOut, 0), 0),
    Equals(StrideOf(kToRgbOut, 2), 1),
    Equals(MinOf(kToRgbUV, 0), 0),
    EqualsHalfOf(ExtentOf(kToRgbUV, 0), ExtentOf(kToRgbY, 0)),
    Equals(MinOf(kToRgbUV, 1), 0),
    EqualsHalfOf(ExtentOf(kToRgbUV, 1), ExtentOf(kToRgbY, 1)),
    Equals(MinOf(kToRgbUV, 2), 0),
    Equals(ExtentOf(kToRgbUV, 2), 2),
    Equals(StrideOf(kToRgbY, 0), 1),
    Equals(MinOf(kToRgbY, 0), 0),
    Equals(MinOf(kToRgbY, 1), 0)};

void ToRgbFootprint(const KernelCall& c, Footprint* f) {
  const int64_t w = c.extent(kToRgbOut, 0), h = c.extent(kToRgbOut, 1);
  const int64_t k = c.extent(kToRgbOut, 2);
  // Three- and four-channel outputs are computed in blocks of 16 pixels,
  // the last block ending at the last column: narrower outputs are refused.
  const bool blocked = k == 3 || k == 4;
  // A width of 15 gives a lower bound of -1, a column that an output starting at 0 does not have,
  // so the check fails. From 16 on the bound is 0.
  f->dim[kToRgbOut][0] = {blocked && w < 16 ? w - 16 : 0, w - 1};
  f->dim[kToRgbOut][1] = {0, h - 1};
  f->dim[kToRgbOut][2] = {0, k - 1};
  if (c.flag(kToRgbHalve)) {
    // The last output column w - 1 reads luma column 2 * (w - 1), so an odd luma width is enough:
    // 17 output columns need 33 luma columns, not 34.
    f->dim[kToRgbY][0] = {0, 2 * w - 2};
    f->dim[kToRgbY][1] = {0, 2 * h - 2};
    f->dim[kToRgbUV][0] = {0, w - 1};
    f->dim[kToRgbUV][1] = {0, h - 1};
  } else {
    f->dim[kToRgbY][0] = {0, w - 1};
    f->dim[kToRgbY][1] = {0, h - 1};
    // The last pixel's own sample: a width of 15 needs chroma columns 0 to 7.
    f->dim[kToRgbUV][0] = {0, (w - 1) >> 1};
    f->dim[kToRgbUV][1] = {0, (h - 1) >> 1};
  }
  f->dim[kToRgbUV][2] = {0, 1};
}

constexpr KernelDef kToRgbDef =
    MakeKernelDef("yuv_rgb_halide", kToRgbArgs, kToRgbConstraints, ToRgbFootprint);

}  // namespace
}  // namespace brambeth_vision::image::internal

using namespace brambeth_vision::image::internal;  // NOLINT: kernel entry points are global

int rgb_gray_halide(halide_buffer_t* rgb, halide_buffer_t* convert) {
  KernelCall call;
  call.buffers[kGrayRgb] = rgb;
  call.buffers[kGrayOut] = convert;
  int result;
  // Pixels are touched only after the descriptors pass the check. `result` has no initial value
  // and is set through ShouldCompute, so that call must come before the return.
  if (ShouldCompute(CheckKernelCall(kGrayDef, call), &result)) {
    RgbToLumaAnyChannels(PixelsOf(rgb), PlaneOf(convert));
  }
  return result;
}

// Unpacks the argument array by the kernel's definition and forwards to the typed entry point,
// which does the descriptor checks.
int rgb_gray_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kGrayDef, args, &c)) return halide_error_code_generic_error;
  return rgb_gray_halide(c.buffers[kGrayRgb], c.buffers[kGrayOut]);
}

// Built on the first call and kept for the life of the program. C++ makes the initialisation of a
// local static thread-safe.
const halide_filter_metadata_t* rgb_gray_halide_metadata() {
  static const KernelMetadata metadata(kGrayDef);
  return metadata.get();
}

int rgb_yuv_halide(halide_buffer_t* rgb, halide_buffer_t* dst_y, halide_buffer_t* dst_uv) {
  KernelCall call;
  call.buffers[kToYuvRgb] = rgb;
  call.buffers[kToYuvY] = dst_y;
  call.buffers[kToYuvUV] = dst_uv;
  int result;
  if (ShouldCompute(CheckKernelCall(kToYuvDef, call), &result)) {
    const Pixels src = PixelsOf(rgb);
    RgbToLumaAnyChannels(src, PlaneOf(dst_y));
    // Chroma from the top-left pixel of each 2 x 2 block.
    const ptrdiff_t ux = dst_uv->dim[0].stride, uy = dst_uv->dim[1].stride;
    const ptrdiff_t uc = dst_uv->dim[2].stride;
    const int32_t cw = dst_uv->dim[0].extent, ch = dst_uv->dim[1].extent;
    const RowKernels* rows = ActiveRowKernels();
    // `rows` does not change between the two loops, so exactly one of them can run. Both read
    // source row 2 * cy, which for an odd height ends on the last row: height 5 gives ch = 3 and
    // rows 0, 2 and 4.
    for (int32_t cy = 0; rows != nullptr && cy < ch; ++cy) {
      rows->rgb_to_chroma(src.host + (2 * cy) * src.row_stride, src.channels,
                          dst_uv->host + cy * uy, dst_uv->host + cy * uy + uc, ux, cw);
    }
    for (int32_t cy = 0; rows == nullptr && cy < ch; ++cy) {
      const uint8_t* row = src.host + (2 * cy) * src.row_stride;
      uint8_t* out = dst_uv->host + cy * uy;
      for (int32_t cx = 0; cx < cw; ++cx) {
        const uint8_t* p = row + (2 * cx) * src.channels;
        const int32_t r = p[0], g = p[1], b = p[2];
        // V is written first, then U. In each formula the two subtracted weights add up to 32767,
        // one less than the 32768 of the main colour, so a grey of value v leaves just v as the
        // argument.
        out[cx * ux] = Chroma(32768 * r - 27459 * g - 5308 * b);
        out[cx * ux + uc] = Chroma(32768 * b - 21692 * g - 11075 * r);
      }
    }
  }
  return result;
}

int rgb_yuv_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kToYuvDef, args, &c)) return halide_error_code_generic_error;
  return rgb_yuv_halide(c.buffers[kToYuvRgb], c.buffers[kToYuvY], c.buffers[kToYuvUV]);
}

const halide_filter_metadata_t* rgb_yuv_halide_metadata() {
  static const KernelMetadata metadata(kToYuvDef);
  return metadata.get();
}

int yuv_rgb_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv, bool halve,
                   halide_buffer_t* rgb) {
  KernelCall call;
  call.buffers[kToRgbY] = src_y;
  call.buffers[kToRgbUV] = src_uv;
  call.scalars[kToRgbHalve].u.b = halve;
  call.buffers[kToRgbOut] = rgb;
  int result;
  if (ShouldCompute(CheckKernelCall(kToRgbDef, call), &result)) {
    const Pixels out = PixelsOf(rgb);
    const RowKernels* rows = ActiveRowKernels();
    // The row kernels are used just for full-size output with three or four channels. Halved
    // output and other channel counts go through YuvToRgb.
    if (rows != nullptr && !halve && (out.channels == 3 || out.channels == 4)) {
      const Plane luma = PlaneOf(src_y);
      const ptrdiff_t uy = src_uv->dim[1].stride, uc = src_uv->dim[2].stride;
      for (int32_t y = 0; y < out.height; ++y) {
        // Rows 2n and 2n + 1 share chroma row n.
        const uint8_t* chroma = src_uv->host + (y >> 1) * uy;
        rows->yuv_to_rgb(luma.host + y * luma.ystride, chroma, chroma + uc,
                         src_uv->dim[0].stride, out.host + y * out.row_stride, out.width,
                         out.channels);
      }
      return result;
    }
    switch (out.channels) {
      case 3:
        YuvToRgb<3>(PlaneOf(src_y), src_uv, halve, out);
        break;
      case 4:
        YuvToRgb<4>(PlaneOf(src_y), src_uv, halve, out);
        break;
      default:
        YuvToRgb<0>(PlaneOf(src_y), src_uv, halve, out);
        break;
    }
  }
  return result;
}

int yuv_rgb_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kToRgbDef, args, &c)) return halide_error_code_generic_error;
  return yuv_rgb_halide(c.buffers[kToRgbY], c.buffers[kToRgbUV], c.flag(kToRgbHalve),
                        c.buffers[kToRgbOut]);
}

const halide_filter_metadata_t* yuv_rgb_halide_metadata() {
  static const KernelMetadata metadata(kToRgbDef);
  return metadata.get();
}
