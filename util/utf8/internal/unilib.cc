/*
 * Tests UTF-8 text for structural and interchange validity, overwrites offending bytes, and
 * converts case, width and escapes. The overloads reduce to a pointer and a length or to a view,
 * and most of the work is then done by table-driven scans and replacements. Conversions go through
 * WithValidInput, which repairs the text if needed and hands it to a callback. That callback runs
 * one bounded pass for a caller's buffer, or repeats passes to build a string. The consumed and
 * filled counts link the passes, since the next one starts where the last one stopped.
 */
#include "util/utf8/internal/unilib.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "absl/strings/escaping.h"
#include "base/logging.h"
#include "util/utf8/internal/offsetmap.h"
#include "strings/bytestream.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

// A negative length becomes an empty view; cast directly to size_t it would turn into a huge size.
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

// The scan's exit code is not needed: the count of accepted bytes shows where it stopped.
int InterchangeSpan(absl::string_view s) {
  int consumed;
  UTF8GenericScan(&utf8acceptinterchange_obj, s, &consumed);
  return consumed;
}

void CheckCoercion(int src_bytes, char replace_char, int dst_bytes) {
  // A failed CHECK ends the process, so these are preconditions on the caller and not reported
  // errors. One printable ASCII byte replaces one bad byte, which keeps the length unchanged and
  // the result valid in both senses.
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
}

// Bytes of the 7-bit interchange set: the interchange table's fast flags.
const uint8_t* const kValid7BitTbl = utf8acceptinterchange_obj.fast_table;

// Reads exactly 8 bytes, so the caller must know they exist. TAB, LF, FF and CR fail here although
// they are acceptable; such a group is left to the table lookup.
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
  // The text is valid when the accepted prefix covers all of it, so empty text is valid.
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
  // Holds the unfinished tail of the chunks read so far. A euro sign split as E2 82 and AC leaves
  // two bytes here; the next chunk is appended and the three bytes then scan as one character.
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
    // rest may point into carry itself, which assign copes with. Clearing carry first would
    // destroy the bytes to be kept.
    carry.assign(rest.data(), rest.size());
  }
  // Bytes left over after the last chunk are a cut-off or bad character. An empty cord passes.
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
  // An empty or negative input returns an empty string before the replacement character is
  // checked. Otherwise the result has exactly the input's size, which meets the destination size
  // rule.
  std::string out(src_bytes < 0 ? 0 : src_bytes, '\0');
  if (!out.empty()) {
    CoerceToStructurallyValid(src, src_bytes, replace_char, &out[0], src_bytes);
  }
  return out;
}

void UniLib::CoerceToStructurallyValid(std::string* s, char replace_char) {
  if (s == nullptr || s->empty()) return;
  const int n = static_cast<int>(s->size());
  // Source and destination are the same bytes. The length does not change, so the string is not
  // reallocated while it is being rewritten.
  CoerceToStructurallyValid(s->data(), n, replace_char, &(*s)[0], n);
}

