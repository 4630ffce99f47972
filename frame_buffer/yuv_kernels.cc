// YUV 4:2:0 geometric kernels. The luma plane is transformed like a grey
// plane; each chroma channel like a grey plane of half the size (rounded
// up), with the same scalar argument.

#include <initializer_list>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_checker.h"
#include "frame_buffer/plane_ops.h"

namespace brambeth_vision::image::internal {
namespace {

// Argument positions shared by the three kernels: the scalars sit between
// the inputs and the outputs, so the outputs' positions depend on how many.
constexpr int kSrcY = 0;
constexpr int kSrcUV = 1;

// The LL literal makes the sum 64-bit, so the largest 32-bit extent does not overflow. Callers
// below pass 64-bit copies of buffer extents, which fit the 32-bit parameter.
int32_t Half(int32_t luma_extent) { return static_cast<int32_t>((luma_extent + 1LL) / 2); }

// The chroma constraints every YUV kernel starts its output list with, and
// the input ones it ends with.
#define FRAME_BUFFER_DST_UV_CONSTRAINTS(dst_y, dst_uv)                                   \
  Equals(MinOf(dst_uv, 0), 0), EqualsHalfOf(ExtentOf(dst_uv, 0), ExtentOf(dst_y, 0)),     \
      Equals(MinOf(dst_uv, 1), 0), EqualsHalfOf(ExtentOf(dst_uv, 1), ExtentOf(dst_y, 1)), \
      Equals(MinOf(dst_uv, 2), 0), Equals(ExtentOf(dst_uv, 2), 2)
// The source positions are fixed, as both inputs come first in all three kernels; only the output
// positions need macro parameters. The channel extent of 2 is what lets ForEachPlane visit
// channels 0 and 1 without looking at the descriptor.
#define FRAME_BUFFER_SRC_UV_CONSTRAINTS                                                 \
  Equals(MinOf(kSrcUV, 0), 0), EqualsHalfOf(ExtentOf(kSrcUV, 0), ExtentOf(kSrcY, 0)),   \
      Equals(MinOf(kSrcUV, 1), 0), EqualsHalfOf(ExtentOf(kSrcUV, 1), ExtentOf(kSrcY, 1)), \
      Equals(MinOf(kSrcUV, 2), 0), Equals(ExtentOf(kSrcUV, 2), 2)

// Interleaved V,U pairs: both channels of a pixel are moved together.
bool PairedChroma(const halide_buffer_t* b) {
  // Pairs are two bytes apart with U one byte after V. Pairs stored U first have a channel stride
  // of -1, so they do not match and are handled channel by channel.
  return b->dim[0].stride == 2 && b->dim[2].stride == 1;
}

// Runs `plane_op` on luma, then on chroma: on whole V,U pairs when both
// chroma planes hold them, else channel by channel.
template <typename PlaneOp, typename PixelOp>
void ForEachPlane(halide_buffer_t* src_y, halide_buffer_t* src_uv, halide_buffer_t* dst_y,
                  halide_buffer_t* dst_uv, PlaneOp plane_op, PixelOp pixel_op) {
  plane_op(PlaneOf(src_y), PlaneOf(dst_y));
  // Both sides must be paired, because a pixel operation moves V and U as one unit. A paired
  // source with a planar output, or the reverse, takes the loop below, where the strides of each
  // plane describe its layout.
  if (PairedChroma(src_uv) && PairedChroma(dst_uv)) {
    pixel_op(PixelsOf(src_uv), PixelsOf(dst_uv));
    return;
  }
  for (int c = 0; c < 2; ++c) plane_op(PlaneOf(src_uv, c), PlaneOf(dst_uv, c));
}

// Footprint of a luma plane of w x h and its chroma plane, whose size the
// luma extents give.
void PlanesFootprint(int dst_y, int dst_uv, int64_t w, int64_t h, Footprint* f) {
  // Intervals hold the first and last coordinate, both included. Luma of 5 x 3 gives {0, 4} and
  // {0, 2}, with chroma {0, 2} and {0, 1}; the channel interval {0, 1} covers V and U.
  f->dim[dst_y][0] = {0, w - 1};
  f->dim[dst_y][1] = {0, h - 1};
  f->dim[dst_uv][0] = {0, Half(w) - 1};
  f->dim[dst_uv][1] = {0, Half(h) - 1};
  f->dim[dst_uv][2] = {0, 1};
}

// ---- yuv_resize_halide(src_y, src_uv, scale_x, scale_y, dst_y, dst_uv)
enum { kScaleX = 2, kScaleY, kResizeDstY, kResizeDstUV };

// The order here must match the argument positions above: scale_x is entry 2 like kScaleX, and
// dst_uv is entry 5 like kResizeDstUV. The footprint and the entry points index the call by those
// positions.
constexpr KernelArg kResizeArgs[] = {
    InputBuffer("src_y", 2),  InputBuffer("src_uv", 3, 2), ScaleScalar("scale_x"),
    ScaleScalar("scale_y"),   OutputBuffer("dst_y", 2),    OutputBuffer("dst_uv", 3, 2)};

// Nothing ties the output extents to the source extents, since a resize may choose any; only
// chroma is tied to its own luma, on each side.
constexpr Constraint kResizeConstraints[] = {
    FRAME_BUFFER_DST_UV_CONSTRAINTS(kResizeDstY, kResizeDstUV),
    Equals(StrideOf(kResizeDstY, 0), 1),
    Equals(MinOf(kResizeDstY, 0), 0),
    FRAME_BUFFER_SRC_UV_CONSTRAINTS,
    Equals(StrideOf(kSrcY, 0), 1),
    Equals(MinOf(kSrcY, 0), 0),
    Equals(MinOf(kSrcY, 1), 0)};

void ResizeFootprint(const KernelCall& c, Footprint* f) {
  const int64_t wd = c.extent(kResizeDstY, 0), hd = c.extent(kResizeDstY, 1);
  const int64_t ws = c.extent(kSrcY, 0), hs = c.extent(kSrcY, 1);
  // The entry point derives its steps with the same function from the same scalars, so the reads
  // declared here belong to the steps that ResizePlane and ResizePixels receive.
  const int32_t step_x = FixedPointStep(c.f32(kScaleX));
  const int32_t step_y = FixedPointStep(c.f32(kScaleY));
  PlanesFootprint(kResizeDstY, kResizeDstUV, wd, hd, f);
  f->dim[kSrcY][0] = ResizeReadInterval(wd, ws, step_x);
  f->dim[kSrcY][1] = ResizeReadInterval(hd, hs, step_y);
  // Chroma sizes are halved but the step stays that of luma. Going from 5 to 3 columns, the luma
  // scale is 5/3, while chroma goes from 3 to 2 columns, whose own ratio would be 1.5. The
  // interval must follow the step really used, so a change to one needs the same change in
  // yuv_resize_halide.
  f->dim[kSrcUV][0] = ResizeReadInterval(Half(wd), Half(ws), step_x);
  f->dim[kSrcUV][1] = ResizeReadInterval(Half(hd), Half(hs), step_y);
  f->dim[kSrcUV][2] = {0, 1};
}

// One definition serves the call check, the argv reader and the metadata, so the three agree on
// argument names, kinds and order.
constexpr KernelDef kResizeDef =
    MakeKernelDef("yuv_resize_halide", kResizeArgs, kResizeConstraints, ResizeFootprint);

// ---- yuv_rotate_halide(src_y, src_uv, rotation_angle, dst_y, dst_uv)
enum { kRotateAngle = 2, kRotateDstY, kRotateDstUV };

// With a single scalar, the outputs move up to positions 3 and 4, one earlier than in the resize
// kernel.
constexpr KernelArg kRotateArgs[] = {InputBuffer("src_y", 2), InputBuffer("src_uv", 3, 2),
                                     IntScalar("rotation_angle"), OutputBuffer("dst_y", 2),
                                     OutputBuffer("dst_uv", 3, 2)};

// Output extents are not tied to the source here, because a quarter turn swaps width and height;
// the footprint works from both sizes and the angle instead.
constexpr Constraint kRotateConstraints[] = {
    FRAME_BUFFER_DST_UV_CONSTRAINTS(kRotateDstY, kRotateDstUV),
    Equals(StrideOf(kRotateDstY, 0), 1),
    FRAME_BUFFER_SRC_UV_CONSTRAINTS,
    Equals(StrideOf(kSrcY, 0), 1),
    Equals(MinOf(kSrcY, 0), 0),
    Equals(MinOf(kSrcY, 1), 0)};

void RotateFootprint(const KernelCall& c, Footprint* f) {
  const int64_t wd = c.extent(kRotateDstY, 0), hd = c.extent(kRotateDstY, 1);
  const int64_t ws = c.extent(kSrcY, 0), hs = c.extent(kSrcY, 1);
  const int32_t angle = c.i32(kRotateAngle);
  PlanesFootprint(kRotateDstY, kRotateDstUV, wd, hd, f);
  // Both source intervals are filled by one call, since after a quarter turn the source columns
  // read depend on the output rows and the other way round.
  RotateReadIntervals(angle, ws, hs, wd, hd, &f->dim[kSrcY][0], &f->dim[kSrcY][1]);
  // Chroma turns by the same angle within its own halved sizes: a 6 x 4 luma source is paired with
  // a 3 x 2 chroma source.
  RotateReadIntervals(angle, Half(ws), Half(hs), Half(wd), Half(hd), &f->dim[kSrcUV][0],
                      &f->dim[kSrcUV][1]);
  f->dim[kSrcUV][2] = {0, 1};
}

constexpr KernelDef kRotateDef =
    MakeKernelDef("yuv_rotate_halide", kRotateArgs, kRotateConstraints, RotateFootprint);

// ---- yuv_flip_halide(src_y, src_uv, flip_vertical, dst_y, dst_uv)
enum { kFlipVertical = 2, kFlipDstY, kFlipDstUV };

constexpr KernelArg kFlipArgs[] = {InputBuffer("src_y", 2), InputBuffer("src_uv", 3, 2),
                                   BoolScalar("flip_vertical"), OutputBuffer("dst_y", 2),
                                   OutputBuffer("dst_uv", 3, 2)};

// A flip keeps the size, so output luma must match source luma in both extents. The chroma sizes
// then agree without a constraint of their own, as each is half of its luma, rounded up.
constexpr Constraint kFlipConstraints[] = {
    FRAME_BUFFER_DST_UV_CONSTRAINTS(kFlipDstY, kFlipDstUV),
    Equals(StrideOf(kFlipDstY, 0), 1),
    Equals(MinOf(kFlipDstY, 0), 0),
    Equals(ExtentOf(kFlipDstY, 0), ExtentOf(kSrcY, 0)),
    Equals(MinOf(kFlipDstY, 1), 0),
    Equals(ExtentOf(kFlipDstY, 1), ExtentOf(kSrcY, 1)),
    FRAME_BUFFER_SRC_UV_CONSTRAINTS,
    Equals(StrideOf(kSrcY, 0), 1)};

void FlipFootprint(const KernelCall& c, Footprint* f) {
  const int64_t ws = c.extent(kSrcY, 0), hs = c.extent(kSrcY, 1);
  // The output takes the source's size; the whole source is read.
  PlanesFootprint(kFlipDstY, kFlipDstUV, ws, hs, f);
  // The same helper describes the inputs, given their positions instead of the outputs'.
  PlanesFootprint(kSrcY, kSrcUV, ws, hs, f);
}

constexpr KernelDef kFlipDef =
    MakeKernelDef("yuv_flip_halide", kFlipArgs, kFlipConstraints, FlipFootprint);

#undef FRAME_BUFFER_DST_UV_CONSTRAINTS
#undef FRAME_BUFFER_SRC_UV_CONSTRAINTS

}  // namespace
}  // namespace brambeth_vision::image::internal

