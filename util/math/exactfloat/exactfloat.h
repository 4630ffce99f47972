#ifndef UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
#define UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_

// A binary floating-point number whose mantissa is an arbitrary-precision
// integer: +, - and * are exact, and nothing is rounded unless a rounding
// function is asked for. Values are sign × mantissa × 2^exponent with an
// odd mantissa; zero, infinity and NaN are special values (zero and infinity
// signed). Results beyond the exponent limits become a signed zero or a
// signed infinity, results with more than kMaxPrec mantissa bits NaN.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

typedef struct bignum_st BIGNUM;

class ExactFloat {
 public:
  // Limits of exp() and of the mantissa's bit count.
  static constexpr int kMinExponent = -200000000;
  static constexpr int kMaxExponent = 200000000;
  static constexpr int kMaxPrec = 64 << 20;

  enum RoundingMode {
    kRoundNearestEven,
    kRoundNearestAway,
    kRoundTruncate,
    kRoundOutward,  // away from zero
    kRoundUp,       // toward +infinity
    kRoundDown,     // toward -infinity
  };

  ExactFloat();  // +0
  ExactFloat(double v);  // NOLINT: exact, implicit like double
  ExactFloat(int v);     // NOLINT
  ExactFloat(const ExactFloat& b);
  ExactFloat& operator=(const ExactFloat& b);
  ~ExactFloat();

  static ExactFloat SignedZero(int sign);
  static ExactFloat Infinity(int sign);
  static ExactFloat NaN();

  // Bits of the mantissa (0 for special values).
  int prec() const;
  // A normal value's magnitude lies in [2^(exp()-1), 2^exp()).
  int exp() const;

  bool is_zero() const { return bn_exp_ == kExpZero; }
  bool is_inf() const { return bn_exp_ == kExpInfinity; }
  bool is_nan() const { return bn_exp_ == kExpNaN; }
  bool is_normal() const { return bn_exp_ < kExpZero; }
  bool is_finite() const { return bn_exp_ <= kExpZero; }
  bool sign_bit() const { return sgn_ < 0; }
  // -1, 0 or +1 (0 for zero and NaN).
  int sgn() const { return (is_nan() || is_zero()) ? 0 : sgn_; }

  // The nearest double (ties to even), rounded once also where the result
  // is subnormal.
  double ToDouble() const;

  ExactFloat RoundToMaxPrec(int max_prec, RoundingMode mode) const;
  // Rounds to a multiple of 2^bit_exp.
  ExactFloat RoundToPowerOf2(int bit_exp, RoundingMode mode) const;

  // Rounds to an integer with `mode` and clamps it to T's range; NaN gives
  // T's maximum.
  template <class T>
  T ToInteger(RoundingMode mode) const;

  static int NumSignificantDigitsForPrec(int prec);
  // Decimal text with enough digits to tell the value from its neighbours
  // at its precision (at least 10).
  std::string ToString() const;
  std::string ToStringWithMaxDigits(int max_digits) const;
  // ToString() followed by "<precision>".
  std::string ToUniqueString() const;

  ExactFloat operator-() const;

