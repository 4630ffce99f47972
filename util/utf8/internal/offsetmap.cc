/*
 * Holds a conversion's length edits in an icu::Edits and derives lookups, composition and a byte
 * form from them. Copy and Replace are the recording path for callers, for Parse and for
 * AppendAll, and both mark the cached iterator stale. The lookups go through Iterator(), which
 * rebuilds that cache when needed, while Serialize and DebugString walk fresh iterators and so
 * work on a const map. Serialize and Parse must agree on the record layout set by the constants
 * below.
 */
#include "util/utf8/internal/offsetmap.h"

#include <cstdint>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "i18n/icu/error_code.h"
#include "util/coding/varint.h"

namespace {

constexpr absl::string_view kMagic = "OffEdits1";
// A copy of up to 190 (0xBE) bytes is its own record byte. 0xBF announces a varint length, and
// bytes from 0xC0 up, with both top bits set, are replacements.
constexpr int kMaxShortCopy = 190;
constexpr uint8_t kLongCopy = 0xBF;
constexpr uint8_t kReplace = 0xC0;
// A replacement byte holds two 3-bit lengths. 0 to 6 are literal; 7 means a varint follows, so a
// length of exactly 7 needs one too.
constexpr int kLongField = 7;

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The last character start at or before p: p itself when the character
// before it ends exactly there.
const char* FindLastCharBoundary(const char* begin, const char* p) {
  // Only bytes before p are read, so p may be the end of the text.
  const char* q = p;
  while (q > begin) {
    --q;
    const uint8_t c = static_cast<uint8_t>(*q);
    if (IsContinuation(c)) continue;
    // Entries 8 to 11 are not reached, since continuation bytes were skipped above.
    static constexpr int kLengthByNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                1, 1, 1, 1, 2, 2, 3, 4};
    // With a 3-byte character at offsets 1 to 3, p = 4 is its end and is kept, while p = 3 falls
    // inside it and gives 1.
    return q + kLengthByNibble[c >> 4] == p ? p : q;
  }
  return begin;
}

// Reads a 32-bit varint without passing the end; false when it is cut off.
bool ReadVarint(absl::string_view* in, uint32_t* v) {
  const char* end =
      util::Varint::Parse32WithLimit(in->data(), in->data() + in->size(), v);
  // On failure the view is left where it was.
  if (end == nullptr) return false;
  in->remove_prefix(end - in->data());
  return true;
}

}  // namespace

OffsetMap::OffsetMap() = default;

OffsetMap::OffsetMap(absl::string_view serialized_offset_map) {
  if (!Parse(serialized_offset_map)) {
    LOG(ERROR) << "Not a serialized offset map: it does not begin with \""
               << kMagic << "\"";
  }
}

// The iterator is not copied because it walks the arrays of the Edits it came from; the copy
// starts with no cached one.
OffsetMap::OffsetMap(const OffsetMap& other) : edits_(other.edits_) {}

OffsetMap& OffsetMap::operator=(const OffsetMap& other) {
  if (this != &other) {
    edits_ = other.edits_;
    iterator_current_ = false;
  }
  return *this;
}

bool OffsetMap::FromSerialized(absl::string_view serialized_offset_map,
                               OffsetMap* map) {
  return map->Parse(serialized_offset_map);
}

bool OffsetMap::Parse(absl::string_view in) {
  // Clearing first means a refused text leaves an empty map, not the old edits.
  Clear();
  if (in.substr(0, kMagic.size()) != kMagic) return false;
  in.remove_prefix(kMagic.size());
  uint32_t count;
  if (!ReadVarint(&in, &count)) return true;
  // Both texts are at most INT32_MAX bytes long: a record that would pass
  // that ends the map like a cut-off text.
  uint32_t old_total = 0, new_total = 0;
  auto fits = [&old_total, &new_total](uint32_t old_length,
                                       uint32_t new_length) {
    // Subtracting from the limit cannot wrap, because the totals never pass INT32_MAX; adding
    // first could wrap past 32 bits.
    if (old_length > INT32_MAX - old_total ||
        new_length > INT32_MAX - new_total) {
      return false;
    }
    old_total += old_length;
    new_total += new_length;
    return true;
  };
  // Bytes after the last counted record are ignored.
  for (uint32_t i = 0; i < count && !in.empty(); ++i) {
    const uint8_t first = static_cast<uint8_t>(in[0]);
    in.remove_prefix(1);
    if (first <= kLongCopy) {
      uint32_t n = first;
      if (first == kLongCopy && !ReadVarint(&in, &n)) break;
      if (!fits(n, n)) break;
      Copy(static_cast<int>(n));
    } else {
      // 0xFB is 11 111 011: the old length follows as a varint and the new length is 3.
      uint32_t old_length = (first >> 3) & 7;
      uint32_t new_length = first & 7;
      if (old_length == kLongField && !ReadVarint(&in, &old_length)) break;
      if (new_length == kLongField && !ReadVarint(&in, &new_length)) break;
      if (!fits(old_length, new_length)) break;
      Replace(static_cast<int>(old_length), static_cast<int>(new_length));
    }
  }
  return true;
}

