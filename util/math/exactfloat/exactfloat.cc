/*
 * Does exact binary arithmetic on a sign, a BIGNUM mantissa and an exponent, with zero, infinity
 * and NaN encoded as reserved exponents above those of normal values. An arithmetic operation
 * settles the special values first, then works on the mantissas and ends in Canonicalize, which
 * strips trailing zero bits and applies the limits. Equality and ordering rely on that single
 * form, so a new operation that skips this step would give results that compare wrongly. Rounding
 * and the conversions to double and integers go through RoundToPowerOf2, while decimal text comes
 * from GetDecimalDigits.
 */
#include "util/math/exactfloat/exactfloat.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/logging.h"

namespace {

// Bits of a double's mantissa.
constexpr int kDoubleMantissaBits = 53;
// Exponent of a double's smallest subnormal: 2^-1074.
constexpr int kMinDoubleBitExp = -1074;

// Lets a unique_ptr release the scratch context on every return path.
struct CtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<BN_CTX, CtxFree>;

struct BnFreeLocal {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFreeLocal>;

void BignumFromUint64(BIGNUM* bn, uint64_t v) { CHECK(BN_set_u64(bn, v)); }

uint64_t BignumToUint64(const BIGNUM* bn) {
  uint64_t r = 0;
  CHECK(BN_get_u64(bn, &r));
  return r;
}

}  // namespace

// Defined here because the header only forward-declares BIGNUM, which spares its users the OpenSSL
// headers.
void ExactFloat::BnFree::operator()(BIGNUM* bn) const { BN_free(bn); }

ExactFloat::ExactFloat() : sgn_(1), bn_exp_(kExpZero), bn_(BN_new()) {
  BN_zero(bn_.get());
}

ExactFloat::ExactFloat(double v) : sgn_(1), bn_exp_(0), bn_(BN_new()) {
  BN_zero(bn_.get());
  if (std::signbit(v)) sgn_ = -1;
  if (std::isnan(v)) {
    set_nan();
  } else if (std::isinf(v)) {
    set_inf(sgn_);
  } else if (v == 0) {
    set_zero(sgn_);
  } else {
    int exp = 0;
    // f lies in [0.5, 1), so scaling by 2^53 gives an integer without loss, for subnormals too.
    // For 1.5, f is 0.75 and exp is 1; m is 3 × 2^51 with exponent -52, which Canonicalize reduces
    // to 3 × 2^-1.
    const double f = std::frexp(std::fabs(v), &exp);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(f, kDoubleMantissaBits));
    BignumFromUint64(bn_.get(), m);
    bn_exp_ = exp - kDoubleMantissaBits;
    Canonicalize();
  }
}

// The magnitude is negated in unsigned arithmetic because -v would overflow for the smallest int.
// Zero gets a positive sign here and its reserved exponent from Canonicalize.
ExactFloat::ExactFloat(int v) : sgn_(v >= 0 ? 1 : -1), bn_exp_(0), bn_(BN_new()) {
  const uint64_t magnitude =
      v >= 0 ? static_cast<uint64_t>(v) : 0 - static_cast<uint64_t>(v);
  CHECK(BN_set_u64(bn_.get(), magnitude));
  Canonicalize();
}

// Each object owns its mantissa, so copying duplicates the BIGNUM. Declaring this constructor also
// suppresses the implicit move, so a return by value that is not elided makes a full copy.
ExactFloat::ExactFloat(const ExactFloat& b)
    : sgn_(b.sgn_), bn_exp_(b.bn_exp_), bn_(BN_new()) {
  CHECK(BN_copy(bn_.get(), b.bn_.get()));
}

ExactFloat& ExactFloat::operator=(const ExactFloat& b) {
  if (this != &b) {
    sgn_ = b.sgn_;
    bn_exp_ = b.bn_exp_;
    CHECK(BN_copy(bn_.get(), b.bn_.get()));
  }
  return *this;
}

ExactFloat::~ExactFloat() = default;

ExactFloat ExactFloat::SignedZero(int sign) {
  ExactFloat r;
  r.set_zero(sign);
  return r;
}

ExactFloat ExactFloat::Infinity(int sign) {
  ExactFloat r;
  r.set_inf(sign);
  return r;
}

ExactFloat ExactFloat::NaN() {
  ExactFloat r;
  r.set_nan();
  return r;
}

int ExactFloat::prec() const { return BN_num_bits(bn_.get()); }

