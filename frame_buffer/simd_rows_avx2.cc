// The row loops at the AVX2 level: every function here is compiled for that
// target, and none runs unless the CPU reports AVX2.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame_buffer/simd_rows.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
// Clang ignores the GCC pragma; it takes the target as an attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif
#define SIMD_ROWS_NAMESPACE avx2
#define SIMD_ROWS_AVX2 1
#define SIMD_ROWS_SSSE3 1
#include "frame_buffer/simd_rows.inc"
#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
