#ifndef KERNEL_COMMON_SRC_CLUSTERING_CALLBACK_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CALLBACK_H_

// A unit of parallel work that can be cut into shares: callback(i, n)
// computes share i (from 0) of n. Not a kernel object.
class vcr_Callback {
 public:
  virtual ~vcr_Callback() {}
  virtual void callback(int shareA, int sharesA) = 0;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CALLBACK_H_
