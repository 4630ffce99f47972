#ifndef KERNEL_COMMON_SRC_TRACKER_TESTING_FRAMES_H_
#define KERNEL_COMMON_SRC_TRACKER_TESTING_FRAMES_H_

#include <cmath>
#include <vector>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"

// Frames and graphs for the tracker's tests and benchmarks.
namespace vtr_testing {

// A graph whose node i has id i and the i-th position.
inline egp_SpatialGraph graphOf(const std::vector<ets_Float3DVec>& pointsA) {
  egp_SpatialGraph g;
  for (size_t i = 0; i < pointsA.size(); ++i) {
    g.addNode();
    g.id(static_cast<int32>(i), static_cast<int32>(i));
    g.position(static_cast<int32>(i), pointsA[i]);
  }
  return g;
}

// A texture of two dozen plane waves (wavelengths of 8 to 40 pixels in
// all directions), shifted by (dx, dy) without resampling.
inline eim_ByteImage texture(float dxA, float dyA, int32 widthA = 160,
                             int32 heightA = 128) {
  const double pi = 3.14159265358979323846;
  double fx[24], fy[24], phase[24];
  uint32 seed = 12345;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1 << 24);
  };
  for (int32 i = 0; i < 24; ++i) {
    const double f = 0.15 + 0.6 * uniform();
    const double a = 2 * pi * uniform();
    fx[i] = f * std::cos(a);
    fy[i] = f * std::sin(a);
    phase[i] = 2 * pi * uniform();
  }
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      double value = 0;
      for (int32 i = 0; i < 24; ++i) {
        value += std::cos(fx[i] * (x - dxA) + fy[i] * (y - dyA) + phase[i]);
      }
      image.arrPtrE[y * widthA + x] = static_cast<uint8>(
          std::lround(std::fmin(255, std::fmax(0, 128 + 18 * value))));
    }
  }
  return image;
}

// A face graph in the frame: eyes (ids 0, 1) 30 px apart, nose and mouth.
inline egp_SpatialGraph faceAt(float xA, float yA) {
  return graphOf({{xA - 15, yA - 10, 0}, {xA + 15, yA - 10, 0},
                  {xA, yA + 5, 0}, {xA, yA + 18, 0}});
}

}  // namespace vtr_testing

#endif  // KERNEL_COMMON_SRC_TRACKER_TESTING_FRAMES_H_
