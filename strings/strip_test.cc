/*
 * Checks the removal, search and case functions on short literals, one test for each group plus
 * one for reading digits. Functions that edit in place are checked twice, by the returned count or
 * length and by the text left behind. The variables s and v are reused, and some calls work on
 * what the previous one left, so the order of steps within a test matters.
 */
#include "strings/strip.h"

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(StripTest, RemovingCharacters) {
  std::string s = "a(b)c(d";
  StripBrackets('(', ')', &s);
  EXPECT_EQ(s, "ac(d");
  s = "x{y}z";
  StripCurlyBraces(&s);
  EXPECT_EQ(s, "xz");
  // The unclosed "<q" takes the rest with it, whereas the unclosed "(d" above was kept.
  s = "x<b>y</b>z<q";
  StripMarkupTags(&s);
  EXPECT_EQ(s, "xyz");
  EXPECT_EQ(OutputWithMarkupTagsStripped("<i>it</i>"), "it");

  const struct {
    std::string in;
    bool removed;
    std::string out;
  } kNewlines[] = {{"a\r\n", true, "a"}, {"a\n", true, "a"}, {"a", false, "a"}, {"", false, ""}};
  for (const auto& c : kNewlines) {
    std::string t = c.in;
    EXPECT_EQ(StripTrailingNewline(&t), c.removed);
    EXPECT_EQ(t, c.out);
  }

  // The right trim works on the "abcxy" left by the first call and takes y and x in whatever order
  // they stand.
  s = "xxabcxy";
  EXPECT_EQ(TrimStringLeft(&s, "x"), 2);
  EXPECT_EQ(TrimStringRight(&s, "xy"), 2);
  EXPECT_EQ(s, "abc");
  absl::string_view v = "--a--";
  EXPECT_EQ(TrimStringLeft(&v, "-"), 2);
  EXPECT_EQ(TrimStringRight(&v, "-"), 2);
  EXPECT_EQ(v, "a");

  char buf[] = "banana";
  EXPECT_EQ(strrm(buf, 'a'), 3);
  EXPECT_STREQ(buf, "bnn");
  char buf2[] = "hello world";
  EXPECT_EQ(strrmm(buf2, "lo"), 6);
  EXPECT_STREQ(buf2, "he wrd");
  // This array has no terminator, so the result is read back by its returned length.
  char mem[] = {'a', 'x', 'b', 'x'};
  EXPECT_EQ(memrm(mem, 4, 'x'), 2);
  EXPECT_EQ(std::string(mem, 2), "ab");
  s = "a-b_c";
  EXPECT_EQ(strrmm(&s, "-_"), 3);
  EXPECT_EQ(s, "abc");

  s = "aa//b//";
  EXPECT_EQ(StripDupCharacters(&s, '/', 0), 2);
  EXPECT_EQ(s, "aa/b/");
  // The a at index 0 lies before `start` and does not count toward the run, so two remain.
  s = "aaa";
  EXPECT_EQ(StripDupCharacters(&s, 'a', 1), 1);
  EXPECT_EQ(s, "aa");
  s = "--a--b--";
  TrimRunsInString(&s, "-");
  EXPECT_EQ(s, "a-b");
  // The explicit length is needed, as construction from the literal alone would stop at the first
  // NUL.
  s = std::string("a\0b\0", 4);
  RemoveNullsInString(&s);
  EXPECT_EQ(s, "ab");

  v = " \t x y \n";
  // Three characters go from the front (blank, tab, blank) and two from the back.
  EXPECT_EQ(RemoveWhitespaceContext(&v), 5);
  EXPECT_EQ(v, "x y");
  v = "key=value";
  EXPECT_EQ(RemoveUntil(&v, '='), 4);
  EXPECT_EQ(v, "value");
  v = "none";
  EXPECT_EQ(RemoveUntil(&v, '='), 4);
  EXPECT_EQ(v, "");
}

TEST(StripTest, ConsumeLeadingDigits) {
  absl::string_view v = "18446744073709551615x";
  uint64_t value = 0;
  EXPECT_TRUE(ConsumeLeadingDigits(&v, &value));
  EXPECT_EQ(value, ~uint64_t{0});
  EXPECT_EQ(v, "x");
  v = "18446744073709551616";
  EXPECT_FALSE(ConsumeLeadingDigits(&v, &value));
  EXPECT_EQ(v, "18446744073709551616");
  // The last digit wraps past 2^64 several times and leaves a large value, not a small one, and
  // the overflow must still be noticed.
  v = "99999999999999999999";
  EXPECT_FALSE(ConsumeLeadingDigits(&v, &value));
  v = "x1";
  EXPECT_FALSE(ConsumeLeadingDigits(&v, &value));
  v = "007";
  EXPECT_TRUE(ConsumeLeadingDigits(&v, &value));
  EXPECT_EQ(value, 7u);
}