  friend ExactFloat operator+(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat operator-(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat operator*(const ExactFloat& a, const ExactFloat& b);
  ExactFloat& operator+=(const ExactFloat& b) { return *this = *this + b; }
  ExactFloat& operator-=(const ExactFloat& b) { return *this = *this - b; }
  ExactFloat& operator*=(const ExactFloat& b) { return *this = *this * b; }

  friend bool operator==(const ExactFloat& a, const ExactFloat& b);
  friend bool operator<(const ExactFloat& a, const ExactFloat& b);
  friend bool operator!=(const ExactFloat& a, const ExactFloat& b) {
    return !(a == b);
  }
  friend bool operator<=(const ExactFloat& a, const ExactFloat& b) {
    return !a.is_nan() && !b.is_nan() && !(b < a);
  }
  friend bool operator>(const ExactFloat& a, const ExactFloat& b) {
    return b < a;
  }
  friend bool operator>=(const ExactFloat& a, const ExactFloat& b) {
    return b <= a;
  }

  friend ExactFloat fabs(const ExactFloat& a);
  friend ExactFloat abs(const ExactFloat& a);
  friend ExactFloat fmax(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat fmin(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat fdim(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat ceil(const ExactFloat& a);
  friend ExactFloat floor(const ExactFloat& a);
  friend ExactFloat trunc(const ExactFloat& a);
  friend ExactFloat round(const ExactFloat& a);
  friend ExactFloat rint(const ExactFloat& a);
  friend long lrint(const ExactFloat& a);           // NOLINT(runtime/int)
  friend long long llrint(const ExactFloat& a);     // NOLINT(runtime/int)
  friend long lround(const ExactFloat& a);          // NOLINT(runtime/int)
  friend long long llround(const ExactFloat& a);    // NOLINT(runtime/int)
  friend ExactFloat copysign(const ExactFloat& a, const ExactFloat& b);
  friend ExactFloat frexp(const ExactFloat& a, int* exp);
  friend ExactFloat ldexp(const ExactFloat& a, int exp);
  friend ExactFloat scalbln(const ExactFloat& a, long exp);  // NOLINT
  friend int ilogb(const ExactFloat& a);
  friend ExactFloat logb(const ExactFloat& a);

  // Ends the process: the body of operations that are declared but not
  // provided.
  [[noreturn]] static void Unimplemented();

 private:
  struct BnFree {
    void operator()(BIGNUM* bn) const;
  };

  static constexpr int32_t kExpNaN = std::numeric_limits<int32_t>::max();
  static constexpr int32_t kExpInfinity = kExpNaN - 1;
  static constexpr int32_t kExpZero = kExpNaN - 2;

  void set_zero(int sign);
  void set_inf(int sign);
  void set_nan();
  void Canonicalize();
  // The rounded value as a 64-bit integer, clamped; NaN gives the maximum.
  int64_t ToInt64(RoundingMode mode) const;
  int GetDecimalDigits(int max_digits, std::string* digits) const;
  static ExactFloat SignedSum(int a_sign, const ExactFloat* a, int b_sign,
                              const ExactFloat* b);
  static bool UnsignedLess(const ExactFloat& a, const ExactFloat& b);
  // |this| < |b| for normal values of equal exp(), this one's bn_exp_ not
  // below b's: the mantissas are lined up and compared.
  bool MantissaLessAligned(const ExactFloat& b) const;

  int32_t sgn_;
  int32_t bn_exp_;
  std::unique_ptr<BIGNUM, BnFree> bn_;
};

// The math library's functions on ExactFloat (declared here too, so that
// they can be named outside argument-dependent lookup).
ExactFloat fabs(const ExactFloat& a);
ExactFloat abs(const ExactFloat& a);
ExactFloat fmax(const ExactFloat& a, const ExactFloat& b);
ExactFloat fmin(const ExactFloat& a, const ExactFloat& b);
ExactFloat fdim(const ExactFloat& a, const ExactFloat& b);
ExactFloat ceil(const ExactFloat& a);
ExactFloat floor(const ExactFloat& a);
ExactFloat trunc(const ExactFloat& a);
ExactFloat round(const ExactFloat& a);
ExactFloat rint(const ExactFloat& a);
long lrint(const ExactFloat& a);         // NOLINT(runtime/int)
long long llrint(const ExactFloat& a);   // NOLINT(runtime/int)
long lround(const ExactFloat& a);        // NOLINT(runtime/int)
long long llround(const ExactFloat& a);  // NOLINT(runtime/int)
ExactFloat copysign(const ExactFloat& a, const ExactFloat& b);
ExactFloat frexp(const ExactFloat& a, int* exp);
ExactFloat ldexp(const ExactFloat& a, int exp);
ExactFloat scalbln(const ExactFloat& a, long exp);  // NOLINT(runtime/int)
int ilogb(const ExactFloat& a);
ExactFloat logb(const ExactFloat& a);

template <class T>
T ExactFloat::ToInteger(RoundingMode mode) const {
  using Limits = std::numeric_limits<T>;
  static_assert(Limits::is_integer && Limits::is_signed &&
                    sizeof(T) <= sizeof(int64_t),
                "signed integer types of at most 64 bits");
  const int64_t value = ToInt64(mode);
  if (is_nan()) return Limits::max();
  if (value > static_cast<int64_t>(Limits::max())) return Limits::max();
  if (value < static_cast<int64_t>(Limits::min())) return Limits::min();
  return static_cast<T>(value);
}

#endif  // UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
