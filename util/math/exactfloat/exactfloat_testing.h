/*
 * Wraps GMP rationals in a value type and converts ExactFloat results to them, so tests can
 * compare exact values. ToRational asks for the decimal text of a number and ParseDecimal rebuilds
 * the fraction from it. Each Rational owns its own GMP storage, and its fraction must be in lowest
 * terms, because equality compares numerators and denominators.
 */
#ifndef UTIL_MATH_EXACTFLOAT_EXACTFLOAT_TESTING_H_
#define UTIL_MATH_EXACTFLOAT_EXACTFLOAT_TESTING_H_

// Test support: exact rationals from GMP as an independent oracle for
// ExactFloat values. Link GMP (test-only).

#include <gmp.h>

#include <string>

#include "util/math/exactfloat/exactfloat.h"

namespace exactfloat_testing {

// An mpq_t with a destructor.
class Rational {
 public:
  Rational() { mpq_init(q_); }
  // The conversion is exact, without rounding; d must be finite, as a fraction can't hold an
  // infinity or NaN.
  explicit Rational(double d) {
    mpq_init(q_);
    mpq_set_d(q_, d);
  }
  // The target must be initialised before mpq_set can write to it; assignment skips that step
  // because its target already is.
  Rational(const Rational& o) {
    mpq_init(q_);
    mpq_set(q_, o.q_);
  }
  Rational& operator=(const Rational& o) {
    mpq_set(q_, o.q_);
    return *this;
  }
  ~Rational() { mpq_clear(q_); }
  mpq_ptr get() { return q_; }
  mpq_srcptr get() const { return q_; }

  friend Rational operator+(const Rational& a, const Rational& b) {
    Rational r;
    mpq_add(r.q_, a.q_, b.q_);
    return r;
  }
  friend Rational operator-(const Rational& a, const Rational& b) {
    Rational r;
    mpq_sub(r.q_, a.q_, b.q_);
    return r;
  }
  friend Rational operator*(const Rational& a, const Rational& b) {
    Rational r;
    mpq_mul(r.q_, a.q_, b.q_);
    return r;
  }
  friend bool operator==(const Rational& a, const Rational& b) {
    return mpq_equal(a.q_, b.q_) != 0;
  }
  int sign() const { return mpq_sgn(q_); }
  std::string ToString() const {
    char* s = mpq_get_str(nullptr, 10, q_);
    std::string r(s);
    void (*free_fn)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    // GMP allocated the text, so it is released with GMP's function and its full size, the
    // terminating zero included.
    free_fn(s, r.size() + 1);
    return r;
  }

 private:
  mpq_t q_;
};

// The value of a decimal text such as "-1.25e+3", "0.001" or "42".
inline Rational ParseDecimal(const std::string& text) {
  // The digits are gathered without the point, and exp10 counts the places after it: "-1.25e+3"
  // gives 125 and -2 + 3 = 1, hence -1250. The sign is kept apart, so "-0" becomes plain zero.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::string digits;
  int exp10 = 0;
  bool after_point = false;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      after_point = true;
    } else {
      digits.push_back(text[i]);
      if (after_point) --exp10;
    }
  }
  if (i < text.size()) exp10 += std::stoi(text.substr(i + 1));
  Rational r;
  mpz_set_str(mpq_numref(r.get()), digits.c_str(), 10);
  mpz_t power;
  mpz_init(power);
  mpz_ui_pow_ui(power, 10, exp10 < 0 ? -exp10 : exp10);
  if (exp10 >= 0) {
    mpz_mul(mpq_numref(r.get()), mpq_numref(r.get()), power);
  } else {
    mpz_set(mpq_denref(r.get()), power);
  }
  mpz_clear(power);
  // The fraction may still be reducible, such as 125/100 for 1.25, and must become 5/4 before it
  // is compared.
  mpq_canonicalize(r.get());
  if (negative) mpq_neg(r.get(), r.get());
  return r;
}

// The exact value of a finite ExactFloat, through its exact decimal text.
inline Rational ToRational(const ExactFloat& x) {
  // About a million digits is far more than the tests' values need, so no digit is rounded away.
  return ParseDecimal(x.ToStringWithMaxDigits(1 << 20));
}

}  // namespace exactfloat_testing

#endif  // UTIL_MATH_EXACTFLOAT_EXACTFLOAT_TESTING_H_
