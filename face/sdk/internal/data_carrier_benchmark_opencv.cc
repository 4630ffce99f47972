// OpenCV peers of the carrier's image transfer on the same frames: RGB to
// luminance and chroma (one conversion to interleaved YUV, split into the
// luminance plane and the chroma pairs, the carrier's own layout), NV21 to
// full-size luminance and chroma (nearest-neighbour chroma resize beside a
// luminance copy), and luminance and chroma back to RGB.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "benchmark/benchmark.h"
#include "face/sdk/internal/data_carrier_benchmark.h"

namespace {

using namespace carrier_benchmark;

void BM_OpenCvRgbToLumaChroma(benchmark::State& state) {
  std::vector<uint8_t> frame = RgbFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC3, frame.data()), yuv, luma, chroma;
  const int from_to[] = {0, 0, 1, 1, 2, 2};
  for (auto _ : state) {
    cv::cvtColor(in, yuv, cv::COLOR_RGB2YUV);
    luma.create(kHeight, kWidth, CV_8UC1);
    chroma.create(kHeight, kWidth, CV_8UC2);
    cv::Mat outs[] = {luma, chroma};
    cv::mixChannels(&yuv, 1, outs, 2, from_to, 3);
    benchmark::DoNotOptimize(chroma.data);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_OpenCvRgbToLumaChroma);

void BM_OpenCvNv21ToLumaChroma(benchmark::State& state) {
  std::vector<uint8_t> frame = Nv21Frame();
  cv::Mat y(kHeight, kWidth, CV_8UC1, frame.data());
  cv::Mat vu(kHeight / 2, kWidth / 2, CV_8UC2, frame.data() + kWidth * kHeight);
  cv::Mat table(1, 256, CV_8UC2);
  for (int i = 0; i < 256; ++i) {
    table.at<cv::Vec2b>(0, i) =
        cv::Vec2b(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i));
  }
  cv::Mat out_y, full, out_uv;
  for (auto _ : state) {
    y.copyTo(out_y);
    cv::resize(vu, full, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_NEAREST);
    cv::LUT(full, table, out_uv);
    benchmark::DoNotOptimize(out_uv.data);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_OpenCvNv21ToLumaChroma);

void BM_OpenCvLumaChromaToRgb(benchmark::State& state) {
  std::vector<uint8_t> frame = RgbFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC3, frame.data()), yuv, rgb;
  cv::cvtColor(in, yuv, cv::COLOR_RGB2YUV);
  for (auto _ : state) {
    cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB);
    benchmark::DoNotOptimize(rgb.data);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_OpenCvLumaChromaToRgb);

}  // namespace
