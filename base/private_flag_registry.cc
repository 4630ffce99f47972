// A flag registry of the shared library's own, for a shared library that must
// never meet its host's flags.
//
// Abseil keeps one flag registry per process, in its shared reflection
// library. A shared library of ours that registers its flags there clashes
// with any host holding the same code ("defined more than once" ends the
// process inside dlopen), and once unloaded it would leave the registry
// pointing into freed memory. Linking this file into such a library (and
// keeping its symbols local with a version script) binds the library's flag
// registrations and lookups to the registry below instead: Abseil's
// registration, retirement, enumeration and lookup functions are defined
// here, so the static linker resolves the library's own references to them,
// while the host, and every other library, keep Abseil's. The library's flags
// work as before for its own code (GetFlag, SetCommandLineOption, lookups by
// name); nothing outside sees them.

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/reflection.h"
#include "absl/strings/string_view.h"

namespace absl {
ABSL_NAMESPACE_BEGIN
namespace flags_internal {
namespace {

class PrivateRegistry {
 public:
  // Never destroyed, as Abseil's own: retired flags are allocated for good
  // and stay reachable from it, and lookups may come while statics are torn
  // down.
  static PrivateRegistry& Get() {
    static PrivateRegistry* const registry = new PrivateRegistry;
    return *registry;
  }

  void Register(CommandLineFlag& flag, const char* filename) {
    std::lock_guard<std::mutex> lock(mu_);
    auto inserted = flags_.emplace(flag.Name(), &flag);
    if (inserted.second) return;
    CommandLineFlag& old = *inserted.first->second;
    // The same rules as the process-wide registry: only a retired flag may
    // be retired again, with the same type.
    if (flag.IsRetired() != old.IsRetired()) {
      ABSL_RAW_LOG(FATAL, "Retired flag '%s' was defined normally in file '%s'.",
                   std::string(flag.Name()).c_str(),
                   flag.IsRetired() ? old.Filename().c_str()
                                    : flag.Filename().c_str());
    } else if (PrivateHandleAccessor::TypeId(flag) !=
               PrivateHandleAccessor::TypeId(old)) {
      ABSL_RAW_LOG(FATAL,
                   "Flag '%s' was defined more than once but with differing "
                   "types. Defined in files '%s' and '%s'.",
                   std::string(flag.Name()).c_str(), old.Filename().c_str(),
                   flag.Filename().c_str());
    } else if (!old.IsRetired()) {
      ABSL_RAW_LOG(FATAL,
                   "Flag '%s' was defined more than once (in files '%s' and "
                   "'%s').",
                   std::string(flag.Name()).c_str(), old.Filename().c_str(),
                   filename != nullptr ? filename : flag.Filename().c_str());
    }
  }

  CommandLineFlag* Find(absl::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = flags_.find(name);
    return it != flags_.end() ? it->second : nullptr;
  }

  // A copy, so that visitors may look flags up or register new ones.
  std::vector<CommandLineFlag*> All() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<CommandLineFlag*> all;
    all.reserve(flags_.size());
    for (const auto& entry : flags_) all.push_back(entry.second);
    return all;
  }

 private:
  PrivateRegistry() = default;

  std::mutex mu_;
  std::map<absl::string_view, CommandLineFlag*> flags_;
};

// A retired flag: accepted by name, typed, without a value. It is built in
// the caller's buffer, as the process-wide registry builds its own.
class RetiredFlagObj final : public CommandLineFlag {
 public:
  constexpr RetiredFlagObj(const char* name, FlagFastTypeId type_id)
      : name_(name), type_id_(type_id) {}

 private:
  absl::string_view Name() const override { return name_; }
  std::string Filename() const override {
    Warn();
    return "RETIRED";
  }
  FlagFastTypeId TypeId() const override { return type_id_; }
  std::string Help() const override {
    Warn();
    return "";
  }
  bool IsRetired() const override { return true; }
  bool IsSpecifiedOnCommandLine() const override {
    Warn();
    return false;
  }
  std::string DefaultValue() const override {
    Warn();
    return "";
  }
  std::string CurrentValue() const override {
    Warn();
    return "";
  }
  bool ValidateInputValue(absl::string_view) const override {
    Warn();
    return true;
  }
  std::unique_ptr<FlagStateInterface> SaveState() override { return nullptr; }
  bool ParseFrom(absl::string_view, FlagSettingMode, ValueSource,
                 std::string&) override {
    Warn();
    return false;
  }
  void CheckDefaultValueParsingRoundtrip() const override { Warn(); }
  void Read(void*) const override { Warn(); }

  void Warn() const {
    ABSL_RAW_LOG(WARNING, "Accessing retired flag '%s'", name_);
  }

  const char* const name_;
  const FlagFastTypeId type_id_;
};

static_assert(sizeof(RetiredFlagObj) <= kRetiredFlagObjSize, "");
static_assert(alignof(RetiredFlagObj) <= kRetiredFlagObjAlignment, "");

}  // namespace

bool RegisterCommandLineFlag(CommandLineFlag& flag, const char* filename) {
  PrivateRegistry::Get().Register(flag, filename);
  return true;
}

void Retire(const char* name, FlagFastTypeId type_id, char* buf) {
  auto* flag = ::new (static_cast<void*>(buf)) RetiredFlagObj(name, type_id);
  PrivateRegistry::Get().Register(*flag, nullptr);
}

void ForEachFlag(std::function<void(CommandLineFlag&)> visitor) {
  for (CommandLineFlag* flag : PrivateRegistry::Get().All()) visitor(*flag);
}

}  // namespace flags_internal

CommandLineFlag* FindCommandLineFlag(absl::string_view name) {
  if (name.empty()) return nullptr;
  return flags_internal::PrivateRegistry::Get().Find(name);
}

absl::flat_hash_map<absl::string_view, absl::CommandLineFlag*> GetAllFlags() {
  absl::flat_hash_map<absl::string_view, absl::CommandLineFlag*> all;
  for (CommandLineFlag* flag : flags_internal::PrivateRegistry::Get().All()) {
    if (!flag->IsRetired()) all.emplace(flag->Name(), flag);
  }
  return all;
}

ABSL_NAMESPACE_END
}  // namespace absl
