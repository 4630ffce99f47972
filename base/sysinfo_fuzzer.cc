// Fuzz target for the procfs readers of the system information functions:
// arbitrary text as one of the files they read (in a procfs tree of the
// fuzzer's own), then every function reading that file. A reader gives its
// value or its failure result, never a crash, an overrun or an overflow.
//
// Input layout: byte 0 picks the file (mod 6), then its text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "absl/strings/string_view.h"
#include "base/logging.h"
#include "base/procfs_testing.h"
#include "base/sysinfo.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

base::testing::FakeProcfs* procfs = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;  // bad lines are logged
  // The tree is rewritten for every input: in memory when possible.
  setenv("TEST_TMPDIR", "/dev/shm", /*overwrite=*/0);
  procfs = new base::testing::FakeProcfs;
  std::atexit([] { delete procfs; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const absl::string_view text(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  switch (data[0] % 6) {
    case 0: {
      procfs->Write("/proc/meminfo", text);
      FreeMem();
      std::map<std::string, std::string> fields;
      Check(ReadProcMap("/proc/meminfo", &fields));
      break;
    }
    case 1: {
      procfs->Write("/proc/%d/statm", text);
      VirtualMemorySize(0);
      MemoryUsage(0);
      MemoryStats stats;
      GetMemoryStats(0, &stats);
      break;
    }
    case 2: {
      procfs->Write("/proc/%d/stat", text);
      GetProcessThreadCount(0);
      int64_t minor, child_minor, major, child_major;
      ProcessPageFaults(0, &minor, &child_minor, &major, &child_major);
      base::ProcessStartTime();
      break;
    }
    case 3: {
      procfs->Write("/proc/%d/status", text);
      procfs->Write("/proc/self/status", text);
      ProcessParent(0);
      ThreadGroup(0);
      const std::string name = ProcessName(0);
      Check(name.size() <= 63);
      NumOpenFDs();
      IsDebuggerAttached();
      std::string start;
      Check(ReadProcFileToString("/proc/self/status", 0, 150, &start) ==
                static_cast<int>(std::min<size_t>(text.size(), 150)) &&
            start == text.substr(0, 150));
      break;
    }
    case 4: {
      procfs->Write("/proc/%d/cmdline", text);
      char line[64];
      const int n = CommandLine(0, line, sizeof(line));
      Check(n == static_cast<int>(std::min<size_t>(text.size(), sizeof(line))));
      break;
    }
    case 5: {
      procfs->Write("/proc/swaps", text);
      std::set<unsigned> devices;
      GetSwapDisks(&devices);
      break;
    }
  }
  return 0;
}
