/*
 * Supplies time zone data to Abseil by replacing its source factory. A zone is looked for in the
 * embedded tables if the program has them, then through the library's default factory, and last in
 * a small built-in table, which thus still works where no zone files are installed. Sources made
 * from a table read its memory in place, so the table data must outlive them.
 */
#include "base/zoneinfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/match.h"

namespace zandrodata_third_party_tz {
namespace {

// America/Los_Angeles from tzdata, read when the library was built.
const unsigned char kLosAngeles[] = {
#include "base/zoneinfo_critical_data.inc"
};

// Find does a binary search, so entries added here must be in strcmp order of their names.
const FileToc kCritical[] = {
    {"America/Los_Angeles", reinterpret_cast<const char*>(kLosAngeles),
     static_cast<int32_t>(sizeof(kLosAngeles)), {0, 0, 0, 0}},
};

}  // namespace

const FileToc* zoneinfo_critical_create() { return kCritical; }
size_t zoneinfo_critical_size() { return sizeof(kCritical) / sizeof(kCritical[0]); }

}  // namespace zandrodata_third_party_tz

namespace base {
namespace zoneinfo_internal {
namespace {

using zandrodata_third_party_tz::FileToc;

// Reads one record's data.
class MemZoneInfoSource : public ZoneInfoSource {
 public:
  MemZoneInfoSource(const FileToc& toc, const char* (*version)())
      : pos_(toc.data), end_(toc.data + toc.size), version_(version) {}

  // Copies at most what is left: with 10 bytes remaining, a request for 16 returns 10 and the next
  // one 0.
  std::size_t Read(void* buffer, std::size_t length) override {
    const std::size_t n =
        std::min(length, static_cast<std::size_t>(end_ - pos_));
    memcpy(buffer, pos_, n);
    pos_ += n;
    return n;
  }
  // Skipping beyond the end stops at the end and still reports success.
  int Skip(std::size_t length) override {
    pos_ += std::min(length, static_cast<std::size_t>(end_ - pos_));
    return 0;
  }
  std::string Version() const override {
    // The critical source passes no version function, and its version is then the empty string.
    const char* v = version_ != nullptr ? version_() : nullptr;
    return v != nullptr ? v : "";
  }

 private:
  const char* pos_;
  const char* end_;
  const char* (*version_)();
};

class CriticalZoneInfoSource : public MemZoneInfoSource {
 public:
  explicit CriticalZoneInfoSource(const FileToc& toc)
      : MemZoneInfoSource(toc, nullptr) {}
};

const FileToc* Find(const FileToc* table, size_t size, const char* name) {
  const FileToc* end = table + size;
  // lower_bound yields the first name not less than the wanted one, which may be a different zone
  // or the end, so equality is checked afterwards.
  const FileToc* it = std::lower_bound(
      table, end, name,
      [](const FileToc& t, const char* n) { return strcmp(t.name, n) < 0; });
  return it != end && strcmp(it->name, name) == 0 ? it : nullptr;
}

std::atomic<bool> announced_embedded{false};

}  // namespace

ZoneTables ProcessTables() {
  namespace tz = zandrodata_third_party_tz;
  ZoneTables tables{};
  // The embedded functions are optional, and a null address means one is not linked in. Each
  // address is tested before its function is used; without the size function the size is 0 and
  // every embedded lookup misses.
  if (&tz::zoneinfo_embedded_create != nullptr) {
    tables.embedded = tz::zoneinfo_embedded_create();
    tables.embedded_size =
        &tz::zoneinfo_embedded_size != nullptr ? tz::zoneinfo_embedded_size() : 0;
    if (&tz::zoneinfo_embedded_version != nullptr) {
      tables.embedded_version = &tz::zoneinfo_embedded_version;
    }
  }
  tables.critical = tz::zoneinfo_critical_create();
  tables.critical_size = tz::zoneinfo_critical_size();
  return tables;
}

std::unique_ptr<ZoneInfoSource> ServeZone(const std::string& requested,
                                          const DefaultFactory& default_factory,
                                          const ZoneTables& tables) {
  // Replaced before the lookups, so all three steps see the same name.
  const std::string name = requested == "Etc/Unknown" ? "Etc/GMT" : requested;
  if (tables.embedded != nullptr) {
    // exchange returns the previous value, so only one thread logs the line, once per process.
    if (!announced_embedded.exchange(true)) {
      ABSL_RAW_LOG(INFO, "Using embedded zoneinfo data");
    }
    // The "mem:" prefix is dropped for this lookup only; the default factory still gets the name
    // with it.
    const std::string key =
        absl::StartsWith(name, "mem:") ? name.substr(4) : name;
    if (const FileToc* toc =
            Find(tables.embedded, tables.embedded_size, key.c_str())) {
      return std::make_unique<MemZoneInfoSource>(*toc, tables.embedded_version);
    }
  }
  if (auto source = default_factory(name)) return source;
  // "crit:America/Los_Angeles" finds the built-in record here, provided that neither earlier step
  // supplied a source for the prefixed name.
  const std::string key =
      absl::StartsWith(name, "crit:") ? name.substr(5) : name;
  if (const FileToc* toc =
          Find(tables.critical, tables.critical_size, key.c_str())) {
    ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data",
                 toc->name);
    return std::make_unique<CriticalZoneInfoSource>(*toc);
  }
  return nullptr;
}

}  // namespace zoneinfo_internal
}  // namespace base

std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> CustomFactory(
    const std::string& name,
    const base::zoneinfo_internal::DefaultFactory& default_factory) {
  return base::zoneinfo_internal::ServeZone(
      name, default_factory, base::zoneinfo_internal::ProcessTables());
}

namespace absl {
// Puts the definition into the library's own inline namespace, if it has one, so that the symbol
// is the one the library reads.
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {

// Replaces the library's weak default.
ZoneInfoSourceFactory zone_info_source_factory = CustomFactory;

}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
