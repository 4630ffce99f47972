/*
 * Tables of host-and-port texts and address ranges, good and bad, run through the parsers,
 * together with checks of list handling and of writing a host back with its port.
 */
#include "strings/hostport.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(HostPortTest, Parse) {
  // The fallback matters only when the text has no port: "host" fails with -1 and with 70000,
  // whereas "example:80" passes with -1.
  const struct {
    const char* text;
    int fallback;
    bool ok;
    const char* host;
    int port;
  } kCases[] = {
      {"example:80", -1, true, "example", 80},
      {"[::1]:8080", -1, true, "::1", 8080},
      {"[::1]", 443, true, "::1", 443},
      {"::1", 53, true, "::1", 53},
      {"host:", 1, false, "", 0},
      {"host:65536", 1, false, "", 0},
      {"host:65535", 1, true, "host", 65535},
      {"host:007", 1, true, "host", 7},
      {"host:+7", 1, false, "", 0},
      {"[host]:1", 1, false, "", 0},
      {"host", -1, false, "", 0},
      {"host", 70000, false, "", 0},
      {"[::1]x", 1, false, "", 0},
      {"[::1", 1, false, "", 0},
      {"[::1]:", 1, false, "", 0},
  };
  for (const auto& c : kCases) {
    // Preset values show that a failed parse writes neither output.
    std::string host = "unset";
    uint16_t port = 1234;
    EXPECT_EQ(ParseHostOptionalPortString(c.text, c.fallback, &host, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_EQ(host, "unset");
      EXPECT_EQ(port, 1234);
    }
  }
  EXPECT_EQ(HostPortString("::1", 80), "[::1]:80");
  EXPECT_EQ(HostPortString("example", 80), "example:80");
  EXPECT_EQ(HostOnlyString("[::1]"), "[::1]");
  // A default-constructed view has a null data pointer.
  EXPECT_EQ(HostOnlyString(absl::string_view()), "(null)");
}

TEST(HostPortTest, Lists) {
  std::vector<HostPortPair> list;
  EXPECT_EQ(ParseHostPortList("a:1, b:2", &list), 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[1].host, "b");
  EXPECT_EQ(list[1].port, 2);
  // "c:3" is good, but the entry without a port empties the list, including the two entries from
  // the first call.
  EXPECT_EQ(ParseHostPortList("c:3,d", &list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ParseHostPortList(nullptr, &list), 0);
  // A null list only counts; tabs and line feeds separate entries too.
  EXPECT_EQ(ParseHostPortList("x:1\ty:2\n", nullptr), 2);
  HostPortPairVectorClear(nullptr);
}

TEST(HostPortTest, IpRanges) {
  const struct {
    const char* text;
    bool ok;
    uint32_t lo;
    uint32_t hi;
  } kCases[] = {
      {"10.0.*.*", true, 0x0A000000, 0x0A00FFFF},
      {"10.1.2.3/24", true, 0x0A010200, 0x0A0102FF},
      {"10.1.2.3/32", true, 0x0A010203, 0x0A010203},
      {"10.0.0.1-10.0.0.5", true, 0x0A000001, 0x0A000005},
      {"10.0.0.5-10.0.0.1", false, 0, 0},
      {"1.2.3.300", true, 0x010203FF, 0x010203FF},
      {"1.2.3.4.", true, 0x01020304, 0x01020304},
      {"1.2.3", false, 0, 0},
      {"1.2.3.4/7", false, 0, 0},
      {"1.2..4", false, 0, 0},
      {"1.2.3.-4", false, 0, 0},
      {"1.2.3.4.5", false, 0, 0},
  };
  for (const auto& c : kCases) {
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(ParseIpRange(c.text, &lo, &hi), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(lo, c.lo) << c.text;
      EXPECT_EQ(hi, c.hi) << c.text;
    }
  }
}

}  // namespace
}  // namespace strings
