/*
 * Turns backslash escapes into the bytes they name, and adds, removes or looks past single
 * backslashes before chosen characters. There are two separate literal parsers: one writes to a
 * raw buffer, reports each bad escape and carries on, while the other builds a string and gives up
 * at the first error. Both use the same digit helpers, single-letter table and UTF-8 encoder, so a
 * change to those affects both. The single-backslash functions are thin wrappers that pass a
 * membership test, for one character or a set, to shared templates.
 */
#include "strings/escaping.h"

#include <cstring>

#include "absl/strings/ascii.h"
#include "base/logging.h"
#include "strings/internal/append_to_vector_sink.h"

namespace strings {

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool IsHexDigit(char c) { return absl::ascii_isxdigit(static_cast<unsigned char>(c)); }
// Needs a character that IsHexDigit accepts. ASCII digits sort before letters, so one comparison
// separates them: "7" gives 7, and "B" is lowered to "b" and gives 11.
int HexValue(char c) {
  return c <= '9' ? c - '0' : (absl::ascii_tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}
bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The byte of a single-letter escape, or -1.
int SimpleEscapeValue(char c) {
  // Each value returned for a known letter is positive, so -1 cannot be mistaken for one.
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case '\\': return '\\';
    case '\'': return '\'';
    case '"': return '"';
    case '?': return '?';
    default: return -1;
  }
}

// Sends each message to the caller's list when there is one, else to the log.
class Reporter {
 public:
  // The sink is built even when `errors` is null, but operator() logs through it only when there
  // is a list.
  explicit Reporter(std::vector<std::string>* errors)
      : errors_(errors), sink_(errors) {}
  void operator()(const std::string& message) {
    if (errors_ != nullptr) {
      LOG_TO_SINK_BUT_NOT_TO_LOGFILE(&sink_, ERROR) << message;
    } else {
      LOG(ERROR) << message;
    }
  }

 private:
  std::vector<std::string>* errors_;
  base_logging::AppendToVectorSink sink_;
};

}  // namespace