absl::string_view UniLib::MaybeCoerceToStructurallyValid(absl::string_view src,
                                                         std::string* scratch,
                                                         char replace_char) {
  // The result views src or *scratch, so it lives no longer than the one it refers to; scratch is
  // untouched when src is valid. The accepted prefix is not scanned again: for "ab\xFF" the prefix
  // is 2, and coercion starts at byte 2.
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
  // The text is copied first and then repaired in dst alone. memmove allows the two ranges to
  // overlap, and the in-place callers skip the copy.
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
  // Rejects DEL and the C1 controls, 0x7F to 0x9F.
  if (c < 0xA0) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // Catches the last two code points of every plane: 0x1FFFE and 0x1FFFF both give 0xFFFE under
  // the mask.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

bool UniLib::IsInterchangeValid7BitAscii(const char* p, int len) {
  // The span of a negative length is 0, so it is compared with 0 and counts as valid.
  return SpanInterchangeValid7BitAscii(p, len) == (len < 0 ? 0 : len);
}
bool UniLib::IsInterchangeValid7BitAscii(absl::string_view s) {
  return IsInterchangeValid7BitAscii(s.data(), static_cast<int>(s.size()));
}

int UniLib::SpanInterchangeValid7BitAscii(const char* p, int len) {
  // After the first group that fails, the rest of the text goes byte by byte, with no return to
  // groups. For eight letters, a TAB and two letters, i reaches 8 in the first loop and 11 in the
  // second.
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
  // The rune decoder lets surrogates through, since ED A0 80 decodes to 0xD800, so they are
  // excluded here. Bytes after the first character are not looked at.
  return r < 0xD800 || (r >= 0xE000 && r <= 0x10FFFF);
}

namespace {
struct Latin1Table {
  uint8_t valid[256];
  // Filled at compile time, so a lookup needs no setup at run time.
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
    // The cast matters where char is signed: 0xE9 would otherwise be a negative index.
    if (!kValidLatin1Tbl.valid[static_cast<uint8_t>(p[i])]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Conversions.

namespace {

constexpr int kInlineSize = 256;

// A byte buffer on the stack up to kInlineSize bytes, on the heap above.
class WorkBuffer {
 public:
  explicit WorkBuffer(int size) { Resize(size); }
  // Does not keep the old contents, and pointers from an earlier data() may no longer be valid.
  // Callers must take what they need out of the buffer first. The size is raised to at least 1.
  void Resize(int size) {
    size_ = size < 1 ? 1 : size;
    if (size_ <= kInlineSize) {
      data_ = inline_;
    } else {
      heap_.reset(new char[size_]);
      data_ = heap_.get();
    }
  }
  char* data() { return data_; }
  int size() const { return size_; }

 private:
  char inline_[kInlineSize];
  std::unique_ptr<char[]> heap_;
  // May point into this object's own inline_, so a WorkBuffer has to stay where it was created.
  char* data_ = inline_;
  int size_ = 0;
};

// Runs `convert(src, len)` on the input, or, when the input is not
// structurally valid, logs it and runs on a copy with spaces in place of
// the bad bytes.
template <typename Convert>
auto WithValidInput(const char* src, int len, Convert convert,
                    size_t logged_bytes = std::string::npos) {
  // Returns whatever convert returns. The repaired copy has the input's length, so consumed counts
  // from convert also hold for the caller's src.
  const absl::string_view input = View(src, len);
  if (static_cast<size_t>(UTF8SpnStructurallyValid(input)) == input.size()) {
    return convert(src, static_cast<int>(input.size()));
  }
  LOG(ERROR) << "Invalid UTF-8: " << absl::CHexEscape(input.substr(0, logged_bytes));
  // The copy is gone once this function returns, so convert must not hand back a pointer or view
  // into it.
  WorkBuffer copy(static_cast<int>(input.size()));
  UTF8CoerceToStructurallyValid(input, copy.data(), ' ');
  return convert(copy.data(), static_cast<int>(input.size()));
}

// A machine pass into a caller's buffer: (src, len, dst, dst_len, consumed*,
// filled*) -> exit code.
using Pass = int (*)(const char*, int, char*, int, int*, int*, OffsetMap*);

// Runs `pass` into growing buffers until the whole input is converted.
std::string GrowingString(const char* src, int len, int first_size, Pass pass,
                          OffsetMap* offsets) {
  std::string result;
  WorkBuffer buffer(first_size);
  int pos = 0;
  // Only a full output buffer leads to another round; any other exit code ends the loop with what
  // has been converted. first_size must be at least 2, because 1 + 1 / 2 is still 1 and the buffer
  // would not grow. The callers add at least 8.
  for (;;) {
    int consumed = 0, filled = 0;
    const int e = pass(src + pos, len - pos, buffer.data(), buffer.size(),
                       &consumed, &filled, offsets);
    result.append(buffer.data(), filled);
    pos += consumed;
    if (e != kExitOutputFull) break;
    // The output has already been appended, so losing the buffer's contents here does no harm.
    // Sizes grow by half: 40, 60, 90.
    buffer.Resize(buffer.size() + buffer.size() / 2);
  }
  return result;
}

int FoldedPass(const char* src, int len, char* dst, int dst_len, int* consumed,
               int* filled, OffsetMap*) {
  int changed;
  return UTF8ToFoldedReplace(View(src, len), dst, dst_len, consumed, filled, &changed);
}

int LowerPass(const char* src, int len, char* dst, int dst_len, int* consumed,
              int* filled, OffsetMap* offsets) {
  // The machine requires somewhere to put its change count, but the passes here have no use for
  // it.
  int changed;
  return UTF8ToLowerReplace(View(src, len), dst, dst_len, consumed, filled,
                            &changed, true, false, offsets);
}

template <bool kJaHack>
int LowerHackPass(const char* src, int len, char* dst, int dst_len,
                  int* consumed, int* filled, OffsetMap* offsets) {
  // ja_hack is a template parameter because Pass is a plain function pointer and cannot carry a
  // captured value.
  int changed;
  return UTF8ToLowerReplace(View(src, len), dst, dst_len, consumed, filled,
                            &changed, false, kJaHack, offsets);
}

// Upper and title case stop in ASCII runs; go on until something else.
template <int (*kReplace)(absl::string_view, char*, int, int*, int*, int*)>
int LoopedPass(const char* src, int len, char* dst, int dst_len, int* consumed,
               int* filled, OffsetMap*) {
  *consumed = *filled = 0;
  // Each repeat gets the remaining input and the remaining room, and its counts are added to the
  // totals. If the first call fills 4 of 10 bytes, the next one writes at dst + 4 with 6 left.
  int e;
  do {
    int c, f, changed;
    e = kReplace(View(src + *consumed, len - *consumed), dst + *filled,
                 dst_len - *filled, &c, &f, &changed);
    *consumed += c;
    *filled += f;
  } while (e == kExitDoAgain);
  return e;
}

// Copies the prefix that `scan` passes, then converts the rest with `cvt`.
int WidthConvert(const UTF8StateMachineObj* scan, const UTF8StateMachineObj* cvt,
                 const char* src, int len, char* dst, int dst_len,
                 bool is_plain_text, int* consumed, int* filled) {
  *consumed = *filled = 0;
  // Refuses before writing anything, with both counts 0. This also guarantees that the unchanged
  // prefix, at most len bytes, fits into dst.
  if (dst_len < len) return kExitOutputFull;
  int n = 0;
  UTF8GenericScan(scan, View(src, len), &n);
  if (dst != src && n > 0) std::memmove(dst, src, n);
  *consumed = *filled = n;
  if (n >= len) return kExitDone;
  // The second stage counts from the end of the prefix, so its counts are added. With a 5-byte
  // prefix and one fullwidth letter of 3 bytes turned into 1, the totals are 8 consumed and 6
  // filled.
  int c, f, changed;
  const int e = UTF8GenericReplace(cvt, View(src + n, len - n), dst + n,
                                   dst_len - n, is_plain_text, &c, &f, &changed,
                                   nullptr);
  *consumed += c;
  *filled += f;
  return e;
}

// Width conversion into a string: once at the input's length, then on the
// rest into buffers of `next_size(previous size, rest)` bytes.
template <typename Convert, typename NextSize>
std::string WidthString(int len, Convert convert, NextSize next_size) {
  std::string result(len < 0 ? 0 : len, '\0');
  int consumed = 0, filled = 0;
  // The first try writes straight into the result, which is then cut to the bytes filled. Output
  // no longer than the input needs no further buffer.
  if (len > 0) convert(0, &result[0], len, &consumed, &filled);
  result.resize(filled);
  int size = len;
  while (consumed < len) {
    // A convert that goes through WidthConvert needs at least the rest's length here, or it
    // refuses, consumes nothing and the round is wasted.
    size = next_size(size, len - consumed);
    WorkBuffer buffer(size);
    int c = 0, f = 0;
    convert(consumed, buffer.data(), buffer.size(), &c, &f);
    result.append(buffer.data(), f);
    consumed += c;
  }
  return result;
}

int EscapeLength(Rune r) {
  switch (r) {
    case '\n': case '\r': case '\t': case '"': case '\'': case '\\':
      return 2;
  }
  if (r >= 0x20 && r <= 0x7E) return 1;
  return r <= 0xFFFF ? 6 : 10;
}

// Writes exactly EscapeLength(r) bytes and no terminator; the caller provides the room.
void AppendEscape(Rune r, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  switch (r) {
    case '\n': out[0] = '\\'; out[1] = 'n'; return;
    case '\r': out[0] = '\\'; out[1] = 'r'; return;
    case '\t': out[0] = '\\'; out[1] = 't'; return;
    case '"': case '\'': case '\\':
      out[0] = '\\';
      out[1] = static_cast<char>(r);
      return;
  }
  if (r >= 0x20 && r <= 0x7E) {
    out[0] = static_cast<char>(r);
    return;
  }
  const int digits = r <= 0xFFFF ? 4 : 8;
  out[0] = '\\';
  out[1] = digits == 4 ? 'u' : 'U';
  for (int i = 0; i < digits; ++i) {
    // Takes the highest digit first: for 0x20AC the shifts 12, 8, 4 and 0 give 2, 0, A and C.
    out[2 + i] = kHex[(static_cast<uint32_t>(r) >> (4 * (digits - 1 - i))) & 0xF];
  }
}

int EscapeInto(const char* src, int len, char* dst, int dst_len, int* consumed,
               int* filled) {
  int pos = 0, out = 0;
  while (pos < len) {
    Rune r;
    const int n = charntorune(&r, src + pos, len - pos);
    const int need = EscapeLength(r);
    // Tested before writing, so an escape is never cut. Two euro signs into 7 bytes stop with 3
    // consumed and 6 filled.
    if (out + need > dst_len) break;
    AppendEscape(r, dst + out);
    out += need;
    // charntorune returns 0 for a cut-off character; stepping one byte keeps the loop moving.
    pos += n > 0 ? n : 1;
  }
  *consumed = pos;
  *filled = out;
  return pos < len ? kExitOutputFull : kExitDone;
}

}  // namespace

void UniLib::ToFolded(const char* src, int len, char* dst, int dst_len,
                      int* consumed, int* filled) {
  // The exit code is dropped, so callers learn from consumed whether the text was finished. At
  // most 256 bytes of bad input are logged here, while the string form logs all of it.
  WithValidInput(
      src, len,
      [&](const char* s, int n) { return FoldedPass(s, n, dst, dst_len, consumed, filled, nullptr); },
      256);
}
std::string UniLib::ToFolded(const char* src, int len) {
  return WithValidInput(src, len, [](const char* s, int n) {
    // Folding can lengthen text, so the first buffer has some slack: 160 bytes of input start with
    // 178.
    return GrowingString(s, n, n + n / 16 + 8, FoldedPass, nullptr);
  });
}
std::string UniLib::ToFolded(absl::string_view src) {
  return ToFolded(src.data(), static_cast<int>(src.size()));
}

void UniLib::ToLower(const char* src, int len, char* dst, int dst_len,
                     int* consumed, int* filled, OffsetMap* offsets) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return LowerPass(s, n, dst, dst_len, consumed, filled, offsets);
  });
}
std::string UniLib::ToLower(const char* src, int len) {
  return WithValidInput(src, len, [](const char* s, int n) {
    // Lowering can lengthen too: U+023A takes 2 bytes and its lowercase U+2C65 takes 3. The slack
    // avoids a second pass when few such letters occur.
    return GrowingString(s, n, n + 32, LowerPass, nullptr);
  });
}
std::string UniLib::ToLower(absl::string_view src) {
  return ToLower(src.data(), static_cast<int>(src.size()));
}

void UniLib::ToLowerHack(const char* src, int len, bool ja_hack, char* dst,
                         int dst_len, int* consumed, int* filled,
                         OffsetMap* offsets) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return (ja_hack ? LowerHackPass<true> : LowerHackPass<false>)(
        s, n, dst, dst_len, consumed, filled, offsets);
  });
}
std::string UniLib::ToLowerHack(const char* src, int len, bool ja_hack,
                                OffsetMap* offsets) {
  return WithValidInput(src, len, [&](const char* s, int n) {
    // The same offsets map goes to each pass, so a text converted in several rounds reports into
    // one map.
    return GrowingString(s, n, n + 8,
                         ja_hack ? LowerHackPass<true> : LowerHackPass<false>,
                         offsets);
  });
}
std::string UniLib::ToLowerHack(absl::string_view src, bool ja_hack,
                                OffsetMap* offsets) {
  return ToLowerHack(src.data(), static_cast<int>(src.size()), ja_hack, offsets);
}

