/*
 * Gives kernels XNNPACK's readiness, kept in a function-local static that C++ initialises once
 * even across threads, and the pool reached through the Subgraph behind the context's impl_
 * pointer.
 */
#include "tflite/kernels/xnnpack_util.h"

#include <mutex>

#include "tflite/core/subgraph.h"
#include "tflite/core/thread_pool.h"

namespace tflite {
namespace ops {
namespace builtin {

bool XnnpackAvailable() {
  static const bool available = xnn_initialize(nullptr) == xnn_status_success;
  return available;
}

pthreadpool_t GetThreadpool(TfLiteContext* context) {
  auto* graph = static_cast<Subgraph*>(context->impl_);
  if (graph == nullptr || graph->thread_pool() == nullptr) return nullptr;
  return graph->thread_pool()->pool();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
