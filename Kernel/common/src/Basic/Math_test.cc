/*
 * Checks the numeric routines of Math.h against independent references: the standard library's
 * lgamma, a binomial sum, integer sums modulo 2^32 and values worked out by hand. Dot products get
 * the closest look, because float results depend on the order of summation and integer results on
 * wrap-around. The tests share no state and can run in any order.
 */
#include "Kernel/common/src/Basic/Math.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "gtest/gtest.h"

namespace {

// I_x(a, b) for whole a and b: the binomial tail sum.
double ibetaReference(double xA, int aA, int bA) {
  // For x = 0.5, a = 2, b = 3 this gives n = 4 and (6 + 4 + 1) / 16 = 0.6875, the value expected
  // in the test below. tgamma(n + 1) is n!.
  int n = aA + bA - 1;
  double sum = 0;
  for (int j = aA; j <= n; ++j) {
    double binom = std::tgamma(n + 1.0) / (std::tgamma(j + 1.0) * std::tgamma(n - j + 1.0));
    sum += binom * std::pow(xA, j) * std::pow(1 - xA, n - j);
  }
  return sum;
}

TEST(MathTest, GammaAndBeta) {
  for (float x : {0.5f, 1.0f, 2.5f, 5.0f, 17.0f, 80.0f}) {
    EXPECT_NEAR(ebs_lngamma(x), std::lgamma(x), 5e-5) << x;
  }
  EXPECT_NEAR(ebs_ibeta(0.5f, 2, 3), 0.6875, 1e-5);
  EXPECT_NEAR(ebs_ibeta(0.3f, 1, 1), 0.3, 1e-5);
  for (float x : {0.05f, 0.2f, 0.5f, 0.7f, 0.95f}) {
    for (int a : {1, 2, 5}) {
      for (int b : {1, 3, 8}) {
        EXPECT_NEAR(ebs_ibeta(x, a, b), ibetaReference(x, a, b), 2e-4)
            << x << " " << a << " " << b;
      }
    }
  }
  // The logarithm of 0 would be minus infinity; the routine is expected to return the finite -1e10
  // instead.
  EXPECT_EQ(ebs_lnibeta(0, 2, 3), -1e10f);
  EXPECT_EQ(ebs_lnibeta(1, 2, 3), 0);
}

TEST(MathTest, IntegerDotProductsWrap) {
  alignas(16) int16 a[32], b[32];
  for (int i = 0; i < 32; ++i) a[i] = b[i] = -32768;
  for (int n : {16, 17}) {
    // Each product is 2^30. Sixteen make 2^34, which is 0 modulo 2^32; the seventeenth leaves 2^30
    // = 1073741824.
    int32 expected = n == 16 ? 0 : 1073741824;
    EXPECT_EQ(ebs_dotProduct_stdc(a, b, n), expected);
    EXPECT_EQ(ebs_dotProduct_SSE2(a, b, n), expected);
    EXPECT_EQ(ebs_dotProduct_uSSE2(a + 1, b + 1, n), expected);
  }
  // Every length and offset agrees with the exact sum modulo 2^32.
  std::vector<int16> x(100), y(100);
  std::vector<int8> p(100), q(100);
  for (int i = 0; i < 100; ++i) {
    x[i] = static_cast<int16>(i * 997 - 30000);
    y[i] = static_cast<int16>(12345 - i * 311);
    p[i] = static_cast<int8>(i * 37 - 100);
    q[i] = static_cast<int8>(90 - i * 13);
  }
  for (int n = 0; n < 60; ++n) {
    uint32 exact16 = 0, exact8 = 0;
    for (int i = 0; i < n; ++i) {
      // Summed unsigned, since signed overflow is undefined; each single product still fits int32.
      exact16 += static_cast<uint32>(static_cast<int32>(x[i + 3]) * y[i + 3]);
      exact8 += static_cast<uint32>(static_cast<int32>(p[i + 1]) * q[i + 1]);
    }
    EXPECT_EQ(ebs_dotProduct_uSSE2(&x[3], &y[3], n), static_cast<int32>(exact16));
    EXPECT_EQ(ebs_dotProduct(&p[1], &q[1], n), static_cast<int32>(exact8));
  }
  const int16* rows[2] = {&x[0], &y[0]};
  int32 out[2];
  ebs_dotProduct(rows, &y[0], 10, 2, out);
  EXPECT_EQ(out[1], ebs_dotProduct_stdc(&y[0], &y[0], 10));
}

TEST(MathTest, FloatSummationOrder) {
  // Near 1e8 floats are 8 apart, so 1e8 + 1 stays 1e8. The sum is 2 only if 1e8 and -1e8 cancel
  // before a 1 is added to either; strictly left to right the first 1 is lost and the sum is 1, as
  // the row version below gives.
  alignas(16) float v[8] = {1e8f, 1, -1e8f, 1, 0, 0, 0, 0};
  alignas(16) float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(ebs_dotProduct_SSE(v, ones, 8), 2.0f);
  EXPECT_EQ(ebs_dotProduct_uSSE(v, ones, 8), 2.0f);
  const float* rows[1] = {v};
  float out = 0;
  ebs_dotProduct(rows, ones, 8, 1, &out);
  EXPECT_EQ(out, 1.0f);
  EXPECT_EQ(ebs_dotProduct_uSSE(v, ones, 0), 0.0f);
  EXPECT_EQ(ebs_dotProduct_uSSE(v, ones, 3), 0.0f);  // sequential: 1e8 + 1 - 1e8
  double d[3] = {1, 2, 3};
  EXPECT_EQ(ebs_dotProduct(d, d, 3), 14.0);
  ebs_Complex c[2] = {ebs_Complex(1, 2), ebs_Complex(0, 1)};
  // (1 + 2i)^2 = -3 + 4i and i^2 = -1, so neither factor is conjugated.
  EXPECT_TRUE(ebs_dotProduct(c, c, 2) == ebs_Complex(-4, 4));
  float dst[3] = {1, 1, 1};
  float src[3] = {1, 2, 3};
  ebs_vecAdd_uSSE(src, 2, dst, 3);
  EXPECT_EQ(dst[2], 7.0f);
  ebs_vecAdd_uSSE(src, 2, dst, 0);
  EXPECT_EQ(dst[0], 3.0f);
  ebs_AbsPhase m[2] = {ebs_AbsPhase(2, ebs_Phase(1)), ebs_AbsPhase(3, ebs_Phase(9))};
  EXPECT_EQ(ebs_absCorrelation(m, m, 2), 13.0f);
}

TEST(MathTest, SmallFunctions) {
  struct Wrap {
    int32 i, n, expected;
  } wraps[] = {{-1, 5, 4}, {7, 5, 2}, {5, 5, 0}, {-6, 5, 4}, {10, 5, 0},
               {INT32_MIN, 7, 5}};
  // The result lies in [0, n) for negative i too: 2^31 leaves 2 modulo 7, so INT32_MIN gives 7 - 2
  // = 5.
  for (const Wrap& w : wraps) EXPECT_EQ(ebs_wrapAround(w.i, w.n), w.expected);
  EXPECT_THROW(ebs_wrapAround(3, 0), ert_RangeError);
  EXPECT_THROW(ebs_wrapAround(3, -2), ert_RangeError);
  EXPECT_EQ(ebs_safeLog2(1), 0);
  EXPECT_EQ(ebs_safeLog2(1024), 10);
  for (int32 bad : {3, 6}) {
    try {
      ebs_safeLog2(bad);
      ADD_FAILURE();
    } catch (const ert_RangeError& e) {
      EXPECT_EQ(std::string(e.text()),
                "ert_RangeError int32 ebs_safeLog2( int32 widthA ): widthA = " +
                    std::to_string(bad) + " is not power of 2");
    }
  }
  EXPECT_THROW(ebs_safeLog2(0), ert_RangeError);
  // Arguments outside [-1, 1] count as the nearer end, where std::acos would return NaN.
  EXPECT_EQ(ebs_acos(1.5), 0);
  EXPECT_EQ(ebs_acos(-2), M_PI);
  EXPECT_EQ(ebs_angle(0, 0), 0);
  EXPECT_NEAR(ebs_angle(-1, -1), -3 * M_PI / 4, 1e-6);
  // The negative real axis maps to -pi, whereas std::atan2(0, -1) gives +pi.
  EXPECT_NEAR(ebs_angle(-1, 0), -M_PI, 1e-6);
}

}  // namespace
