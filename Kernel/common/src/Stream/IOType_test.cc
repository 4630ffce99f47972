/*
 * Checks the extension table, the recognition of a stream's kind when it is opened with
 * esm_IO_DETECT, and the byte reversal. Detection runs on in-memory streams, once with block
 * look-ahead and once with that look-ahead switched off. Each detection check also compares the
 * unread rest with the full input, so recognising a kind must not consume anything.
 */
#include "Kernel/common/src/Stream/IOType.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;

// Covers each extension in the table. Of the misses, "" and "tiffxx" fail on length, while "txt"
// and "bin" pass the length test and fail the lookup.
TEST(IOTypeTest, ExtensionsMapToImageKindsInAnyCase) {
  struct Case {
    const char* extension;
    bool hit;
    esm_IOType kind;
  };
  const Case cases[] = {
      {"BMP", true, esm_IO_BMP},   {"Tiff", true, esm_IO_TIFF},
      {"JPEG", true, esm_IO_JPEG}, {"ico", true, esm_IO_BMP},
      {"tif", true, esm_IO_TIFF},  {"pgm", true, esm_IO_PGM},
      {"PpM", true, esm_IO_PPM},   {"pnm", true, esm_IO_PNM},
      {"png", true, esm_IO_PNG},   {"tga", true, esm_IO_TGA},
      {"gif", true, esm_IO_GIF},   {"pcx", true, esm_IO_PCX},
      {"jpg", true, esm_IO_JPEG},  {"", false, esm_IO_ASCII},
      {"tiffxx", false, esm_IO_ASCII}, {"txt", false, esm_IO_ASCII},
      {"bin", false, esm_IO_ASCII},
  };
  for (const Case& c : cases) {
    // Starts as a kind that no extension yields, so a miss also shows that the argument was left
    // alone.
    esm_IOType kind = esm_IO_ASCII;
    EXPECT_EQ(esm_ioTypeFromExtension(ert_String(c.extension), kind), c.hit)
        << c.extension;
    EXPECT_EQ(kind, c.kind) << c.extension;
  }
}

TEST(IOTypeTest, DetectionFromNameAndFirstBytesLeavesTheStreamUnchanged) {
  struct Case {
    std::string bytes;
    const char* file;
    esm_IOType kind;
    // Expected for input whose first byte is itself a small kind number: 1, 2 and 3 give
    // esm_IO_BINARY, BINARY2 and BINARY3. In the newer form a zero byte comes first and the second
    // byte is the enum value, so 4 gives esm_IO_BINARY2.
    bool legacy;
  };
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  const std::string bmpHeader = std::string("BM\x36\x04\x01\x00\x00\x00", 8);
  const Case cases[] = {
      {std::string("\0\3abc", 5), "scan.pgm", esm_IO_PGM, false},
      {std::string("\0\3abc", 5), "model.dat", esm_IO_BINARY, false},
      {std::string("\0\4", 2), nullptr, esm_IO_BINARY2, false},
      {std::string("\2xyz", 4), nullptr, esm_IO_BINARY2, true},
      {std::string("\1", 1), nullptr, esm_IO_BINARY, true},
      {std::string("\3", 1), nullptr, esm_IO_BINARY3, true},
      {std::string("II*\0\x08\0\0\0", 8), "x.raw", esm_IO_TIFF, false},
      {std::string("MM\0*\0\0\0\x08", 8), nullptr, esm_IO_TIFF, false},
      {bmpHeader, nullptr, esm_IO_BMP, false},
      {"BMP file", nullptr, esm_IO_ASCII, false},  // offset 6 is not 0
      {"", nullptr, esm_IO_ASCII, false},
      {"", "empty", esm_IO_ASCII, false},
      {"ebs_IntArr 1.00", nullptr, esm_IO_ASCII, false},
      {"IIx", nullptr, esm_IO_ASCII, false},
      {"MM", nullptr, esm_IO_ASCII, false},
      {"B", nullptr, esm_IO_ASCII, false},
      // A signature cut short by the end of the data is no signature.
      {"II*", nullptr, esm_IO_ASCII, false},
      {std::string("BM\0\0\0", 5), nullptr, esm_IO_ASCII, false},
      // A binary header whose kind byte names no kind is plain binary.
      {std::string("\0\xC8", 2), nullptr, esm_IO_BINARY, false},
      {std::string("\0", 1), nullptr, esm_IO_BINARY, false},
      {std::string("\0\1", 2), nullptr, esm_IO_BINARY, false},
  };
  for (const Case& c : cases) {
    ByteInStream in(c.bytes, esm_IO_DETECT, c.file);
    EXPECT_EQ(in.ioType(), c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.legacyBinary(), c.legacy) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.rest(), c.bytes);
    EXPECT_EQ(in.lineCount(), 0);
  }
}

// A stream without block look-ahead still recognises a BMP signature.
class NoBlockPeekStream : public ByteInStream {
 public:
  using ByteInStream::ByteInStream;
  using ByteInStream::_peek;
  // Bypasses the block look-ahead of ByteInStream in favour of the base version, which throws
  // ert_NotImplementedError.
  int64 _peek(void* bufA, int64 sizeA) override {
    return esm_InStream::_peek(bufA, sizeA);
  }
  void reopen() { esm_InStream::open(esm_IO_DETECT); }
};

TEST(IOTypeTest, DetectionWithoutBlockLookAhead) {
  const std::string bytes("BM\x36\x04\x01\x00\x00\x00", 8);
  // Opened as text and detected later by reopen(): while the base constructor runs, virtual calls
  // do not yet reach this class's _peek, so detection there would not test the override.
  NoBlockPeekStream in(bytes, esm_IO_ASCII);
  uint8 buffer[4];
  // Confirms that block look-ahead really is unavailable before detection is tried without it.
  EXPECT_THROW(in.peek(buffer, 1, 4), ert_NotImplementedError);
  in.reopen();
  EXPECT_EQ(in.ioType(), esm_IO_BMP);
  EXPECT_EQ(in.rest(), bytes);
}

TEST(IOTypeTest, ReverseBytesPerElement) {
  unsigned char data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  esm_reverseBytes(data, 4, 3);
  const unsigned char reversed[12] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9};
  // Compared as strings because comparing the arrays directly would compare addresses.
  EXPECT_EQ(std::string(data, data + 12), std::string(reversed, reversed + 12));
  esm_reverseBytes(data, 1, 12);
  EXPECT_EQ(std::string(data, data + 12), std::string(reversed, reversed + 12));
}

}  // namespace
