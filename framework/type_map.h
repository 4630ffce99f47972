// Process-wide registry of packet payload types.
//
// A registered type has a stable, fully qualified name ("::ostrevin::Packet")
// that messages and configurations use, and optionally a pair of
// serialisation functions. Types are registered by static objects during
// load-time initialisation:
//
//   OSTREVIN_REGISTER_TYPE(::plenthar::Timestamp, "::ostrevin::Timestamp",
//                          nullptr, nullptr);
//
// A type given with commas in its name must be registered through an alias.
// A type that was never registered still works everywhere; it is only named
// by its run-time type name.

#ifndef FRAMEWORK_TYPE_MAP_H_
#define FRAMEWORK_TYPE_MAP_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"

namespace plenthar {

namespace packet_internal {
class HolderBase;
}  // namespace packet_internal

// Identity of a type within one process: the address of its run-time type
// name, pointer-wide so that no two types can share an id. Equal ids mean
// equal types; ids are not stable between processes.
using TypeId = std::uintptr_t;

template <typename T>
TypeId GetTypeId() {
  return reinterpret_cast<TypeId>(typeid(T).name());
}

// The run-time type name of T. Names are shown as the platform gives them;
// no demangling is done.
inline std::string Demangle(const char* name) { return name; }

using SerializeFn = std::function<absl::Status(
    const packet_internal::HolderBase& holder_base, std::string* output)>;
using DeserializeFn = std::function<absl::Status(
    const std::string& encoding,
    std::unique_ptr<packet_internal::HolderBase>* holder_base)>;

struct OstrevinTypeData {
  TypeId type_id = 0;
  std::string type_string;
  SerializeFn serialize_fn;
  DeserializeFn deserialize_fn;
};

namespace type_map_internal {

// One process-wide map from KeyType to the registration record and the
// "file:line" text of the registration that made it. MapName only makes
// distinct maps of the same key type distinct.
template <typename MapName, typename KeyType>
class StaticMap {
 public:
  StaticMap(const StaticMap&) = delete;
  StaticMap& operator=(const StaticMap&) = delete;

  // Registers `value` under `key`. A second registration of the same key
  // must agree with the first on type id and type string (else fatal); it
  // may add serialisation functions to a record that had none, and is
  // otherwise ignored with a warning.
  static void ValueInserter(const char* location, const KeyType& key,
                            const OstrevinTypeData& value) {
    GetMap()->Insert(location, key, value);
  }

  // The record registered under `key`, or null. The record stays valid for
  // the life of the process.
  static const OstrevinTypeData* GetValue(const KeyType& key) {
    StaticMap* map = GetMap();
    absl::ReaderMutexLock lock(&map->mutex_);
    auto it = map->internal_map_.find(key);
    return it == map->internal_map_.end() ? nullptr : &it->second.second;
  }

 private:
  StaticMap() = default;

  static StaticMap* GetMap() {
    static StaticMap* const instance = new StaticMap();
    return instance;
  }

  void Insert(const char* location, const KeyType& key,
              const OstrevinTypeData& value);

  absl::Mutex mutex_;
  // Entries are never removed, so pointers to records stay valid.
  std::map<KeyType, std::pair<std::string, OstrevinTypeData>> internal_map_
      ABSL_GUARDED_BY(mutex_);
};

// Defined in type_map.cc: the logging and checks don't belong in every
// including translation unit.
// Called with the map's mutex held, after `value` was offered under a key:
// `inserted` tells whether the key was new; otherwise `existing` is the entry
// already there, which this checks against and may update.
void InsertIntoMap(std::pair<std::string, OstrevinTypeData>* existing,
                   bool inserted, const char* location,
                   const OstrevinTypeData& value);

template <typename MapName, typename KeyType>
void StaticMap<MapName, KeyType>::Insert(const char* location,
                                         const KeyType& key,
                                         const OstrevinTypeData& value) {
  absl::MutexLock lock(&mutex_);
  auto result = internal_map_.emplace(
      key, std::make_pair(std::string(location), value));
  InsertIntoMap(&result.first->second, result.second, location, value);
}

}  // namespace type_map_internal

class PacketTypeIdToOstrevinTypeData
    : public type_map_internal::StaticMap<PacketTypeIdToOstrevinTypeData,
                                          TypeId> {};
class PacketTypeStringToOstrevinTypeData
    : public type_map_internal::StaticMap<PacketTypeStringToOstrevinTypeData,
                                          std::string> {};

// Registers T under `type_string` in both maps (by id first, then by
// string). `location` is the "file:line" text of the registration.
template <typename T>
void RegisterOstrevinType(const char* location, const std::string& type_string,
                          SerializeFn serialize_fn,
                          DeserializeFn deserialize_fn) {
  OstrevinTypeData data;
  data.type_id = GetTypeId<T>();
  data.type_string = type_string;
  data.serialize_fn = std::move(serialize_fn);
  data.deserialize_fn = std::move(deserialize_fn);
  PacketTypeIdToOstrevinTypeData::ValueInserter(location, data.type_id, data);
  PacketTypeStringToOstrevinTypeData::ValueInserter(location, data.type_string,
                                                    data);
}

namespace type_map_internal {
template <typename T>
struct TypeRegistrar {
  TypeRegistrar(const char* location, const char* type_string,
                SerializeFn serialize_fn, DeserializeFn deserialize_fn) {
    RegisterOstrevinType<T>(location, type_string, std::move(serialize_fn),
                            std::move(deserialize_fn));
  }
};
}  // namespace type_map_internal

// The registered name of the type with this id, or null.
inline const std::string* OstrevinTypeStringFromTypeId(TypeId type_id) {
  const OstrevinTypeData* data =
      PacketTypeIdToOstrevinTypeData::GetValue(type_id);
  return data == nullptr ? nullptr : &data->type_string;
}

// The registered name of T, or null.
template <typename T>
const std::string* OstrevinTypeString() {
  return OstrevinTypeStringFromTypeId(GetTypeId<T>());
}

// The registered name of T, else its run-time type name.
template <typename T>
std::string OstrevinTypeStringOrDemangled() {
  const std::string* type_string = OstrevinTypeString<T>();
  return type_string != nullptr ? *type_string : Demangle(typeid(T).name());
}

}  // namespace plenthar

#define OSTREVIN_TYPE_MAP_STRINGIFY_INNER(x) #x
#define OSTREVIN_TYPE_MAP_STRINGIFY(x) OSTREVIN_TYPE_MAP_STRINGIFY_INNER(x)
#define OSTREVIN_TYPE_MAP_CONCAT_INNER(a, b) a##b
#define OSTREVIN_TYPE_MAP_CONCAT(a, b) OSTREVIN_TYPE_MAP_CONCAT_INNER(a, b)

// Registers `type` as `type_string` at load time. Use at namespace scope.
#define OSTREVIN_REGISTER_TYPE(type, type_string, serialize_fn, deserialize_fn) \
  static ::plenthar::type_map_internal::TypeRegistrar<type>                     \
      OSTREVIN_TYPE_MAP_CONCAT(ostrevin_type_registrar_, __LINE__)(             \
          __FILE__ ":" OSTREVIN_TYPE_MAP_STRINGIFY(__LINE__), type_string,      \
          serialize_fn, deserialize_fn)

#endif  // FRAMEWORK_TYPE_MAP_H_
