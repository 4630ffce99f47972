// The OpenCV peer of the rigid bit-image benchmark: for every block of the
// grid, in both directions, matchTemplate with squared differences of the
// 32 x 32 block of one 0/1 plane over the 96 x 96 window of the other, the
// best shift from minMaxLoc, then the same coherence score.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/BinaryCue/BitImg_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

using namespace vfh_bitimg_benchmark;

float oneWay(const cv::Mat& aA, const cv::Mat& bA, cv::Mat& resultA) {
  int dx[kRows * kCols], dy[kRows * kCols];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const int x = 32 * (kXb + c), y = 32 * (kYb + r);
      const cv::Mat block = aA(cv::Rect(x, y, 32, 32));
      const cv::Mat window = bA(cv::Rect(x - 32, y - 32, 96, 96));
      cv::matchTemplate(window, block, resultA, cv::TM_SQDIFF);
      cv::Point at;
      cv::minMaxLoc(resultA, nullptr, nullptr, &at, nullptr);
      dx[r * kCols + c] = at.x - 32;
      dy[r * kCols + c] = at.y - 32;
    }
  }
  return coherence(dx, dy, kRows, kCols, kMaxDev);
}

void BM_OpenCvMatchTemplateSymmetricSim(benchmark::State& stateA) {
  std::vector<uint8_t> p0 = plane(0), p1 = plane(1);
  cv::Mat a(kSide, kSide, CV_8UC1, p0.data()), b(kSide, kSide, CV_8UC1, p1.data());
  cv::Mat result;
  cv::setNumThreads(1);  // one core, as the kernel
  float s = 0.0f;
  for (auto _ : stateA) {
    s = (oneWay(a, b, result) + oneWay(b, a, result)) * 0.5f;
    benchmark::DoNotOptimize(s);
  }
  stateA.counters["sim"] = s;
}
BENCHMARK(BM_OpenCvMatchTemplateSymmetricSim);

}  // namespace
