// Calendar arithmetic in the proleptic Gregorian calendar and UTC: Julian day
// numbers, Unix seconds from calendar fields, ISO-8601 dates and date ranges,
// RFC-style date texts and interval texts for people.
#ifndef BASE_TIME_SUPPORT_H_
#define BASE_TIME_SUPPORT_H_

#include <ctime>
#include <cstdint>
#include <string>

// Julian day number of a date (2440588 is 1970-01-01). A month outside 1..12
// is misuse (fatal in debug builds) and gives 0.
int YMDToJulian(int year, int month, int day);
void JulianToYMD(int jdn, int* year, int* month, int* day);
// Unix seconds at the start of a Julian day, and back (rounded toward zero).
int64_t JulianToSeconds(int jdn);
int SecondsToJulian(int64_t seconds);

// Unix seconds of a UTC civil time (fields normalised as Abseil's civil
// times do), or -1 when the result lies outside 0..2^31-1.
int YMDToSeconds(int year, int month, int day);
int YMDHMSToSeconds(int year, int month, int day, int hour, int minute,
                    int second);
time_t YMDToTimet(int year, int month, int day);
time_t YMDHMSToTimet(int year, int month, int day, int hour, int minute,
                     int second);
// `tm` read as UTC; the same range rule.
time_t mkgmtime_timet(const struct tm* tm);

bool IfLeapYear(int year);
// Days in the month, 0 for a month outside 1..12.
int GetDaysInMonth(int year, int month);
bool IfDayExists(int year, int month, int day);

// "YYYY-MM-DD" exactly (nothing may follow), an existing day.
bool Iso8601DateToJulian(const char* text, int* jdn);
// "FIRST..LAST" of ISO dates; an empty FIRST is -2^31, an empty LAST 2^31-1.
// True only when both parse and LAST >= FIRST.
bool Iso8601DateRangeToJulian(const char* text, int* first, int* last);

// Reads an RFC 1123, RFC 850 or asctime() date text into `out`.
bool rfc_strptime(const char* text, struct tm* out);
// strptime(3).
char* gstrptime(const char* text, const char* format, struct tm* out);

// "[-]D:HH:MM:SS".
std::string TimeIntervalString(int seconds);
// The shortest of "[-]S", "[-]M:SS", "[-]H:MM:SS", "[-]D:HH:MM:SS" that shows
// every non-zero larger unit and at least `min_fields` fields.
std::string TimeIntervalString(int seconds, int min_fields);
// As above for `count` units of 10^-power seconds (power 0..9), followed by
// the fraction with `power` digits when power > 0.
std::string TimeIntervalStringSubsecond(int64_t count, int min_fields,
                                        int power);
// "1 min 1 sec", "2 hours 0 mins", "3 days 1 hour".
std::string MakeIntervalString(int seconds);

#endif  // BASE_TIME_SUPPORT_H_
