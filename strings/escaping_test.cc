/*
 * Checks C-style unescaping, UTF-8 encoding, backslash escaping and the byte set the escapers
 * take, mostly through tables of input and expected output. The lenient unescaper is run twice on
 * each row, once into a string and once in place, and must give the same text and messages both
 * ways. It drops a bad escape, reports it and goes on, whereas the strict one fails at the first
 * bad escape. Log capture shows where messages go when the caller passes no list.
 */
#include "strings/escaping.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Texts use raw literals: R"(\t)" is a backslash and a t.
TEST(UnescapeCEscapeTest, ResultsAndMessages) {
  // Digit counts decide most rows. Octal takes at most three digits, so \1234 is \123 (83, "S")
  // and then a plain 4. Hex takes every digit that follows, so \x141 is one value that is too
  // large, while leading zeros do no harm. \U takes exactly eight, which leaves the 12 of
  // \U0011000012 as text.
  const struct {
    const char* source;
    std::string result;
    std::vector<std::string> messages;
  } kCases[] = {
      {R"(a\tb)", "a\tb", {}},
      {R"(\101\x41\X4a)", "AAJ", {}},
      {R"(\n\r\v\a\b\f\\\'\"\?)", "\n\r\v\a\b\f\\'\"?", {}},
      {R"(\0)", std::string(1, '\0'), {}},
      {R"(\1234)", "S4", {}},
      {R"(x\400y)", "xy", {R"(Value of \400 exceeds 8 bits)"}},
      {R"(\x141)", "", {R"(Value of \x141 exceeds 8 bits)"}},
      {R"(\x0000000041)", "A", {}},
      // Many digits never wrap around to a small value.
      {R"(\x100000041)", "", {R"(Value of \x100000041 exceeds 8 bits)"}},
      {R"(\xg1)", "g1", {R"(\x cannot be followed by a non-hex digit: \xg)"}},
      {R"(a\x)", "a", {R"(String cannot end with \x)"}},
      {R"(\u00e9)", "\xC3\xA9", {}},
      {R"(\ud800)", "", {R"(surrogate character (0xD800-DFFF): \ud800)"}},
      {R"(\u12z)", "z", {R"(\u must be followed by 4 hex digits: \u12)"}},
      {R"(\U0001F600)", "\xF0\x9F\x98\x80", {}},
      {R"(\U00110000)", "",
       {R"(Value of \U00110000 exceeds Unicode limit (0x10FFFF))"}},
      {R"(\U0011000012)", "12",
       {R"(Value of \U00110000 exceeds Unicode limit (0x10FFFF))"}},
      {R"(\U0001F6)", "", {R"(\U must be followed by 8 hex digits: \U0001F6)"}},
      {R"(\UDFFF)", "", {R"(\U must be followed by 8 hex digits: \UDFFF)"}},
      {R"(\q\w)", "", {R"(Unknown escape sequence: \q)", R"(Unknown escape sequence: \w)"}},
      {R"(abc\)", "abc", {R"(String cannot end with \: abc\)"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> errors;
    std::string out;
    // The count is the only reliable length: the \0 row yields one NUL byte, which a C string
    // would show as empty.
    const int n = UnescapeCEscapeString(c.source, &out, &errors);
    EXPECT_EQ(n, static_cast<int>(c.result.size()));
    EXPECT_EQ(out, c.result);
    EXPECT_EQ(errors, c.messages);
    // In place, with the same messages (the end-of-text one quotes the
    // original input).
    std::string buffer = c.source;
    errors.clear();
    EXPECT_EQ(UnescapeCEscapeSequences(&buffer[0], &buffer[0], &errors), n);
    // The buffer keeps its old size, so only its first n bytes are the result; what follows the
    // terminator is left over from the source.
    EXPECT_EQ(std::string(buffer.data(), n), c.result);
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(errors, c.messages);
  }
}

// With a list the messages go there and the log stays empty; without one they are logged at ERROR
// severity. In both cases the good text around the bad escape is kept.
TEST(UnescapeCEscapeTest, MessagesGoToTheListOrTheLog) {
  base::testing::ScopedLogCapture capture;
  std::vector<std::string> errors;
  std::string out;
  UnescapeCEscapeString(R"(a\400)", &out, &errors);
  EXPECT_THAT(errors, ElementsAre(R"(Value of \400 exceeds 8 bits)"));
  EXPECT_THAT(capture.Messages(), IsEmpty());

  EXPECT_EQ(UnescapeCEscapeString(R"(b\400c)"), "bc");
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre(R"(Value of \400 exceeds 8 bits)"));

  // Drops the message captured above, since the check below expects exactly one.
  capture.Clear();
  char buffer[8];
  EXPECT_EQ(UnescapeCEscapeSequences(R"(\q)", buffer), 0);
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre(R"(Unknown escape sequence: \q)"));
}

