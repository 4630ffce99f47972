/*
 * Converts calendar dates to and from Julian day numbers and Unix seconds, reads dates from text
 * and writes time spans as text. Day numbers are the common form for dates: the ISO parsers check
 * that a day exists and then go through YMDToJulian. Conversions from calendar fields to seconds
 * work in UTC and answer -1 outside 0 to 2^31-1, so -1 is never a valid time there. Nothing is
 * kept between calls.
 */
#include "base/time_support.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "absl/strings/str_format.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/logging.h"

namespace {

// Counts for a year without a leap day; YMDToJulian adds the leap day through its year terms.
constexpr int kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                      181, 212, 243, 273, 304, 334};
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
// The day number of 1970-01-01, the same value YMDToJulian gives for that date.
constexpr int kUnixEpochJulian = 2440588;

// Division rounded up for positive and toward zero for negative values.
int CeilDiv(int x, int d) { return x > 0 ? (x + d - 1) / d : x / d; }

// Unix seconds of a normalised civil second, or -1 outside 0..2^31-1.
int64_t InRangeOrMinusOne(int64_t seconds) {
  return seconds < 0 || seconds > INT_MAX ? -1 : seconds;
}

int64_t CivilToUnix(int year, int month, int day, int hour, int minute,
                    int second) {
  // CivilSecond carries fields that are out of range into the next unit, so January 32, 1970 is
  // February 1 and gives 2678400, not an error.
  const absl::CivilSecond cs(year, month, day, hour, minute, second);
  return InRangeOrMinusOne(cs - absl::CivilSecond(1970, 1, 1, 0, 0, 0));
}

bool ParseExistingDay(const std::string& text, bool exact, int* jdn) {
  int y, m, d;
  char extra;
  // The extra %c matches only if something follows the day, which makes the count 4 and refuses
  // the text. Without it, trailing text is ignored.
  const int n = exact ? sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &extra)
                      : sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d);
  if (n != 3 || !IfDayExists(y, m, d)) return false;
  *jdn = YMDToJulian(y, m, d);
  return true;
}

const char* Plural(int64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

int YMDToJulian(int year, int month, int day) {
  // The month indexes a table below, so a bad one must stop here. The day is not checked; callers
  // that need a real date use IfDayExists first.
  if (month < 1 || month > 12) {
    LOG(DFATAL) << "month out of range: " << month;
    return 0;
  }
  // The rounded-up divisions count leap days before year y, so from March on y is one higher to
  // include this year's. For 2000 the terms grow by 1 - 1 + 1, which puts March 1 right after
  // February 29.
  const int y = month > 2 ? year + 1 : year;
  return day + 365 * year + CeilDiv(y, 4) - CeilDiv(y, 100) + CeilDiv(y, 400) +
         kDaysBeforeMonth[month - 1] + 1721059;
}

void JulianToYMD(int jdn, int* year, int* month, int* day) {
  // Integer arithmetic throughout, so the order of the divisions matters. For 2440588: l is
  // 2509157, n 68, l 25508, i 69, l 337 and j 11, which gives day 1, month 1, year 1970. The open
  // range ends INT_MIN and INT_MAX would overflow here.
  int l = jdn + 68569;
  const int n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int i = 4000 * (l + 1) / 1461001;
  l -= 1461 * i / 4 - 31;
  const int j = 80 * l / 2447;
  *day = l - 2447 * j / 80;
  // Months are counted from March, so this is 1 for January and February, which then move into the
  // next year.
  l = j / 11;
  *month = j + 2 - 12 * l;
  *year = 100 * (n - 49) + i + l;
}

int64_t JulianToSeconds(int jdn) {
  // Widened before the subtraction, since the seconds of distant days do not fit an int.
  return (static_cast<int64_t>(jdn) - kUnixEpochJulian) * 86400;
}

int SecondsToJulian(int64_t seconds) {
  return static_cast<int>(seconds / 86400 + kUnixEpochJulian);
}

int YMDToSeconds(int year, int month, int day) {
  return YMDHMSToSeconds(year, month, day, 0, 0, 0);
}

int YMDHMSToSeconds(int year, int month, int day, int hour, int minute,
                    int second) {
  // The cast loses nothing, because CivilToUnix has already turned larger values into -1.
  return static_cast<int>(CivilToUnix(year, month, day, hour, minute, second));
}

time_t YMDToTimet(int year, int month, int day) {
  return YMDHMSToTimet(year, month, day, 0, 0, 0);
}

time_t YMDHMSToTimet(int year, int month, int day, int hour, int minute,
                     int second) {
  return static_cast<time_t>(
      CivilToUnix(year, month, day, hour, minute, second));
}

time_t mkgmtime_timet(const struct tm* tm) {
  // The fields are read as UTC, unlike mktime, which takes them as local time.
  const absl::Time t = absl::FromTM(*tm, absl::UTCTimeZone());
  if (t < absl::FromUnixSeconds(0) || t > absl::FromUnixSeconds(INT_MAX)) {
    return -1;
  }
  return static_cast<time_t>(absl::ToUnixSeconds(t));
}

bool IfLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GetDaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IfLeapYear(year)) return 29;
  return kDaysInMonth[month - 1];
}

bool IfDayExists(int year, int month, int day) {
  // An invalid month has 0 days, so no day passes and the month needs no test of its own.
  return day >= 1 && day <= GetDaysInMonth(year, month);
}

