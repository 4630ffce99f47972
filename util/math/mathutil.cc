/*
 * Implements polynomial root finding, the extended Euclidean algorithm, series approximations and
 * the splitting of floating-point values into integer parts. The root finders build on each other:
 * the quartic solver removes the cubic term, takes one root of a helper cubic and finishes with
 * two quadratics. Results go to the caller's pointers, and the return value tells which of them
 * were written.
 */
#include "util/math/mathutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/logging.h"

namespace {

// Values whose magnitude is below this are treated as zero by the quartic
// solver.
constexpr double kQuarticZero = 1e-9;

}  // namespace

int MathUtil::RealRootsForQuadratic(double a, double b, double c, double* r1,
                                    double* r2) {
  if (a != 0.0) {
    const double d = b * b - 4 * a * c;
    // d carries rounding error in proportion to its two terms, so a d this small against them
    // counts as zero, a double root. The comparison includes equality for b == c == 0, where d and
    // scale are both zero.
    const double scale = std::max(std::fabs(4 * a * c), 2 * b * b);
    if (std::fabs(d) <= std::numeric_limits<double>::epsilon() * scale) {
      *r1 = *r2 = -b / (2 * a);
      return 1;
    }
    if (d < 0) return 0;
    RealQuadraticRoots(a, b, c, d, r1, r2);
    return 2;
  }
  if (b != 0.0) {
    *r1 = -c / b;
    *r2 = std::numeric_limits<double>::infinity();
    return 2;
  }
  if (c != 0.0) return 0;
  *r1 = *r2 = 0.0;
  return 1;
}

bool MathUtil::RealQuadraticRoots(double a, double b, double c,
                                  double discriminant, double* r1,
                                  double* r2) {
  if (a == 0.0 || !(discriminant > 0.0)) return false;
  // Giving the square root the sign of b means that two numbers of like sign are added, so no
  // digits cancel. The other root follows from the product of the roots, c / a. For x^2 - 3x + 2,
  // s is -1 and q is 2, giving 2 and then 2 / 2 = 1.
  const double s = b >= 0 ? 1.0 : -1.0;
  const double q = -(b + s * std::sqrt(discriminant)) / 2;
  *r1 = q / a;
  *r2 = c / q;
  return true;
}

bool MathUtil::RealRootsForCubic(double a, double b, double c, double* r1,
                                 double* r2, double* r3) {
  const double q = (a * a - 3 * b) / 9;
  const double r = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  const double q3 = q * q * q;
  const double r2sq = r * r;
  const double a_third = a / 3;
  // q3 above a square is positive, so q is positive and the acos argument lies strictly between -1
  // and 1. For (x - 1)(x - 2)(x - 3), q is 1/3 and r is 0, theta is pi / 2, and the roots come out
  // as 1, 3, 2.
  if (q3 > r2sq) {
    constexpr double kTwoPiOver3 = 2.0943951023931953;
    const double theta = std::acos(r / std::sqrt(q3));
    const double m = -2 * std::sqrt(q);
    *r1 = m * std::cos(theta / 3) - a_third;
    *r2 = m * std::cos(theta / 3 + kTwoPiOver3) - a_third;
    *r3 = m * std::cos(theta / 3 - kTwoPiOver3) - a_third;
    return true;
  }
  double big_a = 0.0;
  if (r != 0.0) {
    const double sign = r >= 0 ? 1.0 : -1.0;
    // Both terms under the cube root are non-negative, so they add without cancellation; the sign
    // is applied afterwards.
    big_a = -sign * std::cbrt(std::sqrt(r2sq - q3) + std::fabs(r));
  }
  if (big_a != 0.0) {
    *r1 = big_a + q / big_a - a_third;
    return false;
  }
  *r1 = *r2 = *r3 = -a_third;
  return true;
}

int MathUtil::RealRootsForQuartic(double a, double b, double c, double d,
                                  double roots[4]) {
  const double a2 = a * a;
  // Substituting x = y - a / 4 removes the cubic term and leaves y^4 + p y^2 + q y + r. The roots
  // found below are values of y until the last loop shifts them back.
  const double p = b - 3 * a2 / 8;
  const double q = c - a * b / 2 + a2 * a / 8;
  const double r = d - a * c / 4 + a2 * b / 16 - 3 * a2 * a2 / 256;
  int n = 0;
  if (r > -kQuarticZero && r < kQuarticZero) {
    // y^4 + p y^2 + q y = y (y^3 + p y + q): the cubic's roots and y = 0.
    n = RealRootsForCubic(0, p, q, &roots[0], &roots[1], &roots[2]) ? 3 : 1;
    roots[n++] = 0.0;
  } else {
    double u, unused1, unused2;
    // A root u of this cubic lets the quartic split into (y^2 + t y + u - v)(y^2 - t y + u + v),
    // with v^2 = u^2 - r and t^2 = 2u - p.
    RealRootsForCubic(-p / 2, -r, p * r / 2 - q * q / 8, &u, &unused1,
                      &unused2);
    // Square root with values within the tolerance of zero read as zero;
    // false for a clearly negative argument.
    auto root = [](double x, double* out) {
      if (x > -kQuarticZero && x < kQuarticZero) {
        *out = 0.0;
        return true;
      }
      if (x < 0) return false;
      *out = std::sqrt(x);
      return true;
    };
    double v, w;
    if (!root(u * u - r, &v) || !root(2 * u - p, &w)) return 0;
    // The product of the two factors has 2 t v as its linear term, which must equal q. As v is not
    // negative, t takes the sign of q.
    const double t = q < 0 ? -w : w;
    double x1, x2;
    int k = RealRootsForQuadratic(1, t, u - v, &x1, &x2);
    // A double root is stored once. Each quadratic adds at most two entries, so roots[4] can't
    // overflow.
    if (k >= 1) roots[n++] = x1;
    if (k == 2) roots[n++] = x2;
    k = RealRootsForQuadratic(1, -t, u + v, &x1, &x2);
    if (k >= 1) roots[n++] = x1;
    if (k == 2) roots[n++] = x2;
  }
  for (int i = 0; i < n; ++i) roots[i] -= a / 4;
  return n;
}

