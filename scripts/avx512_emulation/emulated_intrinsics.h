// Plain C++ forms of the AVX-512 intrinsics that the direct convolution's
// VNNI loops use, so that those loops can run on a CPU without AVX-512
// (see scripts/avx512_emulation.sh). The real <immintrin.h> comes first: its
// SSE2 and AVX2 intrinsics run natively; the 512-bit names are then
// redirected here. Masked loads read only their enabled elements, as the
// hardware's fault suppression does, so that a sanitizer reports an enabled
// element read out of bounds; an aligned store aborts unless aligned.
#pragma once
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct alignas(64) EmulatedZmm {
  uint8_t b[64];
};

// How often each form ran, printed at exit: which of the loops' paths a
// run took (half-vector loads: two rows sharing a vector across positions;
// row pieces: along the filter's rows, merged upper halves: a piece of two
// rows).
struct EmulationCounts {
  long long dot = 0, half = 0, piece = 0, merged = 0;
  ~EmulationCounts() {
    std::fprintf(stderr,
                 "avx512 emulation: %lld vpdpbusd, %lld half-vector loads, %lld row-piece loads, "
                 "%lld merged upper halves\n",
                 dot, half, piece, merged);
  }
};
inline EmulationCounts emulation_counts;

inline int32_t EmuLane(const EmulatedZmm& v, int i) {
  int32_t x;
  std::memcpy(&x, v.b + 4 * i, 4);
  return x;
}
inline void EmuSetLane(EmulatedZmm& v, int i, int32_t x) { std::memcpy(v.b + 4 * i, &x, 4); }

inline EmulatedZmm EmuSetZero() {
  EmulatedZmm v;
  std::memset(v.b, 0, 64);
  return v;
}
inline EmulatedZmm EmuLoadU(const void* p) {
  EmulatedZmm v;
  std::memcpy(v.b, p, 64);
  return v;
}
inline EmulatedZmm EmuSet1(int a) {
  EmulatedZmm v;
  for (int i = 0; i < 16; ++i) EmuSetLane(v, i, a);
  return v;
}
inline void EmuStore(void* p, EmulatedZmm v) {
  if (reinterpret_cast<uintptr_t>(p) % 64 != 0) {
    std::fprintf(stderr, "avx512 emulation: _mm512_store_si512 to unaligned %p\n", p);
    std::abort();
  }
  std::memcpy(p, v.b, 64);
}
// Merging (src kept where the mask is clear) and zeroing masked loads.
inline EmulatedZmm EmuMaskLoad32(EmulatedZmm src, __mmask16 k, const void* p) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  for (int i = 0; i < 16; ++i) {
    if ((k >> i) & 1) std::memcpy(src.b + 4 * i, q + 4 * i, 4);
  }
  return src;
}
inline EmulatedZmm EmuMaskzLoad32(__mmask16 k, const void* p) {
  ++emulation_counts.half;
  return EmuMaskLoad32(EmuSetZero(), k, p);
}
inline EmulatedZmm EmuMaskLoad8Plain(EmulatedZmm src, __mmask64 k, const void* p) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  for (int i = 0; i < 64; ++i) {
    if ((k >> i) & 1) src.b[i] = q[i];
  }
  return src;
}
inline EmulatedZmm EmuMaskLoad8(EmulatedZmm src, __mmask64 k, const void* p) {
  if (k != 0) ++emulation_counts.merged;
  return EmuMaskLoad8Plain(src, k, p);
}
inline EmulatedZmm EmuMaskzLoad8(__mmask64 k, const void* p) {
  ++emulation_counts.piece;
  return EmuMaskLoad8Plain(EmuSetZero(), k, p);
}
// vpdpbusd: each int32 lane of src plus the four products of a's unsigned
// bytes and b's signed bytes at the same places, wrapping (no saturation).
inline EmulatedZmm EmuDpbusd(EmulatedZmm src, EmulatedZmm a, EmulatedZmm b) {
  ++emulation_counts.dot;
  EmulatedZmm r;
  for (int j = 0; j < 16; ++j) {
    uint32_t sum = static_cast<uint32_t>(EmuLane(src, j));
    for (int k = 0; k < 4; ++k) {
      sum += static_cast<uint32_t>(static_cast<int32_t>(a.b[4 * j + k]) *
                                   static_cast<int32_t>(static_cast<int8_t>(b.b[4 * j + k])));
    }
    EmuSetLane(r, j, static_cast<int32_t>(sum));
  }
  return r;
}

#define __m512i EmulatedZmm
#define _mm512_setzero_si512 EmuSetZero
#define _mm512_loadu_si512 EmuLoadU
#define _mm512_set1_epi32 EmuSet1
#define _mm512_store_si512 EmuStore
#define _mm512_mask_loadu_epi32 EmuMaskLoad32
#define _mm512_maskz_loadu_epi32 EmuMaskzLoad32
#define _mm512_mask_loadu_epi8 EmuMaskLoad8
#define _mm512_maskz_loadu_epi8 EmuMaskzLoad8
#define _mm512_dpbusd_epi32 EmuDpbusd
