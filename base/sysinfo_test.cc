/*
 * Checks the system information queries, mostly against small hand-written files and in a few
 * tests against the live process and machine. Where a test makes a FakeProcfs, the text written
 * under a "/proc" path is what the queries then read, and a file not written counts as missing;
 * without one they read the real files. The log report limits and the statistics cache outlast a
 * single test, so the tests that depend on them start from a fresh process or force a refresh
 * first.
 */
#include "base/sysinfo.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "base/fresh_process_testing.h"
#include "base/logging_testing.h"
#include "base/procfs_testing.h"
#include "base/vlog_is_on.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::testing::FakeProcfs;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Asks the kernel on every call, which gives the cached id something independent to be compared
// with.
int KernelTid() { return static_cast<int>(syscall(SYS_gettid)); }

// Each thread asks twice, so both the first fetch and the cached answer are compared. The second
// thread must get an id of its own, which a cache shared by the whole process would not give.
TEST(SysinfoTest, CachedTidIsTheKernelIdOfEachThread) {
  const int main_tid = GetCachedTID();
  EXPECT_EQ(main_tid, KernelTid());
  EXPECT_EQ(GetCachedTID(), main_tid);
  int other = 0, other_kernel = 0;
  // The join comes before the results are read, so plain ints written by the other thread can be
  // compared without a lock.
  std::thread([&] {
    other = GetCachedTID();
    other_kernel = KernelTid();
    EXPECT_EQ(GetCachedTID(), other);
  }).join();
  EXPECT_EQ(other, other_kernel);
  EXPECT_NE(other, main_tid);
}

// The extra thread is parked between two notifications, so it surely exists while the count is
// read and the count is exactly one higher than before.
TEST(SysinfoTest, ThreadCountIsField19OfStat) {
  const int before = GetProcessThreadCount(0);
  ASSERT_GE(before, 1);
  absl::Notification started, release;
  std::thread t([&] {
    started.Notify();
    release.WaitForNotification();
  });
  started.WaitForNotification();
  int threads = 0;
  // A non-fatal check on purpose: leaving the test here would destroy a thread that is still
  // joinable, which ends the process.
  EXPECT_TRUE(ReadProcField("/proc/%d/stat", 0, 19, "%d", &threads));
  EXPECT_EQ(threads, before + 1);
  release.Notify();
  t.join();
}

// Turns verbose level `level` on for sysinfo.cc while in scope.
class ScopedSysinfoVerbosity {
 public:
  explicit ScopedSysinfoVerbosity(int level) { base::SetVLOGLevel("sysinfo", level); }
  ~ScopedSysinfoVerbosity() {
    // Sets the "no level" value rather than one saved by the constructor, so these scopes do not
    // nest: the end of an inner one also clears the outer one's level.
    base::SetVLOGLevel("sysinfo", base::internal::kNoVLogLevel);
  }
};

// The line has fields 0 to 3: "1", "(x)", "S" and "4". Field 19 is past the end, field 3 scans as
// 4, and field 1 exists but is no number, so both kinds of failure are covered.
TEST(SysinfoTest, FieldPastTheLastReportsFoundOnly) {
  FakeProcfs proc;
  proc.Write("/proc/%d/stat", "1 (x) S 4\n");
  ScopedSysinfoVerbosity verbose(3);
  int value = -1;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadProcField("/proc/%d/stat", 0, 19, "%d", &value));
  EXPECT_TRUE(ReadProcField("/proc/%d/stat", 0, 3, "%d", &value));
  EXPECT_FALSE(ReadProcField("/proc/%d/stat", 0, 1, "%d", &value));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The failed scan of field 1 came after the good one and must have left the 4 in place.
  EXPECT_EQ(value, 4);
  EXPECT_THAT(err, HasSubstr("/proc/%d/stat: found only 4 field(s) (of 19 "
                             "expected) in 1 (x) S 4\n in file " +
                             proc.Path("/proc/%d/stat")));
  // The quoted text starts with the blank before "(x)": skipping field 0 stops right behind it.
  EXPECT_THAT(err, HasSubstr("/proc/%d/stat: error scanning field 1, from  (x) "
                             "S 4\n as %d in "));
}

// Misses one keyword five times through each reader. The list must match exactly, so it proves
// both the limit of three reports and the silence of the quiet reader.
void CheckMissingKeywordIsReportedThreeTimes() {
  FakeProcfs proc;
  proc.Write("/proc/%d/status", "Name:\tprog\nPPid:\t17\n");
  base::testing::ScopedLogCapture capture;
  int value = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(ReadProcKeyword("/proc/%d/status", 0, "Absent:", " %d", &value));
    EXPECT_FALSE(
        ReadProcKeywordQuiet("/proc/%d/status", 0, "QuietAbsent:", " %d", &value));
  }
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Absent:: not found", "Absent:: not found",
                          "Absent:: not found"));
  // Reaching the report limit must not stop later lookups from finding a keyword that is there.
  EXPECT_TRUE(ReadProcKeyword("/proc/%d/status", 0, "PPid:", " %d", &value));
  EXPECT_EQ(value, 17);
  EXPECT_EQ(ProcessParent(0), 17);
}

