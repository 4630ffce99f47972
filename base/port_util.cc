/*
 * Wraps C library calls for number parsing and the working directory, and passes UTC time
 * conversion on to time_support. Both parsers clear errno first, so an ERANGE seen afterwards
 * comes from their own call.
 */
#include "base/port_util.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/time_support.h"

int32_t strto32_adapter(const char* text, char** end, int base) {
  const int saved = errno;
  errno = 0;
  const long value = strtol(text, end, base);  // NOLINT(runtime/int)
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
    errno = ERANGE;
    // The sign picks the limit: "3000000000" gives INT32_MAX, "-3000000000" INT32_MIN.
    return value > 0 ? INT32_MAX : INT32_MIN;
  }
  if (errno == 0) errno = saved;
  return static_cast<int32_t>(value);
}

uint32_t strtou32_adapter(const char* text, char** end, int base) {
  const int saved = errno;
  errno = 0;
  const unsigned long value = strtoul(text, end, base);  // NOLINT(runtime/int)
  bool out_of_range = errno == ERANGE;
  if (!out_of_range && value > UINT32_MAX) {
    // "-N" comes back negated in 64 bits; as a 32-bit conversion it is in
    // range when N itself fits 32 bits.
    const long as_signed = static_cast<long>(value);  // NOLINT(runtime/int)
    // With 64-bit long, "-1" reads as -1 here and returns 4294967295, while "-4294967296" is out
    // of range.
    out_of_range = !(as_signed < 0 && as_signed >= -static_cast<long>(UINT32_MAX));  // NOLINT
  }
  if (out_of_range) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  if (errno == 0) errno = saved;
  return static_cast<uint32_t>(value);
}

bool GetCurrentDirectory(std::string* dir) {
  std::vector<char> buffer(128);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      dir->assign(buffer.data());
      return true;
    }
    // ERANGE means the buffer was too small, so it doubles from 128 to 256 and so on; other errors
    // end the search.
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

time_t mkgmtime(const struct tm* tm) { return mkgmtime_timet(tm); }
