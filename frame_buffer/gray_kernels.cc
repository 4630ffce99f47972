// Grey geometric kernels: resize, rotate and flip of one 8-bit plane.

#include <initializer_list>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_checker.h"
#include "frame_buffer/plane_ops.h"

namespace brambeth_vision::image::internal {
namespace {

// ---- gray_resize_halide(src_y, scale_x, scale_y, dst_y)
enum { kResizeSrc, kResizeScaleX, kResizeScaleY, kResizeDst };

// The entries follow the order of the enum above, whose values also index the call's buffers and
// scalars, the constraints and the footprint. A reordered argument must move in both places.
constexpr KernelArg kResizeArgs[] = {
    InputBuffer("src_y", 2), ScaleScalar("scale_x"), ScaleScalar("scale_y"),
    OutputBuffer("dst_y", 2)};

// A stride of 1 in dimension 0 means the pixels of a row are adjacent. The row stride is left
// free, which is what lets cropped views through.
constexpr Constraint kResizeConstraints[] = {
    Equals(StrideOf(kResizeDst, 0), 1), Equals(MinOf(kResizeDst, 0), 0),
    Equals(StrideOf(kResizeSrc, 0), 1), Equals(MinOf(kResizeSrc, 0), 0),
    Equals(MinOf(kResizeSrc, 1), 0)};

// States which pixels the kernel touches, as inclusive intervals, so that the check can compare
// them with the buffers before any pixel is accessed. The steps come from the same FixedPointStep
// conversion that the computation uses; if the two differed, the check would describe other
// samples than those read.
void ResizeFootprint(const KernelCall& c, Footprint* f) {
  const int64_t wd = c.extent(kResizeDst, 0), hd = c.extent(kResizeDst, 1);
  f->dim[kResizeDst][0] = {0, wd - 1};
  f->dim[kResizeDst][1] = {0, hd - 1};
  f->dim[kResizeSrc][0] =
      ResizeReadInterval(wd, c.extent(kResizeSrc, 0), FixedPointStep(c.f32(kResizeScaleX)));
  f->dim[kResizeSrc][1] =
      ResizeReadInterval(hd, c.extent(kResizeSrc, 1), FixedPointStep(c.f32(kResizeScaleY)));
}

constexpr KernelDef kResizeDef =
    MakeKernelDef("gray_resize_halide", kResizeArgs, kResizeConstraints, ResizeFootprint);

// ---- gray_rotate_halide(src_y, rotation_angle, dst_y)
enum { kRotateSrc, kRotateAngle, kRotateDst };

// The angle takes a slot between the two buffers, so kRotateDst is 2 although it is the second
// buffer.
constexpr KernelArg kRotateArgs[] = {InputBuffer("src_y", 2), IntScalar("rotation_angle"),
                                     OutputBuffer("dst_y", 2)};

constexpr Constraint kRotateConstraints[] = {
    Equals(StrideOf(kRotateDst, 0), 1), Equals(StrideOf(kRotateSrc, 0), 1),
    Equals(MinOf(kRotateSrc, 0), 0), Equals(MinOf(kRotateSrc, 1), 0)};

// The source region depends on the angle as well as on the destination size. Turning by 90 into a
// 3 x 2 destination needs 3 source rows and 2 columns, so a 3 x 2 source fails although both
// images have the same size.
void RotateFootprint(const KernelCall& c, Footprint* f) {
  const int64_t wd = c.extent(kRotateDst, 0), hd = c.extent(kRotateDst, 1);
  f->dim[kRotateDst][0] = {0, wd - 1};
  f->dim[kRotateDst][1] = {0, hd - 1};
  RotateReadIntervals(c.i32(kRotateAngle), c.extent(kRotateSrc, 0), c.extent(kRotateSrc, 1), wd,
                      hd, &f->dim[kRotateSrc][0], &f->dim[kRotateSrc][1]);
}

constexpr KernelDef kRotateDef =
    MakeKernelDef("gray_rotate_halide", kRotateArgs, kRotateConstraints, RotateFootprint);

// ---- gray_flip_halide(src_y, flip_vertical, dst_y)
enum { kFlipSrc, kFlipVertical, kFlipDst };

constexpr KernelArg kFlipArgs[] = {InputBuffer("src_y", 2), BoolScalar("flip_vertical"),
                                   OutputBuffer("dst_y", 2)};

// A flip keeps the size, so the destination extents are tied to those of the source. Rotate and
// resize have no such rule, because their destination may have another size.
constexpr Constraint kFlipConstraints[] = {
    Equals(StrideOf(kFlipDst, 0), 1),
    Equals(MinOf(kFlipDst, 0), 0),
    Equals(ExtentOf(kFlipDst, 0), ExtentOf(kFlipSrc, 0)),
    Equals(MinOf(kFlipDst, 1), 0),
    Equals(ExtentOf(kFlipDst, 1), ExtentOf(kFlipSrc, 1)),
    Equals(StrideOf(kFlipSrc, 0), 1)};

// Both regions come from the source size. A destination narrower than the source therefore fails
// as an out-of-bounds access (-4), while a wider one passes that test and fails the extent
// constraint (-8).
void FlipFootprint(const KernelCall& c, Footprint* f) {
  const int64_t ws = c.extent(kFlipSrc, 0), hs = c.extent(kFlipSrc, 1);
  for (int arg : {kFlipSrc, kFlipDst}) {
    f->dim[arg][0] = {0, ws - 1};
    f->dim[arg][1] = {0, hs - 1};
  }
}

constexpr KernelDef kFlipDef =
    MakeKernelDef("gray_flip_halide", kFlipArgs, kFlipConstraints, FlipFootprint);

}  // namespace
}  // namespace brambeth_vision::image::internal