// 12 is stored as 3 × 2^2, so prec() is 2 and exp() is 4, and 12 lies in [8, 16). For special
// values the sum has no numeric meaning, so test is_normal() first.
int ExactFloat::exp() const { return bn_exp_ + prec(); }

void ExactFloat::set_zero(int sign) {
  sgn_ = sign;
  bn_exp_ = kExpZero;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

// The mantissa is cleared so that prec() is 0 and two infinities of the same sign compare equal
// field by field.
void ExactFloat::set_inf(int sign) {
  sgn_ = sign;
  bn_exp_ = kExpInfinity;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

void ExactFloat::set_nan() {
  sgn_ = 1;
  bn_exp_ = kExpNaN;
  if (!BN_is_zero(bn_.get())) BN_zero(bn_.get());
}

// Brings a result into its one stored form: 12 × 2^0 becomes 3 × 2^2. Dropping zero bits lowers
// prec() by as much as it raises bn_exp_, so exp() stays the same and the limits can be tested
// before the shift. Underflow and overflow keep the sign.
void ExactFloat::Canonicalize() {
  if (!is_normal()) return;
  if (BN_is_zero(bn_.get()) || exp() < kMinExponent) {
    set_zero(sgn_);
  } else if (exp() > kMaxExponent) {
    set_inf(sgn_);
  } else if (!BN_is_odd(bn_.get())) {
    const int shift = BN_count_low_zero_bits(bn_.get());
    if (shift > 0) {
      CHECK(BN_rshift(bn_.get(), bn_.get(), shift));
      bn_exp_ += shift;
    }
  }
  // Tested last, so that trailing zero bits already removed do not count against the limit.
  if (prec() > kMaxPrec) set_nan();
}

double ExactFloat::ToDouble() const {
  if (!is_normal()) {
    if (is_zero()) return std::copysign(0.0, sgn_);
    if (is_inf()) return std::copysign(HUGE_VAL, sgn_);
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sgn_);
  }
  // Round once, to the precision the result has: 53 bits, or fewer where
  // the result is subnormal. The scaling below is then exact (or overflows).
  const int bit_exp = std::max(exp() - kDoubleMantissaBits, kMinDoubleBitExp);
  const ExactFloat r = RoundToPowerOf2(bit_exp, kRoundNearestEven);
  // 2^-1075, half the smallest subnormal, is a tie and rounds to the even 0. The sign is kept.
  if (r.is_zero()) return std::copysign(0.0, sgn_);
  // Rounding up can carry past kMaxExponent into infinity; the nested call then returns from its
  // special-value branch.
  if (!r.is_normal()) return r.ToDouble();
  const double m = static_cast<double>(BignumToUint64(r.bn_.get()));
  return r.sgn_ * std::ldexp(m, r.bn_exp_);
}

// Keeps the top max_prec bits by turning the count into the exponent of the last kept bit. 7 cut
// to 2 bits with ties to even has bit_exp 1 and becomes 4 × 2^1, that is 8.
ExactFloat ExactFloat::RoundToMaxPrec(int max_prec, RoundingMode mode) const {
  const int shift = prec() - max_prec;
  if (shift <= 0) return *this;
  return RoundToPowerOf2(exp() - max_prec, mode);
}

// Shifts out the bits below 2^bit_exp, then adds one unit if the mode asks for it, judging by the
// bits that were lost. The modes act on the magnitude, so kRoundUp and kRoundDown also look at the
// sign.
ExactFloat ExactFloat::RoundToPowerOf2(int bit_exp, RoundingMode mode) const {
  if (bn_exp_ >= bit_exp) return *this;  // also every special value
  const int shift = bit_exp - bn_exp_;
  ExactFloat r;
  CHECK(BN_rshift(r.bn_.get(), bn_.get(), shift));
  r.bn_exp_ = bit_exp;
  r.sgn_ = sgn_;
  // A canonical mantissa is odd, so this is 0 and some nonzero bit is lost whenever shift is
  // positive.
  const int low_zeros = BN_count_low_zero_bits(bn_.get());
  const bool any_below = low_zeros < shift;
  bool increment = false;
  switch (mode) {
    case kRoundNearestEven:
      // Bit shift - 1 is the half. On an exact tie the lowest kept bit decides: 2.5 is 5 × 2^-1,
      // whose bit 1 is clear, so it stays 2; 3.5 is 7 × 2^-1, whose bit 1 is set, so it becomes 4.
      increment = BN_is_bit_set(bn_.get(), shift - 1) &&
                  (BN_is_bit_set(bn_.get(), shift) || low_zeros < shift - 1);
      break;
    case kRoundNearestAway:
      increment = BN_is_bit_set(bn_.get(), shift - 1);
      break;
    case kRoundTruncate:
      break;
    case kRoundOutward:
      increment = any_below;
      break;
    case kRoundUp:
      increment = sgn_ > 0 && any_below;
      break;
    case kRoundDown:
      increment = sgn_ < 0 && any_below;
      break;
  }
  if (increment) CHECK(BN_add_word(r.bn_.get(), 1));
  // The increment may have produced an even mantissa, and the shift may have left none at all;
  // -0.25 truncated to an integer becomes -0 here.
  r.Canonicalize();
  return r;
}

int64_t ExactFloat::ToInt64(RoundingMode mode) const {
  const ExactFloat r = RoundToPowerOf2(0, mode);
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (r.is_nan()) return kMax;
  if (r.is_zero()) return 0;
  // exp() of 64 or more means a magnitude of at least 2^63. The only such value in range is -2^63,
  // which is kMin itself, so clamping gives the right answer for it too.
  if (r.is_inf() || r.exp() >= 64) return r.sgn_ < 0 ? kMin : kMax;
  // exp() <= 63 and bn_exp_ >= 0: the magnitude is below 2^63.
  const uint64_t magnitude = BignumToUint64(r.bn_.get()) << r.bn_exp_;
  const int64_t value = static_cast<int64_t>(magnitude);
  return r.sgn_ < 0 ? -value : value;
}

// For 53 bits, 53 × 0.30103 is about 15.95, which rounds up to 16, and the extra digit makes 17.
int ExactFloat::NumSignificantDigitsForPrec(int prec) {
  // log10(2), so that prec bits round-trip through this many digits.
  constexpr double kLog10Of2 = 0.30102999566398114;
  return static_cast<int>(std::ceil(prec * kLog10Of2)) + 1;
}

std::string ExactFloat::ToString() const {
  return ToStringWithMaxDigits(
      std::max(10, NumSignificantDigitsForPrec(prec())));
}

// Digits d and exp10 stand for 0.d × 10^exp10. Scientific form is used below 0.0001 or when the
// integer part needs more than max_digits digits. Otherwise 0.0625 has digits 625 and exp10 -1,
// 1.5 has 15 and 1, and 1000 has 1 and 4, so three zeros are appended.
std::string ExactFloat::ToStringWithMaxDigits(int max_digits) const {
  if (!is_normal()) {
    if (is_nan()) return "nan";
    if (is_zero()) return sgn_ < 0 ? "-0" : "0";
    return sgn_ < 0 ? "-inf" : "inf";
  }
  std::string digits;
  const int exp10 = GetDecimalDigits(max_digits, &digits);
  const int num_digits = static_cast<int>(digits.size());
  std::string str;
  if (sgn_ < 0) str.push_back('-');
  if (exp10 < -3 || exp10 > max_digits) {
    str.push_back(digits[0]);
    if (num_digits > 1) {
      str.push_back('.');
      str.append(digits, 1, std::string::npos);
    }
    char exp_text[20];
    // The exponent drops by one because one digit now stands before the point.
    snprintf(exp_text, sizeof(exp_text), "e%+02d", exp10 - 1);
    str.append(exp_text);
  } else if (exp10 <= 0) {
    str.append("0.");
    str.append(-exp10, '0');
    str.append(digits);
  } else if (exp10 < num_digits) {
    str.append(digits, 0, exp10);
    str.push_back('.');
    str.append(digits, exp10, std::string::npos);
  } else {
    str.append(digits);
    str.append(exp10 - num_digits, '0');
  }
  return str;
}

std::string ExactFloat::ToUniqueString() const {
  char prec_text[20];
  snprintf(prec_text, sizeof(prec_text), "<%d>", prec());
  return ToString() + prec_text;
}

// Writes the decimal digits of the magnitude, without trailing zeros, and returns the exponent
// that goes with 0.digits. The exact decimal expansion is built first and rounded once, half to
// even. The value must be normal: the code relies on a nonzero digit being there.
int ExactFloat::GetDecimalDigits(int max_digits, std::string* digits) const {
  CtxPtr ctx_holder(BN_CTX_new());
  BN_CTX* ctx = ctx_holder.get();
  BnPtr holder(BN_new());
  BIGNUM* bn = holder.get();
  int bn_exp10;
  if (bn_exp_ >= 0) {
    // The value is an integer: mantissa × 2^bn_exp_.
    CHECK(BN_lshift(bn, bn_.get(), bn_exp_));
    bn_exp10 = 0;
  } else {
    // mantissa × 2^bn_exp_ = (mantissa × 5^-bn_exp_) × 10^bn_exp_.
    BnPtr power_holder(BN_new());
    BIGNUM* power = power_holder.get();
    // Multiplying by a power of 5 keeps everything an integer: 0.375 is 3 × 2^-3, so 3 × 125 gives
    // 375 with a decimal exponent of -3.
    CHECK(BN_set_word(power, -bn_exp_));
    CHECK(BN_set_word(bn, 5));
    CHECK(BN_exp(bn, bn, power, ctx));
    CHECK(BN_mul(bn, bn, bn_.get(), ctx));
    bn_exp10 = bn_exp_;
  }
  char* text = BN_bn2dec(bn);
  CHECK(text != nullptr);
  digits->assign(text);
  // BN_bn2dec hands over a buffer the caller must release, so the text is copied out first.
  OPENSSL_free(text);
  if (max_digits < 1) max_digits = 1;
  const int num_digits = static_cast<int>(digits->size());
  if (num_digits > max_digits) {
    const char next = (*digits)[max_digits];
    bool round_up = next > '5';
    // A 5 followed by any nonzero digit is above the half. Otherwise it is a tie, and the last
    // kept digit becomes even: at two digits 125 gives 12 and 135 gives 14.
    if (next == '5') {
      round_up = digits->find_first_not_of('0', max_digits + 1) !=
                     std::string::npos ||
                 (((*digits)[max_digits - 1] - '0') & 1) != 0;
    }
    bn_exp10 += num_digits - max_digits;
    digits->resize(max_digits);
    if (round_up) {
      int i = max_digits - 1;
      while (i >= 0 && (*digits)[i] == '9') (*digits)[i--] = '0';
      // All kept digits were nines. 999 at two digits becomes 00, then 100 with exponent 1;
      // stripping zeros below leaves digit 1 and a returned exponent of 4, that is 1000.
      if (i < 0) {
        digits->insert(digits->begin(), '1');
      } else {
        ++(*digits)[i];
      }
    }
  }
  const size_t last = digits->find_last_not_of('0');
  bn_exp10 += static_cast<int>(digits->size() - (last + 1));
  digits->resize(last + 1);
  return bn_exp10 + static_cast<int>(digits->size());
}

// Flips the sign field alone, so zero and infinity change sign as well.
ExactFloat ExactFloat::operator-() const {
  ExactFloat r(*this);
  r.sgn_ = -sgn_;
  return r;
}

// Adds two magnitudes under signs passed separately, so subtraction needs no negated copy of its
// operand. The signs stored in a and b are used only when a NaN is returned as it is.
ExactFloat ExactFloat::SignedSum(int a_sign, const ExactFloat* a, int b_sign,
                                 const ExactFloat* b) {
  if (a->is_nan()) return *a;
  if (b->is_nan()) return *b;
  if (a->is_inf()) {
    // Infinities of opposite sign have no defined sum.
    if (b->is_inf() && a_sign != b_sign) return NaN();
    return Infinity(a_sign);
  }
  if (b->is_inf()) return Infinity(b_sign);
  if (a->is_zero()) {
    if (!b->is_zero()) {
      ExactFloat r(*b);
      r.sgn_ = b_sign;
      return r;
    }
    // Two negative zeros add to -0; zeros of mixed sign give +0.
    return SignedZero(a_sign == b_sign ? a_sign : 1);
  }
  if (b->is_zero()) {
    ExactFloat r(*a);
    r.sgn_ = a_sign;
    return r;
  }
  // Shift the operand with the larger exponent; the result takes the
  // smaller one.
  if (a->bn_exp_ < b->bn_exp_) {
    // Signs and pointers must be swapped together, because the result's sign is chosen from a_sign
    // and b_sign below.
    std::swap(a_sign, b_sign);
    std::swap(a, b);
  }
  ExactFloat r;
  r.bn_exp_ = b->bn_exp_;
  // With equal exponents the mantissas can be added as integers: 3 + 0.5 becomes (6 + 1) × 2^-1.
  CHECK(BN_lshift(r.bn_.get(), a->bn_.get(), a->bn_exp_ - b->bn_exp_));
  if (a_sign == b_sign) {
    CHECK(BN_add(r.bn_.get(), r.bn_.get(), b->bn_.get()));
    r.sgn_ = a_sign;
  } else {
    CHECK(BN_sub(r.bn_.get(), r.bn_.get(), b->bn_.get()));
    // Exact cancellation gives +0, whichever operand was negative.
    if (BN_is_zero(r.bn_.get())) {
      r.sgn_ = 1;
    } else if (BN_is_negative(r.bn_.get())) {
      // The mantissa is stored as a magnitude, so a negative difference moves its sign into sgn_;
      // b was the larger operand.
      BN_set_negative(r.bn_.get(), 0);
      r.sgn_ = b_sign;
    } else {
      r.sgn_ = a_sign;
    }
  }
  r.Canonicalize();
  return r;
}

ExactFloat operator+(const ExactFloat& a, const ExactFloat& b) {
  return ExactFloat::SignedSum(a.sgn_, &a, b.sgn_, &b);
}

ExactFloat operator-(const ExactFloat& a, const ExactFloat& b) {
  return ExactFloat::SignedSum(a.sgn_, &a, -b.sgn_, &b);
}

ExactFloat operator*(const ExactFloat& a, const ExactFloat& b) {
  const int sign = a.sgn_ * b.sgn_;
  if (a.is_nan()) return a;
  if (b.is_nan()) return b;
  if (a.is_inf()) {
    // Zero times infinity is NaN, so this must come before the infinite result.
    if (b.is_zero()) return ExactFloat::NaN();
    return ExactFloat::Infinity(sign);
  }
  if (b.is_inf()) {
    if (a.is_zero()) return ExactFloat::NaN();
    return ExactFloat::Infinity(sign);
  }
  if (a.is_zero() || b.is_zero()) return ExactFloat::SignedZero(sign);
  ExactFloat r;
  r.sgn_ = sign;
  r.bn_exp_ = a.bn_exp_ + b.bn_exp_;
  CtxPtr ctx_holder(BN_CTX_new());
  BN_CTX* ctx = ctx_holder.get();
  CHECK(BN_mul(r.bn_.get(), a.bn_.get(), b.bn_.get(), ctx));
  r.Canonicalize();
  return r;
}

// Canonical form gives each nonzero value one representation, so comparing fields is enough. Zeros
// are matched first because +0 and -0 differ in sgn_, and NaN equals nothing, itself included.
bool operator==(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan() || b.is_nan()) return false;
  if (a.is_zero() && b.is_zero()) return true;
  return a.bn_exp_ == b.bn_exp_ && a.sgn_ == b.sgn_ &&
         BN_ucmp(a.bn_.get(), b.bn_.get()) == 0;
}

