#include "face/sdk/internal/vtk_error.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kMessageBufferSize = 1024;
}  // namespace

vtk_Error::vtk_Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg(format, args);
  va_end(args);
}

vtk_Error& vtk_Error::operator=(const vtk_Error& other) {
  if (this != &other) message_ = other.message_;
  return *this;
}

vtk_Error& vtk_Error::msg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg(format, args);
  va_end(args);
  return *this;
}

vtk_Error& vtk_Error::msg(const char* format, va_list args) {
  char buffer[kMessageBufferSize];
  const char* class_name = name();
  const int prefix = std::snprintf(buffer, sizeof(buffer), "%s ", class_name);
  // The name, a blank, the text and its terminating zero never need more
  // than the buffer; the text is cut so that the whole stays at 1022.
  const int room = kMessageBufferSize - static_cast<int>(std::strlen(class_name)) - 2;
  if (prefix >= 0 && prefix < kMessageBufferSize && room > 0) {
    std::vsnprintf(buffer + prefix, room, format, args);
  }
  message_ = buffer;
  return *this;
}
