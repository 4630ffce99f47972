/*
 * Finds the slowest or fastest cores by reading one frequency file per core, sorting the readable
 * cores by that value and taking the group that ties for first place. A core whose file can't be
 * read or parsed is left out without failing the whole query. The file pattern comes from a flag
 * that is read anew for each core.
 */
#include "framework/deps/cpu_util.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/string_view.h"

ABSL_FLAG(std::string, system_cpu_max_freq_file,
          "/sys/devices/system/cpu/cpu$0/cpufreq/cpuinfo_max_freq",
          "The file pattern for CPU max frequencies, where $0 will be "
          "replaced with the CPU id.");

namespace plenthar {
namespace {

// The first line of a frequency file is read into a buffer of this size.
constexpr int kLineBufferSize = 64;

}  // namespace

int NumCPUCores() {
  // The standard library returns 0 when the count is unknown; 1 is reported instead, so callers
  // get at least one core to look at.
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

namespace internal {

util::StatusOr<uint64_t> GetCpuMaxFrequency(int core) {
  const std::string pattern = absl::GetFlag(FLAGS_system_cpu_max_freq_file);
  // Without the placeholder, every core would read the same file and appear equally fast.
  if (pattern.find("$0") == std::string::npos) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid frequency file: ", pattern));
  }
  const std::string path =
      absl::StrReplaceAll(pattern, {{"$0", absl::StrCat(core)}});
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) {
    return absl::NotFoundError(absl::StrCat("Couldn't read ", path));
  }
  char buffer[kLineBufferSize] = {};
  // Reads at most 63 characters, leaving room for the terminating null. An empty file yields no
  // line, and the empty text then fails to parse as a number.
  const bool got_line = fgets(buffer, sizeof(buffer), file) != nullptr;
  fclose(file);
  absl::string_view line = got_line ? absl::string_view(buffer) : "";
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  uint64_t frequency = 0;
  if (!absl::SimpleAtoi(line, &frequency)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid frequency: ", line));
  }
  return frequency;
}

std::set<int> InferCoreIds(bool lower, int num_cores) {
  std::vector<std::pair<int, uint64_t>> cores;
  for (int core = 0; core < num_cores; ++core) {
    util::StatusOr<uint64_t> frequency = GetCpuMaxFrequency(core);
    // Stores the core number beside its frequency, since skipped cores and the sort below break
    // the link between position and number.
    if (frequency.ok()) cores.emplace_back(core, *frequency);
  }
  std::set<int> result;
  if (cores.empty()) return result;
  std::stable_sort(cores.begin(), cores.end(),
                   [lower](const std::pair<int, uint64_t>& a,
                           const std::pair<int, uint64_t>& b) {
                     return lower ? a.second < b.second : a.second > b.second;
                   });
  // With cores 0 to 3 at 1800, 1800, 2400 and 3000, the lower query has edge 1800 and returns {0,
  // 1}; the higher one has edge 3000 and returns {3}. Core 2 is in neither.
  const uint64_t edge = cores.front().second;
  for (const auto& core : cores) {
    if (core.second != edge) break;
    result.insert(core.first);
  }
  // All cores alike: there is nothing slower or faster to pick.
  if (result.size() == cores.size()) return {};
  return result;
}

}  // namespace internal

std::set<int> InferLowerCoreIds() {
  return internal::InferCoreIds(/*lower=*/true, NumCPUCores());
}

std::set<int> InferHigherCoreIds() {
  return internal::InferCoreIds(/*lower=*/false, NumCPUCores());
}

}  // namespace plenthar
