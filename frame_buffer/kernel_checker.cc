/*
 * Validates the arguments of a kernel call against the kernel's table before any pixel is touched,
 * and derives the kernel's metadata from the same table. An argument-array call first passes
 * through ReadArgv, which fills a KernelCall; CheckKernelCall then either answers bounds queries
 * by rewriting descriptors in place or runs its numbered checks and stops at the first failure.
 * The order matters, because later checks index dimension arrays and multiply extents that earlier
 * ones have vetted. Both paths share the table's footprint function and RequiredValue, so an
 * answered shape follows the same rules that a real call is held to.
 */
#include "frame_buffer/kernel_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brambeth_vision::image::internal {
namespace {

// Inclusive limit, the largest int32_t, for both the byte span of one dimension and the element
// count of a buffer.
constexpr int64_t kMaxSize = 0x7FFFFFFF;

bool IsBuffer(const KernelArg& arg) { return arg.kind != ArgKind::kScalar; }

// Both conditions are needed: a buffer with a device handle but no host pointer is not a query,
// and goes on to the device and host checks.
bool IsQuery(const halide_buffer_t* b) { return b->host == nullptr && b->device == 0; }

int32_t ReadField(const KernelCall& call, const FieldRef& ref) {
  switch (ref.field) {
    case Field::kMin:
      return call.min(ref.arg, ref.dim);
    case Field::kExtent:
      return call.extent(ref.arg, ref.dim);
    case Field::kStride:
      return call.stride(ref.arg, ref.dim);
  }
  return 0;
}

// Gives the value that the right side of a constraint has now, read from the live descriptors.
// Halves round up, so 5 gives 3 and 4 gives 2; the sum is widened so that adding 1 to the largest
// extent cannot overflow.
int32_t RequiredValue(const KernelCall& call, const Constraint& c) {
  switch (c.rhs_kind) {
    case Constraint::Rhs::kConstant:
      return c.constant;
    case Constraint::Rhs::kField:
      return ReadField(call, c.rhs);
    case Constraint::Rhs::kHalfRoundedUp:
      return static_cast<int32_t>((static_cast<int64_t>(ReadField(call, c.rhs)) + 1) / 2);
  }
  return 0;
}

const char* FieldName(Field f) {
  switch (f) {
    case Field::kMin:
      return "min";
    case Field::kExtent:
      return "extent";
    case Field::kStride:
      return "stride";
  }
  return "?";
}

// Builds names such as "src_y.stride.0" for constraint errors; snprintf cuts text that does not
// fit.
void FieldText(const KernelDef& def, const FieldRef& ref, char* out, size_t size) {
  std::snprintf(out, size, "%s.%s.%d", def.args[ref.arg].name, FieldName(ref.field), ref.dim);
}

void RequiredText(const KernelDef& def, const Constraint& c, char* out, size_t size) {
  char field[64];
  switch (c.rhs_kind) {
    case Constraint::Rhs::kConstant:
      std::snprintf(out, size, "%d", c.constant);
      return;
    case Constraint::Rhs::kField:
      FieldText(def, c.rhs, out, size);
      return;
    case Constraint::Rhs::kHalfRoundedUp:
      FieldText(def, c.rhs, field, sizeof(field));
      std::snprintf(out, size, "((%s + 1)/2)", field);
      return;
  }
}

// "Output buffer dst_y" / "Input buffer src_y".
void QualifiedName(const KernelArg& arg, char* out, size_t size) {
  std::snprintf(out, size, "%s buffer %s", arg.kind == ArgKind::kOutput ? "Output" : "Input",
                arg.name);
}

// Saturates instead of wrapping, so a 64-bit bound too large for a descriptor field or an error
// argument keeps its sign.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rewrites every query descriptor with the shape the call needs, outputs
// first (inputs' regions depend on them), then checks that each required
// region starts at 0 as the kernels demand.
int AnswerQueries(const KernelDef& def, KernelCall& call, const bool* query) {
  // Left unset until the input pass fills it; the output pass must not read it.
  Footprint footprint;
  for (ArgKind pass : {ArgKind::kOutput, ArgKind::kInput}) {
    // Inputs' regions depend on the outputs' answered shapes.
    if (pass == ArgKind::kInput) def.footprint(call, &footprint);
    for (int i = 0; i < def.num_args; ++i) {
      const KernelArg& arg = def.args[i];
      if (arg.kind != pass || !query[i]) continue;
      halide_buffer_t* b = call.buffers[i];
      // Arguments answered before this one keep their rewritten shapes when this check fails.
      if (b->dim == nullptr) {
        // No shape storage to write the answer into.
        char name[80];
        QualifiedName(arg, name, sizeof(name));
        return halide_error_bad_dimensions(nullptr, name, b->dimensions, arg.dimensions);
      }
      b->device = 0;
      b->device_interface = nullptr;
      b->host = nullptr;
      b->flags = 0;
      b->type = halide_type_t(halide_type_uint, 8, 1);
      b->dimensions = arg.dimensions;
      // An output keeps the extents its caller put in the descriptor, since they say how much is
      // wanted. An input's extent comes from the region the kernel would read: a last coordinate
      // of 639 gives 640, and an empty region ending at -1 gives 0.
      for (int d = 0; d < arg.dimensions; ++d) {
        b->dim[d].min = 0;
        if (pass == ArgKind::kInput) {
          b->dim[d].extent = Clamp32(std::max<int64_t>(footprint.dim[i][d].hi + 1, 0));
        }
      }
      // Extents that a constraint ties to another value.
      for (int c = 0; c < def.num_constraints; ++c) {
        // Runs after the plain extents are set, so the table's value wins.
        const Constraint& con = def.constraints[c];
        if (con.lhs.arg == i && con.lhs.field == Field::kExtent) {
          b->dim[con.lhs.dim].extent = RequiredValue(call, con);
        }
      }
      // Dense strides, then the strides a constraint fixes.
      int64_t dense = 1;
      for (int d = 0; d < arg.dimensions; ++d) {
        b->dim[d].stride = Clamp32(dense);
        dense *= b->dim[d].extent;
      }
      for (int c = 0; c < def.num_constraints; ++c) {
        const Constraint& con = def.constraints[c];
        if (con.lhs.arg == i && con.lhs.field == Field::kStride) {
          b->dim[con.lhs.dim].stride = RequiredValue(call, con);
        }
      }
    }
  }

  // Every required region must start at 0 and fit the answered shape.
  for (int i = 0; i < def.num_args; ++i) {
    // Only the queried buffers are compared. The others get no check of type, bounds or
    // constraints in a call that contains a query.
    if (!IsBuffer(def.args[i]) || !query[i]) continue;
    for (int d = 0; d < def.args[i].dimensions; ++d) {
      const Interval& r = footprint.dim[i][d];
      if (r.hi < r.lo) continue;
      const halide_dimension_t& dim = call.buffers[i]->dim[d];
      // Answered mins are 0, so a region that starts elsewhere cannot be met by the shape just
      // written. The upper test catches a constraint that fixed an extent below what the footprint
      // needs.
      if (r.lo != 0 || r.hi > static_cast<int64_t>(dim.min) + dim.extent - 1) {
        return halide_error_constraints_make_required_region_smaller(
            nullptr, def.args[i].name, d, dim.min, dim.extent, Clamp32(r.lo),
            Clamp32(r.hi - r.lo + 1));
      }
    }
  }
  return kQueryAnswered;
}

}  // namespace