using namespace brambeth_vision::image::internal;  // NOLINT: kernel entry points are global

int yuv_resize_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv, float scale_x,
                      float scale_y, halide_buffer_t* dst_y, halide_buffer_t* dst_uv) {
  KernelCall call;
  call.buffers[kSrcY] = src_y;
  call.buffers[kSrcUV] = src_uv;
  // Scalars go into a union, so the member written here must be the one the footprint reads back:
  // f32 for scales, i32 for the angle, the bool for the flip flag.
  call.scalars[kScaleX].u.f32 = scale_x;
  call.scalars[kScaleY].u.f32 = scale_y;
  call.buffers[kResizeDstY] = dst_y;
  call.buffers[kResizeDstUV] = dst_uv;
  int result;
  // No pixel is touched unless ShouldCompute returns true. It also has to set the result in either
  // case, since nothing else assigns the value returned below.
  if (ShouldCompute(CheckKernelCall(kResizeDef, call), &result)) {
    // Chroma uses the luma steps, not steps recomputed from its own sizes.
    const int32_t step_x = FixedPointStep(scale_x), step_y = FixedPointStep(scale_y);
    ForEachPlane(
        src_y, src_uv, dst_y, dst_uv,
        [&](const Plane& s, const Plane& d) { ResizePlane(s, d, step_x, step_y); },
        [&](const Pixels& s, const Pixels& d) { ResizePixels(s, d, step_x, step_y); });
  }
  return result;
}

