/*
 * Pins down how UniLib validates, coerces, lowers, widens, narrows and escapes UTF-8, using
 * literal byte strings with hand-worked lengths. Most inputs sit on a boundary: a character cut
 * short, a code point next to a forbidden one, or a buffer one byte too small. Forms that return a
 * string are checked for growth past the input size, while forms that fill a caller's buffer are
 * checked through the consumed and filled counts. Two helpers build the inputs: one makes cords
 * with chosen chunk edges, the other makes long repeated text.
 */
#include "util/utf8/internal/unilib.h"

#include <string>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gtest/gtest.h"
#include "util/utf8/internal/offsetmap.h"

namespace {

// The cord refers to the heap copy instead of owning its bytes, so the releaser must delete the
// copy, and only once the cord has finished with it.
absl::Cord ChunkedCord(const std::vector<std::string>& chunks) {
  absl::Cord cord;
  for (const std::string& chunk : chunks) {
    // External memory keeps every chunk apart however short.
    auto* copy = new std::string(chunk);
    cord.Append(absl::MakeCordFromExternal(*copy, [copy] { delete copy; }));
  }
  return cord;
}

TEST(UniLibTest, StructuralForms) {
  EXPECT_TRUE(UniLib::IsStructurallyValid(""));
  EXPECT_TRUE(UniLib::IsStructurallyValid("a\xC3\xA9"));
  EXPECT_FALSE(UniLib::IsStructurallyValid("a\xC3"));
  // The length of 2 ends the text before the 0xFF, which therefore must not count.
  EXPECT_TRUE(UniLib::IsStructurallyValid("ab\xFF", 2));
  // E2 82 starts a three-byte character whose last byte is absent, so the span ends before the E2,
  // at 3.
  EXPECT_EQ(UniLib::SpanStructurallyValid("abc\xE2\x82"), 3);
  EXPECT_EQ(UniLib::SpanStructurallyValid("abc\xE2\x82", 5), 3);

  // The character C3 A9 straddles the chunk edge, so the scan has to carry its state from one
  // chunk to the next. The literal is split before b because b would otherwise be read as another
  // hex digit.
  EXPECT_TRUE(UniLib::CordIsStructurallyValid(ChunkedCord({"a\xC3", "\xA9" "b"})));
  EXPECT_TRUE(UniLib::CordIsStructurallyValid(
      ChunkedCord({"x\xF0", "\x9F", "\x98", "\x80y"})));
  // The last chunk ends on a lead byte with nothing after it to complete the character, so the
  // cord as a whole is invalid.
  EXPECT_FALSE(UniLib::CordIsStructurallyValid(ChunkedCord({"ab", "c\xC3"})));
  EXPECT_FALSE(UniLib::CordIsStructurallyValid(ChunkedCord({"a\xFF", "b"})));
  EXPECT_TRUE(UniLib::CordIsStructurallyValid(absl::Cord()));
  // Every split of a mixed text agrees with the flat test.
  const std::string text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80!\xED\xA0\x80";
  // The text is 19 bytes long and ends in ED A0 80, an encoded surrogate, so both answers occur. A
  // cut at 0 or at the end also gives an empty chunk.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    for (size_t end = cut; end <= text.size(); ++end) {
      const std::string flat = text.substr(0, end);
      EXPECT_EQ(UniLib::CordIsStructurallyValid(
                    ChunkedCord({flat.substr(0, cut), flat.substr(cut)})),
                UniLib::IsStructurallyValid(flat))
          << cut << " " << end;
    }
  }
}

