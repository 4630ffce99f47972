// OpenCV peers of the tile benchmark on the same three-byte frame: the
// shrink as area-averaging resize, the enlargement as bilinear resize, the
// integral colour patch as an integral with squares.
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/ColorDetector/Image3C_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

using namespace vcf_benchmark;

void BM_OpenCvResizeArea(benchmark::State& stateA) {
  std::vector<uint8_t> bytes = interleavedFrame();
  const cv::Mat in(kHeight, kWidth, CV_8UC3, bytes.data());
  cv::Mat out;
  for (auto _ : stateA) {
    cv::resize(in, out, cv::Size(400, 300), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvResizeArea);

void BM_OpenCvResizeLinear(benchmark::State& stateA) {
  std::vector<uint8_t> bytes = interleavedFrame();
  const cv::Mat in(kHeight, kWidth, CV_8UC3, bytes.data());
  cv::Mat out;
  for (auto _ : stateA) {
    cv::resize(in, out, cv::Size(800, 600), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvResizeLinear);

void BM_OpenCvIntegralWithSquares(benchmark::State& stateA) {
  std::vector<uint8_t> bytes = interleavedFrame();
  const cv::Mat in(kHeight, kWidth, CV_8UC3, bytes.data());
  cv::Mat sum, squares;
  for (auto _ : stateA) {
    cv::integral(in, sum, squares, CV_32S, CV_64F);
    benchmark::DoNotOptimize(sum.data);
  }
}
BENCHMARK(BM_OpenCvIntegralWithSquares);

}  // namespace
