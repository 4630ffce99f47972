#ifndef STRINGS_CHARMAP_H_
#define STRINGS_CHARMAP_H_

// A set of byte values held as 256 bits: byte c is bit c % 64 of word c / 64.

#include <cstdint>

#include "absl/strings/string_view.h"

namespace ztl {

class Charmap {
 public:
  constexpr Charmap() = default;
  // The set of the bytes of `chars`.
  explicit Charmap(absl::string_view chars) {
    for (char c : chars) Add(static_cast<unsigned char>(c));
  }
  explicit Charmap(const char* chars) : Charmap(absl::string_view(chars)) {}

  void Add(unsigned char c) { words_[c >> 6] |= uint64_t{1} << (c & 63); }
  void Remove(unsigned char c) { words_[c >> 6] &= ~(uint64_t{1} << (c & 63)); }
  constexpr bool contains(unsigned char c) const {
    return (words_[c >> 6] >> (c & 63)) & 1;
  }
  bool IsZero() const {
    return (words_[0] | words_[1] | words_[2] | words_[3]) == 0;
  }

 private:
  uint64_t words_[4] = {0, 0, 0, 0};
};

}  // namespace ztl

#endif  // STRINGS_CHARMAP_H_
