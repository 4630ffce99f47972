#include "framework/deps/registration.h"

namespace plenthar {

const absl::flat_hash_set<std::string>& NamespaceWhitelist::TopNamespaces() {
  // The framework's own namespaces: classes registered with their full name
  // there can also be named by their class name alone.
  static const absl::flat_hash_set<std::string>* const kTopNamespaces =
      new absl::flat_hash_set<std::string>{"plenthar", "ostrevin"};
  return *kTopNamespaces;
}

}  // namespace plenthar
