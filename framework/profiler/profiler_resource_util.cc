/*
 * Holds one process-wide runtime object and asks it, once, for the directory of profile files;
 * separately, it keeps a locked table of replacement names. Registration must come before the
 * first GetDefaultTraceLogDirectory call, because that call's result is kept even when it is an
 * error. The shared objects are heap-allocated and not destroyed, so they stay usable during
 * process exit.
 */
#include "framework/profiler/profiler_resource_util.h"

#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"

namespace plenthar {
namespace {

absl::Mutex& RuntimeMutex() {
  static absl::Mutex* const mutex = new absl::Mutex();
  return *mutex;
}

// Returns a reference to the shared slot, so callers must hold RuntimeMutex for as long as they
// use it.
std::shared_ptr<ManagedRuntime>& RegisteredRuntime() {
  static auto* const runtime = new std::shared_ptr<ManagedRuntime>();
  return *runtime;
}

std::shared_ptr<ManagedRuntime> CurrentRuntime() {
  // Copying the pointer under the lock keeps the runtime alive and lets the caller use it after
  // the mutex is released.
  absl::MutexLock lock(&RuntimeMutex());
  return RegisteredRuntime();
}

util::StatusOr<std::string> ComputeDefaultTraceLogDirectory() {
  if (!HasManagedRuntime()) {
    return absl::InternalError(
        "The managed runtime is not available, unable to get the default "
        "trace log directory.");
  }
  // The check above and this call lock separately, which works because a registered runtime is not
  // replaced or removed.
  std::optional<std::string> directory =
      CurrentRuntime()->ExternalStorageDirectory();
  if (!directory.has_value()) {
    return absl::InternalError(
        "The runtime interface of this thread is not available, unable to "
        "get the default trace log directory.");
  }
  return *std::move(directory);
}

}  // namespace

ManagedRuntime::~ManagedRuntime() = default;

bool SetManagedRuntime(std::shared_ptr<ManagedRuntime> runtime) {
  absl::MutexLock lock(&RuntimeMutex());
  // Tested before the null check, so once a runtime is registered even a null argument returns
  // true and changes nothing.
  if (RegisteredRuntime() != nullptr) return true;
  if (runtime == nullptr) {
    LOG(ERROR) << "Cannot obtain the managed runtime instance.";
    return false;
  }
  RegisteredRuntime() = std::move(runtime);
  return true;
}

bool HasManagedRuntime() {
  absl::MutexLock lock(&RuntimeMutex());
  return RegisteredRuntime() != nullptr;
}

util::StatusOr<std::string> GetDefaultTraceLogDirectory() {
  // Initialization of a local static runs once, and other threads arriving meanwhile wait for it.
  static const util::StatusOr<std::string>* const kDirectory =
      new util::StatusOr<std::string>(ComputeDefaultTraceLogDirectory());
  return *kDirectory;
}

ClassRegistry& ClassRegistry::GetInstance() {
  static ClassRegistry* const instance = new ClassRegistry();
  return *instance;
}

void ClassRegistry::InstallRenamingMap(
    absl::flat_hash_map<std::string, std::string> map) {
  absl::MutexLock lock(&mutex_);
  // Replaces the whole table; earlier entries are not merged in.
  renaming_map_ = std::move(map);
}

std::string ClassRegistry::GetClassName(const std::string& name) {
  absl::MutexLock lock(&mutex_);
  auto it = renaming_map_.find(name);
  return it != renaming_map_.end() ? it->second : name;
}

std::string ClassRegistry::GetMethodName(const std::string& class_name,
                                         const std::string& method_name) {
  absl::MutexLock lock(&mutex_);
  // Class and method names share one table, told apart by the '#': class "A" and method "run" look
  // up "A#run". The class name is used as passed, without going through GetClassName.
  auto it =
      renaming_map_.find(absl::StrFormat("%s#%s", class_name, method_name));
  return it != renaming_map_.end() ? it->second : method_name;
}

}  // namespace plenthar
