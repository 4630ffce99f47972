#ifndef KERNEL_COMMON_SRC_IMAGE_WARP_BENCHMARK_H_
#define KERNEL_COMMON_SRC_IMAGE_WARP_BENCHMARK_H_

#include <cstdint>
#include <vector>

// The warp benchmark's input as plain planes, for the OpenCV peer.
namespace eim_warp_benchmark {

const int kWidth = 640, kHeight = 480, kOut = 128;
// 640 x 480 grey, and its full-resolution chroma (u, v interleaved).
std::vector<uint8_t> greyFrame();
std::vector<uint8_t> chromaFrame();
// The colour frame the two are made from (r, g, b interleaved).
std::vector<uint8_t> colourBytes();
// The crop transform as a 2 x 3 row-major matrix.
void cropMatrix(double mA[6]);

}  // namespace eim_warp_benchmark

#endif  // KERNEL_COMMON_SRC_IMAGE_WARP_BENCHMARK_H_
