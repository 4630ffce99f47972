/*
 * Checks ExactFloat arithmetic, comparison, rounding, conversion and decimal output against two
 * independent references: exact GMP rationals and the hardware's own double arithmetic. Results
 * become a Rational through ToRational, which reads the decimal text of the value, so a defect in
 * the decimal output can also surface in the tests of sums or rounding. OracleRound and
 * OracleDecimal recompute binary and decimal rounding from the rationals by integer division.
 * RandomDoubles feeds the comparisons from fixed seeds, while hand-picked cases cover signed
 * zeros, infinities, NaN, ties and both ends of the exponent range.
 */
#include "util/math/exactfloat/exactfloat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "util/math/exactfloat/exactfloat_testing.h"

namespace {

using exactfloat_testing::ParseDecimal;
using exactfloat_testing::Rational;
using exactfloat_testing::ToRational;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Random doubles over a wide range of magnitudes, both signs.
class RandomDoubles {
 public:
  // The same seed gives the same sequence with a given standard library, so a failing case can be
  // replayed.
  explicit RandomDoubles(uint32_t seed) : gen_(seed) {}
  double Next() {
    // With a mantissa from 1 to 2 and an exponent from -80 to 80, magnitudes run from 2^-80 to
    // about 2^81. Zero never occurs, and the product of two such values stays well inside the
    // normal double range, which lets the tests compare it with a hardware product.
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-80, 80);
    const double v = std::ldexp(mantissa(gen_), exponent(gen_));
    // The sign comes from the low bit of a further draw, independent of the magnitude.
    return (gen_() & 1) ? -v : v;
  }

 private:
  std::mt19937 gen_;
};

TEST(ExactFloatTest, PointOneIsExactAndPrints17Digits) {
  const ExactFloat x(0.1);
  // The 53-bit mantissa of 0.1 is 0x1999999999999A, whose last bit is zero; without that bit 52
  // significant bits remain. The exponent goes with a mantissa in [0.5, 1): 0.1 is 0.8 * 2^-3,
  // hence -3.
  EXPECT_EQ(x.prec(), 52);
  EXPECT_EQ(x.exp(), -3);
  EXPECT_EQ(x.ToString(), "0.10000000000000001");
  EXPECT_EQ(x.ToUniqueString(), "0.10000000000000001<52>");
  EXPECT_EQ(x.ToDouble(), 0.1);
  EXPECT_EQ(ToRational(x), Rational(0.1));
}

TEST(ExactFloatTest, SignedZeros) {
  const ExactFloat neg(-0.0), pos(0.0);
  EXPECT_EQ(neg.ToString(), "-0");
  EXPECT_EQ(pos.ToString(), "0");
  // Zeros of either sign compare equal and neither is less, so the sign shows only in the text, in
  // sign_bit() and in signbit of the converted double.
  EXPECT_TRUE(pos == neg);
  EXPECT_FALSE(neg < pos);
  EXPECT_FALSE(pos < neg);
  EXPECT_TRUE(neg <= pos);
  EXPECT_TRUE(std::signbit(neg.ToDouble()));
  EXPECT_EQ(neg.prec(), 0);
  // fmax prefers the positive zero, fmin the negative one.
  EXPECT_FALSE(fmax(neg, pos).sign_bit());
  EXPECT_TRUE(fmin(pos, neg).sign_bit());
  // The sum of zeros of different signs is +0.
  EXPECT_FALSE((neg + pos).sign_bit());
  EXPECT_TRUE((neg + neg).sign_bit());
}

