#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_VTKERRORTEXT_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_VTKERRORTEXT_H_

#include <functional>
#include <string>

#include "Kernel/common/src/Toolkit/Error.h"

namespace vtk_testing {

// The message of the vtk_Error that callA throws, or "no error" (beside
// Stream/testing's errorText for kernel errors).
inline std::string vtkErrorText(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const vtk_Error& e) {
    return e.message();
  }
  return "no error";
}

}  // namespace vtk_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_VTKERRORTEXT_H_
