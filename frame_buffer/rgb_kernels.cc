// RGB geometric kernels: flip, rotate and resize of interleaved pixels.

#include <algorithm>
#include <initializer_list>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_checker.h"
#include "frame_buffer/plane_ops.h"

namespace brambeth_vision::image::internal {
namespace {

// Every RGB kernel: src_rgb, one scalar (two for resize), dst_rgb.
constexpr int kSrc = 0;

// ---- rgb_flip_halide(src_rgb, flip_vertical, dst_rgb)
enum { kFlipVertical = 1, kFlipDst };

// Position in this table is the argument's index, so the order must agree with kSrc and the enum,
// which also index the buffers and scalars of a KernelCall.
constexpr KernelArg kFlipArgs[] = {InputBuffer("src_rgb", 3), BoolScalar("flip_vertical"),
                                   OutputBuffer("dst_rgb", 3)};

// Pixels must be tightly interleaved, because PixelsOf takes the channel extent as the x stride.
// The row stride is left free, so padded rows are accepted. The extent rules force the output to
// the source's exact size and channel count.
constexpr Constraint kFlipConstraints[] = {
    Equals(StrideOf(kFlipDst, 0), ExtentOf(kFlipDst, 2)),
    Equals(MinOf(kFlipDst, 0), 0),
    Equals(ExtentOf(kFlipDst, 0), ExtentOf(kSrc, 0)),
    Equals(MinOf(kFlipDst, 1), 0),
    Equals(ExtentOf(kFlipDst, 1), ExtentOf(kSrc, 1)),
    Equals(StrideOf(kFlipDst, 2), 1),
    Equals(MinOf(kFlipDst, 2), 0),
    Equals(ExtentOf(kFlipDst, 2), ExtentOf(kSrc, 2)),
    Equals(StrideOf(kSrc, 0), ExtentOf(kSrc, 2)),
    Equals(StrideOf(kSrc, 2), 1)};

// Both buffers are given the source's extents as inclusive ranges, so a source 4 wide needs
// columns 0 to 3 of each. An output 3 wide fails this bounds requirement, while one 5 wide covers
// it and is refused by the extent constraint instead.
void FlipFootprint(const KernelCall& c, Footprint* f) {
  for (int arg : {kSrc, static_cast<int>(kFlipDst)}) {
    for (int d = 0; d < 3; ++d) f->dim[arg][d] = {0, int64_t{c.extent(kSrc, d)} - 1};
  }
}

constexpr KernelDef kFlipDef =
    MakeKernelDef("rgb_flip_halide", kFlipArgs, kFlipConstraints, FlipFootprint);

// ---- rgb_rotate_halide(src_rgb, rotation_angle, dst_rgb)
enum { kRotateAngle = 1, kRotateDst };

constexpr KernelArg kRotateArgs[] = {InputBuffer("src_rgb", 3), IntScalar("rotation_angle"),
                                     OutputBuffer("dst_rgb", 3)};

// Nothing ties the output's extents to the source's, so a smaller output or one without alpha is
// allowed. Whether the source is large enough is left to the footprint.
constexpr Constraint kRotateConstraints[] = {
    Equals(StrideOf(kRotateDst, 0), ExtentOf(kRotateDst, 2)),
    Equals(StrideOf(kRotateDst, 2), 1),
    Equals(StrideOf(kSrc, 0), ExtentOf(kSrc, 2)),
    Equals(MinOf(kSrc, 0), 0),
    Equals(MinOf(kSrc, 1), 0),
    Equals(StrideOf(kSrc, 2), 1),
    Equals(MinOf(kSrc, 2), 0)};

// The output's size drives what is read. An output with no columns gives {0, -1}, an empty range.
void RotateFootprint(const KernelCall& c, Footprint* f) {
  const int64_t w = c.extent(kRotateDst, 0), h = c.extent(kRotateDst, 1);
  const int64_t k = c.extent(kRotateDst, 2);
  f->dim[kRotateDst][0] = {0, w - 1};
  f->dim[kRotateDst][1] = {0, h - 1};
  f->dim[kRotateDst][2] = {0, k - 1};
  // For a 4 x 3 source at 90 degrees, output (x, y) reads source (3 - y, x). A 3 x 4 output
  // therefore needs columns 0 to 3 and rows 0 to 2, which just fit.
  RotateReadIntervals(c.i32(kRotateAngle), c.extent(kSrc, 0), c.extent(kSrc, 1), w, h,
                      &f->dim[kSrc][0], &f->dim[kSrc][1]);
  // Rotation copies channels one for one, so the source needs at least as many as the output: RGBA
  // to RGB drops alpha, and RGB to RGBA fails the check.
  f->dim[kSrc][2] = {0, k - 1};
}

constexpr KernelDef kRotateDef =
    MakeKernelDef("rgb_rotate_halide", kRotateArgs, kRotateConstraints, RotateFootprint);

// ---- rgb_resize_halide(src_rgb, scale_x, scale_y, dst_rgb)
enum { kScaleX = 1, kScaleY, kResizeDst };

constexpr KernelArg kResizeArgs[] = {InputBuffer("src_rgb", 3), ScaleScalar("scale_x"),
                                     ScaleScalar("scale_y"), OutputBuffer("dst_rgb", 3)};

// Output extents are free here too, since the scales are separate arguments and need not match the
// ratio of the sizes.
constexpr Constraint kResizeConstraints[] = {
    Equals(StrideOf(kResizeDst, 0), ExtentOf(kResizeDst, 2)),
    Equals(MinOf(kResizeDst, 0), 0),
    Equals(StrideOf(kResizeDst, 2), 1),
    Equals(StrideOf(kSrc, 0), ExtentOf(kSrc, 2)),
    Equals(MinOf(kSrc, 0), 0),
    Equals(MinOf(kSrc, 1), 0),
    Equals(StrideOf(kSrc, 2), 1),
    Equals(MinOf(kSrc, 2), 0)};

void ResizeFootprint(const KernelCall& c, Footprint* f) {
  const int64_t w = c.extent(kResizeDst, 0), h = c.extent(kResizeDst, 1);
  const int64_t k = c.extent(kResizeDst, 2);
  f->dim[kResizeDst][0] = {0, w - 1};
  f->dim[kResizeDst][1] = {0, h - 1};
  f->dim[kResizeDst][2] = {0, k - 1};
  // The step must come from the same conversion that the kernel passes to ResizePixels, or the
  // checked range would differ from the one read. Four outputs at scale 0.5 have step 32768; the
  // last starts at column 98304 >> 16 = 1, and its right neighbour 2 is clamped to 1 in a source 2
  // wide, giving {0, 1}.
  f->dim[kSrc][0] = ResizeReadInterval(w, c.extent(kSrc, 0), FixedPointStep(c.f32(kScaleX)));
  f->dim[kSrc][1] = ResizeReadInterval(h, c.extent(kSrc, 1), FixedPointStep(c.f32(kScaleY)));
  // Output channels beyond the source's repeat its last channel.
  const int64_t last_channel = std::min<int64_t>(k - 1, c.extent(kSrc, 2) - 1);
  // Three source channels into four give {0, 2}. The inner max keeps the range non-empty when the
  // output has channels but the source has none, so such a source cannot meet it.
  f->dim[kSrc][2] = k > 0 ? Interval{0, std::max<int64_t>(0, last_channel)} : Interval{0, -1};
}

constexpr KernelDef kResizeDef =
    MakeKernelDef("rgb_resize_halide", kResizeArgs, kResizeConstraints, ResizeFootprint);

}  // namespace
}  // namespace brambeth_vision::image::internal

