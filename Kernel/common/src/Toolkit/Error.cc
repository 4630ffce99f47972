/*
 * Builds the text of toolkit errors and mirrors it into the kernel's terminate message. The
 * formatting constructors and the variadic msg pass their arguments to the va_list msg, which puts
 * name() in front and stores the result through replace. Each object owns its heap copy, so
 * constructors start with an empty text that replace can delete.
 */
#include "Kernel/common/src/Toolkit/Error.h"

#include <cstdio>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

constexpr int kMessageBufferSize = 1024;

char* copyOf(const char* textA) {
  const size_t n = std::strlen(textA);
  char* copy = new char[n + 1];
  std::memcpy(copy, textA, n + 1);
  return copy;
}

}  // namespace

vtk_Error::vtk_Error() : messageE(copyOf("")) {}

vtk_Error::vtk_Error(const char* formatA, ...) : messageE(copyOf("")) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
}

vtk_Error::vtk_Error(const vtk_Error& errorA) : messageE(copyOf("")) {
  operator=(errorA);
}

vtk_Error::~vtk_Error() {
  delete[] messageE;
  ert_terminateMessage("");
}

vtk_Error& vtk_Error::operator=(const vtk_Error& errorA) {
  if (this != &errorA) replace(errorA.messageE);
  return *this;
}

// Copies before deleting, so textA may point into messageE and a failed allocation leaves the old
// text.
void vtk_Error::replace(const char* textA) {
  char* copy = copyOf(textA);
  delete[] messageE;
  messageE = copy;
}

vtk_BoundsError::vtk_BoundsError(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
}

vtk_Error& vtk_Error::msg(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
  return *this;
}

// For vtk_Error the prefix takes 10 characters and room is 1024 - 9 - 2 = 1013, so at most 1012
// characters of text follow.
vtk_Error& vtk_Error::msg(const char* formatA, va_list argsA) {
  char buffer[kMessageBufferSize];
  const char* className = name();
  const int prefix = std::snprintf(buffer, sizeof(buffer), "%s ", className);
  // The name, a blank, the text and its terminating zero never need more
  // than the buffer; the text is cut so that the whole stays at 1022.
  const int room =
      kMessageBufferSize - static_cast<int>(std::strlen(className)) - 2;
  if (prefix >= 0 && prefix < kMessageBufferSize && room > 0) {
    std::vsnprintf(buffer + prefix, static_cast<size_t>(room), formatA, argsA);
  }
  replace(buffer);
  ert_terminateMessage(messageE);
  return *this;
}

// The toolkit's common formats for wrapped kernel errors (Guard.h).
extern const char vtk_kSigColonLine[] = "%s:\n%s";
extern const char vtk_kSigColonLineNl[] = "%s:\n%s\n";
extern const char vtk_kSigInternal[] = "%s:\nInternal Error\n%s";
