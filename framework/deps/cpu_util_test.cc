/*
 * Tests reading core frequencies from per-core text files and splitting the cores into a slowest
 * and a fastest group. The fixture points the file-pattern flag at a temporary directory, so each
 * test decides what a core reports. WriteFiles has to come before the calls that are expected to
 * find those files. The explicit core count of 4 keeps the table cases independent of the host.
 */
#include "framework/deps/cpu_util.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes one maximum-frequency file per core into a fresh directory and
// points the flag at them; restores the flag afterwards.
class CpuFrequencyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing Xs in place, so the template must be a writable array, and
    // dir_ can be set only after the call.
    char dir_template[] = "/tmp/cpu_util_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    absl::SetFlag(&FLAGS_system_cpu_max_freq_file,
                  absl::StrCat(dir_, "/cpu$0_max_freq"));
  }

  void TearDown() override {
    // rmdir removes only an empty directory, so the files go first.
    for (const std::string& path : files_) unlink(path.c_str());
    rmdir(dir_.c_str());
  }

  // An empty text leaves the core without a file.
  void WriteFiles(const std::vector<std::string>& contents) {
    for (size_t core = 0; core < contents.size(); ++core) {
      // The index still advances past a skipped core, so {"1000\n", "", "2000\n"} writes cpu0 and
      // cpu2, not cpu0 and cpu1.
      if (contents[core].empty()) continue;
      const std::string path = absl::StrCat(dir_, "/cpu", core, "_max_freq");
      FILE* file = fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      fputs(contents[core].c_str(), file);
      fclose(file);
      files_.push_back(path);
    }
  }

  std::string dir_;
  std::vector<std::string> files_;
  absl::FlagSaver flag_saver_;
};

TEST_F(CpuFrequencyFilesTest, PicksSlowestAndFastestCores) {
  // A core strictly between the extremes belongs to neither set: with 2400000, 1800000, 1800000
  // and 3000000, cores 1 and 2 are lower, core 3 is higher and core 0 is left out.
  struct Case {
    std::vector<std::string> files;
    std::set<int> lower;
    std::set<int> higher;
  } cases[] = {
      {{"1800000\n", "1800000\n", "2400000\n", "2400000\n"}, {0, 1}, {2, 3}},
      {{"2400000\n", "2400000\n", "2400000\n", "2400000\n"}, {}, {}},
      {{"2400000", "1800000", "1800000", "3000000"}, {1, 2}, {3}},
      // Unreadable cores are left out.
      {{"1000\n", "", "2000\n", "2000\n"}, {0}, {2, 3}},
      {{"1000\n", "fast\n", "2000\n", ""}, {0}, {2}},
      {{"", "", "", ""}, {}, {}},
  };
  for (const Case& c : cases) {
    // An empty text does not remove an older file. Without this cleanup, core 3's 2000 from the
    // fourth case would survive into the fifth and make the higher set {2, 3} instead of {2}.
    for (const std::string& path : files_) unlink(path.c_str());
    files_.clear();
    WriteFiles(c.files);
    EXPECT_EQ(internal::InferCoreIds(/*lower=*/true, 4), c.lower)
        << testing::PrintToString(c.files);
    EXPECT_EQ(internal::InferCoreIds(/*lower=*/false, 4), c.higher)
        << testing::PrintToString(c.files);
  }
}

TEST_F(CpuFrequencyFilesTest, ReadingErrors) {
  WriteFiles({"1800000\n", "fast\n"});
  util::StatusOr<uint64_t> good = internal::GetCpuMaxFrequency(0);
  ASSERT_TRUE(good.ok()) << good.status();
  EXPECT_EQ(*good, 1800000u);

  util::StatusOr<uint64_t> bad = internal::GetCpuMaxFrequency(1);
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.status().message(), "Invalid frequency: fast");

  util::StatusOr<uint64_t> missing = internal::GetCpuMaxFrequency(2);
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(missing.status().message(),
            absl::StrCat("Couldn't read ", dir_, "/cpu2_max_freq"));

  // A path without "$0" cannot name a file per core. Reading then fails for core 0, and both
  // inferred sets come out empty rather than raising an error.
  absl::SetFlag(&FLAGS_system_cpu_max_freq_file, dir_ + "/cpu_max_freq");
  util::StatusOr<uint64_t> no_pattern = internal::GetCpuMaxFrequency(0);
  EXPECT_EQ(no_pattern.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(no_pattern.status().message(),
            absl::StrCat("Invalid frequency file: ", dir_, "/cpu_max_freq"));
  EXPECT_THAT(InferLowerCoreIds(), IsEmpty());
  EXPECT_THAT(InferHigherCoreIds(), IsEmpty());
}

TEST_F(CpuFrequencyFilesTest, AllCoresOfThisMachineAlikeGiveNoSplit) {
  // One file per core of the host, so the functions that take no core count find equal frequencies
  // whatever the machine's size.
  std::vector<std::string> files(NumCPUCores(), "2000000\n");
  WriteFiles(files);
  EXPECT_THAT(InferLowerCoreIds(), IsEmpty());
  EXPECT_THAT(InferHigherCoreIds(), IsEmpty());
}

}  // namespace
}  // namespace plenthar
