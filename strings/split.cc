/*
 * Splits text in several ways: token by token through a moving cursor, by delimiters with
 * backslash escapes, into lines of limited width, by delimiters outside nested symbols, and into
 * leading integers or a simple range. Public functions with several variants are thin wrappers
 * that pass a converter, a delimiter test or a collector to one shared template or helper. The
 * cursor functions keep their whole state in the caller's pointer, which becomes null once the
 * text is used up. The structured splitters return columns that point into the input, so the input
 * must outlive them.
 */
#include "strings/split.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "base/logging.h"
#include "strings/internal/c_locale.h"
#include "strings/numbers.h"

namespace strings {

// A null cursor means finished and gives an empty string. That differs from an empty last token:
// "a," gives "a", then "" with the cursor set to null, so loops should test the cursor and not the
// token.
std::string SplitOneStringToken(const char** cursor, const char* delim) {
  if (*cursor == nullptr) return std::string();
  const char* start = *cursor;
  // One delimiter takes the simpler strchr. An empty delimiter set must go to strpbrk, which finds
  // nothing and so returns the whole rest; strchr would find the terminating NUL instead.
  const char* found = delim[0] != '\0' && delim[1] == '\0' ? std::strchr(start, delim[0])
                                                           : std::strpbrk(start, delim);
  if (found == nullptr) {
    *cursor = nullptr;
    return std::string(start);
  }
  *cursor = found + 1;
  return std::string(start, found - start);
}

namespace {

// Reads one number and moves the cursor past the delimiter after it. On failure the cursor stays
// where it was, but *value may already have been overwritten: "12x" with "," stores 12 and returns
// false. After "5," the cursor points at an empty text, and the next call fails because there is
// no number to read.
template <typename T, typename Convert>
bool SplitOneNumberToken(const char** cursor, const char* delim, T* value,
                         Convert convert) {
  if (*cursor == nullptr) return false;
  char* end;
  {
    // Limited to the conversion, so that a decimal point is read as such whatever the current
    // locale.
    internal::ScopedCLocale c_locale;
    *value = convert(*cursor, &end);
  }
  if (end == *cursor) return false;
  // Must come before the strchr below, which would match a NUL against the terminator of delim and
  // move the cursor past the end of the text.
  if (*end == '\0') {
    *cursor = nullptr;
    return true;
  }
  if (std::strchr(delim, *end) != nullptr) {
    *cursor = end + 1;
    return true;
  }
  return false;
}

auto Int32(int base) {
  return [base](const char* s, char** e) { return internal::StrToInt32(s, e, base); };
}
auto UInt32(int base) {
  return [base](const char* s, char** e) { return internal::StrToUInt32(s, e, base); };
}
// The base decides how prefixes are read. With 0, strtoll takes "0x10" as 16 and "010" as 8; with
// 10, "010" is ten and "0x10" stops at the "x".
auto Int64(int base) {
  return [base](const char* s, char** e) {
    return static_cast<int64_t>(std::strtoll(s, e, base));
  };
}
auto UInt64(int base) {
  return [base](const char* s, char** e) {
    return static_cast<uint64_t>(std::strtoull(s, e, base));
  };
}

}  // namespace

bool SplitOneIntToken(const char** c, const char* d, int* v) {
  return SplitOneNumberToken(c, d, v, Int32(0));
}
bool SplitOneInt32Token(const char** c, const char* d, int32_t* v) {
  return SplitOneNumberToken(c, d, v, Int32(0));
}
bool SplitOneUint32Token(const char** c, const char* d, uint32_t* v) {
  return SplitOneNumberToken(c, d, v, UInt32(0));
}
bool SplitOneInt64Token(const char** c, const char* d, int64_t* v) {
  return SplitOneNumberToken(c, d, v, Int64(0));
}
bool SplitOneUint64Token(const char** c, const char* d, uint64_t* v) {
  return SplitOneNumberToken(c, d, v, UInt64(0));
}
bool SplitOneDecimalIntToken(const char** c, const char* d, int* v) {
  return SplitOneNumberToken(c, d, v, Int32(10));
}
bool SplitOneDecimalInt32Token(const char** c, const char* d, int32_t* v) {
  return SplitOneNumberToken(c, d, v, Int32(10));
}
bool SplitOneDecimalUint32Token(const char** c, const char* d, uint32_t* v) {
  return SplitOneNumberToken(c, d, v, UInt32(10));
}
bool SplitOneDecimalInt64Token(const char** c, const char* d, int64_t* v) {
  return SplitOneNumberToken(c, d, v, Int64(10));
}
bool SplitOneDecimalUint64Token(const char** c, const char* d, uint64_t* v) {
  return SplitOneNumberToken(c, d, v, UInt64(10));
}
bool SplitOneHexUint32Token(const char** c, const char* d, uint32_t* v) {
  return SplitOneNumberToken(c, d, v, UInt32(16));
}
bool SplitOneHexUint64Token(const char** c, const char* d, uint64_t* v) {
  return SplitOneNumberToken(c, d, v, UInt64(16));
}
bool SplitOneDoubleToken(const char** c, const char* d, double* v) {
  return SplitOneNumberToken(c, d, v, [](const char* s, char** e) { return std::strtod(s, e); });
}
bool SplitOneFloatToken(const char** c, const char* d, float* v) {
  return SplitOneNumberToken(c, d, v, [](const char* s, char** e) {
    // Reads a double and narrows it, because a finite double beyond the float range can't be
    // converted with a defined result. "1e39" therefore gives infinity and sets errno to ERANGE,
    // while the token still counts as read. A NaN fails both comparisons and passes through.
    const double x = std::strtod(s, e);
    if (x > FLT_MAX) {
      errno = ERANGE;
      return HUGE_VALF;
    }
    if (x < -FLT_MAX) {
      errno = ERANGE;
      return -HUGE_VALF;
    }
    return static_cast<float>(x);
  });
}

// ---------------------------------------------------------------------------

namespace {

// Builds one piece at a time and hands it to `add` at each unescaped delimiter and once more at
// the end. With allow_empty an empty text gives one empty piece, otherwise none.
template <typename IsDelim, typename Add>
void SplitEscaped(absl::string_view text, IsDelim is_delim, bool allow_empty,
                  Add add) {
  const auto delimiter_check = [&](char c) { return is_delim(c); };
  // The loop tests for a backslash first, so as a delimiter it could not work consistently.
  ABSL_RAW_CHECK(!delimiter_check('\\'), "\\ is not allowed as a delimiter.");
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash is dropped only before a delimiter or another backslash. With ',' as delimiter,
    // "a\,b" is the single piece "a,b", while "a\nb" written with a real backslash keeps it. A
    // lone backslash at the end is kept as an ordinary character.
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      if (!is_delim(next) && next != '\\') piece.push_back('\\');
      piece.push_back(next);
    } else if (is_delim(c)) {
      if (allow_empty || !piece.empty()) add(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (allow_empty || !piece.empty()) add(piece);
}

auto CharDelim(char delim) {
  return [delim](char c) { return c == delim; };
}
// Holds a reference to the caller's map, so the returned test must not outlive it. The cast keeps
// bytes above 127 from becoming negative.
auto SetDelim(const ztl::Charmap& delims) {
  return [&delims](char c) { return delims.contains(static_cast<unsigned char>(c)); };
}
auto ToVector(std::vector<std::string>* out) {
  return [out](const std::string& piece) { out->push_back(piece); };
}
auto ToSet(std::set<std::string>* out) {
  return [out](const std::string& piece) { out->insert(piece); };
}

}  // namespace

void SplitStringWithEscaping(absl::string_view text, char delim,
                             std::vector<std::string>* out) {
  SplitEscaped(text, CharDelim(delim), false, ToVector(out));
}
void SplitStringWithEscaping(absl::string_view text, const ztl::Charmap& delims,
                             std::vector<std::string>* out) {
  SplitEscaped(text, SetDelim(delims), false, ToVector(out));
}
void SplitStringWithEscapingAllowEmpty(absl::string_view text, char delim,
                                       std::vector<std::string>* out) {
  SplitEscaped(text, CharDelim(delim), true, ToVector(out));
}
void SplitStringWithEscapingAllowEmpty(absl::string_view text,
                                       const ztl::Charmap& delims,
                                       std::vector<std::string>* out) {
  SplitEscaped(text, SetDelim(delims), true, ToVector(out));
}
void SplitStringWithEscapingToSet(absl::string_view text, char delim,
                                  std::set<std::string>* out) {
  SplitEscaped(text, CharDelim(delim), false, ToSet(out));
}
void SplitStringWithEscapingToSet(absl::string_view text,
                                  const ztl::Charmap& delims,
                                  std::set<std::string>* out) {
  SplitEscaped(text, SetDelim(delims), false, ToSet(out));
}

// ---------------------------------------------------------------------------

namespace {

// Where to cut `text` for at most max_len characters: at white space near
// the limit, else at the limit itself (less three for "..." when reserved).
size_t ClipPosition(absl::string_view text, int max_len, bool reserve_dots) {
  if (max_len < 0) max_len = 0;
  if (static_cast<size_t>(max_len) >= text.size()) return text.size();
  // Three places are set aside for the dots only when max_len is at least 4; with less there would
  // be no room for text.
  const int pos = (max_len < 4 || !reserve_dots) ? max_len : max_len - 3;
  const int lower = pos < 12 ? 0 : max_len - 12;
  // Looks backwards for white space but stops short of max_len - 12, so a long word costs few
  // characters. For max_len 20 with dots, pos is 17 and indices 17 down to 9 are tried. Index 0 is
  // never returned from here, so the cut is not empty.
  for (int i = pos; i > lower; --i) {
    if (absl::ascii_isspace(static_cast<unsigned char>(text[i]))) return i;
  }
  return pos;
}

}  // namespace

void ClipString(std::string* s, int max_len) {
  if (s->size() <= static_cast<size_t>(max_len < 0 ? 0 : max_len)) return;
  // With max_len 10, "hello brave world" is searched from index 7, cut at the space at index 5 and
  // becomes "hello...".
  s->resize(ClipPosition(*s, max_len, true));
  if (max_len > 3) s->append("...");
}

void SplitStringToLines(const char* text, int width, int max_lines,
                        std::vector<std::string>* out) {
  if (width < 1) return;
  absl::string_view rest = text;
  for (int line = 1; !rest.empty(); ++line) {
    if (rest.size() <= static_cast<size_t>(width)) {
      out->emplace_back(rest);
      return;
    }
    // Dots are reserved for the last permitted line when text is left over. A max_lines below 1
    // means no limit.
    const bool last = max_lines >= 1 && line == max_lines;
    const size_t cut = ClipPosition(rest, width, last);
    out->emplace_back(rest.substr(0, cut));
    if (last) {
      if (width > 3) out->back().append("...");
      return;
    }
    // The cut is at least 1 for any width allowed above, so the loop ends. White space at the cut
    // is not skipped and starts the next line.
    rest.remove_prefix(cut);
  }
}

// ---------------------------------------------------------------------------

namespace {

// Closing character per opening character, and which characters close.
struct SymbolTable {
  // Reads the string two characters at a time. A single character left over closes itself: in
  // "()'" the quote is both opening and closing.
  explicit SymbolTable(const char* pairs) {
    const size_t n = std::strlen(pairs);
    for (size_t i = 0; i < n; i += 2) {
      const unsigned char open = static_cast<unsigned char>(pairs[i]);
      const unsigned char close =
          static_cast<unsigned char>(i + 1 < n ? pairs[i + 1] : pairs[i]);
      closer[open] = static_cast<char>(close);
      is_opening[open] = true;
      is_closing[close] = true;
    }
  }
  char closer[256] = {};
  bool is_opening[256] = {};
  bool is_closing[256] = {};
};

// Walks `line` calling on_delim(position) for each top-level delimiter;
// returns the failing position or npos.
template <typename OnDelim>
size_t StructuredWalk(absl::string_view line, char delim, const char* symbol_pairs,
                      bool escapes, OnDelim on_delim) {
  const SymbolTable table(symbol_pairs);
  std::string expected;  // stack of closing characters
  bool escaped = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // The escaped character is skipped before any other test, so it neither splits nor opens or
    // closes a symbol. The backslash itself stays in the column.
    if (escapes) {
      if (escaped) {
        escaped = false;
        continue;
      }
      if (c == '\\') {
        escaped = true;
        continue;
      }
    }
    if (c == static_cast<unsigned char>(delim) && expected.empty()) {
      on_delim(i);
      continue;
    }
    // The expected closer is checked before openers, since a quote that is both would otherwise
    // open a new level instead of closing. Other openers still count inside quotes.
    if (expected.empty() || c != static_cast<unsigned char>(expected.back())) {
      if (table.is_opening[c]) {
        expected.push_back(table.closer[c]);
      } else if (table.is_closing[c]) {
        // A closing character that doesn't match the innermost open symbol.
        return i;
      }
      continue;
    }
    expected.pop_back();
  }
  // A symbol left open is reported at the end of the line.
  return expected.empty() ? absl::string_view::npos : line.size();
}

// Overwrites delimiters in `line` with NULs and collects pointers to the column starts. An empty
// line gives one empty column. On failure the columns found so far remain in `cols` and the cuts
// in `line`; an unclosed symbol returns a pointer to the final NUL.
const char* SplitStructuredInPlace(char* line, char delim, const char* pairs,
                                   bool escapes, std::vector<char*>* cols) {
  CHECK(cols != nullptr);
  cols->push_back(line);
  const size_t n = std::strlen(line);
  const size_t fail = StructuredWalk(absl::string_view(line, n), delim, pairs, escapes,
                                     [&](size_t i) {
                                       line[i] = '\0';
                                       cols->push_back(line + i + 1);
                                     });
  return fail == absl::string_view::npos ? nullptr : line + fail;
}

bool SplitStructuredView(absl::string_view line, char delim, const char* pairs,
                         bool escapes, std::vector<absl::string_view>* cols) {
  CHECK(cols != nullptr);
  size_t start = 0;
  const size_t fail = StructuredWalk(line, delim, pairs, escapes, [&](size_t i) {
    cols->push_back(line.substr(start, i - start));
    start = i + 1;
  });
  // Added even after a failure, in which case the last column holds the rest of the line,
  // including the offending character.
  cols->push_back(line.substr(start));
  return fail == absl::string_view::npos;
}

}  // namespace

const char* SplitStructuredLine(char* line, char delim, const char* symbol_pairs,
                                std::vector<char*>* cols) {
  return SplitStructuredInPlace(line, delim, symbol_pairs, false, cols);
}
const char* SplitStructuredLineWithEscapes(char* line, char delim,
                                           const char* symbol_pairs,
                                           std::vector<char*>* cols) {
  return SplitStructuredInPlace(line, delim, symbol_pairs, true, cols);
}
bool SplitStructuredLine(absl::string_view line, char delim,
                         const char* symbol_pairs,
                         std::vector<absl::string_view>* cols) {
  return SplitStructuredView(line, delim, symbol_pairs, false, cols);
}
bool SplitStructuredLineWithEscapes(absl::string_view line, char delim,
                                    const char* symbol_pairs,
                                    std::vector<absl::string_view>* cols) {
  return SplitStructuredView(line, delim, symbol_pairs, true, cols);
}

// ---------------------------------------------------------------------------

namespace {
// Appends numbers separated by white space and returns where reading stopped. The converter skips
// the white space before a number itself. For "1 2 x" it returns a pointer to " x", because the
// failed attempt doesn't move p; for "12,3" it stops at the comma after storing 12.
template <typename T, typename Convert>
const char* SplitLeading(const char* text, std::vector<T>* out, Convert convert) {
  const char* p = text;
  for (;;) {
    char* end;
    const T v = convert(p, &end);
    if (end == p) return p;
    out->push_back(v);
    p = end;
    if (!absl::ascii_isspace(static_cast<unsigned char>(*p))) return p;
  }
}
}  // namespace

const char* SplitLeadingDec32Values(const char* text, std::vector<int32_t>* out) {
  return SplitLeading<int32_t>(text, out, Int32(10));
}
const char* SplitLeadingDec64Values(const char* text, std::vector<int64_t>* out) {
  return SplitLeading<int64_t>(text, out, Int64(10));
}

// Reads "from-to" up to the first white space. The first dash is always the separator, so "-7"
// sets only *to, and "-5-10" fails because "5-10" is not a number, while "5--3" gives 5 and -3. A
// missing side leaves its output alone, and an empty text succeeds without changing either.
bool SplitRange(absl::string_view text, int* from, int* to) {
  size_t cut = 0;
  while (cut < text.size() && !absl::ascii_isspace(static_cast<unsigned char>(text[cut]))) {
    ++cut;
  }
  text = text.substr(0, cut);
  const size_t dash = text.find('-');
  const absl::string_view from_part = text.substr(0, dash);
  const absl::string_view to_part =
      dash == absl::string_view::npos ? absl::string_view() : text.substr(dash + 1);
  // Both sides are parsed into locals first, so a bad second number leaves *from unchanged too.
  int f = 0, t = 0;
  if (!from_part.empty() && !absl::SimpleAtoi(from_part, &f)) return false;
  if (!to_part.empty() && !absl::SimpleAtoi(to_part, &t)) return false;
  if (!from_part.empty()) *from = f;
  if (!to_part.empty()) *to = t;
  return true;
}

}  // namespace strings
