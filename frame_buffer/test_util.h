// Test helpers: images with their descriptors, and capture of the runtime's
// error messages.

#ifndef FRAME_BUFFER_TEST_UTIL_H_
#define FRAME_BUFFER_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "HalideRuntime.h"
#include "frame_buffer/descriptor.h"

namespace brambeth_vision::image::testing {

// Collects the messages the kernels report while it lives.
class ErrorCapture {
 public:
  ErrorCapture() : previous_(halide_set_error_handler(&Handle)) { Messages().clear(); }
  ~ErrorCapture() { halide_set_error_handler(previous_); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  std::string last() const { return Messages().empty() ? "" : Messages().back(); }
  size_t count() const { return Messages().size(); }

 private:
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Handle(void*, const char* message) { Messages().push_back(message); }

  halide_error_handler_t previous_;
};

// Pixels plus a descriptor over them. `channels` of 0 makes a 2-D plane;
// otherwise the pixels are interleaved. Rows are `row_stride` bytes apart
// (width * max(channels, 1) when 0).
struct Image {
  Image(int width, int height, int channels = 0, int row_stride = 0, uint8_t fill = 0) {
    const int k = channels == 0 ? 1 : channels;
    const int stride = row_stride == 0 ? width * k : row_stride;
    pixels.assign(static_cast<size_t>(stride) * height, fill);
    if (channels == 0) {
      desc.Reset(pixels.data(), {{0, width, 1}, {0, height, stride}});
    } else {
      desc.Reset(pixels.data(), {{0, width, k}, {0, height, stride}, {0, channels, 1}});
    }
  }
  // Copies are independent images.
  Image(const Image& other) : pixels(other.pixels), desc(other.desc) {
    if (other.desc.get()->host != nullptr) {
      desc.get()->host = pixels.data() + (other.desc.get()->host - other.pixels.data());
    }
  }

  halide_buffer_t* buf() { return desc.get(); }
  uint8_t& at(int x, int y, int c = 0) {
    const halide_buffer_t* b = desc.get();
    return b->host[x * b->dim[0].stride + y * b->dim[1].stride +
                   (b->dimensions > 2 ? c * b->dim[2].stride : 0)];
  }
  // Rows of a 2-D plane, for comparisons.
  std::vector<std::vector<int>> rows() {
    std::vector<std::vector<int>> out;
    const halide_buffer_t* b = desc.get();
    for (int y = 0; y < b->dim[1].extent; ++y) {
      out.emplace_back();
      for (int x = 0; x < b->dim[0].extent; ++x) out.back().push_back(at(x, y));
    }
    return out;
  }

  std::vector<uint8_t> pixels;
  internal::Descriptor<3> desc;
};

// A plane filled from rows of values.
inline Image GrayFromRows(const std::vector<std::vector<int>>& rows) {
  Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      image.at(static_cast<int>(x), static_cast<int>(y)) = static_cast<uint8_t>(rows[y][x]);
    }
  }
  return image;
}

// Deterministic pseudo-random bytes.
inline void FillPattern(std::vector<uint8_t>* pixels, uint32_t seed = 1) {
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& p : *pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(state >> 24);
  }
}

}  // namespace brambeth_vision::image::testing

#endif  // FRAME_BUFFER_TEST_UTIL_H_
