/*
 * Exercises the text and binary readers of esm_InStream over in-memory byte strings. The tests
 * build a ByteInStream from literal bytes, read from it, and compare the value as well as what
 * rest() reports as unread, since a scanner that takes one character too many would spoil the next
 * read. Tables of cases cover numbers, booleans and error messages. The last test feeds
 * pseudo-random bytes to the readers and checks only the position and the type of error.
 */
#include "Kernel/common/src/Stream/InStream.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;

// Hides the type read behind one signature, so a single table can mix readers. The type of the
// local value selects the read overload, and the result is widened to long double for comparison.
template <class T>
std::function<long double(esm_InStream&)> reader() {
  return [](esm_InStream& inA) {
    // Starting from zero lets the "abc" row expect 0 whether the scanner stores zero or leaves its
    // target alone.
    T value{};
    inA.read(value);
    return static_cast<long double>(value);
  };
}

TEST(InStreamTest, TextNumberScanner) {
  struct Case {
    std::string text;
    std::function<long double(esm_InStream&)> read;
    long double expected;
    std::string rest;
  };
  // The rows for "-7" pin different sign handling: uint32 consumes the minus and stops, giving 0
  // with "7" left, while unsigned long wraps modulo 2^32 to 4294967296 - 7 = 4294967289. Values
  // too large for the target lose their high bits: 300 - 256 = 44 for uint8, and 4294967297 -
  // 4294967296 = 1 for uint32.
  const Case cases[] = {
      {" \t# note\n  -42,", reader<int32>(), -42, ","},
      {"0x1F", reader<int32>(), 31, ""},
      {"0XfF ", reader<uint32>(), 255, " "},
      {"-7", reader<uint32>(), 0, "7"},
      {"-7", reader<unsigned long>(), 4294967289.0L, ""},
      {"-7", reader<long>(), -7, ""},
      {"+12 x", reader<int16>(), 12, " x"},
      {"300", reader<uint8>(), 44, ""},  // cut to 8 bits
      {"-1", reader<int8>(), -1, ""},
      {"4294967297", reader<uint32>(), 1, ""},
      {"18446744073709551615", reader<uint64>(),
       18446744073709551615.0L, ""},
      {"-9223372036854775808", reader<int64>(), -9223372036854775808.0L, ""},
      {"abc", reader<int32>(), 0, "abc"},
      {"0x10", reader<double>(), 16, ""},
      {"-1.25e2", reader<double>(), -125, ""},
      {".5", reader<double>(), 0.5, ""},
      {"3.", reader<double>(), 3, ""},
      {"1e-3]", reader<double>(), 0.001, "]"},
      {"2.5E+1", reader<float>(), 25, ""},
      {"1.23457e+08", reader<double>(), 123457000, ""},
  };
  for (const Case& c : cases) {
    ByteInStream in(c.text);
    long double value = c.read(in);
    // The tolerance is relative, with a floor of 1e-15 so that an expected 0 still has some. For
    // 32-bit integers it is far below 1 and demands the exact value; for 18446744073709551615 it
    // is about 18447.
    long double tolerance = std::fabs(c.expected) * 1e-15L;
    EXPECT_NEAR(value, c.expected, tolerance < 1e-15L ? 1e-15L : tolerance)
        << c.text;
    EXPECT_EQ(in.rest(), c.rest) << c.text;
  }

  // Counting starts at 0 and the newline that ends the comment is the only one skipped, hence 1.
  ByteInStream counted(" \t# note\n  -42,");
  int32 value = 0;
  counted.read(value);
  EXPECT_EQ(counted.lineCount(), 1);
}

TEST(InStreamTest, LongDecimalTextKeepsItsValue) {
  // More digits than a 64-bit integer holds: the value stays right instead
  // of wrapping.
  ByteInStream in("3.14159265358979323846264 123456789012345678901234.5");
  // Doubles near 1.2e23 lie 2^24, about 1.7e7, apart, so the tolerance of 1e9 for the second
  // number allows roughly sixty such steps.
  double pi = 0, large = 0;
  in.read(pi).read(large);
  EXPECT_NEAR(pi, 3.141592653589793, 1e-15);
  EXPECT_NEAR(large, 1.2345678901234568e23, 1e9);

  // Neither exponent fits in 32 bits, so the scanner has to saturate to infinity and zero instead
  // of wrapping to some ordinary exponent. The targets start at 0 and 1, so an untouched one fails
  // the checks.
  ByteInStream huge("1e99999999999999 -1e-99999999999");
  double a = 0, b = 1;
  huge.read(a).read(b);
  EXPECT_TRUE(std::isinf(a));
  EXPECT_EQ(b, 0.0);
}

