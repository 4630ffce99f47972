/*
 * Checks the MathUtil helpers with polynomials built from known roots, with tables of exact
 * answers and with identities such as a * x + b * y == gcd. The cases are chosen to reach
 * particular branches: double and triple roots, linear input, a vanishing quartic constant, the
 * switch from summing to Stirling, and subnormal or infinite floats. Tolerances follow the method
 * under test, so exact comparison is kept for results that involve no rounding. Death tests cover
 * the argument checks.
 */
#include "util/math/mathutil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MathUtilTest, QuadraticRoots) {
  struct Case {
    double a, b, c;
    int count;
    double r1, r2;
  };
  const std::vector<Case> cases = {
      {0, 2, -4, 2, 2, kInf},  // linear
      {1, -2, 1, 1, 1, 1},     // double root
      {1, -3, 2, 2, 2, 1},     // larger magnitude first
      {2, 0, -8, 2, -2, 2},
      {1, 0, 1, 0, 0, 0},      // no real root
      {0, 0, 0, 1, 0, 0},      // every x
      {0, 0, 5, 0, 0, 0},      // no x
  };
  for (const Case& c : cases) {
    double r1 = 0, r2 = 0;
    const int n = MathUtil::RealRootsForQuadratic(c.a, c.b, c.c, &r1, &r2);
    // A wrong count ends the test here, because the roots below are meaningful only for the
    // expected count.
    ASSERT_EQ(n, c.count) << c.a << " " << c.b << " " << c.c;
    // With no real root the function leaves r1 and r2 alone, so there is nothing to compare.
    if (n > 0) {
      EXPECT_DOUBLE_EQ(r1, c.r1) << c.a << " " << c.b << " " << c.c;
      EXPECT_EQ(r2, c.r2) << c.a << " " << c.b << " " << c.c;
    }
  }
  double r1 = 0, r2 = 0;
  // Each call trips one guard: the first has no quadratic term, the second no positive
  // discriminant.
  EXPECT_FALSE(MathUtil::RealQuadraticRoots(0, 1, 1, 4, &r1, &r2));
  EXPECT_FALSE(MathUtil::RealQuadraticRoots(1, 2, 1, 0, &r1, &r2));
}

TEST(MathUtilTest, QuadraticRootsAvoidCancellation) {
  // x^2 + 1e8 x + 1: the small root is about -1e-8; the textbook formula
  // loses all its digits.
  double r1 = 0, r2 = 0;
  ASSERT_EQ(MathUtil::RealRootsForQuadratic(1, 1e8, 1, &r1, &r2), 2);
  EXPECT_DOUBLE_EQ(r1, -1e8);
  // The tolerance of 1e-20 is twelve orders below the root, so the test fails if even a few digits
  // cancel.
  EXPECT_NEAR(r2, -1e-8, 1e-20);
}

TEST(MathUtilTest, CubicRoots) {
  double r1 = 0, r2 = 0, r3 = 0;
  // (x - 1)(x - 2)(x - 3): the three roots in the order the formula gives.
  ASSERT_TRUE(MathUtil::RealRootsForCubic(-6, 11, -6, &r1, &r2, &r3));
  // theta is pi / 2 here, and the cosines of pi / 6, 5 pi / 6 and -pi / 2 put the roots in the
  // order 1, 3, 2. A caller must not expect sorted roots.
  EXPECT_NEAR(r1, 1, 1e-12);
  EXPECT_NEAR(r2, 3, 1e-12);
  EXPECT_NEAR(r3, 2, 1e-12);

  // x^3 - 1: one real root.
  ASSERT_FALSE(MathUtil::RealRootsForCubic(0, 0, -1, &r1, &r2, &r3));
  // After a false result only r1 is set; r2 and r3 still hold values from the earlier call.
  EXPECT_NEAR(r1, 1, 1e-12);
  // x^3 + 3x^2 + 3x + 9 = (x + 3)(x^2 + 3): one real root at -3.
  ASSERT_FALSE(MathUtil::RealRootsForCubic(3, 3, 9, &r1, &r2, &r3));
  EXPECT_NEAR(r1, -3, 1e-12);

  // (x - 2)^3: triple root.
  ASSERT_TRUE(MathUtil::RealRootsForCubic(-6, 12, -8, &r1, &r2, &r3));
  // Exact equality works because the intermediate values are small integers: q and r both become
  // 0, and the root is 6 / 3.
  EXPECT_EQ(r1, 2);
  EXPECT_EQ(r2, 2);
  EXPECT_EQ(r3, 2);
}

// Copies only the n roots that were found; the remaining entries of the array are never set and
// must not be read.
std::vector<double> Quartic(double a, double b, double c, double d) {
  double roots[4];
  const int n = MathUtil::RealRootsForQuartic(a, b, c, d, roots);
  return std::vector<double>(roots, roots + n);
}

