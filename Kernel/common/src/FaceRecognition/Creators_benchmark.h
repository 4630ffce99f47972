#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_CREATORS_BENCHMARK_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_CREATORS_BENCHMARK_H_

#include <vector>

// The face the creator benchmarks and their peers share, without kernel
// types (the peer's library has integer typedefs of its own).
namespace vfr_bench {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
// A textured VGA frame, row by row.
std::vector<unsigned char> framePixels();

}  // namespace vfr_bench

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_CREATORS_BENCHMARK_H_
