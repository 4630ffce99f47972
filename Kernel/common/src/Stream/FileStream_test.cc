/*
 * Runs the file streams against real files in a temporary directory, a pipe and /dev/full. The
 * reading tests follow the buffer window over known pattern bytes through single reads, blocks,
 * peeks and seeks. The writing tests let a stream go out of scope first and then compare the
 * file's contents on disk. Several errors are compared by their full text, so a changed message or
 * signature in the streams shows up here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/InStreamRef.h"
#include "Kernel/common/src/Stream/OutFStream.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::patternBytes;
using kernel_testing::readFile;
using kernel_testing::TempDir;
using kernel_testing::writeFile;

TEST(InFStreamTest, WindowMovesOverTheFileAndEndsAtItsEnd) {
  TempDir dir;
  std::string bytes = patternBytes(20000);
  writeFile(dir.file("f"), bytes);
  esm_InFStream in(ert_String(dir.file("f").c_str()), esm_IO_BINARY);
  ASSERT_EQ(in.length(), 20000);
  std::string got;
  for (int i = 0; i < 16384; ++i) got += static_cast<char>(in._get());
  EXPECT_EQ(in.windowStart(), 0);
  EXPECT_EQ(in.windowSize(), 16384);
  got += static_cast<char>(in._get());
  // Position 16384 is the first one outside the window [0, 16384). The new window does not start
  // there but at 20000 - 16384 = 3616, so it stays full and ends exactly at the file's end.
  EXPECT_EQ(in.windowStart(), 3616);
  EXPECT_EQ(in.windowSize(), 16384);
  // Stepping back at 16384 stays inside the second window.
  in._putBack(0);
  EXPECT_EQ(in.tellg(), 16384);
  // The 0 handed to _putBack is not stored: the file's own byte comes back. It is not appended to
  // got, which already holds it.
  EXPECT_EQ(in._get(), static_cast<uint8>(bytes[16384]));
  EXPECT_EQ(in.windowStart(), 3616);
  while (!in._eof()) got += static_cast<char>(in._get());
  EXPECT_EQ(got, bytes);
  // Reading at the end yields 0 instead of an error, so only _eof tells the end from a stored zero
  // byte.
  EXPECT_EQ(in._get(), 0);

  // A block read from before the window reloads at the position.
  in.seek(100, 0);
  char block[40000];
  // The request exceeds both the window and the rest of the file, so the count is what remains:
  // 20000 - 100 = 19900.
  EXPECT_EQ(in._read(block, sizeof(block)), 19900);
  EXPECT_EQ(std::string(block, 19900), bytes.substr(100));
}

TEST(InFStreamTest, PeekSeekAndPutBack) {
  TempDir dir;
  std::string bytes = patternBytes(20000);
  writeFile(dir.file("f"), bytes);
  writeFile(dir.file("empty"), "");
  esm_InFStream in(ert_String(dir.file("f").c_str()), esm_IO_BINARY);

  char block[16385];
  // One byte more than the window can hold is refused with an error, not answered with a short
  // count.
  EXPECT_EQ(errorText([&] { in._peek(block, 16385); }),
            "ert_Error int64 esm_InFStream::_peek( void* bufA, int64 "
            "sizeA ): sizeA '16385' is larger than buffer size '16384'");
  // Origin 2 counts from the end, giving 20000 - 5 = 19995. The peek of 10 then finds only 5 bytes
  // and leaves the position where it was.
  in.seek(-5, 2);
  EXPECT_EQ(in._peek(block, 10), 5);
  EXPECT_EQ(std::string(block, 5), bytes.substr(19995));
  EXPECT_EQ(in.tellg(), 19995);

  // A target before the start is clamped to 0, whereas a target past the end, as below, is kept:
  // 20000 + 100 = 20100, where _eof holds and _get gives 0.
  EXPECT_EQ(in.seek(-5, 0), 0);
  in._putBack(0);  // at 0 of a non-empty file: nothing
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_EQ(in.seek(100, 2), 20100);
  EXPECT_TRUE(in._eof());
  EXPECT_EQ(in._get(), 0);

  esm_InFStream empty(ert_String(dir.file("empty").c_str()), esm_IO_BINARY);
  EXPECT_TRUE(empty._eof());
  // Stepping back at position 0 does nothing in a file with contents, but throws when the file is
  // empty.
  EXPECT_EQ(errorText([&] { empty._putBack(0); }),
            "ert_Error void esm_InFStream::_putBack( uint8 /*byteA*/ ): "
            "file length is zero");
}