TEST(MathUtilTest, QuarticRoots) {
  // Wider than for the cubic, as errors pass through a cubic root, square roots and two
  // quadratics. The matchers ignore order but do check the number of roots.
  constexpr double kTol = 1e-7;
  // (x - 1)(x - 2)(x - 3)(x - 4)
  EXPECT_THAT(Quartic(-10, 35, -50, 24),
              UnorderedElementsAre(DoubleNear(1, kTol), DoubleNear(2, kTol),
                                   DoubleNear(3, kTol), DoubleNear(4, kTol)));
  // x^4 - 1: two real roots.
  EXPECT_THAT(Quartic(0, 0, 0, -1),
              UnorderedElementsAre(DoubleNear(1, kTol), DoubleNear(-1, kTol)));
  // x^4 + 1: none.
  EXPECT_THAT(Quartic(0, 0, 0, 1), ElementsAre());
  // (x - 1)(x + 2)(x^2 + 1), shifted by a nonzero cubic coefficient.
  EXPECT_THAT(Quartic(1, -1, 1, -2),
              UnorderedElementsAre(DoubleNear(1, kTol), DoubleNear(-2, kTol)));
  // x (x - 1)(x^2 + x - 4): the constant term vanishes, so the roots are
  // those of the depressed cubic x^3 - 5x + 4 and 0.
  const double s = std::sqrt(17.0);
  EXPECT_THAT(Quartic(0, -5, 4, 0),
              UnorderedElementsAre(DoubleNear(1, kTol),
                                   DoubleNear((-1 + s) / 2, kTol),
                                   DoubleNear((-1 - s) / 2, kTol),
                                   DoubleNear(0, kTol)));
  // x^4 - x = x (x - 1)(x^2 + x + 1): 0 and 1, both shifted back when the
  // cubic coefficient is not zero ((x + 1)^4 - (x + 1) has roots -1 and 0).
  EXPECT_THAT(Quartic(0, 0, -1, 0),
              UnorderedElementsAre(DoubleNear(0, kTol), DoubleNear(1, kTol)));
  // With a = 4 the depressed form has p = 0, q = 3 - 12 + 8 = -1 and r = -3 + 6 - 3 = 0, so y^4 -
  // y gives y = 0 and 1, which the shift by a / 4 = 1 turns into -1 and 0.
  EXPECT_THAT(Quartic(4, 6, 3, 0),
              UnorderedElementsAre(DoubleNear(-1, kTol), DoubleNear(0, kTol)));
}

TEST(MathUtilTest, ExtendedGCD) {
  struct Case {
    uint32_t a, b, gcd;
  };
  // The rows include both argument orders, a zero on either side, equal arguments and values near
  // the top of the 32-bit range, where signed 32-bit arithmetic would overflow. 4294967295 is
  // 65535 * 65537.
  const std::vector<Case> cases = {{240, 46, 2},         {46, 240, 2},
                                   {17, 5, 1},           {0, 5, 5},
                                   {7, 0, 7},            {12, 12, 12},
                                   {4294967295u, 65535, 65535},
                                   {4294967291u, 4294967279u, 1}};
  for (const Case& c : cases) {
    int64_t x = 0, y = 0;
    EXPECT_EQ(MathUtil::ExtendedGCD(c.a, c.b, &x, &y), c.gcd)
        << c.a << " " << c.b;
    // The coefficients are checked through the identity, not by value, since many pairs satisfy
    // it. The products need 64 bits.
    EXPECT_EQ(int64_t{c.a} * x + int64_t{c.b} * y, int64_t{c.gcd})
        << c.a << " " << c.b;
  }
}

TEST(MathUtilTest, HarmonicNumbersWithinTheirErrorBound) {
  struct Case {
    int64_t n;
    double exact;
  };
  const std::vector<Case> cases = {
      {10, 2.9289682539682538}, {1000, 7.485470860550345}};
  for (const Case& c : cases) {
    // Starts below zero, so the check further down fails if the function never writes it.
    double error = -1;
    const double h = MathUtil::Harmonic(c.n, &error);
    EXPECT_GT(error, 0);
    // The extra 1e-10 allows for the constant that Harmonic holds to ten decimals; for n = 1000
    // the reported bound alone is only about 4e-15.
    EXPECT_NEAR(h, c.exact, error + 1e-10) << c.n;
  }
  double error = 0;
  MathUtil::Harmonic(2, &error);
  // The bound is 1 / (256 n^4), and 2^4 is 16.
  EXPECT_DOUBLE_EQ(error, 1.0 / (256 * 16));
}

