// The replacing UTF-8 machine, the case-conversion drivers, the 16-bit
// machine and the property walks.

#include <cstring>
#include <memory>

#include "base/logging.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// Records into an offset map (when there is one) what happened to the
// source up to a position: unchanged stretches, deletions and insertions.
class EditRecorder {
 public:
  // The recorded position is a source position: everything before it has been reported to the map.
  // Edits must therefore arrive in source order.
  EditRecorder(OffsetMap* offsets, const uint8_t* start)
      : offsets_(offsets), recorded_(start) {}

  // The source up to `pos` is unchanged.
  void CopyTo(const uint8_t* pos) {
    // A position at or before the recorded one is ignored, so no stretch is reported twice. The
    // position advances without a map too.
    if (offsets_ != nullptr && pos > recorded_) offsets_->Copy(static_cast<int>(pos - recorded_));
    if (pos > recorded_) recorded_ = pos;
  }
  // Unchanged up to `pos`, then `n` source bytes deleted; the recorded
  // position moves to `pos` + n.
  void DeleteAfter(const uint8_t* pos, int n) {
    CopyTo(pos);
    if (offsets_ != nullptr && n > 0) offsets_->Delete(n);
    recorded_ = pos + n;
  }
  // Unchanged up to `pos`, then `n` destination bytes inserted.
  void InsertAfter(const uint8_t* pos, int n) {
    // Inserted bytes have no source of their own, so the recorded position stays at `pos`.
    CopyTo(pos);
    if (offsets_ != nullptr && n > 0) offsets_->Insert(n);
  }

 private:
  OffsetMap* offsets_;
  const uint8_t* recorded_;
};

// Exit codes of 16-bit tables are 0x7F10 plus the 8-bit code.
constexpr int kTwoByteExitBias = 0x7F10;

// Tells a table entry that names the next row from one that carries an exit code, for each entry
// width.
template <typename Entry>
struct EntryTraits;

template <>
struct EntryTraits<uint8_t> {
  // Smaller values are row numbers, so an 8-bit table can address only rows below the first exit
  // code.
  static bool IsExit(uint32_t e) { return e >= kExitBadStructure; }
  static int ExitCode(uint32_t e) { return static_cast<int>(e); }
};

template <>
struct EntryTraits<uint16_t> {
  // The bias places code 0xF0 at 0x7F10 + 0xF0 = 0x8000, so the top bit alone marks an exit.
  static bool IsExit(uint32_t e) { return (e & 0x8000) != 0; }
  static int ExitCode(uint32_t e) { return static_cast<int>(e) - kTwoByteExitBias; }
};

