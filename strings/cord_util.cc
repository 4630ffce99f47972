/*
 * These helpers escape, search, compare and edit cords chunk by chunk, flattening only where
 * contiguous bytes are needed. Escaping and unescaping walk the input with a CordReader and pass
 * unchanged fragments through a CordByteSink, which can share large ones. Chunk boundaries may
 * fall anywhere, so the unescaper and the substring search carry state from one chunk to the next.
 * FlattenedCord gives a contiguous view, borrowing the cord's memory when it is already flat and
 * copying into a reusable buffer otherwise.
 */
#include "strings/cord_util.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "strings/bytestream.h"

namespace {

// Runs `convert` over each fragment; an unchanged fragment is shared.
template <typename Convert>
absl::Cord MapFragments(const absl::Cord& src, Convert convert) {
  // Fragments are converted separately, so `convert` must give the same result wherever the input
  // is split.
  absl::Cord out;
  CordByteSink sink(&out);
  CordReader reader(src);
  while (reader.Available() > 0) {
    const absl::string_view fragment = reader.Peek();
    const std::string converted = convert(fragment);
    if (converted == fragment) {
      // CopyTo also advances the reader, so only the other branch needs a Skip.
      reader.CopyTo(&sink, fragment.size());
    } else {
      out.Append(converted);
      reader.Skip(fragment.size());
    }
  }
  return out;
}

// Unescapes fragment by fragment, holding back text that may end inside an
// escape; `emit_same` passes an unchanged fragment on, `emit` appends text.
template <typename EmitSame, typename Emit>
bool UnescapeFragments(const absl::Cord& src, EmitSame emit_same, Emit emit) {
  CordReader reader(src);
  std::string pending;
  while (reader.Available() > 0) {
    const absl::string_view fragment = reader.Peek();
    // A trailing hex digit may belong to an escape that continues in the next fragment. With "\x4"
    // followed by "1", decoding at once would give byte 4 and then "1" instead of "A". The last
    // fragment is never open, since nothing can follow it.
    const bool open = reader.Available() > fragment.size() && !fragment.empty() &&
                      absl::ascii_isxdigit(static_cast<unsigned char>(fragment.back()));
    std::string result;
    if (!pending.empty()) {
      pending.append(fragment.data(), fragment.size());
      // Held text is retried whole with each new fragment. A failure may only mean that the escape
      // is still incomplete, so the text stays pending.
      if (!open && absl::CUnescape(pending, &result)) {
        emit(result);
        pending.clear();
      }
      reader.Skip(fragment.size());
      continue;
    }
    if (open || !absl::CUnescape(fragment, &result)) {
      pending.assign(fragment.data(), fragment.size());
      reader.Skip(fragment.size());
    } else if (result == fragment) {
      // `emit_same` must consume the n bytes itself, or the loop would not advance; `emit` leaves
      // that to the Skip below.
      emit_same(&reader, fragment.size());
    } else {
      emit(result);
      reader.Skip(fragment.size());
    }
  }
  // Text still pending at the end never decoded, so the input was malformed. Output emitted before
  // it stays in the destination.
  return pending.empty();
}

}  // namespace

absl::Cord CordCEscape(const absl::Cord& src) {
  // CEscape works on single bytes, so escaping fragments separately equals escaping the whole.
  return MapFragments(src, [](absl::string_view f) { return absl::CEscape(f); });
}

std::string CordCEscapeString(const absl::Cord& src) {
  std::string out;
  // Only an estimate: an escape such as \001 takes four characters for one byte, and the string
  // then grows as usual.
  out.reserve(2 * src.size());
  for (absl::string_view chunk : src.Chunks()) out += absl::CEscape(chunk);
  return out;
}

bool CordCUnescape(const absl::Cord& src, absl::Cord* dst) {
  // The destination is cleared before the input is read, so src and dst must be different cords.
  dst->Clear();
  CordByteSink sink(dst);
  return UnescapeFragments(
      src, [&sink](CordReader* reader, size_t n) { reader->CopyTo(&sink, n); },
      [dst](const std::string& text) { dst->Append(text); });
}

bool CordCUnescapeString(const absl::Cord& src, std::string* dst) {
  dst->clear();
  dst->reserve(src.size());
  return UnescapeFragments(
      src,
      [dst](CordReader* reader, size_t n) {
        const absl::string_view f = reader->Peek();
        dst->append(f.data(), n);
        reader->Skip(n);
      },
      [dst](const std::string& text) { dst->append(text); });
}

absl::Cord CordToHex(const absl::Cord& src) {
  absl::Cord out;
  for (absl::string_view chunk : src.Chunks()) out.Append(absl::BytesToHexString(chunk));
  return out;
}

std::string CordToHexString(const absl::Cord& src) {
  std::string out;
  // Exact, as each byte becomes two hex digits.
  out.reserve(2 * src.size());
  for (absl::string_view chunk : src.Chunks()) out += absl::BytesToHexString(chunk);
  return out;
}

absl::Cord TruncateIfLong(const absl::Cord& c, size_t max) {
  if (c.size() <= max) return c;
  // The note comes on top of max: "abcdefghij" with max 3 becomes "abc...(length 10)".
  absl::Cord out = c.Subcord(0, max);
  out.Append(absl::StrCat("...(length ", c.size(), ")"));
  return out;
}

absl::Cord CordFromStringDestructive(std::string* s) {
  absl::Cord out;
  if (s->size() > 15) {
    // The moved string lives on the heap, and the cord refers to its bytes without copying. The
    // releaser deletes it once no cord uses the data; shorter strings are simply copied.
    auto* owned = new std::string(std::move(*s));
    out = absl::MakeCordFromExternal(*owned, [owned](absl::string_view) { delete owned; });
  } else {
    out = absl::Cord(*s);
  }
  s->clear();
  return out;
}

