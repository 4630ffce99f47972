/*
 * Decodes and encodes UTF-8 characters, searches and copies NUL-terminated UTF-8 and rune strings,
 * and classifies or case-maps runes by table. The UTF-8 walks handle ASCII bytes directly and step
 * over the rest with chartorune, which is charntorune with a limit of 4 bytes. With that limit the
 * returned length is at least 1, even for an ill-formed byte, so the walks advance. The table
 * queries all end in rbsearch, which checks only a record's first rune, so each caller tests the
 * rest of the record itself.
 */
#include "util/utf8/internal/rune.h"

#include <cstdlib>
#include <cstring>

namespace {

// Case deltas are stored with this added, so a stored 1048544 means -32 and takes 97 to 97 +
// 1048544 - 1048576 = 65.
constexpr int kBias = 1048576;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The record of `t` (n records of `width` runes, sorted by their first rune)
// with the largest first rune not above c, or null.
const Rune* rbsearch(Rune c, const Rune* t, int n, int width) {
  // The wanted record, if there is one, stays among the n records at t. With first runes 10, 20,
  // 30 and c = 25, the first step keeps 20 and 30, the second keeps 20.
  while (n > 1) {
    const int m = n / 2;
    const Rune* p = t + m * width;
    if (c >= p[0]) {
      t = p;
      n = n - m;
    } else {
      n = m;
    }
  }
  // Covers an empty table and a c below the first record.
  if (n > 0 && c >= t[0]) return t;
  return nullptr;
}

bool InRanges(Rune c, const Rune* t, int n) {
  const Rune* p = rbsearch(c, t, n, 2);
  return p != nullptr && c <= p[1];
}

bool InAlternating(Rune c, const Rune* t, int n) {
  const Rune* p = rbsearch(c, t, n, 2);
  // An even distance from the low end is a member: in a record 0x100 to 0x12E, 0x102 belongs and
  // 0x101 does not.
  return p != nullptr && c <= p[1] && ((c - p[0]) & 1) == 0;
}

bool InSingles(Rune c, const Rune* t, int n) {
  const Rune* p = rbsearch(c, t, n, 1);
  return p != nullptr && c == p[0];
}

// Tries ranges, then alternating ranges, then single pairs, and the first hit wins. A rune found
// in none maps to itself.
Rune MapCase(Rune c, const Rune* r, int nr, const Rune* p, int np,
             const Rune* s, int ns) {
  const Rune* x = rbsearch(c, r, nr, 3);
  if (x != nullptr && c <= x[1]) return c + x[2] - kBias;
  x = rbsearch(c, p, np, 3);
  if (x != nullptr && c <= x[1] && ((c - x[0]) & 1) == 0) return c + x[2] - kBias;
  x = rbsearch(c, s, ns, 2);
  if (x != nullptr && c == x[0]) return c + x[1] - kBias;
  return c;
}

}  // namespace

int charntorune(Rune* r, const char* str, int length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
  if (length <= 0) {
    *r = Runeerror;
    return 0;
  }
  const unsigned l = s[0];
  if (l < 0x80) {
    *r = static_cast<Rune>(l);
    return 1;
  }
  // Decided before the lead byte is examined, so any lone byte from 0x80 up gives length 0, not 1.
  if (length == 1) {
    *r = Runeerror;
    return 0;
  }
  // A lead below 0xC0 is a stray continuation byte. Length 1 makes the caller resume at the very
  // next byte, so a good character after a bad byte is not swallowed.
  if (!IsContinuation(s[1]) || l < 0xC0) {
    *r = Runeerror;
    return 1;
  }
  if (l < 0xE0) {
    // The lower bound refuses overlong forms: C0 80 would decode to 0, which has a one-byte
    // encoding, so it is an error of length 1.
    const Rune v = static_cast<Rune>(((l & 0x1F) << 6) | (s[1] & 0x3F));
    *r = v >= 0x80 ? v : Runeerror;
    return v >= 0x80 ? 2 : 1;
  }
  if (length < 3) {
    *r = Runeerror;
    return 0;
  }
  if (!IsContinuation(s[2])) {
    *r = Runeerror;
    return 1;
  }
  if (l < 0xF0) {
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    const Rune v = static_cast<Rune>(((l & 0x0F) << 12) | ((s[1] & 0x3F) << 6) |
                                     (s[2] & 0x3F));
    *r = v >= 0x800 ? v : Runeerror;
    return v >= 0x800 ? 3 : 1;
  }
  if (length < 4) {
    *r = Runeerror;
    return 0;
  }
  if (l > 0xF7 || !IsContinuation(s[3])) {
    *r = Runeerror;
    return 1;
  }
  const Rune v = static_cast<Rune>(((l & 0x07) << 18) | ((s[1] & 0x3F) << 12) |
                                   ((s[2] & 0x3F) << 6) | (s[3] & 0x3F));
  // The upper bound matters too: F4 90 80 80 would give 0x110000, just above Runemax.
  if (v >= 0x10000 && v <= Runemax) {
    *r = v;
    return 4;
  }
  *r = Runeerror;
  return 1;
}