using namespace brambeth_vision::image::internal;  // NOLINT: kernel entry points are global

// Packs the arguments into a KernelCall, checks it against the definition, and touches pixels when
// ShouldCompute agrees. ShouldCompute has to set `result` in both cases, since it is returned
// either way. The rotate and flip entry points follow the same steps.
int gray_resize_halide(halide_buffer_t* src_y, float scale_x, float scale_y,
                       halide_buffer_t* dst_y) {
  KernelCall call;
  call.buffers[kResizeSrc] = src_y;
  call.scalars[kResizeScaleX].u.f32 = scale_x;
  call.scalars[kResizeScaleY].u.f32 = scale_y;
  call.buffers[kResizeDst] = dst_y;
  int result;
  if (ShouldCompute(CheckKernelCall(kResizeDef, call), &result)) {
    ResizePlane(PlaneOf(src_y), PlaneOf(dst_y), FixedPointStep(scale_x),
                FixedPointStep(scale_y));
  }
  return result;
}

// Takes the arguments as an array of pointers, unpacks them by the definition and forwards to the
// typed entry point, so both ways of calling go through the same checks.
int gray_resize_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kResizeDef, args, &c)) return halide_error_code_generic_error;
  return gray_resize_halide(c.buffers[kResizeSrc], c.f32(kResizeScaleX), c.f32(kResizeScaleY),
                            c.buffers[kResizeDst]);
}

// The static local is built on the first call, with initialisation that is thread-safe in C++, and
// lasts until the program ends. It is derived from the same definition as the checks, so the two
// cannot drift apart.
const halide_filter_metadata_t* gray_resize_halide_metadata() {
  static const KernelMetadata metadata(kResizeDef);
  return metadata.get();
}

int gray_rotate_halide(halide_buffer_t* src_y, int rotation_angle, halide_buffer_t* dst_y) {
  KernelCall call;
  call.buffers[kRotateSrc] = src_y;
  // The union member written here must match the scalar kind in kRotateArgs, because i32() and the
  // checker read the slot by that kind.
  call.scalars[kRotateAngle].u.i32 = rotation_angle;
  call.buffers[kRotateDst] = dst_y;
  int result;
  if (ShouldCompute(CheckKernelCall(kRotateDef, call), &result)) {
    RotatePlane(PlaneOf(src_y), PlaneOf(dst_y), rotation_angle);
  }
  return result;
}

int gray_rotate_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kRotateDef, args, &c)) return halide_error_code_generic_error;
  return gray_rotate_halide(c.buffers[kRotateSrc], c.i32(kRotateAngle), c.buffers[kRotateDst]);
}

const halide_filter_metadata_t* gray_rotate_halide_metadata() {
  static const KernelMetadata metadata(kRotateDef);
  return metadata.get();
}

int gray_flip_halide(halide_buffer_t* src_y, bool flip_vertical, halide_buffer_t* dst_y) {
  KernelCall call;
  call.buffers[kFlipSrc] = src_y;
  call.scalars[kFlipVertical].u.b = flip_vertical;
  call.buffers[kFlipDst] = dst_y;
  int result;
  if (ShouldCompute(CheckKernelCall(kFlipDef, call), &result)) {
    // True turns the image upside down by reversing the rows; false mirrors each row left to
    // right.
    FlipPlane(PlaneOf(src_y), PlaneOf(dst_y), flip_vertical);
  }
  return result;
}

int gray_flip_halide_argv(void** args) {
  KernelCall c;
  if (!ReadArgv(kFlipDef, args, &c)) return halide_error_code_generic_error;
  // flag() reads the bool slot, as i32() and f32() do for the other scalar kinds.
  return gray_flip_halide(c.buffers[kFlipSrc], c.flag(kFlipVertical), c.buffers[kFlipDst]);
}

const halide_filter_metadata_t* gray_flip_halide_metadata() {
  static const KernelMetadata metadata(kFlipDef);
  return metadata.get();
}
