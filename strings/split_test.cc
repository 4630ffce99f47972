/*
 * Checks the splitting functions against literal inputs, one test for each family: cursor
 * tokenizers, escaped splitting, clipping and wrapping, structured columns, and integer lists with
 * ranges. Steps within a test often depend on the one before: a cursor carries on where the
 * previous token ended, and the output vectors are cleared between cases so that an expectation
 * sees one call's result. The death tests expect a forbidden argument to end the process.
 */
#include "strings/split.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

using ::testing::ElementsAre;

TEST(TokenTest, CursorTokenizers) {
  const char* cursor = "12,34";
  int v = 0;
  ASSERT_TRUE(SplitOneIntToken(&cursor, ",", &v));
  EXPECT_EQ(v, 12);
  EXPECT_STREQ(cursor, "34");
  ASSERT_TRUE(SplitOneIntToken(&cursor, ",", &v));
  EXPECT_EQ(v, 34);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(SplitOneIntToken(&cursor, ",", &v));
  // Parsing stops at ';', which is not in the delimiter set. v held 34 before this call, so
  // finding 12 proves the write.
  cursor = "12;34";
  EXPECT_FALSE(SplitOneIntToken(&cursor, ",", &v));
  EXPECT_EQ(v, 12);  // written even though the token failed

  // The base depends on the function: 0x10 is 16 by its prefix, 010 is 10 and not octal 8 in the
  // decimal form, and ff needs no prefix in the hex form.
  cursor = "0x10 010 ff";
  int32_t i32;
  uint32_t u32;
  ASSERT_TRUE(SplitOneInt32Token(&cursor, " ", &i32));
  EXPECT_EQ(i32, 16);
  ASSERT_TRUE(SplitOneDecimalInt32Token(&cursor, " ", &i32));
  EXPECT_EQ(i32, 10);
  ASSERT_TRUE(SplitOneHexUint32Token(&cursor, " ", &u32));
  EXPECT_EQ(u32, 255u);

  // Out-of-range values still count as tokens. -1 read as unsigned wraps to 2^32 - 1, and 1e39
  // fits a double but not a float, whose limit is about 3.4e38.
  cursor = "99999999999|-1|18446744073709551615|2.5|1e39";
  errno = 0;
  ASSERT_TRUE(SplitOneDecimalIntToken(&cursor, "|", &v));
  EXPECT_EQ(v, 2147483647);  // 32-bit long saturates
  EXPECT_EQ(errno, ERANGE);
  ASSERT_TRUE(SplitOneUint32Token(&cursor, "|", &u32));
  EXPECT_EQ(u32, 4294967295u);
  uint64_t u64;
  ASSERT_TRUE(SplitOneDecimalUint64Token(&cursor, "|", &u64));
  EXPECT_EQ(u64, ~uint64_t{0});
  double d;
  ASSERT_TRUE(SplitOneDoubleToken(&cursor, "|", &d));
  EXPECT_EQ(d, 2.5);
  float f;
  // Cleared again because errno may still hold the ERANGE left by the first token.
  errno = 0;
  ASSERT_TRUE(SplitOneFloatToken(&cursor, "|", &f));
  EXPECT_TRUE(std::isinf(f));
  EXPECT_EQ(errno, ERANGE);
  int64_t i64;
  cursor = "-0x20,x";
  ASSERT_TRUE(SplitOneInt64Token(&cursor, ",", &i64));
  EXPECT_EQ(i64, -32);
  EXPECT_FALSE(SplitOneDecimalInt64Token(&cursor, ",", &i64));
  // The single token ends the text and leaves the cursor null, so the hex call that follows has
  // nothing to read.
  cursor = "7";
  ASSERT_TRUE(SplitOneUint64Token(&cursor, ",", &u64));
  ASSERT_FALSE(SplitOneHexUint64Token(&cursor, ",", &u64));
  cursor = "9";
  ASSERT_TRUE(SplitOneDecimalUint32Token(&cursor, ",", &u32));

  cursor = "a b,c";
  EXPECT_EQ(SplitOneStringToken(&cursor, " ,"), "a");
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "b");
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "c");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "");
}

TEST(EscapedSplitTest, Forms) {
  std::vector<std::string> out;
  SplitStringWithEscaping(R"(a\,b,,c)", ',', &out);
  EXPECT_THAT(out, ElementsAre("a,b", "c"));
  out.clear();
  SplitStringWithEscapingAllowEmpty(R"(a\,b,,c)", ',', &out);
  EXPECT_THAT(out, ElementsAre("a,b", "", "c"));
  out.clear();
  SplitStringWithEscaping(R"(a\qb)", ',', &out);
  EXPECT_THAT(out, ElementsAre(R"(a\qb)"));
  out.clear();
  // The doubled backslash becomes one and leaves ';' a real delimiter; the final backslash has
  // nothing to escape and stays.
  SplitStringWithEscaping(R"(a\\;b;c\)", ztl::Charmap(";,"), &out);
  EXPECT_THAT(out, ElementsAre(R"(a\)", "b", R"(c\)"));
  out.clear();
  SplitStringWithEscapingAllowEmpty("", ',', &out);
  EXPECT_THAT(out, ElementsAre(""));
  out.clear();
  SplitStringWithEscapingAllowEmpty("x;", ztl::Charmap(";"), &out);
  EXPECT_THAT(out, ElementsAre("x", ""));
  std::set<std::string> set;
  SplitStringWithEscapingToSet("b,a,b", ',', &set);
  EXPECT_THAT(set, ElementsAre("a", "b"));
  // The set is deliberately not cleared: c and d join a and b, which makes four.
  SplitStringWithEscapingToSet("c;d", ztl::Charmap(";"), &set);
  EXPECT_EQ(set.size(), 4u);
  EXPECT_DEATH(SplitStringWithEscaping("a", '\\', &out),
               "is not allowed as a delimiter");
}

