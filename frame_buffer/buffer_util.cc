/*
 * Allocates pixel blocks, checks that descriptors have pixels, and narrows a descriptor to a
 * rectangle without copying.
 */
#include "frame_buffer/buffer_util.h"

#include <new>

#include "frame_buffer/descriptor.h"

namespace brambeth_vision::image::internal {

std::unique_ptr<unsigned char[]> AllocatePixels(int64_t bytes) {
  if (bytes < 0 || bytes > INT32_MAX) return nullptr;
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes]);
}

bool HavePixels(std::initializer_list<const halide_buffer_t*> buffers) {
  for (const halide_buffer_t* b : buffers) {
    if (b->host == nullptr) return false;
  }
  return true;
}

// Edges are inclusive, so left 1 and right 3 give an extent of 3. The strides stay, and the limits
// are those of the current, perhaps already cropped, buffer. The checks come before the first
// write, so a refused crop changes nothing.
bool crop_buffer(int left, int top, int right, int bottom, halide_buffer_t* buffer) {
  if (buffer == nullptr || buffer->dim == nullptr || buffer->dimensions < 2) return false;
  halide_dimension_t* dim = buffer->dim;
  if (left < 0 || top < 0 || right >= dim[0].extent || bottom >= dim[1].extent) return false;
  buffer->host += static_cast<ptrdiff_t>(top) * dim[1].stride +
                  static_cast<ptrdiff_t>(left) * dim[0].stride;
  dim[0].extent = right - left + 1;
  dim[1].extent = bottom - top + 1;
  return true;
}

}  // namespace brambeth_vision::image::internal
