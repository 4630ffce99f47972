// OpenCV's integral image of the scan benchmark's frame (the peer of
// BM_Integrate; OpenCV's table has an extra zero row and column).
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/RectFeature/Scan_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

void BM_CvIntegral(benchmark::State& stateA) {
  std::vector<uint8_t> plane = erf_scan_benchmark::greyFrame();
  cv::Mat image(erf_scan_benchmark::kHeight, erf_scan_benchmark::kWidth,
                CV_8UC1, plane.data());
  cv::Mat sums;
  for (auto _ : stateA) {
    cv::integral(image, sums, CV_32S);
    benchmark::DoNotOptimize(sums.data);
  }
}
BENCHMARK(BM_CvIntegral)->Unit(benchmark::kMicrosecond);

}  // namespace