// Compares magnitudes only; NaN must be excluded by the caller. The special cases come first
// because exp() means nothing for them, and their order makes two infinities or two zeros not
// less.
bool ExactFloat::UnsignedLess(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_inf()) return false;
  if (b.is_zero()) return false;
  if (a.is_zero() || b.is_inf()) return true;
  // Different exp() values settle the order without touching the mantissas. 5 and 6 share exp() 3,
  // so 6, stored as 3 × 2^1, is shifted to 6 and compared with 5.
  const int cmp = a.exp() - b.exp();
  if (cmp != 0) return cmp < 0;
  // Equal exp(): line the mantissas up and compare them.
  if (a.bn_exp_ >= b.bn_exp_) return a.MantissaLessAligned(b);
  // Canonical values with different exponents never have equal magnitudes.
  return !b.MantissaLessAligned(a);
}

bool ExactFloat::MantissaLessAligned(const ExactFloat& b) const {
  ExactFloat tmp(*this);
  // With equal exp(), the shift is just the difference between the two bit counts, so it stays
  // small. Only the mantissa of tmp is used; its exponent is left as it was.
  CHECK(BN_lshift(tmp.bn_.get(), tmp.bn_.get(), bn_exp_ - b.bn_exp_));
  return BN_ucmp(tmp.bn_.get(), b.bn_.get()) < 0;
}

