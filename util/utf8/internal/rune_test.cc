/*
 * Checks the rune library by exact examples and by loops over the whole code point range. The
 * decoders and encoders meet well-formed, cut-off and malformed bytes, and then the code points up
 * to Runemax are encoded, measured and decoded back. String calls are judged by the pointers they
 * return and the buffers they leave. Class and case lookups are compared with ICU, whose data the
 * helpers InUnicode61 and Map61 first limit to characters of age 6.1 or lower.
 */
#include "util/utf8/internal/rune.h"

#include <unicode/uchar.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(RuneTest, Charntorune) {
  // Length 0 asks for more bytes, while length 1 with Runeerror means one bad byte to skip: C3
  // alone gives 0, but C3 41 gives 1. Surrogates count as decodable here, so ED A0 80 yields
  // 0xD800.
  const struct {
    std::string bytes;
    int n;
    Rune rune;
    int length;
  } kCases[] = {
      {"A", 1, 'A', 1},
      {"\xC3", 1, Runeerror, 0},
      {"\x80", 1, Runeerror, 0},
      {"\xC3\x41", 2, Runeerror, 1},
      {"\xC0\x80", 2, Runeerror, 1},
      {"\x80\x80", 2, Runeerror, 1},
      {"\xC3\xA9", 2, 0xE9, 2},
      {"\xE2\x82", 2, Runeerror, 0},
      {"\xE2\x82\x41", 3, Runeerror, 1},
      {"\xE0\x80\x80", 3, Runeerror, 1},
      {"\xE2\x82\xAC", 3, 0x20AC, 3},
      {"\xED\xA0\x80", 3, 0xD800, 3},
      {"\xF0\x9F\x98", 3, Runeerror, 0},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
      {"\xF4\x90\x80\x80", 4, Runeerror, 1},
      {"\xF0\x80\x80\x80", 4, Runeerror, 1},
      {"\xF8\x88\x80\x80", 4, Runeerror, 1},
      {"\xF0\x9F\x98\x41", 4, Runeerror, 1},
      {"A", 0, Runeerror, 0},
  };
  for (const auto& c : kCases) {
    Rune r = 0;
    EXPECT_EQ(charntorune(&r, c.bytes.data(), c.n), c.length) << c.bytes;
    EXPECT_EQ(r, c.rune) << c.bytes;
    // chartorune takes no length, so it is compared only where the row passes the whole string.
    // Rows of length 0 are left out because the terminator turns "need more" into an error of
    // length 1.
    if (c.n == static_cast<int>(c.bytes.size()) && c.length > 0) {
      const std::string terminated = c.bytes;  // c_str() adds the NUL
      EXPECT_EQ(chartorune(&r, terminated.c_str()), c.length);
    }
  }
  Rune r;
  int consumed;
  // A genuine U+FFFD in the text is valid and takes 3 bytes, which tells it apart from the same
  // rune reported for a bad byte.
  EXPECT_TRUE(isvalidcharntorune("\xEF\xBF\xBD", 3, &r, &consumed));
  EXPECT_EQ(consumed, 3);
  EXPECT_FALSE(isvalidcharntorune("\xFF\x41", 2, &r, &consumed));
  EXPECT_EQ(consumed, 1);
  // chartorune stops at the terminator of a cut-off character.
  EXPECT_EQ(chartorune(&r, "\xE2\x82"), 1);
  EXPECT_EQ(r, Runeerror);
}

TEST(RuneTest, EveryCodePointRoundTrips) {
  for (Rune c = 0; c <= Runemax; ++c) {
    char buf[UTFmax];
    const int n = runetochar(buf, &c);
    ASSERT_EQ(n, runelen(c));
    // The loop includes the surrogates, which must round-trip as 3 bytes like their neighbours.
    ASSERT_EQ(n, c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);
    Rune back;
    ASSERT_EQ(charntorune(&back, buf, n), n) << c;
    ASSERT_EQ(back, c);
    ASSERT_TRUE(fullrune(buf, n));
    if (n > 1) {
      ASSERT_FALSE(fullrune(buf, n - 1));
    }
  }
  char buf[UTFmax];
  // Values just outside both ends of the range are encoded as U+FFFD.
  for (Rune bad : {Rune{0x110000}, Rune{-1}}) {
    EXPECT_EQ(runetochar(buf, &bad), 3);
    EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
  }
  EXPECT_EQ(runelen(0xD800), 3);
  const Rune runes[] = {'a', 0xE9, 0x20AC, 0x1F600};
  EXPECT_EQ(runenlen(runes, 4), 10);
  EXPECT_EQ(runenlen(runes, 0), 0);
}

