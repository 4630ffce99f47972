// The row loops at the baseline x86-64 level (SSE2).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame_buffer/simd_rows.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>

#define SIMD_ROWS_NAMESPACE sse2
#define SIMD_ROWS_AVX2 0
#define SIMD_ROWS_SSSE3 0
#include "frame_buffer/simd_rows.inc"
#endif
