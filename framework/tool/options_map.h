// Typed access to a node's options. Options travel either as extensions of
// the node's CalculatorOptions or, when the node has no such message, as
// packed entries of node_options; OptionsMap finds a type's options in
// whichever form the node uses and caches the result per type.

#ifndef FRAMEWORK_TOOL_OPTIONS_MAP_H_
#define FRAMEWORK_TOOL_OPTIONS_MAP_H_

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_options.pb.h"

namespace plenthar {
namespace tool {

// Copies the T extension of `options` into `result` when `options` holds
// one; leaves `result` unchanged otherwise.
template <typename T>
void GetExtension(const ostrevin::CalculatorOptions& options, T* result) {
  if (options.HasExtension(T::ext)) {
    *result = options.GetExtension(T::ext);
  }
}

// Whether a packed option's type url names the message type `type_name`:
// the url's last path segment is the full type name.
inline bool TypeUrlNamesType(absl::string_view type_url,
                             absl::string_view type_name) {
  const size_t slash = type_url.rfind('/');
  const absl::string_view url_type =
      slash == absl::string_view::npos ? type_url : type_url.substr(slash + 1);
  return url_type == type_name;
}

// Unpacks every node_options entry of type T into `result`, in order, so
// that the last such entry wins. An entry whose bytes do not parse leaves
// `result` in its default state.
template <typename T>
void GetNodeOptions(const ostrevin::CalculatorGraphConfig::Node& node,
                    T* result) {
  const std::string type_name = T::default_instance().GetTypeName();
  for (const ostrevin::Any& packed : node.node_options()) {
    if (!TypeUrlNamesType(packed.type_url(), type_name)) continue;
    if (!result->ParseFromString(packed.value())) result->Clear();
  }
}

class OptionsMap {
 public:
  OptionsMap() = default;
  // Moving needs no lock: nobody else may use either map meanwhile.
  OptionsMap(OptionsMap&& other)
      : node_config_(other.node_config_), options_(std::move(other.options_)) {}
  OptionsMap& operator=(OptionsMap&& other) {
    node_config_ = other.node_config_;
    options_ = std::move(other.options_);
    return *this;
  }

  // Points the map at `node`, which must outlive it; forgets cached options.
  OptionsMap& Initialize(const ostrevin::CalculatorGraphConfig::Node& node) {
    absl::MutexLock lock(&mutex_);
    node_config_ = &node;
    options_.clear();
    return *this;
  }

  // The options of type T: the node's T extension when the node has an
  // options message, else its node_options of type T; defaults when absent.
  template <typename T>
  const T& Get() const {
    const void* key = &T::default_instance();
    absl::MutexLock lock(&mutex_);
    auto it = options_.find(key);
    if (it != options_.end()) return *static_cast<const T*>(it->second.get());
    auto result = std::make_shared<T>();
    if (node_config_ != nullptr) {
      if (node_config_->has_options()) {
        GetExtension(node_config_->options(), result.get());
      } else {
        GetNodeOptions(*node_config_, result.get());
      }
    }
    const T& ref = *result;
    options_.emplace(key, std::move(result));
    return ref;
  }

 private:
  const ostrevin::CalculatorGraphConfig::Node* node_config_ = nullptr;
  // Caching happens on const access, and a node's options are read by
  // parallel invocations of its calculator, so the cache is locked; cached
  // objects never move once made.
  mutable absl::Mutex mutex_;
  // Keyed by the type's default instance.
  mutable std::map<const void*, std::shared_ptr<void>> options_;
};

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_OPTIONS_MAP_H_
