/*
 * Checks the memory streams at byte level: input over a caller's array, and output either into
 * blocks of its own or into a fixed block of the caller's. The output tests write known bytes and
 * then compare size, block layout and contents, which pins the block size of 4096 and the merging
 * done by memPtr(). Use of closed streams and writing past the end must throw.
 */
#include <cstring>
#include <string>

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::patternBytes;

TEST(InMemStreamTest, ReadsTheCallersBlock) {
  const char block[3] = {'a', 'b', 'c'};
  esm_InMemStream in(block, 3, esm_IO_BINARY);
  EXPECT_EQ(in._get(), 'a');
  EXPECT_EQ(in._get(), 'b');
  EXPECT_EQ(in._get(), 'c');
  // Reading past the end yields 0 and sets the end state instead of throwing; the seek below makes
  // the stream readable again.
  EXPECT_EQ(in._get(), 0);
  EXPECT_TRUE(in._eof());
  in.seekg(1, 0);
  char buffer[10];
  EXPECT_EQ(in._read(buffer, 10), 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  // Position 3 - 10 is negative and is held at 0, but a position past the end is kept: 3 + 5 = 8,
  // where a read returns no bytes.
  EXPECT_EQ(in.seekg(-10, 1), 0);
  EXPECT_EQ(in.seekg(5, 2), 8);
  EXPECT_EQ(in._read(buffer, 10), 0);

  // Recognition from the first bytes: 0 and the kind byte.
  const char binary[4] = {0, 3, 7, 7};
  esm_InMemStream detected(binary, 4, esm_IO_DETECT);
  EXPECT_EQ(detected.ioType(), esm_IO_BINARY);
  // Detection must leave the bytes it looked at unread.
  EXPECT_EQ(detected.tellg(), 0);

  esm_InMemStream closed;
  EXPECT_FALSE(closed.open());
  // On a closed stream a block read returns 0, while the single-byte calls below throw.
  EXPECT_EQ(closed._read(buffer, 10), 0);
  struct Case {
    const char* text;
    bool get;
  } cases[] = {
      {"ert_Error uint8 esm_InMemStream::_get(): stream is closed", true},
      {"ert_Error uint8 esm_InMemStream::_peek(): stream is closed", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { c.get ? closed._get() : closed._peek(); }),
              c.text);
  }
  EXPECT_EQ(errorText([&] { closed.open(nullptr, 3, esm_IO_BINARY); }),
            "ert_Error bool esm_InMemStream::open( const void* blockA, "
            "int64 sizeA, esm_IOType ioTypeA  ): blockA is NULL");
}

TEST(OutMemStreamTest, OwnMemoryGrowsInBlocksAndCompacts) {
  esm_OutMemStream out(esm_IO_BINARY);
  EXPECT_EQ(out.blocks(), 0);
  std::string bytes = patternBytes(5000);
  for (int i = 0; i < 1000; ++i) out._put(static_cast<uint8>(bytes[i]));
  // The block already holds 1000 bytes, so this write is split: 3096 bytes fill it and 904 go into
  // a second one.
  out._write(bytes.data() + 1000, 4000);
  EXPECT_EQ(out.size(), 5000);
  EXPECT_EQ(out.blocks(), 2);
  EXPECT_EQ(out.blockSize(0), 4096);
  EXPECT_EQ(out.blockSize(1), 4096);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.blockPtr(1)), 904),
            bytes.substr(4096));

  unsigned char copy[10000];
  EXPECT_EQ(out.getData(copy, 10000), 5000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 5000), bytes);
  EXPECT_EQ(out.getData(copy, 10), 10);

  const unsigned char* all = out.memPtr();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all), 5000), bytes);
  EXPECT_EQ(out.blocks(), 1);
  // A single block reports the bytes written, not its capacity, which is now 8192.
  EXPECT_EQ(out.blockSize(0), 5000);

  // Writing goes on in the spare room of the compacted block, then in new
  // blocks.
  std::string more = patternBytes(4000);
  // The merged block has 8192 - 5000 = 3192 bytes spare, so 808 bytes spill into a new block.
  out._write(more.data(), 4000);
  EXPECT_EQ(out.size(), 9000);
  EXPECT_EQ(out.blocks(), 2);
  EXPECT_EQ(out.blockSize(0), 8192);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.memPtr()), 9000),
            bytes + more);
  EXPECT_EQ(out.tellp(), 9000);
  EXPECT_THROW(out.seekp(0, 0), ert_NotImplementedError);

  out.close();
  EXPECT_FALSE(out.open());
  EXPECT_EQ(errorText([&] { out._put('x'); }),
            "ert_Error bool esm_OutMemStream::_put( uint8 byteA ): "
            "stream is closed");
}

TEST(OutMemStreamTest, CallersBlockIsNeverOverrun) {
  char block[12];
  std::memset(block, '.', sizeof(block));
  // Two bytes on either side of the eight handed over act as guards that show any overrun.
  esm_OutMemStream out(block + 2, 8, esm_IO_BINARY);
  try {
    out._write("0123456789A", 11);
    ADD_FAILURE() << "no error";
  } catch (const esm_BoundsError& e) {
    EXPECT_STREQ(e.text(),
                 "esm_BoundsError int64 esm_OutMemStream::_write( const void* "
                 "bufA, int64 sizeA ): attempt to write beyond end of stream");
  }
  // The eight bytes that fit are stored before the error is thrown.
  EXPECT_EQ(out.size(), 8);
  EXPECT_EQ(std::string(block, 12), "..01234567..");
  EXPECT_THROW(out._put('x'), esm_BoundsError);
  EXPECT_EQ(std::string(block, 12), "..01234567..");
  EXPECT_EQ(out.blocks(), 1);
  EXPECT_EQ(out.blockSize(0), 8);

  // Typed text writes through the writing layer hit the same end.
  esm_OutMemStream text(block, 4, esm_IO_ASCII);
  EXPECT_THROW(text.write("too long"), ert_Error);
  // Only "too " fits into the four bytes; the rest is left from the earlier writes.
  EXPECT_EQ(std::string(block, 12), "too 234567..");

  EXPECT_THROW(esm_OutMemStream(nullptr, 5, esm_IO_BINARY), ert_Error);
  // A null block is accepted only with size 0, and the stream then counts as closed.
  esm_OutMemStream none(nullptr, 0, esm_IO_BINARY);
  EXPECT_FALSE(none.open());
}

}  // namespace
