#ifndef KERNEL_COMMON_SRC_STREAM_STDSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_STDSTREAM_H_

#include "Kernel/common/src/Stream/InStreamRef.h"
#include "Kernel/common/src/Stream/OutStreamRef.h"

// The kernel's standard streams: output, error, log (on standard output,
// with a buffer of its own) and input. Until esm_init() they have no handle
// and every use throws esm_Error "... no output stream attached (forgot to
// initialize library ?)". Their buffers are flushed by esm_endl, esm_flush,
// a full buffer, or at process exit.
extern esm_OutStreamRef eout;
extern esm_OutStreamRef eerr;
extern esm_OutStreamRef elog;
extern esm_InStreamRef ein;

// Once-only start-up of the stream module: ert_init(), then
// esm_initStdStream().
void esm_init();
// Once only: binds eout to 1, eerr to 2, ein to 0, and elog to eout's handle.
void esm_initStdStream();

#endif  // KERNEL_COMMON_SRC_STREAM_STDSTREAM_H_
