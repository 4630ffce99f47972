// The part of the image-pipeline runtime that our image kernels call: the
// error reporters (one per failed argument check), the error handler and the
// print hook. The kernels use nothing else of the runtime.
//
// A failed check is logged and its negative code returned to the caller; it
// never ends the process, so a bad descriptor costs one failed operation.

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "HalideRuntime.h"
#include "base/platform_log.h"

namespace {

constexpr char kLogTag[] = "halide";

// Logs and returns, which is what lets Report go on to hand the error code back to the kernel's
// caller.
void DefaultErrorHandler(void* /*user_context*/, const char* message) {
  base::PlatformLogWrite(base::LogPriority::kError, kLogTag, std::string("Error: ") + message);
}

void DefaultPrint(void* /*user_context*/, const char* message) {
  base::PlatformLogWrite(base::LogPriority::kInfo, kLogTag, message);
}

// Both hooks are atomic so that one thread can replace them while a kernel on another thread
// reports. They start at the defaults and the setters turn null into the default, so a loaded
// pointer is never null and is called without a test.
std::atomic<halide_error_handler_t> error_handler{&DefaultErrorHandler};
std::atomic<halide_print_t> print_hook{&DefaultPrint};

// Formats the message, hands it to the error handler and returns `code`.
__attribute__((format(printf, 3, 4))) int Report(void* user_context, int code,
                                                 const char* format, ...) {
  // A fixed stack buffer, so formatting needs no message allocation here. vsnprintf cuts longer
  // text to 511 characters plus the terminator. The buffer dies when Report returns, so a handler
  // that keeps the message must copy it.
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  // Goes through halide_error so that an installed handler sees the message. The code is returned
  // after the handler comes back; a handler that does not return also stops the kernel from
  // returning its code.
  halide_error(user_context, message);
  return code;
}

// "uint8", "float32", "int16x4" ... from the 32-bit form of a type.
std::string TypeName(uint32_t word) {
  // Indexed by the type code, so the order of the names matters.
  static const char* const kCodes[] = {"int", "uint", "float", "handle", "bfloat"};
  // The low byte is the code, the next byte the bits and the upper half the lanes. 0x00010801
  // gives code 1, 8 bits and 1 lane, so "uint8"; 0x00042002 gives "float32x4".
  const uint32_t code = word & 0xFF;
  const uint32_t bits = (word >> 8) & 0xFF;
  const uint32_t lanes = word >> 16;
  // A code past the table is spelled out, such as "type7" for 7, instead of being read beyond the
  // array's end.
  std::string name = code < 5 ? kCodes[code] : "type" + std::to_string(code);
  name += std::to_string(bits);
  if (lanes != 1) name += "x" + std::to_string(lanes);
  return name;
}

}  // namespace

