// Locking the pages of the program's file-backed mappings in memory, all of
// them or the "hot" ones (without recorded cold sections; none are recorded
// in this build).
#ifndef BASE_MLOCK_H_
#define BASE_MLOCK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

class MLockWrapper {
 public:
  virtual ~MLockWrapper() = default;
  virtual int MLock(const void* address, size_t length) = 0;
  virtual void UnusedKeyMethod();
};

// Calls the system mlock.
class MLockWrapperImpl : public MLockWrapper {
 public:
  int MLock(const void* address, size_t length) override;
};

// True on success; with a non-null `error` a failure is described there
// instead of being logged.
bool LockHotExecutablePages(std::string* error = nullptr);
bool LockAllExecutablePages(std::string* error = nullptr);

class MlockOnTmpfs {
 public:
  static void MlockAllowOnTmpfs(bool) {}
};

class ColdSections {
 public:
  struct Range {
    uintptr_t start;
    uintptr_t end;  // exclusive
    bool operator==(const Range& o) const {
      return start == o.start && end == o.end;
    }
  };
  struct Section {
    uintptr_t start;
    uintptr_t end;
    uintptr_t alignment;
  };

  // False for cold and loader-only sections.
  static bool ShouldMlockSection(const char* name);
  static const std::vector<Range>& GetExcludedMlockSections();
  static std::vector<Range>* MutableExcludedMlockSections();
  // Builds the (empty) excluded list.
  static std::vector<Range>* SelectExcludedMlockSections();
  // Each range with the excluded ranges (sorted by start) cut out.
  static std::vector<Range> SubtractSections(const std::vector<Range>& ranges,
                                             const std::vector<Range>& excluded);
  // Sorts by start and merges a section into the previous one when it
  // starts within its alignment after the previous end (exactly at it for
  // alignment 0).
  static void SortAndCoalesceSections(std::vector<Section>* sections);
};

namespace internal {
// Locks the file-backed mappings; `kind` is "hot" or "all".
bool LockPages(const char* kind, MLockWrapper* wrapper, std::string* error);
}  // namespace internal

}  // namespace base

#endif  // BASE_MLOCK_H_