size_t CordFind(const absl::Cord& c, char ch) {
  size_t offset = 0;
  for (absl::string_view chunk : c.Chunks()) {
    const size_t pos = chunk.find(ch);
    if (pos != absl::string_view::npos) return offset + pos;
    // `pos` is relative to its chunk, so the sizes of the chunks already passed are added to give
    // a position in the cord.
    offset += chunk.size();
  }
  return absl::string_view::npos;
}

absl::Cord::CharIterator CordFind(const absl::Cord& c, absl::string_view needle) {
  auto at = [&c](size_t pos) {
    absl::Cord::CharIterator it = c.char_begin();
    absl::Cord::Advance(&it, pos);
    return it;
  };
  if (needle.empty()) return c.char_begin();
  // A match begun in an earlier chunk: `start` is its offset in the cord and `rest` is the part of
  // the needle still to be seen.
  struct Partial {
    size_t start;
    absl::string_view rest;
  };
  std::vector<Partial> partials;
  size_t offset = 0;
  for (absl::string_view chunk : c.Chunks()) {
    std::vector<Partial> kept;
    for (const Partial& p : partials) {
      // Earlier partial matches are tested before the chunk itself is searched, because they start
      // further left and the first match must win.
      if (absl::StartsWith(chunk, p.rest)) return at(p.start);
      // A chunk shorter than `rest` can only extend the match. For needle "abcd" in chunks "xa",
      // "b", "cd", the rest goes from "bcd" to "cd" and the match starts at 1.
      if (p.rest.size() > chunk.size() && absl::StartsWith(p.rest, chunk)) {
        kept.push_back({p.start, p.rest.substr(chunk.size())});
      }
    }
    partials.swap(kept);
    const size_t hit = chunk.find(needle);
    if (hit != absl::string_view::npos) return at(offset + hit);
    // Longer prefixes go first, so partial matches stay ordered by start. The length stops one
    // short of the needle because `find` has already ruled out a full match.
    for (size_t len = std::min(needle.size() - 1, chunk.size()); len > 0; --len) {
      if (absl::EndsWith(chunk, needle.substr(0, len))) {
        partials.push_back({offset + chunk.size() - len, needle.substr(len)});
      }
    }
    offset += chunk.size();
  }
  return c.char_end();
}

int CordCompare(const absl::Cord& c, absl::string_view s) {
  size_t pos = 0;
  for (absl::string_view chunk : c.Chunks()) {
    // Limited to what is left of s, so memcmp never reads past its end.
    const size_t n = std::min(chunk.size(), s.size() - pos);
    const int r = std::memcmp(chunk.data(), s.data() + pos, n);
    if (r != 0) return r < 0 ? -1 : 1;
    pos += n;
    // The cord goes on past the end of s: it orders after it.
    if (n < chunk.size()) return 1;
  }
  // All of the cord matched, so it is either equal to s or a proper prefix, which orders first.
  return pos < s.size() ? -1 : 0;
}

bool CordEquals(const absl::Cord& c, absl::string_view s) {
  return c.size() == s.size() && CordCompare(c, s) == 0;
}

void CordResize(absl::Cord* c, size_t n, char fill) {
  if (n < c->size()) {
    c->RemoveSuffix(c->size() - n);
  } else if (n > c->size()) {
    c->Append(std::string(n - c->size(), fill));
  }
}

void CordSetByte(absl::Cord* c, size_t pos, char b) {
  // Without this check, the length computed for the tail below would wrap around when pos equals
  // the size.
  CHECK_LT(pos, c->size());
  absl::Cord out = c->Subcord(0, pos);
  out.Append(absl::string_view(&b, 1));
  out.Append(c->Subcord(pos + 1, c->size() - pos - 1));
  *c = std::move(out);
}

absl::Cord CordPrefixSuccessor(const absl::Cord& c) {
  // Trailing 0xFF bytes cannot be incremented, so they are dropped and the byte before them is
  // raised: "ab\xFF" becomes "ac". An empty result means that no such successor exists, as for an
  // empty or all-0xFF input.
  std::string bytes(c);
  while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) == 0xFF) bytes.pop_back();
  if (bytes.empty()) return absl::Cord();
  bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) + 1);
  return absl::Cord(bytes);
}

absl::Cord CordImmediateSuccessor(const absl::Cord& c) {
  absl::Cord out = c;
  // The explicit length is needed because a view built from the bare literal would stop at the
  // zero byte and be empty.
  out.Append(absl::string_view("\0", 1));
  return out;
}

void FlattenedCord::Init(const absl::Cord& c) {
  if (absl::optional<absl::string_view> flat = c.TryFlat()) {
    // Here the view points into the cord's own memory, so the cord must outlive it and stay
    // unchanged.
    view_ = *flat;
    return;
  }
  InitOutOfLine(c);
}

void FlattenedCord::InitOutOfLine(const absl::Cord& c) {
  // The buffer only grows, so repeated calls reuse it; a later call overwrites the bytes an
  // earlier view referred to.
  if (capacity_ < c.size()) {
    buffer_.reset(new char[c.size()]);
    capacity_ = c.size();
  }
  char* out = buffer_.get();
  for (absl::string_view chunk : c.Chunks()) {
    std::memcpy(out, chunk.data(), chunk.size());
    out += chunk.size();
  }
  view_ = absl::string_view(buffer_.get(), c.size());
}

void FlattenedCord::Deallocate() {
  buffer_.reset();
  // Must be reset with the buffer, or the next InitOutOfLine would skip the allocation and copy
  // into null.
  capacity_ = 0;
}
