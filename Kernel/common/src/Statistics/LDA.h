#ifndef KERNEL_COMMON_SRC_STATISTICS_LDA_H_
#define KERNEL_COMMON_SRC_STATISTICS_LDA_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Linear discriminant analysis of labelled float vectors, keeping every
// intermediate result: class sizes and means, the mean of the class means,
// the between- and within-class scatters, and the discriminant directions
// (row k belongs to eigenvalue k, eigenvalues descending, w^T Sw w = 1).
// Stored form: version header 1.00, then the seven fields with padded
// labels, the eigenvalues before the directions. Any two analyses compare
// equal.
class est_LDA : public ebs_Stored<est_LDA, est_LDA_ID> {
 public:
  ebs_IntArr sizeArrE;
  ets_FloatVec avgE;
  ets_FloatVecArr avgArrE;
  ets_FloatMat sbMatE;
  ets_FloatMat swMatE;
  ets_FloatMat eigenVectorMatE;
  ebs_FloatArr eigenValueArrE;

  est_LDA() {}
  est_LDA(const est_LDA& ldaA) : ert_RefCounter(), ebs_Stored() { operator=(ldaA); }
  explicit est_LDA(const ebs_Object& objectA) { operator=(objectA); }
  ~est_LDA() override {}
  void rawInit() {}

  using ebs_Stored::operator=;
  virtual est_LDA& operator=(const est_LDA& ldaA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(est_LDA_ID);
  }
  void free() override;

  // Replaces every field with the analysis of the classes, one
  // ets_FloatVecArr each; returns true. An empty collection, an element
  // that is no float-vector array, an empty class, vectors of different
  // lengths and a within-class scatter that is not positive definite throw
  // with the fields unchanged.
  bool analyze(const ebs_ObjectCollection& classArrA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_LDA_H_
