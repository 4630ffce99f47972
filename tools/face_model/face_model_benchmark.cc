// Speed of the bundled detector model at 320x240 and 640x480, on one and
// four threads, on each path of its single-channel convolutions (AVX-512
// VNNI, AVX2, SSE2, portable; paths this CPU lacks are skipped). Counters:
// time per frame, frames per second, the convolutions' multiply-adds per
// second (taps x input channels x outputs, summed over the convolution
// nodes at the run's input size) and that rate as a fraction of the path's
// measured peak.
//
// The model's arithmetic is uint8 x int8 products summed in int32. The
// *Peak benchmarks measure one core's rate for that number type on each
// path: independent chains of the instructions, written in assembly so that
// the compiler can neither hoist them out of the loop nor spill the
// accumulators (AVX-512 VNNI: vpdpbusd, 64 multiply-adds each; AVX2:
// vpmaddubsw's pairwise products, widened and summed by vpmaddwd and added
// by vpaddd, as integer kernels without VNNI do, 32 multiply-adds; SSE2,
// which has no byte multiply-add: pmaddwd on int16 pairs and paddd, 8;
// portable: scalar imul and add).
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "benchmark/benchmark.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tools/face_model/detector_model.h"
#include "tools/face_model/synthetic_face.h"

namespace {

using tflite::ops::builtin::CpuDirectConvIsa;
using tflite::ops::builtin::DirectConvIsa;
using tflite::ops::builtin::DirectConvIsaName;
using tflite::ops::builtin::ScopedDirectConvIsaCap;

double PeakMacsPerSecond(DirectConvIsa isa);

double CpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_DetectorModel(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const auto isa = static_cast<DirectConvIsa>(state.range(3));
  if (isa > CpuDirectConvIsa()) {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  state.SetLabel(DirectConvIsaName(isa));
  const double peak = PeakMacsPerSecond(isa);
  // The convolutions take their instruction set when the graph is prepared.
  ScopedDirectConvIsaCap cap(isa);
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
  // The fraction of the peak is taken over the process's CPU time (the
  // worker threads' too), as a preempted run's wall time would understate
  // it.
  const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("Invoke failed");
      return;
    }
  }
  const double seconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["MACs"] = macs;
  state.counters["MACs/s"] = benchmark::Counter(macs * state.iterations(),
                                                benchmark::Counter::kIsRate);
  state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate |
                                                   benchmark::Counter::kInvert);
  state.counters["of_peak"] = macs * state.iterations() / seconds / peak;
}

constexpr int kPeakSteps = 1 << 16;

#if defined(__x86_64__)
// 16 independent vpdpbusd chains on zmm registers: 16 x 64 multiply-adds a
// step.
#define VNNI_CHAIN(i) "vpdpbusd %[b], %[a], %[x" #i "]\n\t"
__attribute__((target("avx512f,avx512bw,avx512vnni"), noinline)) int32_t VnniChains(int steps) {
  __m512i x0 = _mm512_set1_epi32(0), x1 = _mm512_set1_epi32(1), x2 = _mm512_set1_epi32(2),
          x3 = _mm512_set1_epi32(3), x4 = _mm512_set1_epi32(4), x5 = _mm512_set1_epi32(5),
          x6 = _mm512_set1_epi32(6), x7 = _mm512_set1_epi32(7), x8 = _mm512_set1_epi32(8),
          x9 = _mm512_set1_epi32(9), x10 = _mm512_set1_epi32(10), x11 = _mm512_set1_epi32(11),
          x12 = _mm512_set1_epi32(12), x13 = _mm512_set1_epi32(13),
          x14 = _mm512_set1_epi32(14), x15 = _mm512_set1_epi32(15);
  const __m512i a = _mm512_set1_epi8(3), b = _mm512_set1_epi8(-2);
  // Two statements, as one takes at most 30 operands; nothing between them
  // moves the accumulators out of their registers.
  for (int s = 0; s < steps; ++s) {
    __asm__ volatile(VNNI_CHAIN(0) VNNI_CHAIN(1) VNNI_CHAIN(2) VNNI_CHAIN(3) VNNI_CHAIN(4)
                         VNNI_CHAIN(5) VNNI_CHAIN(6) VNNI_CHAIN(7)
                     : [x0] "+v"(x0), [x1] "+v"(x1), [x2] "+v"(x2), [x3] "+v"(x3),
                       [x4] "+v"(x4), [x5] "+v"(x5), [x6] "+v"(x6), [x7] "+v"(x7)
                     : [a] "v"(a), [b] "v"(b));
    __asm__ volatile(VNNI_CHAIN(8) VNNI_CHAIN(9) VNNI_CHAIN(10) VNNI_CHAIN(11) VNNI_CHAIN(12)
                         VNNI_CHAIN(13) VNNI_CHAIN(14) VNNI_CHAIN(15)
                     : [x8] "+v"(x8), [x9] "+v"(x9), [x10] "+v"(x10), [x11] "+v"(x11),
                       [x12] "+v"(x12), [x13] "+v"(x13), [x14] "+v"(x14), [x15] "+v"(x15)
                     : [a] "v"(a), [b] "v"(b));
  }
  const __m512i sum = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(x0, x1), _mm512_add_epi32(x2, x3)),
                       _mm512_add_epi32(_mm512_add_epi32(x4, x5), _mm512_add_epi32(x6, x7))),
      _mm512_add_epi32(
          _mm512_add_epi32(_mm512_add_epi32(x8, x9), _mm512_add_epi32(x10, x11)),
          _mm512_add_epi32(_mm512_add_epi32(x12, x13), _mm512_add_epi32(x14, x15))));
  alignas(64) int32_t lanes[16];
  _mm512_store_si512(lanes, sum);
  return lanes[0];
}
#undef VNNI_CHAIN

