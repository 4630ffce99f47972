/*
 * Finds a fixed pattern by comparing it at a window and, on a mismatch, moving the window by a
 * table entry built once in the constructor. Matching only reads that table, and the search for
 * all matches repeats the single search on the rest of the text.
 */
#include "strings/fast_string_matcher.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"

namespace strings {

FastStringMatcher::FastStringMatcher(absl::string_view pattern)
    : pattern_(pattern) {
  CHECK(pattern_.length() >= 1);
  // A byte absent from the pattern lets the window jump past it, by length plus one.
  const size_t cap = std::min<size_t>(pattern_.size() + 1, 255);
  std::fill(shift_, shift_ + 256, static_cast<uint8_t>(cap));
  for (size_t i = 0; i < pattern_.size(); ++i) {
    // Later positions overwrite earlier ones, so the smallest shift wins: for "abc", a is 3, b is
    // 2 and c is 1.
    shift_[static_cast<uint8_t>(pattern_[i])] =
        static_cast<uint8_t>(std::min(pattern_.size() - i, cap));
  }
}

const char* FastStringMatcher::MatchOne(absl::string_view text) const {
  const size_t m = pattern_.size();
  if (text.size() < m) return nullptr;
  const char* p = text.data();
  const char* const last = text.data() + text.size() - m;
  for (;;) {
    if (p[0] == pattern_[0] &&
        (m == 1 || (p[1] == pattern_[1] &&
                    std::memcmp(p + 2, pattern_.data() + 2, m - 2) == 0))) {
      return p;
    }
    if (p == last) return nullptr;
    // p is before last here, so p[m] is still inside the text.
    const size_t shift = shift_[static_cast<uint8_t>(p[m])];
    if (static_cast<size_t>(last - p) < shift) return nullptr;
    p += shift;
  }
}

std::vector<const char*> FastStringMatcher::MatchAll(absl::string_view text) const {
  std::vector<const char*> matches;
  while (const char* match = MatchOne(text)) {
    matches.push_back(match);
    // Steps one byte past the match's start, which keeps overlapping matches.
    text.remove_prefix(match - text.data() + 1);
  }
  return matches;
}

}  // namespace strings
