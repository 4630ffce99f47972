#ifndef BASE_SYSINFO_H_
#define BASE_SYSINFO_H_

// Small queries about the running process and the machine, almost all read
// from the Linux process file system. Paths are built by
// proc_maps_internal::ConstructFilename, so the procfs prefix applies to every
// "/proc" path, and a process id of 0 means the calling process. Queries
// answer a fixed failure value and report through the log; most reports are
// written only the first three times their site is reached.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/time/time.h"

// The kernel thread id of the calling thread, fetched on its first call and
// cached for the life of the thread.
int GetCachedTID();

struct MemoryStats {
  int64_t vsize = 0;   // virtual size
  int64_t rss = 0;     // resident size
  int64_t shared = 0;  // shared size
  int64_t text = 0;    // text size
  int64_t data = 0;    // data size
};

// File scanners. `spec` is a path with up to two "%d" for the process id.
FILE* OpenProcFile(const char* spec, pid_t pid);
bool ProcFileReadable(const char* spec, pid_t pid);
// Finds the first line that `keyword` followed by `format` (or, without a
// format, by the rest of the line into a char buffer of 4096 bytes) scans
// into exactly one value.
bool ScanFileForKeyword(FILE* file, const char* keyword, const char* format,
                        ...) __attribute__((format(scanf, 3, 4)));
bool ReadProcKeyword(const char* spec, pid_t pid, const char* keyword,
                     const char* format, ...)
    __attribute__((format(scanf, 4, 5)));
// As ReadProcKeyword, without reports of a missing file or keyword.
bool ReadProcKeywordQuiet(const char* spec, pid_t pid, const char* keyword,
                          const char* format, ...)
    __attribute__((format(scanf, 4, 5)));
// Scans field `field` (0-based, blank-separated) and the text after it.
bool ReadProcField(const char* spec, pid_t pid, int field, const char* format,
                   ...) __attribute__((format(scanf, 4, 5)));
// Reads at most `max_bytes` of the file into `out`; the count or -1.
int ReadProcFileToString(const char* spec, pid_t pid, unsigned max_bytes,
                         std::string* out);
// For every line holding ":", out[text before the first ':'] = text after it.
bool ReadProcMap(const std::string& spec,
                 std::map<std::string, std::string>* out);

// Memory.
int64_t PhysicalMem();
int64_t FreeMem();
int64_t MaxVMArea();
int64_t NonKernelMem64();
int64_t VirtualMemorySize(pid_t pid);
int64_t VirtualProcessSize();
int64_t VirtualProcessSizeForExport();
int64_t MemoryUsage(pid_t pid);
int64_t MemoryUsageForExport();
int64_t UncachedMemoryUsageForExport();
bool GetMemoryStats(pid_t pid, MemoryStats* stats);
bool GetMemoryStatsForExport(MemoryStats* stats, int max_age_seconds);

// Processes and the machine.
int GetProcessThreadCount(pid_t pid);
double SystemLoadAverageForTimeRange(int range);
double SystemLoadAverage();
int64_t BootTime();
pid_t ProcessGroup(pid_t pid);
pid_t ProcessParent(pid_t pid);
pid_t ThreadGroup(pid_t pid);
std::string ProcessName(pid_t pid);
std::string ProcessExePath(pid_t pid);
int CommandLine(pid_t pid, char* buf, int size);
bool ProcessList(std::vector<int>* pids);
bool ProcessPageFaults(pid_t pid, int64_t* minor, int64_t* child_minor,
                       int64_t* major, int64_t* child_major);
int Nice();
int NumOpenFDs();
bool IsDebuggerAttached();
bool GetSwapDisks(std::set<unsigned>* devices);
bool HasPosixThreads();
double GetIdleTime();

namespace base {

absl::Duration CPUUsage();
absl::Duration ThreadCPUUsage();
absl::Duration CPUUsage(pid_t pid);
absl::Duration ReapedCPUUsage();
absl::Time ProcessStartTime();

namespace internal {

// Records absl::Now() as the process start-up time.
void StartUpWallTimer();
// A load average as the kernel keeps it (16.16 fixed point): the integer
// part plus the fraction truncated to hundredths.
double LoadFromFixedPoint(unsigned long value);  // NOLINT(runtime/int)

}  // namespace internal
}  // namespace base

absl::Time GetInitZandroTime();
int64_t GetUptimeInMs();

#endif  // BASE_SYSINFO_H_