TEST(UniLibTest, StructuralCoercion) {
  // Coercion replaces byte by byte, not character by character: the three bytes of the surrogate
  // give three question marks and the length stays the same.
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xED\xA0\x80", 3, '?'), "???");
  std::string s = "a\xFF" "b";
  UniLib::CoerceToStructurallyValid(&s, '_');
  EXPECT_EQ(s, "a_b");
  // A null string is accepted, and the test passes if the call simply returns.
  UniLib::CoerceToStructurallyValid(nullptr, '_');
  char dst[4];
  // C3 lacks its continuation byte and becomes the replacement, while the x after it is kept. The
  // result is the number of bytes written, 2.
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xC3x", 2, '*', dst, 4), 2);
  EXPECT_EQ(std::string(dst, 2), "*x");

  std::string scratch;
  const absl::string_view valid = "fine \xC3\xA9";
  // Comparing data pointers, not contents, shows that valid text comes back as the input view
  // without a copy.
  EXPECT_EQ(UniLib::MaybeCoerceToStructurallyValid(valid, &scratch, '?').data(),
            valid.data());
  const absl::string_view coerced =
      UniLib::MaybeCoerceToStructurallyValid("ok\xC3\xA9\x80z", &scratch, '?');
  EXPECT_EQ(coerced, "ok\xC3\xA9?z");
  // Here a byte had to change, so the view points into scratch and is good only while scratch
  // stays unmodified.
  EXPECT_EQ(coerced.data(), scratch.data());

  // 0x1F is one below the lowest replacement allowed, a space.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("a", 1, 0x1F, dst, 4),
               "replace_char >= 0x20 && replace_char <= 0x7E");
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", 3, '?', dst, 2),
               "dst_bytes >= src_bytes");
}

TEST(UniLibTest, Interchange) {
  // The span is the count of leading bytes fit for interchange, so for a valid entry it equals the
  // full size, as in 32 ASCII bytes plus a three-byte character giving 35. The entry with a NUL
  // passes its length explicitly, since a plain literal would end there.
  const struct {
    std::string bytes;
    bool valid;
    int span;
  } kCases[] = {
      {"\x09\x0A\x0D\x0C", true, 4},
      {"\xC2\xA0", true, 2},
      {"ab\x7F", false, 2},
      {"\xC2\x85", false, 0},
      {"x\xEF\xB7\x90", false, 1},
      {"\xF0\x9F\xBF\xBF", false, 0},
      {"\xEF\xBF\xBE", false, 0},
      {std::string("a\0", 2), false, 1},
      {"a long line of plain ASCII text \xE2\x82\xAC", true, 35},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(UniLib::IsInterchangeValid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(UniLib::IsInterchangeValid(c.bytes.data(), static_cast<int>(c.bytes.size())),
              c.valid);
    EXPECT_EQ(UniLib::SpanInterchangeValid(c.bytes), c.span) << testing::PrintToString(c.bytes);
  }
  // The control 0x01 gives one space and the two bytes of U+0085 give two, hence three spaces
  // between the letters.
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("a\x01\xC2\x85" "b", 5, ' '), "a   b");
  EXPECT_EQ(UniLib::CoerceToInterchangeValid(absl::string_view("\x7F"), '.'), ".");
  std::string s = "x\xEF\xBF\xBFy";
  UniLib::CoerceToInterchangeValid(&s, '?');
  EXPECT_EQ(s, "x???y");
  char dst[2];
  EXPECT_DEATH(UniLib::CoerceToInterchangeValid("abc", 3, '?', dst, 2),
               "dst_bytes >= src_bytes");

  // Values lie on either side of the limits: 0x9F is the last C1 control and 0xA0 is the first
  // value past it, and 0x10FFFD is the last code point before the two final noncharacters.
  const struct {
    int c;
    bool valid;
  } kCodePoints[] = {{-1, false},      {0x09, true},     {0x0B, false},
                     {0x7E, true},     {0x7F, false},    {0x9F, false},
                     {0xA0, true},     {0xD800, false},  {0xFDD0, false},
                     {0xFDF0, true},   {0x1FFFE, false}, {0x10FFFD, true},
                     {0x110000, false}};
  for (const auto& c : kCodePoints) {
    EXPECT_EQ(UniLib::IsInterchangeValid(c.c), c.valid) << c.c;
  }
}

