/*
 * Checks the encoders and decoders against fixed expected text, mostly as small tables or single
 * calls whose results can be worked out by hand. Several output strings start with old content,
 * which shows whether a function replaces its destination or appends to it. Where a form is
 * reversible, the test usually runs it both ways, and bad input is checked for both the return
 * value and what is left in the output. Literals holding a NUL byte are built with an explicit
 * length, since the plain constructor would stop at the NUL. The tests share no state and can run
 * in any order.
 */
#include "strings/encodings.h"

#include <climits>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(Base64Test, EscapesAndLengths) {
  std::string out = "old";
  LegacyBase64EscapeWithoutPadding("abc", &out);
  EXPECT_EQ(out, "YWJj");
  LegacyBase64EscapeWithoutPadding("ab", &out);
  EXPECT_EQ(out, "YWI");
  LegacyBase64EscapeWithoutPadding("a", &out);
  EXPECT_EQ(out, "YQ");
  // The 16 bits split into 111110, 111111 and 1111 filled up with 00, that is 62, 63 and 60.
  // Values 62 and 63 are where the two alphabets differ, so this input tells "+/" from "-_".
  LegacyBase64EscapeWithoutPadding("\xFB\xFF", &out);
  EXPECT_EQ(out, "+/8");
  WebSafeBase64EscapeWithPadding("\xFB\xFF", &out);
  EXPECT_EQ(out, "-_8=");
  WebSafeBase64EscapeWithPadding("ab", &out);
  EXPECT_EQ(out, "YWI=");
  WebSafeBase64EscapeWithPadding("", &out);
  EXPECT_EQ(out, "");

  // Four bytes are one full group (4 characters) and one byte over (2 characters): 6 without
  // padding, 8 with it.
  EXPECT_EQ(CalculateBase64EscapedLen(4, true), 8);
  EXPECT_EQ(CalculateBase64EscapedLen(4, false), 6);
  EXPECT_EQ(CalculateBase64EscapedLen(5, false), 7);
  EXPECT_EQ(CalculateBase64EscapedLen(6), 8);
  EXPECT_EQ(CalculateBase64EscapedLen(0), 0);
  // The true length would be about 2.86 billion, more than an int holds, so the result stops at
  // INT_MAX.
  EXPECT_EQ(CalculateBase64EscapedLen(INT_MAX), INT_MAX);
}

TEST(Base32Test, EscapeForms) {
  // Lengths 0 to 6 cover each possible size of the last group and the step into a second one. For
  // "f", 0x66 gives the 5-bit values 12 and 24: "M" and "Y" in one alphabet, "C" and "O" in the
  // other.
  const struct {
    const char* src;
    const char* base32;
    const char* base32hex;
  } kCases[] = {
      {"", "", ""},
      {"f", "MY======", "CO======"},
      {"fo", "MZXQ====", "CPNG===="},
      {"foo", "MZXW6===", "CPNMU==="},
      {"foob", "MZXW6YQ=", "CPNMUOG="},
      {"fooba", "MZXW6YTB", "CPNMUOJ1"},
      {"foobar", "MZXW6YTBOI======", "CPNMUOJ1E8======"},
  };
  for (const auto& c : kCases) {
    std::string out;
    EXPECT_TRUE(Base32Escape(c.src, &out));
    EXPECT_EQ(out, c.base32);
    EXPECT_TRUE(Base32HexEscape(c.src, &out));
    EXPECT_EQ(out, c.base32hex);
    std::string back;
    EXPECT_TRUE(Base32Unescape(c.base32, static_cast<int>(strlen(c.base32)), &back));
    EXPECT_EQ(back, c.src);
    EXPECT_TRUE(Base32HexUnescape(c.base32hex, &back));
    EXPECT_EQ(back, c.src);
  }
  // A group that does not fit gives 0.
  char small[12];
  // Six bytes need 16 characters. The first group of 8 would fit in 12, yet the result is still 0,
  // not a partial count.
  EXPECT_EQ(Base32Escape(reinterpret_cast<const unsigned char*>("foobar"), 6,
                         small, sizeof(small)),
            0);
  EXPECT_EQ(CalculateBase32EscapedLen(6), 16u);
}

