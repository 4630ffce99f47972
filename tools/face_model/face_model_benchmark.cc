// Speed of the bundled detector model at 320x240 and 640x480, on one and
// four threads. Counters: frames per second, and the convolutions'
// multiply-adds per second (taps x input channels x outputs, summed over the
// convolution nodes at the run's input size).
//
// The model's arithmetic is uint8 x int8 products summed in int32. For
// comparison, the *Peak benchmarks measure one core's rate for that number
// type: independent chains of the CPU's byte dot-product instructions, with
// nothing else in the loop (AVX-512 VNNI: 64 multiply-adds per
// instruction; AVX2: vpmaddubsw's 32 products, widened by vpmaddwd and
// summed by vpaddd, as integer kernels without VNNI do).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
constexpr int kChains = 16;
constexpr int kPeakSteps = 1 << 16;

__attribute__((target("avx512f,avx512bw,avx512vnni"), noinline)) int32_t VnniChains(int steps) {
  __m512i acc[kChains];
  for (int i = 0; i < kChains; ++i) acc[i] = _mm512_set1_epi32(i);
  const __m512i a = _mm512_set1_epi8(3), b = _mm512_set1_epi8(-2);
  for (int s = 0; s < steps; ++s) {
#pragma GCC unroll 16
    for (int i = 0; i < kChains; ++i) acc[i] = _mm512_dpbusd_epi32(acc[i], a, b);
    __asm__ volatile("" : "+v"(acc[0]), "+v"(acc[5]), "+v"(acc[10]), "+v"(acc[15]));
  }
  __m512i sum = acc[0];
  for (int i = 1; i < kChains; ++i) sum = _mm512_add_epi32(sum, acc[i]);
  int32_t lanes[16];
  _mm512_storeu_si512(lanes, sum);
  return lanes[0];
}

__attribute__((target("avx2"), noinline)) int32_t Avx2Chains(int steps) {
  __m256i acc[kChains / 2];
  for (int i = 0; i < kChains / 2; ++i) acc[i] = _mm256_set1_epi32(i);
  const __m256i a = _mm256_set1_epi8(3), b = _mm256_set1_epi8(-2);
  const __m256i ones = _mm256_set1_epi16(1);
  for (int s = 0; s < steps; ++s) {
#pragma GCC unroll 8
    for (int i = 0; i < kChains / 2; ++i) {
      acc[i] = _mm256_add_epi32(acc[i],
                                _mm256_madd_epi16(_mm256_maddubs_epi16(a, b), ones));
    }
    __asm__ volatile("" : "+x"(acc[0]), "+x"(acc[3]), "+x"(acc[7]));
  }
  __m256i sum = acc[0];
  for (int i = 1; i < kChains / 2; ++i) sum = _mm256_add_epi32(sum, acc[i]);
  int32_t lanes[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sum);
  return lanes[0];
}

void BM_Uint8PeakAvx512Vnni(benchmark::State& state) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512vnni") || !__builtin_cpu_supports("avx512bw")) {
    state.SkipWithError("no AVX-512 VNNI");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(VnniChains(kPeakSteps));
  state.counters["MACs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPeakSteps * kChains * 64,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Uint8PeakAvx512Vnni);

void BM_Uint8PeakAvx2(benchmark::State& state) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Avx2Chains(kPeakSteps));
  state.counters["MACs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPeakSteps * (kChains / 2) * 32,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Uint8PeakAvx2);
#endif

BENCHMARK(BM_DetectorModel)
    ->ArgNames({"width", "height", "threads"})
    ->Args({320, 240, 1})
    ->Args({320, 240, 4})
    ->Args({640, 480, 1})
    ->Args({640, 480, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
