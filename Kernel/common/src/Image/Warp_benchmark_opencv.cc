// The OpenCV peer of the warp benchmark: warpAffine, bilinear with edges
// replicated, on the same frames and transform. At the benchmark's 2.3 : 1
// shrink the kernel does not pre-scale at threshold 3.0, so both sample the
// frame directly.
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/Image/Warp_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

using namespace eim_warp_benchmark;

cv::Mat cropTransform() {
  double m[6];
  cropMatrix(m);
  return (cv::Mat_<double>(2, 3) << m[0], m[1], m[2], m[3], m[4], m[5]);
}

void BM_OpenCvWarpAffineGrey(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC1, grey.data()), out;
  const cv::Mat m = cropTransform();
  for (auto _ : stateA) {
    cv::warpAffine(in, out, m, cv::Size(kOut, kOut), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvWarpAffineGrey);

void BM_OpenCvWarpAffineLc(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame(), chroma = chromaFrame();
  cv::Mat y(kHeight, kWidth, CV_8UC1, grey.data());
  cv::Mat uv(kHeight, kWidth, CV_8UC2, chroma.data());
  cv::Mat outY, outUv;
  const cv::Mat m = cropTransform();
  for (auto _ : stateA) {
    cv::warpAffine(uv, outUv, m, cv::Size(kOut, kOut), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    cv::warpAffine(y, outY, m, cv::Size(kOut, kOut), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(outY.data);
  }
}
BENCHMARK(BM_OpenCvWarpAffineLc);

// Luminance and half-resolution chroma from a colour frame: the colour
// conversion, the chroma split off, then 2x2 means.
void BM_OpenCvYuvHalfChromaFromColour(benchmark::State& stateA) {
  std::vector<uint8_t> rgb = colourBytes();
  cv::Mat in(kHeight, kWidth, CV_8UC3, rgb.data()), yuv, y, uv, half;
  y.create(kHeight, kWidth, CV_8UC1);
  uv.create(kHeight, kWidth, CV_8UC2);
  const int fromTo[] = {0, 0, 1, 1, 2, 2};
  for (auto _ : stateA) {
    cv::cvtColor(in, yuv, cv::COLOR_RGB2YUV);
    cv::Mat outs[] = {y, uv};
    cv::mixChannels(&yuv, 1, outs, 2, fromTo, 3);
    cv::resize(uv, half, cv::Size(kWidth / 2, kHeight / 2), 0, 0,
               cv::INTER_AREA);
    benchmark::DoNotOptimize(half.data);
  }
}
BENCHMARK(BM_OpenCvYuvHalfChromaFromColour);

// Peers of the pyramid and 16-bit import benchmarks (ByteImage_benchmark.cc)
// on a frame of the same size: three 2 x 2 area halvings, and a float frame
// scaled into signed 16 bits with rounding.
void BM_OpenCvAreaPyramidDepth4(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC1, grey.data()), base, l1, l2, l3;
  for (auto _ : stateA) {
    in.copyTo(base);
    cv::resize(base, l1, cv::Size(kWidth / 2, kHeight / 2), 0, 0,
               cv::INTER_AREA);
    cv::resize(l1, l2, cv::Size(kWidth / 4, kHeight / 4), 0, 0,
               cv::INTER_AREA);
    cv::resize(l2, l3, cv::Size(kWidth / 8, kHeight / 8), 0, 0,
               cv::INTER_AREA);
    benchmark::DoNotOptimize(l3.data);
  }
}
BENCHMARK(BM_OpenCvAreaPyramidDepth4);

void BM_OpenCvFloatTo16Bit(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame();
  cv::Mat bytes(kHeight, kWidth, CV_8UC1, grey.data()), floats, out;
  bytes.convertTo(floats, CV_32F);
  const double scale = 65534.0 / 600.0;
  for (auto _ : stateA) {
    floats.convertTo(out, CV_16S, scale, 0.0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvFloatTo16Bit);

// Peers of the image operations (ByteImage_benchmark.cc).
void BM_OpenCvEqualizeHist(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame();
  cv::Mat in(kHeight, kWidth, CV_8UC1, grey.data()), out;
  for (auto _ : stateA) {
    cv::equalizeHist(in, out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvEqualizeHist);

void BM_OpenCvSepFilter7Taps(benchmark::State& stateA) {
  std::vector<uint8_t> grey = greyFrame();
  cv::Mat bytes(kHeight, kWidth, CV_8UC1, grey.data()), in, out;
  bytes.convertTo(in, CV_32F);
  const cv::Mat k = (cv::Mat_<float>(7, 1) << 0.03f, 0.11f, 0.22f, 0.28f,
                     0.22f, 0.11f, 0.03f);
  for (auto _ : stateA) {
    cv::sepFilter2D(in, out, CV_32F, k, k, cv::Point(-1, -1), 0,
                    cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvSepFilter7Taps);

void BM_OpenCvFindContours(benchmark::State& stateA) {
  cv::Mat mask(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
  cv::ellipse(mask, cv::Point(320, 240), cv::Size(200, 150), 0, 0, 360,
              cv::Scalar(200), -1);
  std::vector<std::vector<cv::Point>> contours;
  for (auto _ : stateA) {
    cv::Mat work = mask.clone();
    cv::findContours(work, contours, cv::RETR_EXTERNAL,
                     cv::CHAIN_APPROX_SIMPLE);
    benchmark::DoNotOptimize(contours.data());
  }
}
BENCHMARK(BM_OpenCvFindContours);

}  // namespace
