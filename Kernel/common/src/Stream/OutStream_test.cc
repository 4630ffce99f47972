/*
 * Checks the writing layer through ByteOutStream, whose collected bytes are compared with the
 * expected ones: text and binary forms, indentation, errors on refused bytes, wide text and
 * reading back. The tables pair a write, held as a function on esm_OutStream, with the bytes or
 * the message it must give, so a new case is one more row.
 */
#include "Kernel/common/src/Stream/OutStream.h"

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// Copies the value's memory, so the expected binary bytes follow the byte order of the host that
// runs the test, as the written ones do.
template <class T>
std::string raw(T valueA) {
  return std::string(reinterpret_cast<const char*>(&valueA), sizeof(T));
}

TEST(OutStreamTest, TextAndBinaryForms) {
  struct Case {
    const char* what;
    std::function<void(esm_OutStream&)> write;
    std::string text;
    std::string binary;
  };
  // Strings with a zero byte are built with an explicit length, because construction from a plain
  // literal would stop at the zero and expect too few bytes. The two long rows expect the 32-bit
  // form, also where long has 64 bits.
  const Case cases[] = {
      {"uint64 max", [](esm_OutStream& o) { o.write(uint64(~0ull)); },
       "18446744073709551615", raw(uint64(~0ull))},
      {"1e20", [](esm_OutStream& o) { o.write(1e20); }, "1e+20", raw(1e20)},
      {"123456789.0", [](esm_OutStream& o) { o.write(123456789.0); },
       "1.23457e+08", raw(123456789.0)},
      {"0.1", [](esm_OutStream& o) { o.write(0.1); }, "0.1", raw(0.1)},
      {"float", [](esm_OutStream& o) { o.write(3.14159265f); }, "3.14159",
       raw(3.14159265f)},
      {"true", [](esm_OutStream& o) { o.write(true); }, "true",
       std::string("\x01", 1)},
      {"false", [](esm_OutStream& o) { o.write(false); }, "false",
       std::string("\0", 1)},
      {"char", [](esm_OutStream& o) { o.write('A'); }, "A", "A"},
      {"uint8", [](esm_OutStream& o) { o.write(uint8(65)); }, "65", "A"},
      {"int8", [](esm_OutStream& o) { o.write(int8(-5)); }, "-5", "\xfb"},
      {"int16", [](esm_OutStream& o) { o.write(int16(-3)); }, "-3",
       raw(int16(-3))},
      {"uint16", [](esm_OutStream& o) { o.write(uint16(65535)); }, "65535",
       raw(uint16(65535))},
      {"int32", [](esm_OutStream& o) { o.write(int32(-2147483647 - 1)); },
       "-2147483648", raw(int32(-2147483647 - 1))},
      {"long", [](esm_OutStream& o) { o.write(-2l); }, "-2", raw(int32(-2))},
      {"unsigned long", [](esm_OutStream& o) { o.write(7ul); }, "7",
       raw(uint32(7))},
      {"int64", [](esm_OutStream& o) { o.write(-(int64(1) << 40)); },
       "-1099511627776", raw(-(int64(1) << 40))},
      {"hex32", [](esm_OutStream& o) { o.writeHex(255u); }, "0XFF",
       raw(255u)},
      {"hex64", [](esm_OutStream& o) { o.writeHex(uint64(1)); },
       "0X0000000000000001", raw(uint64(1))},
      {"hex64 high", [](esm_OutStream& o) { o.writeHex(0xABCull << 32); },
       "0X00000ABC00000000", raw(0xABCull << 32)},
      {"string", [](esm_OutStream& o) { o.write("ab"); }, "ab", "ab"},
      {"empty string", [](esm_OutStream& o) { o.write(""); }, "", ""},
      {"ends", [](esm_OutStream& o) { o.write("ab") << esm_ends; },
       std::string("ab\0", 3), std::string("ab\0", 3)},
  };
  for (const Case& c : cases) {
    ByteOutStream text(esm_IO_ASCII), binary(esm_IO_BINARY);
    c.write(text);
    c.write(binary);
    EXPECT_EQ(text.bytes(), c.text) << c.what;
    EXPECT_EQ(binary.bytes(), c.binary) << c.what;
  }
}

