/*
 * Reports facts about the machine and its processes, such as memory, load, page faults, swap
 * devices and start times. Much of it is read from /proc in one of two ways: VScanFileForKeyword
 * matches lines against a keyword plus a scanf format, and VScanProcField counts blank-separated
 * fields from 0. The public variadic functions wrap these two, and page counts pass through
 * PagesToBytes. Failure is told by a value that differs by function, such as -1, 0, an empty
 * string or InfinitePast. StartUpWallTimer has to run before GetUptimeInMs can give a sensible
 * answer.
 */
#include "base/sysinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/base/internal/strerror.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/proc_maps.h"
#include "base/vlog_is_on.h"

// True when verbose logging at `level` is on for this file.
#define SYSINFO_VLOG_IS_ON(level)                                        \
  ([] {                                                                  \
    static std::atomic<int> site{0};                                     \
    return ::base::internal::VLogEnabled(&site, (level), __FILE__);      \
  }())

namespace {

constexpr int kPathSize = 4096;

std::string DescribeErr(int err) {
  return absl::StrCat(absl::base_internal::StrError(err), " [", err, "]");
}

void MakePath(const char* spec, pid_t pid, char* path) {
  proc_maps_internal::ConstructFilename(spec, pid, path, kPathSize);
}

int64_t PageSize() {
  static const int64_t page_size = sysconf(_SC_PAGESIZE);
  return page_size;
}

// Reports of a missing keyword or a read error, per keyword text.
ABSL_CONST_INIT absl::Mutex g_keyword_mu(absl::kConstInit);
std::map<std::string, int>* g_keyword_failures = nullptr;

// Counts a failure for this keyword text, whatever the file, and returns true for the first three,
// so a fourth "MemFree:" failure goes unlogged while another keyword still has its own three.
bool CountKeywordFailure(const char* keyword) {
  absl::MutexLock lock(&g_keyword_mu);
  if (g_keyword_failures == nullptr) {
    g_keyword_failures = new std::map<std::string, int>();
  }
  return ++(*g_keyword_failures)[keyword] <= 3;
}

// Tries each line against one scanf pattern built from keyword and format: "MemTotal:" with "%lld"
// reads 16000 from "MemTotal:   16000 kB". The match starts at the beginning of the line, so
// "Cached:" does not hit "SwapCached:". The format must convert exactly one value, since only a
// result of 1 counts as found.
bool VScanFileForKeyword(FILE* file, bool quiet, const char* keyword,
                         const char* format, va_list args) {
  char spec[1024];
  // Without a format the rest of the line is taken as text, at most 4095 characters, so the
  // caller's buffer needs 4096 bytes.
  const int n = format != nullptr
                    ? snprintf(spec, sizeof(spec), "%s %s\n", keyword, format)
                    : snprintf(spec, sizeof(spec), "%s%%%d[^\n]", keyword, 4095);
  CHECK(n >= 0 && n < static_cast<int>(sizeof(spec))) << "spec was too long";
  char line[4096];
  while (fgets(line, sizeof(line), file) != nullptr) {
    va_list copy;
    // vsscanf uses up the argument list it is given, so each line needs a fresh copy.
    va_copy(copy, args);
    const int got = vsscanf(line, spec, copy);
    va_end(copy);
    if (got == 1) return true;
  }
  // fgets returns null at the end and on an error alike; ferror tells them apart, and errno is
  // saved before locking and logging can change it.
  const bool read_error = ferror(file) != 0;
  const int err = errno;
  if (!CountKeywordFailure(keyword)) return false;
  if (read_error) {
    LOG(ERROR) << keyword << ": Error while reading: " << DescribeErr(err);
  } else if (!quiet) {
    LOG(ERROR) << keyword << ": not found";
  }
  return false;
}

bool VScanFileAfterRewind(FILE* file, bool quiet, const char* keyword,
                          const char* format, va_list args) {
  // rewind returns nothing, so errno is cleared first to reveal a failure. Starting from the top
  // lets FreeMem search one open file for several keywords, whatever their order.
  errno = 0;
  rewind(file);
  if (errno != 0) {
    LOG_FIRST_N(WARNING, 3) << "ScanFileForKeyword: rewind(): "
                            << DescribeErr(errno);
    return false;
  }
  return VScanFileForKeyword(file, quiet, keyword, format, args);
}

FILE* OpenProcFileImpl(const char* spec, pid_t pid, bool quiet) {
  char path[kPathSize];
  MakePath(spec, pid, path);
  FILE* file = fopen(path, "r");
  if (file == nullptr && !quiet && SYSINFO_VLOG_IS_ON(2)) {
    const std::string why = DescribeErr(errno);
    ABSL_RAW_LOG(INFO, "%s: Error opening file %s for reading: %s", spec, path,
                 why.c_str());
  }
  return file;
}

bool VReadProcKeyword(const char* spec, pid_t pid, bool quiet,
                      const char* keyword, const char* format, va_list args) {
  FILE* file = OpenProcFileImpl(spec, pid, quiet);
  if (file == nullptr) return false;
  const bool found = VScanFileForKeyword(file, quiet, keyword, format, args);
  fclose(file);
  return found;
}

// A value re-measured at most every 300 seconds.
class ExportCache {
 public:
  // Holds the lock while measuring, so concurrent callers wait for one measurement. A value taken
  // at second 1000 is returned up to 1299 and replaced from 1300 on; a failure value such as -1 is
  // kept just as long.
  int64_t Get(int64_t (*measure)()) {
    absl::MutexLock lock(&mu_);
    const int64_t now = time(nullptr);
    if (!valid_ || now - measured_at_ >= 300) {
      value_ = measure();
      measured_at_ = now;
      valid_ = true;
    }
    return value_;
  }

