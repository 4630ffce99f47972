// Finding one fixed pattern in many texts (Sunday's quick search: the
// window moves by the shift of the text byte just after it).

#ifndef STRINGS_FAST_STRING_MATCHER_H_
#define STRINGS_FAST_STRING_MATCHER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace strings {

class FastStringMatcher {
 public:
  // The pattern must not be empty.
  explicit FastStringMatcher(absl::string_view pattern);

  // The first occurrence, or null.
  const char* MatchOne(absl::string_view text) const;
  // Every occurrence, overlapping ones included.
  std::vector<const char*> MatchAll(absl::string_view text) const;

 private:
  std::string pattern_;
  // Shifts are bytes: capped at 255, which is always safe.
  uint8_t shift_[256];
};

}  // namespace strings

#endif  // STRINGS_FAST_STRING_MATCHER_H_
