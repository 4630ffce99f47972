// Fuzz target for the core frequency reader: arbitrary text split into the
// maximum-frequency files of up to eight cores (in a directory of the
// fuzzer's own, through --system_cpu_max_freq_file). A frequency reads or
// gives an error; the slowest and the fastest cores are readable cores and
// never the same ones.
//
// Input layout: the files' texts separated by "|"; a core past the last
// text has no file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "framework/deps/cpu_util.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kCores = 8;
std::string* directory = nullptr;

std::string CoreFile(int core) { return absl::StrCat(*directory, "/cpu", core); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/dev/shm/cpu_util_fuzzerXXXXXX";
  char pattern_tmp[] = "/tmp/cpu_util_fuzzerXXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) made = mkdtemp(pattern_tmp);
  if (made == nullptr) std::abort();
  directory = new std::string(made);
  absl::SetFlag(&FLAGS_system_cpu_max_freq_file, *directory + "/cpu$0");
  std::atexit([] {
    for (int core = 0; core < kCores; ++core) unlink(CoreFile(core).c_str());
    rmdir(directory->c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<absl::string_view> files = absl::StrSplit(text, '|');
  for (int core = 0; core < kCores; ++core) {
    const std::string path = CoreFile(core);
    if (core >= static_cast<int>(files.size())) {
      unlink(path.c_str());
      continue;
    }
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fwrite(files[core].data(), 1, files[core].size(), f);
    std::fclose(f);
  }
  std::set<int> readable;
  for (int core = 0; core < kCores; ++core) {
    if (plenthar::internal::GetCpuMaxFrequency(core).ok()) readable.insert(core);
  }
  const std::set<int> lower = plenthar::internal::InferCoreIds(true, kCores);
  const std::set<int> higher = plenthar::internal::InferCoreIds(false, kCores);
  for (int core : lower) Check(readable.count(core) == 1 && higher.count(core) == 0);
  for (int core : higher) Check(readable.count(core) == 1);
  Check(lower.empty() == higher.empty());
  return 0;
}
