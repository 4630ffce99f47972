/*
 * These tests push known bytes through the sinks and sources and compare the output, the reported
 * room and the memory addresses. Address checks are what tell sharing from copying: a result that
 * points into the original string was not copied. ChunkedCord builds the multi-fragment input for
 * the cord tests, and ExternalSink records what a reader hands over. Logged errors are read
 * through a log capture, and fatal ones through death tests.
 */
#include "strings/bytestream.h"

#include <cstring>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

using ::testing::ElementsAre;

TEST(ArraySinkTest, UncheckedAndChecked) {
  char buf[8] = {};
  UncheckedArrayByteSink unchecked(buf);
  unchecked.Append("abc", 3);
  size_t room = 0;
  // The array's bounds are unknown to this sink, so it hands back its own write position and
  // reports the desired 5 bytes as room. The null scratch buffer is therefore never needed.
  char* in_place = unchecked.GetAppendBuffer(2, 5, nullptr, 0, &room);
  EXPECT_EQ(in_place, buf + 3);
  EXPECT_EQ(room, 5u);
  std::memcpy(in_place, "de", 2);
  // Passing the same pointer back commits the bytes written in place. The position moves by the 2
  // bytes appended, not by the 5 offered.
  unchecked.Append(in_place, 2);
  EXPECT_EQ(unchecked.CurrentDestination(), buf + 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");

  char small[4];
  CheckedArrayByteSink checked(small, sizeof(small));
  checked.Append("abcdef", 6);
  EXPECT_EQ(checked.NumberOfBytesWritten(), 4u);
  EXPECT_TRUE(checked.Overflowed());
  EXPECT_EQ(std::string(small, 4), "abcd");

  char array[4];
  CheckedArrayByteSink roomy(array, sizeof(array));
  char scratch[8];
  // The request is for 3 bytes, but the reported room is everything left in the array, which is 4.
  EXPECT_EQ(roomy.GetAppendBuffer(3, 3, scratch, sizeof(scratch), &room), array);
  EXPECT_EQ(room, 4u);
  roomy.Append("xyz", 3);
  EXPECT_FALSE(roomy.Overflowed());
  // One byte left: the caller's scratch buffer.
  EXPECT_EQ(roomy.GetAppendBuffer(2, 2, scratch, sizeof(scratch), &room), scratch);
  EXPECT_EQ(room, sizeof(scratch));
}

TEST(GrowingArrayByteSinkTest, GrowsAndHandsOver) {
  GrowingArrayByteSink sink(8);
  const std::string twenty(20, 'a'), thirty(30, 'b');
  // From capacity 8, 20 bytes need max(0 + 20, 12) = 20. The next 30 need max(20 + 30, 30) = 50,
  // so in both steps the bytes needed decide the size.
  sink.Append(twenty.data(), twenty.size());
  EXPECT_EQ(sink.capacity(), 20u);
  sink.Append(thirty.data(), thirty.size());
  EXPECT_EQ(sink.capacity(), 50u);
  sink.Append("c", 1);  // 1.5 times the capacity beats the bytes needed
  EXPECT_EQ(sink.capacity(), 75u);
  size_t n = 0;
  // 51 of 75 bytes are used, which is under 3/4, but a capacity of 256 or less is handed over
  // without shrinking.
  std::unique_ptr<char[]> bytes = sink.GetBuffer(&n);
  EXPECT_EQ(std::string(bytes.get(), n), twenty + thirty + "c");
  EXPECT_EQ(sink.capacity(), 0u);
  EXPECT_EQ(sink.size(), 0u);

  // This covers the shrinking path of GetBuffer: the capacity is above 256 and only 100 of 1000
  // bytes are used.
  GrowingArrayByteSink big(1000);
  const std::string hundred(100, 'x');
  size_t room;
  char* p = big.GetAppendBuffer(100, 100, nullptr, 0, &room);
  EXPECT_EQ(room, 1000u);
  std::memcpy(p, hundred.data(), 100);
  big.Append(p, 100);
  bytes = big.GetBuffer(&n);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(std::string(bytes.get(), n), hundred);
}

TEST(StringByteSinkTest, AppendsAndKeepsBytesWrittenInPlace) {
  std::string s = "ab";
  {
    StringByteSink sink(&s);
    sink.Append("cd", 2);
    size_t room = 0;
    // The string grows by max(2, 6) = 6 bytes. Only 3 are filled, and appending the same pointer
    // keeps those and cuts the other 3.
    char* p = sink.GetAppendBuffer(2, 6, nullptr, 0, &room);
    EXPECT_EQ(room, 6u);
    std::memcpy(p, "efg", 3);
    sink.Append(p, 3);
    EXPECT_EQ(s, "abcdefg");
    // Room handed out and not used is dropped again.
    sink.GetAppendBuffer(4, 4, nullptr, 0, &room);
    sink.Append("h", 1);
    EXPECT_EQ(s, "abcdefgh");
    // This room is never appended, so the sink's destructor has to take it back. That is why the
    // last check stands after the block.
    sink.GetAppendBuffer(4, 4, nullptr, 0, &room);
  }
  EXPECT_EQ(s, "abcdefgh");
}

TEST(ByteSinkTest, Defaults) {
  NullByteSink null_sink;
  null_sink.Append("abc", 3);
  char scratch[4];
  size_t room = 0;
  // The default promises only the minimum: a desired capacity of 100 still yields the 4-byte
  // scratch buffer.
  EXPECT_EQ(null_sink.GetAppendBuffer(2, 100, scratch, sizeof(scratch), &room),
            scratch);
  EXPECT_EQ(room, sizeof(scratch));
  EXPECT_EQ(null_sink.MinAppendExternalMemoryLength(),
            std::numeric_limits<size_t>::max());
  EXPECT_EQ(null_sink.GetTypeId(), nullptr);

  // External memory is copied and released at once.
  std::string s;
  // StringByteSink does not override AppendExternalMemory, so this runs the base class version.
  StringByteSink sink(&s);
  int released = 0;
  sink.AppendExternalMemory(
      "xyz", &released, [](void* arg) { ++*static_cast<int*>(arg); });
  EXPECT_EQ(s, "xyz");
  EXPECT_EQ(released, 1);

  EXPECT_DEATH(null_sink.GetAppendBuffer(0, 1, scratch, 4, &room),
               "Check min_capacity >= 1 failed");
  EXPECT_DEATH(null_sink.GetAppendBuffer(8, 8, scratch, 4, &room),
               "Check scratch_capacity >= min_capacity failed");
}

TEST(ByteSourceTest, ArrayAndLimit) {
  ArrayByteSource array("0123456789");
  LimitByteSource limit(&array, 3);
  EXPECT_EQ(limit.Available(), 3u);
  EXPECT_EQ(limit.Peek(), "012");
  // Skipping through the limit also consumes from the wrapped source, which is why the array has
  // 10 - 3 = 7 bytes left and the next limit starts at "3".
  limit.Skip(3);
  EXPECT_EQ(limit.Available(), 0u);
  EXPECT_EQ(limit.Peek(), "");
  EXPECT_EQ(array.Available(), 7u);

  std::string out;
  StringByteSink sink(&out);
  LimitByteSource five(&array, 5);
  five.CopyTo(&sink, 2);
  EXPECT_EQ(out, "34");
  EXPECT_EQ(five.Available(), 3u);

  base::testing::ScopedLogCapture capture;
  // Five bytes remain after the 3 skipped and 2 copied. Asking for 10 delivers those five and logs
  // an error instead of dying.
  array.CopyTo(&sink, 10);
  EXPECT_EQ(out, "3456789");
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("ByteSource::CopyTo() overran input."));
}

