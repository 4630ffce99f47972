// OpenCV's BMP codec on the picture of Files_benchmark.cc, in memory: the
// peer of BM_BmpWrite24 and BM_BmpRead24. A file of its own because
// OpenCV's integer type names clash with the kernel's.
#include <cstdint>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "benchmark/benchmark.h"

namespace {

cv::Mat picture() {
  cv::Mat m(480, 640, CV_8UC3);
  for (int y = 0; y < m.rows; ++y) {
    for (int x = 0; x < m.cols; ++x) {
      uint32_t v = (uint32_t(x * 73 + y * 151) * 2654435761u) >> 8;
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(v & 255, (v >> 8) & 255, v >> 16);
    }
  }
  return m;
}

void BM_OpenCvBmpWrite24(benchmark::State& stateA) {
  cv::Mat m = picture();
  std::vector<uchar> out;
  for (auto _ : stateA) {
    cv::imencode(".bmp", m, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OpenCvBmpWrite24);

void BM_OpenCvBmpRead24(benchmark::State& stateA) {
  std::vector<uchar> bytes;
  cv::imencode(".bmp", picture(), bytes);
  for (auto _ : stateA) {
    cv::Mat m = cv::imdecode(bytes, cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(m.data);
  }
}
BENCHMARK(BM_OpenCvBmpRead24);

}  // namespace