// Converts a scale to 16 fractional bits, so 2.0 becomes 131072. Capping before the multiplication
// keeps the result at 67108864 or less, which fits int32_t even for infinity; negative scales give
// 0.
int32_t FixedPointStep(float scale) {
  // NaN (refused by the range check) counts as 0 in bounds queries.
  if (!(scale >= 0.0f)) return 0;
  return static_cast<int32_t>(std::min(scale, 1024.0f) * 65536.0f);
}

// Runs the checks in a fixed order that decides which error a call with several faults reports.
// Nothing is written to the descriptors unless the call holds a query.
int CheckKernelCall(const KernelDef& def, KernelCall& call) {
  const KernelArg* args = def.args;
  char name[80];

  // 1. Null buffer arguments, in argument order.
  for (int i = 0; i < def.num_args; ++i) {
    if (IsBuffer(args[i]) && call.buffers[i] == nullptr) {
      return halide_error_buffer_argument_is_null(nullptr, args[i].name);
    }
  }

  // 2. Bounds queries.
  bool query[kMaxKernelArgs] = {};
  bool any_query = false;
  for (int i = 0; i < def.num_args; ++i) {
    if (IsBuffer(args[i]) && IsQuery(call.buffers[i])) query[i] = any_query = true;
  }
  // One query turns the whole call into a query, so the checks below are skipped and the kernel
  // does not compute.
  if (any_query) return AnswerQueries(def, call, query);

  constexpr ArgKind kPasses[] = {ArgKind::kOutput, ArgKind::kInput};

  // 3. Element type, then dimension count; outputs first.
  for (ArgKind pass : kPasses) {
    for (int i = 0; i < def.num_args; ++i) {
      if (args[i].kind != pass) continue;
      const halide_buffer_t* b = call.buffers[i];
      if (b->type.as_u32() != kUInt8TypeWord) {
        QualifiedName(args[i], name, sizeof(name));
        return halide_error_bad_type(nullptr, name, b->type.as_u32(), kUInt8TypeWord);
      }
      // Must precede the later steps, which index b->dim directly up to the table's dimension
      // count.
      if (b->dimensions != args[i].dimensions || b->dim == nullptr) {
        QualifiedName(args[i], name, sizeof(name));
        return halide_error_bad_dimensions(nullptr, name, b->dimensions, args[i].dimensions);
      }
    }
  }

  // 4. The region the kernel touches must lie inside each buffer, and no
  //    extent may be negative.
  Footprint footprint;
  def.footprint(call, &footprint);
  for (ArgKind pass : kPasses) {
    for (int i = 0; i < def.num_args; ++i) {
      if (args[i].kind != pass) continue;
      const halide_buffer_t* b = call.buffers[i];
      for (int d = 0; d < args[i].dimensions; ++d) {
        const Interval& r = footprint.dim[i][d];
        const int64_t lo = b->dim[d].min;
        // Computed in 64 bits, since min plus extent can exceed int32_t. A min of 0 and an extent
        // of 640 allow 0 to 639; an extent of 0 gives -1, which still admits an empty region of 0
        // to -1.
        const int64_t hi = lo + b->dim[d].extent - 1;
        if (r.lo < lo || r.hi > hi) {
          QualifiedName(args[i], name, sizeof(name));
          return halide_error_access_out_of_bounds(nullptr, name, d, Clamp32(r.lo),
                                                   Clamp32(r.hi), Clamp32(lo), Clamp32(hi));
        }
        if (b->dim[d].extent < 0) {
          return halide_error_buffer_extents_negative(nullptr, args[i].name, d,
                                                      b->dim[d].extent);
        }
      }
    }
  }

  // 5. The kernel's equalities, in table order.
  for (int c = 0; c < def.num_constraints; ++c) {
    const Constraint& con = def.constraints[c];
    const int32_t value = ReadField(call, con.lhs);
    const int32_t required = RequiredValue(call, con);
    if (value != required) {
      char lhs[64];
      char rhs[96];
      FieldText(def, con.lhs, lhs, sizeof(lhs));
      RequiredText(def, con, rhs, sizeof(rhs));
      return halide_error_constraint_violated(nullptr, lhs, value, rhs, required);
    }
  }

  // 6. Sizes, in 64-bit arithmetic.
  for (ArgKind pass : kPasses) {
    for (int i = 0; i < def.num_args; ++i) {
      if (args[i].kind != pass) continue;
      const halide_buffer_t* b = call.buffers[i];
      for (int d = 0; d < args[i].dimensions; ++d) {
        // Strides may be negative, so the magnitude counts: 480 rows at stride -640 span 307200
        // bytes.
        const int64_t bytes = std::llabs(static_cast<int64_t>(b->dim[d].extent) * b->dim[d].stride);
        if (bytes > kMaxSize) {
          return halide_error_buffer_allocation_too_large(nullptr, args[i].name, bytes, kMaxSize);
        }
      }
      // Extents are known to be non-negative by now, and the first one alone cannot pass the
      // limit. Testing after each multiplication keeps the next product within 64 bits.
      int64_t elements = b->dim[0].extent;
      for (int d = 1; d < args[i].dimensions; ++d) {
        elements *= b->dim[d].extent;
        if (elements > kMaxSize) {
          return halide_error_buffer_extents_too_large(nullptr, args[i].name, elements, kMaxSize);
        }
      }
    }
  }

  // 7. Pixels that only a device holds.
  for (ArgKind pass : kPasses) {
    for (int i = 0; i < def.num_args; ++i) {
      // A dirty device copy means the host pixels are stale, and the kernels work on host memory.
      if (args[i].kind == pass && call.buffers[i]->device_dirty()) {
        return halide_error_device_dirty_with_no_device_support(nullptr, args[i].name);
      }
    }
  }

  // 8. Host pointers.
  for (ArgKind pass : kPasses) {
    for (int i = 0; i < def.num_args; ++i) {
      if (args[i].kind == pass && call.buffers[i]->host == nullptr) {
        return halide_error_host_is_null(nullptr, args[i].name);
      }
    }
  }

  // 9. Scalar ranges, last scalar first. NaN fails the lower bound.
  for (int i = def.num_args - 1; i >= 0; --i) {
    if (!args[i].ranged) continue;
    const double v = call.f32(i);
    // Both ends are accepted, so a scale of exactly 1024 passes. NaN compares false here and is
    // caught by the negated test below.
    if (v > args[i].max_value) {
      return halide_error_param_too_large_f64(nullptr, args[i].name, v, args[i].max_value);
    }
    if (!(v >= args[i].min_value)) {
      return halide_error_param_too_small_f64(nullptr, args[i].name, v, args[i].min_value);
    }
  }
  return kRunKernel;
}

