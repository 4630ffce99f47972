#include "util/utf8/internal/unilib.h"

#include <string>

#include "gtest/gtest.h"

namespace {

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
  EXPECT_TRUE(UniLib::IsStructurallyValid("ab\xFF", 2));
  EXPECT_EQ(UniLib::SpanStructurallyValid("abc\xE2\x82"), 3);
  EXPECT_EQ(UniLib::SpanStructurallyValid("abc\xE2\x82", 5), 3);

  EXPECT_TRUE(UniLib::CordIsStructurallyValid(ChunkedCord({"a\xC3", "\xA9" "b"})));
  EXPECT_TRUE(UniLib::CordIsStructurallyValid(
      ChunkedCord({"x\xF0", "\x9F", "\x98", "\x80y"})));
  EXPECT_FALSE(UniLib::CordIsStructurallyValid(ChunkedCord({"ab", "c\xC3"})));
  EXPECT_FALSE(UniLib::CordIsStructurallyValid(ChunkedCord({"a\xFF", "b"})));
  EXPECT_TRUE(UniLib::CordIsStructurallyValid(absl::Cord()));
  // Every split of a mixed text agrees with the flat test.
  const std::string text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80!\xED\xA0\x80";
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
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xED\xA0\x80", 3, '?'), "???");
  std::string s = "a\xFF" "b";
  UniLib::CoerceToStructurallyValid(&s, '_');
  EXPECT_EQ(s, "a_b");
  UniLib::CoerceToStructurallyValid(nullptr, '_');
  char dst[4];
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xC3x", 2, '*', dst, 4), 2);
  EXPECT_EQ(std::string(dst, 2), "*x");

  std::string scratch;
  const absl::string_view valid = "fine \xC3\xA9";
  EXPECT_EQ(UniLib::MaybeCoerceToStructurallyValid(valid, &scratch, '?').data(),
            valid.data());
  const absl::string_view coerced =
      UniLib::MaybeCoerceToStructurallyValid("ok\xC3\xA9\x80z", &scratch, '?');
  EXPECT_EQ(coerced, "ok\xC3\xA9?z");
  EXPECT_EQ(coerced.data(), scratch.data());

  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("a", 1, 0x1F, dst, 4),
               "replace_char >= 0x20 && replace_char <= 0x7E");
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", 3, '?', dst, 2),
               "dst_bytes >= src_bytes");
}

TEST(UniLibTest, Interchange) {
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
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("a\x01\xC2\x85" "b", 5, ' '), "a   b");
  EXPECT_EQ(UniLib::CoerceToInterchangeValid(absl::string_view("\x7F"), '.'), ".");
  std::string s = "x\xEF\xBF\xBFy";
  UniLib::CoerceToInterchangeValid(&s, '?');
  EXPECT_EQ(s, "x???y");
  char dst[2];
  EXPECT_DEATH(UniLib::CoerceToInterchangeValid("abc", 3, '?', dst, 2),
               "dst_bytes >= src_bytes");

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

  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\x41\xFF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xED\xA0\x80"));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xEF\xBF\xBD"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xFF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint(""));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xF4\x8F\xBF\xBF"));
}

}  // namespace
