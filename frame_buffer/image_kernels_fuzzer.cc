// Fuzz target for the image kernels and their shared argument checker:
// every kernel, through its argument-array entry point, with descriptors of
// any dimension count, element type, mins, extents and strides (negative
// too), scalars of any value (NaN and infinities included) and bounds
// queries. Each buffer's memory is exactly the span its descriptor
// addresses, so a kernel that the checker lets touch anything else is
// caught. A call either fails its check with a negative code or succeeds.
//
// Input layout: byte 0 the kernel, then per argument: a scalar takes 4
// bytes; a buffer takes a flag byte (bit 0 bounds query, bits 1-2 the
// dimension count off by -1/0/+1, bit 3 a wrong element type, bit 4 dense
// strides) and 3 bytes (min, extent, stride) per dimension.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "HalideRuntime.h"
#include "frame_buffer/image_kernels.h"

namespace {

struct Kernel {
  int (*argv)(void**);
  const halide_filter_metadata_t* (*metadata)();
};

const Kernel kKernels[] = {
    {gray_resize_halide_argv, gray_resize_halide_metadata},
    {gray_rotate_halide_argv, gray_rotate_halide_metadata},
    {gray_flip_halide_argv, gray_flip_halide_metadata},
    {rgb_flip_halide_argv, rgb_flip_halide_metadata},
    {rgb_resize_halide_argv, rgb_resize_halide_metadata},
    {rgb_rotate_halide_argv, rgb_rotate_halide_metadata},
    {yuv_flip_halide_argv, yuv_flip_halide_metadata},
    {yuv_resize_halide_argv, yuv_resize_halide_metadata},
    {yuv_rotate_halide_argv, yuv_rotate_halide_metadata},
    {rgb_yuv_halide_argv, rgb_yuv_halide_metadata},
    {yuv_rgb_halide_argv, yuv_rgb_halide_metadata},
    {rgb_gray_halide_argv, rgb_gray_halide_metadata},
};
constexpr int kNumKernels = sizeof(kKernels) / sizeof(kKernels[0]);
constexpr int kMaxDims = 4;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
    return w;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Buffer {
  halide_buffer_t descriptor{};
  halide_dimension_t dims[kMaxDims]{};
  std::unique_ptr<uint8_t[]> memory;
};

void SilentError(void*, const char*) {}

void MakeBuffer(Reader& in, int expected_dims, Buffer* b) {
  const uint8_t flags = in.Byte();
  int dims = expected_dims + static_cast<int>((flags >> 1) & 3) - 1;
  if (dims < 0) dims = 0;
  if (dims > kMaxDims) dims = kMaxDims;
  b->descriptor.dimensions = dims;
  b->descriptor.dim = b->dims;
  b->descriptor.type = halide_type_t(halide_type_uint, 8);
  if (flags & 8) b->descriptor.type = halide_type_t(halide_type_int, 16);
  for (int d = 0; d < dims; ++d) {
    b->dims[d].min = static_cast<int8_t>(in.Byte());
    b->dims[d].extent = static_cast<int8_t>(in.Byte()) % 48;
    b->dims[d].stride = static_cast<int8_t>(in.Byte());
  }
  if (flags & 16) {
    // Dense interleaved: x steps over the channels, y over a row.
    const int channels = dims >= 3 ? b->dims[2].extent : 1;
    if (dims >= 1) b->dims[0].stride = channels;
    if (dims >= 2) b->dims[1].stride = channels * b->dims[0].extent;
    if (dims >= 3) b->dims[2].stride = 1;
  }
  if (flags & 1) return;  // A bounds query: no memory.
  // The exact span the descriptor addresses.
  int64_t low = 0, high = 0;
  bool empty = false;
  for (int d = 0; d < dims; ++d) {
    if (b->dims[d].extent <= 0) empty = true;
    const int64_t reach =
        static_cast<int64_t>(b->dims[d].stride) * (b->dims[d].extent - 1);
    if (reach < 0) low += reach; else high += reach;
  }
  const size_t span = empty ? 1 : static_cast<size_t>(high - low + 1);
  b->memory.reset(new uint8_t[span]);
  std::memset(b->memory.get(), 0x5a, span);
  b->descriptor.host = b->memory.get() + (empty ? 0 : -low);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halide_set_error_handler(&SilentError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Reader in(data, size);
  const Kernel& kernel = kKernels[in.Byte() % kNumKernels];
  const halide_filter_metadata_t* metadata = kernel.metadata();
  std::vector<Buffer> buffers(metadata->num_arguments);
  std::vector<halide_scalar_value_t> scalars(metadata->num_arguments);
  std::vector<void*> args(metadata->num_arguments);
  for (int i = 0; i < metadata->num_arguments; ++i) {
    const halide_filter_argument_t& arg = metadata->arguments[i];
    if (arg.kind == halide_argument_kind_input_scalar) {
      const uint32_t word = in.Word();
      std::memset(&scalars[i], 0, sizeof(scalars[i]));
      if (arg.type.code == halide_type_uint && arg.type.bits == 1) {
        scalars[i].u.b = (word & 1) != 0;
      } else if (arg.type.code == halide_type_float) {
        std::memcpy(&scalars[i].u.f32, &word, sizeof(float));
      } else {
        scalars[i].u.i32 = static_cast<int32_t>(word);
      }
      args[i] = &scalars[i];
    } else {
      MakeBuffer(in, arg.dimensions, &buffers[i]);
      args[i] = &buffers[i].descriptor;
    }
  }
  const int result = kernel.argv(args.data());
  if (result > 0) std::abort();  // Only 0 or a negative error code.
  return 0;
}