TEST(ExactFloatTest, SpecialValues) {
  const ExactFloat inf(kInf), ninf(-kInf), nan(kNaN), zero(0);
  // Opposite infinities have no defined sum, nor has zero times infinity a product; both orders of
  // the product are tried because either operand may be the special one.
  EXPECT_TRUE((inf + ninf).is_nan());
  EXPECT_TRUE((zero * inf).is_nan());
  EXPECT_TRUE((inf * zero).is_nan());
  // NaN is unordered: each comparison with it is false except !=, even against itself.
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < inf);
  EXPECT_FALSE(nan <= nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_EQ((inf + inf).ToDouble(), kInf);
  EXPECT_EQ((ninf * ExactFloat(2)).ToDouble(), -kInf);
  EXPECT_EQ((ExactFloat(5) + ninf).ToDouble(), -kInf);
  // An equality check could not pass here, since a NaN double differs from itself.
  EXPECT_TRUE(std::isnan(nan.ToDouble()));
  // Negation flips the sign bit even of a NaN, and the conversion has to carry that bit over.
  EXPECT_TRUE(std::signbit((-nan).ToDouble()));
  EXPECT_EQ(nan.ToString(), "nan");
  EXPECT_EQ(inf.ToString(), "inf");
  EXPECT_EQ(ninf.ToString(), "-inf");
  EXPECT_FALSE(ExactFloat(-2) < ninf);
  EXPECT_TRUE(ninf < ExactFloat(-2));
  EXPECT_TRUE(ExactFloat(1e308) < inf);
  // fmax and fmin skip a NaN operand and return the other one, whichever side it is on, whereas
  // fdim passes the NaN on.
  EXPECT_EQ(fmax(nan, ExactFloat(3)).ToDouble(), 3);
  EXPECT_EQ(fmin(ExactFloat(3), nan).ToDouble(), 3);
  EXPECT_TRUE(fdim(nan, ExactFloat(1)).is_nan());
}

TEST(ExactFloatTest, HugeProductIsExactAndConvertsToInfinity) {
  const ExactFloat big(1e308);
  const ExactFloat square = big * big;
  // The square is about 1e616, far above the largest double (about 1.8e308) yet finite here; only
  // the conversion to double turns it into an infinity of the same sign.
  EXPECT_TRUE(square.is_normal());
  EXPECT_EQ(ToRational(square), Rational(1e308) * Rational(1e308));
  EXPECT_EQ(square.ToDouble(), kInf);
  EXPECT_EQ((-square).ToDouble(), -kInf);
}

TEST(ExactFloatTest, SumsAndProductsMatchRationals) {
  RandomDoubles random(7);
  for (int i = 0; i < 300; ++i) {
    const double a = random.Next(), b = random.Next();
    const ExactFloat x(a), y(b);
    EXPECT_EQ(ToRational(x + y), Rational(a) + Rational(b)) << a << " " << b;
    EXPECT_EQ(ToRational(x - y), Rational(a) - Rational(b)) << a << " " << b;
    EXPECT_EQ(ToRational(x * y), Rational(a) * Rational(b)) << a << " " << b;
    // The nearest double of an exact sum is the double sum.
    EXPECT_EQ((x + y).ToDouble(), a + b);
    // Hardware multiplication also rounds the exact product once to nearest even, so the two must
    // agree bit for bit.
    EXPECT_EQ((x * y).ToDouble(), a * b);
    // Rational offers no ordering, so GMP compares directly; both temporaries live until the end
    // of the full expression, which keeps the pointers valid during the call.
    const bool less = mpq_cmp(Rational(a).get(), Rational(b).get()) < 0;
    EXPECT_EQ(x < y, less);
    EXPECT_EQ(x == y, a == b);
  }
  // Values of equal exp() but different mantissa lengths are compared by
  // their lined-up mantissas.
  for (int i = 0; i < 200; ++i) {
    const double a = random.Next();
    // The neighbours of a differ from it by one unit in the last place, the closest a double can
    // come. The third value keeps only the top 21 bits of a: scaling puts it between 2^20 and
    // 2^21, trunc drops the fraction, and the second ldexp scales it back.
    for (double b : {std::nextafter(a, kInf), std::nextafter(a, -kInf),
                     std::ldexp(std::trunc(std::ldexp(a, 20 - std::ilogb(a))),
                                std::ilogb(a) - 20)}) {
      // Multiplying by 3 makes mantissas longer than 53 bits, so the comparison can't be settled
      // by double precision alone.
      const ExactFloat x = ExactFloat(a) * ExactFloat(3), y = ExactFloat(b) * ExactFloat(3);
      const int cmp = mpq_cmp((Rational(a) * Rational(3.0)).get(),
                              (Rational(b) * Rational(3.0)).get());
      EXPECT_EQ(x < y, cmp < 0) << a << " " << b;
      EXPECT_EQ(y < x, cmp > 0) << a << " " << b;
      EXPECT_EQ(x == y, cmp == 0) << a << " " << b;
    }
  }
  // Equal values of different histories are equal.
  EXPECT_TRUE(ExactFloat(0.75) + ExactFloat(0.25) == ExactFloat(1));
  EXPECT_TRUE(ExactFloat(3) - ExactFloat(3) == ExactFloat(0));
  // An exact cancellation yields +0, not -0.
  EXPECT_FALSE((ExactFloat(3) - ExactFloat(3)).sign_bit());
}