TEST(StripTest, Searching) {
  const char text[] = "abcabcABC";
  // Leaves out the literal's terminator, so n is 9.
  const size_t n = sizeof(text) - 1;
  EXPECT_EQ(memmatch(text, n, "cab", 3), text + 2);
  EXPECT_EQ(memmatch(text, n, "", 0), text);
  EXPECT_EQ(memmatch(text, n, "abd", 3), nullptr);
  EXPECT_EQ(int_memmatch<true>(text, n, "ABC", 3), text + 6);
  EXPECT_EQ(int_memmatch<false>(text, n, "CAB", 3), text + 2);
  EXPECT_EQ(int_memmatch<true>("aab", 3, "ab", 2), static_cast<const char*>("aab") + 1);
  // Needs a restart inside a partial match: the first try takes "aa" and fails on the third a.
  const char aab[] = "aaab";
  EXPECT_EQ(int_memmatch<true>(aab, 4, "aab", 3), aab + 1);
  EXPECT_EQ(memcasecmp("abC", "ABd", 3), 'c' - 'd');
  EXPECT_EQ(memcasecmp("abC", "ABc", 3), 0);
  // The array form of unique_ptr releases with delete[], matching the new[] in memdup.
  std::unique_ptr<char[]> copy(memdup("xyz", 3));
  EXPECT_EQ(std::string(copy.get(), 3), "xyz");
  // Case matters here: the 'A' at 6 is passed over for the 'a' at 3.
  EXPECT_EQ(memrchr(text, 'a', n), text + 3);
  EXPECT_EQ(memrchr(text, 'z', n), nullptr);
  EXPECT_EQ(memspn(text, n, "ab"), 2u);
  EXPECT_EQ(memcspn(text, n, "C"), 8u);
  // The earliest member in the text counts, not the first in the list: 'B' at 7 comes before 'C'
  // at 8.
  EXPECT_EQ(mempbrk(text, n, "CB"), text + 7);
  EXPECT_EQ(mempbrk(text, n, "xyz"), nullptr);

  EXPECT_EQ(FindIgnoreCase("Hello", "LL", 0), 2u);
  EXPECT_EQ(FindIgnoreCase("Hello", "LL", 3), absl::string_view::npos);
  EXPECT_EQ(FindIgnoreCase("Hello", "", 9), absl::string_view::npos);

  // Long enough to use the eight-byte steps and then the byte loop; the short pairs below use the
  // byte loop alone.
  const std::string a = "common prefix here, then a", b = "common prefix here, then b";
  EXPECT_EQ(FindLongestCommonPrefix(a, b), "common prefix here, then ");
  EXPECT_EQ(FindLongestCommonPrefix("ab", "ac"), "a");
  EXPECT_EQ(FindLongestCommonPrefix("", "ac"), "");
  EXPECT_EQ(FindLongestCommonSuffix("running", "jumping"), "ing");
  EXPECT_EQ(FindLongestCommonSuffix("", "x").data(), nullptr);
}

TEST(StripTest, Case) {
  EXPECT_LT(CaseCompare("apple", "BANANA"), 0);
  EXPECT_EQ(CaseCompare("Apple", "aPPLE"), 0);
  EXPECT_LT(CaseCompare("app", "APPLE"), 0);
  EXPECT_GT(CaseCompare("b", "A"), 0);
  char buf[4];
  EXPECT_STREQ(LowerStringToBuf("ABCDEF", buf, 4), "abc");
  EXPECT_STREQ(UpperStringToBuf("ab", buf, 4), "AB");
  // A marker that shows the buffer stays untouched when n is 0.
  buf[0] = 'q';
  LowerStringToBuf("X", buf, 0);
  EXPECT_EQ(buf[0], 'q');
  std::string s = "hello big-world";
  TitlecaseString(&s, " -");
  EXPECT_EQ(s, "Hello Big-World");
  const struct {
    const char* text;
    int cap;
  } kCaps[] = {{"Hello, World", 3}, {"HELLO", 1}, {"Hello", 2}, {"123", 4},
               {"hello", 0},        {"h", 0},     {"H", 1},     {"hELLO", 3}};
  // The text is added to the failure message, since the loop would otherwise not show which row
  // failed.
  for (const auto& c : kCaps) EXPECT_EQ(GetCapitalization(c.text), c.cap) << c.text;
}

}  // namespace
}  // namespace strings
