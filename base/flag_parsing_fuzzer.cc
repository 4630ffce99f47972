// Fuzz target for the flag-text reader: arbitrary text applied as flag
// settings (sections, comments, bool forms, values of every flag type).
// A text is applied all or nothing: when it is refused, every flag of the
// process has its earlier value. Texts naming the flags that read files or
// the environment, or print help and end the process, are left out: those
// are meant to.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "base/flag_parsing.h"

ABSL_FLAG(int32_t, fuzz_int32, 0, "an int32 flag");
ABSL_FLAG(int64_t, fuzz_int64, 0, "an int64 flag");
ABSL_FLAG(uint64_t, fuzz_uint64, 0, "a uint64 flag");
ABSL_FLAG(double, fuzz_double, 0, "a double flag");
ABSL_FLAG(bool, fuzz_bool, false, "a bool flag");
ABSL_FLAG(std::string, fuzz_string, "", "a string flag");
ABSL_FLAG(std::vector<std::string>, fuzz_list, {}, "a list flag");

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::map<std::string, std::string> AllValues() {
  std::map<std::string, std::string> values;
  for (const auto& entry : absl::GetAllFlags()) {
    values[std::string(entry.first)] = entry.second->CurrentValue();
  }
  return values;
}

// Refusals and flag restores are reported on stderr, many times a second
// here: they go to /dev/null while a text is applied; the sanitizers report
// on a copy of the real stderr.
int real_stderr = -1;
int dev_null = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  real_stderr = dup(2);
  dev_null = open("/dev/null", O_WRONLY);
  if (real_stderr < 0 || dev_null < 0) std::abort();
  __sanitizer_set_report_fd(
      reinterpret_cast<void*>(static_cast<intptr_t>(real_stderr)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* excluded :
       {"flagfile", "fromenv", "help", "version", "only_check_args"}) {
    if (absl::StrContains(text, excluded)) return 0;
  }
  const std::map<std::string, std::string> before = AllValues();
  std::fflush(stderr);
  dup2(dev_null, 2);
  bool applied;
  std::map<std::string, std::string> after;
  {
    absl::FlagSaver saver;  // each input starts from the same flags
    applied = ReadFlagsFromString(text, "fuzzer", /*errors_are_fatal=*/false);
    if (!applied) after = AllValues();
  }
  std::fflush(stderr);
  dup2(real_stderr, 2);
  if (!applied) Check(after == before);
  return 0;
}