// The rounded quotient of `value / 2^bit_exp` for each mode, by GMP.
Rational OracleRound(const Rational& value, int bit_exp,
                     ExactFloat::RoundingMode mode) {
  // Dividing by 2^bit_exp turns the task into rounding to an integer, and the result is scaled
  // back at the end. GMP takes the shift as an unsigned count, hence the two branches for the sign
  // of bit_exp.
  Rational scaled;
  mpq_set(scaled.get(), value.get());
  if (bit_exp >= 0) {
    mpq_div_2exp(scaled.get(), scaled.get(), bit_exp);
  } else {
    mpq_mul_2exp(scaled.get(), scaled.get(), -bit_exp);
  }
  mpz_t q, r, twice_r;
  mpz_inits(q, r, twice_r, nullptr);
  // These point into scaled, which therefore must not change until the division and the comparison
  // with one half are done.
  mpz_srcptr num = mpq_numref(scaled.get());
  mpz_srcptr den = mpq_denref(scaled.get());
  mpz_tdiv_qr(q, r, num, den);  // q toward zero, r with num's sign
  // The sign is taken from the value, not from q, because q is 0 for magnitudes below one: -0.5
  // has q = 0 but must still move to -1 when rounded outward.
  const int sign = mpq_sgn(scaled.get());
  const bool inexact = mpz_sgn(r) != 0;
  mpz_abs(r, r);
  mpz_mul_2exp(twice_r, r, 1);
  // Comparing 2|r| with the denominator avoids a fraction. For 2.5 = 5/2, q is 2, r is 1 and 2
  // equals 2, a tie: nearest-even keeps the even 2, nearest-away goes to 3.
  const int half = mpz_cmp(twice_r, den);  // remainder against one half
  bool away = false;
  switch (mode) {
    case ExactFloat::kRoundNearestEven:
      away = half > 0 || (half == 0 && mpz_odd_p(q));
      break;
    case ExactFloat::kRoundNearestAway:
      away = half >= 0;
      break;
    case ExactFloat::kRoundTruncate:
      break;
    case ExactFloat::kRoundOutward:
      away = inexact;
      break;
    case ExactFloat::kRoundUp:
      away = inexact && sign > 0;
      break;
    case ExactFloat::kRoundDown:
      away = inexact && sign < 0;
      break;
  }
  // q was cut toward zero, so one step away from zero is the only correction any mode can need. A
  // zero value has no remainder and never gets here.
  if (away) {
    if (sign > 0) {
      mpz_add_ui(q, q, 1);
    } else {
      mpz_sub_ui(q, q, 1);
    }
  }
  Rational out;
  mpq_set_z(out.get(), q);
  if (bit_exp >= 0) {
    mpq_mul_2exp(out.get(), out.get(), bit_exp);
  } else {
    mpq_div_2exp(out.get(), out.get(), -bit_exp);
  }
  mpz_clears(q, r, twice_r, nullptr);
  return out;
}

