// Time-zone rules for Abseil's time library: zones linked into the process
// (when the embedding process supplies a table), else Abseil's own loading,
// else a built-in "critical" set (America/Los_Angeles). Linking base_zoneinfo
// installs the factory.
#ifndef BASE_ZONEINFO_H_
#define BASE_ZONEINFO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace zandrodata_third_party_tz {

// One zone: its name, its TZif data and a digest of the data (not read).
struct FileToc {
  const char* name;
  const char* data;
  int32_t size;
  uint32_t digest[4];
};

// The critical table: sorted by name with strcmp.
const FileToc* zoneinfo_critical_create();
size_t zoneinfo_critical_size();

// The embedded table, supplied (when at all) by the embedding process.
const FileToc* zoneinfo_embedded_create() __attribute__((weak));
size_t zoneinfo_embedded_size() __attribute__((weak));
const char* zoneinfo_embedded_version() __attribute__((weak));

}  // namespace zandrodata_third_party_tz

namespace base {
namespace zoneinfo_internal {

using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;
using DefaultFactory =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)>;

struct ZoneTables {
  const zandrodata_third_party_tz::FileToc* embedded;  // null: none
  size_t embedded_size;
  const char* (*embedded_version)();  // may be null
  const zandrodata_third_party_tz::FileToc* critical;
  size_t critical_size;
};

// The tables of this process.
ZoneTables ProcessTables();

// Serves `name` from `tables` and `default_factory` in the factory's order.
std::unique_ptr<ZoneInfoSource> ServeZone(const std::string& name,
                                          const DefaultFactory& default_factory,
                                          const ZoneTables& tables);

}  // namespace zoneinfo_internal
}  // namespace base

// The installed zone-info factory.
std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> CustomFactory(
    const std::string& name,
    const base::zoneinfo_internal::DefaultFactory& default_factory);

#endif  // BASE_ZONEINFO_H_
