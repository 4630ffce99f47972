// Worker threads shared by the kernels of one graph.
#ifndef TFLITE_CORE_THREAD_POOL_H_
#define TFLITE_CORE_THREAD_POOL_H_

#include <cstddef>
#include <functional>

#include <pthreadpool.h>

namespace tflite {

class ThreadPool {
 public:
  // `num_threads` threads in all, the calling thread included.
  explicit ThreadPool(int num_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int num_threads() const { return num_threads_; }
  pthreadpool_t pool() const { return pool_; }

  // Runs fn(i) for every i in [0, n), spread over the threads; returns when
  // all calls returned.
  void ParallelFor(size_t n, const std::function<void(size_t)>& fn);

 private:
  int num_threads_;
  pthreadpool_t pool_;
};

}  // namespace tflite

#endif  // TFLITE_CORE_THREAD_POOL_H_
