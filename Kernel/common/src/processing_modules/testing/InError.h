#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_INERROR_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_INERROR_H_

#include <string>

// The text of an error that a module's processing step throws with innerA,
// as in() hands it to its caller (both texts with their "ert_Error " head).
inline std::string epi_inErrorText(const std::string& moduleClassA,
                                   const std::string& innerA) {
  return "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
         "commonDCRA ) const: In module '" +
         moduleClassA + "':\n-> ert_Error " + innerA;
}

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_INERROR_H_