// Report counts last as long as the process, so misses in tests run earlier could use up the three
// reports expected here.
TEST(SysinfoTest, MissingKeywordIsReportedThreeTimes) {
  base::testing::ExpectInFreshProcess(CheckMissingKeywordIsReportedThreeTimes);
}

TEST(SysinfoTest, StatusQueries) {
  FakeProcfs proc;
  const std::string long_name(80, 'n');
  proc.Write("/proc/%d/status",
             "Name:\t" + long_name + "\nTgid:\t321\nPPid:\t5\n");
  // The 80-character name is cut to 63, which is also the bound the fuzz target checks.
  EXPECT_EQ(ProcessName(0), std::string(63, 'n'));
  EXPECT_EQ(ThreadGroup(0), 321);
  EXPECT_EQ(ProcessParent(0), 5);
  // Nothing written here gives a descriptor count. The failure value is -1, while ThreadGroup
  // below answers 0 for its missing line.
  EXPECT_EQ(NumOpenFDs(), -1);
  proc.Write("/proc/%d/status", "Name:\tprog\n");
  EXPECT_EQ(ThreadGroup(0), 0);
}

// The statm numbers count pages and the results are bytes, so each is multiplied by the page size.
// All columns differ, so a value taken from the wrong one shows up.
TEST(SysinfoTest, MemoryFromStatmAndMeminfo) {
  FakeProcfs proc;
  const int64_t page = sysconf(_SC_PAGESIZE);
  proc.Write("/proc/%d/statm", "100 20 3 4 999 6 0\n");
  EXPECT_EQ(VirtualMemorySize(0), 100 * page);
  EXPECT_EQ(VirtualProcessSize(), 100 * page);
  EXPECT_EQ(MemoryUsage(0), 20 * page);
  EXPECT_EQ(UncachedMemoryUsageForExport(), 20 * page);
  MemoryStats stats;
  ASSERT_TRUE(GetMemoryStats(0, &stats));
  EXPECT_EQ(stats.vsize, 100 * page);
  EXPECT_EQ(stats.rss, 20 * page);
  EXPECT_EQ(stats.shared, 3 * page);
  EXPECT_EQ(stats.text, 4 * page);
  EXPECT_EQ(stats.data, 6 * page);  // field 4 is skipped

  // Each keyword is looked for from the start of the file.
  proc.Write("/proc/meminfo",
             "Cached:   300 kB\nMemTotal: 1000 kB\nBuffers:  20 kB\n"
             "MemFree:  7 kB\n");
  // The three values make 327 kB, or 334848 bytes; MemTotal is in the file but must not be added.
  EXPECT_EQ(FreeMem(), (300 + 20 + 7) * 1024);
}

// Sizes that do not fit the results, and lines too short for every value,
// are failures rather than wrapped or unset values.
TEST(SysinfoTest, OversizedAndShortValuesAreRefused) {
  FakeProcfs proc;
  MemoryStats stats;
  stats.rss = 77;
  // The three lines are a page count that overflows once multiplied into bytes, negative counts,
  // and a line that ends after two values.
  for (const char* statm : {"9223372036854775807 9223372036854775807 1 1 0 1\n",
                            "-5 -5 1 1 0 1\n", "100 20\n"}) {
    SCOPED_TRACE(statm);
    proc.Write("/proc/%d/statm", statm);
    EXPECT_FALSE(GetMemoryStats(0, &stats));
    EXPECT_EQ(stats.rss, 77);  // untouched
  }
  // The first value is too large and the second negative, so each of the two single-value queries
  // meets its own bad number.
  proc.Write("/proc/%d/statm", "9223372036854775807 -1 1 1 0 1\n");
  EXPECT_EQ(VirtualMemorySize(0), -1);
  EXPECT_EQ(MemoryUsage(0), -1);

  proc.Write("/proc/meminfo",
             "MemFree: 9223372036854775807 kB\nBuffers: 1 kB\nCached: 1 kB\n");
  EXPECT_EQ(FreeMem(), -1);
  // The sum would be a harmless-looking 1 kB, so the negative value has to be refused by itself,
  // not by a test of the total.
  proc.Write("/proc/meminfo", "MemFree: 1 kB\nBuffers: -1 kB\nCached: 1 kB\n");
  EXPECT_EQ(FreeMem(), -1);

  // Page faults are fields 9 to 12 of stat; a line ending after field 10
  // gives none of them.
  proc.Write("/proc/%d/stat", "1 (p) S 1 1 1 0 -1 0 5 6\n");
  // The -7 marks are values the file does not hold, so a partly stored result can be told from an
  // untouched one.
  int64_t minor = -7, child_minor = -7, major = -7, child_major = -7;
  EXPECT_FALSE(ProcessPageFaults(0, &minor, &child_minor, &major, &child_major));
  EXPECT_EQ(minor, -7);
  proc.Write("/proc/%d/stat", "1 (p) S 1 1 1 0 -1 0 5 6 7 8\n");
  ASSERT_TRUE(ProcessPageFaults(0, &minor, &child_minor, &major, &child_major));
  EXPECT_EQ(minor, 5);
  EXPECT_EQ(child_major, 8);
}

