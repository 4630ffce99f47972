#ifndef KERNEL_COMMON_SRC_RECTFEATURE_SCAN_BENCHMARK_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_SCAN_BENCHMARK_H_

#include <cstdint>
#include <vector>

// The scan benchmark's input as a plain plane, for the OpenCV peer.
namespace erf_scan_benchmark {

const int kWidth = 320, kHeight = 240;
// A 320 x 240 grey frame of smooth noise.
std::vector<uint8_t> greyFrame();

}  // namespace erf_scan_benchmark

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_SCAN_BENCHMARK_H_