void UniLib::ToUpper(const char* src, int len, char* dst, int dst_len,
                     int* consumed, int* filled) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return LoopedPass<UTF8ToUpperReplace>(s, n, dst, dst_len, consumed, filled, nullptr);
  });
}
std::string UniLib::ToUpper(const char* src, int len) {
  return WithValidInput(src, len, [](const char* s, int n) {
    return GrowingString(s, n, n + 8, LoopedPass<UTF8ToUpperReplace>, nullptr);
  });
}
std::string UniLib::ToUpper(absl::string_view src) {
  return ToUpper(src.data(), static_cast<int>(src.size()));
}
std::string UniLib::ToTitle(const char* src, int len) {
  return WithValidInput(src, len, [](const char* s, int n) {
    return GrowingString(s, n, n + 8, LoopedPass<UTF8ToTitleReplace>, nullptr);
  });
}
std::string UniLib::ToTitle(absl::string_view src) {
  return ToTitle(src.data(), static_cast<int>(src.size()));
}

void UniLib::FullwidthToHalfwidth(const char* src, int len, char* dst,
                                  int dst_len, bool is_plain_text,
                                  int* consumed, int* filled) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return WidthConvert(&utf8scannotfw_obj, &utf8cvtfw_obj, s, n, dst, dst_len,
                        is_plain_text, consumed, filled);
  });
}
std::string UniLib::FullwidthToHalfwidth(const char* src, int len,
                                         bool is_plain_text) {
  return WithValidInput(src, len, [&](const char* s, int n) {
    // size equals n only on the first retry, which gets twice the input or at least 32 bytes;
    // later retries double that. The growth comes from entities: a fullwidth quotation mark of 3
    // bytes becomes the 6 bytes of &quot;.
    return WidthString(
        n,
        [&](int from, char* dst, int dst_len, int* c, int* f) {
          return WidthConvert(&utf8scannotfw_obj, &utf8cvtfw_obj, s + from,
                              n - from, dst, dst_len, is_plain_text, c, f);
        },
        [n](int size, int) { return size == n ? std::max(2 * n, 32) : 2 * size; });
  });
}
std::string UniLib::FullwidthToHalfwidth(absl::string_view src,
                                         bool is_plain_text) {
  return FullwidthToHalfwidth(src.data(), static_cast<int>(src.size()), is_plain_text);
}