 private:
  absl::Mutex mu_;
  bool valid_ = false;
  int64_t measured_at_ = 0;
  int64_t value_ = 0;
};

}  // namespace

int GetCachedTID() {
  static thread_local int cached_tid = 0;
  if (ABSL_PREDICT_FALSE(cached_tid == 0)) {
    cached_tid = static_cast<int>(absl::base_internal::GetTID());
  }
  return cached_tid;
}

FILE* OpenProcFile(const char* spec, pid_t pid) {
  return OpenProcFileImpl(spec, pid, /*quiet=*/false);
}

bool ProcFileReadable(const char* spec, pid_t pid) {
  char path[kPathSize];
  MakePath(spec, pid, path);
  return access(path, R_OK) == 0;
}

bool ScanFileForKeyword(FILE* file, const char* keyword, const char* format,
                        ...) {
  va_list args;
  va_start(args, format);
  const bool found = VScanFileAfterRewind(file, false, keyword, format, args);
  va_end(args);
  return found;
}

bool ReadProcKeyword(const char* spec, pid_t pid, const char* keyword,
                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool found = VReadProcKeyword(spec, pid, false, keyword, format, args);
  va_end(args);
  return found;
}

bool ReadProcKeywordQuiet(const char* spec, pid_t pid, const char* keyword,
                          const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool found = VReadProcKeyword(spec, pid, true, keyword, format, args);
  va_end(args);
  return found;
}

namespace {

// The values `format` scanned from field `field` on, or 0 when the file or
// the field is missing.
int VScanProcField(const char* spec, pid_t pid, int field, const char* format,
                   va_list args) {
  char path[kPathSize];
  MakePath(spec, pid, path);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, n);
    if (n < static_cast<ssize_t>(sizeof(chunk)) && chunk[n - 1] == '\n') break;
  }
  close(fd);

  size_t pos = 0;
  int found = 0;
  // Each round skips blanks and then one field. For field 1 of "120 45 7" a single round passes
  // "120" and stops at the blank before 45, which a conversion such as %lld skips by itself.
  for (; found < field; ++found) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    while (pos < text.size() && text[pos] != ' ') ++pos;
  }
  if (found < field || pos >= text.size()) {
    if (SYSINFO_VLOG_IS_ON(3)) {
      ABSL_RAW_LOG(INFO, "%s: found only %d field(s) (of %d expected) in %s in file %s",
                   spec, found, field, text.c_str(), path);
    }
    return 0;
  }
  const int got = vsscanf(text.c_str() + pos, format, args);
  if (got >= 1) return got;
  if (SYSINFO_VLOG_IS_ON(3)) {
    ABSL_RAW_LOG(INFO, "%s: error scanning field %d, from %s as %s in %s", spec,
                 field, text.c_str() + pos, format, path);
  }
  return 0;
}

