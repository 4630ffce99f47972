// printf-style formatting into std::string.
#ifndef BASE_STRINGPRINTF_H_
#define BASE_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

std::string StringPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
void StringAppendF(std::string* out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Appends nothing when the text cannot be formatted.
void StringAppendV(std::string* out, const char* format, va_list arguments);

#endif  // BASE_STRINGPRINTF_H_
