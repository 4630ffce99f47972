/*
 * Reads a range of doubles from text in a single pass from left to right. A small cursor class
 * takes characters and numbers and can step back, because a "-" or "." may belong either to a
 * number or to the separator. The main function tries a comparator first, then the first bound,
 * the separator and the second bound, and settles the doubtful characters once it knows whether a
 * separator followed. Paths that can succeed end in one shared closing step, which reports the end
 * position and checks the terminator.
 */
#include "strings/numeric_range.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "strings/internal/c_locale.h"

namespace strings {

namespace {

// Cursor over the text. A negative len_ means that the text runs to its NUL and stays unchanged;
// otherwise it counts the characters left, and Advance and GiveBack keep it in step with p_.
class RangeParser {
 public:
  RangeParser(const char* text, int len, const DoubleRangeOptions& opts)
      : p_(text), len_(len), opts_(opts) {}

  // The length is tested first, so no character past the given length is read.
  bool AtEnd() const { return len_ == 0 || *p_ == '\0'; }
  const char* position() const { return p_; }

  void Advance(int n = 1) {
    p_ += n;
    if (len_ >= 0) len_ -= n;
  }
  void GiveBack(int n = 1) { Advance(-n); }

  // The current character when it is in `set` (consumed if asked), the end
  // value at the end of the text, else 0.
  char TakeChar(const char* set, char end_value, bool consume) {
    // This test also keeps a NUL away from strchr, which would match the terminator of the set.
    if (AtEnd()) return end_value;
    const char c = *p_;
    if (set == nullptr || std::strchr(set, c) == nullptr) return 0;
    if (consume) Advance();
    return c;
  }

  // Reads a number into *out. A "?" (when allowed) succeeds without storing.
  bool TakeNumber(double* out, bool watch_sign, bool* had_sign,
                  bool watch_point, bool* gave_back_point) {
    if (had_sign != nullptr) *had_sign = false;
    if (gave_back_point != nullptr) *gave_back_point = false;
    if (AtEnd()) return false;
    // *out keeps what the caller put there, either an infinity or its own value.
    if (opts_.question_mark_unbounded && *p_ == '?') {
      Advance();
      return true;
    }
    // The "-" is consumed and reported instead of being applied to the value, since the caller
    // can't yet tell a sign from a separator. had_sign must not be null when watch_sign is set.
    if (watch_sign && *p_ == '-') {
      *had_sign = true;
      Advance();
      if (AtEnd()) {
        GiveBack();
        *had_sign = false;
        return false;
      }
    }
    // Turns down text starting with white space, "inf" or "nan", which strtod would accept.
    if (std::strchr("-+.0123456789", *p_) == nullptr) {
      if (had_sign != nullptr && *had_sign) {
        GiveBack();
        *had_sign = false;
      }
      return false;
    }
    // strtod knows no length limit, so a bounded text is copied first: "5-678" with length 3 must
    // give 6 as its second number.
    std::string copy;
    const char* start = p_;
    if (len_ >= 0) {
      copy.assign(p_, static_cast<size_t>(len_));
      start = copy.c_str();
    }
    char* end;
    double value;
    {
      internal::ScopedCLocale c_locale;
      value = std::strtod(start, &end);
    }
    int read = static_cast<int>(end - start);
    if (read == 0) {
      if (had_sign != nullptr && *had_sign) {
        GiveBack();
        *had_sign = false;
      }
      return false;
    }
    // In "5..10" strtod reads "5." and takes half of the separator with it. Giving the point back
    // leaves the value unchanged and both points unread.
    if (watch_point && start[read - 1] == '.') {
      --read;
      *gave_back_point = true;
    }
    *out = value;
    Advance(read);
    return true;
  }