TEST(ExactFloatTest, RoundingMatchesRationalsInEveryMode) {
  RandomDoubles random(11);
  const ExactFloat::RoundingMode modes[] = {
      ExactFloat::kRoundNearestEven, ExactFloat::kRoundNearestAway,
      ExactFloat::kRoundTruncate,    ExactFloat::kRoundOutward,
      ExactFloat::kRoundUp,          ExactFloat::kRoundDown};
  // A separate generator picks the rounding position, so changing that choice leaves the sequence
  // of values as it is.
  std::mt19937 gen(3);
  for (int i = 0; i < 200; ++i) {
    const ExactFloat x = ExactFloat(random.Next()) + ExactFloat(random.Next());
    // The position runs from exp() + 2 down to exp() - 57. At the top the value is below a quarter
    // of the unit, so the nearest modes give zero while outward gives a whole unit; at the bottom
    // many of the value's own bits survive.
    const int bit_exp = x.exp() - 1 - static_cast<int>(gen() % 60) + 3;
    for (ExactFloat::RoundingMode mode : modes) {
      const ExactFloat r = x.RoundToPowerOf2(bit_exp, mode);
      // The rational form drops the sign of a zero, so this compares values only; the sign of a
      // rounded zero is checked in IntegerRoundingFunctions.
      EXPECT_EQ(ToRational(r), OracleRound(ToRational(x), bit_exp, mode))
          << x.ToString() << " at 2^" << bit_exp << " mode " << mode;
    }
  }
  // Ties of each kind, exactly halfway.
  for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 3.25, -7.75}) {
    for (ExactFloat::RoundingMode mode : modes) {
      EXPECT_EQ(ToRational(ExactFloat(v).RoundToPowerOf2(0, mode)),
                OracleRound(Rational(v), 0, mode))
          << v << " mode " << mode;
    }
  }
}

TEST(ExactFloatTest, IntegerRoundingFunctions) {
  struct Case {
    const char* name;
    ExactFloat (*fn)(const ExactFloat&);
    double in;
    double out;
  } cases[] = {
      {"rint", rint, 2.5, 2},        {"round", round, 2.5, 3},
      {"floor", floor, -0.5, -1},    {"ceil", ceil, -0.5, -0.0},
      {"trunc", trunc, -1.5, -1},    {"floor", floor, 0.3, 0},
      {"ceil", ceil, 0.3, 1},        {"round", round, -2.5, -3},
      {"rint", rint, 3.5, 4},        {"trunc", trunc, 1e300, 1e300},
  };
  for (const Case& c : cases) {
    const double got = c.fn(ExactFloat(c.in)).ToDouble();
    EXPECT_EQ(got, c.out) << c.name << "(" << c.in << ")";
    // -0.0 equals 0.0, so only the sign bit shows that ceil(-0.5) gives negative zero.
    EXPECT_EQ(std::signbit(got), std::signbit(c.out)) << c.name << "(" << c.in << ")";
  }
  // 2.5 is 10.1 in binary. Two bits allow 2 or 3, a tie that goes to the even 2.
  EXPECT_EQ(ExactFloat(2.5).RoundToMaxPrec(2, ExactFloat::kRoundNearestEven).ToDouble(), 2);
  // 5 needs three bits, fewer than the eight allowed, so the mode has no effect.
  EXPECT_EQ(ExactFloat(5).RoundToMaxPrec(8, ExactFloat::kRoundDown).ToDouble(), 5);
}

TEST(ExactFloatTest, ConversionsToIntegersClampToTheTarget) {
  EXPECT_EQ(lrint(ExactFloat(3e9)), 3000000000L);  // long is 64-bit here
  // Out-of-range values stop at the nearest limit of the target type instead of wrapping.
  EXPECT_EQ(ExactFloat(3e9).ToInteger<int>(ExactFloat::kRoundNearestEven),
            2147483647);
  EXPECT_EQ(ExactFloat(-3e9).ToInteger<int>(ExactFloat::kRoundNearestEven),
            -2147483647 - 1);
  // NaN has no nearest integer and maps to the largest value of the target type, whatever the
  // mode.
  EXPECT_EQ(llrint(ExactFloat(kNaN)), 9223372036854775807LL);
  EXPECT_EQ(ExactFloat(kNaN).ToInteger<int>(ExactFloat::kRoundTruncate), 2147483647);
  EXPECT_EQ(llrint(ExactFloat(-kInf)), std::numeric_limits<long long>::min());
  EXPECT_EQ(llrint(ExactFloat(1e19)), std::numeric_limits<long long>::max());
  EXPECT_EQ(llrint(ExactFloat(-1e30)), std::numeric_limits<long long>::min());
  // llround sends ties away from zero, so -2.5 gives -3; llrint sends them to even and gives -2
  // below.
  EXPECT_EQ(llround(ExactFloat(-2.5)), -3);
  EXPECT_EQ(lround(ExactFloat(2.5)), 3);
  EXPECT_EQ(llrint(ExactFloat(-2.5)), -2);
  EXPECT_EQ(llrint(ExactFloat(0.0)), 0);
  EXPECT_EQ(llrint(ldexp(ExactFloat(1), 62)), 1LL << 62);
}

