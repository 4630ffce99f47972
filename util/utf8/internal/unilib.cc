#include "util/utf8/internal/unilib.h"

#include <cstring>

#include "base/logging.h"
#include "strings/bytestream.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

absl::string_view View(const char* p, int len) {
  return absl::string_view(p, len < 0 ? 0 : static_cast<size_t>(len));
}

// Replaces, byte by byte, what `span` does not accept.
template <typename Span>
void Coerce(char* dst, size_t n, char replace_char, Span span) {
  size_t pos = 0;
  while (pos < n) {
    const size_t valid = span(absl::string_view(dst + pos, n - pos));
    if (pos + valid >= n) break;
    dst[pos + valid] = replace_char;
    pos += valid + 1;
  }
}

int InterchangeSpan(absl::string_view s) {
  int consumed;
  UTF8GenericScan(&utf8acceptinterchange_obj, s, &consumed);
  return consumed;
}

void CheckCoercion(int src_bytes, char replace_char, int dst_bytes) {
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
}

// Bytes of the 7-bit interchange set: the interchange table's fast flags.
const uint8_t* const kValid7BitTbl = utf8acceptinterchange_obj.fast_table;

bool AllPrintable8(const char* p) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t c = static_cast<uint8_t>(p[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

bool UniLib::IsStructurallyValid(const char* p, int len) {
  return IsStructurallyValid(View(p, len));
}
bool UniLib::IsStructurallyValid(absl::string_view s) {
  return static_cast<size_t>(UTF8SpnStructurallyValid(s)) == s.size();
}
int UniLib::SpanStructurallyValid(const char* p, int len) {
  return UTF8SpnStructurallyValid(View(p, len));
}
int UniLib::SpanStructurallyValid(absl::string_view s) {
  return UTF8SpnStructurallyValid(s);
}

bool UniLib::CordIsStructurallyValid(const absl::Cord& cord) {
  CordReader reader(cord);
  std::string carry;
  absl::string_view chunk;
  while (reader.ReadFragment(&chunk)) {
    absl::string_view rest;
    if (!carry.empty()) {
      carry.append(chunk.data(), chunk.size());
      rest = carry;
    } else {
      rest = chunk;
    }
    rest.remove_prefix(UTF8SpnStructurallyValid(rest));
    // Up to three bytes may begin a character split between chunks.
    if (rest.size() > 3) return false;
    carry.assign(rest.data(), rest.size());
  }
  return carry.empty();
}

int UniLib::CoerceToStructurallyValid(const char* src, int src_bytes,
                                      char replace_char, char* dst,
                                      int dst_bytes) {
  CheckCoercion(src_bytes, replace_char, dst_bytes);
  UTF8CoerceToStructurallyValid(View(src, src_bytes), dst, replace_char);
  return src_bytes;
}

std::string UniLib::CoerceToStructurallyValid(const char* src, int src_bytes,
                                              char replace_char) {
  std::string out(src_bytes < 0 ? 0 : src_bytes, '\0');
  if (!out.empty()) {
    CoerceToStructurallyValid(src, src_bytes, replace_char, &out[0], src_bytes);
  }
  return out;
}

void UniLib::CoerceToStructurallyValid(std::string* s, char replace_char) {
  if (s == nullptr || s->empty()) return;
  const int n = static_cast<int>(s->size());
  CoerceToStructurallyValid(s->data(), n, replace_char, &(*s)[0], n);
}

absl::string_view UniLib::MaybeCoerceToStructurallyValid(absl::string_view src,
                                                         std::string* scratch,
                                                         char replace_char) {
  const size_t valid = UTF8SpnStructurallyValid(src);
  if (valid == src.size()) return src;
  scratch->assign(src.data(), src.size());
  UTF8CoerceToStructurallyValid(
      absl::string_view(scratch->data() + valid, scratch->size() - valid),
      &(*scratch)[valid], replace_char);
  return *scratch;
}

bool UniLib::IsInterchangeValid(const char* p, int len) {
  return IsInterchangeValid(View(p, len));
}
bool UniLib::IsInterchangeValid(absl::string_view s) {
  return static_cast<size_t>(InterchangeSpan(s)) == s.size();
}
int UniLib::SpanInterchangeValid(const char* p, int len) {
  return InterchangeSpan(View(p, len));
}
int UniLib::SpanInterchangeValid(absl::string_view s) { return InterchangeSpan(s); }

int UniLib::CoerceToInterchangeValid(const char* src, int src_bytes,
                                     char replace_char, char* dst,
                                     int dst_bytes) {
  CheckCoercion(src_bytes, replace_char, dst_bytes);
  if (src_bytes <= 0) return src_bytes;
  if (dst != src) std::memmove(dst, src, src_bytes);
  Coerce(dst, src_bytes, replace_char, InterchangeSpan);
  return src_bytes;
}

std::string UniLib::CoerceToInterchangeValid(const char* src, int src_bytes,
                                             char replace_char) {
  std::string out(src_bytes < 0 ? 0 : src_bytes, '\0');
  if (!out.empty()) {
    CoerceToInterchangeValid(src, src_bytes, replace_char, &out[0], src_bytes);
  }
  return out;
}

std::string UniLib::CoerceToInterchangeValid(absl::string_view src,
                                             char replace_char) {
  return CoerceToInterchangeValid(src.data(), static_cast<int>(src.size()),
                                  replace_char);
}

void UniLib::CoerceToInterchangeValid(std::string* s, char replace_char) {
  if (s == nullptr || s->empty()) return;
  const int n = static_cast<int>(s->size());
  CoerceToInterchangeValid(s->data(), n, replace_char, &(*s)[0], n);
}

bool UniLib::IsInterchangeValid(int c) {
  if (c < 0) return false;
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
  if (c < 0x7F) return true;
  if (c < 0xA0) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

bool UniLib::IsInterchangeValid7BitAscii(const char* p, int len) {
  return SpanInterchangeValid7BitAscii(p, len) == (len < 0 ? 0 : len);
}
bool UniLib::IsInterchangeValid7BitAscii(absl::string_view s) {
  return IsInterchangeValid7BitAscii(s.data(), static_cast<int>(s.size()));
}

int UniLib::SpanInterchangeValid7BitAscii(const char* p, int len) {
  int i = 0;
  // Groups of 8 printable bytes pass at once; a failing group is examined
  // byte by byte.
  while (i + 8 <= len && AllPrintable8(p + i)) i += 8;
  while (i < len && kValid7BitTbl[static_cast<uint8_t>(p[i])] == 0) ++i;
  return i;
}
int UniLib::SpanInterchangeValid7BitAscii(absl::string_view s) {
  return SpanInterchangeValid7BitAscii(s.data(), static_cast<int>(s.size()));
}

bool UniLib::IsUTF8ValidCodepoint(absl::string_view s) {
  if (s.empty()) return false;
  Rune r;
  int consumed;
  if (!isvalidcharntorune(s.data(), static_cast<int>(s.size()), &r, &consumed)) {
    return false;
  }
  return r < 0xD800 || (r >= 0xE000 && r <= 0x10FFFF);
}

namespace {
struct Latin1Table {
  uint8_t valid[256];
  constexpr Latin1Table() : valid() {
    for (int c = 0; c < 256; ++c) {
      valid[c] = (c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D ||
                  (c >= 0x20 && c <= 0x7E) || c >= 0xA0)
                     ? 1
                     : 0;
    }
  }
};
constexpr Latin1Table kValidLatin1Tbl;
}  // namespace

bool UniLib::IsValidLatin1(const char* p, int len) {
  for (int i = 0; i < len; ++i) {
    if (!kValidLatin1Tbl.valid[static_cast<uint8_t>(p[i])]) return false;
  }
  return true;
}
