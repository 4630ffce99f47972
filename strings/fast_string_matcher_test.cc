/*
 * Checks the matcher on overlapping, short and very long patterns, then compares it with
 * std::string::find on generated texts.
 */
#include "strings/fast_string_matcher.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(FastStringMatcherTest, MatchOneAndAll) {
  const std::string aaaa = "aaaa";
  FastStringMatcher aa("aa");
  EXPECT_THAT(aa.MatchAll(aaaa),
              ::testing::ElementsAre(aaaa.data(), aaaa.data() + 1, aaaa.data() + 2));
  FastStringMatcher abc("abc");
  EXPECT_EQ(abc.MatchOne("ab"), nullptr);
  const std::string text = "xxabc";
  EXPECT_EQ(abc.MatchOne(text), text.data() + 2);
  FastStringMatcher one("c");
  EXPECT_EQ(one.MatchOne(text), text.data() + 4);
  EXPECT_EQ(one.MatchOne("xyz"), nullptr);

  std::string pattern;
  // 300 bytes exceed what a one-byte shift can express, so this pattern exercises the cap.
  for (int i = 0; i < 300; ++i) pattern += static_cast<char>('a' + i % 23);
  std::string haystack(1000, 'z');
  // A near miss at 1000 matches 299 bytes and then meets "!", so the true match starts at 1000 +
  // 299 + 1 = 1300.
  haystack += pattern.substr(0, 299) + "!" + pattern + "tail";
  FastStringMatcher long_pattern(pattern);
  EXPECT_EQ(long_pattern.MatchOne(haystack), haystack.data() + 1300);
  EXPECT_DEATH(FastStringMatcher(""), "pattern_.length\\(\\) >= 1");
}

// Against a plain search over texts of a small alphabet.
TEST(FastStringMatcherTest, AgreesWithFind) {
  // The fixed seed makes every run use the same texts.
  uint32_t seed = 1;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int round = 0; round < 500; ++round) {
    std::string pattern, text;
    for (int i = 0, n = 1 + next() % 4; i < n; ++i) pattern += "ab"[next() % 2];
    // The letter c never occurs in a pattern, so it triggers the longest shift, while a and b give
    // many partial and overlapping matches.
    for (int i = 0, n = next() % 30; i < n; ++i) text += "abc"[next() % 3];
    FastStringMatcher matcher(pattern);
    std::vector<const char*> expected;
    // Restarting at pos + 1 counts overlapping matches, as MatchAll does.
    for (size_t pos = text.find(pattern); pos != std::string::npos;
         pos = text.find(pattern, pos + 1)) {
      expected.push_back(text.data() + pos);
    }
    EXPECT_EQ(matcher.MatchAll(text), expected) << pattern << " in " << text;
  }
}

}  // namespace
}  // namespace strings