extern "C" {

void halide_error(void* user_context, const char* message) {
  error_handler.load()(user_context, message);
}

// Swaps in one atomic step and returns the previous handler, which the caller can pass back later
// to restore it. Null reinstalls the default.
halide_error_handler_t halide_set_error_handler(halide_error_handler_t handler) {
  return error_handler.exchange(handler ? handler : &DefaultErrorHandler);
}

// Uses its own hook: replacing the error handler leaves printed messages where they were, and the
// reverse.
void halide_print(void* user_context, const char* message) {
  print_hook.load()(user_context, message);
}

halide_print_t halide_set_custom_print(halide_print_t print) {
  return print_hook.exchange(print ? print : &DefaultPrint);
}

int halide_error_buffer_argument_is_null(void* user_context, const char* buffer_name) {
  return Report(user_context, halide_error_code_buffer_argument_is_null,
                "Buffer argument %s is NULL", buffer_name);
}

// The arguments arrive as given, then correct, but the message names the correct type first, so
// they are swapped below. The temporary strings behind c_str() live until Report has returned,
// which covers the formatting and the handler call.
int halide_error_bad_type(void* user_context, const char* func_name, uint32_t type_given,
                          uint32_t correct_type) {
  return Report(user_context, halide_error_code_bad_type,
                "%s has type %s but type of the buffer passed in is %s", func_name,
                TypeName(correct_type).c_str(), TypeName(type_given).c_str());
}

// The counts are swapped for the message here too: given 3 and correct 2, it asks for exactly 2
// dimensions and says the buffer has 3.
int halide_error_bad_dimensions(void* user_context, const char* func_name,
                                int32_t dimensions_given, int32_t correct_dimensions) {
  return Report(user_context, halide_error_code_bad_dimensions,
                "%s requires a buffer of exactly %d dimensions, but the buffer passed in has "
                "%d dimensions",
                func_name, correct_dimensions, dimensions_given);
}

// Reports one end of the touched range. The lower end is tested first, so a range that sticks out
// on both sides is reported as before the min; otherwise the upper end is taken to be at fault
// without a test, so callers must have found a violation. Touching rows 0 to 2 of a buffer with
// rows 0 to 1 reads "accessed at 2, which is beyond the max (1) in dimension 1".
int halide_error_access_out_of_bounds(void* user_context, const char* func_name, int dimension,
                                      int min_touched, int max_touched, int min_valid,
                                      int max_valid) {
  if (min_touched < min_valid) {
    return Report(user_context, halide_error_code_access_out_of_bounds,
                  "%s is accessed at %d, which is before the min (%d) in dimension %d",
                  func_name, min_touched, min_valid, dimension);
  }
  return Report(user_context, halide_error_code_access_out_of_bounds,
                "%s is accessed at %d, which is beyond the max (%d) in dimension %d", func_name,
                max_touched, max_valid, dimension);
}

// PRIu64 supplies the right conversion for uint64_t, whose underlying type differs between
// platforms; a plain %lu would not fit all of them.
int halide_error_buffer_allocation_too_large(void* user_context, const char* buffer_name,
                                             uint64_t allocation_size, uint64_t max_size) {
  return Report(user_context, halide_error_code_buffer_allocation_too_large,
                "Total allocation for buffer %s is %" PRIu64
                ", which exceeds the maximum size of %" PRIu64,
                buffer_name, allocation_size, max_size);
}

int halide_error_buffer_extents_negative(void* user_context, const char* buffer_name,
                                         int dimension, int extent) {
  return Report(user_context, halide_error_code_buffer_extents_negative,
                "The extents for buffer %s dimension %d is negative (%d)", buffer_name,
                dimension, extent);
}

// The product is 64-bit because two valid int extents can exceed 32 bits: 100000 x 100000 is
// 10,000,000,000.
int halide_error_buffer_extents_too_large(void* user_context, const char* buffer_name,
                                          int64_t actual_size, int64_t max_size) {
  return Report(user_context, halide_error_code_buffer_extents_too_large,
                "Product of extents for buffer %s is %" PRId64
                ", which exceeds the maximum size of %" PRId64,
                buffer_name, actual_size, max_size);
}

// Turns each min and extent into an inclusive range: min 0 with extent 3 prints "0 to 2", and
// extent 0 prints "0 to -1". The constrained pair comes first in the arguments but last in the
// message.
int halide_error_constraints_make_required_region_smaller(void* user_context,
                                                          const char* buffer_name, int dimension,
                                                          int constrained_min,
                                                          int constrained_extent,
                                                          int required_min,
                                                          int required_extent) {
  return Report(user_context, halide_error_code_constraints_make_required_region_smaller,
                "Applying the constraints on %s to the required region made it smaller in "
                "dimension %d. Required size: %d to %d. Constrained size: %d to %d.",
                buffer_name, dimension, required_min, required_min + required_extent - 1,
                constrained_min, constrained_min + constrained_extent - 1);
}

// The message shows the equality that should have held, with the actual values. Flipping a 3-wide
// image into a 4-wide destination puts dst_y.extent.0 (4) on the left and 3 on the right.
int halide_error_constraint_violated(void* user_context, const char* var, int val,
                                     const char* constrained_var, int constrained_val) {
  return Report(user_context, halide_error_code_constraint_violated,
                "Constraint violated: %s (%d) == %s (%d)", var, val, constrained_var,
                constrained_val);
}

// %f prints six decimals, so a value just under the limit can look equal to it: -0.0000001 against
// 0 shows as -0.000000.
int halide_error_param_too_small_f64(void* user_context, const char* param_name, double val,
                                     double min_val) {
  return Report(user_context, halide_error_code_param_too_small,
                "Parameter %s is %f but must be at least %f", param_name, val, min_val);
}

int halide_error_param_too_large_f64(void* user_context, const char* param_name, double val,
                                     double max_val) {
  return Report(user_context, halide_error_code_param_too_large,
                "Parameter %s is %f but must be at most %f", param_name, val, max_val);
}

// A dirty device copy means the newest pixels are not in host memory. The kernels work on host
// memory and cannot fetch them, so going on would use stale data.
int halide_error_device_dirty_with_no_device_support(void* user_context,
                                                     const char* buffer_name) {
  return Report(user_context, halide_error_code_device_dirty_with_no_device_support,
                "Buffer %s is dirty on device, but this pipeline was compiled with no support "
                "for device to host copies.",
                buffer_name);
}

// Turns a missing pixel pointer into an error code before the kernel would dereference it.
int halide_error_host_is_null(void* user_context, const char* func_name) {
  return Report(user_context, halide_error_code_host_is_null,
                "The host pointer of %s is null, but the pipeline will access it on the host.",
                func_name);
}

}  // extern "C"