namespace strings_internal {

// The lead byte carries the length and the top bits, and each later byte carries 6 more. For
// 0x20AC the third branch gives 0xE2, 0x82, 0xAC. `out` must have room for up to 4 bytes.
int EncodeUTF8Char(char* out, char32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  // The mask keeps 3 bits, so higher bits are lost without notice. Both callers in this file
  // refuse values above 0x10FFFF first.
  out[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace strings_internal

// Working in place relies on the write position never passing the read position. That holds
// because each escape is longer than its result: two characters or more for one byte, 6 for at
// most 3 bytes, 10 for at most 4. A new escape must keep to this.
int UnescapeCEscapeSequences(const char* source, char* dest,
                             std::vector<std::string>* errors) {
  Reporter report(errors);
  const char* p = source;
  char* d = dest;
  // Unescaping in place overwrites the text that the end-of-text message
  // quotes whole; keep it.
  std::string saved;
  if (source == dest) {
    while (*p != '\0' && *p != '\\') ++p;
    // Text before the first backslash is already where it belongs, so writing starts at the same
    // offset. The copy must be made before anything is overwritten, and is skipped when there is
    // no backslash, as nothing can then be reported.
    d = dest + (p - source);
    if (*p != '\0') saved = source;
  }
  const char* whole = source == dest ? saved.c_str() : source;

  while (*p != '\0') {
    if (*p != '\\') {
      *d++ = *p++;
      continue;
    }
    ++p;  // past the backslash
    const char* start = p;
    const char c = *p;
    if (c == '\0') {
      report(std::string("String cannot end with \\: ") + whole);
      break;
    }
    // At most three digits are taken, so "\1018" is "A" followed by "8". Three digits can reach
    // 511, hence the range check: "\777" is reported and writes nothing.
    if (IsOctalDigit(c)) {
      unsigned value = *p++ - '0';
      if (IsOctalDigit(*p)) value = value * 8 + (*p++ - '0');
      if (IsOctalDigit(*p)) value = value * 8 + (*p++ - '0');
      if (value > 0xFF) {
        report("Value of \\" + std::string(start, p) + " exceeds 8 bits");
      } else {
        *d++ = static_cast<char>(value);
      }
    } else if (c == 'x' || c == 'X') {
      ++p;
      if (!IsHexDigit(*p)) {
        // The character after the x is then read as ordinary input.
        if (*p == '\0') {
          report("String cannot end with \\x");
        } else {
          report(std::string("\\x cannot be followed by a non-hex digit: \\") +
                 c + *p);
        }
        continue;
      }
      // Any number of digits; once past 8 bits the value only has to stay
      // too large.
      unsigned value = 0;
      while (IsHexDigit(*p)) {
        // Stops adding digits once the value is above 0xFF, though the loop still consumes them.
        // Otherwise "\x100000001" would wrap around a 32-bit unsigned to 1 and pass as valid.
        if (value <= 0xFF) value = value * 16 + HexValue(*p);
        ++p;
      }
      if (value > 0xFF) {
        report("Value of \\" + std::string(start, p) + " exceeds 8 bits");
      } else {
        *d++ = static_cast<char>(value);
      }
    } else if (c == 'u' || c == 'U') {
      const int digits = c == 'u' ? 4 : 8;
      ++p;
      uint32_t value = 0;
      int i = 0;
      bool too_large = false;
      for (; i < digits && IsHexDigit(*p); ++i) {
        value = value * 16 + HexValue(*p++);
        // Testing after each digit also rules out overflow, since the value before the next
        // multiplication is at most 0x10FFFF. Digits after the one that crosses the limit are not
        // consumed: "\U11000000" stops after six, and the last "00" is read as ordinary text.
        if (value > 0x10FFFF) {
          report("Value of \\" + std::string(start, p) +
                 " exceeds Unicode limit (0x10FFFF)");
          too_large = true;
          break;
        }
      }
      if (too_large) continue;
      // `p` is on the first character that is not a hex digit, and reading resumes there, so a
      // backslash or the end of the text is still noticed.
      if (i < digits) {
        report(std::string("\\") + c + " must be followed by " +
               (c == 'u' ? "4" : "8") + " hex digits: \\" +
               std::string(start, p));
        continue;
      }
      if (IsSurrogate(value)) {
        report("surrogate character (0xD800-DFFF): \\" + std::string(start, p));
      } else {
        d += strings_internal::EncodeUTF8Char(d, value);
      }
    } else if (SimpleEscapeValue(c) >= 0) {
      *d++ = static_cast<char>(SimpleEscapeValue(c));
      ++p;
    } else {
      // Both the backslash and the character after it are dropped from the output.
      report(std::string("Unknown escape sequence: \\") + c);
      ++p;
    }
  }
  *d = '\0';
  // The count includes NUL bytes made by escapes such as "\0", so strlen on the result could give
  // less.
  return static_cast<int>(d - dest);
}

int UnescapeCEscapeSequences(const char* source, char* dest) {
  return UnescapeCEscapeSequences(source, dest, nullptr);
}

int UnescapeCEscapeString(const std::string& src, std::string* dest,
                          std::vector<std::string>* errors) {
  CHECK(dest != nullptr) << "dest";
  // Resizing *dest would change the source while it is still to be read, so the text is copied
  // first. The second call then sees two different strings and does not recurse again.
  if (&src == dest) {
    const std::string copy = src;
    return UnescapeCEscapeString(copy, dest, errors);
  }
  // The result is no longer than the source, and the extra byte takes the terminating NUL. The
  // later resize cuts off both the NUL and any unused tail.
  dest->resize(src.size() + 1);
  const int length = UnescapeCEscapeSequences(src.c_str(), &(*dest)[0], errors);
  dest->resize(length);
  return length;
}

int UnescapeCEscapeString(const std::string& src, std::string* dest) {
  return UnescapeCEscapeString(src, dest, nullptr);
}

std::string UnescapeCEscapeString(const std::string& src) {
  std::string dest;
  UnescapeCEscapeString(src, &dest, nullptr);
  return dest;
}

bool CUnescapeForNullTerminatedString(absl::string_view src, std::string* dest,
                                      std::string* error) {
  // Builds the result apart and assigns it at the very end, so on failure *dest keeps its old
  // value, and `src` may view *dest.
  std::string out;
  out.reserve(src.size());
  const char* p = src.data();
  const char* const end = p + src.size();
  auto fail = [error](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  while (p < end) {
    if (*p != '\\') {
      out.push_back(*p++);
      continue;
    }
    // From here `p` stays on the last character read of the escape, not past it. That is why the
    // lookahead uses p[1], the quoted text ends at p + 1, and one increment at the bottom of the
    // loop serves each form.
    if (++p >= end) return fail("String cannot end with \\");
    const char* start = p;
    const char c = *p;
    if (IsOctalDigit(c) || c == 'x' || c == 'X') {
      unsigned value = 0;
      if (IsOctalDigit(c)) {
        value = c - '0';
        if (p + 1 < end && IsOctalDigit(p[1])) value = value * 8 + (*++p - '0');
        if (p + 1 < end && IsOctalDigit(p[1])) value = value * 8 + (*++p - '0');
      } else {
        if (p + 1 >= end) return fail("String cannot end with \\x");
        if (!IsHexDigit(p[1])) return fail("\\x cannot be followed by a non-hex digit");
        while (p + 1 < end && IsHexDigit(p[1])) {
          if (value <= 0xFF) value = value * 16 + HexValue(p[1]);
          ++p;
        }
      }
      // A byte escape; a NUL stays escaped as written.
      if (value > 0xFF) {
        return fail("Value of \\" + std::string(start, p + 1) + " exceeds 0xff");
      }
      // The escape is copied with its backslash and all its digits, so "\x00" stays four
      // characters long.
      if (value == 0) {
        out.push_back('\\');
        out.append(start, p + 1);
      } else {
        out.push_back(static_cast<char>(value));
      }
    } else if (c == 'u' || c == 'U') {
      const int digits = c == 'u' ? 4 : 8;
      const std::string short_message = std::string("\\") + c +
                                        " must be followed by " +
                                        (c == 'u' ? "4" : "8") + " hex digits: \\";
      // `p` is on the "u" or "U", so `digits` more characters exist only if end - p is greater
      // than `digits`. This check is what lets the loop read p[1] without testing for the end.
      if (end - p <= digits) return fail(short_message + std::string(start, p + 1));
      uint32_t value = 0;
      for (int i = 0; i < digits; ++i) {
        if (!IsHexDigit(p[1])) return fail(short_message + std::string(start, p + 1));
        value = value * 16 + HexValue(*++p);
        if (value > 0x10FFFF) {
          return fail("Value of \\" + std::string(start, p + 1) +
                      " exceeds Unicode limit (0x10FFFF)");
        }
      }
      if (value == 0) {
        out.push_back('\\');
        out.append(start, p + 1);
      } else if (IsSurrogate(value)) {
        return fail("surrogate character (0xD800-DFFF): \\" +
                    std::string(start, p + 1));
      } else {
        // Four bytes are enough because the value is at most 0x10FFFF here. The buffer has no
        // terminator, so the encoder's count gives the length to append.
        char utf8[4];
        out.append(utf8, strings_internal::EncodeUTF8Char(utf8, value));
      }
    } else if (SimpleEscapeValue(c) >= 0) {
      out.push_back(static_cast<char>(SimpleEscapeValue(c)));
    } else {
      return fail(std::string("Unknown escape sequence: \\") + c);
    }
    ++p;  // past the last character of the escape
  }
  *dest = std::move(out);
  return true;
}

namespace {

// Members are tested as unsigned char, so bytes from 0x80 up are 128 to 255 rather than negative.
// `src` must not view *dest, because push_back can move the buffer being read.
template <typename IsMember>
void Escape(absl::string_view src, IsMember is_member, std::string* dest) {
  for (char c : src) {
    if (is_member(static_cast<unsigned char>(c))) dest->push_back('\\');
    dest->push_back(c);
  }
}

template <typename IsMember>
void Unescape(absl::string_view src, IsMember is_member, std::string* dest) {
  for (size_t i = 0; i < src.size(); ++i) {
    // The backslash and its follower are consumed as a pair, so the second of two backslashes
    // cannot start another escape: with "," as the member, two backslashes and a comma come out
    // unchanged. A backslash at the very end has no follower and is copied.
    if (src[i] == '\\' && i + 1 < src.size()) {
      if (!is_member(static_cast<unsigned char>(src[i + 1]))) dest->push_back('\\');
      dest->push_back(src[++i]);
    } else {
      dest->push_back(src[i]);
    }
  }
}

// If the backslash is not a member, it simply shields whatever comes next. If it is one, a
// backslash is an escape only before a member, so the scan follows a run of pairs from `run_start`
// and uses the parity of the distance to tell whether the current character is escaped.
template <typename IsMember>
size_t UnescapedFind(absl::string_view src, IsMember is_member) {
  const bool backslash_member = is_member('\\');
  bool escaped = false;
  size_t run_start = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (!escaped) {
      if (c == '\\') {
        escaped = true;
        run_start = i;
      } else if (is_member(c)) {
        return i;
      }
    } else if (!backslash_member) {
      escaped = false;  // this character is escaped
    } else if (c != '\\') {
      const size_t count = i - run_start;
      // An even distance means that the pairs are complete and this character stands free: in two
      // backslashes and a comma, the comma is at distance 2 and is found. At distance 1 a comma is
      // escaped, while an "a" shows that the backslash before it escaped nothing, so that
      // backslash is the match.
      if (count % 2 == 0) {
        if (is_member(c)) return i;
        escaped = false;
      } else if (!is_member(c)) {
        return i - 1;  // the last backslash escapes nothing
      }
      // An escaped member: the run goes on.
    }
  }
  // An odd number of characters since the run began leaves a final backslash without a partner,
  // and it counts as found. A non-member backslash at the end gives npos.
  if (escaped && backslash_member && (src.size() - run_start) % 2 == 1) {
    return src.size() - 1;
  }
  return absl::string_view::npos;
}

}  // namespace

void BackslashEscape(absl::string_view src, unsigned char c, std::string* dest) {
  Escape(src, [c](unsigned char x) { return x == c; }, dest);
}
// For BackslashUnescape to restore any text exactly, the backslash must be in `chars` too. With
// just "," in the set, a backslash and a comma become two backslashes and a comma, which
// unescaping leaves as they are.
void BackslashEscape(absl::string_view src, const ztl::Charmap& chars,
                     std::string* dest) {
  Escape(src, [&chars](unsigned char x) { return chars.contains(x); }, dest);
}
void BackslashUnescape(absl::string_view src, unsigned char c,
                       std::string* dest) {
  Unescape(src, [c](unsigned char x) { return x == c; }, dest);
}
void BackslashUnescape(absl::string_view src, const ztl::Charmap& chars,
                       std::string* dest) {
  Unescape(src, [&chars](unsigned char x) { return chars.contains(x); }, dest);
}
size_t BackslashUnescapedFind(absl::string_view src, unsigned char c) {
  return UnescapedFind(src, [c](unsigned char x) { return x == c; });
}
size_t BackslashUnescapedFind(absl::string_view src, const ztl::Charmap& chars) {
  return UnescapedFind(src, [&chars](unsigned char x) { return chars.contains(x); });
}

}  // namespace strings
