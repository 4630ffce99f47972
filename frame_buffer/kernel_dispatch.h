// Run-time choice of the vector paths of the image kernels.
//
// The library is built for baseline x86-64; wider code paths are compiled
// with per-function target attributes and taken only when the CPU reports
// the instructions, so the library loads and runs on any x86-64 CPU (and
// builds elsewhere with the portable paths alone). Every path gives the
// same bytes.

#ifndef FRAME_BUFFER_KERNEL_DISPATCH_H_
#define FRAME_BUFFER_KERNEL_DISPATCH_H_

#include "frame_buffer/image_kernels.h"

namespace brambeth_vision::image::internal {

enum class SimdLevel { kPortable = 0, kSse2 = 1, kAvx2 = 2 };

// The widest level this CPU runs (AVX2 needs the OS to save YMM state).
FRAME_BUFFER_EXPORT SimdLevel CpuSimdLevel();

// The level the kernels use now: the CPU's, lowered by SetSimdLimit.
FRAME_BUFFER_EXPORT SimdLevel ActiveSimdLevel();

// Caps the level the kernels use, process-wide (for tests and benchmarks
// that exercise the narrower paths on a wide CPU). A cap above the CPU's
// level leaves the CPU's.
FRAME_BUFFER_EXPORT void SetSimdLimit(SimdLevel limit);

FRAME_BUFFER_EXPORT const char* SimdLevelName(SimdLevel level);

// Sets a cap for its lifetime and restores the previous one.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(SimdLevel limit);
  ~ScopedSimdLevel();
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

 private:
  SimdLevel previous_;
};

}  // namespace brambeth_vision::image::internal

#endif  // FRAME_BUFFER_KERNEL_DISPATCH_H_