// The record points into this object's own arrays and at the table's name strings, so both must
// outlive its users.
KernelMetadata::KernelMetadata(const KernelDef& def) {
  // Static because the record keeps these addresses after the constructor returns.
  static const int64_t kZero = 0;
  static const int64_t kTwo = 2;
  for (int i = 0; i < def.num_args; ++i) {
    const KernelArg& arg = def.args[i];
    halide_filter_argument_t& out = arguments_[i];
    out = halide_filter_argument_t{};
    out.name = arg.name;
    // The enum values match the runtime's argument kinds (0 scalar, 1 input buffer, 2 output
    // buffer), so they must not be renumbered.
    out.kind = static_cast<int32_t>(arg.kind);
    out.dimensions = arg.dimensions;
    if (IsBuffer(arg)) {
      out.type = halide_type_t(halide_type_uint, 8, 1);
      for (int d = 0; d < arg.dimensions; ++d) {
        // Estimates are stored as min and extent pairs, so dimension 2 uses slots 4 and 5. Null
        // means no estimate, and only a channel estimate of 2 is published.
        estimates_[i][2 * d] = &kZero;
        estimates_[i][2 * d + 1] = (d == 2 && arg.channel_extent_estimate == 2) ? &kTwo : nullptr;
      }
      out.buffer_estimates = estimates_[i];
      continue;
    }
    switch (arg.type) {
      case ScalarType::kBool:
        out.type = halide_type_t(halide_type_uint, 1, 1);
        defaults_[i].u.b = arg.default_value != 0;
        break;
      case ScalarType::kInt32:
        out.type = halide_type_t(halide_type_int, 32, 1);
        defaults_[i].u.i32 = static_cast<int32_t>(arg.default_value);
        break;
      case ScalarType::kFloat32:
      case ScalarType::kNone:
        out.type = halide_type_t(halide_type_float, 32, 1);
        defaults_[i].u.f32 = static_cast<float>(arg.default_value);
        mins_[i].u.f32 = static_cast<float>(arg.min_value);
        maxes_[i].u.f32 = static_cast<float>(arg.max_value);
        break;
    }
    if (arg.has_default) out.scalar_def = &defaults_[i];
    // The limits are filled in only by the float case above, so a ranged argument has to be a
    // float.
    if (arg.ranged) {
      out.scalar_min = &mins_[i];
      out.scalar_max = &maxes_[i];
    }
  }
  metadata_.version = halide_filter_metadata_t::VERSION;
  metadata_.num_arguments = def.num_args;
  metadata_.arguments = arguments_;
  metadata_.target = "x86-32-quorlin-c_plus_plus_name_mangling-no_runtime";
  metadata_.name = def.name;
}

