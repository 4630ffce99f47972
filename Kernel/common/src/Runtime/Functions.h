#ifndef KERNEL_COMMON_SRC_RUNTIME_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_RUNTIME_FUNCTIONS_H_

#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Runtime/Types.h"

// Kind of multibyte encoding for conversions between char and wide strings.
enum ert_MBCSType {
  ert_MBCS_LOCALE = 0,    // the C library's conversion of the current locale
  ert_MBCS_RESERVED = 1,  // declared, not implemented
};

// Converts a multibyte string into a wide one. The target is emptied first.
// Kinds other than ert_MBCS_LOCALE throw ert_Error ("unknown mbcs type"). A
// source that is not valid in the current locale gives a warning and leaves
// the target empty.
void ert_convert(const ert_TmplString<char>& sourceA,
                 ert_TmplString<wchar_t>& targetA, ert_MBCSType kindA);
// Converts a wide string into a multibyte one; ert_MBCS_RESERVED throws
// ert_NotImplementedError, other unknown kinds ert_Error. A character without
// a multibyte form gives a warning and leaves the target empty.
void ert_convert(const ert_TmplString<wchar_t>& sourceA,
                 ert_TmplString<char>& targetA, ert_MBCSType kindA);

// Once-only initialisation of the runtime module.
void ert_init();

// Wall-clock time: whole seconds since the epoch and the microseconds of the
// current second. Either pointer may be null.
void ert_getSecUsec(uint64* secondsA, uint32* microsecondsA);

#endif  // KERNEL_COMMON_SRC_RUNTIME_FUNCTIONS_H_