// One pass of the replacing machine over tables of 8- or 16-bit entries.
template <typename Obj, typename Entry>
int ReplaceInternal(const Obj* st, const char* isrc, int src_len, char* idst,
                    int dst_len, bool is_plain_text, int* bytes_consumed,
                    int* bytes_filled, int* chars_changed, OffsetMap* offsets) {
  using Traits = EntryTraits<Entry>;
  constexpr bool kWide = sizeof(Entry) == 2;
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  // The loop relies on the free output being at least as long as the unread input. Bytes can then
  // be copied without a check each time, and only a growing replacement has to test for room.
  if (dst_len < src_len) {
    if (offsets != nullptr) offsets->Copy(0);
    return kExitOutputFull;
  }
  const uint8_t* const src_start = reinterpret_cast<const uint8_t*>(isrc);
  const uint8_t* const src_limit = src_start + (src_len > 0 ? src_len : 0);
  uint8_t* const dst_start = reinterpret_cast<uint8_t*>(idst);
  uint8_t* const dst_limit = dst_start + dst_len;
  const uint8_t* src = src_start;
  uint8_t* dst = dst_start;
  const Entry* const table0 = st->state_table + st->start_state_offset;
  const Entry* row = table0;
  // The companion entries of an exit, which hold replacement bytes or remap indexes, lie whole
  // rows after it.
  const size_t stride = size_t{1} << st->row_shift;
  const uint8_t* const remap_base = static_cast<const uint8_t*>(st->remap_base);
  EditRecorder record(offsets, src_start);
  int changed = 0;
  int e = kExitDone;
  bool exited = false;

  while (src < src_limit) {
    // The byte is copied before it is looked up, so unchanged text needs no further work and an
    // exit patches the bytes just behind dst.
    const uint8_t c = *src++;
    *dst++ = c;
    // Rows in the boundary region stand between characters. The same comparison after the loop
    // decides how far to back up.
    const bool at_boundary =
        static_cast<uint32_t>(row - table0) < st->boundary_region_size;
    // Rows inside a character are indexed by continuation bytes only.
    if (!at_boundary && !IsContinuation(c)) {
      e = kExitBadStructure;
      exited = true;
      break;
    }
    const uint32_t entry = row[c];
    if (!Traits::IsExit(entry)) {
      // The entry is a row number relative to the start state, so it is scaled by the row size and
      // added to table0.
      row = table0 + (static_cast<size_t>(entry) << st->row_shift);
      continue;
    }
    e = Traits::ExitCode(entry);
    const Entry* t = row + c;  // the companion entries lie after it
    switch (e) {
      case kExitSwap1:
        dst[-1] = static_cast<uint8_t>(t[stride]);
        break;
      case kExitSwap2:
        // A 16-bit companion holds two bytes with the earlier one on top. In 8-bit tables each
        // byte has its own row, the last byte nearest to the exit.
        if (kWide) {
          dst[-2] = static_cast<uint8_t>(t[stride] >> 8);
          dst[-1] = static_cast<uint8_t>(t[stride]);
        } else {
          dst[-2] = static_cast<uint8_t>(t[2 * stride]);
          dst[-1] = static_cast<uint8_t>(t[stride]);
        }
        break;
      case kExitSwap3:
        if (kWide) {
          dst[-3] = static_cast<uint8_t>(t[2 * stride]);
          dst[-2] = static_cast<uint8_t>(t[stride] >> 8);
          dst[-1] = static_cast<uint8_t>(t[stride]);
        } else {
          dst[-3] = static_cast<uint8_t>(t[3 * stride]);
          dst[-2] = static_cast<uint8_t>(t[2 * stride]);
          dst[-1] = static_cast<uint8_t>(t[stride]);
        }
        break;
      case kExitSwap2To1:
        // The first source byte counts as kept and the last as deleted. For a character at offsets
        // 4 and 5, the map gets a copy up to 5 and then a deletion of one.
        record.DeleteAfter(src - 1, 1);
        // The new byte goes where the old character began, and dst then drops back so that the
        // next byte overwrites the leftover.
        dst[-2] = static_cast<uint8_t>(t[stride]);
        dst -= 1;
        break;
      case kExitSwap3To1:
        record.DeleteAfter(src - 2, 2);
        dst[-3] = static_cast<uint8_t>(t[stride]);
        dst -= 2;
        break;
      case kExitSwap3To2:
        record.DeleteAfter(src - 1, 1);
        if (kWide) {
          dst[-3] = static_cast<uint8_t>(t[stride] >> 8);
          dst[-2] = static_cast<uint8_t>(t[stride]);
        } else {
          dst[-3] = static_cast<uint8_t>(t[2 * stride]);
          dst[-2] = static_cast<uint8_t>(t[stride]);
        }
        dst -= 1;
        break;
      case kExitSwap1Start:
        // A start row is indexed by whole byte values, so its companion lies 256 entries on, even
        // when the stride is smaller.
        dst[-1] = static_cast<uint8_t>(t[256]);
        break;
      case kExitRemap:
      case kExitRemapWide:
      case kExitKanaMark: {
        // The 16-bit machine does not compose kana marks: it stops and hands the code to the
        // caller.
        if (kWide && e == kExitKanaMark) {
          exited = true;
          break;
        }
        const size_t rs = at_boundary ? 256 : stride;
        size_t index;
        if (kWide) {
          // A wide exit uses the full 16-bit entry and a narrow one its low byte. 8-bit tables
          // build the wide index from two companions, low byte first.
          index = e == kExitRemapWide ? t[rs] : (t[rs] & 0xFF);
        } else {
          index = t[rs];
          if (e == kExitRemapWide) index |= static_cast<size_t>(t[2 * rs]) << 8;
        }
        // A remap entry has four bytes: the count to remove with a next-state flag on top, the
        // count to insert with an alternative flag on top, and a little-endian offset into the
        // remap string.
        const uint8_t* entry_bytes = remap_base + 4 * index;
        const int k = entry_bytes[0] & 0x7F;
        const uint8_t* use = entry_bytes;
        // The flagged entry is followed by its variant for text that is not plain. The removal
        // count still comes from the first entry, because the source character is the same.
        if ((entry_bytes[1] & 0x80) != 0 && !is_plain_text) use = entry_bytes + 4;
        const int n = use[1] & 0x7F;
        const bool has_next_state = (use[0] & 0x80) != 0;
        const size_t offset = use[2] | (static_cast<size_t>(use[3]) << 8);
        uint8_t* const new_end = dst - k + n;
        // Keeps the free output at least as long as the unread input. With room for 7, "x" and two
        // three-byte characters that each become four bytes, the first would leave 2 bytes for 3
        // unread ones, so the pass stops after the "x". The test comes before the overwrite, while
        // the copied bytes are still intact.
        if (dst_limit - new_end < src_limit - src) {
          e = kExitOutputFull;
          exited = true;
          break;
        }
        std::memmove(dst - k, st->remap_string + offset, n);
        // Growth is recorded as an insertion after the character and shrinkage as a deletion of
        // its last bytes. Equal lengths need no record, since the next copy covers them.
        if (k < n) {
          record.InsertAfter(src, n - k);
        } else if (k > n) {
          record.DeleteAfter(src - (k - n), k - n);
        }
        dst = new_end;
        ++changed;
        if (has_next_state) {
          // The state to continue in is stored right behind the inserted bytes, in one byte or,
          // for 16-bit tables, in two with the high byte first.
          const uint8_t* next = st->remap_string + offset + n;
          const size_t state = kWide ? (static_cast<size_t>(next[0]) << 8 | next[1]) : next[0];
          row = table0 + (state << st->row_shift);
          continue;
        }
        row = table0;
        // The base kana has already been converted at this point. The mark is a separate
        // three-byte character, so all three bytes must be present before it is examined.
        if (e == kExitKanaMark && src_limit - src >= 3 && src[0] == 0xEF &&
            src[1] == 0xBE) {
          // A halfwidth (semi-)voiced sound mark after the base kana.
          bool composed = false;
          // The semi-voiced form lies two code points after the base: U+30CF ends in 8F and U+30D1
          // in 91. It exists only for the five kana in this range.
          if (src[2] == 0x9F && c >= 0x8A && c <= 0x8E) {
            dst[-1] += 2;
            composed = true;
          } else if (src[2] == 0x9E) {
            // U+30BF is E3 82 BF, so adding one carries into the middle byte and gives E3 83 80.
            // Both bytes have to be set.
            if (c == 0x80) {
              dst[-2] = 0x83;
              dst[-1] = 0x80;
            } else if (c == 0xB3) {
              // The voiced form of this kana, U+30F4, does not directly follow its base, so it is
              // written out.
              dst[-2] = 0x83;
              dst[-1] = 0xB4;
            } else {
              dst[-1] += 1;
            }
            composed = true;
          }
          if (composed) {
            // The mark has been merged into the base, so its source bytes are deleted in the map
            // and skipped. Six source bytes thus give three.
            record.DeleteAfter(src, 3);
            src += 3;
          }
        }
        continue;
      }
      default:
        // Codes without a replacement end the pass and go back to the caller as they are,
        // kExitDoAgain among them.
        exited = true;
        break;
    }
    if (exited) break;
    // The swaps meet here: one more character has changed, and the next byte starts a new one.
    ++changed;
    row = table0;
  }

  if (!exited) {
    if (static_cast<uint32_t>(row - table0) < st->boundary_region_size) {
      e = kExitDone;
    } else {
      // The input ends inside a character: back to its lead byte.
      e = kExitBadStructure;
      // Source and destination step back together, so the cut-off character is neither consumed
      // nor left in the output count.
      while (src > src_start) {
        --src;
        --dst;
        if (!IsContinuation(*src)) break;
      }
    }
  } else if (static_cast<uint32_t>(row - table0) < st->boundary_region_size) {
    // Stop before the exiting byte.
    --src;
    --dst;
  } else {
    // Back over the exiting byte to the lead byte of the current character.
    --src;
    --dst;
    // For C3 78 the step above undoes the x and this loop undoes the C3, so nothing of the broken
    // character is consumed.
    while (src > src_start) {
      --src;
      --dst;
      if (!IsContinuation(*src)) break;
    }
  }
  // Reports the last unchanged stretch, which no edit has flushed so far. It must follow the
  // backing up, or the map would cover bytes that were not consumed.
  record.CopyTo(src);
  *bytes_consumed = static_cast<int>(src - src_start);
  *bytes_filled = static_cast<int>(dst - dst_start);
  *chars_changed = changed;
  return e;
}