TEST(SysinfoTest, ExportedStatisticsAreCachedForTheirAge) {
  FakeProcfs proc;
  const int64_t page = sysconf(_SC_PAGESIZE);
  proc.Write("/proc/%d/statm", "100 20 3 4 0 6 0\n");
  MemoryStats stats;
  // Starts with age 0, since statistics cached by an earlier test in this process could otherwise
  // answer instead of the file.
  ASSERT_TRUE(GetMemoryStatsForExport(&stats, 0));
  EXPECT_EQ(stats.rss, 20 * page);
  proc.Write("/proc/%d/statm", "100 30 3 4 0 6 0\n");
  ASSERT_TRUE(GetMemoryStatsForExport(&stats, 3600));  // still fresh
  EXPECT_EQ(stats.rss, 20 * page);
  ASSERT_TRUE(GetMemoryStatsForExport(&stats, 0));  // always refreshed
  EXPECT_EQ(stats.rss, 30 * page);
  proc.Write("/proc/%d/statm", "");
  // A failed refresh must be reported and not covered up by the 30-page result still in the cache.
  EXPECT_FALSE(GetMemoryStatsForExport(&stats, 0));
}

TEST(SysinfoTest, MissingFilesGiveFailureValues) {
  FakeProcfs proc;  // empty tree
  MemoryStats stats;
  EXPECT_EQ(VirtualMemorySize(0), -1);
  EXPECT_EQ(MemoryUsage(0), -1);
  EXPECT_FALSE(GetMemoryStats(0, &stats));
  EXPECT_EQ(FreeMem(), -1);
  EXPECT_EQ(GetProcessThreadCount(0), -1);
  EXPECT_EQ(ProcessName(0), "");
  EXPECT_FALSE(IsDebuggerAttached());
  // Starts with text in it to show that a failed read empties the string instead of leaving the
  // old content.
  std::string text = "old";
  EXPECT_EQ(ReadProcFileToString("/proc/%d/cmdline", 0, 10, &text), -1);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ProcFileReadable("/proc/%d/stat", 0));
  EXPECT_EQ(OpenProcFile("/proc/%d/stat", 0), nullptr);
  EXPECT_EQ(base::ProcessStartTime(), absl::InfinitePast());
}

TEST(SysinfoTest, FilesToStringsAndMaps) {
  FakeProcfs proc;
  // The length is given because the text holds zero bytes; without it the string would end after
  // "prog".
  proc.Write("/proc/%d/cmdline", std::string("prog\0-x\0", 8));
  std::string text;
  EXPECT_EQ(ReadProcFileToString("/proc/%d/cmdline", 0, 6, &text), 6);
  EXPECT_EQ(text, std::string("prog\0-", 6));
  char buf[64];
  EXPECT_EQ(CommandLine(0, buf, sizeof(buf)), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("prog\0-x\0", 8));
  EXPECT_TRUE(ProcFileReadable("/proc/%d/cmdline", 0));

  proc.Write("/proc/info", "a: 1\nno colon here\nb:x:y\n");
  std::map<std::string, std::string> map;
  ASSERT_TRUE(ReadProcMap("/proc/info", &map));
  // The split is at the first colon, so "b:x:y" keeps "x:y" as its value. Values keep their
  // newline, and the line without a colon is dropped.
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", " 1\n"}, {"b", "x:y\n"}}));
  EXPECT_FALSE(ReadProcMap("/proc/absent", &map));
}

TEST(SysinfoTest, DebuggerFromTracerPid) {
  FakeProcfs proc;
  // The Uid line after it holds a 1, so a reader that took the wrong line would wrongly report a
  // debugger.
  proc.Write("/proc/self/status", "Name:\tx\nTracerPid:\t0\nUid:\t1\n");
  EXPECT_FALSE(IsDebuggerAttached());
  proc.Write("/proc/self/status", "Name:\tx\nTracerPid:\t4242\nUid:\t1\n");
  EXPECT_TRUE(IsDebuggerAttached());
}

