/*
 * Tests the fixed-point 8-point and 8x8 cosine transforms against a floating-point reference and
 * against each other. The one-dimensional forward transform is compared with dct2, while the 8x8
 * pair is tried on constant blocks, on a ramp that pins the coefficient order and on random round
 * trips. Fixed generator seeds make a failure repeatable.
 */
#include "Kernel/common/src/PreImage/Dct.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace {

// The unnormalised DCT-II in double precision, X0 the plain sum.
std::vector<double> dct2(const int32* xA) {
  std::vector<double> out(8, 0.0);
  for (int k = 0; k < 8; ++k) {
    for (int n = 0; n < 8; ++n) {
      out[k] += xA[n] * std::cos((2 * n + 1) * k * M_PI / 16);
    }
  }
  return out;
}

TEST(Dct, EightPointForwardFollowsTheCosineTransform) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> sample(-128, 127);
  for (int trial = 0; trial < 2000; ++trial) {
    int32 x[8], fixed[8];
    for (int32& v : x) v = sample(rng);
    // The first two trials replace the random draw with extremes: a flat block, whose plain sum is
    // 8 * 127 = 1016, and an alternating one with large high-frequency terms.
    if (trial == 0) {
      for (int32& v : x) v = 127;
    } else if (trial == 1) {
      for (int n = 0; n < 8; ++n) x[n] = n % 2 ? 127 : -128;
    }
    vpi_dct8fwd(x, fixed);
    std::vector<double> exact = dct2(x);
    for (int k = 0; k < 8; ++k) {
      ASSERT_LE(std::fabs(fixed[k] - exact[k]), 1.5) << trial << " " << k;
    }
  }
}

TEST(Dct, ConstantBlocksComeBackExactly) {
  for (int32 c : {-128, -77, -1, 0, 1, 50, 100, 127}) {
    int32 block[64], coef[64], back[64];
    for (int32& v : block) v = c;
    vpi_dct8x8fwd(block, coef);
    // The mean coefficient is the plain sum of the 64 samples, for example -4928 for c = -77.
    EXPECT_EQ(coef[0], 64 * c);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(coef[i], 0) << c << " " << i;
    vpi_dct8x8bwd(coef, back);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(back[i], c) << c << " " << i;
  }
}

TEST(Dct, HorizontalFrequencyIsTheMajorIndex) {
  // Samples that change only with the column: only horizontal frequencies,
  // and of a linear ramp only the odd ones, at 8u.
  int32 ramp[64], coef[64];
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) ramp[8 * row + col] = 12 * col - 40;
  }
  vpi_dct8x8fwd(ramp, coef);
  for (int i = 0; i < 64; ++i) {
    // Indices 8, 24, 40 and 56 are u = 1, 3, 5 and 7 with v = 0; a transposed layout would use 1,
    // 3, 5 and 7 and fail here.
    const bool allowed = i == 0 || i == 8 || i == 24 || i == 40 || i == 56;
    if (!allowed) {
      EXPECT_EQ(coef[i], 0) << i;
    }
  }
  EXPECT_NE(coef[8], 0);
  EXPECT_NE(coef[24], 0);
}

TEST(Dct, InverseUndoesForwardUpToRounding) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> sample(-128, 127);
  int worst = 0;
  for (int trial = 0; trial < 500; ++trial) {
    int32 block[64], coef[64], back[64];
    for (int32& v : block) v = sample(rng);
    vpi_dct8x8fwd(block, coef);
    vpi_dct8x8bwd(coef, back);
    for (int i = 0; i < 64; ++i)
      worst = std::max(worst, std::abs(back[i] - block[i]));
  }
  EXPECT_LE(worst, 4);
}

}  // namespace
