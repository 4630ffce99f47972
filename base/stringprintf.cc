/*
 * Formats printf-style text into a std::string: StringPrintf and StringAppendF hand their
 * arguments to StringAppendV, which tries a stack buffer first and formats a second time only for
 * longer text.
 */
#include "base/stringprintf.h"

#include <cstdio>

void StringAppendV(std::string* out, const char* format, va_list arguments) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, arguments);
  const int n = vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  if (n < 0) return;
  // vsnprintf returns the length without the terminator, so 1023 characters fit the buffer and
  // 1024 take the second pass.
  if (n < static_cast<int>(sizeof(buffer))) {
    out->append(buffer, n);
    return;
  }
  // Too long for the buffer: format again straight into the string.
  const size_t old_size = out->size();
  out->resize(old_size + n + 1);
  va_copy(copy, arguments);
  const int written = vsnprintf(&(*out)[old_size], n + 1, format, copy);
  va_end(copy);
  out->resize(old_size + (written < 0 ? 0 : (written > n ? n : written)));
}

std::string StringPrintf(const char* format, ...) {
  std::string out;
  va_list arguments;
  va_start(arguments, format);
  StringAppendV(&out, format, arguments);
  va_end(arguments);
  return out;
}

void StringAppendF(std::string* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StringAppendV(out, format, arguments);
  va_end(arguments);
}
