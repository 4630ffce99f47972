#ifndef KERNEL_COMMON_SRC_TOOLKIT_INIT_H_
#define KERNEL_COMMON_SRC_TOOLKIT_INIT_H_

#include "Kernel/common/src/Runtime/Types.h"

// The toolkit's version.
extern const char vtk_versionG[];

// Starts the kernel once: every module the handles need registers its class
// table (each module first starts those it builds on). A plain flag, not
// for concurrent first calls: the SDK runs it under its once-word, the
// toolkit from the one thread that drives it.
void vtk_init();

// The toolkit's about text copied as strncpy does: at most sizeA bytes,
// zero-filled after the text, no terminating zero when the text has sizeA
// characters or more. A size of 0 or less writes nothing.
void vtk_about(char* textA, int sizeA);

// Buffers handed to callers: null for a negative size or one the platform's
// size type cannot hold, without calling the allocator.
void* vtk_malloc(int64 sizeA);
void vtk_free(void* pA);

#endif  // KERNEL_COMMON_SRC_TOOLKIT_INIT_H_
