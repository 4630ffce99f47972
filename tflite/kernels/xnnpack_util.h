#ifndef TFLITE_KERNELS_XNNPACK_UTIL_H_
#define TFLITE_KERNELS_XNNPACK_UTIL_H_

#include <xnnpack.h>

#include "tflite/c/common.h"

namespace tflite {
namespace ops {
namespace builtin {

// Initialises XNNPACK once per process; false when it is unusable on this
// processor (kernels then use their own code).
bool XnnpackAvailable();

// The thread pool of the graph a kernel runs in (null: calling thread only).
pthreadpool_t GetThreadpool(TfLiteContext* context);

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_XNNPACK_UTIL_H_