void UniLib::FullwidthAlphanumToHalfwidth(const char* src, int len, char* dst,
                                          int dst_len, int* consumed,
                                          int* filled) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return WidthConvert(&utf8scannotfw_an_obj, &utf8cvtfw_an_obj, s, n, dst,
                        dst_len, true, consumed, filled);
  });
}
std::string UniLib::FullwidthAlphanumToHalfwidth(const char* src, int len) {
  return WithValidInput(src, len, [&](const char* s, int n) {
    // The size stays at n, as the rest is never longer. That is enough because a fullwidth letter
    // or digit shrinks from 3 bytes to 1.
    return WidthString(
        n,
        [&](int from, char* dst, int dst_len, int* c, int* f) {
          return WidthConvert(&utf8scannotfw_an_obj, &utf8cvtfw_an_obj, s + from,
                              n - from, dst, dst_len, true, c, f);
        },
        [](int size, int rest) { return std::max(size, rest); });
  });
}
std::string UniLib::FullwidthAlphanumToHalfwidth(absl::string_view src) {
  return FullwidthAlphanumToHalfwidth(src.data(), static_cast<int>(src.size()));
}

void UniLib::FullwidthKatakanaToHalfwidth(const char* src, int len, char* dst,
                                          int dst_len, int* consumed,
                                          int* filled) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return WidthConvert(&utf8scannothwk_obj, &utf8cvthwk_obj, s, n, dst,
                        dst_len, true, consumed, filled);
  });
}
std::string UniLib::FullwidthKatakanaToHalfwidth(const char* src, int len) {
  return WithValidInput(src, len, [&](const char* s, int n) {
    // The first call starts at 0 and may skip an unaffected prefix. Later calls resume inside text
    // that needs converting, so they go straight to the replacement table. Retries get twice the
    // rest because a voiced katakana such as U+30AC needs two halfwidth characters, 6 bytes for 3.
    bool first = true;
    return WidthString(
        n,
        [&](int from, char* dst, int dst_len, int* c, int* f) {
          if (first) {
            first = false;
            return WidthConvert(&utf8scannothwk_obj, &utf8cvthwk_obj, s, n, dst,
                                dst_len, true, c, f);
          }
          int changed;
          return UTF8GenericReplace(&utf8cvthwk_obj, View(s + from, n - from), dst,
                                    dst_len, true, c, f, &changed, nullptr);
        },
        [](int, int rest) { return 2 * rest; });
  });
}
std::string UniLib::FullwidthKatakanaToHalfwidth(absl::string_view src) {
  return FullwidthKatakanaToHalfwidth(src.data(), static_cast<int>(src.size()));
}