TEST(Base32Test, UnescapeChecks) {
  std::string out = "x";
  EXPECT_TRUE(Base32Unescape("my======", 8, &out));
  EXPECT_EQ(out, "f");
  // Five characters carry 25 bits: three whole bytes and one spare bit.
  EXPECT_TRUE(Base32Unescape("MZXW6", 5, &out));  // short group completed
  EXPECT_EQ(out, "foo");
  // "1" is not in the Base32 alphabet, and the "foo" left by the previous call must be cleared.
  // "W" is likewise just past the end of the Base32-hex letters.
  EXPECT_FALSE(Base32Unescape("M1======", 8, &out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(Base32HexUnescape("CW======", &out));
  char buf[8];
  EXPECT_EQ(Base32Unescape("M1======", 8, buf, sizeof(buf)), -1);
  EXPECT_EQ(Base32Unescape("MZXW6YTB", 8, buf, 4), -1);  // no room
  EXPECT_EQ(Base32Unescape("MZXW6YTB", 8, buf, 5), 5);
  // "=" at position 1 counts as 5 bytes of the group.
  EXPECT_EQ(Base32Unescape("M=======", 8, buf, sizeof(buf)), 5);
  EXPECT_EQ(Base32Unescape("========", 8, buf, sizeof(buf)), 0);
}

TEST(Base32Test, Groups) {
  const unsigned char five[5] = {'f', 'o', 'o', 'b', 'a'};
  char eight[8];
  FiveBytesToEightBase32Digits(five, eight);
  EXPECT_EQ(std::string(eight, 8), "MZXW6YTB");
  unsigned char back[5];
  ASSERT_TRUE(EightBase32DigitsToFiveBytes(eight, back));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 5), "fooba");
  // Only the last character is bad, so the whole group has to be checked, not just its start.
  EXPECT_FALSE(EightBase32DigitsToFiveBytes("MZXW6YT1", back));
  char ten[10];
  ASSERT_TRUE(EightBase32DigitsToTenHexDigits("MZXW6YTB", ten));
  EXPECT_EQ(std::string(ten, 10), "666f6f6261");
  ASSERT_TRUE(TenHexDigitsToEightBase32Digits("666F6F6261", eight));
  EXPECT_EQ(std::string(eight, 8), "MZXW6YTB");
  EXPECT_FALSE(TenHexDigitsToEightBase32Digits("666f6f626x", eight));
}