// charntorune reads a byte only after the one before it was a lead or
// continuation byte, so a terminating NUL stops it.
int chartorune(Rune* r, const char* s) { return charntorune(r, s, UTFmax); }

bool isvalidcharntorune(const char* s, int n, Rune* r, int* consumed) {
  *consumed = charntorune(r, s, n);
  // Errors have length 0 or 1, so U+FFFD with length 3 was really encoded in the text.
  return *consumed == 3 || *r != Runeerror;
}

int runetochar(char* s, const Rune* r) {
  // As unsigned, a negative rune becomes a huge value and meets the Runemax test below, so -1 is
  // written as EF BF BD. The buffer needs room for up to 4 bytes, and no NUL is added.
  uint32_t c = static_cast<uint32_t>(*r);
  if (c < 0x80) {
    s[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    s[0] = static_cast<char>(0xC0 | (c >> 6));
    s[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c > Runemax) c = Runeerror;
  if (c <= 0xFFFF) {
    s[0] = static_cast<char>(0xE0 | (c >> 12));
    s[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  s[0] = static_cast<char>(0xF0 | (c >> 18));
  s[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  s[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  s[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Encodes into a scratch buffer, so the length agrees with runetochar, including 3 for an
// out-of-range value.
int runelen(Rune r) {
  char buf[UTFmax];
  return runetochar(buf, &r);
}

int runenlen(const Rune* r, int n) {
  int total = 0;
  // A zero rune does not stop the sum; it counts as one byte.
  for (int i = 0; i < n; ++i) total += runelen(r[i]);
  return total;
}

// Judges by the first byte alone and does not check the bytes after it. An ill-formed sequence can
// therefore count as full, and decoding then reports the error.
bool fullrune(const char* str, int n) {
  if (n <= 0) return false;
  const unsigned char c = static_cast<unsigned char>(str[0]);
  if (c < 0x80) return true;
  if (n >= 2 && c < 0xE0) return true;
  if (n >= 3 && c < 0xF0) return true;
  return n >= 4;
}

// Each ill-formed byte counts as one rune.
int utflen(const char* s) {
  int n = 0;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c < Runeself) {
      if (c == 0) return n;
      ++s;
    } else {
      Rune r;
      s += chartorune(&r, s);
    }
    ++n;
  }
}

int utfnlen(const char* s, long m) {
  const char* es = s + m;
  int n = 0;
  while (s < es) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c < Runeself) {
      if (c == 0) break;
      ++s;
    } else {
      // chartorune may read up to 4 bytes, so a character cut off by the limit has to be caught
      // first. "a" followed by E2 82 with m = 3 counts 1.
      if (!fullrune(s, static_cast<int>(es - s))) break;
      Rune r;
      s += chartorune(&r, s);
    }
    ++n;
  }
  return n;
}

const char* utfrune(const char* s, Rune c) {
  // A byte below 0x80 is never part of a longer character, so a byte search is enough. For c = 0
  // it finds the terminator.
  if (static_cast<uint32_t>(c) < Runesync) return std::strchr(s, c);
  for (;;) {
    const unsigned char c1 = static_cast<unsigned char>(*s);
    if (c1 < Runeself) {
      if (c1 == 0) return nullptr;
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    // Searching for U+FFFD also stops at an ill-formed byte, since that decodes to the same rune.
    if (r == c) return s;
    s += n;
  }
}

const char* utfrrune(const char* s, Rune c) {
  if (static_cast<uint32_t>(c) < Runesync) return std::strrchr(s, c);
  const char* last = nullptr;
  for (;;) {
    const unsigned char c1 = static_cast<unsigned char>(*s);
    if (c1 < Runeself) {
      if (c1 == 0) return last;
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    if (r == c) last = s;
    s += n;
  }
}

const char* utfutf(const char* s1, const char* s2) {
  Rune first;
  const int n1 = chartorune(&first, s2);
  // An empty s2 decodes to 0 and comes here too, where strstr returns s1.
  if (static_cast<uint32_t>(first) < Runesync) return std::strstr(s1, s2);
  const size_t n2 = std::strlen(s2);
  for (const char* p = s1; (p = utfrune(p, first)) != nullptr; p += n1) {
    // The first rune only picks candidates; the bytes decide.
    if (std::strncmp(p, s2, n2) == 0) return p;
  }
  return nullptr;
}

char* utfecpy(char* to, char* e, const char* from) {
  if (to >= e) return to;
  // memccpy returns the position after the copied NUL, or null if none was met within the room
  // given.
  char* end = static_cast<char*>(::memccpy(to, from, '\0', e - to));
  if (end == nullptr) {
    // Cut at the start of the character that holds the byte before the
    // last slot, so that no character is split.
    end = e - 1;
    // The step back is in the condition itself. Copying "a", a euro sign and "b" into 4 bytes
    // fills them with a E2 82 AC; end moves from 3 to 2, then to 1, and the result is "a".
    while (end > to && IsContinuation(static_cast<unsigned char>(*--end))) {
    }
    *end = '\0';
  } else {
    --end;
  }
  return end;
}

int runestrlen(const Rune* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

Rune* runestrcpy(Rune* s1, const Rune* s2) {
  Rune* p = s1;
  while ((*p++ = *s2++) != 0) {
  }
  return s1;
}

Rune* runestrcat(Rune* s1, const Rune* s2) {
  runestrcpy(s1 + runestrlen(s1), s2);
  return s1;
}

// Fills all n slots, padding with zeros, but writes no terminator when s2 has n or more runes.
Rune* runestrncpy(Rune* s1, const Rune* s2, long n) {
  long i = 0;
  for (; i < n && s2[i] != 0; ++i) s1[i] = s2[i];
  for (; i < n; ++i) s1[i] = 0;
  return s1;
}

Rune* runestrncat(Rune* s1, const Rune* s2, long n) {
  if (n <= 0) return s1;
  Rune* p = s1 + runestrlen(s1);
  // Up to n runes plus the terminator are written, so s1 needs n + 1 free slots after its text,
  // counting its old terminator.
  for (long i = 0; i < n && *s2 != 0; ++i) *p++ = *s2++;
  *p = 0;
  return s1;
}

Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2) {
  if (s1 >= es1) return s1;
  while ((*s1++ = *s2++) != 0) {
    // The last slot was just filled with a nonzero rune, which the terminator replaces. The result
    // then points at the zero, whereas after a complete copy it points one past it.
    if (s1 == es1) {
      *--s1 = 0;
      break;
    }
  }
  return s1;
}

int runestrcmp(const Rune* s1, const Rune* s2) {
  for (;; ++s1, ++s2) {
    if (*s1 != *s2) return *s1 > *s2 ? 1 : -1;
    if (*s1 == 0) return 0;
  }
}

int runestrncmp(const Rune* s1, const Rune* s2, long n) {
  for (; n > 0; --n, ++s1, ++s2) {
    if (*s1 != *s2) return *s1 > *s2 ? 1 : -1;
    if (*s1 == 0) return 0;
  }
  return 0;
}

const Rune* runestrchr(const Rune* s, Rune c) {
  for (;; ++s) {
    // Tested before the end of the string, so c = 0 finds the terminator.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

const Rune* runestrrchr(const Rune* s, Rune c) {
  const Rune* last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (*s == 0) return last;
  }
}

const Rune* runestrstr(const Rune* s1, const Rune* s2) {
  if (*s2 == 0) return s1;
  for (; *s1 != 0; ++s1) {
    int i = 0;
    while (s2[i] != 0 && s1[i] == s2[i]) ++i;
    if (s2[i] == 0) return s1;
  }
  return nullptr;
}

Rune* runestrdup(const Rune* s) {
  // The extra slot carries the terminating zero, which memcpy copies along with the text.
  const size_t n = static_cast<size_t>(runestrlen(s)) + 1;
  Rune* copy = static_cast<Rune*>(std::malloc(n * sizeof(Rune)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s, n * sizeof(Rune));
  return copy;
}

bool isspacerune(Rune c) { return InRanges(c, __isspacer, __isspacer_size); }
bool isdigitrune(Rune c) { return InRanges(c, __isdigitr, __isdigitr_size); }
bool isideographicrune(Rune c) {
  return InRanges(c, __isideographicr, __isideographicr_size);
}
bool isalpharune(Rune c) {
  return InRanges(c, __isalphar, __isalphar_size) ||
         InSingles(c, __isalphas, __isalphas_size);
}
// The class is spread over three table shapes, and a hit in any one is enough.
bool isupperrune(Rune c) {
  return InRanges(c, __isupperr, __isupperr_size) ||
         InAlternating(c, __isupperp, __isupperp_size) ||
         InSingles(c, __isuppers, __isuppers_size);
}
bool islowerrune(Rune c) {
  return InRanges(c, __islowerr, __islowerr_size) ||
         InAlternating(c, __islowerp, __islowerp_size) ||
         InSingles(c, __islowers, __islowers_size);
}
bool istitlerune(Rune c) {
  return InRanges(c, __istitler, __istitler_size) ||
         InAlternating(c, __istitlep, __istitlep_size) ||
         InSingles(c, __istitles, __istitles_size);
}
// The three tables must be passed in MapCase's order, since their records are 3, 3 and 2 runes
// wide.
Rune toupperrune(Rune c) {
  return MapCase(c, __toupperr, __toupperr_size, __toupperp, __toupperp_size,
                 __touppers, __touppers_size);
}
Rune tolowerrune(Rune c) {
  return MapCase(c, __tolowerr, __tolowerr_size, __tolowerp, __tolowerp_size,
                 __tolowers, __tolowers_size);
}
Rune totitlerune(Rune c) {
  return MapCase(c, __totitler, __totitler_size, __totitlep, __totitlep_size,
                 __totitles, __totitles_size);
}
