/*
 * Tests the discriminant analysis on small cases worked by hand, against Eigen's generalized eigen
 * solver on random data, on input that must be refused, and through a write and read in both
 * stream forms. The classes helper turns nested number lists into the collection that analyze
 * expects. Directions are compared by absolute value, since an eigenvector's sign is arbitrary.
 */
#include "Kernel/common/src/Statistics/LDA.h"

#include <Eigen/Dense>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// One ets_FloatVecArr per class.
ebs_ObjectArr classes(std::vector<std::vector<std::vector<float>>> classesA) {
  // Lengths are taken from the lists as given, so a test can build empty classes and vectors of
  // unequal length on purpose.
  ebs_ObjectArr arr;
  for (const auto& c : classesA) {
    ets_FloatVecArr vecs;
    vecs.size(int32(c.size()), false);
    for (size_t h = 0; h < c.size(); ++h) {
      vecs[int32(h)].size(int32(c[h].size()), false);
      for (size_t i = 0; i < c[h].size(); ++i) vecs[int32(h)][int32(i)] = c[h][i];
    }
    arr.add(vecs);
  }
  return arr;
}

class LDATest : public ::testing::Test {
 protected:
  void SetUp() override { est_init(); }
};

TEST_F(LDATest, OneDimension) {
  est_LDA lda;
  // Class means 1 and 5, deviations of 1 throughout: within scatter 4 / 4 = 1, mean 3, between
  // scatter 0.5 * 4 + 0.5 * 4 = 4. The eigenvalue is their ratio, 4, and the direction has length
  // 1 because the within scatter is 1.
  EXPECT_TRUE(lda.analyze(classes({{{0}, {2}}, {{4}, {6}}})));
  EXPECT_EQ(kernel_testing::values(lda.sizeArrE), (std::vector<int32>{2, 2}));
  EXPECT_EQ(lda.avgArrE[0][0], 1.0f);
  EXPECT_EQ(lda.avgArrE[1][0], 5.0f);
  EXPECT_EQ(lda.swMatE[0][0], 1.0f);
  EXPECT_EQ(lda.avgE[0], 3.0f);
  EXPECT_EQ(lda.sbMatE[0][0], 4.0f);
  EXPECT_FLOAT_EQ(lda.eigenValueArrE[0], 4.0f);
  EXPECT_FLOAT_EQ(std::fabs(lda.eigenVectorMatE[0][0]), 1.0f);
  // The mean is that of the class means, each class counting once.
  lda.analyze(classes({{{0}}, {{4}, {6}, {8}}}));
  EXPECT_EQ(lda.avgE[0], 3.0f);
}

// Random classes: the directions solve Sb w = lambda Sw w as Eigen's
// generalized solver finds them, with w^T Sw w = 1.
TEST_F(LDATest, SolvesTheGeneralizedProblem) {
  // A fixed seed keeps the samples the same from run to run.
  std::mt19937 rng(23);
  std::normal_distribution<float> g;
  const int n = 3;
  std::vector<std::vector<std::vector<float>>> data(3);
  const float centre[3][3] = {{0, 0, 0}, {3, 1, -1}, {-1, 4, 2}};
  for (int c = 0; c < 3; ++c) {
    for (int h = 0; h < 25; ++h) {
      std::vector<float> v(n);
      // The spread grows with the dimension (1, 1.5, 2), so the within scatter is not close to a
      // multiple of the identity and the whitening has real work to do.
      for (int i = 0; i < n; ++i) v[i] = centre[c][i] + g(rng) * (1 + 0.5f * i);
      data[c].push_back(v);
    }
  }
  est_LDA lda;
  lda.analyze(classes(data));
  // The scatters come from the analysis itself, so this test checks the eigen solution and not how
  // the scatters were summed.
  Eigen::MatrixXd sb(n, n), sw(n, n);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      sb(a, b) = lda.sbMatE[a][b];
      sw(a, b) = lda.swMatE[a][b];
    }
  }
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ref(sb, sw);
  for (int k = 0; k < n; ++k) {
    // With n = 3, k = 0, 1, 2 pairs with Eigen's columns 2, 1, 0.
    const int r = n - 1 - k;  // Eigen ascends
    EXPECT_NEAR(lda.eigenValueArrE[k], ref.eigenvalues()(r), 1e-3 * (1 + ref.eigenvalues()(r)));
    Eigen::VectorXd w(n);
    for (int i = 0; i < n; ++i) w(i) = lda.eigenVectorMatE[k][i];
    EXPECT_NEAR(w.dot(sw * w), 1, 1e-3);
    // Three class means around their own mean span at most two dimensions, so the third eigenvalue
    // is zero up to rounding.
    if (k < 2) {  // the two non-zero values are distinct: same direction
      // Both vectors have unit length under sw, so this product reaches 1 in absolute value just
      // when they agree up to sign.
      EXPECT_NEAR(std::fabs(w.dot(sw * ref.eigenvectors().col(r))), 1, 1e-3);
    }
    if (k > 0) EXPECT_GE(lda.eigenValueArrE[k - 1], lda.eigenValueArrE[k]);
  }
}

TEST_F(LDATest, RefusesBadClassesWithFieldsUnchanged) {
  est_LDA lda;
  lda.analyze(classes({{{0}, {2}}, {{4}, {6}}}));
  EXPECT_EQ(errorText([&] { lda.analyze(ebs_ObjectArr()); }),
            "ert_Error bool est_LDA::analyze( const ebs_ObjectCollection& classArrA "
            "): classArrA is empty");
  // The second element is an integer array, which fails the cast to ets_FloatVecArr.
  ebs_ObjectArr mixed = classes({{{1}}});
  mixed.add(ebs_IntArr());
  // In the last case the deviations all lie along (1, 1): the within scatter has 1.25 in every
  // cell, with eigenvalues 2.5 and 0.
  for (const ebs_ObjectArr& bad :
       {mixed, classes({{{1}, {2}}, {}}), classes({{{1, 2}, {2}}}),
        classes({{{1, 1}, {2, 2}}, {{0, 0}, {3, 3}}})}) {  // singular within scatter
    EXPECT_EQ(errorText([&] { lda.analyze(bad); }).rfind("ert_RangeError", 0), 0u);
    // Mean 3 and two classes are the result of the first, valid analysis.
    EXPECT_EQ(lda.avgE[0], 3.0f);
    EXPECT_EQ(lda.sizeArrE.size(), 2);
  }
}

TEST_F(LDATest, StoredForm) {
  est_LDA lda, other;
  lda.analyze(classes({{{0, 1}, {2, 0}, {1, 3}}, {{4, 4}, {6, 5}, {5, 7}}}));
  EXPECT_TRUE(lda == other);  // no field is compared
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const est_LDA back = kernel_testing::roundTrip(lda, kind);
    EXPECT_TRUE(back.eigenValueArrE == lda.eigenValueArrE);
    EXPECT_TRUE(back.eigenVectorMatE == lda.eigenVectorMatE);
    EXPECT_TRUE(back.avgArrE == lda.avgArrE);
  }
  const std::string text = kernel_testing::text(lda);
  EXPECT_EQ(text.rfind("est_LDA est_LDA version = 1.00\nsize arr =        ebs_IntArr", 0), 0u);
  EXPECT_LT(text.find("eigen value arr = "), text.find("eigen vector mat = "));
}

}  // namespace
