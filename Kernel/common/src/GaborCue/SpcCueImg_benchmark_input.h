#ifndef KERNEL_COMMON_SRC_GABORCUE_SPCCUEIMG_BENCHMARK_INPUT_H_
#define KERNEL_COMMON_SRC_GABORCUE_SPCCUEIMG_BENCHMARK_INPUT_H_

// The input both jet benchmarks share, in plain types (the peer's headers
// and the kernel's do not mix): a 128 x 128 grey image, 68 landmarks and a
// bank of 5 levels x 8 directions (|k| from pi/2 by 1/sqrt 2, sigma 2 pi,
// precision 2).
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace egc_bench {

const int kSide = 128;
const int kPoints = 68;
const int kLevels = 5;
const int kDirections = 8;
const double kPi = 3.14159265358979323846;

inline std::vector<uint8_t> image() {
  std::vector<uint8_t> pixels(kSide * kSide);
  std::mt19937 gen(11);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      pixels[y * kSide + x] = static_cast<uint8_t>(
          100 + 60 * std::sin(0.2 * x) * std::cos(0.15 * y) + gen() % 40);
    }
  }
  return pixels;
}

inline float pointX(int iA) { return 20.0f + (iA * 37) % 88 + 0.25f * (iA % 4); }
inline float pointY(int iA) { return 24.0f + (iA * 53) % 80 + 0.5f * (iA % 2); }

}  // namespace egc_bench

#endif  // KERNEL_COMMON_SRC_GABORCUE_SPCCUEIMG_BENCHMARK_INPUT_H_
