#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLETEMPLATE_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLETEMPLATE_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

// A small hand-made template for plug-in examples and tests, the same in
// both front ends: eight grey samples to the right of each of the first
// three landmarks (x + 2k, y for k = 0..7, clamped to the image), 24 bytes
// in all; absent landmarks leave their bytes 0. Two bodies compare as one
// less their mean absolute byte difference over 255.
namespace sample_template {

constexpr int kFormatId = 0x5A;
constexpr int kLandmarks = 3;
constexpr int kSamplesPerLandmark = 8;
constexpr int kBodySize = kLandmarks * kSamplesPerLandmark;

struct Landmark {
  float x;
  float y;
};

// What the plug-in keeps of the carrier it was handed.
struct Face {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;  // width x height bytes
  std::vector<Landmark> landmarks;
};

inline void fillBody(const Face& face, unsigned char* body, int size) {
  std::fill(body, body + size, 0);
  if (face.width <= 0 || face.height <= 0) return;
  const int n = std::min<int>(kLandmarks, static_cast<int>(face.landmarks.size()));
  for (int l = 0; l < n; ++l) {
    const int y = std::clamp(static_cast<int>(std::lround(face.landmarks[l].y)),
                             0, face.height - 1);
    for (int k = 0; k < kSamplesPerLandmark; ++k) {
      const int at = l * kSamplesPerLandmark + k;
      if (at >= size) return;
      const int x = std::clamp(
          static_cast<int>(std::lround(face.landmarks[l].x)) + 2 * k, 0,
          face.width - 1);
      body[at] = face.grey[static_cast<size_t>(y) * face.width + x];
    }
  }
}

// 0 for another format or bodies of other sizes; 1 for equal bodies.
inline float similarity(int id, const void* body1, int size1,
                        const void* body2, int size2) {
  if (id != kFormatId || size1 != size2 || size1 <= 0) return 0;
  const auto* a = static_cast<const unsigned char*>(body1);
  const auto* b = static_cast<const unsigned char*>(body2);
  long sum = 0;
  for (int i = 0; i < size1; ++i) sum += std::abs(a[i] - b[i]);
  return 1.0f - static_cast<float>(sum) / (255.0f * size1);
}

// A width x height grey ramp, (3x + 2y) mod 256.
inline std::vector<uint8_t> gradient(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((3 * x + 2 * y) & 255);
    }
  }
  return pixels;
}

}  // namespace sample_template

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLETEMPLATE_H_
