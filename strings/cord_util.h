// Cord utilities that stream a cord's fragments instead of flattening it:
// escaping, hex, searching, comparing, resizing and successors.

#ifndef STRINGS_CORD_UTIL_H_
#define STRINGS_CORD_UTIL_H_

#include <cstddef>
#include <memory>
#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

// C escapes of every fragment; unchanged fragments are shared.
absl::Cord CordCEscape(const absl::Cord& src);
std::string CordCEscapeString(const absl::Cord& src);
// Unescapes across fragment boundaries; false when something was left that
// does not unescape.
bool CordCUnescape(const absl::Cord& src, absl::Cord* dst);
bool CordCUnescapeString(const absl::Cord& src, std::string* dst);
// Two lowercase hex digits per byte.
absl::Cord CordToHex(const absl::Cord& src);
std::string CordToHexString(const absl::Cord& src);
// The cord, or its first `max` bytes and "...(length N)".
absl::Cord TruncateIfLong(const absl::Cord& c, size_t max);
// Moves the string's buffer into the cord (copies strings of up to 15
// bytes); leaves *s empty.
absl::Cord CordFromStringDestructive(std::string* s);
// Offset of the first c, or npos.
size_t CordFind(const absl::Cord& c, char ch);
// The first occurrence of the needle, or the end iterator.
absl::Cord::CharIterator CordFind(const absl::Cord& c, absl::string_view needle);
bool CordEquals(const absl::Cord& c, absl::string_view s);
// Negative, 0 or positive as the cord orders before, equal to or after s.
int CordCompare(const absl::Cord& c, absl::string_view s);
// Cuts the end or appends `fill` until the size is n.
void CordResize(absl::Cord* c, size_t n, char fill);
// Replaces the byte at pos, keeping the rest shared.
void CordSetByte(absl::Cord* c, size_t pos, char b);
// The smallest cord above every cord that starts with c (empty when there is
// none); and c followed by a zero byte.
absl::Cord CordPrefixSuccessor(const absl::Cord& c);
absl::Cord CordImmediateSuccessor(const absl::Cord& c);

// A contiguous view of a cord: the cord's own bytes when they are flat,
// otherwise a copy in a buffer of its own (reused when large enough).
class FlattenedCord {
 public:
  FlattenedCord() = default;
  explicit FlattenedCord(const absl::Cord& c) { Init(c); }
  FlattenedCord(const FlattenedCord&) = delete;
  FlattenedCord& operator=(const FlattenedCord&) = delete;
  ~FlattenedCord() { Deallocate(); }

  void Init(const absl::Cord& c);
  absl::string_view view() const { return view_; }

 private:
  void InitOutOfLine(const absl::Cord& c);
  void Deallocate();

  absl::string_view view_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
};

#endif  // STRINGS_CORD_UTIL_H_