 private:
  const char* p_;
  int len_;
  const DoubleRangeOptions& opts_;
};

bool Contains(const char* set, char c) {
  return set != nullptr && c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

bool ParseDoubleRange(const char* text, int len, const char** end,
                      double* from, double* to, bool* currency,
                      const DoubleRangeOptions& opts) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (!opts.keep_unset_bounds) {
    *from = -kInf;
    *to = kInf;
  }
  // "-10" is first read into *from and moved to *to later, so the earlier lower bound has to be
  // kept.
  const double remembered_from = *from;
  if (opts.currency_allowed && currency != nullptr) *currency = false;
  RangeParser parser(text, len, opts);
  // *end is written here, before the terminator check, and is left untouched by returns that don't
  // come through this step.
  auto finish = [&](bool currency_seen) {
    if (currency_seen && currency != nullptr) *currency = true;
    *end = parser.position();
    if (parser.AtEnd()) return opts.end_is_terminator;
    const char next = *parser.position();
    if (!Contains(opts.terminator_chars, next)) return false;
    if (next == '.') --*end;
    return true;
  };

  // "<10", ">=5".
  if (opts.comparators_allowed) {
    const char comparator = parser.TakeChar("<>", 0, true);
    if (comparator != 0) {
      // The "=" is skipped without being reported: "<10" and "<=10" give the same result.
      parser.TakeChar("=", 0, true);
      bool currency_seen = false;
      if (opts.currency_allowed && parser.TakeChar("$", 0, true) == '$') {
        currency_seen = true;
      }
      if (!parser.TakeNumber(comparator == '<' ? to : from, false, nullptr, false,
                             nullptr)) {
        return false;
      }
      return finish(currency_seen);
    }
  }

  const bool dash_separates = Contains(opts.separator_chars, '-');
  const bool dot_separates = Contains(opts.separator_chars, '.');
  bool first_dollar = false;
  if (opts.currency_allowed && parser.TakeChar("$", 0, true) == '$') first_dollar = true;
  bool had_sign = false, gave_back_point = false;
  // A leading "-" is left open only if it could be the separator before a lone upper bound. After
  // a "$", or with two bounds required, strtod takes it as a sign.
  const bool first_read =
      parser.TakeNumber(from, !first_dollar && dash_separates && opts.bounds_required < 2,
                        &had_sign, dot_separates, &gave_back_point);
  if (!first_read) {
    if (opts.bounds_required == 2) return false;
    if (first_dollar) {
      parser.GiveBack();
      first_dollar = false;
    }
  }

  char separator = parser.TakeChar(opts.separator_chars, 0, true);
  // A point separates only when doubled or followed by another separator character. After a number
  // such as "5." a third point is accepted too, so "5...10" works.
  if (separator == '.') {
    if (parser.TakeChar(".", 0, true) == '.') {
      if (gave_back_point) parser.TakeChar(".", 0, true);
    } else {
      separator = parser.TakeChar(opts.separator_chars, 0, true);
      if (separator == 0) parser.GiveBack();
    }
  }

  if (separator == 0) {
    // No separator followed, so the point given back belongs to the number after all.
    if (gave_back_point) parser.Advance();
    if (first_read && had_sign) {
      // The "-" was the separator: "-10" is an upper bound.
      *to = *from;
      *from = remembered_from;
    } else if (opts.separator_required || opts.bounds_required > 1 ||
               (!first_read && opts.bounds_required == 1)) {
      return false;
    }
    return finish(first_dollar);
  }

  // A separator did follow, so the leading "-" was a sign. "-5--3" reads 5 with had_sign set,
  // takes the next "-" as separator and then reads -3.
  if (first_read && had_sign) *from = -*from;
  bool second_dollar = false;
  // A second "$" is accepted after a first one or when the first bound is absent; in "5-$10" it is
  // not consumed.
  if ((first_dollar || (opts.currency_allowed && !first_read)) &&
      parser.TakeChar("$", 0, true) == '$') {
    second_dollar = true;
  }
  const bool second_read = parser.TakeNumber(to, false, nullptr, false, nullptr);
  if ((first_read ? 1 : 0) + (second_read ? 1 : 0) < opts.bounds_required) return false;
  // Returned so that the closing step sees the "$" as the next character.
  if (!second_read && second_dollar) {
    parser.GiveBack();
    second_dollar = false;
  }
  return finish(first_dollar || second_dollar);
}

}  // namespace strings