void UniLib::UTF8EscapeString(const char* src, int len, char* dst, int dst_len,
                              int* consumed, int* filled) {
  WithValidInput(src, len, [&](const char* s, int n) {
    return EscapeInto(s, n, dst, dst_len, consumed, filled);
  });
}
std::string UniLib::UTF8EscapeString(const char* src, int len) {
  return WithValidInput(src, len, [](const char* s, int n) {
    std::string out;
    out.reserve(n);
    // Ten bytes hold the longest escape, \U with eight digits. EscapeLength then says how many of
    // them belong to the current rune.
    char escape[10];
    for (int pos = 0; pos < n;) {
      Rune r;
      const int bytes = charntorune(&r, s + pos, n - pos);
      AppendEscape(r, escape);
      out.append(escape, EscapeLength(r));
      pos += bytes > 0 ? bytes : 1;
    }
    return out;
  });
}
std::string UniLib::UTF8EscapeString(absl::string_view src) {
  return UTF8EscapeString(src.data(), static_cast<int>(src.size()));
}

bool UniLib::UTF8CharEqual(const char* a, const char* b) {
  static constexpr int kLengthByNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 2, 2, 3, 4};
  // The high four bits of the first byte give the character's length: 0xE2 has 0xE, so 3 bytes are
  // compared.
  const int n = kLengthByNibble[static_cast<uint8_t>(a[0]) >> 4];
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    // Both strings end here, so reading on would pass their terminators.
    if (a[i] == '\0') return true;
  }
  return true;
}

int UniLib::CompleteCharLength(const char* p, int len) {
  if (len <= 0) return 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(p);
  if (s[len - 1] < 0x80) return len;
  static constexpr int kLengthByNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 2, 2, 3, 4};
  // Walks back over continuation bytes to the last byte that can start a character. For 'a', E2,
  // 82 it stops at i = 1, and 1 + 3 exceeds 3, so the answer is 1. With AC added, 1 + 3 fits and
  // the answer is 4.
  for (int i = len - 1; i >= 0; --i) {
    if ((s[i] & 0xC0) == 0x80) continue;
    const int n = kLengthByNibble[s[i] >> 4];
    return i + n > len ? i : i + n;
  }
  // Nothing but continuation bytes, so no character starts in the range.
  return 0;
}
