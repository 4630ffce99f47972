#ifndef KERNEL_COMMON_SRC_STREAM_ERROR_H_
#define KERNEL_COMMON_SRC_STREAM_ERROR_H_

#include "Kernel/common/src/Runtime/Error.h"

// Stream and file errors. Code that must tell a missing file from other
// failures catches esm_NotFoundError first; catching ert_Error catches all.
ERT_DECLARE_ERROR_CLASS(esm_Error, ert_Error);
// A file to read that does not exist, or a path to write into that does not.
ERT_DECLARE_ERROR_CLASS(esm_NotFoundError, esm_Error);
// Missing permission, or a directory opened for writing.
ERT_DECLARE_ERROR_CLASS(esm_AccessError, esm_Error);
// No file descriptor left.
ERT_DECLARE_ERROR_CLASS(esm_HandleError, esm_Error);
// A position outside a file or beyond the end of a caller's memory block.
ERT_DECLARE_ERROR_CLASS(esm_BoundsError, esm_Error);

#endif  // KERNEL_COMMON_SRC_STREAM_ERROR_H_