using namespace brambeth_vision::image::internal;  // NOLINT: kernel entry points are global

int rgb_flip_halide(halide_buffer_t* src_rgb, bool flip_vertical, halide_buffer_t* dst_rgb) {
  KernelCall call;
  call.buffers[kSrc] = src_rgb;
  call.scalars[kFlipVertical].u.b = flip_vertical;
  call.buffers[kFlipDst] = dst_rgb;
  int result;
  // ShouldCompute supplies the return value whether or not the pixels are processed. The loops do
  // no checking of their own, so they must stay behind this condition.
  if (ShouldCompute(CheckKernelCall(kFlipDef, call), &result)) {
    FlipPixels(PixelsOf(src_rgb), PixelsOf(dst_rgb), flip_vertical);
  }
  return result;
}

// Unpacks the argument array by the kernel's table and forwards to the typed entry point, so both
// ways of calling share the same checks.
int rgb_flip_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kFlipDef, args, &c)) return halide_error_code_generic_error;
  return rgb_flip_halide(c.buffers[kSrc], c.flag(kFlipVertical), c.buffers[kFlipDst]);
}

const halide_filter_metadata_t* rgb_flip_halide_metadata() {
  // A function-local static is built once, on the first call, even if threads race, and the
  // returned pointer refers to that shared object.
  static const KernelMetadata metadata(kFlipDef);
  return metadata.get();
}

int rgb_rotate_halide(halide_buffer_t* src_rgb, int rotation_angle, halide_buffer_t* dst_rgb) {
  KernelCall call;
  call.buffers[kSrc] = src_rgb;
  call.scalars[kRotateAngle].u.i32 = rotation_angle;
  call.buffers[kRotateDst] = dst_rgb;
  int result;
  // Angles other than the four right-angle turns are not rejected for their value; RotatePixels
  // copies for them as for 0, provided the footprint fits.
  if (ShouldCompute(CheckKernelCall(kRotateDef, call), &result)) {
    RotatePixels(PixelsOf(src_rgb), PixelsOf(dst_rgb), rotation_angle);
  }
  return result;
}

int rgb_rotate_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kRotateDef, args, &c)) return halide_error_code_generic_error;
  return rgb_rotate_halide(c.buffers[kSrc], c.i32(kRotateAngle), c.buffers[kRotateDst]);
}

const halide_filter_metadata_t* rgb_rotate_halide_metadata() {
  static const KernelMetadata metadata(kRotateDef);
  return metadata.get();
}

int rgb_resize_halide(halide_buffer_t* src_rgb, float scale_x, float scale_y,
                      halide_buffer_t* dst_rgb) {
  KernelCall call;
  call.buffers[kSrc] = src_rgb;
  call.scalars[kScaleX].u.f32 = scale_x;
  call.scalars[kScaleY].u.f32 = scale_y;
  call.buffers[kResizeDst] = dst_rgb;
  int result;
  // The scales are checked as floats before the pixel loop gets its steps: values below 0 or above
  // 1024 return an error, and both limits themselves are accepted.
  if (ShouldCompute(CheckKernelCall(kResizeDef, call), &result)) {
    ResizePixels(PixelsOf(src_rgb), PixelsOf(dst_rgb), FixedPointStep(scale_x),
                 FixedPointStep(scale_y));
  }
  return result;
}

int rgb_resize_halide_argv(void** args) {
  KernelCall c;
  // The scalars are read back as the types declared in kResizeArgs; c.f32 must therefore go with
  // the two ScaleScalar entries.
  if (!ReadArgv(kResizeDef, args, &c)) return halide_error_code_generic_error;
  return rgb_resize_halide(c.buffers[kSrc], c.f32(kScaleX), c.f32(kScaleY),
                           c.buffers[kResizeDst]);
}

const halide_filter_metadata_t* rgb_resize_halide_metadata() {
  static const KernelMetadata metadata(kResizeDef);
  return metadata.get();
}