// A cord of the given chunks, each held as external memory so that sharing
// can be seen by address.
absl::Cord ChunkedCord(const std::vector<absl::string_view>& chunks) {
  absl::Cord cord;
  for (absl::string_view chunk : chunks) {
    // The releaser does nothing, so the cord does not own these bytes: the memory behind the views
    // must outlive the cord and whatever shares its data.
    cord.Append(absl::MakeCordFromExternal(chunk, [] {}));
  }
  return cord;
}

TEST(CordReaderTest, FragmentsAndReads) {
  const std::string a = "0123456789abcdefghij", b = "KLMNOPQRSTUVWXYZ!";
  const absl::Cord cord = ChunkedCord({a, b});
  CordReader reader(cord);
  EXPECT_EQ(reader.Available(), a.size() + b.size());
  EXPECT_EQ(reader.Peek(), a);
  // Leaves "ij" in the first chunk, so the 4-byte read has to take two bytes from each side of the
  // boundary.
  reader.Skip(18);
  uint32_t v32 = 0;
  ASSERT_TRUE(reader.Read32(&v32));  // across the two chunks: "ijKL"
  // The bytes 69 6A 4B 4C are read in host order, so this value, like the other expected integers
  // here, assumes a little-endian machine.
  EXPECT_EQ(v32, 0x4C4B6A69u);
  absl::string_view fragment;
  ASSERT_TRUE(reader.ReadFragment(&fragment));
  EXPECT_EQ(fragment, "MNOPQRSTUVWXYZ!");
  EXPECT_FALSE(reader.ReadFragment(&fragment));
  EXPECT_DEATH(reader.Skip(1), "Requested skip \\(1\\) is larger than available \\(0\\)");

  const absl::Cord four = ChunkedCord({"\x01\x02", "\x03\x04"});
  CordReader r4(four);
  ASSERT_TRUE(r4.Read32(&v32));
  EXPECT_EQ(v32, 0x04030201u);
  CordReader r3(absl::Cord("\x01\x02\x03"));
  EXPECT_FALSE(r3.Read32(&v32));
  EXPECT_EQ(r3.Available(), 3u);

  const absl::Cord eight("\x01\x02\x03\x04\x05\x06\x07\x08");
  CordReader r8(eight);
  uint64_t v64 = 0;
  ASSERT_TRUE(r8.Read64(&v64));
  EXPECT_EQ(v64, 0x0807060504030201u);
  EXPECT_FALSE(r8.Read64(&v64));

  CordReader rn(cord);
  char buf[24];
  // 24 bytes take all 20 of the first chunk and 4 of the second.
  rn.ReadN(sizeof(buf), buf);
  EXPECT_EQ(std::string(buf, sizeof(buf)), a + b.substr(0, 4));
}

