/*
 * Checks the three kernels against hand-computed values, their stored text and binary forms, and
 * the errors they raise. Gaussian cases go through a helper that turns a wanted squared distance
 * into two one-element vectors, so table positions can be chosen directly. Exact comparison is
 * used where the arithmetic is exact or the result is fixed, and a tolerance where rounding or
 * interpolation comes in.
 */
#include "Kernel/common/src/Statistics/Kernels.h"

#include <cmath>
#include <limits>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ets_FloatVec kernelVec(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ets_FloatVec>(valuesA);
}

// The Gaussian kernel of (0) and (sqrt(d2)): squared distance d2.
float gaussAt(const est_GaussianKernel& kA, float d2A) {
  return kA.relation(kernelVec({0.0f}), kernelVec({std::sqrt(d2A)}));
}

class KernelsTest : public ::testing::Test {
 protected:
  void SetUp() override { est_init(); }
};

TEST_F(KernelsTest, GaussianTable) {
  est_GaussianKernel k;
  EXPECT_EQ(k.relation(kernelVec({1, 2}), kernelVec({1, 2})), 1.0f);
  EXPECT_EQ(k.relation(kernelVec({1, 2})), 1.0f);
  EXPECT_FLOAT_EQ(gaussAt(k, 0.125f), 0.882497f);
  EXPECT_FLOAT_EQ(gaussAt(k, 0.0625f), (1.0f + 0.882497f) / 2);
  // 9.8 * 8 = 78.4 falls in the last table interval, so the value lies between the last two
  // entries. From 10 on, the position is at least 80 and the result exactly 0.
  const float at98 = gaussAt(k, 9.8f);
  EXPECT_LT(at98, 5.82947e-05f);
  EXPECT_GT(at98, 5.14449e-05f);
  for (float d2 : {10.0f, 1e3f, 1e30f, std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(gaussAt(k, d2), 0.0f) << d2;
  }
  // Follows exp(-d2) to the table's interpolation error.
  for (float d2 = 0.0f; d2 < 9.8f; d2 += 0.37f) {
    // Linear interpolation of exp(-d2) with spacing 1/8 is off by at most about (1/8)^2 / 8 =
    // 0.00195, which is within the tolerance.
    EXPECT_NEAR(gaussAt(k, d2), std::exp(-d2), 2.5e-3f) << d2;
  }
  est_GaussianKernel wide(2.0f);
  est_GaussianKernel negative(-2.0f);
  for (float d : {0.1f, 0.7f, 3.0f}) {
    // Sigma 2 divides the squared distance by 4. Scaling by powers of two loses no precision, so
    // the results can be compared for equality.
    EXPECT_EQ(gaussAt(wide, 4 * d), gaussAt(k, d));
    EXPECT_EQ(gaussAt(negative, 4 * d), gaussAt(k, d));
  }
  // A not-a-number input gives not-a-number, never an index.
  EXPECT_TRUE(std::isnan(
      k.relation(kernelVec({std::nanf("")}), kernelVec({1.0f}))));
  // A sigma so small that its inverse square is infinite still gives 1 at
  // distance 0 and 0 beyond.
  est_GaussianKernel narrow(1e-30f);
  EXPECT_EQ(narrow.relation(kernelVec({1.0f}), kernelVec({1.0f})), 1.0f);
  EXPECT_EQ(narrow.relation(kernelVec({1.0f}), kernelVec({1.5f})), 0.0f);
}

TEST_F(KernelsTest, GaussianSigmaZeroRefused) {
  est_GaussianKernel k(3.0f);
  const std::string refusal =
      "ert_Error void est_GaussianKernel::sigma( float sigmaA ): sigmaA = 0 "
      "is not allowed";
  EXPECT_EQ(errorText([&] { k.sigma(0.0f); }), refusal);
  // A refused value leaves both sigma and its inverse square in place: 9 * 0.125 / 9 * 8 is still
  // table position 1.
  EXPECT_EQ(k.sigma(), 3.0f);
  EXPECT_FLOAT_EQ(gaussAt(k, 9.0f * 0.125f), 0.882497f);
  EXPECT_EQ(text(k),
            "est_GaussianKernel est_GaussianKernel version = 1.00\nsigma = 3\n");
  EXPECT_EQ(errorText([&] {
              readText<est_GaussianKernel>(
                  "est_GaussianKernel est_GaussianKernel version = 1.00\n"
                  "sigma = 0\n");
            }),
            refusal);
  EXPECT_EQ(roundTrip(k, esm_IO_BINARY).sigma(), 3.0f);
  EXPECT_FLOAT_EQ(gaussAt(roundTrip(k, esm_IO_ASCII), 9.0f * 0.125f), 0.882497f);
}

TEST_F(KernelsTest, FermiAndIdentity) {
  est_FermiKernel fermi;
  EXPECT_EQ(fermi.relation(kernelVec({1, 0}), kernelVec({0, 1})), 0.5f);
  // The one-vector form is the constant 1, not the logistic value of the vector with itself, which
  // the next check shows to be 1 / (1 + exp(-2)).
  EXPECT_EQ(fermi.relation(kernelVec({1, 1})), 1.0f);
  EXPECT_FLOAT_EQ(fermi.relation(kernelVec({1, 1}), kernelVec({1, 1})),
                  1.0f / (1.0f + std::exp(-2.0f)));
  fermi.thresholdE = 0.5f;
  fermi.factorE = 2.0f;
  // The product is 1, so the exponent is -(1 - 0.5) * 2 = -1.
  EXPECT_FLOAT_EQ(fermi.relation(kernelVec({1, 2}), kernelVec({1, 0})),
                  1.0f / (1.0f + std::exp(-1.0f)));
  EXPECT_EQ(text(fermi),
            "est_FermiKernel est_FermiKernel version = 1.00\n"
            "threshold = 0.5\nfactor =    2\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    est_FermiKernel back = roundTrip(fermi, kind);
    EXPECT_EQ(back.thresholdE, 0.5f);
    EXPECT_EQ(back.factorE, 2.0f);
  }

  est_IdentityKernel identity;
  EXPECT_TRUE(identity.linear());
  EXPECT_FALSE(fermi.linear());
  EXPECT_FALSE(est_GaussianKernel().linear());
  // 1 * 3 + 2 * 4 = 11; the third element of the longer vector plays no part.
  EXPECT_EQ(identity.relation(kernelVec({1, 2}), kernelVec({3, 4, 5})), 11.0f);
  EXPECT_EQ(identity.relation(kernelVec({1, 2})), 5.0f);
  EXPECT_EQ(text(identity),
            "est_IdentityKernel est_IdentityKernel version = 1.00\n");
  // This kernel has no parameters, so its stored form ends with the version header.
  EXPECT_EQ(text(identity, esm_IO_BINARY).size(), 6u + 4u);
}

TEST_F(KernelsTest, ShortSecondVectorsAndForeignObjects) {
  est_IdentityKernel identity;
  est_GaussianKernel gauss;
  est_FermiKernel fermi;
  const ets_ScalarRelation* kernels[] = {&identity, &gauss, &fermi};
  for (const ets_ScalarRelation* k : kernels) {
    EXPECT_EQ(errorText([&] {
                k->relation(kernelVec({1, 2}), kernelVec({1}));
              }),
              std::string("ert_RangeError float ") + k->pid().nameE +
                  "::relation( const ets_FloatVec& vec1A, const ets_FloatVec& "
                  "vec2A ) const: vec2A has 1 elements, fewer than the 2 of "
                  "vec1A");
    // Every pairing compares equal, even between different kernel classes, so equality says
    // nothing about which kernel is held.
    for (const ets_ScalarRelation* other : kernels) EXPECT_TRUE(*k == *other);
  }
  EXPECT_EQ(errorText([&] { gauss = static_cast<const ebs_Object&>(identity); }),
            "ert_Error ebs_Object& est_GaussianKernel::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'est_IdentityKernel&' into 'est_GaussianKernel&'");
  est_GaussianKernel wide(5.0f);
  // Assigning through the base class reaches the kernel's own assignment and must carry sigma
  // along.
  static_cast<ets_ScalarRelation&>(gauss) = wide;
  EXPECT_EQ(gauss.sigma(), 5.0f);
  EXPECT_EQ(est_GaussianKernel(static_cast<const ebs_Object&>(wide)).sigma(),
            5.0f);
  // The stored version 1.01 is above the supported 1.00, so the read is refused although the
  // fields themselves are well formed.
  EXPECT_NE(errorText([] {
              readText<est_FermiKernel>(
                  "est_FermiKernel est_FermiKernel version = 1.01\n"
                  "threshold = 0\nfactor = 1\n");
            }).find("newer"),
            std::string::npos);
}

}  // namespace