bool operator<(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan() || b.is_nan()) return false;
  // Without this, -0 would count as less than +0 through the sign test below.
  if (a.is_zero() && b.is_zero()) return false;
  if (a.sgn_ != b.sgn_) return a.sgn_ < b.sgn_;
  // For two negative values the one with the larger magnitude is less, hence the swapped operands.
  return a.sgn_ > 0 ? ExactFloat::UnsignedLess(a, b)
                    : ExactFloat::UnsignedLess(b, a);
}

ExactFloat fabs(const ExactFloat& a) { return abs(a); }

ExactFloat abs(const ExactFloat& a) { return copysign(a, ExactFloat(1)); }

// A NaN operand is ignored in favour of the other. The sign test settles +0 against -0, which
// operator< treats as equal.
ExactFloat fmax(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  if (a.sgn_ != b.sgn_) return a.sgn_ > b.sgn_ ? a : b;
  return a < b ? b : a;
}

ExactFloat fmin(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  if (a.sgn_ != b.sgn_) return a.sgn_ < b.sgn_ ? a : b;
  return b < a ? b : a;
}

ExactFloat fdim(const ExactFloat& a, const ExactFloat& b) {
  if (a.is_nan()) return a;
  if (b.is_nan()) return b;
  // Comparing before subtracting gives 0 for two equal infinities, whose difference would be NaN.
  return a <= b ? ExactFloat(0) : a - b;
}

