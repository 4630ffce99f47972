/*
 * Checks the order in which ServeZone consults its sources, by handing it tables edited for each
 * test and a default loader that finds nothing. Results are read back through the ZoneInfoSource
 * interface and compared with the table entries byte for byte. The last test goes through
 * absl::LoadTimeZone instead, so it depends on the factory linked into the binary.
 */
#include "base/zoneinfo.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::zoneinfo_internal::ServeZone;
using base::zoneinfo_internal::ZoneInfoSource;
using base::zoneinfo_internal::ZoneTables;
using zandrodata_third_party_tz::FileToc;

std::unique_ptr<ZoneInfoSource> NoDefault(const std::string&) { return nullptr; }

// Reads on until Read returns 0, so data longer than the buffer is joined from several chunks.
// This uses up the source.
std::string ReadAll(ZoneInfoSource* source) {
  std::string out;
  char buffer[100];
  for (size_t n; (n = source->Read(buffer, sizeof(buffer))) > 0;) {
    out.append(buffer, n);
  }
  return out;
}

TEST(ZoneInfoTest, CriticalTableHoldsLosAngelesAsTzif) {
  ASSERT_EQ(zandrodata_third_party_tz::zoneinfo_critical_size(), 1u);
  const FileToc& toc = *zandrodata_third_party_tz::zoneinfo_critical_create();
  EXPECT_STREQ(toc.name, "America/Los_Angeles");
  // A TZif header takes 44 bytes, so a larger size means that data follows it.
  ASSERT_GT(toc.size, 44);
  EXPECT_EQ(std::string(toc.data, 4), "TZif");
}

TEST(ZoneInfoTest, CriticalFallbackServesOnlyItsZones) {
  const ZoneTables tables = base::zoneinfo_internal::ProcessTables();
  ZoneTables no_embedded = tables;
  // Only this copy loses the embedded table, so the fallback is reached even in a process that
  // supplies one.
  no_embedded.embedded = nullptr;
  for (const char* name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    testing::internal::CaptureStderr();
    auto source = ServeZone(name, NoDefault, no_embedded);
    // The message names the bare zone for both spellings; with "crit:" left in, this substring
    // would not match.
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr(
                    "Falling back to critical America/Los_Angeles zoneinfo data"));
    ASSERT_NE(source, nullptr) << name;
    const FileToc& toc = *tables.critical;
    EXPECT_EQ(ReadAll(source.get()), std::string(toc.data, toc.size));
    EXPECT_EQ(source->Version(), "");
  }
  EXPECT_EQ(ServeZone("Europe/Paris", NoDefault, no_embedded), nullptr);
}

TEST(ZoneInfoTest, EmbeddedTableComesFirstAndUnknownMeansGmt) {
  static const char kGmt[] = "gmt-bytes";
  static const char kUnknown[] = "unknown-bytes";
  // Sizes leave out the terminating NUL: "gmt-bytes" is 9 and "unknown-bytes" is 13. The names are
  // in strcmp order.
  const FileToc embedded[] = {{"Etc/GMT", kGmt, 9, {}},
                              {"Etc/Unknown", kUnknown, 13, {}}};
  ZoneTables tables = base::zoneinfo_internal::ProcessTables();
  tables.embedded = embedded;
  tables.embedded_size = 2;
  tables.embedded_version = [] { return "2024a"; };
  std::vector<std::string> asked;
  auto recording_default = [&asked](const std::string& name) {
    asked.push_back(name);
    return std::unique_ptr<ZoneInfoSource>();
  };

  // The plain name yields the Etc/GMT bytes, while the "mem:" prefix below reaches the Etc/Unknown
  // entry itself.
  auto gmt = ServeZone("Etc/Unknown", recording_default, tables);
  ASSERT_NE(gmt, nullptr);
  EXPECT_EQ(ReadAll(gmt.get()), "gmt-bytes");
  EXPECT_EQ(gmt->Version(), "2024a");
  auto unknown = ServeZone("mem:Etc/Unknown", recording_default, tables);
  ASSERT_NE(unknown, nullptr);
  char buffer[5];
  // Skipping the 8 bytes of "unknown-" leaves exactly 5 to read.
  EXPECT_EQ(unknown->Skip(8), 0);
  EXPECT_EQ(unknown->Read(buffer, sizeof(buffer)), 5u);  // "bytes"
  EXPECT_EQ(std::string(buffer, 5), "bytes");
  EXPECT_EQ(unknown->Read(buffer, sizeof(buffer)), 0u);
  EXPECT_TRUE(asked.empty());
  // Absent from both tables, so this is the one request that reaches the default loader.
  EXPECT_EQ(ServeZone("Asia/Tokyo", recording_default, tables), nullptr);
  EXPECT_THAT(asked, testing::ElementsAre("Asia/Tokyo"));
}

TEST(ZoneInfoTest, InstalledFactoryLoadsZones) {
  absl::TimeZone la;
  ASSERT_TRUE(absl::LoadTimeZone("America/Los_Angeles", &la));
  const absl::Time t = absl::FromCivil(absl::CivilSecond(2024, 7, 1, 12, 0, 0), la);
  EXPECT_EQ(absl::ToUnixSeconds(t), 1719860400);  // 19:00 UTC (PDT).
  absl::TimeZone unknown;
  EXPECT_TRUE(absl::LoadTimeZone("Etc/Unknown", &unknown));
  // Midnight maps to 1704067200, midnight UTC, so the zone has offset zero.
  EXPECT_EQ(absl::FromCivil(absl::CivilSecond(2024, 1, 1, 0, 0, 0), unknown),
            absl::FromUnixSeconds(1704067200));
}

}  // namespace
