// Ranges of real numbers written by people: "5-10", "5..10", "-10", "5-",
// "<10", ">=5", "$5-$10", "?" for an open bound, as the options allow.

#ifndef STRINGS_NUMERIC_RANGE_H_
#define STRINGS_NUMERIC_RANGE_H_

namespace strings {

struct DoubleRangeOptions {
  // Characters that may separate the two bounds.
  const char* separator_chars = "-";
  // A text without a separator is rejected.
  bool separator_required = false;
  // Characters that may follow the range.
  const char* terminator_chars = "";
  // The end of the text is an acceptable end of the range.
  bool end_is_terminator = true;
  // "?" stands for an open bound.
  bool question_mark_unbounded = false;
  // How many bounds must be present: 0, 1 or 2.
  int bounds_required = 1;
  // An absent bound keeps the caller's value instead of an infinity.
  bool keep_unset_bounds = false;
  // "$" may precede a bound.
  bool currency_allowed = false;
  // A leading "<" or ">" (with an optional "=") gives a one-sided range.
  bool comparators_allowed = false;
};

// Reads a range at `text` (len characters, or up to the NUL for -1) into
// *from and *to; *end is where the range ended and *currency (may be null)
// whether a "$" was seen. Numbers are read in the "C" locale.
bool ParseDoubleRange(const char* text, int len, const char** end,
                      double* from, double* to, bool* currency,
                      const DoubleRangeOptions& opts);

}  // namespace strings

#endif  // STRINGS_NUMERIC_RANGE_H_