// Lowers the ASCII run at the start of src (up to the first byte of 0x80 or
// above), four bytes at a time where possible.
int ToLowerASCII(const char* src, int src_len, char* dst, int dst_len,
                 int* consumed, int* filled, int* changed) {
  *consumed = *filled = *changed = 0;
  if (dst_len < src_len) return kExitOutputFull;
  int i = 0;
  int n_changed = 0;
  while (i < src_len) {
    // The destination is tested for alignment; the source may have any, which is why the words go
    // through memcpy.
    if ((reinterpret_cast<uintptr_t>(dst + i) & 3) == 0 && src_len - i >= 4) {
      uint32_t w;
      std::memcpy(&w, src + i, 4);
      // Upper-case ASCII letters, 0x41 to 0x5A, lack bit 0x20. If all four bytes have it and none
      // has the top bit, there is nothing to lower. A word with a newline fails the test as well
      // and simply takes the byte path.
      if ((w & 0x80808080u) == 0 && (w & 0x20202020u) == 0x20202020u) {
        std::memcpy(dst + i, &w, 4);  // no upper-case letter among them
        i += 4;
        continue;
      }
    }
    const uint8_t c = static_cast<uint8_t>(src[i]);
    if (c >= 0x80) break;
    const bool upper = c >= 'A' && c <= 'Z';
    dst[i] = static_cast<char>(upper ? c + ('a' - 'A') : c);
    n_changed += upper;
    ++i;
  }
  *consumed = *filled = i;
  *changed = n_changed;
  return src_len - i < 4 ? kExitDone : kExitDoAgain;
}

