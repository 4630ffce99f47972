/*
 * Checks the processor information, the numbering of cores and the ring buffer of formatted
 * events, the latter both as a local object and as the process's global buffer. Events() reduces a
 * dump to its texts, so contents can be compared without stamps. Checks that depend on untouched
 * process state are plain functions handed to ExpectInFreshProcess; they set a flag first and then
 * run the module initialiser through Require().
 */
#include <pthread.h>
#include <sched.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/internal/sysinfo.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "base/cpuid.h"
#include "base/cycle_timer.h"
#include "base/eventbuf.h"
#include "base/fresh_process_testing.h"
#include "base/initializer.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// These stay outside the unnamed namespace: declared inside it, they would have internal linkage
// and not name the initialisers defined elsewhere.
extern ZandroInitializer zandro_initializer_module_cpuid;
extern ZandroInitializer zandro_initializer_module_global_eventbuf_initialized;

namespace {

TEST(CPUIDTest, GenericPath) {
  EXPECT_EQ(base::CompactCPUIDInfoString(), "");
  // Features are numbered 0 to 39, so -1, 40 and 41 check that numbers outside the range answer
  // false too.
  for (int f = -1; f <= 41; ++f) EXPECT_FALSE(base::CPUIDInfo::TestFeature(f)) << f;
  EXPECT_EQ(base::NumCPUCores(), absl::base_internal::NumCPUs());
  EXPECT_FALSE(base::IsHyperthreadingOn());
  EXPECT_EQ(base::EffectiveMaxTotalCPURate(), 1.0 * base::NumCPUCores());
  EXPECT_EQ(base::NumPhysicalPackages(), base::NumCPUCores());
  EXPECT_EQ(base::L2CacheSize(), -1);
  EXPECT_FALSE(base::IsIntelCPU() || base::IsAMDCPU() || base::IsIBMCPU());
  EXPECT_EQ(base::CPUIDInfoString(),
            "Non-x86 Processor\nfamily: -1 model: -1 stepping: -1\n"
            "implemented physical bits: 0\nimplemented virtual bits: 0\n");
  // A hand-filled record, since the generic path leaves the identity unknown. The expected text
  // omits the 64-byte lines of L1 and L3, shows the 128-byte line of L2, and turns 8192 KB into
  // 8MB.
  base::CPUIDInfo known;
  known.valid = 1;
  known.brand = "Chip";
  known.cores = 8;
  known.l1_size_kb = 32;
  known.l1_line = 64;
  known.l2_size_kb = 256;
  known.l2_line = 128;
  known.l3_size_kb = 8192;
  known.l3_line = 64;
  EXPECT_EQ(base::internal::CompactCPUIDInfoString(known),
            "Chip (8 cores) dL1:32KB dL2:256KB/128B dL3:8MB");
}

TEST(CPUIDTest, CoreIdsInOrderOfFirstRequest) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  }
  if (cpus.size() < 2 || base::NumCPUCores() < 2) GTEST_SKIP() << "one processor";
  // Ids may already have been handed out in this process, so the numbering has to restart before 0
  // and 1 can be expected.
  base::internal::ResetCPUCoreIdsForTesting();
  auto id_on = [](int cpu) {
    int id = -1;
    std::thread t([cpu, &id] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      // A failed ASSERT returns only from this thread's lambda; id then stays -1, which matches no
      // expected number.
      ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
      id = base::CPUCoreId();
    });
    // The thread writes id by reference, so it must have ended before id is read.
    t.join();
    return id;
  };
  // The later processor asks first.
  EXPECT_EQ(id_on(cpus[1]), 0);
  EXPECT_EQ(id_on(cpus[0]), 1);
  // Asking again from the same processor must not use up a new number.
  EXPECT_EQ(id_on(cpus[1]), 0);
}

void WarnsWhenAskedForTheSlowPath() {
  // The flag must be set and the capture open before Require(), or the initialiser would run
  // without the warning being requested or recorded.
  base::FLAGS_use_slow_cpuid.Set(true);
  base::testing::ScopedLogCapture capture;
  zandro_initializer_module_cpuid.Require();
  base::FLAGS_use_slow_cpuid.Set(false);
  if (absl::base_internal::NumCPUs() >= 2) {
    EXPECT_THAT(capture.Messages(google::WARNING),
                testing::ElementsAre(
                    "Using compatibility CPUCoreId, which will run slowly."));
  }
}

TEST(CPUIDTest, ModuleInitialiserWarnsWhenAskedForTheSlowPath) {
  base::testing::ExpectInFreshProcess(WarnsWhenAskedForTheSlowPath);
  // Makes sure the information exists in this process, so that the direct Initialize() below is a
  // second call.
  zandro_initializer_module_cpuid.Require();
  EXPECT_DEATH(base::CPUIDInfo::Initialize(), "Initialize ran more than once");
}

