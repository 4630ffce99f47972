#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_BENCHMARK_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_BENCHMARK_H_

#include <vector>

// The input the landmark-detector benchmarks share: a noise frame and the
// size of the crop one 20-node detection warps and tabulates. Plain types:
// the OpenCV peer cannot see the kernel's integer names.
namespace vpf_local_benchmark {

const int kWidth = 640, kHeight = 480;
const int kCropWidth = 158, kCropHeight = 143;

const std::vector<unsigned char>& frame();

}  // namespace vpf_local_benchmark

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_BENCHMARK_H_
