#ifndef BASE_PROCFS_TESTING_H_
#define BASE_PROCFS_TESTING_H_

// Test support: a procfs tree in a temporary directory, made the procfs
// prefix while in scope.
//
//   base::testing::FakeProcfs proc;
//   proc.Write("/proc/%d/statm", "10 20 3 4 0 6 0\n");
//   EXPECT_EQ(VirtualMemorySize(0), 10 * page_size);

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "absl/strings/string_view.h"
#include "base/proc_maps.h"

namespace base {
namespace testing {

class FakeProcfs {
 public:
  FakeProcfs() {
    const char* tmp = getenv("TEST_TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/fakeprocXXXXXX";
    root_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "/nonexistent";
    FLAGS_procfs_prefix.Set(root_);
  }
  ~FakeProcfs() {
    FLAGS_procfs_prefix.Set("");
    nftw(root_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  FakeProcfs(const FakeProcfs&) = delete;
  FakeProcfs& operator=(const FakeProcfs&) = delete;

  const std::string& root() const { return root_; }

  // The path that `spec` names for the calling process, under the root.
  std::string Path(const char* spec) const {
    char path[4096];
    proc_maps_internal::ConstructFilename(spec, 0, path, sizeof(path));
    return path;
  }

  // Writes `text` into the file that `spec` names, making its directories.
  void Write(const char* spec, absl::string_view text) const {
    const std::string path = Path(spec);
    MakeParents(path);
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  // Makes the directory that `spec` names.
  void MakeDir(const char* spec) const {
    const std::string path = Path(spec) + "/";
    MakeParents(path);
  }

 private:
  static void MakeParents(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos;
         at = path.find('/', at + 1)) {
      mkdir(path.substr(0, at).c_str(), 0755);
    }
  }
  static int Remove(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
  }

  std::string root_;
};

}  // namespace testing
}  // namespace base

#endif  // BASE_PROCFS_TESTING_H_