// Folding and lowering: ASCII runs by the fast routine, the rest by the
// machine, until the machine stops with something else than kExitDoAgain.
int CaseDriver(const UTF8StateMachineObj* st, absl::string_view src, char* dst,
               int dst_len, int* bytes_consumed, int* bytes_filled,
               int* chars_changed, OffsetMap* offsets) {
  int consumed = 0, filled = 0, changed = 0;
  int result = kExitDone;
  for (;;) {
    if (static_cast<size_t>(consumed) < src.size() &&
        static_cast<uint8_t>(src[consumed]) < 0x80) {
      int c, f, ch;
      // With too little room this returns zero counts. The machine call below then meets the same
      // shortage and reports kExitOutputFull, so the result here can be ignored.
      ToLowerASCII(src.data() + consumed, static_cast<int>(src.size()) - consumed,
                   dst + filled, dst_len - filled, &c, &f, &ch);
      // Lowering ASCII keeps the length, so for the map the run is a plain copy.
      if (offsets != nullptr && c > 0) offsets->Copy(c);
      consumed += c;
      filled += f;
      changed += ch;
      if (static_cast<size_t>(consumed) == src.size()) {
        result = kExitDone;
        break;
      }
    }
    int c, f, ch;
    // Both the rest of the source and the rest of the room are passed, and the pass reports counts
    // relative to them, hence the sums below.
    result = UTF8GenericReplaceInternal(
        st, src.data() + consumed, static_cast<int>(src.size()) - consumed,
        dst + filled, dst_len - filled, false, &c, &f, &ch, offsets);
    consumed += c;
    filled += f;
    changed += ch;
    if (result != kExitDoAgain) break;
  }
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  return result;
}

