/*
 * Checks path building, map reading and line formatting, mostly against a fake procfs tree.
 * FakeProcfs points the process-wide prefix at a temporary directory while it is in scope, so an
 * iterator created for pid 0 opens the text the test has just written there. The prefix must be
 * empty again when a test ends, since the real-map test and the plain path check depend on that.
 * Generated mappings are turned into text by MapLine, read back by ReadAll and compared field by
 * field.
 */
#include "base/proc_maps.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/procfs_testing.h"
#include "gtest/gtest.h"

namespace {

using base::testing::FakeProcfs;

TEST(ConstructFilenameTest, PrefixOnlyForProcPaths) {
  char buf[4096];
  proc_maps_internal::ConstructFilename("/proc/%d/stat", 0, buf, sizeof(buf));
  EXPECT_EQ(std::string(buf), absl::StrCat("/proc/", getpid(), "/stat"));
  EXPECT_FALSE(proc_maps_internal::HasProcfsPrefix());

  // Set takes effect through the update callback in proc_maps.cc, so the very next call must
  // already see the prefix.
  base::FLAGS_procfs_prefix.Set("/some/dir");
  EXPECT_TRUE(proc_maps_internal::HasProcfsPrefix());
  proc_maps_internal::ConstructFilename("/proc/%d/stat", 0, buf, sizeof(buf));
  EXPECT_EQ(std::string(buf), absl::StrCat("/some/dir/proc/", getpid(), "/stat"));
  proc_maps_internal::ConstructFilename("/proc/%d/task/%d/maps", 42, buf,
                                        sizeof(buf));
  EXPECT_EQ(std::string(buf), "/some/dir/proc/42/task/42/maps");
  // A path outside "/proc" gets no prefix; with one %d in the spec, the second pid argument goes
  // unused.
  proc_maps_internal::ConstructFilename("/etc/%d", 7, buf, sizeof(buf));
  EXPECT_EQ(std::string(buf), "/etc/7");
  base::FLAGS_procfs_prefix.Set("");
  EXPECT_FALSE(proc_maps_internal::HasProcfsPrefix());
}

// Even with a one-digit pid, "/proc/1/stat" has 12 characters and cannot fit into 8 bytes.
TEST(ConstructFilenameDeathTest, TruncationIsFatal) {
  char buf[8];
  EXPECT_DEATH(
      proc_maps_internal::ConstructFilename("/proc/%d/stat", 0, buf, sizeof(buf)),
      "Output truncated");
}

struct Mapping {
  uint64_t start, end;
  std::string flags;
  uint64_t offset;
  unsigned major, minor;
  int64_t inode;
  std::string name;
};

// Puts extra blanks before a name, as padding the reader has to skip. A mapping without a name
// ends in the single blank after the inode, which must read back as "".
std::string MapLine(const Mapping& m) {
  return absl::StrFormat("%x-%x %s %08x %02x:%02x %d %s", m.start, m.end,
                         m.flags, m.offset, m.major, m.minor, m.inode,
                         m.name.empty() ? "" : "                   " + m.name);
}

// Reads the whole map of the fake tree, with a caller buffer or without.
std::vector<Mapping> ReadAll(bool own_buffer, std::vector<unsigned>* devs) {
  // Declared before the iterator, so that it outlives it: the iterator keeps pointers into this
  // memory.
  ProcMapsIterator::Buffer buffer;
  ProcMapsIterator it(0, own_buffer ? nullptr : &buffer);
  EXPECT_TRUE(it.Valid());
  std::vector<Mapping> out;
  uint64_t start, end, offset;
  int64_t inode;
  char *flags, *name;
  unsigned dev;
  while (it.NextExt(&start, &end, &flags, &offset, &inode, &name, &dev)) {
    // Copies flags and name into strings at once, because the next call overwrites what they point
    // to. Splitting dev this way holds for minors below 256, which is what the generated lines
    // use.
    out.push_back({start, end, flags, offset, dev >> 8, dev & 0xff, inode, name});
    devs->push_back(dev);
  }
  return out;
}

TEST(ProcMapsIteratorTest, ReadsLinesAcrossBufferEndsAndAFinalLineWithoutNewline) {
  FakeProcfs proc;
  std::vector<Mapping> want;
  std::string text;
  // About 14 KB: lines straddle both refills of the 5 KB buffer.
  for (int i = 0; i < 120; ++i) {
    Mapping m{0x400000ull + 0x1000ull * i, 0x401000ull + 0x1000ull * i,
              i % 3 == 0 ? "r-xp" : "rw-s", 0x1000ull * (i % 5), 8,
              static_cast<unsigned>(i % 200), 1000 + i,
              i % 4 == 0 ? "" : absl::StrCat("/usr/lib/library_number_", i, ".so")};
    want.push_back(m);
    text += MapLine(m);
    // A malformed line in the middle must be skipped without ending the read or costing a
    // neighbouring mapping, so the result still has 120 entries.
    if (i == 50) text += "\nthis line is not a mapping";
    if (i != 119) text += "\n";  // the last line has no newline
  }
  proc.Write("/proc/%d/task/%d/maps", text);
  // Runs the same text through the iterator's own buffer and a caller's buffer; the results must
  // not differ.
  for (bool own : {false, true}) {
    std::vector<unsigned> devs;
    const std::vector<Mapping> got = ReadAll(own, &devs);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].start, want[i].start) << i;
      EXPECT_EQ(got[i].end, want[i].end) << i;
      EXPECT_EQ(got[i].flags, want[i].flags) << i;
      EXPECT_EQ(got[i].offset, want[i].offset) << i;
      EXPECT_EQ(got[i].inode, want[i].inode) << i;
      EXPECT_EQ(got[i].name, want[i].name) << i;
      // Minors stay below 200 and fit the low byte, leaving bits 20-31 zero. For i = 119 the value
      // is 0x77 | 0x800 = 0x877.
      EXPECT_EQ(devs[i], (want[i].minor & 0xff) | (want[i].major << 8)) << i;
    }
  }
}

