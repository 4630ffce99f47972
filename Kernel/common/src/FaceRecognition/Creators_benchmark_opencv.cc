// The direct creator's peer: OpenCV's affine warp of the same face into 128
// x 128 (bilinear, edges repeated) by a similarity of the scale the direct
// creator fits (the fit itself, a few dozen operations, is left to the
// creator), then the grey values as floats less their mean and scaled to
// unit length.
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/FaceRecognition/Creators_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

void BM_DirectCreatorOpenCv(benchmark::State& stateA) {
  std::vector<unsigned char> pixels = vfr_bench::framePixels();
  const cv::Mat src(vfr_bench::kFrameHeight, vfr_bench::kFrameWidth, CV_8UC1,
                    pixels.data());
  // Landmarks are the reference x 1.2; the work image holds it at eye
  // distance 100 (x 2): a scale of 2 / 1.2.
  const double s = 2.0 / 1.2;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << s, 0, 64 - s * 330, 0, s, 64 - s * 250);
  cv::Mat warped, values;
  for (auto _ : stateA) {
    cv::warpAffine(src, warped, m, cv::Size(128, 128), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    warped.convertTo(values, CV_32F);
    values -= cv::mean(values)[0];
    cv::normalize(values, values);
    benchmark::DoNotOptimize(values.ptr<float>(0)[0]);
  }
}
BENCHMARK(BM_DirectCreatorOpenCv);

}  // namespace
