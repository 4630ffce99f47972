// Descriptors held by the image buffers.

#ifndef FRAME_BUFFER_DESCRIPTOR_H_
#define FRAME_BUFFER_DESCRIPTOR_H_

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "HalideRuntime.h"
#include "frame_buffer/image_kernels.h"

namespace brambeth_vision::image {
namespace internal {

// A `halide_buffer_t` of unsigned 8-bit elements with room for N dimensions.
// It never owns pixels: copying duplicates the shape and the host pointer.
template <int N>
class Descriptor {
 public:
  Descriptor() { buffer_.dim = dims_; }
  Descriptor(const Descriptor& other) : Descriptor() { *this = other; }
  Descriptor& operator=(const Descriptor& other) {
    if (this != &other) {
      buffer_ = other.buffer_;
      std::copy(other.dims_, other.dims_ + N, dims_);
      buffer_.dim = dims_;
    }
    return *this;
  }

  // Points the descriptor at `host` with the given {min, extent, stride}
  // per dimension.
  void Reset(uint8_t* host, std::initializer_list<halide_dimension_t> dims) {
    buffer_ = halide_buffer_t{};
    buffer_.host = host;
    buffer_.type = halide_type_t(halide_type_uint, 8, 1);
    buffer_.dimensions = static_cast<int32_t>(std::min<size_t>(dims.size(), N));
    std::copy(dims.begin(), dims.begin() + buffer_.dimensions, dims_);
    buffer_.dim = dims_;
  }

  halide_buffer_t* get() { return &buffer_; }
  const halide_buffer_t* get() const { return &buffer_; }

 private:
  halide_buffer_t buffer_{};
  halide_dimension_t dims_[N];
};

// Narrows dimensions 0 and 1 of `buffer` to the inclusive rectangle
// [left, right] x [top, bottom] by moving the host pointer and shrinking the
// extents; mins, strides and further dimensions stay. Returns false, changing
// nothing, when the rectangle starts before 0 or ends beyond the extents.
// The order of left and right (top and bottom) is not checked.
FRAME_BUFFER_EXPORT bool crop_buffer(int left, int top, int right, int bottom,
                                     halide_buffer_t* buffer);

}  // namespace internal
}  // namespace brambeth_vision::image

#endif  // FRAME_BUFFER_DESCRIPTOR_H_
