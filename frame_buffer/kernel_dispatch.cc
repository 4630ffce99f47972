/*
 * Decides how wide the vector code of the image kernels may be. The CPU is probed once, a
 * process-wide limit starts at the widest level, and the active level is the smaller of the two. A
 * scoped cap saves the old limit and puts it back, so overlapping caps must end in reverse order.
 * Row kernel tables are handed out only on 64-bit x86.
 */
#include "frame_buffer/kernel_dispatch.h"

#include "frame_buffer/simd_rows.h"

#include <algorithm>
#include <atomic>

namespace brambeth_vision::image::internal {
#if defined(__x86_64__)
namespace sse2 {
extern const RowKernels kRowKernels;
}
namespace avx2 {
extern const RowKernels kRowKernels;
}
#endif

namespace {

SimdLevel DetectCpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Widest first, because a CPU with AVX2 also reports SSE2.
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::kSse2;
#endif
  return SimdLevel::kPortable;
}

// A function-local static is ready even when another file's static initialiser asks for it.
std::atomic<int>& Limit() {
  static std::atomic<int> limit{static_cast<int>(SimdLevel::kAvx2)};
  return limit;
}

}  // namespace

SimdLevel CpuSimdLevel() {
  static const SimdLevel level = DetectCpu();
  return level;
}

SimdLevel ActiveSimdLevel() {
  return static_cast<SimdLevel>(
      std::min(static_cast<int>(CpuSimdLevel()), Limit().load(std::memory_order_relaxed)));
}

void SetSimdLimit(SimdLevel limit) {
  Limit().store(static_cast<int>(limit), std::memory_order_relaxed);
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPortable:
      return "portable";
    case SimdLevel::kSse2:
      return "sse2";
    case SimdLevel::kAvx2:
      return "avx2";
  }
  return "unknown";
}

ScopedSimdLevel::ScopedSimdLevel(SimdLevel limit)
    : previous_(static_cast<SimdLevel>(Limit().load(std::memory_order_relaxed))) {
  SetSimdLimit(limit);
}

ScopedSimdLevel::~ScopedSimdLevel() { SetSimdLimit(previous_); }

const RowKernels* RowKernelsFor(SimdLevel level) {
#if defined(__x86_64__)
  switch (level) {
    case SimdLevel::kAvx2:
      return &avx2::kRowKernels;
    case SimdLevel::kSse2:
      return &sse2::kRowKernels;
    case SimdLevel::kPortable:
      break;
  }
#else
  (void)level;
#endif
  return nullptr;
}

}  // namespace brambeth_vision::image::internal