int yuv_resize_halide_argv(void** args) {
  KernelCall c;
  // Unpacks the arguments in the order of kResizeArgs and stops before the kernel if that fails.
  // The constraints are not checked here but in the typed entry point called next.
  if (!ReadArgv(kResizeDef, args, &c)) return halide_error_code_generic_error;
  return yuv_resize_halide(c.buffers[kSrcY], c.buffers[kSrcUV], c.f32(kScaleX), c.f32(kScaleY),
                           c.buffers[kResizeDstY], c.buffers[kResizeDstUV]);
}

const halide_filter_metadata_t* yuv_resize_halide_metadata() {
  // Built on the first call and kept for the life of the program; the language makes this
  // initialization safe when several threads call at once.
  static const KernelMetadata metadata(kResizeDef);
  return metadata.get();
}

int yuv_rotate_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv, int rotation_angle,
                      halide_buffer_t* dst_y, halide_buffer_t* dst_uv) {
  KernelCall call;
  call.buffers[kSrcY] = src_y;
  call.buffers[kSrcUV] = src_uv;
  call.scalars[kRotateAngle].u.i32 = rotation_angle;
  call.buffers[kRotateDstY] = dst_y;
  call.buffers[kRotateDstUV] = dst_uv;
  int result;
  if (ShouldCompute(CheckKernelCall(kRotateDef, call), &result)) {
    // The angle is passed on unchanged for luma and chroma. Paired chroma is turned as two-byte
    // pixels, which keeps V ahead of U in every output pair.
    ForEachPlane(
        src_y, src_uv, dst_y, dst_uv,
        [&](const Plane& s, const Plane& d) { RotatePlane(s, d, rotation_angle); },
        [&](const Pixels& s, const Pixels& d) { RotatePixels(s, d, rotation_angle); });
  }
  return result;
}

