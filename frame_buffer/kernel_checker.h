// Argument checking shared by every image kernel.
//
// Each kernel describes itself by a table (`KernelDef`): its arguments in
// call order, its equality constraints on descriptor fields, and a function
// giving the region it touches in every buffer. `CheckKernelCall` runs the
// checks in their fixed order, reports the first failure through the
// runtime's error function for it and returns that negative code; it also
// answers bounds queries. The same table yields the kernel's metadata record.

#ifndef FRAME_BUFFER_KERNEL_CHECKER_H_
#define FRAME_BUFFER_KERNEL_CHECKER_H_

#include <cstddef>
#include <cstdint>

#include "HalideRuntime.h"

namespace brambeth_vision::image::internal {

constexpr int kMaxKernelArgs = 6;
constexpr int kMaxBufferDims = 3;

// The element type of every image buffer: unsigned 8-bit, one lane.
constexpr uint32_t kUInt8TypeWord = 0x00010801;

enum class ArgKind : int32_t { kScalar = 0, kInput = 1, kOutput = 2 };
enum class ScalarType { kNone, kBool, kInt32, kFloat32 };

struct KernelArg {
  const char* name;
  ArgKind kind;
  int dimensions;                  // buffers only
  ScalarType type;                 // scalars only
  bool has_default;                // scalars: default value below
  double default_value;
  bool ranged;                     // float scalars: accepted range [min, max]
  double min_value;
  double max_value;
  int channel_extent_estimate;     // buffers: estimate for dimension 2, 0 for none
};

constexpr KernelArg InputBuffer(const char* name, int dims, int channel_estimate = 0) {
  return {name, ArgKind::kInput, dims, ScalarType::kNone, false, 0, false, 0, 0,
          channel_estimate};
}
constexpr KernelArg OutputBuffer(const char* name, int dims, int channel_estimate = 0) {
  return {name, ArgKind::kOutput, dims, ScalarType::kNone, false, 0, false, 0, 0,
          channel_estimate};
}
constexpr KernelArg BoolScalar(const char* name) {
  return {name, ArgKind::kScalar, 0, ScalarType::kBool, true, 0, false, 0, 0, 0};
}
constexpr KernelArg IntScalar(const char* name) {
  return {name, ArgKind::kScalar, 0, ScalarType::kInt32, true, 0, false, 0, 0, 0};
}
// A scale factor: source pixels per destination pixel.
constexpr KernelArg ScaleScalar(const char* name) {
  return {name, ArgKind::kScalar, 0, ScalarType::kFloat32, true, 1.0, true, 0.0, 1024.0, 0};
}

enum class Field { kMin, kExtent, kStride };

// One field of one buffer argument (index into the kernel's argument list).
struct FieldRef {
  int arg;
  Field field;
  int dim;
};

// lhs == constant, lhs == another field, or lhs == (field + 1) / 2.
struct Constraint {
  enum class Rhs { kConstant, kField, kHalfRoundedUp };
  FieldRef lhs;
  Rhs rhs_kind;
  int32_t constant;
  FieldRef rhs;
};

constexpr FieldRef MinOf(int arg, int dim) { return {arg, Field::kMin, dim}; }
constexpr FieldRef ExtentOf(int arg, int dim) { return {arg, Field::kExtent, dim}; }
constexpr FieldRef StrideOf(int arg, int dim) { return {arg, Field::kStride, dim}; }
constexpr Constraint Equals(FieldRef lhs, int32_t value) {
  return {lhs, Constraint::Rhs::kConstant, value, {0, Field::kMin, 0}};
}
constexpr Constraint Equals(FieldRef lhs, FieldRef rhs) {
  return {lhs, Constraint::Rhs::kField, 0, rhs};
}
constexpr Constraint EqualsHalfOf(FieldRef lhs, FieldRef rhs) {
  return {lhs, Constraint::Rhs::kHalfRoundedUp, 0, rhs};
}

// The arguments of one call, indexed like the kernel's argument list: buffer
// slots hold descriptors, scalar slots hold values.
struct KernelCall {
  halide_buffer_t* buffers[kMaxKernelArgs] = {};
  halide_scalar_value_t scalars[kMaxKernelArgs];