TEST(ExactFloatTest, ExponentLimits) {
  const ExactFloat a = ldexp(ExactFloat(1024), -200000000);
  EXPECT_TRUE(a.is_normal());
  // 1024 is 0.5 * 2^11, so its exp() is 11 and the shift gives 11 - 200000000 = -199999989.
  EXPECT_EQ(a.exp(), -199999989);
  // 1 has exp() 1, so this shift would give -200000001, one below the smallest exponent. The
  // result is zero with the sign of the operand; a shift one smaller in size, tested below, lands
  // on the limit and stays normal.
  EXPECT_TRUE(ldexp(ExactFloat(1), -200000002).is_zero());
  EXPECT_FALSE(ldexp(ExactFloat(1), -200000002).sign_bit());
  EXPECT_TRUE(ldexp(ExactFloat(-1), -200000002).sign_bit());
  const ExactFloat b = ldexp(ExactFloat(1), -200000001);
  EXPECT_TRUE(b.is_normal());
  EXPECT_EQ(b.exp(), -200000000);
  // The upper end mirrors this: 1 + 199999999 is exactly the largest exponent, and one more step
  // gives infinity.
  EXPECT_EQ(ldexp(ExactFloat(1), 199999999).exp(), 200000000);
  EXPECT_TRUE(ldexp(ExactFloat(1), 200000000).is_inf());
  // Adding the extreme int shifts to an exponent could overflow int, so the range limit has to
  // hold for them as well.
  EXPECT_TRUE(ldexp(ExactFloat(-1), 2147483647).is_inf());
  EXPECT_TRUE(ldexp(ExactFloat(1), -2147483647 - 1).is_zero());
  // 2^40 cut to 32 bits would be 0 and leave 3 unchanged, so infinity shows that the full long is
  // used.
  EXPECT_TRUE(scalbln(ExactFloat(3), 1L << 40).is_inf());
  EXPECT_EQ(scalbln(ExactFloat(3), -2).ToDouble(), 0.75);
}

TEST(ExactFloatTest, LogarithmsAndScaling) {
  EXPECT_EQ(ilogb(ExactFloat(1)), 0);
  // Zero has no logarithm; ilogb answers with the negated largest int, and infinity and NaN share
  // the largest int.
  EXPECT_EQ(ilogb(ExactFloat(0)), -2147483647);
  EXPECT_EQ(ilogb(ExactFloat(kInf)), 2147483647);
  EXPECT_EQ(ilogb(ExactFloat(kNaN)), 2147483647);
  EXPECT_EQ(ilogb(ExactFloat(0.3)), std::ilogb(0.3));
  EXPECT_EQ(logb(ExactFloat(10)).ToDouble(), 3);
  EXPECT_EQ(logb(ExactFloat(0)).ToDouble(), -kInf);
  EXPECT_EQ(logb(ExactFloat(-kInf)).ToDouble(), kInf);
  int e = 99;
  // 12 is 0.75 * 2^4: the fraction lies in [0.5, 1). For zero the exponent is set to 0,
  // overwriting the 4 left from this call.
  EXPECT_EQ(frexp(ExactFloat(12), &e).ToDouble(), 0.75);
  EXPECT_EQ(e, 4);
  EXPECT_TRUE(frexp(ExactFloat(0), &e).is_zero());
  EXPECT_EQ(e, 0);
  // copysign reads the sign bit, so even a negative zero makes the result negative.
  EXPECT_EQ(copysign(ExactFloat(2), ExactFloat(-0.0)).ToDouble(), -2);
  EXPECT_EQ(fabs(ExactFloat(-2)).ToDouble(), 2);
  EXPECT_EQ(abs(ExactFloat(-kInf)).ToDouble(), kInf);
  EXPECT_EQ(fdim(ExactFloat(5), ExactFloat(3)).ToDouble(), 2);
  EXPECT_EQ(fdim(ExactFloat(3), ExactFloat(5)).ToDouble(), 0);
  EXPECT_EQ(fmax(ExactFloat(-3), ExactFloat(-5)).ToDouble(), -3);
  EXPECT_EQ(fmin(ExactFloat(-3), ExactFloat(-5)).ToDouble(), -5);
}

