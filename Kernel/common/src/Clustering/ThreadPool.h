#ifndef KERNEL_COMMON_SRC_CLUSTERING_THREADPOOL_H_
#define KERNEL_COMMON_SRC_CLUSTERING_THREADPOOL_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/Callback.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/Thread.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

// Hands the shares of a callback to its workers. The kernel runs without
// threads, so run computes the callback as share 0 of 1 on the caller's
// thread whatever the thread count: threaded and plain forms of every
// operation give the same results. The worker array stays empty; copies
// are empty pools; any pool equals any other.
//
// Stored form (vcr_ThreadPool version = 1.00): text an empty keyed block
// ("{" and "}"), binary nothing more; the workers are never stored.
class vcr_ThreadPool : public ebs_Stored<vcr_ThreadPool, vcr_THREAD_POOL_ID> {
 public:
  static const int32 kVersion = 100;

  vcr_ThreadPool() {}
  vcr_ThreadPool(const vcr_ThreadPool&) : ert_RefCounter(), ebs_Stored() {}
  explicit vcr_ThreadPool(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_ThreadPool() override {}

  virtual vcr_ThreadPool& operator=(const vcr_ThreadPool&) { return *this; }
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_THREAD_POOL_ID);
  }
  void free() override { threadsE.size(0, false); }

  // callbackA.callback(0, 1) once; exceptions pass through.
  void run(vcr_Callback& callbackA, int threadsA);
  int32 threads() const { return threadsE.size(); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  ert_TmplArr<vcr_Thread> threadsE;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_THREADPOOL_H_
