/*
 * Tests the independent component analysis on synthetic data whose right answer is known or can be
 * computed with Eigen. The fixture replaces the clock that seeds the random starts, and the data
 * generators use fixed seeds, so a run can be repeated exactly. Whitening is compared with a
 * reference eigendecomposition, separation with the mixing matrix the samples were made from, and
 * the random subspace with the rows of the full whitening. The remaining tests pin the stored
 * text, the refusals and what a refused call leaves unchanged.
 */
#include "Kernel/common/src/Statistics/ICA.h"

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A constant clock gives every analyze call the same seed, so two calls on equal data begin with
// the same random start.
int32 fixedClock() { return 12345; }

class ICATest : public ::testing::Test {
 protected:
  void SetUp() override {
    est_init();
    est_ICA::clockG = fixedClock;
  }
  void TearDown() override { est_ICA::clockG = savedClock; }
  // Initialised when the fixture is constructed, which is before SetUp replaces the clock, so it
  // holds the value TearDown has to put back.
  int32 (*savedClock)() = est_ICA::clockG;

  // n samples of A s: s0 uniform, s1 Laplace, unit variance each.
  static ets_FloatVecArr mixture(int nA, const Eigen::Matrix2f& aA) {
    std::mt19937 rng(5);
    // A uniform variable on an interval of width w has variance w * w / 12; here w is 2 * sqrt(3),
    // which gives 12 / 12 = 1.
    std::uniform_real_distribution<float> uniform(-std::sqrt(3.0f), std::sqrt(3.0f));
    // An exponential with rate r and a random sign is Laplace distributed with variance 2 / (r *
    // r); the rate sqrt(2) makes that 1.
    std::exponential_distribution<float> expo(std::sqrt(2.0f));
    std::bernoulli_distribution sign;
    ets_FloatVecArr data;
    data.size(nA, false);
    for (int t = 0; t < nA; ++t) {
      Eigen::Vector2f s(uniform(rng), (sign(rng) ? 1 : -1) * expo(rng));
      Eigen::Vector2f x = aA * s;
      data[t].size(2, false);
      data[t][0] = x(0);
      data[t][1] = x(1);
    }
    return data;
  }
  static ets_FloatVecArr gaussian(int nA, int dA, unsigned seedA) {
    std::mt19937 rng(seedA);
    std::normal_distribution<float> g;
    ets_FloatVecArr data;
    data.size(nA, false);
    for (int t = 0; t < nA; ++t) {
      data[t].size(dA, false);
      // Component i has standard deviation d - i, and component 1 gets an extra unit of noise. For
      // d = 3 the variances are about 9, 4 + 1 = 5 and 1, far enough apart that their order is not
      // in doubt.
      for (int i = 0; i < dA; ++i) data[t][i] = g(rng) * float(dA - i) + (i == 1 ? g(rng) : 0);
    }
    return data;
  }
  static Eigen::MatrixXd toEigen(const ets_FloatMat& mA) {
    Eigen::MatrixXd m(mA.height(), mA.width());
    for (int i = 0; i < mA.height(); ++i) {
      for (int j = 0; j < mA.width(); ++j) m(i, j) = mA[i][j];
    }
    return m;
  }
  // The sample covariance with divisor n - 1, one sample per row of x; needs at least two vectors,
  // all as long as the first.
  static Eigen::MatrixXd covariance(const ets_FloatVecArr& dataA) {
    const int n = dataA.size(), d = dataA[0].size();
    Eigen::MatrixXd x(n, d);
    for (int t = 0; t < n; ++t) {
      for (int i = 0; i < d; ++i) x(t, i) = dataA[t][i];
    }
    x.rowwise() -= x.colwise().mean();
    return x.transpose() * x / (n - 1);
  }
  // 0 for a scaled permutation, growing with the cross-talk.
  static double amari(const Eigen::MatrixXd& pA) {
    // Only magnitudes count, since the sign of a separated source is arbitrary. The matrix 1, 0.5
    // / 0.5, 1 gives 0.5 for each row and column, a sum of 2, and 2 / (2 * 2 * 1) = 0.5. At least
    // two rows are needed, or the divisor is zero.
    const Eigen::MatrixXd p = pA.cwiseAbs();
    const int m = int(p.rows());
    double sum = 0;
    for (int i = 0; i < m; ++i) sum += p.row(i).sum() / p.row(i).maxCoeff() - 1;
    for (int j = 0; j < m; ++j) sum += p.col(j).sum() / p.col(j).maxCoeff() - 1;
    return sum / (2.0 * m * (m - 1));
  }
};

