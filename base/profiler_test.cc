/*
 * Checks the profiler from its parts up to the whole: the tick frequency and callback list of the
 * handler, the table and store of ProfileData, the profile file, and then CpuProfiler. Most tests
 * feed in stacks or call the tick callback directly, so their counts are exact and need no timer.
 * The last test lets the real timer run and can therefore ask just for minimum counts. Checks that
 * change process-wide settings or are meant to abort run in the child process of a death test,
 * which leaves the parent's state as it was.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "base/cpu_profiler.h"
#include "base/install_signal_handlers.h"
#include "base/profile-handler.h"
#include "base/profiledata.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// Each case sets or clears both variables, so nothing leaks from the case before. 10000 is cut to
// the maximum of 4000, while 0 yields the default of 100 instead of being raised to 1. With both
// variables set, 250 wins over the fallback of 7.
TEST(ProfileHandlerTest, FrequencyFromTheEnvironment) {
  struct Case {
    const char* frequency;
    const char* fallback;
    int32_t want;
  } cases[] = {{nullptr, nullptr, 100}, {"10000", nullptr, 4000},
               {"100x", nullptr, 100},  {"0", nullptr, 100},
               {"250", "7", 250},       {nullptr, "7", 7}};
  for (const Case& c : cases) {
    if (c.frequency) setenv("CPUPROFILE_FREQUENCY", c.frequency, 1);
    else unsetenv("CPUPROFILE_FREQUENCY");
    if (c.fallback) setenv("FREQUENCY", c.fallback, 1);
    else unsetenv("FREQUENCY");
    const int32_t f = base::internal::ProfileHandlerFrequencyFromEnvironment();
    EXPECT_EQ(f, c.want) << (c.frequency ? c.frequency : "-");
    EXPECT_EQ(1000000 / f, 1000000 / c.want);
  }
  unsetenv("CPUPROFILE_FREQUENCY");
  unsetenv("FREQUENCY");
  // With neither variable set the default of 100 ticks a second applies, which is 10000
  // microseconds a tick.
  EXPECT_EQ(1000000 / base::internal::ProfileHandlerFrequencyFromEnvironment(), 10000);
}

void Tick(int, siginfo_t*, void*, void* arg) { ++*static_cast<int*>(arg); }

// A callback is accepted and counted even while profiling is not allowed, but no interrupts
// arrive.
TEST(ProfileHandlerTest, NotAllowedByDefaultYetCallbacksRegister) {
  int ticks = 0;
  ProfileHandlerToken* token = ProfileHandlerRegisterCallback(&Tick, &ticks);
  ASSERT_NE(token, nullptr);
  ProfileHandlerRegisterThread();
  ProfileHandlerState state;
  ProfileHandlerGetState(&state);
  EXPECT_FALSE(state.allowed);
  EXPECT_EQ(state.callback_count, 1);
  EXPECT_EQ(state.interrupts, 0);
  ProfileHandlerUnregisterCallback(token);
  ProfileHandlerGetState(&state);
  EXPECT_EQ(state.callback_count, 0);
  // The token was already given up above, so using it a second time has to abort.
  EXPECT_DEATH(ProfileHandlerUnregisterCallback(token), "Invalid token");
}

// Records of a profile: stack -> count.
std::map<std::vector<uintptr_t>, int64_t> Records(const base::Profile& profile) {
  std::map<std::vector<uintptr_t>, int64_t> out;
  profile.Iterate(&out, [](void* arg, const base::Profile::Entry& e) {
    auto* records = static_cast<std::map<std::vector<uintptr_t>, int64_t>*>(arg);
    const auto* pcs = reinterpret_cast<const uintptr_t*>(e.stack);
    (*records)[std::vector<uintptr_t>(pcs, pcs + e.depth)] += e.count;
    // Holds for 100 ticks a second, so a test using this helper must collect at that frequency.
    // Counts are summed above because a stack that was evicted and sampled again has several
    // records.
    EXPECT_EQ(e.sample_value, e.count * 10000);
  });
  return out;
}

// Passes the same stack to Add the given number of times, as that many separate samples.
void AddStack(ProfileData* data, std::vector<uintptr_t> pcs, int times) {
  std::vector<const void*> stack;
  for (uintptr_t pc : pcs) stack.push_back(reinterpret_cast<const void*>(pc));
  for (int i = 0; i < times; ++i) data->Add(static_cast<int>(stack.size()), stack.data());
}

TEST(ProfileDataTest, CountsAndEvictions) {
  ProfileData data;
  ProfileData::Options options;
  options.set_frequency(100);
  ASSERT_TRUE(data.StartCollecting(options));
  EXPECT_FALSE(data.StartCollecting(options));
  // This stack hashes to bucket 588, so it does not compete with the one-frame stacks below for
  // the four entries of bucket 0.
  AddStack(&data, {0x401000, 0x402000, 0x403000}, 10);
  // Depth-1 stacks of multiples of 1024 all hash to bucket 0.
  AddStack(&data, {1024}, 3);
  AddStack(&data, {2048}, 1);
  AddStack(&data, {3072}, 2);
  AddStack(&data, {4096}, 2);
  EXPECT_EQ(data.evictions(), 0);
  AddStack(&data, {5120}, 1);  // Evicts the least counted: 2048.
  EXPECT_EQ(data.evictions(), 1);
  // 10 + 3 + 1 + 2 + 2 + 1 samples; an eviction moves a stack to the store without lowering the
  // total.
  EXPECT_EQ(data.samples(), 19);
  std::unique_ptr<ProfileData::CpuProfile> profile(data.StopCollecting());
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->old_format_title(), "cpu");
  EXPECT_EQ(profile->period(), 10000);
  const auto records = Records(*profile);
  // The evicted 2048 appears beside the flushed stacks, which shows that no sample was lost on the
  // way out of the table.
  EXPECT_EQ(records, (std::map<std::vector<uintptr_t>, int64_t>{
                         {{0x401000, 0x402000, 0x403000}, 10},
                         {{1024}, 3}, {{2048}, 1}, {{3072}, 2}, {{4096}, 2},
                         {{5120}, 1}}));
  EXPECT_EQ(data.StopCollecting(), nullptr);
  // The depth is checked before the stack is read, so the null pointer is never followed. The
  // abort happens in a child process.
  EXPECT_DEATH(
      {
        ProfileData other;
        other.StartCollecting(options);
        other.Add(0, nullptr);
      },
      "ProfileData::Add depth <= 0");
}

class TempDir {
 public:
  TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ow_profile_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Start removes the stale file at once, and Stop creates the new one. Without samples the file is
// just header, trailer and memory map.
TEST(ProfileDataTest, FileWithoutSamples) {
  TempDir dir;
  const std::string file = dir.path() + "/cpu.prof";
  std::ofstream(file) << "stale";
  ProfileData data;
  ProfileData::Options options;
  options.set_frequency(200);
  ASSERT_TRUE(data.Start(file.c_str(), options));
  EXPECT_NE(access(file.c_str(), F_OK), 0);  // The old file is gone.
  ProfileData::State state;
  data.GetCurrentState(&state);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.profile_name, file);
  data.Stop();
  const std::string text = ReadFile(file);
  // Five header words and three trailer words. The period is 1000000 / 200 = 5000 microseconds.
  const uintptr_t want[] = {0, 3, 0, 5000, 0, 0, 1, 0};
  ASSERT_GT(text.size(), sizeof(want));
  EXPECT_EQ(memcmp(text.data(), want, sizeof(want)), 0);
  const std::string maps = text.substr(sizeof(want));
  // The running test's own code has to be mapped readable and executable, so the map text must
  // contain such a line.
  EXPECT_THAT(maps, testing::HasSubstr("r-xp"));
  EXPECT_EQ(maps.back(), '\n');
}

TEST(ProfileDataTest, FilesAreWrittenOnlyAsRegularFiles) {
  TempDir dir;
  const std::string victim = dir.path() + "/victim";
  std::ofstream(victim) << "keep";
  const std::string link = dir.path() + "/link.prof";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ProfileData::CpuProfile empty(10000);
  // The open refuses to follow the link, so it fails before anything is truncated and the target
  // keeps its text.
  EXPECT_FALSE(ProfileData::WriteProfile(link.c_str(), empty));
  EXPECT_EQ(ReadFile(victim), "keep");
  const std::string fifo = dir.path() + "/fifo.prof";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nobody reads the FIFO, so a blocking open would wait here for ever; the non-blocking one fails
  // at once.
  EXPECT_FALSE(ProfileData::WriteProfile(fifo.c_str(), empty));
  EXPECT_TRUE(ProfileData::WriteProfile((dir.path() + "/ok.prof").c_str(), empty));
}

// Passed in ProfilerOptions below; with its result of 0 the tick must leave no record.
int Reject(void*) { return 0; }

TEST(CpuProfilerTest, TickCallbackRecordsTheInterruptedStack) {
  CpuProfiler profiler;
  ASSERT_TRUE(profiler.StartCollecting(nullptr));
  EXPECT_TRUE(profiler.Enabled());
  ucontext_t uc;
  getcontext(&uc);
  // Both calls get the same saved context, so they must yield the same stack: one record with
  // count 2, not two records.
  CpuProfiler::prof_handler(SIGPROF, nullptr, &uc, &profiler);
  CpuProfiler::prof_handler(SIGPROF, nullptr, &uc, &profiler);
  std::unique_ptr<ProfileData::CpuProfile> profile(profiler.StopCollecting());
  ASSERT_NE(profile, nullptr);
  int records = 0;
  profile->Iterate(&records, [](void* arg, const base::Profile::Entry& e) {
    ++*static_cast<int*>(arg);
    EXPECT_EQ(e.count, 2);
    EXPECT_GE(e.depth, 1);
  });
  EXPECT_EQ(records, 1);

  ProfilerOptions options{&Reject, nullptr};
  ASSERT_TRUE(profiler.StartCollecting(&options));
  CpuProfiler::prof_handler(SIGPROF, nullptr, &uc, &profiler);
  profile.reset(profiler.StopCollecting());
  int none = 0;
  profile->Iterate(&none, [](void* arg, const base::Profile::Entry&) {
    ++*static_cast<int*>(arg);
  });
  EXPECT_EQ(none, 0);
}

// The exit code names the step that failed, from 1 for a name honoured too early to 5 for a flag
// that does not override the environment. Since exit does not unwind the stack, the child leaves
// the directory for the parent to remove.
TEST(CpuProfilerDeathTest, EnvironmentNamesAndForkedChildren) {
  TempDir dir;
  const std::string base_name = dir.path() + "/env.prof";
  EXPECT_EXIT(
      {
        base::FLAGS_cpu_profile.Set("");
        setenv("CPUPROFILE", base_name.c_str(), 1);
        // Not honoured until the process allows it.
        if (!base::internal::CpuProfileFileName().empty()) exit(1);
        base::EnableCpuProfileFromEnvironment();
        if (base::internal::CpuProfileFileName() != base_name) exit(2);
        const pid_t child = fork();
        if (child == 0) {
          // The forked process must get a name of its own, such as env.prof_1234 for process 1234,
          // so that it does not write over its parent's profile. _exit skips the exit handlers
          // inherited from the parent.
          _exit(base::internal::CpuProfileFileName() ==
                        absl::StrCat(base_name, "_", getpid())
                    ? 0
                    : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) exit(4);
        base::FLAGS_cpu_profile.Set("/flag/route");
        exit(base::internal::CpuProfileFileName() == "/flag/route" ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

TEST(CpuProfilerDeathTest, RealTimerSmoke) {
  // A fresh process: the profiling timer reads the flags when first used.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // This style runs the test binary anew for the child instead of just forking, so the timer has
  // not been set up yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        base::FLAGS_install_signal_handlers.Set(true);
        ProfilerRegisterThread();
        if (!ProfilerStartCollecting(nullptr)) exit(1);
        ProfileHandlerState state;
        volatile double sink = 0;
        // Spin on the processor until a few ticks have been handled.
        for (long i = 0; i < 4000000000L; ++i) {  // NOLINT(runtime/int)
          // Writing to a volatile keeps the compiler from removing the loop. The work matters
          // because the profiling timer advances with processor time, not while sleeping.
          sink = sink + 1e-9 * i;
          // Looks at the state once in 1048576 rounds, so that most time goes into the spinning.
          // The loop bound ends the test with exit code 2 if ticks never come.
          if ((i & 0xFFFFF) == 0) {
            ProfileHandlerGetState(&state);
            if (state.interrupts >= 3) break;
          }
        }
        if (!state.allowed || state.interrupts < 3) exit(2);
        std::unique_ptr<ProfileData::CpuProfile> profile(ProfilerStopCollecting());
        int64_t samples = 0;
        profile->Iterate(&samples, [](void* arg, const base::Profile::Entry& e) {
          *static_cast<int64_t*>(arg) += e.count;
        });
        exit(samples >= 1 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
  // Restored so that later death tests run in the style chosen for the whole run.
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