// As ReadProcField, but true only when all `count` values were scanned: a
// short line leaves the rest unset.
bool ReadProcFields(const char* spec, pid_t pid, int field, int count,
                    const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int got = VScanProcField(spec, pid, field, format, args);
  va_end(args);
  return got == count;
}

// Pages in bytes; false for a count that is negative or too large for the
// result.
bool PagesToBytes(long long pages, int64_t* bytes) {  // NOLINT(runtime/int)
  const int64_t page = PageSize();
  // Dividing the limit keeps the product from overflowing: with 4096-byte pages, 3 pages give
  // 12288 bytes, and counts above INT64_MAX / 4096 are refused. A page size that sysconf could not
  // supply is refused too.
  if (pages < 0 || page <= 0 || pages > INT64_MAX / page) return false;
  *bytes = pages * page;
  return true;
}

}  // namespace

bool ReadProcField(const char* spec, pid_t pid, int field, const char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  const int got = VScanProcField(spec, pid, field, format, args);
  va_end(args);
  return got >= 1;
}

// Returns the number of bytes read, or -1 if the file cannot be opened; a read error later on
// keeps what came before it. With max_bytes 5000 and full reads it asks for 4096 bytes and then
// 904.
int ReadProcFileToString(const char* spec, pid_t pid, unsigned max_bytes,
                         std::string* out) {
  CHECK(out != nullptr) << "output cannot be null";
  out->clear();
  char path[kPathSize];
  MakePath(spec, pid, path);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  char chunk[4096];
  while (out->size() < max_bytes) {
    const size_t want = std::min<size_t>(sizeof(chunk), max_bytes - out->size());
    const ssize_t n = read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(chunk, n);
  }
  close(fd);
  return static_cast<int>(out->size());
}

// Splits each line at its first colon: "MemFree:  5 kB\n" stores "  5 kB\n", blanks and newline
// included, under "MemFree". Lines without a colon are skipped, a repeated key keeps the last
// value, and other entries already in out stay.
bool ReadProcMap(const std::string& spec,
                 std::map<std::string, std::string>* out) {
  FILE* file = OpenProcFile(spec.c_str(), -1);
  if (file == nullptr) return false;
  char line[4096];
  while (fgets(line, sizeof(line), file) != nullptr) {
    absl::string_view text(line);
    const size_t colon = text.find(':');
    if (colon == absl::string_view::npos) continue;
    (*out)[std::string(text.substr(0, colon))] =
        std::string(text.substr(colon + 1));
  }
  fclose(file);
  return true;
}

int64_t PhysicalMem() {
  static absl::Mutex mu(absl::kConstInit);
  static bool computed = false;
  static int64_t bytes = 0;
  absl::MutexLock lock(&mu);
  if (computed) return bytes;
  // Set before the work, so a failed attempt is not repeated: later calls return 0 at once.
  computed = true;
  const int64_t page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) {
    LOG_FIRST_N(ERROR, 3)
        << "PhysicalMem: Physical page size could not be obtained";
    return bytes;
  }
  long long kb = 0;  // NOLINT(runtime/int)
  CHECK(ReadProcKeyword("/proc/meminfo", 0, "MemTotal:", "%lld", &kb))
      << "Could not query total memory";
  const int32_t pages = static_cast<int32_t>(kb * 1024 / page_size);
  if (pages <= 0) {
    LOG_FIRST_N(ERROR, 3)
        << "PhysicalMem: Physical number of pages could not be obtained";
    return bytes;
  }
  bytes = static_cast<int64_t>(pages) * page_size;
  return bytes;
}