TEST(OutStreamTest, IndentationIsWrittenLazilyPerLine) {
  ByteOutStream out;
  out << esm_ind << esm_ind;
  out.write("a\n\nb");
  EXPECT_EQ(out.bytes(), "\t\ta\n\n\t\tb");

  ByteOutStream under;
  // The depth goes to -1, which writes no TABs; two levels up make it 1, hence one TAB before y,
  // and one level down makes it 0 before the 5. The three esm_endl calls account for the three
  // syncs.
  under << esm_uind;
  under.write("x") << esm_endl;
  under << esm_ind << esm_ind;
  under.write("y") << esm_endl;
  under << esm_uind;
  under.write(int32(5)) << esm_endl;
  EXPECT_EQ(under.bytes(), "x\n\ty\n5\n");
  EXPECT_EQ(under.syncs(), 3);

  // The newline would start an indented line in text kind; in binary kind put() passes both bytes
  // on unchanged.
  ByteOutStream binary(esm_IO_BINARY);
  binary << esm_ind;
  binary.write("\na");
  EXPECT_EQ(binary.bytes(), "\na");
}

TEST(OutStreamTest, RefusedBytesThrowTheWritersMessage) {
  struct Case {
    esm_IOType kind;
    std::function<void(esm_OutStream&)> write;
    const char* message;
  };
  const Case cases[] = {
      {esm_IO_BINARY, [](esm_OutStream& o) { o.write(int32(1)); },
       "ert_Error void esm_OutStream::write( int32 int32A ): could not write "
       "binary value"},
      {esm_IO_BINARY, [](esm_OutStream& o) { o.write(2.0); },
       "ert_Error void esm_OutStream::write( double doubleA ): could not "
       "write binary value"},
      {esm_IO_BINARY, [](esm_OutStream& o) { o.writeHex(uint64(2)); },
       "ert_Error void esm_OutStream::writeHex( uint64 uint64A ): could not "
       "write binary value"},
      {esm_IO_ASCII, [](esm_OutStream& o) { o.write("abcd"); },
       "ert_Error void esm_OutStream::write( const char* stringA ): could "
       "not write string 'abcd'"},
      {esm_IO_ASCII, [](esm_OutStream& o) { o.write(12345); },
       "ert_Error void esm_OutStream::write( const char* stringA ): could "
       "not write string '12345'"},
  };
  for (const Case& c : cases) {
    // Room for two bytes cuts each value in the middle. Binary forms name their own overload,
    // since writeBinary() throws the message it was given; a text number fails inside write(const
    // char*), so 12345 reports the string message with its digits.
    ByteOutStream out(c.kind, 2);
    EXPECT_EQ(errorText([&] { c.write(out); }), c.message);
  }
  ByteOutStream full(esm_IO_BINARY, 0);
  EXPECT_THROW(full.write(true), ert_Error);
}

TEST(OutStreamTest, WideTextNeedsTheLocaleKind) {
  ByteOutStream out;
  // A new stream has the kind ert_MBCS_RESERVED, for which the conversion is expected to throw.
  // Nothing may be written before that, since the comparison below allows the word only once.
  EXPECT_THROW(out.write(L"wide"), ert_NotImplementedError);
  out.mbcsType(ert_MBCS_LOCALE);
  out.write(L"wide");
  EXPECT_EQ(out.bytes(), "wide");
}

TEST(OutStreamTest, WrittenValuesReadBack) {
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    // Typed writes add no separator, so without the blank -17 and the next number would run
    // together as -1718446744073709551615. In binary the empty string writes no bytes and the
    // values lie back to back.
    const char* separator = kind == esm_IO_ASCII ? " " : "";
    out.write(int32(-17)).write(separator);
    out.write(uint64(18446744073709551615ull)).write(separator);
    out.write(int16(-300)).write(separator);
    out.write(true).write(separator);
    out.write(0.5).write(separator);
    out.writeHex(0xBEEFu).write(separator);
    out.write(-9l).write(separator);
    out.write(int8(-8)).write(separator);

    ByteInStream in(out.bytes(), kind);
    int32 a = 0;
    uint64 b = 0;
    int16 c = 0;
    bool d = false;
    double e = 0;
    uint32 f = 0;
    long g = 0;
    int8 h = 0;
    // The binary bytes carry no type marks, so the reads must follow the order and types of the
    // writes.
    in.read(a).read(b).read(c).read(d).read(e).read(f).read(g).read(h);
    EXPECT_EQ(a, -17);
    EXPECT_EQ(b, 18446744073709551615ull);
    EXPECT_EQ(c, -300);
    EXPECT_TRUE(d);
    EXPECT_EQ(e, 0.5);
    EXPECT_EQ(f, 0xBEEFu);
    EXPECT_EQ(g, -9);
    EXPECT_EQ(h, -8);
  }
}

}  // namespace
