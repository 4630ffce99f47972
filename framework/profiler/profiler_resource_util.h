// The default directory of profile files, and the host's managed runtime
// through which it is found.
//
// Profile files without a configured path go to the external-storage
// directory that only the host's managed runtime can name. A host that has
// one registers it with SetManagedRuntime; on this platform none is
// registered unless the host does so, and the default directory is then
// unavailable. The answer, a failure included, is computed once and kept for
// the life of the process.

#ifndef FRAMEWORK_PROFILER_PROFILER_RESOURCE_UTIL_H_
#define FRAMEWORK_PROFILER_PROFILER_RESOURCE_UTIL_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "util/task/statusor.h"

namespace plenthar {

// The host's managed runtime as the profiler needs it.
class ManagedRuntime {
 public:
  virtual ~ManagedRuntime();
  // The external-storage directory as the runtime's environment service
  // names it for the calling thread; nullopt when the calling thread has no
  // interface to the runtime.
  virtual std::optional<std::string> ExternalStorageDirectory() = 0;
};

// Registers the host's runtime. The first registration stays; false (with
// an error logged) for a null runtime while none is registered.
bool SetManagedRuntime(std::shared_ptr<ManagedRuntime> runtime);
bool HasManagedRuntime();

// The default directory of profile files, computed on the first call and
// cached with its failure for the life of the process.
util::StatusOr<std::string> GetDefaultTraceLogDirectory();

// Replacement names for the runtime's classes and methods; made on first use
// and never destroyed.
class ClassRegistry {
 public:
  static ClassRegistry& GetInstance();
  void InstallRenamingMap(absl::flat_hash_map<std::string, std::string> map);
  // The replacement of `name`, or `name` itself.
  std::string GetClassName(const std::string& name);
  // The replacement of "class#method", or `method_name` itself.
  std::string GetMethodName(const std::string& class_name,
                            const std::string& method_name);

 private:
  ClassRegistry() = default;
  absl::Mutex mutex_;
  absl::flat_hash_map<std::string, std::string> renaming_map_
      ABSL_GUARDED_BY(mutex_);
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_PROFILER_RESOURCE_UTIL_H_
