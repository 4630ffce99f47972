/*
 * Spreads an index loop over a pthreadpool by passing the caller's std::function by address as the
 * opaque context, which RunOne casts back.
 */
#include "tflite/core/thread_pool.h"

namespace tflite {
namespace {

void RunOne(void* context, size_t i) {
  (*static_cast<const std::function<void(size_t)>*>(context))(i);
}

}  // namespace

ThreadPool::ThreadPool(int num_threads)
    : num_threads_(num_threads < 1 ? 1 : num_threads),
      pool_(pthreadpool_create(static_cast<size_t>(num_threads_))) {}

ThreadPool::~ThreadPool() {
  if (pool_ != nullptr) pthreadpool_destroy(pool_);
}

void ThreadPool::ParallelFor(size_t n, const std::function<void(size_t)>& fn) {
  // When creation left pool_ null, the calls run in index order on the calling thread.
  if (pool_ == nullptr || n <= 1) {
    for (size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  pthreadpool_parallelize_1d(pool_, &RunOne,
                             const_cast<std::function<void(size_t)>*>(&fn), n,
                             0);
}

}  // namespace tflite
