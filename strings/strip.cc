/*
 * Removes characters from strings and views, searches byte ranges, and compares or converts ASCII
 * case. Removal from strings and buffers compacts in place behind a write index, builds a second
 * string and swaps it in, or cuts an end; on a string_view it only moves the view's ends, so the
 * underlying text stays as it is. Case-insensitive search and comparison fold bytes through Lower:
 * FindIgnoreCase rests on int_memmatch, and CaseCompare on memcasecmp. No state is kept between
 * calls.
 */
#include "strings/strip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "absl/strings/ascii.h"

namespace strings {

namespace {
bool IsSpace(char c) { return absl::ascii_isspace(static_cast<unsigned char>(c)); }
char Lower(char c) { return absl::ascii_tolower(static_cast<unsigned char>(c)); }
}  // namespace

bool StripTrailingNewline(std::string* s) {
  if (s->empty() || s->back() != '\n') return false;
  s->pop_back();
  // A '\r' goes only together with the '\n' after it; a lone final '\r' stays.
  if (!s->empty() && s->back() == '\r') s->pop_back();
  return true;
}

// i marks the start of the text not yet copied. Spans do not nest: with braces, "{a{b}c}" loses
// "{a{b}" and becomes "c}".
void StripBrackets(char left, char right, std::string* s) {
  std::string out;
  size_t i = 0;
  while (i < s->size()) {
    const size_t open = s->find(left, i);
    if (open == std::string::npos) break;
    const size_t close = s->find(right, open + 1);
    if (close == std::string::npos) break;
    out.append(*s, i, open - i);
    i = close + 1;
  }
  // After an unclosed `left`, i still lies before it, so the bracket and its tail are copied here.
  out.append(*s, i, std::string::npos);
  s->swap(out);
}

void StripCurlyBraces(std::string* s) { StripBrackets('{', '}', s); }

void StripMarkupTags(std::string* s) {
  std::string out;
  size_t i = 0;
  while (i < s->size()) {
    const size_t open = s->find('<', i);
    if (open == std::string::npos) break;
    // Copied before the search for '>', so the text ahead of an unclosed '<' survives while i
    // jumps to the end and drops the rest.
    out.append(*s, i, open - i);
    const size_t close = s->find('>', open + 1);
    i = close == std::string::npos ? s->size() : close + 1;
  }
  if (i < s->size()) out.append(*s, i, std::string::npos);
  s->swap(out);
}

std::string OutputWithMarkupTagsStripped(const std::string& s) {
  std::string out = s;
  StripMarkupTags(&out);
  return out;
}

int TrimStringLeft(absl::string_view* s, absl::string_view chars) {
  size_t n = 0;
  while (n < s->size() && chars.find((*s)[n]) != absl::string_view::npos) ++n;
  s->remove_prefix(n);
  return static_cast<int>(n);
}

int TrimStringLeft(std::string* s, absl::string_view chars) {
  // The view only measures the trim; it must not be used after the erase below changes the string.
  absl::string_view v = *s;
  const int n = TrimStringLeft(&v, chars);
  s->erase(0, n);
  return n;
}

int TrimStringRight(absl::string_view* s, absl::string_view chars) {
  // The test n < size() comes first in the loop, so size() - 1 - n cannot wrap below zero, even
  // for an empty view.
  size_t n = 0;
  while (n < s->size() && chars.find((*s)[s->size() - 1 - n]) != absl::string_view::npos) ++n;
  s->remove_suffix(n);
  return static_cast<int>(n);
}

int TrimStringRight(std::string* s, absl::string_view chars) {
  absl::string_view v = *s;
  const int n = TrimStringRight(&v, chars);
  s->resize(s->size() - n);
  return n;
}

int strrm(char* s, char c) { return memrm(s, static_cast<int>(std::strlen(s)), c); }

// Kept bytes move down in place, which works because w never passes r.
int memrm(char* s, int n, char c) {
  int w = 0;
  for (int r = 0; r < n; ++r) {
    if (s[r] != c) s[w++] = s[r];
  }
  // The NUL is written only when something was removed, so no byte beyond s[n - 1] is touched. For
  // strrm with nothing removed, the original terminator still stands.
  if (w < n) s[w] = '\0';
  return w;
}

int strrmm(char* s, const char* chars) {
  int w = 0;
  // Stopping at the NUL also keeps it away from strchr, which would find it as the terminator of
  // `chars`.
  for (int r = 0; s[r] != '\0'; ++r) {
    if (std::strchr(chars, s[r]) == nullptr) s[w++] = s[r];
  }
  s[w] = '\0';
  return w;
}

int strrmm(std::string* s, const std::string& chars) {
  size_t w = 0;
  // Writing during the loop is fine: w never overtakes the character being read, and the size
  // changes only afterwards.
  for (char c : *s) {
    if (chars.find(c) == std::string::npos) (*s)[w++] = c;
  }
  s->resize(w);
  return static_cast<int>(w);
}

int StripDupCharacters(std::string* s, char c, int start) {
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) >= s->size()) return 0;
  size_t w = start;
  for (size_t r = start; r < s->size(); ++r) {
    // The test w > start keeps a c just before `start` from counting as part of the run: "aaa"
    // from 1 keeps the a at 1, drops the one at 2 and returns 1.
    if ((*s)[r] == c && w > static_cast<size_t>(start) && (*s)[w - 1] == c) continue;
    (*s)[w++] = (*s)[r];
  }
  const int removed = static_cast<int>(s->size() - w);
  s->resize(w);
  return removed;
}