// The event lines of a dump, without the rate line and the stamps.
std::vector<std::string> Events(const std::string& dump) {
  std::vector<std::string> out;
  for (absl::string_view line : absl::StrSplit(dump, '\n', absl::SkipEmpty())) {
    if (absl::StartsWith(line, "Cycles/Sec: ")) continue;
    EXPECT_TRUE(absl::StartsWith(line, "E ")) << line;
    // The text starts after the blank that ends the stamp: in "E 12345 kept 2" the search from
    // index 2 finds index 7, and "kept 2" starts at 8.
    out.emplace_back(line.substr(line.find(' ', 2) + 1));
  }
  return out;
}

TEST(EventBufferTest, RingKeepsTheLastEventsInBothOrders) {
  EventBuffer buffer(4);
  // Six events go into four slots, so events 1 and 2 are overwritten and 3 to 6 remain.
  for (long i = 1; i <= 6; ++i) buffer.Add("event %ld of %ld", i, 6);  // NOLINT
  std::string forward, backward;
  buffer.Dump(&forward, false);
  buffer.Dump(&backward, true);
  // The rate is widened before multiplying, because 2400 cycles per microsecond already give
  // 2400000000, more than an int32_t holds.
  EXPECT_THAT(forward, testing::StartsWith(absl::StrCat(
                           "Cycles/Sec: ",
                           static_cast<long long>(CycleTimerRoot::cycles_per_usec()) *  // NOLINT
                               1000000,
                           "\n")));
  EXPECT_THAT(Events(forward), testing::ElementsAre("event 3 of 6", "event 4 of 6",
                                                    "event 5 of 6", "event 6 of 6"));
  EXPECT_THAT(Events(backward), testing::ElementsAre("event 6 of 6", "event 5 of 6",
                                                     "event 4 of 6", "event 3 of 6"));
  std::string last_two;
  buffer.DumpLastN(&last_two, 2, false);
  EXPECT_THAT(Events(last_two), testing::ElementsAre("event 5 of 6", "event 6 of 6"));
}

TEST(EventBufferTest, UnusedSlotsSkippedAndTextForms) {
  EventBuffer buffer(8);
  static int marker;
  buffer.Add("at %p", &marker);
  buffer.AddExpensive("%s-%d", "expensive", 7);
  buffer.AddPreformatted("kept copy");
  std::string dump;
  buffer.Dump(&dump, false);
  // The replace() swaps the three characters "at " for "at 0x", as absl::Hex writes no prefix
  // while the buffer's %p form has one.
  EXPECT_THAT(Events(dump),
              testing::ElementsAre(absl::StrCat("at ", absl::Hex(&marker)).replace(
                                       0, 3, "at 0x"),
                                   "expensive-7", "kept copy"));
  std::string pretty;
  // Eight events are requested but three exist. They come newest first, with a newline between
  // them and none after the last.
  buffer.PrettyPrint(&pretty, 8, true);
  const std::string stamp = "[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ";
  EXPECT_THAT(pretty, testing::MatchesRegex(stamp + "kept copy\n" + stamp +
                                            "expensive-7\n" + stamp + "at 0x[0-9a-f]+"));
  std::ostringstream stream;
  stream << buffer;
  // The stream form carries one extra NUL byte; the count-and-character constructor is needed
  // because a "\0" literal would convert to an empty string.
  EXPECT_EQ(stream.str(), dump + std::string(1, '\0'));
  buffer.Clear();
  std::string empty;
  buffer.Dump(&empty, false);
  EXPECT_TRUE(Events(empty).empty());
}

void CheckGlobalBuffer() {
  EXPECT_EQ(ShowGlobalEventbuffer(), "(no event buffer)");
  // With no global buffer yet, this event is lost; the later check finds only "kept 2".
  EventBuffer::Event("dropped %ld", 1);
  base::testing::ScopedLogCapture capture;
  InitEventBuffer(3);
  EXPECT_THAT(capture.Messages(google::INFO),
              testing::ElementsAre("New global event buffer: 3 entries"));
  EventBuffer::Event("kept %ld", 2);
  EXPECT_THAT(Events(ShowGlobalEventbuffer()), testing::ElementsAre("kept 2"));
  capture.Clear();
  FailureHandlerDumpGlobalEventbuf({});
  ASSERT_EQ(capture.Messages(google::INFO).size(), 1u);
  EXPECT_THAT(capture.Messages(google::INFO)[0],
              testing::MatchesRegex("Global EventBuffer:\nCycles/Sec: [0-9]+\nE [0-9]+ kept 2\n\nDone"));

  // The module initialiser makes a buffer of the configured size.
  base::FLAGS_event_buffer_size.Set(5);
  capture.Clear();
  // Require() installs a new buffer even though one of three entries exists, so "kept 2" is gone
  // afterwards.
  zandro_initializer_module_global_eventbuf_initialized.Require();
  EXPECT_THAT(capture.Messages(google::INFO),
              testing::ElementsAre("New global event buffer: 5 entries"));
  EXPECT_THAT(Events(ShowGlobalEventbuffer()), testing::IsEmpty());
}

TEST(EventBufferTest, GlobalBuffer) {
  base::testing::ExpectInFreshProcess(CheckGlobalBuffer);
}

}  // namespace