// 6 chains of vpmaddubsw, vpmaddwd and vpaddd: 6 x 32 multiply-adds a step.
#define BYTE_CHAIN(i)                            \
  "vpmaddubsw %[b], %[a], %[t" #i "]\n\t"        \
  "vpmaddwd %[ones], %[t" #i "], %[t" #i "]\n\t" \
  "vpaddd %[t" #i "], %[x" #i "], %[x" #i "]\n\t"
__attribute__((target("avx2"), noinline)) int32_t Avx2Chains(int steps) {
  __m256i x0 = _mm256_set1_epi32(0), x1 = _mm256_set1_epi32(1), x2 = _mm256_set1_epi32(2),
          x3 = _mm256_set1_epi32(3), x4 = _mm256_set1_epi32(4), x5 = _mm256_set1_epi32(5);
  __m256i t0, t1, t2, t3, t4, t5;
  const __m256i a = _mm256_set1_epi8(3), b = _mm256_set1_epi8(-2), ones = _mm256_set1_epi16(1);
  for (int s = 0; s < steps; ++s) {
    __asm__ volatile(BYTE_CHAIN(0) BYTE_CHAIN(1) BYTE_CHAIN(2) BYTE_CHAIN(3) BYTE_CHAIN(4)
                         BYTE_CHAIN(5)
                     : [x0] "+x"(x0), [x1] "+x"(x1), [x2] "+x"(x2), [x3] "+x"(x3),
                       [x4] "+x"(x4), [x5] "+x"(x5), [t0] "=&x"(t0), [t1] "=&x"(t1),
                       [t2] "=&x"(t2), [t3] "=&x"(t3), [t4] "=&x"(t4), [t5] "=&x"(t5)
                     : [a] "x"(a), [b] "x"(b), [ones] "x"(ones));
  }
  const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(x0, x1), x2),
                                       _mm256_add_epi32(_mm256_add_epi32(x3, x4), x5));
  return _mm256_extract_epi32(sum, 0);
}
#undef BYTE_CHAIN

// SSE2 has no byte multiply-add: 6 chains of pmaddwd (int16 pairs) and
// paddd, 6 x 8 multiply-adds a step.
#define WORD_CHAIN(i)                \
  "movdqa %[a], %[t" #i "]\n\t"      \
  "pmaddwd %[b], %[t" #i "]\n\t"     \
  "paddd %[t" #i "], %[x" #i "]\n\t"
__attribute__((noinline)) int32_t Sse2Chains(int steps) {
  __m128i x0 = _mm_set1_epi32(0), x1 = _mm_set1_epi32(1), x2 = _mm_set1_epi32(2),
          x3 = _mm_set1_epi32(3), x4 = _mm_set1_epi32(4), x5 = _mm_set1_epi32(5);
  __m128i t0, t1, t2, t3, t4, t5;
  const __m128i a = _mm_set1_epi16(3), b = _mm_set1_epi16(-2);
  for (int s = 0; s < steps; ++s) {
    __asm__ volatile(WORD_CHAIN(0) WORD_CHAIN(1) WORD_CHAIN(2) WORD_CHAIN(3) WORD_CHAIN(4)
                         WORD_CHAIN(5)
                     : [x0] "+x"(x0), [x1] "+x"(x1), [x2] "+x"(x2), [x3] "+x"(x3),
                       [x4] "+x"(x4), [x5] "+x"(x5), [t0] "=&x"(t0), [t1] "=&x"(t1),
                       [t2] "=&x"(t2), [t3] "=&x"(t3), [t4] "=&x"(t4), [t5] "=&x"(t5)
                     : [a] "x"(a), [b] "x"(b));
  }
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(x0, x1), x2),
                                    _mm_add_epi32(_mm_add_epi32(x3, x4), x5));
  return _mm_cvtsi128_si32(sum);
}
#undef WORD_CHAIN