// Property walk: the last entry read for the character. Returns false for a
// bad lead byte, a missing continuation byte or an index off the table.
template <typename Obj, typename Entry>
bool Walk(const Obj* st, const uint8_t* s, int length, bool big, uint32_t* value) {
  // Lookups are counted from the start state, so the limit is the part of the table from there on.
  const Entry* t = st->state_table + st->start_state_offset;
  const uint32_t limit = st->table_size - st->start_state_offset;
  const int shift = static_cast<int>(st->row_shift);
  auto at = [&](size_t index, uint32_t* out) {
    if (index >= limit) return false;
    *out = t[index];
    return true;
  };
  // Checking in order stops at the first byte that does not continue the character, before any
  // later byte is read.
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(s[i])) return false;
  }
  uint32_t v;
  if (!at(s[0], &v)) return false;
  if (length == 1) {
    *value = v;
    return true;
  }
  // Each value names the row for the next byte. With a shift of 6, value 3 and byte 0x82 give
  // index 192 + 130 = 322.
  if (length == 2) return at((static_cast<size_t>(v) << shift) + s[1], value);
  if (!big) {
    if (!at((static_cast<size_t>(v) << shift) + s[1], &v)) return false;
    if (length == 3) return at((static_cast<size_t>(v) << shift) + s[2], value);
    if (!at((static_cast<size_t>(v) << shift) + s[2], &v)) return false;
    return at((static_cast<size_t>(v) << shift) + s[3], value);
  }
  // Tables of more than 256 rows: the second-last level addresses a base
  // 16 rows at a time and the last index is a signed byte.
  size_t base;
  if (length == 3) {
    // A row number in units of 16 rows reaches further than one entry could otherwise address:
    // with a shift of 6, value 1 means offset 1024.
    base = static_cast<size_t>(v) << (shift + 4);
  } else {
    if (!at((static_cast<size_t>(v) << shift) + s[1], &v)) return false;
    base = static_cast<size_t>(v) << (shift + 4);
  }
  uint32_t step;
  if (!at(base + s[length - 2], &step)) return false;
  // The step moves by rows in either direction from the base. With base 1024, shift 6 and step
  // 0xFE, which is -2, byte 0x80 gives 1024 - 128 + 128 = 1024.
  const long index = static_cast<long>(base) +
                     static_cast<long>(static_cast<int8_t>(step)) * (1L << shift) + s[length - 1];
  if (index < 0) return false;
  return at(static_cast<size_t>(index), value);
}

// Goes by the lead byte alone; 0 means a continuation byte or a value from 0xF8 up. Leads such as
// 0xC0 still get a length, and the table walk settles what they yield.
int LeadLength(uint8_t c) {
  if (c < 0x80) return 1;
  if (c >= 0xC0 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  return 0;
}

// Advances by a whole character, or by one byte when the character is cut short or fails the walk,
// so a caller looping over nonempty text makes progress. A 0 can mean either no property or
// ill-formed input.
template <typename Obj, typename Entry>
uint8_t Property(const Obj* st, const uint8_t** src, int* len, bool big) {
  if (*len <= 0) return 0;
  const uint8_t* s = *src;
  const int n = LeadLength(s[0]);
  uint32_t value = 0;
  if (n == 0 || n > *len || !Walk<Obj, Entry>(st, s, n, big, &value)) {
    *src += 1;
    *len -= 1;
    return 0;
  }
  *src += n;
  *len -= n;
  return static_cast<uint8_t>(value);
}

// There is no length argument, so `src` must point at a complete character or at text ended by a
// NUL. An empty string reads the entry for NUL.
template <typename Obj, typename Entry>
bool HasProperty(const Obj& st, const char* src, bool big) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  int n;
  if (s[0] < 0x80) {
    n = 1;
  } else if (s[0] >= 0xC0 && s[0] <= 0xDF) {
    n = 2;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    n = 3;
  } else {
    n = 4;
  }
  // The walk stops at the first byte that is not a continuation byte, so a
  // terminating NUL is never passed.
  uint32_t value = 0;
  return Walk<Obj, Entry>(&st, s, n, big, &value) && value != 0;
}

}  // namespace