void OffsetMap::Copy(int n) {
  edits_.addUnchanged(n);
  iterator_current_ = false;
}

void OffsetMap::Replace(int old_length, int new_length) {
  edits_.addReplace(old_length, new_length);
  iterator_current_ = false;
}

void OffsetMap::Clear() {
  edits_.reset();
  iterator_current_ = false;
}

void OffsetMap::AppendAll(const OffsetMap& other) {
  z3icu::ErrorCode error;
  // The fine iterator yields replacements one by one, so neighbouring ones stay separate edits
  // here.
  icu::Edits::Iterator it = other.edits_.getFineIterator();
  while (it.next(error)) {
    if (it.hasChange()) {
      Replace(it.oldLength(), it.newLength());
    } else {
      Copy(it.oldLength());
    }
  }
}

// Keeping one iterator lets ICU search on from the last lookup's position. Lookups move it, which
// is why they are not const.
icu::Edits::Iterator* OffsetMap::Iterator() {
  if (!iterator_current_) {
    iterator_ = edits_.getFineIterator();
    iterator_current_ = true;
  }
  return &iterator_;
}

// An offset inside a replacement maps to the end of its new text: after Replace(4, 2) alone,
// source offset 1 gives 2.
int OffsetMap::MapForward(int source_offset) {
  z3icu::ErrorCode error;
  return Iterator()->destinationIndexFromSourceIndex(source_offset, error);
}

int OffsetMap::MapBack(int destination_offset) {
  z3icu::ErrorCode error;
  return Iterator()->sourceIndexFromDestinationIndex(destination_offset, error);
}

int OffsetMap::MapForwardAligned(int source_offset, const char* /*source_text*/,
                                 const char* destination_text) {
  const int offset = MapForward(source_offset);
  return static_cast<int>(
      FindLastCharBoundary(destination_text, destination_text + offset) -
      destination_text);
}

int OffsetMap::MapBackAligned(int destination_offset, const char* source_text,
                              const char* /*destination_text*/) {
  const int offset = MapBack(destination_offset);
  return static_cast<int>(FindLastCharBoundary(source_text, source_text + offset) -
                          source_text);
}

bool OffsetMap::ComposeOffsetMap(OffsetMap* g, OffsetMap* f, OffsetMap* h) {
  // h is emptied before f and g are read, so it must be a different map from both.
  h->Clear();
  z3icu::ErrorCode error;
  h->edits_.mergeAndAppend(f->edits_, g->edits_, error);
  // ICU reports this when the destination length of f differs from the source length of g. The
  // partial result is dropped.
  if (error.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    error.reset();
    h->Clear();
    return false;
  }
  return true;
}

std::string OffsetMap::Serialize() const {
  z3icu::ErrorCode error;
  // The count precedes the records but is known only after the walk, so they are gathered
  // separately.
  std::string body;
  uint32_t count = 0;
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(error)) {
    ++count;
    if (!it.hasChange()) {
      if (it.oldLength() <= kMaxShortCopy) {
        body.push_back(static_cast<char>(it.oldLength()));
      } else {
        body.push_back(static_cast<char>(kLongCopy));
        util::Varint::Append32(&body, it.oldLength());
      }
      continue;
    }
    const int old_field = it.oldLength() < kLongField ? it.oldLength() : kLongField;
    const int new_field = it.newLength() < kLongField ? it.newLength() : kLongField;
    body.push_back(static_cast<char>(kReplace | old_field << 3 | new_field));
    // Old before new, the order in which Parse reads them. Replace(300, 9) becomes FF AC 02 09.
    if (old_field == kLongField) util::Varint::Append32(&body, it.oldLength());
    if (new_field == kLongField) util::Varint::Append32(&body, it.newLength());
  }
  std::string out(kMagic);
  util::Varint::Append32(&out, count);
  return out + body;
}

std::string OffsetMap::DebugString() const {
  z3icu::ErrorCode error;
  std::string out = "{Offsetmap icu::Edits:";
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(error)) {
    if (!it.hasChange()) {
      absl::StrAppend(&out, " =", it.oldLength());
    } else if (it.newLength() == 0) {
      absl::StrAppend(&out, " -", it.oldLength());
    } else if (it.oldLength() == 0) {
      absl::StrAppend(&out, " +", it.newLength());
    } else {
      absl::StrAppend(&out, " ", it.oldLength(), "->", it.newLength());
    }
  }
  out += "}";
  return out;
}