TEST(CordReaderTest, ReadCordShares) {
  const std::string big(600, 'q');
  const absl::Cord cord = ChunkedCord({big});
  CordReader reader(cord);
  reader.Skip(10);
  const absl::Cord part = reader.ReadCord(500);
  EXPECT_EQ(part.size(), 500u);
  EXPECT_EQ((*part.chunk_begin()).data(), big.data() + 10);

  base::testing::ScopedLogCapture capture;
  // 600 - 10 - 500 = 90 bytes are left. Unlike Skip, an overlong ReadCord is not fatal and returns
  // that remainder.
  const absl::Cord rest = reader.ReadCord(1000);
  EXPECT_EQ(rest.size(), 90u);
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("CordReader::ReadCord() overran input."));
}

// Records the external memory it is handed.
class ExternalSink : public ByteSink {
 public:
  void Append(const char* bytes, size_t n) override { copied.append(bytes, n); }
  void AppendExternalMemory(absl::string_view bytes, void* arg,
                            void (*release)(void*)) override {
    // The view and its release call are stored without running the call, so the reader's data must
    // stay alive until ReleaseAll.
    external.push_back(bytes);
    releases.push_back({arg, release});
  }
  size_t MinAppendExternalMemoryLength() const override { return 100; }
  void ReleaseAll() {
    for (auto& r : releases) r.second(r.first);
    // Clearing the list keeps a second ReleaseAll from releasing the same memory twice.
    releases.clear();
  }

