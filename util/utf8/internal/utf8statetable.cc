/*
 * Runs a state table over UTF-8 text to find how far it is acceptable, and builds validation and
 * repair on that. The scanner alternates between skipping blocks of harmless bytes and stepping
 * the table byte by byte, and reports stops at character starts. An ASCII-first variant feeds the
 * validity check, whose count tells the repair loop which byte to overwrite next.
 */
#include "util/utf8/internal/utf8statetable.h"

#include <cstring>

namespace {

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// Copying allows any alignment, which a direct 32-bit read of p would not.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed) {
  *bytes_consumed = 0;
  if (str.empty()) return kExitDone;
  const uint8_t* const start = reinterpret_cast<const uint8_t*>(str.data());
  const uint8_t* const limit = start + str.size();
  const uint8_t* src = start;
  const uint8_t* const table0 = st->state_table + st->start_state_offset;
  const uint8_t* const fast = st->fast_table;
  const uint32_t low = st->fast_low;
  const uint32_t add = st->fast_high_add;

  for (;;) {
    // Fast path: eight bytes at a time while all lie in the skip's range,
    // then four at a time while the flag table lets them pass.
    while (limit - src >= 8) {
      const uint32_t w0 = Load32(src);
      const uint32_t w1 = Load32(src + 4);
      // Subtracting low sets bit 7 of a byte below the range, and adding sets it at the upper
      // limit. With 0x20 and 1 per byte, 0x1F gives 0xFF and 0x7F gives 0x80.
      if ((((w0 + add) | (w1 - low) | (w1 + add) | (w0 - low)) & 0x80808080u) == 0) {
        src += 8;
        continue;
      }
      if ((fast[src[0]] | fast[src[1]] | fast[src[2]] | fast[src[3]]) != 0) break;
      src += 4;
      if ((fast[src[0]] | fast[src[1]] | fast[src[2]] | fast[src[3]]) != 0) break;
      src += 4;
    }

    // Slow path: one table load per byte.
    const uint8_t* row = table0;
    int exit = 0;
    while (src < limit) {
      const uint8_t e = row[*src++];
      // On an exit, row still belongs to the state before this byte, while src is already past it.
      if (e >= kExitBadStructure) {
        exit = e;
        break;
      }
      row = table0 + (static_cast<uint32_t>(e) << st->row_shift);
    }
    const bool at_boundary =
        static_cast<uint32_t>(row - table0) < st->boundary_region_size;
    if (exit == 0) {
      if (at_boundary) {
        *bytes_consumed = static_cast<int>(str.size());
        return kExitDone;
      }
      // The input ends inside a character: report its lead byte.
      const uint8_t* p = limit - 1;
      while (p > start && IsContinuation(*p)) --p;
      *bytes_consumed = static_cast<int>(p - start);
      return kExitBadStructure;
    }
    // Stop at the exiting byte, or at the lead byte of the character that
    // holds it.
    const uint8_t* stop = src - 1;
    // An exit in mid-character backs up to the lead byte: for "ab\xC3" "A" the exit comes at
    // offset 3 and stop ends at 2.
    if (!at_boundary && stop > start) {
      --stop;
      while (stop > start && IsContinuation(*stop)) --stop;
    }
    src = stop;
    if (exit != kExitDoAgain) {
      *bytes_consumed = static_cast<int>(stop - start);
      return exit;
    }
  }
}

int UTF8GenericScanFastAscii(const UTF8StateMachineObj* st,
                             absl::string_view str, int* bytes_consumed) {
  *bytes_consumed = 0;
  if (str.empty()) return kExitDone;
  const uint8_t* const start = reinterpret_cast<const uint8_t*>(str.data());
  const uint8_t* const limit = start + str.size();
  const uint8_t* src = start;
  // ASCII bytes are counted as consumed without consulting st, so this suits tables that accept
  // all of ASCII.
  while (limit - src >= 8 && ((Load32(src) | Load32(src + 4)) & 0x80808080u) == 0) {
    src += 8;
  }
  while (src < limit && *src < 0x80) ++src;
  if (src == limit) {
    *bytes_consumed = static_cast<int>(str.size());
    return kExitDone;
  }
  // Counted from src, hence the skipped length is added afterwards.
  int rest = 0;
  const int exit = UTF8GenericScan(
      st, str.substr(static_cast<size_t>(src - start)), &rest);
  *bytes_consumed = static_cast<int>(src - start) + rest;
  return exit;
}

int UTF8SpnStructurallyValid(absl::string_view str) {
  int consumed;
  UTF8GenericScanFastAscii(&utf8acceptnonsurrogates_obj, str, &consumed);
  return consumed;
}

// A negative length means empty text; converted to size_t it would become huge.
int UTF8SpnStructurallyValidCharStar(const char* str, int len) {
  return UTF8SpnStructurallyValid(absl::string_view(str, len < 0 ? 0 : len));
}

char* UTF8CoerceToStructurallyValid(absl::string_view src, char* dst,
                                    char replace_char) {
  // dst needs room for src.size() bytes and gets no terminator; memmove permits overlap.
  if (dst != src.data() && !src.empty()) std::memmove(dst, src.data(), src.size());
  // dst now holds the source bytes; bytes already passed may be replaced.
  size_t pos = 0;
  while (pos < src.size()) {
    const size_t n = UTF8SpnStructurallyValid(
        absl::string_view(dst + pos, src.size() - pos));
    if (pos + n >= src.size()) break;
    dst[pos + n] = replace_char;
    pos += n + 1;
  }
  return dst;
}