TEST(RuneTest, Utf8Strings) {
  // Byte offsets of the characters: a 0, e-acute 1, euro 3, emoji 6, z 10, the stray FF 11,
  // terminator 12. The stray byte counts as one character, which makes six.
  const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xFF";
  EXPECT_EQ(utflen(s), 6);
  EXPECT_EQ(utfnlen(s, 4), 2);  // the euro sign is incomplete in 4 bytes
  EXPECT_EQ(utfnlen(s, 6), 3);
  EXPECT_EQ(utfnlen("ab\0cd", 5), 2);
  EXPECT_EQ(utfrune(s, 0x20AC), s + 3);
  EXPECT_EQ(utfrune(s, 'z'), s + 10);
  EXPECT_EQ(utfrune(s, 0), s + 12);
  EXPECT_EQ(utfrune(s, 0x4E00), nullptr);
  const char* twice = "\xC3\xA9x\xC3\xA9y";
  EXPECT_EQ(utfrrune(twice, 0xE9), twice + 3);
  EXPECT_EQ(utfrrune(twice, 'x'), twice + 2);
  EXPECT_EQ(utfutf(twice, "\xC3\xA9y"), twice + 3);
  EXPECT_EQ(utfutf(twice, "x\xC3\xA9"), twice + 2);
  EXPECT_EQ(utfutf(twice, "\xC3\xA9z"), nullptr);

  char buf[8];
  // The returned pointer marks the terminator, so end - buf is the copied length.
  char* end = utfecpy(buf, buf + 4, "abcd");
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(end, buf + 2);
  end = utfecpy(buf, buf + 8, "abc");
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(end, buf + 3);
  // The literal is split because b is a hex digit and would otherwise join the \xAC escape.
  end = utfecpy(buf, buf + 5, "a\xE2\x82\xAC" "b");  // never splits the euro
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(utfecpy(buf, buf, "x"), buf);
}

TEST(RuneTest, RuneStrings) {
  const Rune abc[] = {'a', 'b', 'c', 0};
  const Rune bc[] = {'b', 'c', 0};
  const Rune empty[] = {0};
  Rune buf[16] = {};
  EXPECT_EQ(runestrlen(abc), 3);
  EXPECT_EQ(runestrcpy(buf, abc), buf);
  EXPECT_EQ(runestrcmp(buf, abc), 0);
  runestrcat(buf, bc);
  EXPECT_EQ(runestrlen(buf), 5);
  EXPECT_EQ(runestrcmp(buf, abc), 1);
  EXPECT_EQ(runestrcmp(abc, buf), -1);
  EXPECT_EQ(runestrncmp(buf, abc, 3), 0);
  EXPECT_EQ(runestrchr(buf, 'c'), buf + 2);
  EXPECT_EQ(runestrrchr(buf, 'c'), buf + 4);
  EXPECT_EQ(runestrchr(buf, 0), buf + 5);
  EXPECT_EQ(runestrchr(buf, 'z'), nullptr);
  EXPECT_EQ(runestrstr(buf, bc), buf + 1);
  EXPECT_EQ(runestrstr(buf, empty), buf);
  const Rune cb[] = {'c', 'b', 0};
  EXPECT_EQ(runestrstr(buf, cb), buf + 2);
  const Rune cc[] = {'c', 'c', 0};
  EXPECT_EQ(runestrstr(buf, cc), nullptr);

  // The nines are markers: the copy must pad with zeros up to 5 runes and leave the sixth alone.
  Rune n[6] = {9, 9, 9, 9, 9, 9};
  runestrncpy(n, bc, 5);
  const Rune padded[6] = {'b', 'c', 0, 0, 0, 9};
  EXPECT_TRUE(std::equal(n, n + 6, padded));
  runestrcpy(n, abc);
  runestrncat(n, bc, 1);
  const Rune cat1[] = {'a', 'b', 'c', 'b', 0};
  EXPECT_EQ(runestrcmp(n, cat1), 0);
  runestrcpy(n, bc);
  runestrncat(n, abc, 2);
  const Rune cat2[] = {'b', 'c', 'a', 'b', 0};
  EXPECT_EQ(runestrcmp(n, cat2), 0);
  runestrncat(n, abc, 0);
  EXPECT_EQ(runestrcmp(n, cat2), 0);

  Rune small[3];
  // The result is one past the terminator when everything fits, but points at the terminator when
  // the copy is cut.
  EXPECT_EQ(runestrecpy(small, small + 3, bc), small + 3);  // terminator fit
  EXPECT_EQ(runestrecpy(small, small + 3, abc), small + 2);  // cut
  EXPECT_EQ(runestrcmp(small, (const Rune[]){'a', 'b', 0}), 0);
  EXPECT_EQ(runestrecpy(small, small, abc), small);

  Rune* copy = runestrdup(abc);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(runestrcmp(copy, abc), 0);
  std::free(copy);
}