// Makes a single pass. On kExitDoAgain the caller has to call again from where the counts end.
int UTF8GenericReplaceInternal(const UTF8StateMachineObj* st, const char* src,
                               int src_len, char* dst, int dst_len,
                               bool is_plain_text, int* bytes_consumed,
                               int* bytes_filled, int* chars_changed,
                               OffsetMap* offsets) {
  const int e = ReplaceInternal<UTF8StateMachineObj, uint8_t>(
      st, src, src_len, dst, dst_len, is_plain_text, bytes_consumed,
      bytes_filled, chars_changed, offsets);
  // Callers loop for as long as they see kExitDoAgain, so a pass without progress would spin
  // forever.
  CHECK((e != kExitDoAgain) || (*bytes_consumed > 0))
      << "Internal error: GenericReplace source pointer did not advance.";
  return e;
}

// Repeats passes until one ends with another code and returns that code. The counts are totals
// over the passes, and one offset map collects the edits of them all.
int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view src,
                       char* dst, int dst_len, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* offsets) {
  int consumed = 0, filled = 0, changed = 0;
  int e;
  do {
    int c, f, ch;
    e = UTF8GenericReplaceInternal(st, src.data() + consumed,
                                   static_cast<int>(src.size()) - consumed,
                                   dst + filled, dst_len - filled, is_plain_text,
                                   &c, &f, &ch, offsets);
    consumed += c;
    filled += f;
    changed += ch;
  } while (e == kExitDoAgain);
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  return e;
}

int UTF8ToFoldedReplace(absl::string_view src, char* dst, int dst_len,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed) {
  return CaseDriver(&utf8cvtfolded_obj, src, dst, dst_len, bytes_consumed,
                    bytes_filled, chars_changed, nullptr);
}

int UTF8ToLowerReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool use_new_tables, bool ja_hack,
                       OffsetMap* offsets) {
  // The new tables take precedence: `ja_hack` matters only when they are not asked for.
  const UTF8StateMachineObj* st = use_new_tables ? &utf8cvtlower_obj
                                  : ja_hack      ? &utf8cvtlowerorigja_obj
                                                 : &utf8cvtlowerorig_obj;
  return CaseDriver(st, src, dst, dst_len, bytes_consumed, bytes_filled,
                    chars_changed, offsets);
}

// A single pass without the ASCII shortcut, so kExitDoAgain can reach the caller, who then resumes
// after the consumed bytes.
int UTF8ToUpperReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return UTF8GenericReplaceInternal(&utf8cvtupper_obj, src.data(),
                                    static_cast<int>(src.size()), dst, dst_len,
                                    false, bytes_consumed, bytes_filled,
                                    chars_changed, nullptr);
}

int UTF8ToTitleReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return UTF8GenericReplaceInternal(&utf8cvttitle_obj, src.data(),
                                    static_cast<int>(src.size()), dst, dst_len,
                                    false, bytes_consumed, bytes_filled,
                                    chars_changed, nullptr);
}

// Replaces the contents of `out` and returns the number of changes. From the first ill-formed
// character on, the rest is appended unconverted.
int UTF8ToLowerShort(const char* src, int len, std::string* out) {
  out->clear();
  if (len <= 0) return 0;
  constexpr int kStackSize = 256;
  char stack_buffer[kStackSize];
  std::unique_ptr<char[]> heap_buffer;
  int size = len;
  char* work = stack_buffer;
  // Makes `size` bytes available at `work` without keeping the old contents, which is fine because
  // each pass is appended to `out` before the buffer is reused.
  auto reserve = [&](int wanted) {
    if (wanted <= kStackSize) {
      work = stack_buffer;
    } else if (wanted > size || heap_buffer == nullptr) {
      heap_buffer.reset(new char[wanted]);
      work = heap_buffer.get();
    }
    size = wanted;
  };
  reserve(len);
  int total_changed = 0;
  int pos = 0;
  while (pos < len) {
    int consumed, filled, changed;
    const int e = UTF8GenericReplaceInternal(&utf8cvtlowerorigja_obj, src + pos,
                                             len - pos, work, size, false,
                                             &consumed, &filled, &changed, nullptr);
    out->append(work, filled);
    pos += consumed;
    total_changed += changed;
    if (e == kExitDoAgain) continue;
    if (e == kExitOutputFull) {
      // A growing character at the start of the rest: room for its growth.
      if (consumed == 0) reserve(len - pos + static_cast<int>(utf8cvtlowerorigja_obj.max_growth));
      continue;
    }
    // Done, or ill-formed input: keep the rest as it is.
    out->append(src + pos, len - pos);
    break;
  }
  return total_changed;
}

