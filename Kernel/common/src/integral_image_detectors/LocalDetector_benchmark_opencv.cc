// OpenCV's integral image with squared sums on the same crop of the same
// frame as BM_LocalDetectorCropTables (32-bit sums, 64-bit float squares:
// OpenCV has no 32-bit integer squared sums).
#include <opencv2/imgproc.hpp>

#include "Kernel/common/src/integral_image_detectors/LocalDetector_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

void BM_LocalDetectorCropTablesOpenCV(benchmark::State& stateA) {
  using namespace vpf_local_benchmark;
  const cv::Mat image(kHeight, kWidth, CV_8UC1,
                      const_cast<unsigned char*>(frame().data()));
  const cv::Mat crop = image(cv::Rect(0, 0, kCropWidth, kCropHeight));
  cv::Mat sums, squares;
  for (auto _ : stateA) {
    cv::integral(crop, sums, squares, CV_32S, CV_64F);
    benchmark::DoNotOptimize(sums.data);
    benchmark::DoNotOptimize(squares.data);
  }
}
BENCHMARK(BM_LocalDetectorCropTablesOpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace
