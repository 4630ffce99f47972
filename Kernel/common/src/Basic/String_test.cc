/*
 * Checks the byte forms of ebs_String by writing to and reading from streams held in memory. Most
 * cases sit in tables of stored bytes, expected value and expected remainder, so a reader is
 * tested both for what it returns and for where it leaves the stream. Target strings often start
 * as "stale" to prove that a read replaces old content, even when it fails. The last tests cover
 * construction, formatting, named fields and a write that runs out of room.
 */
#include "Kernel/common/src/Basic/String.h"

#include <climits>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

// Built from the length, so a NUL counted inside the string would show up in a comparison instead
// of cutting it short.
std::string str(const ebs_String& s) { return std::string(s.cStr(), s.length()); }

TEST(StringTest, BlocksInTextAndBinaryStreams) {
  struct Case {
    const char* value;
    std::string text;
    std::string binary;
  };
  // Explicit lengths keep the closing NUL in the expected bytes. The third case shows that text
  // form escapes nothing: tab and backslash go out as they are, and 9 characters plus the NUL make
  // 10 bytes.
  const Case cases[] = {
      {"", "\"\"", std::string("\0", 1)},
      {"ab", "\x22\x61\x62\x22", std::string("\x61\x62\x00", 3)},
      {"tab\there\\", "\"tab\there\\\"", std::string("tab\there\\\0", 10)},
  };
  for (const Case& c : cases) {
    ByteOutStream text(esm_IO_ASCII), binary(esm_IO_BINARY);
    ebs_String(c.value).writeBlock(text);
    ebs_String(c.value).writeBlock(binary);
    EXPECT_EQ(text.bytes(), c.text);
    EXPECT_EQ(binary.bytes(), c.binary);

    // The appended "rest" must survive unread, so a block read has to stop right behind the
    // closing quote or the NUL.
    for (const ByteOutStream* written : {&text, &binary}) {
      ByteInStream in(written->bytes() + "rest", written->ioType());
      ebs_String back("stale");
      back.readBlock(in);
      EXPECT_EQ(str(back), c.value);
      EXPECT_EQ(in.rest(), "rest");
    }
  }
}

TEST(StringTest, TextBlockReadingEdgeCases) {
  struct Case {
    std::string stored;
    esm_IOType kind;
    const char* value;
    std::string rest;
  };
  // The end of the stream closes a string in both forms without an error. Blanks and comments
  // before the opening quote are skipped.
  const Case cases[] = {
      {"\"a\"b\" next", esm_IO_ASCII, "a", "b\" next"},  // quote cuts short
      {"\"no end", esm_IO_ASCII, "no end", ""},
      {"no nul", esm_IO_BINARY, "no nul", ""},
      {"  # comment\n \"x y\"", esm_IO_ASCII, "x y", ""},
      {"\"line\nbreak\"", esm_IO_ASCII, "line\nbreak", ""},
  };
  for (const Case& c : cases) {
    ByteInStream in(c.stored, c.kind);
    ebs_String value;
    value.readBlock(in);
    EXPECT_EQ(str(value), c.value) << c.stored;
    EXPECT_EQ(in.rest(), c.rest) << c.stored;
  }

  ByteInStream wrong("\n x\"y\"", esm_IO_ASCII, "names.txt");
  ebs_String value("stale");
  try {
    value.readBlock(wrong);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.text(),
                 "ert_Error esm_InStream parse error in file 'names.txt', "
                 "line 2:\nreading  'x\"y\"'\nexpected '\"'\n");
  }
  EXPECT_EQ(value.length(), 0);

  // A NUL cannot stand in a string (the binary form ends there).
  ByteInStream nul(std::string("\"a\0b\"", 5), esm_IO_ASCII);
  // Set again so that the empty result below comes from this failure, not from the one before.
  value = "stale";
  EXPECT_THROW(value.readBlock(nul), ert_Error);
  EXPECT_EQ(value.length(), 0);
}

