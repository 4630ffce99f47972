#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_BENCHMARK_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_BENCHMARK_H_

#include <cstdint>
#include <vector>

// The carrier benchmark's camera frame as plain bytes, for the OpenCV peer.
namespace epi_carrier_benchmark {

const int kWidth = 640, kHeight = 480;
// A 640 x 480 NV21 frame: the luminance plane, then the interleaved v, u
// samples of every 2 x 2 block.
std::vector<uint8_t> nv21Frame();

}  // namespace epi_carrier_benchmark

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_COMMONDCR_BENCHMARK_H_