// Adds free, buffer and cache memory, given in kB, and returns bytes, or -1 if one of them cannot
// be read. For 100, 20 and 30 kB that is 150 * 1024 = 153600.
int64_t FreeMem() {
  long long free_kb = 0, buffers_kb = 0, cached_kb = 0;  // NOLINT(runtime/int)
  FILE* file = OpenProcFile("/proc/meminfo", 0);
  if (file == nullptr) return -1;
  const bool ok = ScanFileForKeyword(file, "MemFree:", "%lld", &free_kb) &&
                  ScanFileForKeyword(file, "Buffers:", "%lld", &buffers_kb) &&
                  ScanFileForKeyword(file, "Cached:", "%lld", &cached_kb);
  fclose(file);
  if (!ok) return -1;
  // Sizes that are negative or whose sum in bytes does not fit are refused.
  constexpr long long kMaxKb = INT64_MAX / 1024 / 3;  // NOLINT(runtime/int)
  // With each size at most a third of INT64_MAX / 1024, neither the sum nor its product with 1024
  // can overflow.
  for (long long kb : {free_kb, buffers_kb, cached_kb}) {  // NOLINT
    if (kb < 0 || kb > kMaxKb) return -1;
  }
  return (free_kb + buffers_kb + cached_kb) * 1024;
}

int64_t MaxVMArea() {
  int64_t size = 0;
  const int64_t page = PageSize();
  // Builds the size bit by bit: a trial that maps is unmapped and becomes the new base, and one
  // that fails is dropped. With a limit of 3 GB, the trials of 2 GB and 3 GB succeed and the
  // larger ones after them fail. All steps together reach 4 GB less one page, the highest possible
  // result.
  for (int64_t increment = int64_t{1} << 31; increment >= page;
       increment >>= 1) {
    const int64_t trial = size + increment;
    void* p = mmap(nullptr, trial, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      munmap(p, trial);
      size = trial;
    }
  }
  LOG(INFO) << "Max VM Area = " << size;
  return size;
}

int64_t NonKernelMem64() { return 0; }

// Field 0 of statm is the total program size in pages; MemoryUsage reads field 1, the resident
// part.
int64_t VirtualMemorySize(pid_t pid) {
  long long pages = 0;  // NOLINT(runtime/int)
  int64_t bytes;
  if (!ReadProcField("/proc/%d/statm", pid, 0, "%lld", &pages) ||
      !PagesToBytes(pages, &bytes)) {
    return -1;
  }
  return bytes;
}

int64_t VirtualProcessSize() { return VirtualMemorySize(0); }

int64_t VirtualProcessSizeForExport() {
  static ExportCache* cache = new ExportCache();
  return cache->Get(&VirtualProcessSize);
}

int64_t MemoryUsage(pid_t pid) {
  long long pages = 0;  // NOLINT(runtime/int)
  int64_t bytes;
  if (!ReadProcField("/proc/%d/statm", pid, 1, "%lld", &pages) ||
      !PagesToBytes(pages, &bytes)) {
    return -1;
  }
  return bytes;
}

int64_t MemoryUsageForExport() {
  static ExportCache* cache = new ExportCache();
  return cache->Get([]() -> int64_t { return MemoryUsage(0); });
}

int64_t UncachedMemoryUsageForExport() { return MemoryUsage(0); }

// Six fields are scanned because the data size comes last; the fifth, f[4], is not used. The
// result is built in a local copy, so stats stays untouched on failure.
bool GetMemoryStats(pid_t pid, MemoryStats* stats) {
  long long f[6];  // NOLINT(runtime/int)
  if (!ReadProcFields("/proc/%d/statm", pid, 0, 6,
                      "%lld %lld %lld %lld %lld %lld", &f[0], &f[1], &f[2],
                      &f[3], &f[4], &f[5])) {
    return false;
  }
  MemoryStats read;
  if (!PagesToBytes(f[0], &read.vsize) || !PagesToBytes(f[1], &read.rss) ||
      !PagesToBytes(f[2], &read.shared) || !PagesToBytes(f[3], &read.text) ||
      !PagesToBytes(f[5], &read.data)) {
    return false;
  }
  *stats = read;
  return true;
}

