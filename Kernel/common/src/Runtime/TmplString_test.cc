/*
 * Checks ert_TmplString by its text, its length and, for growth, its block size. Table-driven
 * tests build a fresh string for each row, while the other tests often edit one string step by
 * step, so their later expectations depend on earlier lines. Several cases pass a string a piece
 * of itself, null, or a position at the very end, where copying and terminator handling matter.
 */
#include "Kernel/common/src/Runtime/TmplString.h"

#include <climits>
#include <string>

#include "gtest/gtest.h"

namespace {

// Copies by length() rather than up to the NUL, so a wrong length fails the comparison even when
// the terminator is in place.
std::string str(const ert_String& s) { return std::string(s.cStr(), s.length()); }

TEST(TmplStringTest, ConstructionAndAssignment) {
  EXPECT_EQ(str(ert_String()), "");
  EXPECT_EQ(str(ert_String(static_cast<const char*>(nullptr))), "");
  // A literal 0 selects the integer constructor and gives its decimal text, not the empty text of
  // a null pointer.
  EXPECT_EQ(str(ert_String(0)), "0");
  // The longest int32 text, 11 characters and the NUL, fits the constructor's 16-character buffer.
  EXPECT_EQ(str(ert_String(INT_MIN)), "-2147483648");
  EXPECT_EQ(str(ert_String('q')), "q");

  ert_String s("abcdef");
  // assign finds the source inside its own block and copies it to a temporary string before
  // resizing.
  s = s.cStr() + 2;  // a text inside the string itself
  EXPECT_EQ(str(s), "cdef");
  s.assign("xyz123", 3);
  EXPECT_EQ(str(s), "xyz");
  s.free();
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.cStr()[0], 0);

  ert_TmplArr<char> bytes(4);
  bytes[0] = 'a'; bytes[1] = 'b'; bytes[2] = 0; bytes[3] = 'c';
  s = bytes;
  EXPECT_EQ(str(s), "ab");
  bytes.size(2, true);
  s = bytes;  // no NUL: up to the end
  EXPECT_EQ(str(s), "ab");
}

TEST(TmplStringTest, AppendingGrowsTheBlockAndKeepsTheTerminator) {
  ert_String s;
  s += 'a';
  EXPECT_EQ(s.sizeE, 32);  // first growth: at least 32 characters
  for (int i = 0; i < 40; ++i) s += 'b';
  // At length 31 one more character needs 32, which leaves no element for the NUL, so the block
  // grows to the larger of 33 and 2 * 32 = 64.
  EXPECT_EQ(s.sizeE, 64);
  EXPECT_EQ(s.length(), 41);
  EXPECT_EQ(s.cStr()[41], 0);

  ert_String t("ab");
  t += t;  // appending the string to itself
  // Appends "bab" to "abab". append copies a source from its own block first, so growing the block
  // cannot invalidate it.
  t += t.cStr() + 1;
  t += static_cast<const char*>(nullptr);
  EXPECT_EQ(str(t), "ababbab");
  EXPECT_EQ(str(t.repeat("-", 3)), "ababbab---");
  EXPECT_EQ(str(t.repeat("-", -1)), "ababbab---");

  EXPECT_EQ(str(ert_String("a") + ert_String("b") + "c" + 'd'), "abcd");
  EXPECT_EQ(str("x" + ert_String("y")), "xy");
  EXPECT_EQ(str('x' + ert_String("z")), "xz");
}

TEST(TmplStringTest, ComparisonIsBytewiseAndUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    bool greater;
  };
  // The "\xE9" row depends on the unsigned comparison: 233 is above the 122 of 'z', whereas a
  // signed char would hold -23.
  const Case cases[] = {
      {"b", "a", true},       {"a", "b", false},  {"ab", "a", true},
      {"a", "ab", false},     {"a", "a", false},  {"\xE9", "z", true},
      {"", "", false},        {"A", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ert_String(c.a) > ert_String(c.b), c.greater)
        << c.a << " > " << c.b;
  }
  EXPECT_TRUE(ert_String("abc") == "abc");
  EXPECT_TRUE(ert_String("abc") != "abC");
  // operator== replaces null by an empty text; ert_equal itself would call null and "" different.
  EXPECT_TRUE(ert_String("") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(ert_String("x") == ert_String("x"));
  EXPECT_TRUE(ert_equal("ab", "ab"));
  EXPECT_FALSE(ert_equal("ab", "abc"));
}

TEST(TmplStringTest, SubStringAndSearch) {
  ert_String s("hello world");
  EXPECT_EQ(str(s.subString(6, 3)), "wor");
  EXPECT_EQ(str(s.subString(6, 100)), "world");
  EXPECT_EQ(str(s.subString(11, 1)), "");
  EXPECT_EQ(str(s.subString(20, 1)), "");
  EXPECT_EQ(str(s.subString(4)), "o world");

  int32 position = -1;
  EXPECT_TRUE(s.contains("o w"));
  EXPECT_TRUE(s.contains("o", position, 5));
  EXPECT_EQ(position, 7);
  EXPECT_FALSE(s.contains("o", position, 8));
  EXPECT_EQ(position, 7);  // unchanged on failure
  // The scan ends at position 5, since 6 + 6 exceeds the length 11, so the partial match at 6 is
  // not tried.
  EXPECT_FALSE(s.contains("worlds"));
}

