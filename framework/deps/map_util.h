// Small helpers over associative containers.

#ifndef FRAMEWORK_DEPS_MAP_UTIL_H_
#define FRAMEWORK_DEPS_MAP_UTIL_H_

namespace plenthar {

// Whether `collection` holds `key`.
template <typename Collection, typename Key>
bool ContainsKey(const Collection& collection, const Key& key) {
  return collection.find(key) != collection.end();
}

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_MAP_UTIL_H_
