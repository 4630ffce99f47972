#ifndef KERNEL_COMMON_SRC_STATISTICS_PCA_H_
#define KERNEL_COMMON_SRC_STATISTICS_PCA_H_

#include "Kernel/common/src/Basic/EnumText.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Principal component analysis of a set of float vectors. The analysis and
// its results are counted objects, not kernel objects: their stored forms
// carry neither class id nor version.

// The kind of a PCA result; stored by name ("FloatPCAResult").
enum est_PCAResultType : int32 { est_FLOAT_PCA_RESULT = 1 };
EBS_DECLARE_ENUM_TEXT(est_PCAResultType, est_string);

// The abstract result: its data accessors throw ert_NotImplementedError.
// Stored form: text the type's name and a newline; binary int16 0 and the
// type as int16.
class est_PCAResult : public ert_RefCounter {
 public:
  ~est_PCAResult() override {}
  virtual est_PCAResult& operator=(const est_PCAResult&) { return *this; }
  virtual bool operator==(const est_PCAResult&) const { return true; }
  // The eigenvector matrix and the eigenvalue array.
  virtual operator const ets_FloatMat&() const;
  virtual operator ets_FloatMat&();
  virtual operator const ebs_FloatArr&() const;
  virtual operator ebs_FloatArr&();
  virtual const ebs_ClassId& pid() const;
  virtual est_PCAResultType type() const = 0;
  virtual void meanVec(const ets_FloatVec& vA);
  virtual void covarianceMat(const ets_FloatMat& mA);
  virtual void eigenVectorMat(const ets_FloatMat& mA);
  virtual void eigenValueArr(const ebs_FloatArr& arrA);
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Frees the result, then checks the header.
  virtual esm_InStream& read(esm_InStream& inA);
  virtual void free() {}
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

 protected:
  est_PCAResult() {}
  est_PCAResult(const est_PCAResult&) : ert_RefCounter() {}

 private:
  [[noreturn]] void noFloatData(const char* signatureA) const;
};

// The float-valued result: mean, covariance, eigenvectors (one per row) and
// eigenvalues (descending).
class est_FloatPCAResult : public est_PCAResult {
 public:
  ets_FloatVec meanVecE;
  ets_FloatMat covarianceMatE;
  ets_FloatMat eigenVectorMatE;
  ebs_FloatArr eigenValueArrE;

  est_FloatPCAResult() {}
  est_FloatPCAResult(const est_FloatPCAResult& rA);
  est_FloatPCAResult& operator=(const est_FloatPCAResult& rA);
  // Copies a result of the same type only.
  est_PCAResult& operator=(const est_PCAResult& rA) override;
  bool operator==(const est_FloatPCAResult& rA) const;
  bool operator==(const est_PCAResult& rA) const override;
  operator const ets_FloatMat&() const override { return eigenVectorMatE; }
  operator ets_FloatMat&() override { return eigenVectorMatE; }
  operator const ebs_FloatArr&() const override { return eigenValueArrE; }
  operator ebs_FloatArr&() override { return eigenValueArrE; }
  const ebs_ClassId& pid() const override;
  est_PCAResultType type() const override { return est_FLOAT_PCA_RESULT; }
  void meanVec(const ets_FloatVec& vA) override { meanVecE = vA; }
  void covarianceMat(const ets_FloatMat& mA) override { covarianceMatE = mA; }
  void eigenVectorMat(const ets_FloatMat& mA) override { eigenVectorMatE = mA; }
  void eigenValueArr(const ebs_FloatArr& arrA) override { eigenValueArrE = arrA; }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;
  using est_PCAResult::read;
  using est_PCAResult::write;
};

class est_PCAResultPtr : public ert_TmplPtr<est_PCAResult> {
 public:
  using ert_TmplPtr::ert_TmplPtr;
  // A new result of the type (est_FLOAT_PCA_RESULT only; any other throws
  // the type's "undefined jet type" and keeps what the pointer held).
  est_PCAResult& create(est_PCAResultType typeA);
  // Results are not loaded by type: ert_NotImplementedError.
  [[noreturn]] void load(esm_InStream& inA);
  [[noreturn]] void load(const char* fileA);
};

class est_PCA : public ert_RefCounter {
 public:
  est_PCA();
  // Starts with a fresh result of its own; nothing is copied.
  est_PCA(const est_PCA&);
  ~est_PCA() override {}
  est_PCA& operator=(const est_PCA&) { return *this; }
  bool operator==(const est_PCA&) const { return true; }

  virtual const ebs_ClassId& pid() const;
  // Text: nothing; binary: int16 0 and int16 0.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
  void free();

  // Replaces the current result by the analysis of the vectors: mean (zeros
  // with zeroMeanA), covariance and its eigen decomposition, eigenvectors as
  // rows by descending eigenvalue. Fewer than 2 vectors throw ert_Error; a
  // vector shorter than the first throws ert_RangeError.
  est_PCAResult& analyze(const ets_FloatVecArr& vecArrA, bool zeroMeanA) const;
  // The mean of the vectors into the current result.
  void mean(const ets_FloatVecArr& vecArrA) const;
  // The covariance around the current result's mean into the current result.
  void covarianceMatrix(const ets_FloatVecArr& vecArrA) const;
  const est_PCAResult& result() const { return *resultE; }

 private:
  mutable est_PCAResultPtr resultE;
};

class est_PCAPtr : public ert_TmplPtr<est_PCA> {
 public:
  using ert_TmplPtr::ert_TmplPtr;
  // A new analysis read from the stream (held once the read succeeded).
  est_PCA& load(esm_InStream& inA) { return readFresh(inA); }
  est_PCA& load(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_PCA_H_