TEST(ClipTest, ClipAndLines) {
  std::string s = "abcdefghijklmnopqrst";
  ClipString(&s, 10);
  EXPECT_EQ(s, "abcdefg...");
  s = "short";
  ClipString(&s, 5);
  EXPECT_EQ(s, "short");
  s = "the quick brown fox";
  // The dots count toward the limit: 12 - 3 leaves 9 characters, exactly "the quick".
  ClipString(&s, 12);
  EXPECT_EQ(s, "the quick...");
  s = "abcdef";
  ClipString(&s, 3);
  EXPECT_EQ(s, "abc");

  std::vector<std::string> lines;
  // A line breaks before the blank, which then opens the next line and counts toward its width: "
  // brown fox" is exactly 10.
  SplitStringToLines("the quick brown fox jumps", 10, 0, &lines);
  EXPECT_THAT(lines, ElementsAre("the quick", " brown fox", " jumps"));
  lines.clear();
  SplitStringToLines("the quick brown fox jumps", 10, 2, &lines);
  EXPECT_THAT(lines, ElementsAre("the quick", " brown..."));
  lines.clear();
  SplitStringToLines("abc", 0, 0, &lines);
  EXPECT_TRUE(lines.empty());
}

TEST(StructuredSplitTest, InPlaceAndViews) {
  // A writable array is needed, since the columns are terminated inside the line itself.
  char line[] = "a,(b,c),d";
  std::vector<char*> cols;
  EXPECT_EQ(SplitStructuredLine(line, ',', "()", &cols), nullptr);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_STREQ(cols[0], "a");
  EXPECT_STREQ(cols[1], "(b,c)");
  EXPECT_STREQ(cols[2], "d");

  // The unmatched ')' at index 3 is reported; for the unclosed "(a" below, it is the terminating
  // NUL at index 2.
  char bad[] = "a,b)";
  cols.clear();
  EXPECT_EQ(SplitStructuredLine(bad, ',', "()", &cols), bad + 3);
  char open[] = "(a";
  cols.clear();
  EXPECT_EQ(SplitStructuredLine(open, ',', "()", &cols), open + 2);
  char quoted[] = "\"x,y\",[y,{z}]";
  cols.clear();
  EXPECT_EQ(SplitStructuredLine(quoted, ',', "()[]{}\"\"", &cols), nullptr);
  EXPECT_EQ(cols.size(), 2u);
  // The escaped comma does not split, and the backslash stays in the column, unlike in
  // SplitStringWithEscaping.
  char escaped[] = R"(a\,b,c)";
  cols.clear();
  EXPECT_EQ(SplitStructuredLineWithEscapes(escaped, ',', "()", &cols), nullptr);
  EXPECT_EQ(cols.size(), 2u);
  EXPECT_STREQ(cols[0], R"(a\,b)");

  std::vector<absl::string_view> views;
  EXPECT_TRUE(SplitStructuredLine(absl::string_view("a,(b,c),d"), ',', "()", &views));
  EXPECT_THAT(views, ElementsAre("a", "(b,c)", "d"));
  views.clear();
  EXPECT_FALSE(SplitStructuredLine(absl::string_view("a,b)"), ',', "()", &views));
  views.clear();
  // An escaped '(' opens nothing, so the comma after it still splits and the nesting is balanced.
  EXPECT_TRUE(SplitStructuredLineWithEscapes(absl::string_view(R"(\(,x)"), ',', "()", &views));
  EXPECT_THAT(views, ElementsAre(R"(\()", "x"));
  EXPECT_DEATH(SplitStructuredLine(line, ',', "()", nullptr), "cols != nullptr");
}

TEST(IntegerListTest, ValuesAndRanges) {
  const char* text = "1 2 3x";
  std::vector<int32_t> v32;
  EXPECT_EQ(SplitLeadingDec32Values(text, &v32), text + 5);
  EXPECT_THAT(v32, ElementsAre(1, 2, 3));
  std::vector<int64_t> v64;
  // Reading stops right after -2, at index 14, and leaves the trailing blank unread.
  const char* big = "10000000000\t-2 ";
  EXPECT_EQ(SplitLeadingDec64Values(big, &v64), big + 14);
  EXPECT_THAT(v64, ElementsAre(10000000000, -2));

  int from = -1, to = -1;
  EXPECT_TRUE(SplitRange("3-7", &from, &to));
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 7);
  // -1 marks an output as untouched, which is how a missing side of the range shows.
  from = to = -1;
  EXPECT_TRUE(SplitRange("-7", &from, &to));
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, 7);
  EXPECT_FALSE(SplitRange("3-x", &from, &to));
  from = to = -1;
  EXPECT_TRUE(SplitRange("5 junk", &from, &to));
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, -1);
}

}  // namespace
}  // namespace strings