TEST(HexTest, BothWays) {
  EXPECT_EQ(b2a_hex("\x01\xAB\xff", 3), "01abff");
  std::string s;
  a2b_hex("01AbfF", &s, 3);
  EXPECT_EQ(s, "\x01\xAB\xFF");
  a2b_hex("zz1g", &s, 2);  // lenient: non-hex counts as 0
  EXPECT_EQ(s, std::string("\x00\x10", 2));

  ByteStringToAscii("\x12\x34\x56", 2, &s);
  EXPECT_EQ(s, "1234");
  // Asking for more bytes than there are is allowed and is cut to the size of the input.
  ByteStringToAscii("\x12", 5, &s);
  EXPECT_EQ(s, "12");
  EXPECT_DEATH(ByteStringToAscii("a", -1, &s), "bytes_to_read >= 0");

  EXPECT_TRUE(ByteStringFromAscii("4A6b", &s));
  EXPECT_EQ(s, "Jk");
  // An odd length leaves the output empty, whereas a bad character further on keeps the bytes
  // decoded before it: "4a6g" yields 0x4A.
  EXPECT_FALSE(ByteStringFromAscii("4a6", &s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(ByteStringFromAscii("4a6g", &s));
  EXPECT_EQ(s, "\x4A");
}

TEST(BinaryDigitsTest, BothOrders) {
  EXPECT_EQ(b2a_bin("\x01\x80", true), "0000000110000000");
  EXPECT_EQ(b2a_bin("\x01\x80", false), "1000000000000001");
  EXPECT_EQ(a2b_bin("0000000110000000", true), "\x01\x80");
  EXPECT_EQ(a2b_bin("1000000000000001", false), "\x01\x80");
  EXPECT_EQ(a2b_bin("1x", true), "\xC0");  // short last group, any non-0 is 1
  // The NUL ends the first group at "11", giving 0xC0, but the group still takes up 8 characters.
  // The next one therefore starts at the final "1" and gives 0x80. Splitting the literal keeps the
  // digits after "\0" from joining the octal escape.
  EXPECT_EQ(a2b_bin(std::string("11\0" "11111" "1", 9), true),
            std::string("\xC0\x80", 2));
}

// The two decoders part on "=\n", where Q drops just the "=" and keeps the newline, and on "_",
// which Q turns into a blank.
TEST(MailTest, QuotedPrintableAndQ) {
  const struct {
    std::string src;
    std::string qp;
    std::string q;
  } kCases[] = {
      {"a=3Db", "a=b", "a=b"},
      {"soft=\nbreak", "softbreak", "soft\nbreak"},
      {"soft=\r\nbreak", "softbreak", "softbreak"},
      {"bad=zz", "badzz", "badzz"},
      {"end=4", "end4", "end4"},
      {"a_b", "a_b", "a b"},
      {std::string("x\0y", 3), "x", "x"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuotedPrintableUnescape(c.src), c.qp) << c.src;
    EXPECT_EQ(QEncodingUnescape(c.src), c.q) << c.src;
  }
}

TEST(FileNameTest, EscapeAndBack) {
  std::string out = ">";
  EscapeFileName("a/b c", &out);
  EXPECT_EQ(out, ">a~b%20c");
  std::string back = "<";
  UnescapeFileName("a~b%20c", &back);
  EXPECT_EQ(back, "<a/b c");
  // Includes "~" and "%", which have a meaning in escaped names and so must themselves be written
  // as "%7e" and "%25" for the way back to be exact.
  const std::string all = "Az09-._/\x01\xff%~";
  std::string escaped, round;
  EscapeFileName(all, &escaped);
  EXPECT_EQ(escaped, "Az09-._~%01%ff%25%7e");
  UnescapeFileName(escaped, &round);
  EXPECT_EQ(round, all);
  std::string tail;
  UnescapeFileName("x%4", &tail);  // too short to decode: copied
  EXPECT_EQ(tail, "x%4");
}

TEST(ShellEscapeTest, Forms) {
  EXPECT_EQ(ShellEscape("ls"), "ls");
  EXPECT_EQ(ShellEscape("a/b:c,d@e+f=g.h-i_j"), "a/b:c,d@e+f=g.h-i_j");
  EXPECT_EQ(ShellEscape("a b"), "'a b'");
  EXPECT_EQ(ShellEscape(""), "''");
  // A NUL is not a shell-safe character, so it forces quotes, but inside them it is kept as it is.
  EXPECT_EQ(ShellEscape(std::string("a\0b", 3)), std::string("'a\0b'", 5));
  // The single quote rules out single quoting. Within double quotes "$" would still expand, hence
  // its backslash.
  EXPECT_EQ(ShellEscape("it's $x"), "\"it's \\$x\"");
  EXPECT_EQ(ShellEscape("'\"\\`"), "\"'\\\"\\\\\\`\"");
}

// In "\r\r\n\n" the first "\r" is alone, the second pairs with "\n", and the last "\n" stands by
// itself: three line ends. Empty text stays empty even when a final line end is asked for.
TEST(LineEndingsTest, Clean) {
  const struct {
    std::string src;
    std::string plain;
    std::string ended;
  } kCases[] = {
      {"a\r\nb\rc", "a\nb\nc", "a\nb\nc\n"},
      {"", "", ""},
      {"x\r", "x\n", "x\n"},
      {"\r\r\n\n", "\n\n\n", "\n\n\n"},
      {"long line without ends\r\nand another long one",
       "long line without ends\nand another long one",
       "long line without ends\nand another long one\n"},
  };
  for (const auto& c : kCases) {
    std::string s = c.src;
    CleanStringLineEndings(&s, false);
    EXPECT_EQ(s, c.plain);
    s = c.src;
    CleanStringLineEndings(&s, true);
    EXPECT_EQ(s, c.ended);
    std::string dest = ">";
    CleanStringLineEndings(c.src, &dest, true);
    EXPECT_EQ(dest, ">" + c.ended);
  }
}

}  // namespace
}  // namespace strings
