// The OpenCV peers on the same input: of the spatial jet image, the 40
// Gabor kernels at full resolution in float with the same extent rule and
// mean removal, and per landmark one patch dot product per kernel and part
// on a periodically bordered float image (border and conversion timed too);
// of the whole-image transforms, DFT-based filtering at full resolution.
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/common/src/GaborCue/SpcCueImg_benchmark_input.h"
#include "benchmark/benchmark.h"

namespace {

void BM_OpenCvPatchJets(benchmark::State& stateA) {
  using namespace egc_bench;
  std::vector<uint8_t> pixels = image();
  std::vector<cv::Mat> re, im;
  int margin = 0;
  for (int l = 0; l < kLevels; ++l) {
    const double k = std::pow(1.0 / std::sqrt(2.0), l) * kPi / 2;
    for (int d = 0; d < kDirections; ++d) {
      const double kx = k * std::cos(d * kPi / kDirections);
      const double ky = k * std::sin(d * kPi / kDirections);
      const double k2 = k * k, s2 = 4 * kPi * kPi;
      int s = static_cast<int>(std::sqrt(2 * s2 / k2) * 2 * 0.77) + 1;
      if (s % 2 == 0) ++s;
      const int h = s / 2;
      margin = std::max(margin, h);
      cv::Mat r(s, s, CV_32F), i(s, s, CV_32F);
      for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
          const double dx = h - x, dy = y - h;
          const double g = k2 / s2 * std::exp(-(dx * dx + dy * dy) * k2 / (2 * s2));
          r.at<float>(y, x) = static_cast<float>(g * std::cos(kx * dx + ky * dy));
          i.at<float>(y, x) = static_cast<float>(g * std::sin(kx * dx + ky * dy));
        }
      }
      r -= cv::mean(r)[0];
      i -= cv::mean(i)[0];
      re.push_back(r);
      im.push_back(i);
    }
  }
  const cv::Mat grey(kSide, kSide, CV_8UC1, pixels.data());
  cv::Mat bordered, image;
  std::vector<float> out(2 * re.size() * kPoints);
  for (auto _ : stateA) {
    cv::copyMakeBorder(grey, bordered, margin, margin, margin, margin, cv::BORDER_WRAP);
    bordered.convertTo(image, CV_32F);
    float* o = out.data();
    for (int n = 0; n < kPoints; ++n) {
      const int px = static_cast<int>(std::lround(pointX(n))) + margin;
      const int py = static_cast<int>(std::lround(pointY(n))) + margin;
      for (size_t j = 0; j < re.size(); ++j) {
        const int h = re[j].cols / 2;
        const cv::Mat patch = image(cv::Rect(px - h, py - h, re[j].cols, re[j].rows));
        *o++ = static_cast<float>(patch.dot(re[j]));
        *o++ = static_cast<float>(patch.dot(im[j]));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OpenCvPatchJets);

}  // namespace

namespace {

// The peer of the whole-image transforms: one forward DFT of the image and,
// per kernel, the spectrum times the kernel's full-size frequency response
// (the same closed form) and an inverse DFT at full resolution.
void BM_OpenCvDftJets(benchmark::State& stateA) {
  using namespace egc_bench;
  std::vector<uint8_t> pixels = image();
  const double dw = 2 * kPi / kSide, s2 = 4 * kPi * kPi;
  std::vector<cv::Mat> responses;
  for (int l = 0; l < kLevels; ++l) {
    const double k = std::pow(1.0 / std::sqrt(2.0), l) * kPi / 2;
    for (int d = 0; d < kDirections; ++d) {
      const double kx = k * std::cos(d * kPi / kDirections);
      const double ky = k * std::sin(d * kPi / kDirections);
      const double a = -s2 / (2 * k * k);
      cv::Mat r(kSide, kSide, CV_32FC2);
      for (int v = 0; v < kSide; ++v) {
        // DFT row v holds the vertical frequency v (or v - N), y down.
        const double wy = -((v < kSide / 2 ? v : v - kSide) * dw);
        for (int u = 0; u < kSide; ++u) {
          const double wx = (u < kSide / 2 ? u : u - kSide) * dw;
          const float g = static_cast<float>(
              2 * kPi * (std::exp(a * ((wx - kx) * (wx - kx) + (wy - ky) * (wy - ky))) -
                         std::exp(a * (wx * wx + wy * wy + k * k))));
          r.at<cv::Vec2f>(v, u) = cv::Vec2f(g, g);
        }
      }
      responses.push_back(r);
    }
  }
  const cv::Mat grey(kSide, kSide, CV_8UC1, pixels.data());
  cv::Mat image, spectrum, product, jet;
  for (auto _ : stateA) {
    grey.convertTo(image, CV_32F);
    cv::dft(image, spectrum, cv::DFT_COMPLEX_OUTPUT);
    for (const cv::Mat& r : responses) {
      cv::multiply(spectrum, r, product);
      cv::idft(product, jet, cv::DFT_COMPLEX_OUTPUT | cv::DFT_SCALE);
      benchmark::DoNotOptimize(jet.data);
    }
  }
}
BENCHMARK(BM_OpenCvDftJets);

}  // namespace
