/*
 * Settles what happens when a type is registered: a new entry is accepted as it is, and a repeated
 * one must agree with the old, after which it adds functions, is ignored or ends the process.
 */
#include "framework/type_map.h"

#include "base/logging.h"

namespace plenthar {
namespace type_map_internal {

void InsertIntoMap(std::pair<std::string, OstrevinTypeData>* existing,
                   bool inserted, const char* location,
                   const OstrevinTypeData& value) {
  // The caller's emplace has already stored the value and location.
  if (inserted) return;
  const std::string& existing_location = existing->first;
  OstrevinTypeData& existing_data = existing->second;
  // Matters for the map keyed by type string, where two types could claim one name. In the map
  // keyed by id it holds already, and the string check below catches one type given two names.
  CHECK(existing_data.type_id == value.type_id)
      << "Found inconsistent type ids (" << existing_data.type_id << " vs "
      << value.type_id
      << ") during ostrevin type registration. Previous definition at "
      << existing_location << " and current definition at " << location;
  CHECK(existing_data.type_string == value.type_string)
      << "Found inconsistent type strings (" << existing_data.type_string
      << " vs " << value.type_string
      << ") during ostrevin type registration. Previous registration at "
      << existing_location << " and current registration at " << location;
  if (value.serialize_fn && value.deserialize_fn) {
    // Functions can be added once; a second pair is fatal, even an identical one.
    CHECK(!existing_data.serialize_fn && !existing_data.deserialize_fn)
        << "Attempting to redefine serialization functions of type "
        << value.type_string << ", that have been defined at "
        << existing_location << ", at " << location;
    // A copy is needed because existing_location refers to the string that is overwritten next.
    const std::string old_location = existing_location;
    // Only the functions change; id and string are equal already, and
    // leaving them untouched keeps readers of the record undisturbed.
    existing->first = location;
    existing_data.serialize_fn = value.serialize_fn;
    existing_data.deserialize_fn = value.deserialize_fn;
    LOG(WARNING) << "Redo ostrevin type registration of type "
                 << value.type_string << " with serialization function at "
                 << location << ". It was registered at " << old_location;
  } else if (!value.serialize_fn && !value.deserialize_fn) {
    LOG(WARNING) << "Ignore ostrevin type registration of type "
                 << value.type_string << " at " << location
                 << ", since type has been registered with serialization "
                    "functions at "
                 << existing_location;
  } else {
    // Reached when just one of the two functions is given.
    LOG(FATAL) << "Invalid ostrevin type registration at " << location
               << ". Serialization functions should be provided at the same "
                  "time.";
  }
}

}  // namespace type_map_internal
}  // namespace plenthar
