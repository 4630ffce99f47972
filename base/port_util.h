// Small conversions: 32-bit number parsing that keeps errno clean, the
// working directory as a string, and broken-down UTC time to Unix seconds.
#ifndef BASE_PORT_UTIL_H_
#define BASE_PORT_UTIL_H_

#include <cstdint>
#include <ctime>
#include <string>

// strtol / strtoul for 32-bit values. errno keeps its earlier value unless
// the conversion fails (ERANGE with the clamped value on overflow).
int32_t strto32_adapter(const char* text, char** end, int base);
uint32_t strtou32_adapter(const char* text, char** end, int base);

// The working directory; false when the system cannot tell it.
bool GetCurrentDirectory(std::string* dir);

// `tm` read as UTC, as Unix seconds; -1 before 1970 and after 2^31-1.
time_t mkgmtime(const struct tm* tm);

#endif  // BASE_PORT_UTIL_H_
