#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_TESTING_FACE_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_TESTING_FACE_H_

#include <cmath>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"

// A textured 320 x 240 grey "face" and landmark graphs for the tests of the
// gender features and classifiers.
namespace vgc_testing {

inline eim_ByteImage face() {
  eim_ByteImage image;
  image.size(320, 240);
  for (int32 y = 0; y < 240; ++y) {
    for (int32 x = 0; x < 320; ++x) {
      const double u = x - 160.0, v = y - 120.0;
      const double value = 128 + 50 * std::sin(0.21 * u) * std::cos(0.17 * v) +
                           40 * std::cos(0.05 * (u * u + v * v) / 40) +
                           20 * std::sin(0.5 * u + 0.3 * v);
      image.arrPtrE[y * 320 + x] =
          static_cast<uint8>(std::lround(std::fmin(255, std::fmax(0, value))));
    }
  }
  return image;
}

// Eyes (ids 0, 1) 50 apart, nose, mouth corners and chin at scale sA,
// turned by rollA (radians) about (cxA, cyA).
inline egp_SpatialGraph landmarks(float sA, float rollA, float cxA, float cyA) {
  const float nodes[6][2] = {{-25, -20}, {25, -20}, {0, 5}, {-18, 30}, {18, 30}, {0, 50}};
  egp_SpatialGraph graph;
  graph.numberOfNodes(6);
  for (int32 i = 0; i < 6; ++i) {
    const float x = nodes[i][0] * sA, y = nodes[i][1] * sA;
    graph.spatialNode(i).idE = i;
    graph.position(i) = ets_Float3DVec(cxA + std::cos(rollA) * x - std::sin(rollA) * y,
                                       cyA + std::sin(rollA) * x + std::cos(rollA) * y, 0.0f);
  }
  return graph;
}

}  // namespace vgc_testing

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_TESTING_FACE_H_