TEST(ProcMapsIteratorTest, EncodesLargeDeviceNumbersLikeTheKernel) {
  FakeProcfs proc;
  proc.Write("/proc/%d/task/%d/maps",
             "1000-2000 r--p 00000000 103:12345 77 /dev/x\n");
  ProcMapsIterator it(0);
  unsigned dev = 0;
  char* name = nullptr;
  // Null outputs are skipped one by one, so a caller may ask for the name and device alone.
  ASSERT_TRUE(it.NextExt(nullptr, nullptr, nullptr, nullptr, nullptr, &name, &dev));
  // Minor 0x12345: low byte in bits 0-7, the rest in bits 20-31; major 0x103
  // in bits 8-19.
  EXPECT_EQ(dev, 0x45u | (0x103u << 8) | (0x123u << 20));
  EXPECT_STREQ(name, "/dev/x");
  EXPECT_FALSE(it.Next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The prefix leads to a directory without a maps file, so open fails. Next must then return false
// without touching the descriptor.
TEST(ProcMapsIteratorTest, MissingMapIsInvalid) {
  FakeProcfs proc;  // empty tree
  ProcMapsIterator it(0);
  EXPECT_FALSE(it.Valid());
  EXPECT_FALSE(it.Next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// No FakeProcfs here, so the path is the real /proc one. The code of ReadAll must lie inside one
// of the listed ranges, and that range must be executable.
TEST(ProcMapsIteratorTest, ReadsTheRealMap) {
  ProcMapsIterator it(0);
  ASSERT_TRUE(it.Valid());
  const uintptr_t here = reinterpret_cast<uintptr_t>(&ReadAll);
  bool found = false;
  uint64_t start, end;
  char* flags;
  while (it.Next(&start, &end, &flags, nullptr, nullptr, nullptr)) {
    if (start <= here && here < end) found = flags[2] == 'x';
  }
  EXPECT_TRUE(found);
}

TEST(ProcMapsIteratorTest, FormatLine) {
  struct Case {
    const char* flags;
    // The fourth character is shown as 'p' or '-', so the shared mapping "rw-s" comes out as
    // "rw--". Characters missing from a short string keep their defaults.
    const char* shown;
  } cases[] = {
      {"r-xp", "r-xp"}, {"rw-s", "rw--"}, {nullptr, "---p"},
      {"r", "r--p"},    {"", "---p"},     {"-w-p", "-w-p"},
  };
  for (const Case& c : cases) {
    char buf[200];
    const int n = ProcMapsIterator::FormatLine(buf, sizeof(buf), 0x1000, 0x2000,
                                               c.flags, 0x30, 99, "/lib/a.so",
                                               (8u << 8) | 3u);
    // The inode is padded to 11 columns: "99" takes nine blanks, and one more separates it from
    // the name.
    const std::string want = absl::StrCat("00001000-00002000 ", c.shown,
                                          " 00000030 08:03 99          /lib/a.so\n");
    EXPECT_EQ(std::string(buf), want) << (c.flags ? c.flags : "null");
    EXPECT_EQ(n, static_cast<int>(want.size()));
  }
  // The address range alone takes 17 characters, so the whole line cannot fit into 20 bytes and
  // the result is 0 instead of a partial length.
  char small[20];
  EXPECT_EQ(ProcMapsIterator::FormatLine(small, sizeof(small), 0x1000, 0x2000,
                                         "r-xp", 0, 0, "/lib/a.so", 0),
            0);
}

}  // namespace
