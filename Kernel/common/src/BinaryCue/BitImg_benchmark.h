#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITIMG_BENCHMARK_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITIMG_BENCHMARK_H_

#include <cstdint>
#include <vector>

// The rigid bit-image benchmark's input as plain planes, for the OpenCV
// peer: two 256 x 256 bit images (one byte 0 or 1 a pixel) of a face and of
// the same face moved, compared on a 4 x 4 grid of 32 x 32 blocks from
// block (2, 2).
namespace vfh_bitimg_benchmark {

const int kSide = 256, kXb = 2, kYb = 2, kCols = 4, kRows = 4, kMaxDev = 3;
// Plane 0 or 1.
std::vector<uint8_t> plane(int whichA);
// The coherence score of rows x cols displacements.
float coherence(const int* dxA, const int* dyA, int rowsA, int colsA, int maxDevA);

}  // namespace vfh_bitimg_benchmark

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITIMG_BENCHMARK_H_
