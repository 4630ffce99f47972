// Helpers shared by the image buffer classes.

#ifndef FRAME_BUFFER_BUFFER_UTIL_H_
#define FRAME_BUFFER_BUFFER_UTIL_H_

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "HalideRuntime.h"

namespace brambeth_vision::image::internal {

// An uninitialised block of `bytes` bytes, or null when the size is negative,
// beyond what a descriptor can address, or cannot be allocated.
std::unique_ptr<unsigned char[]> AllocatePixels(int64_t bytes);

// True when every descriptor has pixels. The buffers never hand a kernel a
// descriptor without a host pointer: the kernel would take it for a bounds
// query and report success without computing anything.
bool HavePixels(std::initializer_list<const halide_buffer_t*> buffers);

}  // namespace brambeth_vision::image::internal

#endif  // FRAME_BUFFER_BUFFER_UTIL_H_
