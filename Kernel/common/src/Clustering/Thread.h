#ifndef KERNEL_COMMON_SRC_CLUSTERING_THREAD_H_
#define KERNEL_COMMON_SRC_CLUSTERING_THREAD_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"

class vcr_Callback;

// A worker of a thread pool. The kernel runs without threads: a worker
// never starts, and starting, signalling, waiting for or closing it does
// nothing. Any thread equals any other.
//
// Stored form (vcr_Thread version = 1.00): a keyed block "{", "id =",
// "pool size =", "}" (keys in any order, the last wins); binary the two
// int32.
class vcr_Thread : public ebs_Stored<vcr_Thread, vcr_THREAD_ID> {
 public:
  static const int32 kVersion = 100;

  vcr_Thread() {}
  vcr_Thread(const vcr_Thread& threadA) : ert_RefCounter(), ebs_Stored() {
    operator=(threadA);
  }
  explicit vcr_Thread(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_Thread() override {}

  // The worker's body: nothing to do without threads.
  virtual void main() {}
  virtual vcr_Thread& operator=(const vcr_Thread& threadA) {
    idE = threadA.idE;
    poolSizeE = threadA.poolSizeE;
    return *this;
  }
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_THREAD_ID);
  }
  void free() override {}

  int32 id() const { return idE; }
  void id(int32 idA) { idE = idA; }
  int32 poolSize() const { return poolSizeE; }
  void poolSize(int32 sizeA) { poolSizeE = sizeA; }
  void triggerCallback(vcr_Callback&) {}
  void waitCallback() {}
  void closeWorker() {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 idE = 0;
  int32 poolSizeE = 0;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_THREAD_H_
