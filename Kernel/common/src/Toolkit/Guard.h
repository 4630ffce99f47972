#ifndef KERNEL_COMMON_SRC_TOOLKIT_GUARD_H_
#define KERNEL_COMMON_SRC_TOOLKIT_GUARD_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/Error.h"

// The toolkit's failure convention around kernel work: fnA runs; a kernel
// error (ert_Error or a subclass) it throws becomes a vtk_Error formatted
// from formatA with the signature first and the kernel error's message
// (its class name, a blank, its text) second. A vtk_Error passes unchanged.
// The common formats:
extern const char vtk_kSigColonLine[];   // "%s:\n%s"
extern const char vtk_kSigColonLineNl[]; // "%s:\n%s\n"
extern const char vtk_kSigInternal[];    // "%s:\nInternal Error\n%s"

template <class F>
auto vtk_guard(const char* signatureA, const char* formatA, F fnA)
    -> decltype(fnA()) {
  try {
    return fnA();
  } catch (const ert_Error& errorA) {
    vtk_Error error;
    error.msg(formatA, signatureA, errorA.text());
    throw error;
  }
}

template <class F>
auto vtk_guard(const char* signatureA, F fnA) -> decltype(fnA()) {
  return vtk_guard(signatureA, vtk_kSigColonLine, fnA);
}

#endif  // KERNEL_COMMON_SRC_TOOLKIT_GUARD_H_
