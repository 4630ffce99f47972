/*
 * Checks calendar conversions, interval texts and wall-time conversions against fixed values, with
 * Abseil's civil-time types as an independent reference. Several tests walk a table and push each
 * row through more than one function, so a Julian day goes out and back, and a civil time must
 * give the same seconds through int, time_t and struct tm. The tests share no state and can run in
 * any order. Rows sit mostly at edges such as leap days, range limits, negative values and
 * INT_MIN.
 */
#include "base/time_support.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <string>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/walltime.h"
#include "gtest/gtest.h"

namespace {

TEST(JulianTest, KnownDaysAndTheirInverse) {
  struct Case {
    int y, m, d, jdn;
  } cases[] = {{2000, 1, 1, 2451545}, {1970, 1, 1, 2440588},
               {2024, 2, 29, 2460370}, {1600, 3, 1, 2305508}};
  for (const Case& c : cases) {
    EXPECT_EQ(YMDToJulian(c.y, c.m, c.d), c.jdn) << c.y << "-" << c.m;
    int y, m, d;
    JulianToYMD(c.jdn, &y, &m, &d);
    // Packing a date as YYYYMMDD compares all three fields in one check; 2024-02-29 becomes
    // 20240229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(JulianTest, AgreesWithCivilDaysFrom1600To2400) {
  const absl::CivilDay epoch(1970, 1, 1);
  // Abseil steps the days, so month ends and leap days come from outside the code under test. The
  // span covers leap centuries (1600, 2000, 2400) and common ones (1700, 1800, 1900, 2100).
  for (absl::CivilDay day(1600, 1, 1); day < absl::CivilDay(2401, 1, 1); ++day) {
    const int y = static_cast<int>(day.year());
    const int jdn = YMDToJulian(y, day.month(), day.day());
    // ASSERT stops at the first wrong day; EXPECT could report the same error for some 290,000
    // days.
    ASSERT_EQ(jdn - 2440588, day - epoch) << day;
    int yy, mm, dd;
    JulianToYMD(jdn, &yy, &mm, &dd);
    ASSERT_EQ(absl::CivilDay(yy, mm, dd), day);
    // 1600-01-01 is day -135140, or -11676096000 seconds, which needs more than 32 bits.
    ASSERT_EQ(JulianToSeconds(jdn), (day - epoch) * int64_t{86400});
    ASSERT_EQ(IfDayExists(y, day.month(), day.day()), true);
    // The distance between the first days of two adjacent months is the month's length; for
    // December the next month is January of the following year.
    ASSERT_EQ(GetDaysInMonth(y, day.month()),
              absl::CivilDay(absl::CivilMonth(day) + 1) -
                  absl::CivilDay(absl::CivilMonth(day)));
  }
}

TEST(JulianTest, SecondsToJulianRoundsTowardZero) {
  EXPECT_EQ(SecondsToJulian(0), 2440588);
  EXPECT_EQ(SecondsToJulian(86399), 2440588);
  // -1 / 86400 truncates to 0, so the last second of 1969 lands on the epoch day. Rounding down
  // would give 2440587, which is first reached at -86400.
  EXPECT_EQ(SecondsToJulian(-1), 2440588);
  EXPECT_EQ(SecondsToJulian(-86400), 2440587);
}

TEST(JulianDeathTest, MonthOutOfRangeIsMisuse) {
#ifdef NDEBUG
  EXPECT_EQ(YMDToJulian(2000, 13, 1), 0);
#else
  // The death test runs the call in a child process, so the abort does not end the test run.
  EXPECT_DEATH(YMDToJulian(2000, 13, 1), "month out of range: 13");
#endif
}

TEST(CalendarTest, UnixSecondsKeepToThe31BitRange) {
  struct Case {
    int y, mo, d, h, mi, s;
    int64_t want;
  } cases[] = {
      {1969, 12, 31, 23, 59, 59, -1}, {1970, 1, 1, 0, 0, 0, 0},
      {2038, 1, 19, 3, 14, 7, INT_MAX}, {2038, 1, 19, 3, 14, 8, -1},
      {2000, 1, 32, 0, 0, 0, 949363200},  // Normalised to 2000-02-01.
      {2000, 3, 1, -1, 0, 0, 951865200},  // 2000-02-29 23:00.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YMDHMSToSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want);
    EXPECT_EQ(YMDHMSToTimet(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want);
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so March 2000 is 100 and 2. Day 32 and
    // hour -1 go in unchanged, because normalising them is part of what is checked.
    tm.tm_year = c.y - 1900;
    tm.tm_mon = c.mo - 1;
    tm.tm_mday = c.d;
    tm.tm_hour = c.h;
    tm.tm_min = c.mi;
    tm.tm_sec = c.s;
    EXPECT_EQ(mkgmtime_timet(&tm), c.want);
  }
  EXPECT_EQ(YMDToSeconds(2000, 1, 1), 946684800);
  // The true value would be -86400; the range rule turns it into -1.
  EXPECT_EQ(YMDToTimet(1969, 12, 31), -1);
}

TEST(CalendarTest, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IfLeapYear(2000));
  EXPECT_TRUE(IfLeapYear(2024));
  // 1900 divides by 100 but not by 400, so it is a common year, unlike 2000.
  EXPECT_FALSE(IfLeapYear(1900));
  EXPECT_FALSE(IfLeapYear(2023));
  EXPECT_EQ(GetDaysInMonth(2023, 0), 0);
  EXPECT_EQ(GetDaysInMonth(2023, 13), 0);
  EXPECT_FALSE(IfDayExists(2023, 2, 29));
  EXPECT_FALSE(IfDayExists(2023, 1, 0));
  EXPECT_FALSE(IfDayExists(2023, 13, 1));
}

TEST(Iso8601Test, DatesAndRanges) {
  struct DateCase {
    const char* text;
    bool ok;
    int jdn;
  } dates[] = {{"2000-01-01", true, 2451545}, {"2000-01-01x", false, 0},
               {"2000-01", false, 0},         {"2023-02-29", false, 0},
               {"2024-02-29", true, 2460370}};
  for (const DateCase& c : dates) {
    int jdn = 0;
    EXPECT_EQ(Iso8601DateToJulian(c.text, &jdn), c.ok) << c.text;
    // The output is compared only after success, so nothing is demanded of it when parsing fails.
    if (c.ok) {
      EXPECT_EQ(jdn, c.jdn);
    }
  }
  struct RangeCase {
    const char* text;
    bool ok;
    int first, last;
  } ranges[] = {{"..2000-01-01", true, INT_MIN, 2451545},
                {"2000-01-01..", true, 2451545, INT_MAX},
                {"..", true, INT_MIN, INT_MAX},
                {"2000-01-01..2000-01-01", true, 2451545, 2451545},
                {"2000-01-02..2000-01-01", false, 0, 0},
                {"2000-01-01", false, 0, 0},
                {"2000-01-01..2000-01-01z", false, 0, 0},
                {"2000-02-30..", false, 0, 0}};
  for (const RangeCase& c : ranges) {
    int first = 0, last = 0;
    EXPECT_EQ(Iso8601DateRangeToJulian(c.text, &first, &last), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(first, c.first) << c.text;
      EXPECT_EQ(last, c.last) << c.text;
    }
  }
}

TEST(RfcStrptimeTest, ReadsTheThreeDateForms) {
  const char* texts[] = {"Sun, 06 Nov 1994 08:49:37",
                         "Sunday, 06-Nov-94 08:49:37",
                         "Sun Nov  6 08:49:37 1994"};
  for (const char* text : texts) {
    // Left uninitialised, so the check below depends on rfc_strptime setting every field that
    // mkgmtime_timet reads.
    struct tm tm;
    ASSERT_TRUE(rfc_strptime(text, &tm)) << text;
    EXPECT_EQ(mkgmtime_timet(&tm), 784111777) << text;
  }
  struct tm tm;
  EXPECT_FALSE(rfc_strptime("yesterday", &tm));
}

// 90061 is 86400 + 3600 + 60 + 1, hence one of each unit. INT_MIN has a magnitude of 2147483648,
// which does not fit an int: 24855 days leave 11648 seconds, or 03:14:08.
TEST(IntervalTextTest, Forms) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {TimeIntervalString(90061), "1:01:01:01"},
      {TimeIntervalString(-5), "-0:00:00:05"},
      {TimeIntervalString(-3661, 0), "-1:01:01"},
      {TimeIntervalString(5, 2), "0:05"},
      {TimeIntervalString(5, 0), "5"},
      {TimeIntervalString(60, 0), "1:00"},
      {TimeIntervalString(86400, 0), "1:00:00:00"},
      {TimeIntervalString(5, 4), "0:00:00:05"},
      {TimeIntervalString(INT_MIN, 0), "-24855:03:14:08"},
      {TimeIntervalStringSubsecond(1500, 0, 3), "1.500"},
      {TimeIntervalStringSubsecond(-61005, 0, 3), "-1:01.005"},
      {TimeIntervalStringSubsecond(7, 3, 0), "0:00:07"},
      {TimeIntervalStringSubsecond(int64_t{86400} * 1000000000, 0, 9),
       "1:00:00:00.000000000"},
      {MakeIntervalString(61), "1 min 1 sec"},
      {MakeIntervalString(7200), "2 hours 0 mins"},
      {MakeIntervalString(1), "1 sec"},
      {MakeIntervalString(-5), "-5 secs"},
      {MakeIntervalString(90000), "1 day 1 hour"},
      {MakeIntervalString(3 * 86400), "3 days 0 hours"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IntervalTextDeathTest, PowerOutOfRange) {
  // 10 is the first power above the limit. Death is expected here with or without NDEBUG, unlike
  // the month check.
  EXPECT_DEATH(TimeIntervalStringSubsecond(1, 0, 10), "power >= 0 && power <= 9");
}

TEST(WallTimeTest, ConversionsBothWays) {
  // 1.5 and -2.25 are exact in binary, so plain equality works in both directions.
  EXPECT_EQ(base::FromWallTime(1.5), absl::UnixEpoch() + absl::Milliseconds(1500));
  EXPECT_EQ(base::FromWallTime(-2.25),
            absl::UnixEpoch() - absl::Milliseconds(2250));
  // NaN compares false with every number, so range comparisons alone would not catch it; either
  // sign must give the infinite future.
  EXPECT_EQ(base::FromWallTime(NAN), absl::InfiniteFuture());
  EXPECT_EQ(base::FromWallTime(-NAN), absl::InfiniteFuture());
  EXPECT_EQ(base::FromWallTime(1e300), absl::InfiniteFuture());
  EXPECT_EQ(base::FromWallTime(-1e300), absl::InfinitePast());
  EXPECT_EQ(base::ToWallTime(absl::UnixEpoch() + absl::Milliseconds(1500)), 1.5);
  EXPECT_EQ(base::ToWallTime(absl::UnixEpoch() - absl::Milliseconds(2250)),
            -2.25);
  EXPECT_EQ(base::ToWallTime(absl::InfiniteFuture()), INFINITY);
  EXPECT_EQ(base::ToWallTime(absl::InfinitePast()), -INFINITY);
  EXPECT_GT(WallTime_CPS(), 0);
  EXPECT_DOUBLE_EQ(WallTime_SPC() * WallTime_CPS(), 1.0);
  const auto before = WallTimeConverter::Now();
  const auto after = WallTimeConverter::Now();
  // Equal readings are accepted, since two calls can fall within one clock tick.
  EXPECT_LE(before.first, after.first);
  EXPECT_LE(before.second, after.second);
}

}  // namespace
