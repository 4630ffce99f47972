// Processor cores: how many there are, and which are the slowest or the
// fastest by their maximum frequency.
//
// A core's maximum frequency is read from the file named by the flag
// --system_cpu_max_freq_file, whose "$0" stands for the core number.

#ifndef FRAMEWORK_DEPS_CPU_UTIL_H_
#define FRAMEWORK_DEPS_CPU_UTIL_H_

#include <cstdint>
#include <set>
#include <string>

#include "absl/flags/declare.h"
#include "util/task/statusor.h"

ABSL_DECLARE_FLAG(std::string, system_cpu_max_freq_file);

namespace plenthar {

// The number of processor cores the platform reports.
int NumCPUCores();

// The slowest and the fastest cores. Empty when no frequency can be read or
// all readable cores run at the same maximum frequency.
std::set<int> InferLowerCoreIds();
std::set<int> InferHigherCoreIds();

namespace internal {

// The maximum frequency of `core` as its file states it.
util::StatusOr<uint64_t> GetCpuMaxFrequency(int core);

// The slowest (`lower`) or fastest cores among cores 0 to num_cores - 1.
std::set<int> InferCoreIds(bool lower, int num_cores);

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_CPU_UTIL_H_