TEST(InFStreamTest, KnowsItsFileAndReadsTypedValues) {
  TempDir dir;
  writeFile(dir.file("obj.txt"), "  12 # comment\n -3.5 true");
  esm_InFStream in(ert_String(dir.file("obj.txt").c_str()), esm_IO_DETECT);
  EXPECT_EQ(in.ioType(), esm_IO_ASCII);
  EXPECT_EQ(std::string(in.file()), dir.file("obj.txt"));
  EXPECT_EQ(std::string(in.fileDir()), dir.path());
  int32 i = 0;
  double d = 0;
  bool b = false;
  // The typed reads skip leading white space and the '#' comment that stands between 12 and -3.5.
  in.read(i).read(d).read(b);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(d, -3.5);
  EXPECT_TRUE(b);
  in.close();
  EXPECT_FALSE(in.open());
  // Closing also drops the file name, so file() must not be used as a string afterwards.
  EXPECT_EQ(in.file(), nullptr);
}

TEST(InFStreamTest, PipeDescriptorHasNoLength) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    esm_InFStream in(static_cast<long>(fds[0]), esm_IO_BINARY);
    EXPECT_TRUE(in.open());
    EXPECT_EQ(in.length(), -1);
    // The write end is still open and nothing was written, so waiting for data here would hang the
    // test; _eof has to answer at once.
    EXPECT_TRUE(in._eof());
  }
  // The stream did not close a descriptor it was given.
  EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
  close(fds[0]);
  close(fds[1]);
}

// A reference bound to a descriptor reads text from its first typed read on,
// before anything has attached its stream.
TEST(InStreamRefTest, FirstTypedReadTakesTheTextForm) {
  TempDir dir;
  const std::string name = dir.file("numbers.txt");
  writeFile(name, "42 -7\n");
  const int fd = ::open(name.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    // The inner scope ends the reference before the descriptor is closed below.
    esm_InStreamRef ref;
    ref.standardHandle(fd);
    EXPECT_EQ(ref.ioType(), esm_IO_ASCII);
    int32 first = 0, second = 0;
    ref.read(first);
    ref.read(second);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, -7);
  }
  ::close(fd);
}