TEST(UnescapeCEscapeTest, StopsAtFirstNulAndDiesWithoutDest) {
  // The length is given because the literal holds a NUL: a, backslash, n, NUL, b. Unescaping ends
  // at that NUL, so the b is missing from the result.
  std::string src("a\\n\0b", 5);
  EXPECT_EQ(UnescapeCEscapeString(src), "a\n");
  std::string self = R"(x\ty)";
  // The same string serves as source and destination, and shrinks from four characters to three.
  EXPECT_EQ(UnescapeCEscapeString(self, &self), 3);
  EXPECT_EQ(self, "x\ty");
  EXPECT_DEATH(UnescapeCEscapeString("a", nullptr), "dest");
}

TEST(CUnescapeForNullTerminatedStringTest, KeepsZeroEscapesAndStopsAtErrors) {
  const struct {
    const char* source;
    bool ok;
    std::string text;  // result, or the message
  } kCases[] = {
      {R"(a\0b\x00;\u0000d\U00000000e\101)", true,
       R"(a\0b\x00;\u0000d\U00000000eA)"},
      {R"(\x41\u00e9)", true, "A\xC3\xA9"},
      {R"(\400)", false, R"(Value of \400 exceeds 0xff)"},
      {R"(\x100000000)", false, R"(Value of \x100000000 exceeds 0xff)"},
      {R"(\xg)", false, R"(\x cannot be followed by a non-hex digit)"},
      {R"(\x)", false, R"(String cannot end with \x)"},
      {R"(\u12)", false, R"(\u must be followed by 4 hex digits: \u)"},
      {R"(\u12zz)", false, R"(\u must be followed by 4 hex digits: \u12)"},
      {R"(\U00110000)", false, R"(Value of \U00110000 exceeds Unicode limit (0x10FFFF))"},
      {R"(\ud800)", false, R"(surrogate character (0xD800-DFFF): \ud800)"},
      {R"(\q)", false, R"(Unknown escape sequence: \q)"},
      {R"(a\)", false, R"(String cannot end with \)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    // The preset value shows that a failed call leaves the output string alone.
    std::string out = "unchanged", error;
    EXPECT_EQ(CUnescapeForNullTerminatedString(c.source, &out, &error), c.ok);
    EXPECT_EQ(c.ok ? out : error, c.text);
    if (!c.ok) {
      EXPECT_EQ(out, "unchanged");
    }
  }
}

// Most values sit on either side of a point where the encoding grows by a byte: 0x7F and 0x80,
// 0x7FF and 0x800, 0xFFFF and 0x10000. 0x7FF fills all eleven payload bits of the two-byte form,
// 110 11111 and 10 111111, which gives DF BF.
TEST(EncodeUTF8CharTest, Lengths) {
  const struct {
    char32_t c;
    std::string bytes;
  } kCases[] = {{0x41, "A"},
                {0x7F, "\x7F"},
                {0x80, "\xC2\x80"},
                {0x7FF, "\xDF\xBF"},
                {0x800, "\xE0\xA0\x80"},
                {0xFFFF, "\xEF\xBF\xBF"},
                {0x10000, "\xF0\x90\x80\x80"},
                {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : kCases) {
    // Four bytes hold the longest encoding; the returned count says how many of them are used.
    char out[4];
    const int n = strings_internal::EncodeUTF8Char(out, c.c);
    EXPECT_EQ(std::string(out, n), c.bytes);
  }
}

TEST(BackslashTest, EscapeAndUnescape) {
  std::string out;
  BackslashEscape("a,b", ',', &out);
  EXPECT_EQ(out, R"(a\,b)");
  std::string back;
  BackslashUnescape(out, ',', &back);
  EXPECT_EQ(back, "a,b");

  // A backslash is doubled only when it belongs to the set: a\b keeps its single backslash under
  // ",;" but becomes a\\b once the set includes it.
  const struct {
    const char* src;
    const char* chars;
    const char* escaped;
  } kCases[] = {
      {R"(a\b,c;)", ",;", R"(a\b\,c\;)"},
      {R"(a\b,c)", ",\\", R"(a\\b\,c)"},
      {"", ",", ""},
  };
  for (const auto& c : kCases) {
    // The non-empty start shows that both functions append to their output instead of replacing
    // it.
    std::string escaped = "<";
    BackslashEscape(c.src, ztl::Charmap(c.chars), &escaped);
    EXPECT_EQ(escaped, std::string("<") + c.escaped);
    std::string unescaped = ">";
    BackslashUnescape(c.escaped, ztl::Charmap(c.chars), &unescaped);
    EXPECT_EQ(unescaped, std::string(">") + c.src);
  }

  // Only a backslash before a member is removed, so \n and a final backslash stay. In the last row
  // the two backslashes are read as a pair, so the second one does not escape the comma after it.
  const struct {
    const char* src;
    const char* result;
  } kUnescape[] = {{R"(a\nb)", R"(a\nb)"}, {R"(a\)", R"(a\)"}, {R"(\,\\,)", R"(,\\,)"}};
  for (const auto& c : kUnescape) {
    std::string s;
    BackslashUnescape(c.src, ',', &s);
    EXPECT_EQ(s, c.result) << c.src;
  }
}

TEST(BackslashTest, UnescapedFind) {
  constexpr size_t npos = absl::string_view::npos;
  EXPECT_EQ(BackslashUnescapedFind(R"(a\,b,c)", ','), 4u);
  EXPECT_EQ(BackslashUnescapedFind(R"(a\,b)", ','), npos);
  EXPECT_EQ(BackslashUnescapedFind(R"(\\,)", ','), 2u);  // the pair is skipped
  const ztl::Charmap comma_backslash(",\\");
  const struct {
    const char* src;
    size_t pos;
  } kCases[] = {
      {R"(x\\,y)", 3},   {R"(ab\)", 2},   {R"(ab\\)", npos},
      {R"(a\b)", 1},     {R"(\,\,x,)", 5}, {R"(\,,)", 2},
      {R"(\\\,)", npos}, {"plain", npos},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BackslashUnescapedFind(c.src, comma_backslash), c.pos) << c.src;
  }
}

TEST(CharmapTest, Membership) {
  // 0xff checks that bytes above 127 are treated as unsigned, and the check for 0 below that the
  // literal's terminator is not taken as a member.
  ztl::Charmap map("a\xff\x01");
  EXPECT_TRUE(map.contains('a'));
  EXPECT_TRUE(map.contains(0xff));
  EXPECT_TRUE(map.contains(1));
  EXPECT_FALSE(map.contains('b'));
  EXPECT_FALSE(map.contains(0));
  map.Remove('a');
  EXPECT_FALSE(map.contains('a'));
  EXPECT_TRUE(ztl::Charmap().IsZero());
  EXPECT_FALSE(map.IsZero());
}

}  // namespace
}  // namespace strings