// Narrows the view without touching the bytes. Text made up of continuation bytes alone becomes
// empty.
void UTF8TrimToChars(absl::string_view* s) {
  if (s->empty()) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s->data());
  const size_t n = s->size();
  // Starting on no continuation byte and ending in ASCII means neither edge cuts a character.
  if (!IsContinuation(p[0]) && p[n - 1] < 0x80) return;
  // The end: after the last complete character.
  size_t end = 0;
  size_t i = n;
  while (i > 0) {
    --i;
    if (IsContinuation(p[i])) continue;
    static constexpr int kLengthByNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                1, 1, 1, 1, 2, 2, 3, 4};
    const size_t length = kLengthByNibble[p[i] >> 4];
    // In "a\xE2\x82" the lead at 1 needs three bytes, and 4 exceeds the size of 3, so the end is
    // 1. With the last byte present the end is 4.
    end = i + length <= n ? i + length : i;
    break;
  }
  // The start: past leading continuation bytes.
  size_t begin = 0;
  while (begin < end && IsContinuation(p[begin])) ++begin;
  *s = s->substr(begin, end - begin);
}

int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view src, char* dst, int dst_len,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* offsets) {
  int consumed = 0, filled = 0, changed = 0;
  int e;
  for (;;) {
    int c, f, ch;
    e = ReplaceInternal<UTF8StateMachineObj_2, uint16_t>(
        st, src.data() + consumed, static_cast<int>(src.size()) - consumed,
        dst + filled, dst_len - filled, is_plain_text, &c, &f, &ch, offsets);
    // The 16-bit machine is called directly here, without the wrapper that makes this check for
    // 8-bit tables.
    CHECK((e != kExitDoAgain) || (c > 0))
        << "Internal error: GenericReplace2 source pointer did not advance.";
    consumed += c;
    filled += f;
    changed += ch;
    if (e != kExitDoAgain) break;
  }
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  return e;
}

// Passes over characters whose table value is 0. kExitDone covers both reaching the end and
// stopping at a nonzero value, so the caller has to compare the consumed count with the size. For
// ill-formed input the count ends before the bad character.
int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed) {
  const uint8_t* const start = reinterpret_cast<const uint8_t*>(str.data());
  const uint8_t* p = start;
  int len = static_cast<int>(str.size());
  while (len > 0) {
    const int n = LeadLength(*p);
    if (n == 0 || n > len) {
      *bytes_consumed = static_cast<int>(p - start);
      return kExitBadStructure;
    }
    uint32_t value = 0;
    if (!Walk<UTF8StateMachineObj_2, uint16_t>(st, p, n, false, &value)) {
      *bytes_consumed = static_cast<int>(p - start);
      return kExitBadStructure;
    }
    if (value != 0) break;
    p += n;
    len -= n;
  }
  *bytes_consumed = static_cast<int>(p - start);
  return kExitDone;
}

uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st, const uint8_t** src,
                            int* len) {
  return Property<UTF8StateMachineObj, uint8_t>(st, src, len, false);
}
bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src) {
  return HasProperty<UTF8StateMachineObj, uint8_t>(st, src, false);
}
// For 8-bit tables with more rows than a byte can number: the last step of the walk is a signed
// distance from a base, so the table must be laid out for it.
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const uint8_t** src, int* len) {
  return Property<UTF8StateMachineObj, uint8_t>(st, src, len, true);
}
bool UTF8HasGenericPropertyBigOneByte(const UTF8StateMachineObj& st,
                                      const char* src) {
  return HasProperty<UTF8StateMachineObj, uint8_t>(st, src, true);
}
// 16-bit entries can number the rows directly, so the plain walk is enough.
uint8_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                   const uint8_t** src, int* len) {
  return Property<UTF8StateMachineObj_2, uint16_t>(st, src, len, false);
}
bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src) {
  return HasProperty<UTF8StateMachineObj_2, uint16_t>(st, src, false);
}