TEST_F(ICATest, ParametersAreTheStoredForm) {
  est_ICA ica;
  EXPECT_EQ(kernel_testing::text(ica),
            "est_ICA 1.00\n"
            "number of basis retained = -1\n"
            "number of ICA =            -1\n"
            "method =                   1\n"
            "maximum number of iterations per try = 500\n"
            "maximum number of tries =  5\n"
            "epsilon =\t\t\t\t\t0.0001\n");
  ica.numBasisE = 3;
  ica.methodE = 2;
  // 0.25 is exact in binary, so the ASCII form can be compared for equality as well.
  ica.epsilonE = 0.25f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const est_ICA back = kernel_testing::roundTrip(ica, kind);
    EXPECT_EQ(back.numBasisE, 3);
    EXPECT_EQ(back.methodE, 2);
    EXPECT_EQ(back.epsilonE, 0.25f);
  }
  ebs_ObjectPtr made;
  // Creation by class id must yield an est_ICA, which is how a stored object is matched to its
  // type.
  made.create(ebs_classOf<0xC00Du>());
  EXPECT_NE(dynamic_cast<est_ICA*>(made.ptr()), nullptr);
}

TEST_F(ICATest, WhiteningKeepsTheLargestVariances) {
  const ets_FloatVecArr data = gaussian(400, 3, 7);
  const Eigen::MatrixXd c = covariance(data);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> ref(c);
  est_ICA ica;
  ica.numBasisE = 2;
  // A value no run would produce, so that an unwanted write to the outputs shows.
  int32 iterations = -7;
  float convergence = -7;
  ica.analyze(data, iterations, convergence, false);
  EXPECT_EQ(iterations, -7);  // untouched without the iteration
  const Eigen::MatrixXd w = toEigen(ica.whiteningMat());
  ASSERT_EQ(w.rows(), 2);
  // The defining property of whitening: W C W^T is the identity on the kept components.
  EXPECT_LT((w * c * w.transpose() - Eigen::MatrixXd::Identity(2, 2)).norm(), 1e-3);
  // Eigen sorts eigenvalues in ascending order while variances() starts with the largest, so index
  // 0 here pairs with index 2 there.
  EXPECT_NEAR(ica.variances()[0], ref.eigenvalues()(2), 1e-3 * ref.eigenvalues()(2));
  EXPECT_NEAR(ica.variances()[1], ref.eigenvalues()(1), 1e-3 * ref.eigenvalues()(2));
  EXPECT_TRUE(ica.icaBasis() == ica.whiteningMat());
  // One kept row: the direction of the largest variance.
  ica.numBasisE = 1;
  ica.analyze(data, iterations, convergence, false);
  Eigen::VectorXd row = toEigen(ica.whiteningMat()).row(0).transpose();
  // Whitening scales the row and an eigenvector has no fixed sign, so only the direction is
  // compared: the normalised dot product must be 1 or -1.
  EXPECT_NEAR(std::fabs(row.normalized().dot(ref.eigenvectors().col(2))), 1, 1e-3);
}

TEST_F(ICATest, EachContrastSeparatesUniformAndLaplaceSources) {
  Eigen::Matrix2f a;
  a << 1.0f, 0.6f, 0.4f, 1.2f;
  const ets_FloatVecArr data = mixture(3000, a);
  for (int32 method : {0, 1, 2}) {
    est_ICA ica;
    ica.methodE = method;
    int32 iterations = -1;
    float convergence = -1;
    kernel_testing::WarningCollector warnings;
    ica.analyze(data, iterations, convergence, true);
    EXPECT_TRUE(warnings.texts.empty()) << method;
    EXPECT_GT(iterations, 0);
    EXPECT_LT(convergence, ica.epsilonE);
    // If the basis undoes the mixing, basis times A is a permutation with scaled entries, because
    // order, sign and scale of the sources cannot be recovered from the data.
    const Eigen::MatrixXd p = toEigen(ica.icaBasis()) * a.cast<double>();
    EXPECT_LT(amari(p), 0.1) << method << "\n" << p;
  }
}

TEST_F(ICATest, TriesContinueOneRandomSequence) {
  const ets_FloatVecArr data = mixture(200, Eigen::Matrix2f::Identity());
  est_ICA ica;
  ica.maxIterationsE = 1;  // no try can converge in one step
  int32 iterations = 0;
  float convergence = 0;
  ica.maxTriesE = 1;
  kernel_testing::WarningCollector warnings;
  ica.analyze(data, iterations, convergence, true);
  const ets_FloatMat oneTry = ica.separatingMat();
  ica.maxTriesE = 2;
  ica.analyze(data, iterations, convergence, true);
  // With the clock fixed, the first try is the same in both calls. A second try that restarted the
  // sequence would end in the same matrix as the single try.
  EXPECT_FALSE(ica.separatingMat() == oneTry);
  EXPECT_EQ(warnings.texts.back(),
            "est_ICA::analyze:no convergence, ICA basis set to whiten matrix\n");
  EXPECT_TRUE(ica.icaBasis() == ica.whiteningMat());
}