TEST(InStreamTest, BoolText) {
  struct Case {
    const char* text;
    bool value;
  };
  const Case accepted[] = {{"TRUE", true},   {"true", true}, {"FALSE", false},
                           {"false", false}, {"1", true},    {"0", false},
                           {" # c\n\ttrue", true}};
  for (const Case& c : accepted) {
    ByteInStream in(c.text);
    // Starts as the opposite of the expected value, so a read that stores nothing is noticed.
    bool value = !c.value;
    in >> value;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(in.rest(), "");
  }
  // Mixed case is refused although both "TRUE" and "true" are accepted, and an empty stream is an
  // error rather than false.
  for (const char* text : {"True", "tru", "x", ""}) {
    ByteInStream in(text);
    bool value = false;
    try {
      in.read(value);
      FAIL() << text;
    } catch (const esm_Error& error) {
      EXPECT_STREQ(error.text(),
                   "esm_Error bool esm_InStream::readBoolAscii( bool& boolA "
                   "): could not read boolean from stream");
    }
  }
}

TEST(InStreamTest, LiteralsPutBackWhatDidNotMatch) {
  // The texts differ only in their eleventh and last character, so the longest possible partial
  // match has to be put back.
  ByteInStream lisp("  end_of_lisp");
  EXPECT_FALSE(lisp.take("end_of_list"));
  EXPECT_EQ(lisp.rest(), "end_of_lisp");  // white space stays consumed

  ByteInStream brace("\n{ x");
  // match() leaves the literal itself unread, but the white space before it is gone and its
  // newline stays counted.
  EXPECT_TRUE(brace.match("{"));
  EXPECT_EQ(brace.rest(), "{ x");
  EXPECT_EQ(brace.lineCount(), 1);
  EXPECT_TRUE(brace.take("{ x"));
  EXPECT_EQ(brace.rest(), "");

  // Here the data ends inside the literal, and the two characters that did match must still return
  // to the stream.
  ByteInStream end("en");
  EXPECT_FALSE(end.take("end"));
  EXPECT_EQ(end.rest(), "en");
  EXPECT_TRUE(end.take(nullptr));

  ByteInStream lines("a\nb\nX");
  EXPECT_FALSE(lines.take("a\nb\nc"));
  EXPECT_EQ(lines.rest(), "a\nb\nX");
  EXPECT_EQ(lines.lineCount(), 0);  // newlines put back are uncounted
}

TEST(InStreamTest, CheckReportsTheLineAndTheExpectedLiteral) {
  const std::string text = "# header\n\nwidth = 5\r\nheight = 4\n";
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"model.txt",
       "ert_Error esm_InStream parse error in file 'model.txt', line 3:\n"
       "reading  'width = 5'\nexpected 'height ='\n"},
      {nullptr,
       "ert_Error esm_InStream parse error in line 3:\n"
       "reading  'width = 5'\nexpected 'height ='\n"},
  };
  for (const Case& c : cases) {
    ByteInStream in(text, esm_IO_ASCII, c.file);
    EXPECT_EQ(errorText([&] { in.check("height ="); }), c.message);
  }

  // Both quotes belong to the fragment searched for, so it is found only if the 100 characters are
  // cut to exactly 63.
  ByteInStream longLine(std::string(100, 'q'));
  try {
    longLine.check("w =");
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_NE(std::string(error.text()).find("'" + std::string(63, 'q') + "'"),
              std::string::npos);
  }
}

TEST(InStreamTest, ShortBinaryValueIsAParseError) {
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {nullptr,
       "ert_Error esm_InStream parse error:\nvoid esm_InStream::read( "
       "double& doubleA ): could not read binary value\n"},
      {"a.bin",
       "ert_Error esm_InStream parse error in file 'a.bin':\nvoid "
       "esm_InStream::read( double& doubleA ): could not read binary value\n"},
  };
  for (const Case& c : cases) {
    // Five bytes are too few for the eight of a double. Unlike the text form, the binary message
    // names no line.
    ByteInStream in(std::string(5, '\x7f'), esm_IO_BINARY, c.file);
    double value = 0;
    EXPECT_EQ(errorText([&] { in.read(value); }), c.message);
  }
  ByteInStream empty("", esm_IO_BINARY);
  // Starts at 9, so the 0 expected below must have been stored by the read at the end of the data.
  uint8 byte = 9;
  empty.read(byte);  // one-byte reads never fail
  EXPECT_EQ(byte, 0);
  int16 shortValue = 0;
  EXPECT_THROW(empty.read(shortValue), ert_Error);
}

