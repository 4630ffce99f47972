// OpenCV's area-averaging resize of the frame the kernel benchmark
// down-scales, by 2 and by 3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

void BM_DownscaleOpenCV(benchmark::State& stateA) {
  std::vector<uint8_t> pixels(640 * 480);
  for (int i = 0; i < 640 * 480; ++i) {
    pixels[i] = uint8_t((i * 7 + i / 640 * 13) & 0xff);
  }
  // The matrix only points at pixels, which must outlive it.
  const cv::Mat src(480, 640, CV_8UC1, pixels.data());
  cv::Mat dst;
  const int f = static_cast<int>(stateA.range(0));
  for (auto _ : stateA) {
    // Factor 3 cuts the source to 639 columns, so each output is a whole 3 x 3 block and the
    // result is 213 x 160, as in the kernel transform.
    cv::resize(src(cv::Rect(0, 0, 640 / f * f, 480 / f * f)), dst,
               cv::Size(640 / f, 480 / f), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_DownscaleOpenCV)->Arg(2)->Arg(3);

}  // namespace
