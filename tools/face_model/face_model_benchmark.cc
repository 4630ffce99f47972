// Speed of the bundled detector model at 320x240 and 640x480, on one and
// four threads. Counters: frames per second, and the convolutions'
// multiply-adds per second (taps x input channels x outputs, summed over the
// convolution nodes at the run's input size).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tools/face_model/detector_model.h"
#include "tools/face_model/synthetic_face.h"

namespace {

void BM_DetectorModel(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const std::string bytes = face_model::BuildSyntheticFaceDetectorModel();
  auto model = tflite::FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (!model ||
      tflite::InterpreterBuilder(*model, resolver)(&interpreter, threads) !=
          kTfLiteOk ||
      interpreter->ResizeInputTensor(interpreter->inputs()[0],
                                     {1, height, width, 1}) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("model setup failed");
    return;
  }
  std::vector<uint8_t> image(static_cast<size_t>(width) * height, 40);
  face_model::DrawSyntheticFace({width / 2.0f, height / 2.0f, 32}, image.data(),
                                width, height, width);
  memcpy(interpreter->typed_input_tensor<uint8_t>(0), image.data(), image.size());
  double macs = 0;
  for (int i : interpreter->execution_plan()) {
    const auto* entry = interpreter->node_and_registration(i);
    const int code = entry->second.builtin_code;
    if (code != tflite::BuiltinOperator_CONV_2D &&
        code != tflite::BuiltinOperator_DEPTHWISE_CONV_2D) {
      continue;
    }
    const TfLiteTensor* filter = interpreter->tensor(entry->first.inputs->data[1]);
    const TfLiteTensor* out = interpreter->tensor(entry->first.outputs->data[0]);
    double outputs = 1;
    for (int d = 0; d < out->dims->size; ++d) outputs *= out->dims->data[d];
    // Filters are [out, h, w, in] (depthwise: [1, h, w, out]).
    const double taps = static_cast<double>(filter->dims->data[1]) * filter->dims->data[2];
    const double per_output =
        code == tflite::BuiltinOperator_CONV_2D ? taps * filter->dims->data[3] : taps;
    macs += outputs * per_output;
  }
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("Invoke failed");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["MACs"] = macs;
  state.counters["MACs/s"] = benchmark::Counter(macs * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DetectorModel)
    ->ArgNames({"width", "height", "threads"})
    ->Args({320, 240, 1})
    ->Args({320, 240, 4})
    ->Args({640, 480, 1})
    ->Args({640, 480, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
