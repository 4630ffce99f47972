#ifndef KERNEL_COMMON_SRC_STATISTICS_SVM_H_
#define KERNEL_COMMON_SRC_STATISTICS_SVM_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Statistics/SVMTrain.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// A trained two-class support-vector machine: activity(x) = sum_i cff_i
// K(x, v_i) - thr, with the plain scalar product when no kernel is held. A
// machine made with a linear kernel holds one weight vector with
// coefficient 1.0.
//
// Stored form: version header 1.00, then "vec arr", "cff arr", "thr" and
// "kernel ref"; vector and coefficient counts must agree and the kernel must
// be a scalar relation.
class est_SVM : public ebs_Stored<est_SVM, est_SVM_ID, ets_ScalarMap> {
 public:
  est_SVM() {}
  explicit est_SVM(const ebs_Object& objectA) { operator=(objectA); }
  ets_FloatVecArr vecArrE;
  ebs_FloatArr cffArrE;
  float thrE = 0.0f;
  ebs_ObjectRef kernelRefE;

  using ebs_Stored::operator=;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(pid());
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  // A query of another length than the machine's vectors throws
  // ert_RangeError.
  float activity(const ets_FloatVec& vecA) const;
  float map(const ets_FloatVec& vecA) const override { return activity(vecA); }
  // The share of vectors with label * activity <= 0 (NaN for none).
  float test(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const;
  // The smallest label * activity (the largest float for none).
  float margin(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const;
  // The machine of a trained state; a state without vectors gives a machine
  // without vectors.
  void create(const est_SVMTrainData& dataA);
  // Trains a state over the vectors and labels and makes the machine of it.
  void create(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
              const ets_ScalarRelation& kernelA,
              const est_SVMTrainParam& paramA);

 private:
  void checkLabels(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
                   const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_SVM_H_