TEST(FileStreamTest, OpenErrorsByCause) {
  TempDir dir;
  writeFile(dir.file("locked"), "x");
  chmod(dir.file("locked").c_str(), 0);
  struct Case {
    const char* what;
    bool output;
    std::string name;
    std::string text;
  };
  std::string missing = dir.file("missing");
  std::string locked = dir.file("locked");
  // The directory "none" is not created, so here the path is missing and not just the file.
  std::string noDir = dir.file("none/f");
  Case cases[] = {
      {"missing file", false, missing,
       "esm_NotFoundError void esm_InFStream::open( const ert_String& fileA, "
       "esm_IOType ioTypeA ): (File '" + missing + "') File not found"},
      {"directory read", false, dir.path(),
       "esm_AccessError void esm_InFStream::open( const ert_String& fileA, "
       "esm_IOType ioTypeA ): (File '" + dir.path() +
           "') Read permission denied or given path is directory"},
      {"directory written", true, dir.path(),
       "esm_AccessError void esm_OutFStream::open( const char* fileA, "
       "esm_IOType ioTypeA ): (File '" + dir.path() +
           "') Write permission denied or given path is directory"},
      {"missing path", true, noDir,
       "esm_NotFoundError void esm_OutFStream::open( const char* fileA, "
       "esm_IOType ioTypeA ): (File '" + noDir + "') Path not found"},
      {"permission denied", false, locked,
       "esm_AccessError void esm_InFStream::open( const ert_String& fileA, "
       "esm_IOType ioTypeA ): (File '" + locked +
           "') Read permission denied or given path is directory"},
      {"write permission denied", true, locked,
       "esm_AccessError void esm_OutFStream::open( const char* fileA, "
       "esm_IOType ioTypeA ): (File '" + locked +
           "') Write permission denied or given path is directory"},
  };
  bool root = geteuid() == 0;  // root passes every permission check
  for (const Case& c : cases) {
    // Cases are skipped by the word "permission" in their name, so a new case that relies on mode
    // bits needs that word too. The directory cases lack it and run for root as well.
    if (root && std::string(c.what).find("permission") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(c.what);
    try {
      if (c.output) {
        esm_OutFStream out;
        out.open(ert_String(c.name.c_str()), esm_IO_BINARY, true);
        EXPECT_FALSE(out.open());
      } else {
        esm_InFStream in(ert_String(c.name.c_str()), esm_IO_BINARY);
      }
      ADD_FAILURE() << "no error";
    } catch (const esm_Error& e) {
      // The catch takes the common base; the class name at the front of the text is what tells
      // esm_NotFoundError from esm_AccessError.
      EXPECT_EQ(std::string(e.text()), c.text);
    }
  }
}

TEST(OutFStreamTest, TruncationPermissionsAndSeeking) {
  TempDir dir;
  std::string name = dir.file("out");
  writeFile(name, patternBytes(100));
  {
    esm_OutFStream out;
    // With false as the last argument the old contents stay: ten bytes are overwritten and the
    // other 90 survive. The constructor used next truncates, leaving just the ten.
    out.open(ert_String(name.c_str()), esm_IO_BINARY, false);
    out._write("0123456789", 10);
  }
  EXPECT_EQ(readFile(name), "0123456789" + patternBytes(100).substr(10));
  {
    esm_OutFStream out(ert_String(name.c_str()), esm_IO_BINARY);
    out._write("0123456789", 10);
  }
  EXPECT_EQ(readFile(name), "0123456789");

  std::string fresh = dir.file("fresh");
  {
    esm_OutFStream out(ert_String(fresh.c_str()), esm_IO_BINARY);
    std::string big = patternBytes(40000);
    EXPECT_EQ(out._write(big.data(), 40000), 40000);
    EXPECT_EQ(out.length(), 40000);
    EXPECT_EQ(out.seek(40000, 0), 40000);  // the known length is allowed
    try {
      // One past the length is refused, unlike in the reading stream, where a seek beyond the end
      // succeeds.
      out.seek(40001, 0);
      ADD_FAILURE() << "no error";
    } catch (const esm_BoundsError& e) {
      EXPECT_STREQ(e.text(),
                   "esm_BoundsError void esm_OutFStream::setBuffer( int64 "
                   "indexA ): attempt to set write index '40001' beyond file "
                   "boundaries [0,40000]");
    }
    // The refused seek leaves the stream usable. Going back to 0 and writing two bytes replaces
    // those two and keeps the remaining 39998.
    EXPECT_EQ(out.seek(0, 0), 0);
    out._write("AB", 2);
    EXPECT_EQ(out.tell(), 2);
  }
  std::string expected = patternBytes(40000);
  expected[0] = 'A';
  expected[1] = 'B';
  EXPECT_EQ(readFile(fresh), expected);
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  // A newly created file is readable and writable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // In text form the stream offers no positions: tell, seekp and length each throw.
  esm_OutFStream text(ert_String(dir.file("t").c_str()), esm_IO_ASCII);
  try {
    text.tell();
    ADD_FAILURE() << "no error";
  } catch (const ert_NotImplementedError& e) {
    EXPECT_STREQ(e.text(),
                 "ert_NotImplementedError int64 esm_OutFStream::tell(): "
                 "function is not available in ascii mode");
  }
  EXPECT_THROW(text.seekp(0, 0), ert_NotImplementedError);
  EXPECT_THROW(text.length(), ert_NotImplementedError);
}

TEST(OutFStreamTest, FailedFlushAndCloseAreReported) {
  // /dev/full refuses every write with ENOSPC.
  esm_OutFStream out(ert_String("/dev/full"), esm_IO_BINARY);
  ASSERT_TRUE(out.open());
  // These three bytes are only buffered, so the failure does not surface until sync pushes them to
  // the device.
  out._write("abc", 3);
  EXPECT_THROW(out.sync(), esm_Error);
  EXPECT_THROW(out.close(), esm_Error);
  // Although close threw, the stream counts as closed, and a later _put is an error.
  EXPECT_FALSE(out.open());
  EXPECT_THROW(out._put('x'), ert_Error);  // closed
}

}  // namespace
