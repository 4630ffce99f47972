// The resident set size of this process, for tests and benchmarks that
// bound what a frame costs.
#ifndef GRAPH_RUNNER_MIRROWIN_RESIDENT_TESTING_H_
#define GRAPH_RUNNER_MIRROWIN_RESIDENT_TESTING_H_

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace mirrowin {

// "VmRSS:" (now) or "VmHWM:" (the peak) of /proc/self/status, in bytes;
// -1 when the line is missing.
inline int64_t ResidentBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    int64_t kib = 0;
    fields >> name >> kib;
    if (name == key) return kib * 1024;
  }
  return -1;
}

// Makes the peak start again from the current size.
inline void ResetResidentPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace mirrowin

#endif  // GRAPH_RUNNER_MIRROWIN_RESIDENT_TESTING_H_