TEST_F(ICATest, RandomSubSpaceDrawsDistinctRows) {
  const ets_FloatVecArr data = gaussian(300, 5, 11);
  est_ICA ica;
  int32 iterations = 0;
  float convergence = 0, seed = 0.3f;
  // The default asks for all five rows, of which only three can be drawn.
  EXPECT_EQ(errorText([&] {
              ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
            }).rfind("ert_RangeError", 0),
            0u);
  EXPECT_FALSE(ica.whitened());
  // The refusal must come before the first draw, as each draw advances the seed.
  EXPECT_EQ(seed, 0.3f);
  ica.numBasisE = 3;
  ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
  const ets_FloatMat& all = ica.whiteningMat();
  ASSERT_EQ(all.height(), 5);
  std::vector<int> rows;
  for (int32 i = 0; i < 3; ++i) {
    for (int32 r = 0; r < 5; ++r) {
      // A drawn row is expected to equal its source row exactly, so its index can be found by
      // comparison.
      if (ica.icaBasis()[i] == all[r]) rows.push_back(r);
    }
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_NE(rows[0], rows[2]);
  EXPECT_NE(rows[1], rows[2]);
  for (int r : rows) EXPECT_LE(r, 3);
  // After an analyze that kept three rows, all five are whitened again.
  ica.analyze(data, iterations, convergence, false);
  // The preceding analyze left only three whitened rows, too few to draw from five, so the full
  // whitening has to be made anew.
  ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
  EXPECT_EQ(ica.whiteningMat().height(), 5);
}

// The draws reach rows 0 .. d - 3 only: a request for d - 1 rows used to
// draw forever. Run where a hang ends in a failure rather than a stuck suite.
TEST_F(ICATest, RandomSubSpaceRefusesWhatCannotBeDrawn) {
  base::testing::ExpectInFreshProcess([this] {
    // An endless draw loop is ended by SIGALRM after 30 seconds.
    alarm(30);
    est_init();
    est_ICA::clockG = fixedClock;
    for (int32 d : {3, 4, 6, 9}) {
      SCOPED_TRACE(d);
      const ets_FloatVecArr data = gaussian(200, d, 3);
      est_ICA ica;
      int32 iterations = 0;
      float convergence = 0, seed = 0.6f;
      // One more than the d - 2 rows that can be drawn: for d = 3 two are asked for and one is
      // available.
      ica.numBasisE = d - 1;
      EXPECT_EQ(errorText([&] {
                  ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
                }),
                "ert_RangeError void est_ICA::analyzeRandomSubSpace( const "
                "ets_FloatVecArr& dataA, int& iterationsA, float& convergenceA, "
                "float& seedA, bool runIcaA ) const:\n" +
                    std::to_string(d - 1) + " rows cannot be drawn from " +
                    std::to_string(d - 2));
      EXPECT_EQ(seed, 0.6f);
      // Every row that can be drawn is drawn, each once.
      ica.numBasisE = d - 2;
      ica.analyzeRandomSubSpace(data, iterations, convergence, seed, false);
      // Counts how often each whitened row turns up in the basis; for d = 4 the result must be 1,
      // 1, 0, 0.
      std::vector<int> hits(d, 0);
      for (int32 i = 0; i < d - 2; ++i) {
        for (int32 r = 0; r < d; ++r) {
          if (ica.icaBasis()[i] == ica.whiteningMat()[r]) ++hits[r];
        }
      }
      for (int32 r = 0; r < d; ++r) EXPECT_EQ(hits[r], r < d - 2 ? 1 : 0) << r;
    }
  });
}

TEST_F(ICATest, Refusals) {
  est_ICA ica;
  int32 iterations = 0;
  float convergence = 0;
  ets_FloatVecArr one = gaussian(1, 2, 3);
  EXPECT_EQ(errorText([&] { ica.analyze(one, iterations, convergence, true); })
                .rfind("ert_RangeError", 0),
            0u);
  ets_FloatVecArr flat = gaussian(50, 2, 3);
  for (int32 t = 0; t < flat.size(); ++t) flat[t][1] = 4;  // no variance in y
  EXPECT_EQ(errorText([&] { ica.analyze(flat, iterations, convergence, false); })
                .rfind("ert_RangeError", 0),
            0u);
  // The refusal must leave no half-made whitening behind.
  EXPECT_FALSE(ica.whitened());
  ica.numBasisE = 1;
  ica.analyze(flat, iterations, convergence, false);  // the zero variance not kept
  EXPECT_TRUE(ica.whitened());
  // Two independent components cannot come from the single whitened component kept.
  ica.numIcaE = 2;
  EXPECT_EQ(errorText([&] { ica.analyze(flat, iterations, convergence, true); })
                .rfind("ert_RangeError", 0),
            0u);
  // Back to as many as are kept, so that the unknown method is the only reason left to refuse.
  ica.numIcaE = -1;
  ica.methodE = 7;
  EXPECT_EQ(errorText([&] { ica.analyze(gaussian(50, 2, 1), iterations, convergence, true); }),
            "ert_Error void est_ICA::fixedPointICA() const:\nunknown contrast function "
            "specificed");
  // Assignment through ebs_Object checks the class at run time, and the text must name both
  // classes.
  EXPECT_EQ(errorText([&] { ica = ets_FloatMat(); }),
            "ert_Error ebs_Object& est_ICA::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_FloatMat&' into 'est_ICA&'");
}

}  // namespace