// One copy serves all callers, each setting its own age limit: a reading 30 seconds old suits a
// caller allowing 60 and is replaced for one allowing 10. If the new reading fails, the caller
// gets false rather than the old values.
bool GetMemoryStatsForExport(MemoryStats* stats, int max_age_seconds) {
  static absl::Mutex mu(absl::kConstInit);
  static MemoryStats saved;
  static int64_t saved_at = 0;
  static bool valid = false;
  absl::MutexLock lock(&mu);
  const int64_t now = time(nullptr);
  if (!valid || now - saved_at >= max_age_seconds) {
    if (!GetMemoryStats(getpid(), &saved)) return false;
    saved_at = now;
    valid = true;
  }
  *stats = saved;
  return true;
}

// Counted from 0, field 19 is the one proc(5) numbers 20, num_threads.
int GetProcessThreadCount(pid_t pid) {
  int threads = 0;
  if (!ReadProcField("/proc/%d/stat", pid, 19, "%d", &threads)) return -1;
  return threads;
}

namespace base {
namespace internal {

// Loads come as fixed-point numbers with 16 fraction bits. 98304 is 1.5 * 65536: the upper part
// gives 1, and the lower gives 32768 * 100 >> 16 = 50, so the result is 1.5. Digits past the
// hundredths are cut off, not rounded.
double LoadFromFixedPoint(unsigned long value) {  // NOLINT(runtime/int)
  const unsigned long whole = value >> 16;        // NOLINT(runtime/int)
  const unsigned long hundredths = ((value & 0xffff) * 100) >> 16;  // NOLINT
  return static_cast<double>(whole) + static_cast<double>(hundredths) / 100.0;
}

}  // namespace internal
}  // namespace base

// A range of 0, 1 or 2 picks the 1, 5 or 15 minute average; another range or a failed call gives
// 0, which looks the same as an idle machine.
double SystemLoadAverageForTimeRange(int range) {
  struct sysinfo info;
  if (range < 0 || range > 2) return 0;
  if (sysinfo(&info) != 0) {
    LOG_FIRST_N(ERROR, 3) << "SystemLoadAverageForTimeRange(): sysinfo(): "
                          << DescribeErr(errno);
    return 0;
  }
  return base::internal::LoadFromFixedPoint(info.loads[range]);
}

double SystemLoadAverage() { return SystemLoadAverageForTimeRange(0); }

int64_t BootTime() {
  LOG_FIRST_N(ERROR, 3) << "BootTime(): OS not supported";
  return 0;
}

pid_t ProcessGroup(pid_t /*pid*/) {
  LOG_FIRST_N(ERROR, 3) << "ProcessGroup(): OS not supported";
  return 0;
}

pid_t ProcessParent(pid_t pid) {
  int parent = 0;
  if (!ReadProcKeyword("/proc/%d/status", pid, "PPid:", " %d", &parent)) {
    return 0;
  }
  return parent;
}

pid_t ThreadGroup(pid_t pid) {
  int group = 0;
  if (!ReadProcKeyword("/proc/%d/status", pid, "Tgid:", " %d", &group)) {
    return 0;
  }
  return group;
}

std::string ProcessName(pid_t pid) {
  // The width 63 leaves room for the terminator; %s stops at a blank, so only the first word of a
  // name is kept.
  char name[64] = {0};
  if (!ReadProcKeyword("/proc/%d/status", pid, "Name:", " %63s", name)) {
    return "";
  }
  return name;
}

std::string ProcessExePath(pid_t pid) {
  char path[kPathSize];
  MakePath("/proc/%d/exe", pid, path);
  char target[4096];
  const ssize_t n = readlink(path, target, sizeof(target));
  if (n < 0) {
    LOG(ERROR) << "readlink(\"" << path << "\"): " << DescribeErr(errno);
    return "";
  }
  // readlink adds no terminator, so the length has to be passed along.
  return std::string(target, n);
}

// Fills buf with the arguments, which /proc separates by zero bytes, and adds no terminator, so
// callers must go by the returned length. 0 stands for an open or read error as well as an empty
// command line.
int CommandLine(pid_t pid, char* buf, int size) {
  char path[kPathSize];
  MakePath("/proc/%d/cmdline", pid, path);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  int total = 0;
  while (total < size) {
    const ssize_t n = read(fd, buf + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      LOG_FIRST_N(ERROR, 3) << "/proc/%d/cmdline: error reading command line";
      total = 0;
      break;
    }
    if (n == 0) break;
    total += static_cast<int>(n);
  }
  close(fd);
  return total;
}