ExactFloat ceil(const ExactFloat& a) {
  // Values in (-1, 0) become -0, since rounding keeps the sign.
  return a.RoundToPowerOf2(0, ExactFloat::kRoundUp);
}

ExactFloat floor(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kRoundDown);
}

ExactFloat trunc(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kRoundTruncate);
}

ExactFloat round(const ExactFloat& a) {
  // Ties go away from zero, so 2.5 gives 3 here while rint gives 2.
  return a.RoundToPowerOf2(0, ExactFloat::kRoundNearestAway);
}

ExactFloat rint(const ExactFloat& a) {
  return a.RoundToPowerOf2(0, ExactFloat::kRoundNearestEven);
}

long lrint(const ExactFloat& a) {  // NOLINT(runtime/int)
  // Out-of-range values clamp to the limits of long, and NaN gives its maximum.
  return a.ToInteger<long>(ExactFloat::kRoundNearestEven);  // NOLINT
}

long long llrint(const ExactFloat& a) {  // NOLINT(runtime/int)
  return a.ToInteger<long long>(ExactFloat::kRoundNearestEven);  // NOLINT
}

long lround(const ExactFloat& a) {  // NOLINT(runtime/int)
  return a.ToInteger<long>(ExactFloat::kRoundNearestAway);  // NOLINT
}