TEST(TmplStringTest, InsertRemoveAndReplace) {
  ert_String s("abcd");
  s.insert(2, "XY");
  EXPECT_EQ(str(s), "abXYcd");
  s.insert(6, ert_String("!"));
  EXPECT_EQ(str(s), "abXYcd!");
  try {
    // Position 7 would still append. The range check comes before any cutting, so the message
    // shows the text unchanged.
    s.insert(8, "z");
    FAIL();
  } catch (const ert_RangeError& error) {
    EXPECT_STREQ(error.text(),
                 "ert_RangeError ert_TmplString< T >& ert_TmplString< T "
                 ">::insert( int32 positionA, const T* subCStringA ): "
                 "insertion past end of string at position 8;*this: "
                 "'abXYcd!', subString: 'z', length = 7");
  }

  struct RemoveCase {
    int position, count;
    const char* result;
  };
  // Removing 2 at 1 shifts the tail left together with its NUL. A count reaching the end truncates
  // instead, as in {4, 10} and {0, 6}; position 6 equals the length and does nothing.
  const RemoveCase removes[] = {{1, 2, "adef"},    {4, 10, "abcd"},
                                {6, 1, "abcdef"},  {0, 0, "abcdef"},
                                {-1, 2, "abcdef"}, {0, 6, ""}};
  for (const RemoveCase& c : removes) {
    ert_String t("abcdef");
    EXPECT_EQ(str(t.remove(c.position, c.count)), c.result)
        << c.position << "," << c.count;
  }

  struct ReplaceCase {
    const char *text, *from, *to, *result;
  };
  // In "aaa" the match at 0 moves the search to 2, leaving a single "a", hence "ba". An empty
  // search text returns early, as it would match without ever advancing.
  const ReplaceCase replaces[] = {
      {"a.b.c", ".", "..", "a..b..c"},  // inserted text is not searched
      {"aaa", "aa", "b", "ba"},
      {"abc", "x", "y", "abc"},
      {"abab", "ab", "", ""},
      {"abc", "", "z", "abc"},
  };
  for (const ReplaceCase& c : replaces) {
    ert_String t(c.text);
    EXPECT_EQ(str(t.replace(c.from, c.to)), c.result) << c.text;
  }
}

TEST(TmplStringTest, PathProperties) {
  struct Case {
    const char* path;
    const char* pathName;
    const char* lastExt;
    const char* fileName;
    const char* withoutExt;
    bool absolute;
  };
  // For "a.b/c" lastExt looks across the slash and gives "b/c", while removeLastExt stops there
  // and cuts nothing. "1:/x" keeps its root in pathName, which does not require a letter before
  // the colon, but absolutePath does.
  const Case cases[] = {
      {"a/b/c.txt", "a/b", "txt", "c.txt", "a/b/c", false},
      {"D:/x", "D:/", "", "x", "D:/x", true},
      {"plain", "", "", "plain", "plain", false},
      {"a.b/c", "a.b", "b/c", "c", "a.b/c", false},
      {"/x", "", "", "x", "/x", true},
      {"C:x", "C:", "", "x", "C:x", false},
      {"x/y", "x", "", "y", "x/y", false},
      {"d\\e.f.g", "d", "g", "e.f.g", "d\\e.f", false},
      {"1:/x", "1:/", "", "x", "1:/x", false},
  };
  for (const Case& c : cases) {
    ert_String s(c.path);
    EXPECT_EQ(str(s.pathName()), c.pathName) << c.path;
    EXPECT_EQ(str(s.lastExt()), c.lastExt) << c.path;
    EXPECT_EQ(str(s.fileName()), c.fileName) << c.path;
    EXPECT_EQ(s.absolutePath(), c.absolute) << c.path;
    // Comes last because removeLastExt changes s itself.
    EXPECT_EQ(str(s.removeLastExt()), c.withoutExt) << c.path;
  }
  ert_String dos("a\\b\\c");
  EXPECT_EQ(str(dos.correctDirSeparators()), "a/b/c");
}

TEST(TmplStringTest, PrintfKeepsTheWholeText) {
  ert_String s("old");
  s.printf("%s-%i", "n", 42);
  EXPECT_EQ(str(s), "n-42");
  const std::string longText(5000, 'z');
  // 5000 characters exceed the 1024-character stack buffer, so vprintf formats a second time into
  // an array of 5001.
  s.printf("%s", longText.c_str());
  EXPECT_EQ(s.length(), 5000);
  EXPECT_EQ(str(s), longText);
}

TEST(TmplStringTest, NumberConversionsAndCase) {
  // Leading blanks are skipped and the conversion stops at the first character that is not a
  // digit.
  EXPECT_EQ(ert_String("  -17abc").toInt32(), -17);
  EXPECT_EQ(ert_String("abc").toInt32(), 0);
  EXPECT_DOUBLE_EQ(ert_String("2.5e1x").toDouble(), 25.0);
  EXPECT_FLOAT_EQ(ert_String("0.1").toFloat(), 0.1f);
  EXPECT_EQ(ert_String::atof(nullptr), 0.0);
  ert_String s("MiXeD 1\xC4");
  EXPECT_EQ(str(s.lower()), "mixed 1\xC4");
}

TEST(TmplStringTest, WideStrings) {
  ert_TmplString<wchar_t> w(L"wide");
  w += L'!';
  EXPECT_EQ(w.length(), 5);
  EXPECT_TRUE(w == L"wide!");
  EXPECT_TRUE(ert_TmplString<wchar_t>(L"b") > ert_TmplString<wchar_t>(L"a"));
  // The digits are formatted as narrow text and widened one at a time.
  EXPECT_TRUE(ert_TmplString<wchar_t>(12) == L"12");
}

}  // namespace
