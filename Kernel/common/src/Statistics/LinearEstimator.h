#ifndef KERNEL_COMMON_SRC_STATISTICS_LINEARESTIMATOR_H_
#define KERNEL_COMMON_SRC_STATISTICS_LINEARESTIMATOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// A fitted affine map x -> matrix (x - in offset) + out offset, with the
// rank of the fit and, after a truncated SVD fit, the relative singular
// values of the inputs. Stored form: "est_FloatLinEstResult version = 1.00",
// then the in and out offsets and the matrix (rank and singular values are
// not stored; reading leaves them).
class est_FloatLinEstResult
    : public ebs_Stored<est_FloatLinEstResult, est_FLOAT_LIN_EST_RESULT_ID> {
 public:
  ets_FloatVec inOffsetVecE;
  ets_FloatVec outOffsetVecE;
  ets_FloatMat matE;
  float rankE = 0;
  ets_FloatVec relSingularValuesE;

  est_FloatLinEstResult() {}
  // Offsets of pA and qA zeros, a zero matrix of qA rows and pA columns.
  est_FloatLinEstResult(int32 pA, int32 qA);
  est_FloatLinEstResult(const est_FloatLinEstResult& resultA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(resultA);
  }
  explicit est_FloatLinEstResult(const ebs_Object& objectA) { operator=(objectA); }
  ~est_FloatLinEstResult() override {}
  void rawInit() { rankE = 0; }

  est_FloatLinEstResult& operator=(const est_FloatLinEstResult& resultA);
  // Objects of other classes throw "... cannot assign class '<name>'".
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Offsets and matrix (not rank or singular values).
  bool operator==(const est_FloatLinEstResult& resultA) const;
  bool operator==(const ebs_Object& objectA) const override;
  using ebs_Object::operator!=;
  // Empties offsets, matrix and singular values; the rank stays.
  void free() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  // Reads into a copy, taken only when it is whole.
  esm_InStream& readData(esm_InStream& inA);
};

// Least-squares fits of paired float vectors. Every input vector must have
// the length of the first, every output vector that of the first output;
// other lengths, arrays of different sizes and empty arrays throw
// ert_RangeError before anything is computed. The caller's arrays are only
// read.
class est_LinearEstimator
    : public ebs_Stored<est_LinearEstimator, est_LINEAR_ESTIMATOR_ID> {
 public:
  est_LinearEstimator() {}
  ~est_LinearEstimator() override {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  est_LinearEstimator& operator=(const est_LinearEstimator&) { return *this; }
  void free() override {}

  // Centres both arrays in place; the means (already of the two dimensions)
  // receive the removed means.
  void zeroMean(ets_FloatVecArr& inA, ets_FloatVecArr& outA, ets_FloatVec& inMeanA,
                ets_FloatVec& outMeanA) const;
  // Normal equations, one solve per output component; *successA reports the
  // last solve, and the rows from a failed one on stay zero. A null flag is
  // allowed.
  est_FloatLinEstResult analyze(const ets_FloatVecArr& inA,
                                const ets_FloatVecArr& outA, bool removeMeanA,
                                bool* successA) const;
  // Truncated SVD: the singular values below thresholdA times the largest,
  // and all beyond maxRankA, are dropped. A given flag is set true.
  est_FloatLinEstResult analyzeSVD(const ets_FloatVecArr& inA,
                                   const ets_FloatVecArr& outA, bool removeMeanA,
                                   bool* successA, float thresholdA,
                                   int32 maxRankA) const;

  // "est_LinearEstimator version = 1.00".
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Checks the shapes and makes the result and the (centred) working copies.
  est_FloatLinEstResult start(const ets_FloatVecArr& inA, const ets_FloatVecArr& outA,
                              bool removeMeanA, ets_FloatVecArr& xA,
                              ets_FloatVecArr& yA) const;
};

typedef ebs_TypedPtr<est_FloatLinEstResult, est_FLOAT_LIN_EST_RESULT_ID, false>
    est_FloatLinEstResultPtr;
typedef ebs_TypedPtr<est_LinearEstimator, est_LINEAR_ESTIMATOR_ID, false>
    est_LinearEstimatorPtr;

#endif  // KERNEL_COMMON_SRC_STATISTICS_LINEARESTIMATOR_H_