bool Iso8601DateToJulian(const char* text, int* jdn) {
  return ParseExistingDay(text, /*exact=*/true, jdn);
}

bool Iso8601DateRangeToJulian(const char* text, int* first, int* last) {
  const char* dots = strstr(text, "..");
  if (dots == nullptr) return false;
  // Splits at the first "..". An empty side is open and becomes INT_MIN or INT_MAX, so ".." alone
  // covers every day.
  const std::string before(text, dots);
  const std::string after(dots + 2);
  if (before.empty()) {
    *first = INT_MIN;
  } else if (!ParseExistingDay(before, /*exact=*/false, first)) {
    return false;
  }
  if (after.empty()) {
    *last = INT_MAX;
  } else if (!ParseExistingDay(after, /*exact=*/true, last)) {
    return false;
  }
  // A reversed range is refused, but both outputs have been written by then.
  return *last >= *first;
}

bool rfc_strptime(const char* text, struct tm* out) {
  static const char* const kFormats[] = {
      "%a, %e %b %Y %H:%M:%S", "%a, %e-%b-%y %H:%M:%S", "%a %b %e %H:%M:%S %Y",
      "%a, %b %e %H:%M:%S %Y"};
  for (const char* format : kFormats) {
    // Cleared before every attempt, so a format that failed half-way leaves
    // nothing behind.
    memset(out, 0, sizeof(*out));
    // Success means the format was used up, not the text, so a trailing zone name is accepted and
    // ignored.
    if (strptime(text, format, out) != nullptr) return true;
  }
  memset(out, 0, sizeof(*out));
  return false;
}

char* gstrptime(const char* text, const char* format, struct tm* out) {
  // Unlike rfc_strptime this does not clear `out` first, so the caller has to initialise it.
  return strptime(text, format, out);
}

std::string TimeIntervalString(int seconds) {
  const char* sign = seconds < 0 ? "-" : "";
  // Widened before the sign change, because the positive counterpart of INT_MIN does not fit an
  // int.
  int64_t s = seconds < 0 ? -static_cast<int64_t>(seconds) : seconds;
  return absl::StrFormat("%s%d:%02d:%02d:%02d", sign, s / 86400,
                         s / 3600 % 24, s / 60 % 60, s % 60);
}

std::string TimeIntervalString(int seconds, int min_fields) {
  const char* sign = seconds < 0 ? "-" : "";
  int64_t s = seconds < 0 ? -static_cast<int64_t>(seconds) : seconds;
  // A larger unit appears when it is asked for or needed: 75 with one field gives "1:15", and 5
  // with three gives "0:00:05".
  if (min_fields > 3 || s >= 86400) {
    return absl::StrFormat("%s%d:%02d:%02d:%02d", sign, s / 86400,
                           s / 3600 % 24, s / 60 % 60, s % 60);
  }
  if (min_fields > 2 || s / 3600 != 0) {
    return absl::StrFormat("%s%d:%02d:%02d", sign, s / 3600, s / 60 % 60,
                           s % 60);
  }
  if (min_fields > 1 || s / 60 != 0) {
    return absl::StrFormat("%s%d:%02d", sign, s / 60, s % 60);
  }
  return absl::StrFormat("%s%d", sign, s);
}

std::string TimeIntervalStringSubsecond(int64_t count, int min_fields,
                                        int power) {
  // Keeps the loop below at a scale of at most 10^9.
  CHECK(power >= 0 && power <= 9);
  uint64_t scale = 1;
  for (int i = 0; i < power; ++i) scale *= 10;
  // Negated as unsigned, which is defined even for the smallest int64_t.
  const uint64_t magnitude =
      count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  const uint64_t s = magnitude / scale;
  std::string out = count < 0 ? "-" : "";
  if (min_fields > 3 || s >= 86400) {
    absl::StrAppendFormat(&out, "%u:%02u:%02u:%02u", s / 86400, s / 3600 % 24,
                          s / 60 % 60, s % 60);
  } else if (min_fields > 2 || s / 3600 != 0) {
    absl::StrAppendFormat(&out, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
  } else if (min_fields > 1 || s / 60 != 0) {
    absl::StrAppendFormat(&out, "%u:%02u", s / 60, s % 60);
  } else {
    absl::StrAppendFormat(&out, "%u", s);
  }
  // Padded to `power` digits, or 1005 at power 3 would read "1.5" instead of "1.005".
  if (power > 0) absl::StrAppendFormat(&out, ".%0*u", power, magnitude % scale);
  return out;
}

std::string MakeIntervalString(int seconds) {
  // Negative values also end here, so -90 gives "-90 secs".
  if (seconds < 60) {
    return absl::StrFormat("%d sec%s", seconds, Plural(seconds));
  }
  if (seconds < 3600) {
    const int m = seconds / 60, s = seconds % 60;
    return absl::StrFormat("%d min%s %d sec%s", m, Plural(m), s, Plural(s));
  }
  if (seconds < 86400) {
    // Two units are shown and the rest is cut off: 3725 gives "1 hour 2 mins" without its 5
    // seconds.
    const int h = seconds / 3600, m = seconds % 3600 / 60;
    return absl::StrFormat("%d hour%s %d min%s", h, Plural(h), m, Plural(m));
  }
  const int d = seconds / 86400, h = seconds % 86400 / 3600;
  return absl::StrFormat("%d day%s %d hour%s", d, Plural(d), h, Plural(h));
}