uint32_t MathUtil::ExtendedGCD(uint32_t a, uint32_t b, int64_t* x,
                               int64_t* y) {
  int64_t aa = a, bb = b;
  int64_t x0 = 1, x1 = 0, y0 = 0, y1 = 1;
  // Before each round aa == a * x0 + b * y0 and bb == a * x1 + b * y1, so the coefficients fit the
  // gcd when bb reaches 0. For 17 and 5 this gives 1 with x = -2 and y = 7: -34 + 35. With b == 0
  // the loop is skipped and the result is a, 1, 0.
  while (bb != 0) {
    const int64_t q = aa / bb;
    const int64_t rem = aa % bb;
    int64_t t = x0 - q * x1;
    x0 = x1;
    x1 = t;
    t = y0 - q * y1;
    y0 = y1;
    y1 = t;
    aa = bb;
    bb = rem;
  }
  *x = x0;
  *y = y0;
  return static_cast<uint32_t>(aa);
}

double MathUtil::Harmonic(int64_t n, double* error) {
  CHECK_GT(n, 0);
  // The powers are taken in double because n^4 would overflow int64_t from n of about 55000.
  const double m = static_cast<double>(n);
  const double m2 = m * m;
  const double m4 = m2 * m2;
  *error = 1.0 / (256 * m4);
  return std::log(m) + 0.5772156649 + 1.0 / (2 * m) - 1.0 / (12 * m2) +
         1.0 / (120 * m4) - 1.0 / (256 * m4);
}

// x must be positive, since both its logarithm and its reciprocal are used; the dropped terms
// shrink quickly as x grows.
double MathUtil::Stirling(double x) {
  static const double kLog2Pi = std::log(2 * M_PI);
  const double log_x = std::log(x);
  return (log_x + kLog2Pi) / 2 + x * log_x - x + 1.0 / (12 * x) -
         1.0 / (360 * x * x * x);
}

double MathUtil::LogCombinations(int n, int k) {
  CHECK_GE(n, k);
  CHECK_GE(n, 0);
  CHECK_GE(k, 0);
  // n choose k equals n choose n - k, so the smaller one is used: 5 over 3 becomes 5 over 2. Above
  // 15 the other part is then at least as large, so each argument given to Stirling exceeds 15.
  if (k > n / 2) k = n - k;
  if (k > 15) return Stirling(n) - Stirling(k) - Stirling(n - k);
  double result = 0.0;
  // Adds the logarithms of (n - k + i) / i, so no large product can overflow: for 5 over 2 these
  // are 4 / 1 and 5 / 2, together ln 10.
  for (int i = 1; i <= k; ++i) {
    result += std::log(static_cast<double>(n - k + i)) -
              std::log(static_cast<double>(i));
  }
  return result;
}

MathUtil::FloatParts MathUtil::Decompose(float value) {
  constexpr int kMaxExponent = std::numeric_limits<int>::max();
  constexpr int32_t kMaxMantissa = std::numeric_limits<int32_t>::max();
  if (std::isnan(value)) return {0, kMaxExponent};
  if (std::isinf(value)) {
    return {value > 0 ? kMaxMantissa : -kMaxMantissa, kMaxExponent};
  }
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  int32_t mantissa = static_cast<int32_t>(bits & 0x7FFFFF);
  int exponent;
  // Zero and subnormals have no implicit leading bit and share the exponent of the smallest normal
  // numbers, 1 - 150. Otherwise 150 is the bias 127 plus the 23 fraction bits: 1.0f gives 2^23 and
  // 127 - 150 = -23. Negative zero ends as mantissa 0 and loses its sign.
  if (biased == 0) {
    exponent = -149;
  } else {
    mantissa |= 0x800000;
    exponent = biased - 150;
  }
  if (bits >> 31) mantissa = -mantissa;
  return {mantissa, exponent};
}

MathUtil::DoubleParts MathUtil::Decompose(double value) {
  constexpr int kMaxExponent = std::numeric_limits<int>::max();
  constexpr int64_t kMaxMantissa = std::numeric_limits<int64_t>::max();
  if (std::isnan(value)) return {0, kMaxExponent};
  if (std::isinf(value)) {
    return {value > 0 ? kMaxMantissa : -kMaxMantissa, kMaxExponent};
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  int64_t mantissa = static_cast<int64_t>(bits & 0xFFFFFFFFFFFFFull);
  int exponent;
  // The same scheme as for float, with bias 1023 and 52 fraction bits, hence 1075 and 1 - 1075 =
  // -1074.
  if (biased == 0) {
    exponent = -1074;
  } else {
    mantissa |= int64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (bits >> 63) mantissa = -mantissa;
  return {mantissa, exponent};
}