  // Field values read defensively: a missing dimension reads as 0.
  int32_t min(int arg, int dim) const {
    const halide_dimension_t* d = Dim(arg, dim);
    return d ? d->min : 0;
  }
  int32_t extent(int arg, int dim) const {
    const halide_dimension_t* d = Dim(arg, dim);
    return d ? d->extent : 0;
  }
  int32_t stride(int arg, int dim) const {
    const halide_dimension_t* d = Dim(arg, dim);
    return d ? d->stride : 0;
  }
  float f32(int arg) const { return scalars[arg].u.f32; }
  int32_t i32(int arg) const { return scalars[arg].u.i32; }
  bool flag(int arg) const { return scalars[arg].u.b; }

 private:
  const halide_dimension_t* Dim(int arg, int dim) const {
    const halide_buffer_t* b = buffers[arg];
    if (b == nullptr || b->dim == nullptr || dim < 0 || dim >= b->dimensions) return nullptr;
    return &b->dim[dim];
  }
};

// Inclusive range of coordinates; empty when hi < lo.
struct Interval {
  int64_t lo;
  int64_t hi;
};

// The region a call touches: for every buffer argument and dimension.
struct Footprint {
  Interval dim[kMaxKernelArgs][kMaxBufferDims];
};
using FootprintFn = void (*)(const KernelCall& call, Footprint* footprint);

struct KernelDef {
  const char* name;
  const KernelArg* args;
  int num_args;
  const Constraint* constraints;
  int num_constraints;
  FootprintFn footprint;
};

template <size_t kArgs, size_t kConstraints>
constexpr KernelDef MakeKernelDef(const char* name, const KernelArg (&args)[kArgs],
                                    const Constraint (&constraints)[kConstraints],
                                    FootprintFn footprint) {
  static_assert(kArgs <= kMaxKernelArgs, "too many kernel arguments");
  return {name, args, static_cast<int>(kArgs), constraints, static_cast<int>(kConstraints),
          footprint};
}

// Result of CheckKernelCall besides the negative error codes.
constexpr int kRunKernel = 0;
constexpr int kQueryAnswered = 1;

// Runs every argument check in order. Returns kRunKernel when the kernel may
// compute, kQueryAnswered when bounds queries were answered (the kernel must
// then return 0 without touching pixels), or the negative code of the first
// failed check after reporting it.
int CheckKernelCall(const KernelDef& def, KernelCall& call);

// Finishes a kernel call: the kernel's return value for a check result.
inline bool ShouldCompute(int check, int* result) {
  *result = check < 0 ? check : 0;
  return check == kRunKernel;
}

// The fixed-point step of a scale: trunc(clamp(scale, 0, 1024) * 65536).
int32_t FixedPointStep(float scale);

// Storage for a kernel's published metadata record, built from its table.
class KernelMetadata {
 public:
  explicit KernelMetadata(const KernelDef& def);
  KernelMetadata(const KernelMetadata&) = delete;
  KernelMetadata& operator=(const KernelMetadata&) = delete;

  const halide_filter_metadata_t* get() const { return &metadata_; }

 private:
  halide_filter_metadata_t metadata_;
  halide_filter_argument_t arguments_[kMaxKernelArgs];
  halide_scalar_value_t defaults_[kMaxKernelArgs];
  halide_scalar_value_t mins_[kMaxKernelArgs];
  halide_scalar_value_t maxes_[kMaxKernelArgs];
  const int64_t* estimates_[kMaxKernelArgs][2 * kMaxBufferDims];
};

// Reads the argument array of a kernel's "_argv" entry point into `call`.
// Returns false when the array or a scalar pointer is null.
bool ReadArgv(const KernelDef& def, void** argv, KernelCall* call);

}  // namespace brambeth_vision::image::internal

#endif  // FRAME_BUFFER_KERNEL_CHECKER_H_
