#ifndef KERNEL_COMMON_SRC_RUNTIME_ERROR_H_
#define KERNEL_COMMON_SRC_RUNTIME_ERROR_H_

#include <cstdarg>

#include "Kernel/common/src/Runtime/Types.h"

// The kernel's exception. Every kernel failure throws an ert_Error (or a
// subclass) by value; callers catch it by reference. The message is the class
// name, a blank and a printf-formatted text that, by convention, begins with
// the full signature of the throwing function, e.g.
//   throw ert_Error("%s:\nNo callback defined.", signatureA);
//   throw ert_Error("void f( int32 xA ): x out of range");
// The message holds at most 1022 characters; longer texts are cut.
class ert_Error {
 public:
  // Size of the first formatting buffer; a message holds at most this minus 2
  // characters.
  static const int kBufferSize = 1024;

  ert_Error();
  ERT_PRINTF_FORMAT(2, 3) explicit ert_Error(const char* formatA, ...);
  ert_Error(const ert_Error& errorA);
  virtual ~ert_Error();

  // Copies the message text only.
  virtual ert_Error& operator=(const ert_Error& errorA);

  // The class name, which starts every message.
  virtual const char* name() const;

  // Replace the message with name(), a blank and the formatted text.
  ert_Error& vaMsg(const char* formatA, va_list argsA);
  ERT_PRINTF_FORMAT(2, 3) ert_Error& msg(const char* formatA, ...);

  // The whole message; never null.
  const char* text() const { return msgE; }

 private:
  char* msgE;
};

// Declares an error class NameA derived from BaseA (ert_Error or one of its
// subclasses). It adds no field: its message starts with its own name, and
// copying or assigning copies the message text only. Later modules declare
// their error classes with this macro so that the pattern lives in one place.
#define ERT_DECLARE_ERROR_CLASS(NameA, BaseA)                     \
  class NameA : public BaseA {                                    \
   public:                                                        \
    NameA() {}                                                    \
    ERT_PRINTF_FORMAT(2, 3) explicit NameA(const char* formatA, ...) { \
      va_list argsA;                                              \
      va_start(argsA, formatA);                                   \
      vaMsg(formatA, argsA);                                      \
      va_end(argsA);                                              \
    }                                                             \
    NameA(const NameA& errorA) : BaseA(errorA) {}                 \
    using BaseA::operator=;                                       \
    virtual NameA& operator=(const NameA& errorA) {               \
      ert_Error::operator=(errorA);                               \
      return *this;                                               \
    }                                                             \
    const char* name() const override { return #NameA; }          \
  }

// Bad indices, sizes and ranges.
ERT_DECLARE_ERROR_CLASS(ert_RangeError, ert_Error);
// Operations the kernel does not provide.
ERT_DECLARE_ERROR_CLASS(ert_NotImplementedError, ert_Error);

// Handler types: each receives one NUL-terminated text.
typedef void (*ert_TerminateHandlerFPtr)(const char* textA);
typedef void (*ert_WarningHandlerFPtr)(const char* textA);

// Message of the most recently constructed error; emptied when an error is
// destroyed. Its last byte is always 0.
extern char ert_terminateMessageG[1024];
// Called by ert_terminateHandler when set; null at load.
extern ert_TerminateHandlerFPtr ert_externalTerminateHandlerG;
// Receives every warning; ert_defWarningHandler until replaced.
extern ert_WarningHandlerFPtr ert_systemWarningHandlerG;

// Copies textA into ert_terminateMessageG (at most 1023 characters).
void ert_terminateMessage(const char* textA);

// For installation as the process terminate handler by a host: passes the
// pending error message to the external terminate handler when one is set,
// otherwise writes "TERMINATION\n<message>\n" to standard error when there is
// a message; then aborts. The kernel itself never calls it: kernel errors are
// thrown to the caller.
[[noreturn]] void ert_terminateHandler();

// Each installs a handler and returns the previous one. A null warning handler
// restores ert_defWarningHandler.
ert_TerminateHandlerFPtr ert_setExternalTerminateHandler(
    ert_TerminateHandlerFPtr handlerA);
ert_WarningHandlerFPtr ert_setWarningHandler(ert_WarningHandlerFPtr handlerA);

// Formats a warning (at most 1022 characters, longer texts are cut) and passes
// it to the warning handler. Never throws on its own account.
ERT_PRINTF_FORMAT(1, 2) void ert_warning(const char* formatA, ...);
void ert_vaWarning(const char* formatA, va_list argsA);

// Writes the text unchanged (no newline added) to standard error.
void ert_defWarningHandler(const char* textA);

// Formats a text like ert_warning and writes it to standard output.
ERT_PRINTF_FORMAT(1, 2) void ert_message(const char* formatA, ...);
void ert_vaMessage(const char* formatA, va_list argsA);

#endif  // KERNEL_COMMON_SRC_RUNTIME_ERROR_H_
