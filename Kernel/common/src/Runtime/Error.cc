/*
 * Builds error messages and routes warnings, plain messages and the final text before an abort.
 * Each ert_Error owns its message on the heap, and formatting one also copies it to the global
 * ert_terminateMessageG, from which ert_terminateHandler reports. Destroying an error empties that
 * global again. Warnings go through a replaceable handler, while messages go straight to standard
 * output.
 */
#include "Kernel/common/src/Runtime/Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char ert_terminateMessageG[1024] = {0};
ert_TerminateHandlerFPtr ert_externalTerminateHandlerG = nullptr;
// Initialized with a constant, so warnings raised while other globals are being constructed
// already find a handler.
ert_WarningHandlerFPtr ert_systemWarningHandlerG = ert_defWarningHandler;

namespace {

// A formatting failure (a negative result of vsnprintf) is retried with a
// doubled buffer up to this size; beyond it the text is left empty so that a
// format the C library always refuses cannot exhaust memory.
const size_t kMaxMessageBuffer = 64 * 1024;

// Formats into a buffer of 1024 bytes, keeping at most 1022 characters.
void formatShortText(char (&bufA)[1024], const char* formatA, va_list argsA) {
  bufA[0] = 0;
  if (formatA == nullptr) return;
  // vsnprintf is given 1023 bytes, which leaves 1022 characters and the NUL.
  if (vsnprintf(bufA, sizeof(bufA) - 1, formatA, argsA) < 0) bufA[0] = 0;
  bufA[sizeof(bufA) - 2] = 0;
}

// The caller owns the result and must release it with delete[]; textA must not be null.
char* copyText(const char* textA) {
  size_t length = std::strlen(textA);
  char* copy = new char[length + 1];
  std::memcpy(copy, textA, length + 1);
  return copy;
}

}  // namespace

// Even an empty error owns an array, so text() is never null and delete[] always fits.
ert_Error::ert_Error() : msgE(new char[1]) { msgE[0] = 0; }

ert_Error::ert_Error(const char* formatA, ...) : ert_Error() {
  va_list argsA;
  va_start(argsA, formatA);
  // During construction name() resolves to this class, so a subclass must call vaMsg from its own
  // constructor to get its own name in front.
  vaMsg(formatA, argsA);
  va_end(argsA);
}

ert_Error::ert_Error(const ert_Error& errorA) : ert_Error() {
  operator=(errorA);
}

ert_Error::~ert_Error() {
  delete[] msgE;
  ert_terminateMessageG[0] = 0;
}

ert_Error& ert_Error::operator=(const ert_Error& errorA) {
  if (this == &errorA) return *this;
  // Copied before the old text is released: if the allocation throws, this error keeps its
  // message.
  char* copy = copyText(errorA.msgE);
  delete[] msgE;
  msgE = copy;
  return *this;
}

const char* ert_Error::name() const { return "ert_Error"; }

ert_Error& ert_Error::vaMsg(const char* formatA, va_list argsA) {
  const char* nameText = name();
  const size_t nameLength = std::strlen(nameText);
  char* message = nullptr;
  // Only a negative result leads to another round; a text that is merely too long is cut and
  // accepted at the first size.
  for (size_t size = kBufferSize;; size *= 2) {
    // Room for the name, the blank, at least one character and the NUL.
    if (size < nameLength + 3) continue;
    message = new char[size];
    std::memcpy(message, nameText, nameLength);
    message[nameLength] = ' ';
    message[nameLength + 1] = 0;
    if (formatA == nullptr) break;
    va_list copy;
    // vsnprintf uses up the list it is given, so each round needs a fresh copy.
    va_copy(copy, argsA);
    // For "ert_Error", 9 characters, the first round has 1024 - 11 = 1013 bytes, hence 1012
    // characters of text; with name and blank that makes 1022.
    int result = vsnprintf(message + nameLength + 1, size - nameLength - 2,
                           formatA, copy);
    va_end(copy);
    if (result >= 0) break;
    if (size >= kMaxMessageBuffer) {
      // Giving up keeps the name and the blank.
      message[nameLength + 1] = 0;
      break;
    }
    delete[] message;
    message = nullptr;
  }
  // Released only after formatting, so the arguments may point into this error's own old text.
  delete[] msgE;
  msgE = message;
  ert_terminateMessage(msgE);
  return *this;
}

ert_Error& ert_Error::msg(const char* formatA, ...) {
  va_list argsA;
  va_start(argsA, formatA);
  vaMsg(formatA, argsA);
  va_end(argsA);
  return *this;
}

void ert_terminateMessage(const char* textA) {
  if (textA == nullptr) {
    ert_terminateMessageG[0] = 0;
    return;
  }
  size_t length = std::strlen(textA);
  if (length > sizeof(ert_terminateMessageG) - 1) {
    length = sizeof(ert_terminateMessageG) - 1;
  }
  std::memcpy(ert_terminateMessageG, textA, length);
  ert_terminateMessageG[length] = 0;
}

void ert_terminateHandler() {
  if (ert_externalTerminateHandlerG != nullptr) {
    // The handler is called even with an empty message, and the abort follows if it returns.
    ert_externalTerminateHandlerG(ert_terminateMessageG);
  } else if (ert_terminateMessageG[0] != 0) {
    std::fprintf(stderr, "TERMINATION\n%s\n", ert_terminateMessageG);
    std::fflush(stderr);
  }
  std::abort();
}

ert_TerminateHandlerFPtr ert_setExternalTerminateHandler(
    ert_TerminateHandlerFPtr handlerA) {
  ert_TerminateHandlerFPtr previous = ert_externalTerminateHandlerG;
  ert_externalTerminateHandlerG = handlerA;
  return previous;
}

ert_WarningHandlerFPtr ert_setWarningHandler(ert_WarningHandlerFPtr handlerA) {
  ert_WarningHandlerFPtr previous = ert_systemWarningHandlerG;
  ert_systemWarningHandlerG =
      handlerA != nullptr ? handlerA : ert_defWarningHandler;
  return previous;
}

void ert_vaWarning(const char* formatA, va_list argsA) {
  char text[1024];
  formatShortText(text, formatA, argsA);
  // The handler variable is a public global that can be set to null without ert_setWarningHandler,
  // so it is tested again here.
  ert_WarningHandlerFPtr handler = ert_systemWarningHandlerG != nullptr
                                       ? ert_systemWarningHandlerG
                                       : ert_defWarningHandler;
  handler(text);
}

void ert_warning(const char* formatA, ...) {
  va_list argsA;
  va_start(argsA, formatA);
  ert_vaWarning(formatA, argsA);
  va_end(argsA);
}

void ert_defWarningHandler(const char* textA) {
  // Written with fputs, so a percent sign in the finished text is not taken for a format.
  std::fputs(textA, stderr);
  std::fflush(stderr);
}

void ert_vaMessage(const char* formatA, va_list argsA) {
  char text[1024];
  formatShortText(text, formatA, argsA);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void ert_message(const char* formatA, ...) {
  va_list argsA;
  va_start(argsA, formatA);
  ert_vaMessage(formatA, argsA);
  va_end(argsA);
}
