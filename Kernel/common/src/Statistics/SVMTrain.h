#ifndef KERNEL_COMMON_SRC_STATISTICS_SVMTRAIN_H_
#define KERNEL_COMMON_SRC_STATISTICS_SVMTRAIN_H_

#include <cfloat>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Training of a two-class support-vector machine by sequential minimal
// optimisation: the parameters, and the whole training state, which can be
// stored and trained on later.

// Stored form: version header 1.00, then "smb", "tol", "eps", "cache matrix"
// and "max iterations".
class est_SVMTrainParam
    : public ebs_Stored<est_SVMTrainParam, est_SVM_TRAIN_PARAM_ID> {
 public:
  est_SVMTrainParam() {}
  explicit est_SVMTrainParam(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  float smbE = FLT_MAX;     // bound of every multiplier (soft margin)
  float tolE = 0.001f;      // optimality tolerance, snapping distance
  float epsE = 1e-6f;       // smallest relative change that is a step
  bool cacheMatrixE = false;  // precompute the kernel's upper triangle
  int32 maxIterationsE = -1;  // passes; -1 without limit

  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(pid());
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The training state over n vectors: labels y (+1 or -1), multipliers a, the
// error cache e_i = sum_j y_j a_j K(x_j, x_i) - y_i (threshold excluded),
// the indices of its largest and smallest entries, the partner search's
// seed, the optional kernel matrix (row i holds K(x_i, x_(i+j)), j = 0 ...
// n - 1 - i) and the threshold. Order of use: init, setClass, train (or
// trainStep), then est_SVM::create; setClass and train may be repeated for
// other labels.
//
// Stored form: version header 1.00, then "kernel ref", "train param",
// "vec arr", "cls arr", "alp arr", "err arr", "max err ind", "min err ind",
// "rnd seed", "kernel matrix" and "thr". A stored state whose parts disagree
// (array sizes, indices, kernel matrix shape, seed outside [0, 1], vectors
// without a kernel) or that holds values that are not finite numbers is
// refused.
class est_SVMTrainData
    : public ebs_Stored<est_SVMTrainData, est_SVM_TRAIN_DATA_ID> {
 public:
  est_SVMTrainData() {}
  explicit est_SVMTrainData(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  ebs_ObjectRef kernelRefE;
  est_SVMTrainParam paramE;
  ets_FloatVecArr vecArrE;
  ebs_IntArr clsArrE;
  ebs_FloatArr alpArrE;
  ebs_FloatArr errArrE;
  int32 maxErrIndE = 0;
  int32 minErrIndE = 0;
  float rndSeedE = 0.0f;
  ets_FloatVecArr kernelMatE;
  float thrE = 0.0f;

  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(pid());
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  // Starts a training over the vectors with a clone of the kernel.
  void init(const ets_FloatVecArr& vecArrA, const ets_ScalarRelation& kernelA,
            const est_SVMTrainParam& paramA);
  // Labels the vectors and resets the multipliers; a label count other than
  // the vector count throws ert_Error and changes nothing.
  void setClass(const ebs_IntArr& clsArrA);
  // Examines example i2; true when a joint step with a partner was made.
  bool smoUpdate(int32 i2A);
  // The joint step of a pair; true when the multipliers changed. Indices
  // outside the labels throw ert_RangeError.
  bool smoUpdate(int32 i1A, int32 i2A);
  // One pass; the fraction of examples that led to a step (0 without labels).
  float trainStep();
  // Passes until one changes nothing or the parameters' limit; the number
  // of passes as the parameters define it (0 at once without labels).
  int32 train();

  // The kernel held (null when none).
  const ets_ScalarRelation* kernel() const;

 private:
  float kernelValue(int32 aA, int32 bA) const;
  bool examine(int32 i2A);
  bool step(int32 i1A, int32 i2A);
  void checkIndex(int32 iA, const char* signatureA) const;
  void validate(esm_InStream& inA) const;
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_SVMTRAIN_H_