  std::string copied;
  std::vector<absl::string_view> external;
  std::vector<std::pair<void*, void (*)(void*)>> releases;
};

TEST(CordReaderTest, CopyToCopiesOrShares) {
  // The chunks of 1000, 50 and 600 bytes total 1650. With ExternalSink's minimum of 100, only the
  // middle one is too small to be handed over as external memory.
  const std::string big(1000, 'z'), small(50, 's'), tail(600, 't');
  const absl::Cord cord = ChunkedCord({big, small, tail});

  {  // Below the threshold: copied.
    CordReader reader(cord);
    absl::Cord dest;
    CordByteSink sink(&dest);
    reader.CopyTo(&sink, 100);
    EXPECT_EQ(std::string(dest), big.substr(0, 100));
    EXPECT_NE((*dest.chunk_begin()).data(), big.data());
  }
  {  // Into a cord sink: shared.
    CordReader reader(cord);
    absl::Cord dest;
    CordByteSink sink(&dest);
    reader.CopyTo(&sink, 1000);
    EXPECT_EQ(dest.size(), 1000u);
    EXPECT_EQ((*dest.chunk_begin()).data(), big.data());
  }
  {  // Other sinks get large fragments as external memory.
    CordReader reader(cord);
    ExternalSink sink;
    // 1600 bytes split into 1000 shared, 50 copied and 550 shared, the last being just the front
    // of the tail chunk.
    reader.CopyTo(&sink, 1600);
    ASSERT_EQ(sink.external.size(), 2u);
    EXPECT_EQ(sink.external[0].data(), big.data());
    EXPECT_EQ(sink.external[0].size(), 1000u);
    EXPECT_EQ(sink.external[1].data(), tail.data());
    EXPECT_EQ(sink.external[1].size(), 550u);
    EXPECT_EQ(sink.copied, small);
    sink.ReleaseAll();
  }
  {  // The flag moves the threshold; running out is logged.
    // Restores the flag at the end of the block, so the raised threshold does not reach the other
    // cases.
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_copy_sharing_threshold, 2000);
    CordReader reader(cord);
    ExternalSink sink;
    base::testing::ScopedLogCapture capture;
    // 1700 is below the raised threshold of 2000, so everything is copied through the base class,
    // whose name appears in the message.
    reader.CopyTo(&sink, 1700);
    EXPECT_TRUE(sink.external.empty());
    EXPECT_EQ(sink.copied.size(), 1650u);
    EXPECT_THAT(capture.Messages(google::ERROR),
                ElementsAre("ByteSource::CopyTo() overran input."));
  }
  {
    CordReader reader(cord);
    reader.Skip(1640);
    absl::Cord dest;
    CordByteSink sink(&dest);
    base::testing::ScopedLogCapture capture;
    // The 600 bytes requested, not the 10 left, select the sharing path, so the message is
    // CordReader's own.
    reader.CopyTo(&sink, 600);
    EXPECT_EQ(dest.size(), 10u);
    EXPECT_THAT(capture.Messages(google::ERROR),
                ElementsAre("CordReader::CopyTo() overran input."));
  }
}

TEST(CordByteSinkTest, ExternalMemoryJoinsWithoutCopy) {
  const std::string big(600, 'e');
  // Declared outside the block because the release callback writes to it when the cord is
  // destroyed.
  int released = 0;
  {
    absl::Cord dest;
    CordByteSink sink(&dest);
    EXPECT_EQ(sink.MinAppendExternalMemoryLength(), 512u);
    EXPECT_EQ(sink.GetTypeId(), CordByteSink::TypeId());
    EXPECT_NE(sink.GetTypeId(), nullptr);
    sink.Append("ab", 2);
    sink.AppendExternalMemory(big, &released,
                              [](void* arg) { ++*static_cast<int*>(arg); });
    // 2 copied plus 600 external bytes. The cord still refers to the external memory, so the
    // release must wait until the cord goes away.
    EXPECT_EQ(dest.size(), 602u);
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace strings
