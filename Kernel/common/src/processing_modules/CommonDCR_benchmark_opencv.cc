// OpenCV peers of the carrier's NV21 input, on the same frame: the chroma
// brought to full size by nearest-neighbour resizing and rescaled through a
// look-up table beside a copy of the luminance (the same output as
// putImage), and the usual one-call conversion of the frame to full-size
// colour.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/processing_modules/CommonDCR_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

using namespace epi_carrier_benchmark;

void BM_OpenCvNearestChromaAndLuminance(benchmark::State& stateA) {
  std::vector<uint8_t> frame = nv21Frame();
  cv::Mat y(kHeight, kWidth, CV_8UC1, frame.data());
  cv::Mat vu(kHeight / 2, kWidth / 2, CV_8UC2, frame.data() + kWidth * kHeight);
  cv::Mat table(1, 256, CV_8UC2);
  for (int i = 0; i < 256; ++i) {
    table.at<cv::Vec2b>(0, i) = cv::Vec2b(static_cast<uint8_t>(i),
                                          static_cast<uint8_t>(255 - i));
  }
  cv::Mat outY, full, outUv;
  for (auto _ : stateA) {
    y.copyTo(outY);
    cv::resize(vu, full, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_NEAREST);
    cv::LUT(full, table, outUv);
    benchmark::DoNotOptimize(outUv.data);
  }
  stateA.SetBytesProcessed(stateA.iterations() * frame.size());
}
BENCHMARK(BM_OpenCvNearestChromaAndLuminance);

void BM_OpenCvNv21ToBgr(benchmark::State& stateA) {
  std::vector<uint8_t> frame = nv21Frame();
  cv::Mat in(kHeight * 3 / 2, kWidth, CV_8UC1, frame.data()), out;
  for (auto _ : stateA) {
    cv::cvtColor(in, out, cv::COLOR_YUV2BGR_NV21);
    benchmark::DoNotOptimize(out.data);
  }
  stateA.SetBytesProcessed(stateA.iterations() * frame.size());
}
BENCHMARK(BM_OpenCvNv21ToBgr);

// The crop converter's default cut of the same frame: the 200 x 200 section
// (150, 70)-(350, 270) resampled bilinearly to 128 x 128.
void BM_OpenCvCropResize(benchmark::State& stateA) {
  std::vector<uint8_t> frame = nv21Frame();
  cv::Mat y(kHeight, kWidth, CV_8UC1, frame.data()), out;
  for (auto _ : stateA) {
    cv::resize(y(cv::Rect(150, 70, 200, 200)), out, cv::Size(128, 128), 0, 0,
               cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvCropResize);

}  // namespace