TEST(UniLibTest, SevenBitLatin1AndCodePoints) {
  const std::string ascii = "0123456789 abcdefghij\tKLMNOP\r\n";
  EXPECT_TRUE(UniLib::IsInterchangeValid7BitAscii(ascii));
  // A bad byte is put at each of the 30 positions in turn, so a mistake at a particular alignment
  // or in the tail would show. The span must equal the index of that byte.
  for (size_t i = 0; i < ascii.size(); ++i) {
    for (char bad : {'\x01', '\x7F', '\x80', '\x0B'}) {
      std::string s = ascii;
      s[i] = bad;
      EXPECT_FALSE(UniLib::IsInterchangeValid7BitAscii(s));
      EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(s), static_cast<int>(i));
      EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(s.data(), static_cast<int>(s.size())),
                static_cast<int>(i));
    }
  }
  EXPECT_TRUE(UniLib::IsValidLatin1("caf\xE9\t", 5));
  EXPECT_FALSE(UniLib::IsValidLatin1("\x85", 1));
  EXPECT_FALSE(UniLib::IsValidLatin1("\x7F", 1));

  // Just the first character is judged, so the 0xFF after the A does no harm.
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\x41\xFF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xED\xA0\x80"));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xEF\xBF\xBD"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xFF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint(""));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xF4\x8F\xBF\xBF"));
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(UniLibConversionTest, InvalidInputIsLoggedAndSpaced) {
  base::testing::ScopedLogCapture capture;
  EXPECT_EQ(UniLib::ToLower("\x41\xFF\x42", 3), "a b");
  // In the logged text the B appears as \x42, because a bare B right after \xff would read as one
  // more hex digit.
  EXPECT_EQ(capture.Messages(google::ERROR),
            std::vector<std::string>{"Invalid UTF-8: A\\xff\\x42"});
  char dst[8];
  int consumed = 0, filled = 0;
  UniLib::ToUpper("a\xC3", 2, dst, sizeof(dst), &consumed, &filled);
  EXPECT_EQ(std::string(dst, filled), "A ");
  // The capture accumulates, so the count is the earlier message plus this one.
  EXPECT_EQ(capture.Messages(google::ERROR).size(), 2u);
}

TEST(UniLibConversionTest, StringFormsGrow) {
  const std::string u0250 = "\xC9\x90", u2c6f = "\xE2\xB1\xAF";
  // Each character grows from two bytes to three, so 200 bytes become 300 and a result buffer of
  // the input's size would not do.
  EXPECT_EQ(UniLib::ToUpper(Repeat(u0250, 100)), Repeat(u2c6f, 100));
  EXPECT_EQ(UniLib::ToLower(Repeat("\xC8\xBA", 50) + "ABC"),
            Repeat("\xE2\xB1\xA5", 50) + "abc");
  EXPECT_EQ(UniLib::ToFolded("Stra\xC3\x9F" "e \xE1\xBA\x9E"), "strasse ss");
  EXPECT_EQ(UniLib::ToFolded(Repeat("\xC4\xB0", 40)), Repeat("i\xCC\x87", 40));
  // Each character is titled on its own, without regard to words: the x in the middle becomes X as
  // well.
  EXPECT_EQ(UniLib::ToTitle("\xC7\x86x\xC7\x84"), "\xC7\x85X\xC7\x85");
  EXPECT_EQ(UniLib::ToUpper("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");

  OffsetMap offsets;
  EXPECT_EQ(UniLib::ToLowerHack(Repeat("\xEF\xBD\xB6\xEF\xBE\x9E", 3) + "X", true,
                                &offsets),
            Repeat("\xE3\x82\xAC", 3) + "x");
  // Three pairs of six bytes plus the X make 19 source bytes. Each pair composes to one three-byte
  // character, so the end of the source maps to 3 * 3 + 1 = 10.
  EXPECT_EQ(offsets.MapForward(19), 10);
  EXPECT_EQ(UniLib::ToLowerHack("\xEF\xBC\xA1" "B", false, nullptr), "ab");
}

TEST(UniLibConversionTest, BufferForms) {
  char dst[64];
  int consumed = 0, filled = 0;
  UniLib::ToLower("\xC8\xBA" "AB", 4, dst, 4, &consumed, &filled, nullptr);
  EXPECT_EQ(consumed, 0);  // no room for the growth and the rest
  UniLib::ToLower("\xC8\xBA" "AB", 4, dst, 5, &consumed, &filled, nullptr);
  EXPECT_EQ(std::string(dst, filled), "\xE2\xB1\xA5" "ab");
  UniLib::ToFolded("A\xC3\x9F", 3, dst, sizeof(dst), &consumed, &filled);
  EXPECT_EQ(std::string(dst, filled), "ass");
  UniLib::ToLowerHack("\xEF\xBD\xB6", 3, true, dst, sizeof(dst), &consumed, &filled,
                      nullptr);
  EXPECT_EQ(std::string(dst, filled), "\xE3\x82\xAB");
}

TEST(UniLibConversionTest, Widths) {
  const std::string a_amp = "\xEF\xBC\xA1\xEF\xBC\x86";  // U+FF21 U+FF06
  // The last argument tells whether the result is plain text. When it is false, the ampersand
  // comes out as an HTML entity.
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(a_amp, false), "A&amp;");
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(a_amp, true), "A&");
  EXPECT_EQ(UniLib::FullwidthToHalfwidth(Repeat("\xEF\xBC\x9C", 20), false),
            Repeat("&lt;", 20));
  char dst[16];
  int consumed = -1, filled = -1;
  UniLib::FullwidthToHalfwidth(a_amp.data(), 6, dst, 5, true, &consumed, &filled);
  EXPECT_EQ(consumed, 0);  // a destination shorter than the source
  EXPECT_EQ(filled, 0);
  UniLib::FullwidthToHalfwidth(a_amp.data(), 6, dst, 6, false, &consumed, &filled);
  EXPECT_EQ(std::string(dst, filled), "A&amp;");  // the growth fits exactly
  EXPECT_EQ(consumed, 6);
  const std::string two_lt = "x\xEF\xBC\x9C\xEF\xBC\x9C";
  UniLib::FullwidthToHalfwidth(two_lt.data(), 7, dst, 7, false, &consumed, &filled);
  EXPECT_EQ(std::string(dst, filled), "x");  // "&lt;" leaves no room for the rest
  EXPECT_EQ(consumed, 1);

  // The fullwidth digit is converted, but the fullwidth exclamation mark is not alphanumeric and
  // stays.
  EXPECT_EQ(UniLib::FullwidthAlphanumToHalfwidth("x\xEF\xBC\x91\xEF\xBC\x81"),
            "x1\xEF\xBC\x81");
  // U+30AC U+30D1 to U+FF76 U+FF9E U+FF8A U+FF9F.
  EXPECT_EQ(UniLib::FullwidthKatakanaToHalfwidth("\xE3\x82\xAC\xE3\x83\x91"),
            "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBE\x8A\xEF\xBE\x9F");
  EXPECT_EQ(UniLib::FullwidthKatakanaToHalfwidth("ok " + Repeat("\xE3\x83\x91", 10)),
            "ok " + Repeat("\xEF\xBE\x8A\xEF\xBE\x9F", 10));
}