TEST(InStreamTest, BinaryReadsTakeRawHostOrderBytes) {
  const int32 i32 = -123456;
  const double d = 3.14159265358979;
  const int64 i64 = -5;
  std::string bytes;
  // Copying the objects' own bytes keeps the test independent of the host's byte order.
  bytes.append(reinterpret_cast<const char*>(&i32), 4);
  bytes.append(reinterpret_cast<const char*>(&d), 8);
  // A long takes four bytes in the stream even where the host's long has eight. A reader using the
  // host size would eat half of the int64 that follows, and both values would be wrong.
  bytes.append("\xff\xff\xff\xff", 4);  // a long: 32 bits
  bytes.append(reinterpret_cast<const char*>(&i64), 8);
  bytes.append("\x02", 1);  // bool: any non-zero byte
  ByteInStream in(bytes, esm_IO_BINARY);
  int32 a = 0;
  double b = 0;
  long c = 0;
  unsigned long cu = 0;
  int64 e = 0;
  bool f = false;
  in.read(a).read(b).read(c).read(e).read(f);
  EXPECT_EQ(a, i32);
  EXPECT_EQ(b, d);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(e, i64);
  EXPECT_TRUE(f);
  // The same four bytes that gave -1 as a long must be zero-extended here, not sign-extended.
  ByteInStream ulong(std::string("\xff\xff\xff\xff", 4), esm_IO_BINARY);
  ulong.read(cu);
  EXPECT_EQ(cu, 4294967295ul);
}

TEST(InStreamTest, BufferedTextReadsAndSkipping) {
  ByteInStream in("abc def");
  char buffer[10];
  in.peek(buffer, 10, ' ');
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(in.rest(), "abc def");
  // The size includes the terminating zero, so 3 yields two characters and the "c" is left for the
  // next read.
  in.read(buffer, 3, " ");
  EXPECT_STREQ(buffer, "ab");
  in.read(buffer, 10, ' ');
  EXPECT_STREQ(buffer, "c");
  EXPECT_EQ(in.rest(), " def");
  // No ';' follows, so the read runs to the end of the data.
  in.read(buffer, 10, ';');
  EXPECT_STREQ(buffer, " def");
  buffer[0] = 'z';
  // A size of 0 has no room even for the terminator, so the buffer must stay untouched.
  in.read(buffer, 0, ' ');
  EXPECT_EQ(buffer[0], 'z');

  ByteInStream skip(" \t# one\n# two\r\n  x # tail\ny");
  // esm_spc stops at a comment, whereas esm_cws below also passes comments and line ends.
  skip >> esm_spc;
  EXPECT_EQ(skip.rest(), "# one\n# two\r\n  x # tail\ny");
  skip >> esm_cws;
  EXPECT_EQ(skip.rest(), "x # tail\ny");
  EXPECT_EQ(skip.lineCount(), 2);
  // The string is a set of stop characters: '#' comes before 'y', so it ends the skipping and
  // stays unread.
  skip.removeUntil("#y");
  EXPECT_EQ(skip.rest(), "# tail\ny");
  skip.removeUntil('\n');
  skip >> esm_ws;
  EXPECT_EQ(skip.rest(), "y");
  char c = 0;
  EXPECT_TRUE(skip.get(c));
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(skip.get(c));
}

// A NUL inside the bytes peeked ends the C text early; the peek must still
// put back every byte it read.
TEST(InStreamTest, PeekOverANulByteLeavesTheStreamUnchanged) {
  // The explicit length keeps the bytes after the NUL. The delimiter is at index 5 while the C
  // text is only 2 long, so putting back by text length would lose three bytes.
  const std::string bytes("ab\0cd ef", 8);
  for (bool setForm : {false, true}) {
    ByteInStream in(bytes, esm_IO_BINARY);
    char buffer[10];
    if (setForm) {
      in.peek(buffer, 10, " ;");
    } else {
      in.peek(buffer, 10, ' ');
    }
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(in.rest(), bytes) << setForm;
  }
}

// Arbitrary bytes never make a reader overrun or fail with anything but a
// kernel error, and every read leaves the position inside the data.
TEST(InStreamTest, ScannersSurviveArbitraryBytes) {
  const char alphabet[] = "0123456789xXabcdefABCDEF+-.eE# \t\r\n\"tTrRuUfF\0\1\2";
  // A fixed seed repeats the same bytes and steps on each run, so a failure can be reproduced.
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39, so empty streams are covered too.
    std::string bytes(random() % 40, ' ');
    // The array size minus one leaves out the closing terminator but keeps the NUL written inside
    // the alphabet.
    for (char& c : bytes) c = alphabet[random() % (sizeof(alphabet) - 1)];
    ByteInStream in(bytes, round % 3 == 0 ? esm_IO_BINARY : esm_IO_ASCII);
    for (int step = 0; step < 64 && !in._eof(); ++step) {
      int64 before = in.tellg();
      try {
        switch (random() % 7) {
          case 0: { int32 v; in.read(v); break; }
          case 1: { double v; in.read(v); break; }
          case 2: { bool v; in.read(v); break; }
          case 3: { uint64 v; in.read(v); break; }
          case 4: in.take("true"); break;
          case 5: in.check("x ="); break;
          default: { char buffer[8]; in.read(buffer, 8, "\n"); break; }
        }
      } catch (const ert_Error&) {
      }
      // Checked after refusals as well, because putting back too many characters would move the
      // position below 0.
      ASSERT_LE(in.tellg(), static_cast<int64>(bytes.size()));
      ASSERT_GE(in.tellg(), 0);
      if (in.tellg() == before) in.get();  // make progress past refusals
    }
  }
}

}  // namespace