// The indent applies inside the quotes too: the newline within the string is followed by a tab.
TEST(StringTest, TextBlockOnAnIndentedLineIndentsItsContinuation) {
  ByteOutStream out;
  out << esm_ind;
  ebs_String("a\nb").writeBlock(out);
  EXPECT_EQ(out.bytes(), "\t\"a\n\tb\"");
}

TEST(StringTest, WordLineAndDelimitedReads) {
  struct Case {
    std::string stored;
    std::function<void(ebs_String&, esm_InStream&)> read;
    const char* value;
    std::string rest;
  };
  auto word = [](ebs_String& s, esm_InStream& in) { s.readWord(in); };
  auto line = [](ebs_String& s, esm_InStream& in) { s.readLine(in); };
  auto raw = [](ebs_String& s, esm_InStream& in) { s.read(in); };
  auto toColon = [](ebs_String& s, esm_InStream& in) { s.read(in, ':'); };
  // A word ends at white space and leaves it unread, though \v does not count as such. A line
  // consumes its newline and drops carriage returns, even in mid-line. A raw read consumes the
  // NUL, while a read up to a separator leaves the separator in the stream.
  const Case cases[] = {
      {"  abc\tdef", word, "abc", "\tdef"},
      {"\n\r x\vy z", word, "x\vy", " z"},
      {"   ", word, "", ""},
      {"ab\r\nnext", line, "ab", "next"},
      {"a\rb\n", line, "ab", ""},
      {"last", line, "last", ""},
      {std::string("ab\0cd", 5), raw, "ab", "cd"},
      {"  key: value", toColon, "key", ": value"},
      {"\nmulti word\n:", toColon, "multi word\n", ":"},
  };
  for (const Case& c : cases) {
    ByteInStream in(c.stored);
    ebs_String value("stale");
    c.read(value, in);
    EXPECT_EQ(str(value), c.value) << testing::PrintToString(c.stored);
    EXPECT_EQ(in.rest(), c.rest) << testing::PrintToString(c.stored);
  }

  ByteOutStream out(esm_IO_BINARY);
  ebs_String("plain").write(out);
  EXPECT_EQ(out.bytes(), "plain");
}

TEST(StringTest, ConstructionAndByteArrays) {
  // A literal 0 picks the integer constructor; the null pointer below needs its cast to reach the
  // text one.
  EXPECT_EQ(str(ebs_String(0)), "0");
  EXPECT_EQ(str(ebs_String(INT_MIN)), "-2147483648");
  EXPECT_EQ(str(ebs_String(static_cast<const char*>(nullptr))), "");

  ert_TmplArr<unsigned char> bytes(4);
  const unsigned char withNul[4] = {0x61, 0x62, 0x00, 0x63};
  for (int i = 0; i < 4; ++i) bytes[i] = withNul[i];
  ebs_String s;
  s = bytes;
  EXPECT_EQ(str(s), "ab");
  // With two bytes left there is no NUL to stop at, so the array size must end the copy.
  bytes.size(2, true);
  s = bytes;
  EXPECT_EQ(str(s), "ab");

  const std::string longText(5000, 'k');
  EXPECT_EQ(str(ebs_sprintf("%s", longText.c_str())), longText);
  EXPECT_EQ(str(ebs_sprintf("%s_%03i", "node", 7)), "node_007");
}

TEST(StringTest, FieldsHoldStringsAsBlocks) {
  ByteOutStream out;
  esm_writeField(out, "name", ebs_String("left eye"));
  EXPECT_EQ(out.bytes(), "name = \"left eye\"\n");
  ByteInStream in(out.bytes());
  ebs_String name;
  esm_readField(in, "name", name);
  EXPECT_EQ(str(name), "left eye");

  ByteOutStream binary(esm_IO_BINARY);
  esm_writeField(binary, "name", ebs_String("x"));
  EXPECT_EQ(binary.bytes(), std::string("x\0", 2));
}

TEST(StringTest, ShortBinaryBlockWriteIsAnError) {
  // The block needs 4 bytes with its NUL, one more than the 3 given here.
  ByteOutStream full(esm_IO_BINARY, 3);
  EXPECT_THROW(ebs_String("abc").writeBlock(full), ert_Error);
}

}  // namespace
