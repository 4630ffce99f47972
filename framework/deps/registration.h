// Registries of factory functions keyed by class name.
//
// Calculators, stream handlers, executors, packet generators, packet
// factories, status handlers and subgraphs are created by the names a graph
// configuration gives them. Each kind has one process-wide registry
// (GlobalFactoryRegistry), filled by registration objects while the program
// loads and read when graphs are initialised.
//
// Names are registered unqualified ("Foo") or fully qualified with a leading
// "::" ("::a::b::Foo", stored as "a::b::Foo"). A name is looked up relative to
// a namespace: "Foo" asked for from namespace "a::b" tries "a::b::Foo", then
// "a::Foo", then "Foo". A name with a leading "::" ignores the namespace.

#ifndef FRAMEWORK_DEPS_REGISTRATION_H_
#define FRAMEWORK_DEPS_REGISTRATION_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "framework/deps/registration_token.h"
#include "util/task/statusor.h"

namespace plenthar {

// Namespaces whose classes are also registered under their bare class name:
// registering "::plenthar::Foo" makes "Foo" resolvable too.
class NamespaceWhitelist {
 public:
  static const absl::flat_hash_set<std::string>& TopNamespaces();
};

namespace registration_internal {

constexpr char kCxxSep[] = "::";

// A factory's result is handed back as a value-or-status; a factory that
// already returns one hands it back unchanged.
template <typename R>
struct InvokeResult {
  using Type = util::StatusOr<R>;
};
template <typename T>
struct InvokeResult<util::StatusOr<T>> {
  using Type = util::StatusOr<T>;
};

}  // namespace registration_internal

template <typename R, typename... Args>
class FunctionRegistry {
 public:
  using Function = std::function<R(Args...)>;
  using ReturnType = typename registration_internal::InvokeResult<R>::Type;

  FunctionRegistry() = default;
  FunctionRegistry(const FunctionRegistry&) = delete;
  FunctionRegistry& operator=(const FunctionRegistry&) = delete;

  // Registers `func` under `name`. A name with a namespace but no leading "::"
  // and a name registered twice are programming errors and abort.
  RegistrationToken Register(absl::string_view name, Function func)
      ABSL_LOCKS_EXCLUDED(lock_) {
    const std::string normalized = GetNormalizedName(name);
    absl::WriterMutexLock lock(&lock_);
    const std::string adjusted = GetAdjustedName(normalized);
    if (adjusted != normalized) {
      // An existing entry under the short name is kept; the alias is ours to
      // remove only when we made it.
      if (functions_.emplace(adjusted, func).second) {
        alias_owners_[adjusted] = normalized;
      }
    }
    const bool inserted = functions_.emplace(normalized, std::move(func)).second;
    CHECK(inserted) << "Function with name " << name << " already registered.";
    return RegistrationToken([this, normalized] { Unregister(normalized); });
  }

  // Calls the factory registered under exactly `name`. The registry is not
  // locked while the factory runs, so a factory may use registries itself.
  ReturnType Invoke(absl::string_view name, Args... args)
      ABSL_LOCKS_EXCLUDED(lock_) {
    Function function;
    {
      absl::ReaderMutexLock lock(&lock_);
      auto it = functions_.find(name);
      if (it == functions_.end()) {
        return absl::NotFoundError(
            absl::StrCat("No registered object with name: ", name));
      }
      function = it->second;
    }
    return function(std::forward<Args>(args)...);
  }

  // Calls the factory that `name` resolves to from namespace `ns`.
  ReturnType Invoke(absl::string_view ns, absl::string_view name, Args... args)
      ABSL_LOCKS_EXCLUDED(lock_) {
    return Invoke(GetQualifiedName(ns, name), std::forward<Args>(args)...);
  }

  bool IsRegistered(absl::string_view name) const ABSL_LOCKS_EXCLUDED(lock_) {
    absl::ReaderMutexLock lock(&lock_);
    return functions_.contains(name);
  }

  bool IsRegistered(absl::string_view ns, absl::string_view name) const
      ABSL_LOCKS_EXCLUDED(lock_) {
    return IsRegistered(GetQualifiedName(ns, name));
  }

