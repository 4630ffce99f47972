/*
 * Checks small helpers against literal expectations: how a request priority prints and keeps its
 * fields, formatted strings of short and long length, 32-bit number parsing with its effect on
 * errno, and the working-directory and UTC time calls. The tests share no objects, and the parsing
 * test sets errno itself before the calls it judges.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>

#include <unistd.h>

#include "base/port_util.h"
#include "base/request_priority.h"
#include "base/stringprintf.h"
#include "gtest/gtest.h"

namespace {

std::string Text(const base::RequestPriority& p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

TEST(RequestPriorityTest, TextAndFields) {
  // Classes 3 and 100 print no name, so their text begins with the colon, while the criticality is
  // still printed.
  struct Case {
    base::RequestPriority priority;
    std::string text;
  } cases[] = {
      {base::RequestPriority(6, false), "CONTROL:non-critical"},
      {base::RequestPriority(), "USER_FACING:critical"},
      {base::RequestPriority(3, true), ":critical"},
      {base::RequestPriority(0, false), "BEST_EFFORT:non-critical"},
      {base::RequestPriority(2, true), "TRANSFER:critical"},
      {base::RequestPriority(100, false), ":non-critical"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.priority), c.text);

  base::RequestPriority p;
  // Pins the default's packed byte as a number, so a changed packing shows up even if the setters
  // and getters still agree.
  EXPECT_EQ(p.byte(), 9);
  // Each setter must leave the other field alone.
  p.set_request_class(2);
  EXPECT_TRUE(p.is_critical());
  p.set_is_critical(false);
  EXPECT_EQ(p.request_class(), 2);
  base::RequestPriority q(6, true);
  p.Swap(&q);
  EXPECT_EQ(Text(p), "CONTROL:critical");
  EXPECT_EQ(Text(q), "TRANSFER:non-critical");
}

TEST(StringPrintfTest, ShortAndLongResults) {
  EXPECT_EQ(StringPrintf("%d-%s", 5, "x"), "5-x");
  const std::string long_text(5000, 'q');
  EXPECT_EQ(StringPrintf("%s", long_text.c_str()), long_text);
  std::string out = "head:";
  StringAppendF(&out, "%s|%d", long_text.c_str(), 7);
  EXPECT_EQ(out, "head:" + long_text + "|7");
  // 1023 characters and the terminator fill exactly 1024 bytes; one more character needs 1025.
  const std::string exactly(1023, 'e');
  EXPECT_EQ(StringPrintf("%s", exactly.c_str()), exactly);
  EXPECT_EQ(StringPrintf("%s", (exactly + "f").c_str()), exactly + "f");
}

TEST(StrtoAdapterTest, ErrnoIsKeptUnlessTheConversionFails) {
  // A sentinel that successful calls must leave in place, not reset to 0.
  errno = EBADF;
  EXPECT_EQ(strto32_adapter("12", nullptr, 10), 12);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(strtou32_adapter("0x10", nullptr, 16), 16u);
  EXPECT_EQ(errno, EBADF);

  struct Case {
    const char* text;
    int64_t want;
    bool range_error;
  } signed_cases[] = {{"2147483647", INT32_MAX, false},
                      {"2147483648", INT32_MAX, true},
                      {"-2147483648", INT32_MIN, false},
                      {"-2147483649", INT32_MIN, true},
                      {"99999999999999999999", INT32_MAX, true}};
  for (const Case& c : signed_cases) {
    // Success leaves errno alone, so without this reset an ERANGE from one row would leak into the
    // next.
    errno = 0;
    char* end = nullptr;
    EXPECT_EQ(strto32_adapter(c.text, &end, 10), c.want) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range_error) << c.text;
    EXPECT_EQ(*end, '\0');
  }
  // "-1" wraps to 4294967295 without a range error; "-4294967296" has a magnitude beyond 32 bits
  // and is clamped.
  Case unsigned_cases[] = {{"4294967295", UINT32_MAX, false},
                           {"4294967296", UINT32_MAX, true},
                           {"-1", UINT32_MAX, false},
                           {"-4294967296", UINT32_MAX, true}};
  for (const Case& c : unsigned_cases) {
    errno = 0;
    EXPECT_EQ(strtou32_adapter(c.text, nullptr, 10), c.want) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range_error) << c.text;
  }
}

TEST(PortUtilTest, CurrentDirectoryAndGmtime) {
  std::string dir;
  ASSERT_TRUE(GetCurrentDirectory(&dir));
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(dir, buffer);

  struct tm tm = {};
  tm.tm_year = 69;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 59;
  // Here -1 is the real answer, 1969-12-31 23:59:59, and not an error code.
  EXPECT_EQ(mkgmtime(&tm), -1);
  tm.tm_sec = 60;  // Normalised to 1970-01-01 00:00:00.
  EXPECT_EQ(mkgmtime(&tm), 0);
}

}  // namespace
