/*
 * Locks the program's file-backed mappings in memory so their pages stay resident. LockPages
 * collects the ranges from the process's memory map, cuts out the excluded ones for the "hot"
 * kind, and passes each remaining range to an MLockWrapper, which lets a caller substitute the
 * system call. The excluded list is one process-wide vector, so it must be filled before a hot
 * lock for its entries to count. The section helpers work on plain address ranges and touch no
 * memory themselves.
 */
#include "base/mlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "absl/base/internal/strerror.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "base/logging_glue.h"
#include "base/proc_maps.h"

namespace base {

// The first virtual that is neither pure nor inline, so under the Itanium C++ ABI this definition
// ties the class's vtable to this file.
void MLockWrapper::UnusedKeyMethod() {}

int MLockWrapperImpl::MLock(const void* address, size_t length) {
  return mlock(address, length);
}

// The suffix test catches any name ending in "_cold"; the table needs an exact match. So ".text"
// gives true, while ".text.unlikely" and "foo_cold" give false.
bool ColdSections::ShouldMlockSection(const char* name) {
  static const char* const kSkipped[] = {
      ".dynstr",        ".dynsym",         ".interp",          ".eh_frame",
      ".gnu.hash",      ".rela.dyn",       ".rela.plt",        ".gnu.version",
      ".eh_frame_hdr",  ".note.ABI-tag",   ".text.startup",    ".gnu.version_r",
      ".text.unlikely", ".gcc_except_table", ".note.gnu.build-id"};
  if (absl::EndsWith(name, "_cold")) return false;
  for (const char* skipped : kSkipped) {
    if (strcmp(name, skipped) == 0) return false;
  }
  return true;
}

std::vector<ColdSections::Range>* ColdSections::SelectExcludedMlockSections() {
  return new std::vector<Range>;
}

// The list is built on the first call and never freed; later calls return the same vector, so
// edits through this pointer show in GetExcludedMlockSections().
std::vector<ColdSections::Range>* ColdSections::MutableExcludedMlockSections() {
  static std::vector<Range>* excluded = SelectExcludedMlockSections();
  return excluded;
}

const std::vector<ColdSections::Range>& ColdSections::GetExcludedMlockSections() {
  return *MutableExcludedMlockSections();
}

std::vector<ColdSections::Range> ColdSections::SubtractSections(
    const std::vector<Range>& ranges, const std::vector<Range>& excluded) {
  std::vector<Range> out;
  for (const Range& range : ranges) {
    // First address not yet emitted or cut. For [10,50) with cuts [20,30) and [40,60), it emits
    // [10,20) and [30,40), then reaches 60 and stops. A cut that ends before this point is
    // skipped, so unsorted cuts would be missed.
    uintptr_t start = range.start;
    for (const Range& cut : excluded) {
      if (cut.end <= start || cut.start >= range.end) continue;
      if (cut.start > start) out.push_back({start, cut.start});
      start = std::max(start, cut.end);
      if (start >= range.end) break;
    }
    if (start < range.end) out.push_back({start, range.end});
  }
  return out;
}

void ColdSections::SortAndCoalesceSections(std::vector<Section>* sections) {
  std::sort(sections->begin(), sections->end(),
            [](const Section& a, const Section& b) { return a.start < b.start; });
  std::vector<Section> merged;
  // The overlap test comes first because the unsigned subtraction would wrap for a start below the
  // previous end. After [0,10), a section [12,20) with alignment 4 merges, since the gap 2 is
  // below 4; with alignment 0 it stays separate.
  for (const Section& s : *sections) {
    // Touching or overlapping, or starting within its alignment after the
    // previous end.
    if (!merged.empty() && (s.start <= merged.back().end ||
                            s.start - merged.back().end < s.alignment)) {
      // The maximum keeps the end from shrinking when a section lies inside the previous one.
      merged.back().end = std::max(merged.back().end, s.end);
      continue;
    }
    merged.push_back(s);
  }
  *sections = std::move(merged);
}

namespace internal {
namespace {

void Report(std::string* error, const std::string& text) {
  if (error != nullptr) {
    *error = text;
  } else {
    LOG(ERROR) << text;
  }
}

}  // namespace

// Stops at the first failure and leaves the ranges locked before it locked. Any kind other than
// "hot" is handled as "all".
bool LockPages(const char* kind, MLockWrapper* wrapper, std::string* error) {
  ProcMapsIterator maps(0);
  if (!maps.Valid()) {
    Report(error, "Invalid ProcMapsIterator; can't mlock anything");
    return false;
  }
  std::vector<ColdSections::Range> ranges;
  uint64_t start, end;
  char* flags;
  char* filename;
  while (maps.Next(&start, &end, &flags, nullptr, nullptr, &filename)) {
    // Skips anonymous and bracketed mappings such as "[stack]", and private ones with no access
    // rights, whose pages can't be faulted in.
    if (filename[0] == '/' && strcmp(flags, "---p") != 0) {
      ranges.push_back({static_cast<uintptr_t>(start), static_cast<uintptr_t>(end)});
    }
  }
  if (strcmp(kind, "hot") == 0) {
    ranges = ColdSections::SubtractSections(
        ranges, ColdSections::GetExcludedMlockSections());
  }
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  int64_t total = 0;
  int calls = 0;
  for (const ColdSections::Range& r : ranges) {
    // Subtraction can leave a start inside a page. With 4096-byte pages, 0x12345 becomes 0x12000,
    // and the length below grows by the 0x345 bytes added in front.
    const uintptr_t from = r.start & ~(page - 1);
    ++calls;
    if (wrapper->MLock(reinterpret_cast<const void*>(from), r.end - from) != 0) {
      // Saved at once, since formatting the message could change errno.
      const int e = errno;
      Report(error, absl::StrFormat("Could not lock page starting at %p: %s [%d]",
                                    reinterpret_cast<const void*>(from),
                                    absl::base_internal::StrError(e), e));
      return false;
    }
    total += static_cast<int64_t>(r.end - from);
  }
  if (!FLAGS_silent_init.Get()) {
    LOG(INFO) << "mlock()-ed " << total << " bytes using " << calls
              << " syscalls.";
  }
  return true;
}

}  // namespace internal

bool LockHotExecutablePages(std::string* error) {
  MLockWrapperImpl wrapper;
  return internal::LockPages("hot", &wrapper, error);
}

bool LockAllExecutablePages(std::string* error) {
  MLockWrapperImpl wrapper;
  return internal::LockPages("all", &wrapper, error);
}

}  // namespace base