  // The registered name that `name` resolves to from namespace `ns`: the
  // innermost enclosing namespace first, then each outer one; when nothing
  // matches, `name` itself (which may still be registered, or fail later).
  std::string GetQualifiedName(absl::string_view ns,
                               absl::string_view name) const
      ABSL_LOCKS_EXCLUDED(lock_) {
    std::vector<std::string> names =
        absl::StrSplit(name, registration_internal::kCxxSep);
    if (names[0].empty()) {
      names.erase(names.begin());
      return absl::StrJoin(names, registration_internal::kCxxSep);
    }
    const std::string cname =
        absl::StrJoin(names, registration_internal::kCxxSep);
    if (ns.empty()) return cname;

    std::vector<std::string> spaces =
        absl::StrSplit(ns, registration_internal::kCxxSep);
    // A leading "::" only says the namespace is absolute, which it always is.
    if (spaces.size() > 1 && spaces[0].empty()) spaces.erase(spaces.begin());
    absl::ReaderMutexLock lock(&lock_);
    while (!spaces.empty()) {
      std::string candidate =
          absl::StrCat(absl::StrJoin(spaces, registration_internal::kCxxSep),
                       registration_internal::kCxxSep, cname);
      if (functions_.contains(candidate)) return candidate;
      spaces.pop_back();
    }
    return cname;
  }

  // "::a::B" becomes "a::B"; "B" stays "B"; "a::B" aborts.
  static std::string GetNormalizedName(absl::string_view name) {
    std::vector<std::string> names =
        absl::StrSplit(name, registration_internal::kCxxSep);
    if (names[0].empty()) {
      names.erase(names.begin());
    } else {
      CHECK_EQ(1, names.size())
          << "A registered class name must be either fully qualified "
          << "with a leading :: or unqualified, got: " << name << ".";
    }
    return absl::StrJoin(names, registration_internal::kCxxSep);
  }

  // For a normalised name in a reserved top namespace, the bare class name;
  // otherwise the name unchanged.
  static std::string GetAdjustedName(absl::string_view name) {
    std::vector<std::string> names =
        absl::StrSplit(name, registration_internal::kCxxSep);
    std::string class_name = std::move(names.back());
    names.pop_back();
    const std::string ns = absl::StrJoin(names, registration_internal::kCxxSep);
    if (NamespaceWhitelist::TopNamespaces().contains(ns)) return class_name;
    return std::string(name);
  }

  // Removes the registration of a normalised name, and the short alias it
  // made when registered.
  void Unregister(absl::string_view name) ABSL_LOCKS_EXCLUDED(lock_) {
    absl::WriterMutexLock lock(&lock_);
    const std::string adjusted = GetAdjustedName(name);
    if (adjusted != name) {
      auto owner = alias_owners_.find(adjusted);
      if (owner != alias_owners_.end() && owner->second == name) {
        functions_.erase(adjusted);
        alias_owners_.erase(owner);
      }
    }
    functions_.erase(name);
    alias_owners_.erase(name);
  }

 private:
  mutable absl::Mutex lock_;
  absl::flat_hash_map<std::string, Function> functions_ ABSL_GUARDED_BY(lock_);
  // Short alias -> the full name whose registration created it.
  absl::flat_hash_map<std::string, std::string> alias_owners_
      ABSL_GUARDED_BY(lock_);
};

// The process-wide registry of one kind of factory, created on first use and
// never destroyed.
template <typename R, typename... Args>
class GlobalFactoryRegistry {
  using Functions = FunctionRegistry<R, Args...>;

 public:
  GlobalFactoryRegistry() = delete;

  static RegistrationToken Register(absl::string_view name,
                                    typename Functions::Function func) {
    return functions()->Register(name, std::move(func));
  }

  // Creates the object that `name` resolves to from namespace `ns`.
  static typename Functions::ReturnType CreateByNameInNamespace(
      absl::string_view ns, absl::string_view name, Args... args) {
    return functions()->Invoke(ns, name, std::forward<Args>(args)...);
  }

  static bool IsRegistered(absl::string_view name) {
    return functions()->IsRegistered("", name);
  }
  static bool IsRegistered(absl::string_view ns, absl::string_view name) {
    return functions()->IsRegistered(ns, name);
  }

  static Functions* functions() {
    static Functions* const functions = new Functions();
    return functions;
  }
};

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_REGISTRATION_H_