TEST(MathUtilTest, StirlingAndLogCombinations) {
  // lgamma(n + 1) is ln(n!). The approximation improves with x, hence the tighter tolerance for
  // 100.
  EXPECT_NEAR(MathUtil::Stirling(10), std::lgamma(11.0), 1e-6);
  EXPECT_NEAR(MathUtil::Stirling(100), std::lgamma(101.0), 1e-9);

  struct Case {
    int n, k;
    double expected;
  };
  // 30 over 15 is the last size that is summed, as k must exceed 15 for Stirling; 100 over 70 is
  // first reduced to k = 30.
  const std::vector<Case> cases = {
      {5, 5, 0.0},
      {5, 0, 0.0},
      {5, 2, std::log(10.0)},
      {5, 3, std::log(10.0)},               // symmetric
      {30, 15, std::log(155117520.0)},      // summed
      {40, 20, std::log(137846528820.0)},   // Stirling branch
      {100, 70, std::log(2.9372339821610944e25)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(MathUtil::LogCombinations(c.n, c.k), c.expected, 1e-6)
        << c.n << " choose " << c.k;
  }
}

TEST(MathUtilDeathTest, BrokenPreconditions) {
  double error;
  EXPECT_DEATH(MathUtil::Harmonic(0, &error), "n > 0");
  EXPECT_DEATH(MathUtil::LogCombinations(2, 3), "n >= k");
  // The arguments are chosen so that the earlier checks pass: -1 >= -2 holds, so n >= 0 is the
  // check that fails. In the next call only k >= 0 fails.
  EXPECT_DEATH(MathUtil::LogCombinations(-1, -2), "n >= 0");
  EXPECT_DEATH(MathUtil::LogCombinations(1, -1), "k >= 0");
}

TEST(MathUtilTest, DecomposeFloat) {
  struct Case {
    float value;
    int32_t mantissa;
    int exponent;
  };
  // The largest float has 24 one bits, 2^24 - 1 = 16777215, and a biased exponent of 254, giving
  // 254 - 150 = 104. Both zeros give the same parts, so the sign of a zero can't be recovered from
  // them.
  const std::vector<Case> cases = {
      {1.0f, 8388608, -23},
      {-1.5f, -12582912, -23},
      {0.0f, 0, -149},
      {-0.0f, 0, -149},
      {std::numeric_limits<float>::denorm_min(), 1, -149},
      {std::numeric_limits<float>::max(), 16777215, 104},
      {std::numeric_limits<float>::infinity(), 2147483647, 2147483647},
      {-std::numeric_limits<float>::infinity(), -2147483647, 2147483647},
      {std::numeric_limits<float>::quiet_NaN(), 0, 2147483647},
  };
  for (const Case& c : cases) {
    const MathUtil::FloatParts p = MathUtil::Decompose(c.value);
    EXPECT_EQ(p.mantissa, c.mantissa) << c.value;
    EXPECT_EQ(p.exponent, c.exponent) << c.value;
  }
  // Putting the parts together must give back the value exactly; 1e-40f is subnormal and takes the
  // branch without the implicit bit.
  for (float v : {3.25f, -1e-30f, 6.02e23f, 1e-40f}) {
    const MathUtil::FloatParts p = MathUtil::Decompose(v);
    EXPECT_EQ(std::ldexp(static_cast<double>(p.mantissa), p.exponent), v);
  }
}

TEST(MathUtilTest, DecomposeDouble) {
  struct Case {
    double value;
    int64_t mantissa;
    int exponent;
  };
  // -2.0 is -(2^52) * 2^-51. The mantissa of negative infinity is the negated maximum, not the
  // smallest int64_t, so the two infinities mirror each other.
  const std::vector<Case> cases = {
      {1.0, 4503599627370496, -52},
      {-2.0, -4503599627370496, -51},
      {0.0, 0, -1074},
      {std::numeric_limits<double>::denorm_min(), 1, -1074},
      {kInf, 9223372036854775807, 2147483647},
      {-kInf, -9223372036854775807, 2147483647},
      {std::numeric_limits<double>::quiet_NaN(), 0, 2147483647},
  };
  for (const Case& c : cases) {
    const MathUtil::DoubleParts p = MathUtil::Decompose(c.value);
    EXPECT_EQ(p.mantissa, c.mantissa) << c.value;
    EXPECT_EQ(p.exponent, c.exponent) << c.value;
  }
  for (double v : {3.25, -1e-300, 6.02e23, 5e-320}) {
    const MathUtil::DoubleParts p = MathUtil::Decompose(v);
    // A mantissa has at most 53 significant bits, so neither the conversion nor the scaling
    // rounds, and exact equality is the right test even for the subnormal 5e-320.
    EXPECT_EQ(std::ldexp(static_cast<long double>(p.mantissa), p.exponent),
              v);
  }
}

}  // namespace