int yuv_rotate_halide_argv(void** args) {
  KernelCall c;
  // The angle is read as an integer at position 2, the slot that holds a float scale in the resize
  // kernel, so each argv wrapper must use its own definition.
  if (!ReadArgv(kRotateDef, args, &c)) return halide_error_code_generic_error;
  return yuv_rotate_halide(c.buffers[kSrcY], c.buffers[kSrcUV], c.i32(kRotateAngle),
                           c.buffers[kRotateDstY], c.buffers[kRotateDstUV]);
}

const halide_filter_metadata_t* yuv_rotate_halide_metadata() {
  static const KernelMetadata metadata(kRotateDef);
  return metadata.get();
}

int yuv_flip_halide(halide_buffer_t* src_y, halide_buffer_t* src_uv, bool flip_vertical,
                    halide_buffer_t* dst_y, halide_buffer_t* dst_uv) {
  KernelCall call;
  call.buffers[kSrcY] = src_y;
  call.buffers[kSrcUV] = src_uv;
  call.scalars[kFlipVertical].u.b = flip_vertical;
  call.buffers[kFlipDstY] = dst_y;
  call.buffers[kFlipDstUV] = dst_uv;
  int result;
  if (ShouldCompute(CheckKernelCall(kFlipDef, call), &result)) {
    // Whole pairs matter most when mirroring left to right: reversing the bytes of V0 U0 V1 U1
    // would give U1 V1 U0 V0 and swap the channels, while reversing pairs gives V1 U1 V0 U0.
    ForEachPlane(
        src_y, src_uv, dst_y, dst_uv,
        [&](const Plane& s, const Plane& d) { FlipPlane(s, d, flip_vertical); },
        [&](const Pixels& s, const Pixels& d) { FlipPixels(s, d, flip_vertical); });
  }
  return result;
}

int yuv_flip_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kFlipDef, args, &c)) return halide_error_code_generic_error;
  // Goes through the typed entry point, so calls by argument array get the same checks and results
  // as direct ones.
  return yuv_flip_halide(c.buffers[kSrcY], c.buffers[kSrcUV], c.flag(kFlipVertical),
                         c.buffers[kFlipDstY], c.buffers[kFlipDstUV]);
}

const halide_filter_metadata_t* yuv_flip_halide_metadata() {
  static const KernelMetadata metadata(kFlipDef);
  return metadata.get();
}
