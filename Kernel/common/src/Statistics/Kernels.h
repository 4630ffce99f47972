#ifndef KERNEL_COMMON_SRC_STATISTICS_KERNELS_H_
#define KERNEL_COMMON_SRC_STATISTICS_KERNELS_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Kernels of the support-vector machine: scalar relations of two float
// vectors. Sums run over the first vector; a second vector shorter than the
// first throws ert_RangeError. Every kernel compares equal to any scalar
// relation (parameters are not compared). Stored form: version header 1.00,
// then the parameters.
template <class Self, uint32 IdA>
class est_KernelT : public ebs_Stored<Self, IdA, ets_ScalarRelation> {
 public:
  using ebs_Stored<Self, IdA, ets_ScalarRelation>::operator=;
  ets_ScalarRelation& operator=(const ets_ScalarRelation& relationA) override {
    this->operator=(static_cast<const ebs_Object&>(relationA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  // Reads into a copy and takes it only when it is whole and valid.
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // Refuses a second vector shorter than the first.
  void checkSizes(const ets_FloatVec& aA, const ets_FloatVec& bA) const;
};

// The scalar product: linear, so a machine folds its vectors into one.
class est_IdentityKernel
    : public est_KernelT<est_IdentityKernel, est_IDENTITY_KERNEL_ID> {
 public:
  using est_KernelT::operator=;
  est_IdentityKernel() {}
  explicit est_IdentityKernel(const ebs_Object& objectA) { operator=(objectA); }
  bool linear() const override { return true; }
  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  float relation(const ets_FloatVec& vA) const override { return vA * vA; }
  esm_OutStream& writeFields(esm_OutStream& outA) const { return outA; }
  esm_InStream& readFields(esm_InStream& inA) { return inA; }
};

// exp(-|a - b|^2 / sigma^2), interpolated in a table of 80 steps of 1/8 of
// the scaled squared distance, exactly 0 beyond the table.
class est_GaussianKernel
    : public est_KernelT<est_GaussianKernel, est_GAUSSIAN_KERNEL_ID> {
 public:
  using est_KernelT::operator=;
  est_GaussianKernel() {}
  explicit est_GaussianKernel(const ebs_Object& objectA) { operator=(objectA); }
  explicit est_GaussianKernel(float sigmaA) { sigma(sigmaA); }

  float sigma() const { return sigmaE; }
  // Sets sigma and its inverse square; 0 throws ert_Error and keeps sigma.
  void sigma(float sigmaA);
  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  float relation(const ets_FloatVec&) const override { return 1.0f; }
  esm_OutStream& writeFields(esm_OutStream& outA) const;
  // A stored sigma of 0 is refused as the setter refuses it.
  esm_InStream& readFields(esm_InStream& inA);

 private:
  float sigmaE = 1.0f;
  float invSquareE = 1.0f;
};

// 1 / (1 + exp(-(a . b - threshold) * factor)).
class est_FermiKernel
    : public est_KernelT<est_FermiKernel, est_FERMI_KERNEL_ID> {
 public:
  using est_KernelT::operator=;
  est_FermiKernel() {}
  explicit est_FermiKernel(const ebs_Object& objectA) { operator=(objectA); }
  float thresholdE = 0.0f;
  float factorE = 1.0f;

  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  float relation(const ets_FloatVec&) const override { return 1.0f; }
  esm_OutStream& writeFields(esm_OutStream& outA) const;
  esm_InStream& readFields(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_KERNELS_H_