TEST(ExactFloatTest, ToDoubleRoundsOnceIntoSubnormals) {
  const double min_sub = std::numeric_limits<double>::denorm_min();
  // Just above half the smallest subnormal: rounds up to it, where rounding
  // first to 53 bits would have made an exact tie and then rounded to 0.
  const ExactFloat just_above =
      ExactFloat(min_sub) * ExactFloat(0.5) +
      ldexp(ExactFloat(1), -1075 - 60);
  EXPECT_EQ(just_above.ToDouble(), min_sub);
  // An exact tie goes to even (zero), below half goes to zero.
  EXPECT_EQ((ExactFloat(min_sub) * ExactFloat(0.5)).ToDouble(), 0.0);
  // One and a half units is a tie between one and two units, and the even multiple, two, wins.
  EXPECT_EQ((ExactFloat(min_sub) * ExactFloat(1.5)).ToDouble(), 2 * min_sub);
  // Random products landing among the subnormals agree with the hardware.
  RandomDoubles random(5);
  for (int i = 0; i < 200; ++i) {
    // Each factor now has an exponent from -600 to -440, so products range from about 2^-1200 to
    // 2^-878: normal values, subnormals and values that round to zero all occur, while the factors
    // themselves stay normal and exact.
    const double a = std::ldexp(random.Next(), -520);
    const double b = std::ldexp(random.Next(), -520);
    EXPECT_EQ((ExactFloat(a) * ExactFloat(b)).ToDouble(), a * b) << a << " " << b;
  }
  EXPECT_EQ(ExactFloat(min_sub).ToDouble(), min_sub);
  EXPECT_EQ(ExactFloat(-5e-324).ToDouble(), -5e-324);
}

TEST(ExactFloatTest, DecimalTexts) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {127, 2, "1.3e+2"},      {125, 2, "1.2e+2"},     {135, 2, "1.4e+2"},
      {1e-5, 10, "1e-5"},      {12345678901.0, 10, "1.23456789e+10"},
      {0.001, 10, "0.001"},    {0.25, 10, "0.25"},     {-1.5, 10, "-1.5"},
      {100, 10, "100"},        {999.96, 4, "1000"},    {99999, 4, "1e+5"},
      {1234.5, 10, "1234.5"},  {-0.0001, 10, "-0.0001"},
  };
  // Plain notation is used while the integer part fits into the allowed digits: 999.96 carries to
  // 1000 and fits into four, but 99999 carries to 100000 and becomes 1e+5. Ties go to the even
  // digit, so 125 gives 1.2e+2 and 135 gives 1.4e+2. Trailing zeros of the fraction are dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(ExactFloat(c.value).ToStringWithMaxDigits(c.digits), c.text)
        << c.value;
  }
  EXPECT_EQ(ExactFloat(1).ToString(), "1");
  // The most negative int has no positive counterpart in int.
  EXPECT_EQ(ExactFloat(std::numeric_limits<int>::min()).ToDouble(), -2147483648.0);
  EXPECT_EQ(ExactFloat(-12).ToString(), "-12");
  EXPECT_EQ(ExactFloat::NumSignificantDigitsForPrec(53), 17);
  EXPECT_EQ(ExactFloat::NumSignificantDigitsForPrec(0), 1);
}

