// The largest-face step against the detector's own Detect on the bundled
// model: what the calculator adds per frame (choosing the face, keypoints,
// head pose, and for padded rows the packing copy).

#include <cstring>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "face_detector/face_detector_tflite_client.h"
#include "faceauth/compute/largest_face_calculator.h"
#include "framework/formats/image_frame.h"
#include "tools/face_model/detector_model.h"
#include "tools/face_model/synthetic_face.h"

namespace faceauth {
namespace {

// Returns null when the detector cannot be created; the benchmarks then skip with an error instead
// of measuring.
std::unique_ptr<sorvenda::FaceDetectorTfliteClient> MakeDetector() {
  // Built on the first call and shared by later ones. The string is deliberately never deleted,
  // which avoids destruction at program exit.
  static const std::string* model =
      new std::string(face_model::BuildSyntheticFaceDetectorModel());
  sorvenda::FaceDetectorClientOptions options;
  options.set_model(*model);
  options.set_min_face_size(20);
  auto detector = sorvenda::FaceDetectorTfliteClient::CreateFromOptions(options);
  if (!detector.ok()) return nullptr;
  return std::move(*detector);
}

plenthar::ImageFrame FaceFrame(int width, int height) {
  plenthar::ImageFrame frame(ostrevin::ImageFormat::GRAY8, width, height,
                             plenthar::ImageFrame::kGlDefaultAlignmentBoundary);
  // Fills whole rows, padding included, so no byte of the frame is left uninitialized. The cast
  // makes the multiplication run in size_t rather than int.
  std::memset(frame.MutablePixelData(), 50,
              static_cast<size_t>(frame.WidthStep()) * height);
  face_model::DrawSyntheticFace({width * 0.6f, height * 0.45f, 64.0f},
                                frame.MutablePixelData(), width, height,
                                frame.WidthStep());
  return frame;
}

void BM_Detect(benchmark::State& state) {
  auto detector = MakeDetector();
  if (detector == nullptr) return state.SkipWithError("no detector");
  const plenthar::ImageFrame frame = FaceFrame(640, 480);
  sorvenda::Faces faces;
  for (auto _ : state) {
    // This call passes no row step, which fits because 640 is a multiple of 4 and the rows have no
    // padding.
    if (!detector->Detect(frame.PixelData(), 640, 480, &faces).ok()) {
      return state.SkipWithError("Detect failed");
    }
    // Keeps the compiler from dropping work whose result is not otherwise used.
    benchmark::DoNotOptimize(faces);
  }
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond);

// Takes the frame width as its argument, so packed and padded rows run through the same code.
void BM_DetectLargestFace(benchmark::State& state) {
  auto detector = MakeDetector();
  if (detector == nullptr) return state.SkipWithError("no detector");
  const plenthar::ImageFrame frame =
      FaceFrame(static_cast<int>(state.range(0)), 480);
  // Declared outside the loop and reused; each call clears both before filling them.
  ostrevin::Detection detection;
  FacePose pose;
  for (auto _ : state) {
    if (!DetectLargestFace(detector.get(), frame, &detection, &pose).ok()) {
      return state.SkipWithError("DetectLargestFace failed");
    }
    benchmark::DoNotOptimize(detection);
  }
  // A frame without a face also returns OK, but skips the keypoints and the pose. Without this
  // check such a run would report a time that is too short.
  if (!detection.has_location_data()) state.SkipWithError("no face found");
}
// 640: packed rows; 642: rows padded to 644 bytes.
BENCHMARK(BM_DetectLargestFace)->Arg(640)->Arg(642)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace faceauth