void TrimRunsInString(std::string* s, absl::string_view chars) {
  if (chars.empty()) return;
  std::string out;
  bool in_run = false;
  for (char c : *s) {
    if (chars.find(c) != absl::string_view::npos) {
      in_run = true;
      continue;
    }
    // The separator waits until a kept character follows, so a trailing run adds nothing, and the
    // test on `out` drops a leading one: "--a--b--" gives "a-b".
    if (in_run && !out.empty()) out.push_back(chars[0]);
    in_run = false;
    out.push_back(c);
  }
  s->swap(out);
}

void RemoveNullsInString(std::string* s) {
  s->erase(std::remove(s->begin(), s->end(), '\0'), s->end());
}

int RemoveLeadingWhitespace(absl::string_view* s) {
  size_t n = 0;
  while (n < s->size() && IsSpace((*s)[n])) ++n;
  s->remove_prefix(n);
  return static_cast<int>(n);
}

int RemoveTrailingWhitespace(absl::string_view* s) {
  size_t n = 0;
  while (n < s->size() && IsSpace((*s)[s->size() - 1 - n])) ++n;
  s->remove_suffix(n);
  return static_cast<int>(n);
}

int RemoveWhitespaceContext(absl::string_view* s) {
  // The two calls may run in either order with the same sum; on an all-blank view the first
  // empties it and the second adds 0.
  return RemoveLeadingWhitespace(s) + RemoveTrailingWhitespace(s);
}

int RemoveUntil(absl::string_view* s, char c) {
  const size_t pos = s->find(c);
  // The count alone does not tell whether c was found: for '=', both "none" and "abc=" give 4.
  const size_t n = pos == absl::string_view::npos ? s->size() : pos + 1;
  s->remove_prefix(n);
  return static_cast<int>(n);
}

bool ConsumeLeadingDigits(absl::string_view* s, uint64_t* value) {
  size_t i = 0;
  uint64_t v = 0;
  while (i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9') {
    // Without overflow next is at least 10 * v, so next / 8 cannot fall below v. With v =
    // 1844674407370955161, a 5 gives 2^64 - 1 and passes, while a 6 wraps to 0 and fails. Both
    // *value and *s are still untouched at that point.
    const uint64_t next = v * 10 + static_cast<uint64_t>((*s)[i] - '0');
    // An overflowing step leaves next / 8 below the previous value.
    if (next / 8 < v) return false;
    v = next;
    ++i;
  }
  if (i == 0) return false;
  *value = v;
  s->remove_prefix(i);
  return true;
}

const char* memmatch(const char* buf, size_t n, const char* needle, size_t m) {
  if (m == 0) return buf;
  if (m > n) return nullptr;
  // The last position where the needle still fits; computing it relies on m <= n, checked above.
  // For n = 9 and m = 3 it is buf + 6, and memchr below searches up to and including it.
  const char* const last = buf + n - m;
  for (const char* p = buf; p <= last;) {
    p = static_cast<const char*>(std::memchr(p, needle[0], last - p + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, needle, m) == 0) return p;
    ++p;
  }
  return nullptr;
}

template <bool kCaseSensitive>
const char* int_memmatch(const char* buf, size_t n, const char* needle,
                         size_t m) {
  if (m == 0) return buf;
  const char* const end = buf + n;
  const char* start = buf;
  size_t matched = 0;
  // `start` has meaning only while matched > 0. Backing up is needed for overlaps: seeking "aab"
  // in "aaab", the third a fails against b, and the scan restarts at index 1 and succeeds. A
  // partial match at the end of the buffer can be given up, since any later start has even fewer
  // bytes left.
  for (const char* p = buf; p < end; ++p) {
    const bool same = kCaseSensitive ? *p == needle[matched]
                                     : Lower(*p) == Lower(needle[matched]);
    if (same) {
      if (matched == 0) start = p;
      if (++matched == m) return start;
    } else if (matched > 0) {
      // Resume one past the start of the partial match.
      p = start;
      matched = 0;
    }
  }
  return nullptr;
}
// The template body is visible only here, so callers elsewhere link against these two
// instantiations, which cover both values of the flag.
template const char* int_memmatch<true>(const char*, size_t, const char*, size_t);
template const char* int_memmatch<false>(const char*, size_t, const char*, size_t);

int memcasecmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so those from 0x80 up sort after ASCII. Folding to lower
    // case puts '_' (95) before 'Z', which counts as 'z' (122).
    const int d = static_cast<unsigned char>(Lower(a[i])) -
                  static_cast<unsigned char>(Lower(b[i]));
    if (d != 0) return d;
  }
  return 0;
}

char* memdup(const char* s, size_t n) {
  // Returns null when allocation fails instead of throwing. One byte is requested for n = 0, so an
  // empty copy is not null. The caller releases it with delete[], and no terminator is added.
  char* copy = new (std::nothrow) char[n > 0 ? n : 1];
  if (copy != nullptr && n > 0) std::memcpy(copy, s, n);
  return copy;
}

const char* memrchr(const char* s, int c, size_t n) {
  // i runs one above the index, because an unsigned index counting down could never drop below 0
  // to end the loop.
  for (size_t i = n; i > 0; --i) {
    if (s[i - 1] == static_cast<char>(c)) return s + i - 1;
  }
  return nullptr;
}

size_t memspn(const char* s, size_t n, const char* chars) {
  size_t i = 0;
  while (i < n && s[i] != '\0' && std::strchr(chars, s[i]) != nullptr) ++i;
  // A NUL byte in s is in `chars` only as its terminator: never a member.
  return i;
}

// A NUL in s counts as a non-member and is passed over; the result is n when no member occurs,
// which mempbrk turns into null.
size_t memcspn(const char* s, size_t n, const char* chars) {
  size_t i = 0;
  while (i < n && (s[i] == '\0' || std::strchr(chars, s[i]) == nullptr)) ++i;
  return i;
}

const char* mempbrk(const char* s, size_t n, const char* chars) {
  const size_t i = memcspn(s, n, chars);
  return i < n ? s + i : nullptr;
}

size_t FindIgnoreCase(absl::string_view haystack, absl::string_view needle,
                      size_t pos) {
  // Must come before the subtraction below, which would wrap for a larger pos.
  if (pos > haystack.size()) return absl::string_view::npos;
  const char* found = int_memmatch<false>(haystack.data() + pos, haystack.size() - pos,
                                          needle.data(), needle.size());
  return found == nullptr ? absl::string_view::npos
                          : static_cast<size_t>(found - haystack.data());
}

absl::string_view FindLongestCommonPrefix(absl::string_view a,
                                          absl::string_view b) {
  // A block that differs is left to the byte loop, which finds the exact spot: with 25 shared
  // characters out of 26, three blocks reach 24 and one byte step reaches 25.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Eight bytes at a time, then the rest.
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  return a.substr(0, i);
}

absl::string_view FindLongestCommonSuffix(absl::string_view a,
                                          absl::string_view b) {
  // An empty input gives a view with null data; two texts that merely share no ending give an
  // empty view at the end of `a`.
  if (a.empty() || b.empty()) return absl::string_view();
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return a.substr(a.size() - i);
}

void TitlecaseString(std::string* s, absl::string_view word_starts) {
  for (size_t i = 0; i < s->size(); ++i) {
    if (i == 0 || word_starts.find((*s)[i - 1]) != absl::string_view::npos) {
      (*s)[i] = absl::ascii_toupper(static_cast<unsigned char>((*s)[i]));
    }
  }
}

int GetCapitalization(absl::string_view text) {
  int letters = 0, upper = 0;
  bool first_upper = false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!absl::ascii_isalpha(u)) continue;
    const bool is_upper = absl::ascii_isupper(u);
    if (letters == 0) first_upper = is_upper;
    ++letters;
    upper += is_upper;
  }
  // The order of these tests matters: a single capital such as "H" meets both the all-upper and
  // the first-upper condition and is reported as 1.
  if (letters == 0) return 4;
  if (upper == 0) return 0;
  if (upper == letters) return 1;
  if (first_upper && upper == 1) return 2;
  return 3;
}

}  // namespace strings

int CaseCompare(absl::string_view a, absl::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  // Only the common length is compared here; the sizes decide a tie, so "app" sorts before
  // "APPLE".
  const int c = strings::memcasecmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {
template <char (*kConvert)(unsigned char)>
char* CopyConverted(const char* s, char* buf, int n) {
  if (n <= 0) return buf;
  // Reads at most n - 1 characters of s and stops once a NUL has been copied; the rest of buf is
  // not padded. With n = 4, "ABCDEF" fills three places and the NUL goes into buf[3].
  for (int i = 0; i < n - 1; ++i) {
    buf[i] = kConvert(static_cast<unsigned char>(s[i]));
    if (s[i] == '\0') return buf;
  }
  buf[n - 1] = '\0';
  return buf;
}
}  // namespace

char* LowerStringToBuf(const char* s, char* buf, int n) {
  return CopyConverted<absl::ascii_tolower>(s, buf, n);
}

char* UpperStringToBuf(const char* s, char* buf, int n) {
  return CopyConverted<absl::ascii_toupper>(s, buf, n);
}