// The value rounded to `digits` significant decimal digits, ties to even.
Rational OracleDecimal(const Rational& value, int digits) {
  // |value| = n / 2^k = (n * 5^k) / 10^k.
  mpz_t n, power, q, r;
  mpz_inits(n, power, q, r, nullptr);
  mpz_abs(n, mpq_numref(value.get()));
  // The denominator of a value held in binary is a power of two, so the index of its lowest set
  // bit is k. Other denominators would give a wrong result.
  const size_t k = mpz_scan1(mpq_denref(value.get()), 0);
  mpz_ui_pow_ui(power, 5, k);
  mpz_mul(n, n, power);
  long exp10 = -static_cast<long>(k);  // NOLINT(runtime/int)
  // The text is needed only for its length, the number of decimal digits of n. GMP allocated it,
  // so it goes back through GMP's own free function together with its full size.
  char* s = mpz_get_str(nullptr, 10, n);
  const long actual_length = static_cast<long>(strlen(s));  // NOLINT
  void (*free_fn)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &free_fn);
  free_fn(s, actual_length + 1);
  // For 2.5 and one digit, n is 25 and exp10 is -1. Dropping one digit gives q = 2 and r = 5;
  // doubled, r equals 10, a tie, and the even 2 stays. A carry such as 9 to 10 lengthens q, which
  // does no harm because only the value counts.
  if (actual_length > digits) {
    const long drop = actual_length - digits;
    mpz_ui_pow_ui(power, 10, drop);
    mpz_fdiv_qr(q, r, n, power);
    mpz_mul_2exp(r, r, 1);
    const int half = mpz_cmp(r, power);
    if (half > 0 || (half == 0 && mpz_odd_p(q))) mpz_add_ui(q, q, 1);
    mpz_set(n, q);
    exp10 += drop;
  }
  Rational out;
  mpz_ui_pow_ui(power, 10, exp10 < 0 ? -exp10 : exp10);
  if (exp10 >= 0) {
    mpz_mul(mpq_numref(out.get()), n, power);
  } else {
    mpz_set(mpq_numref(out.get()), n);
    mpz_set(mpq_denref(out.get()), power);
    // GMP compares numerator and denominator separately, so the fraction must be in lowest terms.
    mpq_canonicalize(out.get());
  }
  // The rounding worked on the magnitude; ties to even are symmetric, so the sign can be put back
  // last.
  if (value.sign() < 0) mpq_neg(out.get(), out.get());
  mpz_clears(n, power, q, r, nullptr);
  return out;
}

TEST(ExactFloatTest, DecimalDigitsMatchRationals) {
  RandomDoubles random(13);
  for (int i = 0; i < 200; ++i) {
    const double a = random.Next(), b = random.Next();
    const ExactFloat x = ExactFloat(a) * ExactFloat(b);
    // The exact product usually has more than 30 significant digits, so even the longest setting
    // normally has to round.
    for (int digits : {1, 2, 5, 10, 17, 30}) {
      EXPECT_EQ(ParseDecimal(x.ToStringWithMaxDigits(digits)),
                OracleDecimal(ToRational(x), digits))
          << x.ToString() << " to " << digits;
    }
  }
}

TEST(ExactFloatTest, CopiesAreDeep) {
  ExactFloat a(3);
  ExactFloat b(a);
  // Changing b in place must leave a untouched, and later the same holds after an assignment.
  b += ExactFloat(1);
  EXPECT_EQ(a.ToDouble(), 3);
  EXPECT_EQ(b.ToDouble(), 4);
  a = b;
  b *= ExactFloat(2);
  EXPECT_EQ(a.ToDouble(), 4);
  a = a;  // NOLINT: assignment to itself keeps the value
  EXPECT_EQ(a.ToDouble(), 4);
  EXPECT_EQ((-a).ToDouble(), -4);
}

TEST(ExactFloatDeathTest, Unimplemented) {
  EXPECT_DEATH(ExactFloat::Unimplemented(), "Unimplemented ExactFloat method called");
}

}  // namespace