TEST(SysinfoTest, SwapDisks) {
  FakeProcfs proc;
  proc.Write("/proc/swaps",
             "Filename\tType\tSize\tUsed\tPriority\n"
             "/dev/null file 10 0 -2\n"
             "/swap/in/container file 10 0 -3 private\n"
             "/no/such/swapfile file 10 0 -4\n");
  std::set<unsigned> devices;
  // Entries that give no device, here the one with the extra word and the one with a missing path,
  // do not turn the whole answer into a failure.
  EXPECT_TRUE(GetSwapDisks(&devices));
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);  // a character device: its holder
  EXPECT_EQ(devices, std::set<unsigned>{static_cast<unsigned>(st.st_dev)});
  // A header and a blank line hold no entry at all, and that is answered with false.
  proc.Write("/proc/swaps", "Filename\tType\n   \n");
  EXPECT_FALSE(GetSwapDisks(&devices));
}

TEST(SysinfoTest, ProcessListKeepsNumericEntries) {
  FakeProcfs proc;
  // "12a" begins with digits, so this catches a reader that accepts a numeric prefix instead of a
  // whole numeric name.
  for (const char* dir : {"/proc/12", "/proc/345", "/proc/abc", "/proc/12a"}) {
    proc.MakeDir(dir);
  }
  std::vector<int> pids;
  EXPECT_TRUE(ProcessList(&pids));
  // Directory order is not fixed, so the ids are sorted before the comparison.
  std::sort(pids.begin(), pids.end());
  EXPECT_THAT(pids, ElementsAre(12, 345));
}

TEST(SysinfoTest, RealProcessQueries) {
  EXPECT_GT(PhysicalMem(), 0);
  EXPECT_EQ(PhysicalMem() % sysconf(_SC_PAGESIZE), 0);
  EXPECT_GT(VirtualProcessSize(), 0);
  EXPECT_EQ(ProcessParent(0), getppid());
  EXPECT_EQ(ThreadGroup(0), getpid());
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe));
  ASSERT_GT(n, 0);
  // readlink adds no terminating zero, so the string is built from the returned length.
  EXPECT_EQ(ProcessExePath(0), std::string(exe, n));
  int64_t minor, child_minor, major, child_major;
  EXPECT_TRUE(ProcessPageFaults(0, &minor, &child_minor, &major, &child_major));
  EXPECT_GT(minor, 0);
  const absl::Time start = base::ProcessStartTime();
  EXPECT_LE(start, absl::Now());
  // The window is wide, but it still catches a start time counted from the wrong origin, such as
  // 1970.
  EXPECT_GT(start, absl::Now() - absl::Hours(24 * 365));
  EXPECT_GT(base::CPUUsage(), absl::ZeroDuration());
  EXPECT_GT(base::ThreadCPUUsage(), absl::ZeroDuration());
  std::vector<int> pids;
  EXPECT_TRUE(ProcessList(&pids));
  EXPECT_NE(std::find(pids.begin(), pids.end(), getpid()), pids.end());
  EXPECT_EQ(Nice(), getpriority(PRIO_PROCESS, 0));
  const int64_t area = MaxVMArea();
  EXPECT_GT(area, 0);
  EXPECT_EQ(area % sysconf(_SC_PAGESIZE), 0);
  EXPECT_GT(VirtualProcessSizeForExport(), 0);
  EXPECT_GT(MemoryUsageForExport(), 0);
}

// 1.999 * 65536 is stored as 131006: a whole part of 1 and a fraction of 65470. 65470 * 100 /
// 65536 is 99.9, cut to 99, which gives 1.99 where rounding would give 2.00.
TEST(SysinfoTest, LoadAverageTruncatesToHundredths) {
  // 1.999 as the kernel keeps it (16.16 fixed point).
  EXPECT_DOUBLE_EQ(base::internal::LoadFromFixedPoint(
                       static_cast<unsigned long>(1.999 * 65536)),  // NOLINT
                   1.99);
  EXPECT_DOUBLE_EQ(base::internal::LoadFromFixedPoint(3 << 16), 3.0);
  EXPECT_GE(SystemLoadAverage(), 0.0);
}

TEST(SysinfoTest, StartUpTime) {
  base::internal::StartUpWallTimer();
  const absl::Time t = GetInitZandroTime();
  EXPECT_LE(t, absl::Now());
  // Zero is allowed, since both calls can fall within the same millisecond.
  EXPECT_GE(GetUptimeInMs(), 0);
}

}  // namespace
