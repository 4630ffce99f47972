#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_BENCHMARK_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_BENCHMARK_H_

#include <cstdint>
#include <vector>

// The tile benchmark's frame as plain bytes, for the OpenCV peer.
namespace vcf_benchmark {

const int kWidth = 640, kHeight = 480;
// Luminance, u, v of every pixel, rows without padding.
std::vector<uint8_t> interleavedFrame();

}  // namespace vcf_benchmark

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_IMAGE3C_BENCHMARK_H_