TEST(RuneTest, ClassificationExamples) {
  EXPECT_EQ(toupperrune(0xB5), 0x39C);
  EXPECT_EQ(toupperrune(0x131), 'I');
  EXPECT_EQ(toupperrune('a'), 'A');
  EXPECT_EQ(toupperrune('A'), 'A');
  EXPECT_EQ(tolowerrune(0x130), 'i');
  EXPECT_EQ(totitlerune(0x1C6), 0x1C5);
  EXPECT_EQ(totitlerune(0x1C4), 0x1C5);
  EXPECT_TRUE(isupperrune(0x1F88));
  EXPECT_FALSE(isupperrune(0x1C5));
  EXPECT_TRUE(istitlerune(0x1C5));
  EXPECT_TRUE(istitlerune('A'));
  EXPECT_FALSE(istitlerune(0x1C4));
  // U+0130 lowers to i, whose title form is I, so the way back does not reach U+0130.
  EXPECT_FALSE(istitlerune(0x130));
  EXPECT_TRUE(isspacerune(0xFEFF));
  EXPECT_FALSE(isspacerune(0x180E));
  EXPECT_TRUE(isspacerune(0x2028));
  EXPECT_TRUE(isideographicrune(0x9FBB));
  EXPECT_FALSE(isideographicrune(0x9FBC));
  EXPECT_TRUE(isdigitrune(0x0663));
  EXPECT_TRUE(isalpharune(0x4E00));
  EXPECT_FALSE(isalpharune('1'));
  // Younger than Unicode 6.1: Georgian capitals, Cherokee small letters.
  EXPECT_EQ(toupperrune(0x10D0), 0x10D0);
  EXPECT_EQ(tolowerrune(0x13A0), 0x13A0);
  EXPECT_FALSE(isalpharune(0x9FCD));
}

bool InUnicode61(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return (age[0] != 0 || age[1] != 0) && (age[0] < 6 || (age[0] == 6 && age[1] <= 1));
}

// A mapping counts only if both ends are old enough. U+10D0 has a newer capital, so it maps to
// itself.
UChar32 Map61(UChar32 c, UChar32 (*map)(UChar32)) {
  if (!InUnicode61(c)) return c;
  const UChar32 m = map(c);
  return InUnicode61(m) ? m : c;
}

// The packed tables against ICU's data for every code point of Unicode 6.1.
TEST(RuneTest, TablesAgreeWithCharacterData) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const bool old = InUnicode61(c);
    ASSERT_EQ(isdigitrune(c), old && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) << c;
    ASSERT_EQ(isalpharune(c), old && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0) << c;
    // ICU gives these Greek letters the titlecase category without the Uppercase property, but
    // isupperrune accepts them, so they are added by hand.
    const bool greek_title = (c >= 0x1F88 && c <= 0x1F8F) || (c >= 0x1F98 && c <= 0x1F9F) ||
                             (c >= 0x1FA8 && c <= 0x1FAF) || c == 0x1FBC ||
                             c == 0x1FCC || c == 0x1FFC;
    ASSERT_EQ(isupperrune(c),
              greek_title || (old && u_hasBinaryProperty(c, UCHAR_UPPERCASE)))
        << c;
    ASSERT_EQ(islowerrune(c), old && u_hasBinaryProperty(c, UCHAR_LOWERCASE)) << c;
    const UChar32 lower = Map61(c, u_tolower);
    // A title rune must change when lowered and come back when titled: U+01C4 lowers to U+01C6,
    // which titles to U+01C5, so U+01C4 fails.
    ASSERT_EQ(istitlerune(c), lower != c && Map61(lower, u_totitle) == c) << c;
    ASSERT_EQ(toupperrune(c), Map61(c, u_toupper)) << c;
    ASSERT_EQ(tolowerrune(c), lower) << c;
    ASSERT_EQ(totitlerune(c), Map61(c, u_totitle)) << c;
  }
  EXPECT_EQ(toupperrune(-5), -5);
}

}  // namespace
