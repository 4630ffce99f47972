#ifndef KERNEL_COMMON_SRC_STATISTICS_FIELDS_H_
#define KERNEL_COMMON_SRC_STATISTICS_FIELDS_H_

#include "Kernel/common/src/Stream/Field.h"

// A labelled field whose text label is written padded to a column
// ("vec arr =    "): the label as given, the value and a newline in text;
// the value alone in binary. esm_readField reads it back.
template <class T>
esm_OutStream& est_writePadded(esm_OutStream& outA, const char* labelA,
                               const T& valueA) {
  return esm_writeAligned(outA, labelA, valueA);
}

#endif  // KERNEL_COMMON_SRC_STATISTICS_FIELDS_H_
