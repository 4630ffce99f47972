/*
 * Exercises the cord helpers mostly on cords built from external fragments, so that escapes,
 * needles and comparisons have to cross fragment boundaries instead of meeting flat text.
 * Fragments builds those inputs, and Offset turns a returned iterator into a number that can be
 * compared. Where sharing or moving matters, the tests compare data pointers as well as contents,
 * since a copy would have equal text at another address.
 */
#include "strings/cord_util.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Every piece stays a fragment of its own (external memory).
absl::Cord Fragments(const std::vector<std::string>& pieces) {
  absl::Cord cord;
  for (const std::string& piece : pieces) {
    auto* copy = new std::string(piece);
    // The cord refers to the heap string's bytes without copying them, so the string has to live
    // until the releaser deletes it, once no cord shares the fragment any more.
    cord.Append(absl::MakeCordFromExternal(*copy, [copy] { delete copy; }));
  }
  return cord;
}

TEST(CordUtilTest, EscapeUnescapeHex) {
  const absl::Cord cord = Fragments({"plain text part one", "tab\there", "\x01\xFF"});
  EXPECT_EQ(std::string(CordCEscape(cord)), "plain text part onetab\\there\\001\\377");
  EXPECT_EQ(CordCEscapeString(cord), "plain text part onetab\\there\\001\\377");
  EXPECT_EQ(CordToHexString(Fragments({"\x01", "\xAB"})), "01ab");
  EXPECT_EQ(std::string(CordToHex(Fragments({"\x01", "\xAB"}))), "01ab");

  absl::Cord out;
  // An escape split between fragments ("\x" takes every hex digit that
  // follows, as when the text is flat).
  EXPECT_TRUE(CordCUnescape(Fragments({"a\\x4", "1!"}), &out));
  EXPECT_EQ(std::string(out), "aA!");
  std::string s;
  EXPECT_TRUE(CordCUnescapeString(Fragments({"a\\x4", "1!"}), &s));
  EXPECT_EQ(s, "aA!");
  EXPECT_FALSE(CordCUnescapeString(Fragments({"a\\x4", "1b"}), &s));  // 0x41b
  EXPECT_FALSE(CordCUnescape(Fragments({"a\\"}), &out));
  // The backslash ends the first fragment and its n begins the second, so the pair becomes one
  // newline; the tab escape lies whole in the third.
  EXPECT_TRUE(CordCUnescape(Fragments({"x\\", "ny", "\\t"}), &out));
  EXPECT_EQ(std::string(out), "x\ny\t");
  // Unchanged fragments are shared, not copied.
  const std::string big(600, 'q');
  const absl::Cord shared = Fragments({big});
  EXPECT_TRUE(CordCUnescape(shared, &out));
  EXPECT_EQ(*out.chunk_begin(), *shared.chunk_begin());
  EXPECT_EQ((*out.chunk_begin()).data(), (*shared.chunk_begin()).data());
}

// Offset of a char iterator: the bytes from it to the end.
int Offset(const absl::Cord& c, absl::Cord::CharIterator it) {
  int rest = 0;
  for (; it != c.char_end(); ++it) ++rest;
  return static_cast<int>(c.size()) - rest;
}

TEST(CordUtilTest, FindCompareTruncate) {
  const absl::Cord hello = Fragments({"hel", "lo"});
  auto it = CordFind(hello, "lo");
  EXPECT_EQ(Offset(hello, it), 3);
  EXPECT_EQ(Offset(hello, CordFind(hello, "llo")), 2);
  EXPECT_TRUE(CordFind(hello, "lol") == hello.char_end());
  const absl::Cord spread = Fragments({"ab", "c", "d", "abcde"});
  // The text is abcdabcde: the match begun at 0 fails at its fifth byte, and the search has to
  // start again to find the needle at 4.
  EXPECT_EQ(Offset(spread, CordFind(spread, "abcde")), 4);
  EXPECT_EQ(Offset(spread, CordFind(spread, "bcd")), 1);
  EXPECT_EQ(CordFind(hello, 'l'), 2u);
  EXPECT_EQ(CordFind(hello, 'z'), absl::string_view::npos);

  const absl::Cord abc = Fragments({"a", "bc"});
  EXPECT_EQ(CordCompare(abc, "abcd"), -1);
  EXPECT_GT(CordCompare(abc, "abb"), 0);
  EXPECT_EQ(CordCompare(abc, "abc"), 0);
  EXPECT_GT(CordCompare(abc, "ab"), 0);  // the longer text orders after
  EXPECT_TRUE(CordEquals(abc, "abc"));
  EXPECT_FALSE(CordEquals(abc, "ab"));

  const absl::Cord hundred(std::string(100, 'x'));
  EXPECT_EQ(std::string(TruncateIfLong(hundred, 10)), std::string(10, 'x') + "...(length 100)");
  EXPECT_EQ(std::string(TruncateIfLong(hundred, 100)), std::string(100, 'x'));
}

TEST(CordUtilTest, EditAndSuccessors) {
  std::string long_text(40, 'w');
  // Taken before the move; 40 bytes exceed the 15-byte copy limit, so the cord must hold this same
  // buffer.
  const char* data = long_text.data();
  absl::Cord moved = CordFromStringDestructive(&long_text);
  EXPECT_TRUE(long_text.empty());
  EXPECT_EQ((*moved.chunk_begin()).data(), data);
  std::string short_text = "tiny";
  EXPECT_EQ(std::string(CordFromStringDestructive(&short_text)), "tiny");
  EXPECT_TRUE(short_text.empty());

  absl::Cord c = Fragments({"abc", "def"});
  CordResize(&c, 4, '-');
  EXPECT_EQ(std::string(c), "abcd");
  CordResize(&c, 7, '-');
  EXPECT_EQ(std::string(c), "abcd---");
  CordSetByte(&c, 1, 'B');
  EXPECT_EQ(std::string(c), "aBcd---");

  // A trailing 0xFF cannot be raised, so both are dropped and a becomes b; with nothing but 0xFF
  // bytes there is no successor.
  EXPECT_EQ(std::string(CordPrefixSuccessor(absl::Cord("a\xFF\xFF"))), "b");
  EXPECT_EQ(std::string(CordPrefixSuccessor(absl::Cord("\xFF\xFF"))), "");
  EXPECT_EQ(std::string(CordPrefixSuccessor(absl::Cord())), "");
  EXPECT_EQ(std::string(CordImmediateSuccessor(absl::Cord("ab"))), std::string("ab\0", 3));

  FlattenedCord flat(Fragments({"one ", "two"}));
  EXPECT_EQ(flat.view(), "one two");
  // Named rather than temporary, because the view may point into this cord's own bytes.
  const absl::Cord single("single");
  flat.Init(single);
  EXPECT_EQ(flat.view(), "single");
}

}  // namespace
