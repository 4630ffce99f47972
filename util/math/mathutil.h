// Static numeric helpers: real roots of polynomials up to degree four, the
// extended greatest common divisor, harmonic numbers, Stirling's
// approximation, log binomial coefficients and exact decomposition of
// floating-point values.
#ifndef UTIL_MATH_MATHUTIL_H_
#define UTIL_MATH_MATHUTIL_H_

#include <cstdint>

class MathUtil {
 public:
  // value == mantissa * 2^exponent exactly. Infinities carry the largest
  // mantissa of their sign and the largest exponent; NaN a zero mantissa and
  // the largest exponent.
  struct FloatParts {
    int32_t mantissa;
    int exponent;
  };
  struct DoubleParts {
    int64_t mantissa;
    int exponent;
  };

  // Number of real roots of a x^2 + b x + c (0, 1 or 2). A double root gives
  // 1 with r1 == r2. With a == 0 the equation is linear: r1 = -c / b and
  // r2 = +infinity (result 2); with a == b == 0, 1 (and r1 = r2 = 0) when
  // c == 0, else 0.
  static int RealRootsForQuadratic(double a, double b, double c, double* r1,
                                   double* r2);

  // Both roots of a x^2 + b x + c for a known positive discriminant, in the
  // form that avoids cancellation. False when a == 0 or discriminant <= 0.
  static bool RealQuadraticRoots(double a, double b, double c,
                                 double discriminant, double* r1, double* r2);

  // Real roots of x^3 + a x^2 + b x + c. True with three roots in r1..r3;
  // false with the single real root in r1.
  static bool RealRootsForCubic(double a, double b, double c, double* r1,
                                double* r2, double* r3);

  // Real roots of x^4 + a x^3 + b x^2 + c x + d into roots[0..3]; returns
  // how many were found.
  static int RealRootsForQuartic(double a, double b, double c, double d,
                                 double roots[4]);

  // gcd(a, b), with a * x + b * y == gcd(a, b).
  static uint32_t ExtendedGCD(uint32_t a, uint32_t b, int64_t* x, int64_t* y);

  // Approximation of the n-th harmonic number (n > 0); *error receives a
  // bound of the approximation's error.
  static double Harmonic(int64_t n, double* error);

  // Stirling's approximation of ln(x!).
  static double Stirling(double x);

  // ln(n choose k), for 0 <= k <= n.
  static double LogCombinations(int n, int k);

  static FloatParts Decompose(float value);
  static DoubleParts Decompose(double value);
};

#endif  // UTIL_MATH_MATHUTIL_H_