// Adds the number of each entry whose name is all digits, so "812" counts and "self" does not.
// pids is not cleared first, and a read error still returns true with what was found up to then.
bool ProcessList(std::vector<int>* pids) {
  char path[kPathSize];
  MakePath("/proc", 0, path);
  DIR* dir = opendir(path);
  CHECK(dir != nullptr) << "Could not open " << path;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno, cleared before each
    // call, shows which.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno != 0) {
        LOG_FIRST_N(WARNING, 3)
            << "ProcessList: readdir_r failed: " << DescribeErr(errno);
      }
      break;
    }
    const char* name = entry->d_name;
    if (*name == '\0') continue;
    bool numeric = true;
    for (const char* c = name; *c != '\0'; ++c) {
      if (*c < '0' || *c > '9') {
        numeric = false;
        break;
      }
    }
    if (numeric) pids->push_back(atoi(name));
  }
  closedir(dir);
  return true;
}

// Fields 9 to 12, counted from 0, are read as a group, so the outputs are written only if all four
// were scanned.
bool ProcessPageFaults(pid_t pid, int64_t* minor, int64_t* child_minor,
                       int64_t* major, int64_t* child_major) {
  long long v[4];  // NOLINT(runtime/int)
  if (!ReadProcFields("/proc/%d/stat", pid, 9, 4, "%lld %lld %lld %lld", &v[0],
                      &v[1], &v[2], &v[3])) {
    return false;
  }
  *minor = v[0];
  *child_minor = v[1];
  *major = v[2];
  *child_major = v[3];
  return true;
}

// -1 is a valid nice value, so only errno, cleared beforehand, tells it from a failure, which is
// returned as -2147483647.
int Nice() {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, 0);
  if (value == -1 && errno != 0) {
    LOG_FIRST_N(ERROR, 3) << "Nice(): getpriority(): " << DescribeErr(errno);
    return -2147483647;
  }
  return value;
}

int NumOpenFDs() {
  int count = 0;
  if (!ReadProcKeywordQuiet("/proc/%d/status", 0, "open_files:", " %d",
                            &count)) {
    LOG_FIRST_N(WARNING, 3)
        << "NumOpenFDs: can't read /proc/self/status field open_files";
    return -1;
  }
  return count;
}

bool IsDebuggerAttached() {
  std::string text;
  if (ReadProcFileToString("/proc/self/status", 0, 150, &text) < 0) {
    return false;
  }
  // Only the first 150 bytes of the file are searched, and a missing label gives false. The label
  // has 11 characters, so "TracerPid:\t0\n" compares equal and gives false, while
  // "TracerPid:\t812\n" gives true.
  const size_t at = text.find("TracerPid:\t");
  if (at == std::string::npos) return false;
  return text.compare(at + 11, 2, "0\n") != 0;
}

// Collects the devices behind the swap areas. A swap partition gives its own number and a swap
// file that of the device it lies on, so two files on one device leave one entry. A bad line makes
// the result false, yet the other lines are still read.
bool GetSwapDisks(std::set<unsigned>* devices) {
  FILE* file = OpenProcFile("/proc/swaps", 0);
  if (file == nullptr) {
    LOG_FIRST_N(WARNING, 3)
        << "GetSwapDisks: OpenProcFile: Couldn't open /proc/swaps";
    return false;
  }
  bool ok = true;
  bool first = true;
  char line[4096];
  while (fgets(line, sizeof(line), file) != nullptr) {
    if (first) {
      first = false;
      if (strstr(line, "Filename") != nullptr) continue;
    }
    char swap_path[4096];
    int consumed = 0;
    // %n stores how much was read and is not counted in the result, so 1 means success. The search
    // for "private" then begins after the path and cannot match the path itself.
    if (sscanf(line, "%4095s%n", swap_path, &consumed) != 1) {
      LOG_FIRST_N(WARNING, 3) << "GetSwapDisks: Bad line in /proc/swaps: "
                              << line;
      ok = false;
      continue;
    }
    if (strstr(line + consumed, "private") != nullptr) {
      if (SYSINFO_VLOG_IS_ON(2)) {
        LOG(INFO) << absl::StrCat("Skipping per container swap ", swap_path);
      }
      continue;
    }
    if (SYSINFO_VLOG_IS_ON(2)) {
      LOG(INFO) << absl::StrCat("Adding swap path ", swap_path);
    }
    struct stat st;
    if (stat(swap_path, &st) != 0) continue;
    const unsigned dev = static_cast<unsigned>(
        S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev);
    if (SYSINFO_VLOG_IS_ON(2)) {
      char text[64];
      snprintf(text, sizeof(text), "Adding dev %llx",
               static_cast<unsigned long long>(dev));  // NOLINT(runtime/int)
      LOG(INFO) << text;
    }
    devices->insert(dev);
  }
  fclose(file);
  return ok;
}

