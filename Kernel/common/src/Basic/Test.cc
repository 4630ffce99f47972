/*
 * Implements the common part of the self-test objects and a time stamp that converts to and from a
 * fixed-column date text. A test object carries only its log stream as state, so comparing,
 * assigning and storing it involve its class and version but no test data. The time stamp holds
 * one double; timeString() and time() are inverse to each other down to the millisecond, and the
 * stream and file overloads build on that pair in text mode.
 */
#include "Kernel/common/src/Basic/Test.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"
#include "Kernel/common/src/Stream/StdStream.h"

// ---- ebs_Test

ebs_Test::ebs_Test() : logE(&eout) {}

// The log stream is not taken over from the source: a copy reports to eout even if the original
// was redirected with logStream().
ebs_Test::ebs_Test(const ebs_Test&) : ert_RefCounter(), ebs_Object(), logE(&eout) {}

// Checks only that the class fits; logE keeps its current stream.
ebs_Object& ebs_Test::operator=(const ebs_Object& objectA) {
  if (!objectA.is(ebs_TEST_ID)) {
    throwCannotConvert(
        "ebs_Object& ebs_Test::operator=( const ebs_Object& objectA ) : cannot "
        "convert class '%s&' into '%s&'",
        objectA);
  }
  return *this;
}

bool ebs_Test::operator==(const ebs_Object& objectA) const {
  return objectA.is(ebs_TEST_ID);
}

const ebs_ClassId& ebs_Test::pid() const { return ebs_classOf<ebs_TEST_ID>(); }

esm_OutStream& ebs_Test::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  return outA;
}

// Must consume header and version in the order write() emits them.
esm_InStream& ebs_Test::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, ebs_classOf<ebs_TEST_ID>(), 100, true);
  return inA;
}

void ebs_Test::log(const char* formatA, ...) const {
  if (logE == nullptr) return;
  va_list args;
  va_start(args, formatA);
  ebs_String text = ebs_vsprintf(formatA, args);
  va_end(args);
  logE->write(text.cStr());
  esm_flush(*logE);
}

// ---- ebs_Time

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// atoi of countA characters at positionA (0 beyond the end of the text).
int32 field(const char* textA, int32 lengthA, int32 positionA, int32 countA) {
  // Zero-filled so that atoi finds a terminator; countA must therefore stay below 8.
  char buffer[8] = {0};
  for (int32 i = 0; i < countA && positionA + i < lengthA; ++i) {
    buffer[i] = textA[positionA + i];
  }
  return std::atoi(buffer);
}

}  // namespace

const ebs_ClassId& ebs_Time::pid() const { return ebs_classOf<ebs_TIME_ID>(); }

ebs_Time& ebs_Time::set() {
  uint64 seconds = 0;
  uint32 micro = 0;
  ert_getSecUsec(&seconds, &micro);
  // Dividing by the double 1e6 keeps the fraction: 10 s and 250000 us give 10.25.
  timeE = static_cast<double>(seconds) + micro / 1e6;
  return *this;
}

ebs_String ebs_Time::timeString() const {
  // floor, not truncation, keeps the fraction non-negative before the epoch: -0.25 becomes second
  // -1 plus 750 ms.
  double whole = std::floor(timeE);
  time_t seconds = static_cast<time_t>(whole);
  char text[64];
  struct tm local;
  if (whole < -9e15 || whole > 9e15 || localtime_r(&seconds, &local) == nullptr ||
      ctime_r(&seconds, text) == nullptr) {
    return ebs_sprintf(
        "time expression '%i seconds' cannot be converted to a date",
        static_cast<int32>(whole));
  }
  uint32 millis = static_cast<uint32>((timeE - whole) * 1000.0);
  if (millis > 999) millis = 999;
  // ctime_r yields "Fri Jun 28 21:00:00 2002\n". The first 19 characters go before the
  // milliseconds, and the tail from 20 supplies the year and the closing newline.
  return ebs_sprintf("%.19s.%03u +%1ih %s", text, millis,
                     local.tm_isdst > 0 ? 1 : 0, text + 20);
}

ebs_Time& ebs_Time::time(const char* textA) {
  // Null is treated as empty text, which finds no month and so throws below.
  const char* text = textA == nullptr ? "" : textA;
  int32 length = static_cast<int32>(std::strlen(text));
  int32 month = -1;
  for (int32 m = 0; m < 12 && length >= 7; ++m) {
    if (std::strncmp(text + 4, kMonths[m], 3) == 0) month = m;
  }
  if (month < 0) {
    throw ert_Error(
        "ebs_Time& ebs_Time::time( const char* timeA ): could not parse month "
        "of '%s'",
        text);
  }
  struct tm fields;
  std::memset(&fields, 0, sizeof(fields));
  // Columns follow timeString(): day at 8, hour 11, minute 14, second 17, milliseconds 20,
  // daylight saving mark 24, year 28.
  fields.tm_year = field(text, length, 28, 4) - 1900;
  fields.tm_mon = month;
  fields.tm_mday = field(text, length, 8, 2);
  fields.tm_hour = field(text, length, 11, 2);
  fields.tm_min = field(text, length, 14, 2);
  fields.tm_sec = field(text, length, 17, 2);
  int32 millis = field(text, length, 20, 3);
  // The mark tells apart the two passes through the hour that repeats when clocks go back.
  if (length >= 27 && std::strncmp(text + 24, "+1h", 3) == 0) {
    fields.tm_isdst = 1;
  } else if (length >= 27 && std::strncmp(text + 24, "+0h", 3) == 0) {
    fields.tm_isdst = 0;
  } else {
    throw ert_Error(
        "ebs_Time& ebs_Time::time( const char* timeA ): could not parse "
        "daylight savings time indicator of '%s'",
        text);
  }
  // mktime takes the fields as local time, so a text gives back the same instant only under the
  // time zone rules it was written with.
  timeE = static_cast<double>(mktime(&fields)) + millis / 1000.0;
  return *this;
}

esm_OutStream& ebs_Time::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write(timeString().cStr());
  } else {
    outA.write(timeE);
  }
  return outA;
}

esm_InStream& ebs_Time::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(timeE);
    return inA;
  }
  esm_cws(inA);
  ebs_String line;
  line.readLine(inA);
  time(line.cStr());
  return inA;
}

void ebs_Time::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_Time::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// The bool merely selects the constructor that takes seconds; its value is ignored.
ebs_Time operator+(const ebs_Time& timeA, double secondsA) {
  return ebs_Time(timeA.seconds() + secondsA, true);
}

ebs_Time operator-(const ebs_Time& timeA, double secondsA) {
  return ebs_Time(timeA.seconds() - secondsA, true);
}

double operator-(const ebs_Time& aA, const ebs_Time& bA) {
  return aA.seconds() - bA.seconds();
}