TEST(UniLibConversionTest, EscapeAndCharacters) {
  const std::string text = "\t\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(UniLib::UTF8EscapeString(text), "\\t\\u00E9\\U0001F600");
  EXPECT_EQ(UniLib::UTF8EscapeString(text).size(), 18u);
  EXPECT_EQ(UniLib::UTF8EscapeString("a\"'\\\n\r"), "a\\\"\\'\\\\\\n\\r");
  char dst[7];
  int consumed = 0, filled = 0;
  // After the two bytes of the tab, 5 of the 7 are free and the next escape needs 6. It is not
  // written in part, so the call stops with one byte consumed.
  UniLib::UTF8EscapeString(text.data(), static_cast<int>(text.size()), dst, 7,
                           &consumed, &filled);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(filled, 2);
  EXPECT_EQ(std::string(dst, 2), "\\t");

  EXPECT_TRUE(UniLib::UTF8CharEqual("a", "ab"));
  EXPECT_FALSE(UniLib::UTF8CharEqual("\xC3\xA9", "\xC3\xA8"));
  EXPECT_TRUE(UniLib::UTF8CharEqual("\xE2\x82\xAC!", "\xE2\x82\xAC?"));
  EXPECT_FALSE(UniLib::UTF8CharEqual("\xE2\x82\xAC", "\xE2"));

  // The length covers whole characters from the start and leaves out a cut-off last one; text
  // starting with a stray continuation byte gives 0.
  const struct {
    std::string bytes;
    int length;
  } kLengths[] = {{"a\xE2\x82", 1}, {"a\xE2\x82\xAC", 4}, {"", 0},
                  {"ab", 2},         {"\x80\x80", 0},       {"a\xC3", 1}};
  for (const auto& c : kLengths) {
    EXPECT_EQ(UniLib::CompleteCharLength(c.bytes.data(), static_cast<int>(c.bytes.size())),
              c.length);
  }
}

}  // namespace