long long llround(const ExactFloat& a) {  // NOLINT(runtime/int)
  return a.ToInteger<long long>(ExactFloat::kRoundNearestAway);  // NOLINT
}

ExactFloat copysign(const ExactFloat& a, const ExactFloat& b) {
  ExactFloat r(a);
  r.sgn_ = b.sgn_;
  return r;
}

ExactFloat frexp(const ExactFloat& a, int* exp) {
  if (!a.is_normal()) {
    *exp = 0;
    return a;
  }
  *exp = a.exp();
  // Scaling by -exp() puts the magnitude in [0.5, 1): 12 gives 0.75 with *exp set to 4.
  return ldexp(a, -a.exp());
}

ExactFloat ldexp(const ExactFloat& a, int exp) {
  if (!a.is_normal()) return a;
  // Clamp so that the sum cannot overflow; the result is then past the
  // limits and canonicalises to a zero or an infinity.
  exp = std::min(ExactFloat::kMaxExponent + 1 - a.exp(), exp);
  exp = std::max(ExactFloat::kMinExponent - 1 - a.exp(), exp);
  ExactFloat r(a);
  r.bn_exp_ += exp;
  r.Canonicalize();
  return r;
}

ExactFloat scalbln(const ExactFloat& a, long exp) {  // NOLINT(runtime/int)
  // Any exponent beyond twice the limits gives the same result.
  constexpr long kLimit = 2L * ExactFloat::kMaxExponent;  // NOLINT
  exp = std::max(-kLimit, std::min(kLimit, exp));
  return ldexp(a, static_cast<int>(exp));
}

int ilogb(const ExactFloat& a) {
  if (a.is_zero()) return -2147483647;
  if (!a.is_normal()) return 2147483647;
  // exp() places the magnitude below 2^exp(), so the leading bit is one lower: 8 has exp() 4 and
  // gives 3.
  return a.exp() - 1;
}

ExactFloat logb(const ExactFloat& a) {
  if (a.is_nan()) return a;
  // The logarithm depends on the magnitude alone, so both infinities give +infinity.
  if (a.is_inf()) return ExactFloat::Infinity(1);
  if (a.is_zero()) return ExactFloat::Infinity(-1);
  return ExactFloat(a.exp() - 1);
}

void ExactFloat::Unimplemented() {
  LOG(FATAL) << "Unimplemented ExactFloat method called";
  // LOG(FATAL) already ends the process; abort makes the function keep its noreturn promise in the
  // compiler's eyes.
  abort();
}