// 4 chains of a scalar 32-bit multiply and add: 4 multiply-adds a step.
#define SCALAR_CHAIN(i)                    \
  "movl %[a], %[t" #i "]\n\t"              \
  "imull %[b], %[t" #i "]\n\t"             \
  "addl %[t" #i "], %[x" #i "]\n\t"
__attribute__((noinline)) int32_t ScalarChains(int steps) {
  int32_t x0 = 0, x1 = 1, x2 = 2, x3 = 3, t0, t1, t2, t3;
  const int32_t a = 3, b = -2;
  for (int s = 0; s < steps; ++s) {
    __asm__ volatile(SCALAR_CHAIN(0) SCALAR_CHAIN(1) SCALAR_CHAIN(2) SCALAR_CHAIN(3)
                     : [x0] "+r"(x0), [x1] "+r"(x1), [x2] "+r"(x2), [x3] "+r"(x3),
                       [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3)
                     : [a] "r"(a), [b] "r"(b));
  }
  return x0 + x1 + x2 + x3;
}
#undef SCALAR_CHAIN

// Multiply-adds per step of each path's chains.
struct Peak {
  int32_t (*chains)(int steps);
  double macs_per_step;
};

Peak PeakOf(DirectConvIsa isa) {
  switch (isa) {
    case DirectConvIsa::kAvx512Vnni: return {VnniChains, 16 * 64};
    case DirectConvIsa::kAvx2: return {Avx2Chains, 6 * 32};
    case DirectConvIsa::kSse2: return {Sse2Chains, 6 * 8};
    case DirectConvIsa::kPortable: break;
  }
  return {ScalarChains, 4};
}

// The best of a few runs of 20 ms of this thread's CPU time (a preempted
// run's wall time would understate the rate), measured once per path.
double PeakMacsPerSecond(DirectConvIsa isa) {
  static std::map<DirectConvIsa, double> measured;
  auto found = measured.find(isa);
  if (found != measured.end()) return found->second;
  const Peak peak = PeakOf(isa);
  double best = 0;
  for (int run = 0; run < 10; ++run) {
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    int64_t steps = 0;
    double seconds = 0;
    while ((seconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) < 0.02) {
      benchmark::DoNotOptimize(peak.chains(kPeakSteps / 16));
      steps += kPeakSteps / 16;
    }
    best = std::max(best, steps * peak.macs_per_step / seconds);
  }
  measured[isa] = best;
  return best;
}

void BM_Uint8Peak(benchmark::State& state, DirectConvIsa isa) {
  if (isa > CpuDirectConvIsa()) {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  const Peak peak = PeakOf(isa);
  for (auto _ : state) benchmark::DoNotOptimize(peak.chains(kPeakSteps));
  state.counters["MACs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPeakSteps * peak.macs_per_step,
      benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Uint8Peak, Avx512Vnni, DirectConvIsa::kAvx512Vnni);
BENCHMARK_CAPTURE(BM_Uint8Peak, Avx2, DirectConvIsa::kAvx2);
BENCHMARK_CAPTURE(BM_Uint8Peak, Sse2, DirectConvIsa::kSse2);
BENCHMARK_CAPTURE(BM_Uint8Peak, Portable, DirectConvIsa::kPortable);
#else
// Elsewhere the portable loop's peak is taken as a plain C++ multiply-add
// loop's.
double PeakMacsPerSecond(DirectConvIsa) {
  static const double peak = [] {
    volatile int32_t a = 3, b = -2;
    int32_t x[8] = {};
    const auto start = std::chrono::steady_clock::now();
    const int64_t steps = 1 << 24;
    for (int64_t s = 0; s < steps; ++s) {
      for (int32_t& v : x) v += a * b;
    }
    benchmark::DoNotOptimize(x);
    return steps * 8 / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }();
  return peak;
}
#endif

void DetectorModelArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height", "threads", "path"});
  for (int isa = static_cast<int>(DirectConvIsa::kAvx512Vnni); isa >= 0; --isa) {
    b->Args({320, 240, 1, isa});
    b->Args({640, 480, 1, isa});
    b->Args({640, 480, 4, isa});
  }
}
BENCHMARK(BM_DetectorModel)->Apply(DetectorModelArgs)->Unit(benchmark::kMicrosecond);

}  // namespace