bool HasPosixThreads() { return true; }

double GetIdleTime() { return -1.0; }

namespace base {
namespace {

absl::Duration ClockUsage(clockid_t clock) {
  struct timespec ts;
  if (clock_gettime(clock, &ts) != 0) {
    if (errno != EINVAL) {
      ABSL_RAW_LOG(ERROR, "Got bad error code from clock_gettime: %d", errno);
    }
    return absl::ZeroDuration();
  }
  return absl::DurationFromTimespec(ts);
}

ABSL_CONST_INIT absl::Mutex g_start_mu(absl::kConstInit);
absl::Time g_start_up_time;  // guarded by g_start_mu

}  // namespace

absl::Duration CPUUsage() { return ClockUsage(CLOCK_PROCESS_CPUTIME_ID); }

absl::Duration ThreadCPUUsage() { return ClockUsage(CLOCK_THREAD_CPUTIME_ID); }

absl::Duration CPUUsage(pid_t /*pid*/) {
  ABSL_RAW_LOG(ERROR, "OS not supported");
  return absl::ZeroDuration();
}

absl::Duration ReapedCPUUsage() {
  struct rusage usage;
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) {
    ABSL_RAW_LOG(ERROR, "getrusage failed: %d", errno);
    return absl::ZeroDuration();
  }
  return absl::DurationFromTimeval(usage.ru_utime) +
         absl::DurationFromTimeval(usage.ru_stime);
}

// Takes the moment of boot as now less the time since boot, then adds the start offset, field 21
// of stat, in clock ticks. At 1000 s since boot, 25000 ticks at 100 per second are 250 s, so the
// process started 750 s ago. A failed read gives InfinitePast.
absl::Time ProcessStartTime() {
  static absl::Mutex mu(absl::kConstInit);
  static long clock_hz = 0;  // NOLINT(runtime/int)
  {
    absl::MutexLock lock(&mu);
    if (clock_hz == 0) {
      clock_hz = sysconf(_SC_CLK_TCK);
      if (clock_hz <= 0) {
        LOG(ERROR) << "sysconf(_SC_CLK_TCK): " << DescribeErr(errno);
        clock_hz = 100;
      } else if (clock_hz != 100) {
        LOG(WARNING) << "Found clock_hz == " << clock_hz << ", expected "
                     << 100;
      }
    }
  }
  long long start_ticks = 0;  // NOLINT(runtime/int)
  if (!ReadProcField("/proc/%d/stat", 0, 21, "%lld", &start_ticks)) {
    return absl::InfinitePast();
  }
  struct timespec since_boot;
  if (clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) {
    return absl::InfinitePast();
  }
  const absl::Time now = absl::Now();
  return now - absl::DurationFromTimespec(since_boot) +
         absl::Seconds(static_cast<double>(start_ticks) /
                       static_cast<double>(clock_hz));
}

namespace internal {

// Until this runs, g_start_up_time is the Unix epoch, the default absl::Time, and GetUptimeInMs
// counts from 1970. A further call starts the count anew.
void StartUpWallTimer() {
  absl::MutexLock lock(&g_start_mu);
  g_start_up_time = absl::Now();
}

}  // namespace internal
}  // namespace base

absl::Time GetInitZandroTime() {
  absl::MutexLock lock(&base::g_start_mu);
  return base::g_start_up_time;
}

int64_t GetUptimeInMs() {
  return absl::ToInt64Milliseconds(absl::Now() - GetInitZandroTime());
}
