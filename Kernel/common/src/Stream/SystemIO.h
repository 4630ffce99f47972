#ifndef KERNEL_COMMON_SRC_STREAM_SYSTEMIO_H_
#define KERNEL_COMMON_SRC_STREAM_SYSTEMIO_H_

#include "Kernel/common/src/Runtime/Types.h"

// Thin wrappers over the system's descriptor calls for the file streams:
// interrupted calls are repeated and partial transfers continued.
namespace esm_system {

// A descriptor for reading, or -1 with errno set. A directory is refused
// with EISDIR, since reading it would fail later with a less useful error.
int openRead(const char* nameA);
// A descriptor for writing (created with the bits 0600 when missing,
// emptied when truncateA), or -1 with errno set.
int openWrite(const char* nameA, bool truncateA);
// Reads until sizeA bytes are in or the end is reached; -1 on an error.
int64 readFully(int descriptorA, void* bufA, int64 sizeA);
// Writes until sizeA bytes are out; the number written, or -1 when nothing
// could be written because of an error.
int64 writeFully(int descriptorA, const void* bufA, int64 sizeA);

}  // namespace esm_system

#endif  // KERNEL_COMMON_SRC_STREAM_SYSTEMIO_H_