// Copies scalar values out of the array but keeps buffer pointers as they are. A null buffer is
// let through because CheckKernelCall reports it by name, while a null scalar must be refused
// here, before it is dereferenced. On failure, slots already read stay filled.
bool ReadArgv(const KernelDef& def, void** argv, KernelCall* call) {
  if (argv == nullptr) {
    halide_error(nullptr, "Argument array is NULL");
    return false;
  }
  for (int i = 0; i < def.num_args; ++i) {
    const KernelArg& arg = def.args[i];
    if (IsBuffer(arg)) {
      call->buffers[i] = static_cast<halide_buffer_t*>(argv[i]);
      continue;
    }
    if (argv[i] == nullptr) {
      char message[96];
      std::snprintf(message, sizeof(message), "Scalar argument %s is NULL", arg.name);
      halide_error(nullptr, message);
      return false;
    }
    switch (arg.type) {
      case ScalarType::kBool:
        // Read as a byte and compared with 0, so any non-zero value counts as true without loading
        // an invalid bool.
        call->scalars[i].u.b = *static_cast<const uint8_t*>(argv[i]) != 0;
        break;
      case ScalarType::kInt32:
        call->scalars[i].u.i32 = *static_cast<const int32_t*>(argv[i]);
        break;
      case ScalarType::kFloat32:
      case ScalarType::kNone:
        call->scalars[i].u.f32 = *static_cast<const float*>(argv[i]);
        break;
    }
  }
  return true;
}

}  // namespace brambeth_vision::image::internal
