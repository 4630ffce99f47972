/*
 * Tests both least-squares fits on cases small enough to work by hand, on shapes that must be
 * refused, and against LAPACK's dgelss on random data. The last test covers the exact stored text,
 * what a read restores and what it leaves out, and the errors for assignments between unlike
 * classes. A single estimator in the fixture serves both fits, which works because it carries no
 * state from one call to the next.
 */
#include "Kernel/common/src/Statistics/LinearEstimator.h"

#include <Eigen/Dense>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Statistics/testing/Lapack.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The vectors may differ in length, which the shape tests rely on.
ets_FloatVecArr vecs(std::vector<std::vector<float>> valuesA) {
  ets_FloatVecArr arr;
  arr.size(int32(valuesA.size()), false);
  for (size_t h = 0; h < valuesA.size(); ++h) {
    arr[int32(h)].size(int32(valuesA[h].size()), false);
    for (size_t i = 0; i < valuesA[h].size(); ++i) arr[int32(h)][int32(i)] = valuesA[h][i];
  }
  return arr;
}

class LinearEstimatorTest : public ::testing::Test {
 protected:
  void SetUp() override { est_init(); }
  est_LinearEstimator estimator;
};

TEST_F(LinearEstimatorTest, OneSample) {
  bool ok = false;
  // One sample 2 -> 6 gives the equation 4 w = 12, so w = 3.
  est_FloatLinEstResult r = estimator.analyze(vecs({{2}}), vecs({{6}}), false, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.matE[0][0], 3.0f);
  EXPECT_EQ(r.rankE, 1.0f);
  EXPECT_EQ(r.inOffsetVecE[0], 0.0f);
  // Centred, the one sample is zero: the solve fails and the matrix stays 0.
  r = estimator.analyze(vecs({{2}}), vecs({{6}}), true, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.matE[0][0], 0.0f);
  // The offsets are set before the solve, so they hold the means even though the solve failed.
  EXPECT_EQ(r.inOffsetVecE[0], 2.0f);
  EXPECT_EQ(r.outOffsetVecE[0], 6.0f);
  // No rank at all: nothing kept, the relative values still filled.
  ok = false;
  // The inputs have singular values 2 and 1, hence the relative values 1 and 0.5. The threshold of
  // 0 would keep both, but a maximum rank of 0 drops them, and the matrix comes out as zero.
  r = estimator.analyzeSVD(vecs({{1, 0}, {0, 2}}), vecs({{1}, {1}}), false, &ok, 0, 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.rankE, 0.0f);
  EXPECT_EQ(r.matE[0][0], 0.0f);
  EXPECT_EQ(r.matE[0][1], 0.0f);
  EXPECT_EQ(kernel_testing::values(r.relSingularValuesE), (std::vector<float>{1, 0.5f}));
}

TEST_F(LinearEstimatorTest, ShapeErrors) {
  bool ok = false;
  // Both fits share their shape checks, so the analyzeSVD error below is expected to start with
  // the same signature as the one from analyze.
  const std::string prefix =
      "ert_RangeError est_LinearEstimator::analyze( const ets_FloatVecArr& "
      "inVecArrA, const ets_FloatVecArr& outVecArrA, bool ): ";
  EXPECT_EQ(errorText([&] {
              estimator.analyze(vecs({{1}, {2}, {3}}), vecs({{1}, {2}}), false, &ok);
            }),
            prefix + "input and output vector arrays have different size ( 3 != 2 )");
  // Two empty arrays pass the comparison of sizes, 0 against 0, and are caught by the check that
  // follows it.
  EXPECT_EQ(errorText([&] {
              estimator.analyzeSVD(ets_FloatVecArr(), ets_FloatVecArr(), false, &ok, 0, 1);
            }),
            prefix + "cannot estimate mapping with 0 examples");
  // Here the second input vector is shorter than the first; finding the error class at position 0
  // is enough, so the rest of the message is left open.
  EXPECT_EQ(errorText([&] {
              estimator.analyze(vecs({{1, 2}, {3}}), vecs({{1}, {2}}), false, &ok);
            }).rfind("ert_RangeError", 0),
            0u);
  // The second output vector is longer than the first. Centring is requested, but the lengths are
  // checked before any mean is taken.
  EXPECT_EQ(errorText([&] {
              estimator.analyzeSVD(vecs({{1}, {3}}), vecs({{1}, {2, 5}}), true, &ok, 0, 1);
            }).rfind("ert_RangeError", 0),
            0u);
}

// Random linear data: both fits against LAPACK's dgelss (minimum-norm least
// squares by SVD), with and without mean removal.
TEST_F(LinearEstimatorTest, MatchesLapackLeastSquares) {
  std::mt19937 rng(19);
  std::normal_distribution<float> g;
  const int n = 40, p = 4, q = 3;
  Eigen::MatrixXf w = Eigen::MatrixXf::Random(q, p);
  std::vector<std::vector<float>> xs(n, std::vector<float>(p)), ys(n, std::vector<float>(q));
  for (int h = 0; h < n; ++h) {
    // The inputs are shifted by 3 and the outputs by 2 so that centring matters: without it the
    // fit has no constant term to absorb the shift, and the two passes of the loop below have
    // different solutions.
    for (int i = 0; i < p; ++i) xs[h][i] = g(rng) + 3;
    for (int o = 0; o < q; ++o) {
      ys[h][o] = 0.1f * g(rng) + 2;
      for (int i = 0; i < p; ++i) ys[h][o] += w(o, i) * xs[h][i];
    }
  }
  const ets_FloatVecArr x = vecs(xs), y = vecs(ys);
  for (bool removeMean : {false, true}) {
    SCOPED_TRACE(removeMean);
    // The reference works in double precision on the same float samples.
    Eigen::MatrixXd a(n, p), b(n, q);
    for (int h = 0; h < n; ++h) {
      for (int i = 0; i < p; ++i) a(h, i) = xs[h][i];
      for (int o = 0; o < q; ++o) b(h, o) = ys[h][o];
    }
    if (removeMean) {
      // Centres the reference data the way the estimator centres its copies, by subtracting the
      // mean of each column.
      a.rowwise() -= a.colwise().mean();
      b.rowwise() -= b.colwise().mean();
    }
    const Eigen::MatrixXd ref = lapack_testing::dgelss(a, b);  // p x q
    bool ok = false;
    const est_FloatLinEstResult normal = estimator.analyze(x, y, removeMean, &ok);
    EXPECT_TRUE(ok);
    // A null flag must be accepted. The threshold of 0 drops nothing and 99 is above the number of
    // singular values, so the full rank of 4 is expected.
    const est_FloatLinEstResult svd = estimator.analyzeSVD(x, y, removeMean, nullptr, 0, 99);
    EXPECT_EQ(svd.rankE, float(p));
    for (int o = 0; o < q; ++o) {
      for (int i = 0; i < p; ++i) {
        // matE has one row per output, while the reference has one column per output, hence the
        // swapped indices.
        EXPECT_NEAR(normal.matE[o][i], ref(i, o), 2e-3) << o << " " << i;
        EXPECT_NEAR(svd.matE[o][i], ref(i, o), 2e-3) << o << " " << i;
      }
    }
  }
  // The input data stay as they were.
  EXPECT_EQ(x[0][0], xs[0][0]);
}

TEST_F(LinearEstimatorTest, StoredFormsAndPointers) {
  est_FloatLinEstResult r(2, 1);
  r.matE[0][1] = 0.5f;
  // Rank and singular values are set here so that the round trip below can show that they are not
  // stored.
  r.rankE = 2;
  r.relSingularValuesE.size(2, false);
  // Two inputs and one output print as a matrix of one row with two elements.
  EXPECT_EQ(kernel_testing::text(r),
            "est_FloatLinEstResult est_FloatLinEstResult version = 1.00 \n"
            "in offset vector =  ets_FloatVec size = 2 ( 0, 0 )\n"
            "out offset vector = ets_FloatVec size = 1 ( 0 )\n"
            "matrix =            ets_FloatMat ets_FloatVecArr version = 1.00 \n"
            "size = 1 (\nets_FloatVec size = 2 ( 0, 0.5 ) )\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const est_FloatLinEstResult back = kernel_testing::roundTrip(r, kind);
    EXPECT_TRUE(back == r);
    // A freshly made result starts with rank 0 and no singular values, and reading does not change
    // that.
    EXPECT_EQ(back.rankE, 0.0f);
    EXPECT_EQ(back.relSingularValuesE.size(), 0);
  }
  EXPECT_EQ(kernel_testing::text(estimator),
            "est_LinearEstimator est_LinearEstimator version = 1.00 \n");
  // The right-hand side is of another class, so the assignment goes through the ebs_Object
  // overload, which checks the class at run time.
  EXPECT_EQ(errorText([&] { r = estimator; }),
            "ert_Error ebs_Object& est_FloatLinEstResult::operator=( const "
            "ebs_Object& objectA ): cannot assign class 'est_LinearEstimator'");
  EXPECT_EQ(errorText([&] { estimator = r; }),
            "ert_Error ebs_Object& est_LinearEstimator::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'est_FloatLinEstResult&' into "
            "'est_LinearEstimator&'");
  // An object created from its class entry can be taken by the typed pointer of that class, while
  // the pointer for results refuses it.
  ebs_ObjectPtr made;
  made.create(ebs_classOf<est_LINEAR_ESTIMATOR_ID>());
  est_LinearEstimatorPtr estimatorPtr;
  estimatorPtr = made;
  EXPECT_FALSE(estimatorPtr.isNull());
  est_FloatLinEstResultPtr resultPtr;
  EXPECT_EQ(errorText([&] { resultPtr = made; }),
            "ert_Error est_FloatLinEstResultPtr& est_FloatLinEstResultPtr::operator=( "
            "const ebs_ObjectPtr& objectPtrA ): cannot convert class "
            "'est_LinearEstimator*' to 'est_FloatLinEstResult*'");
  // Loads a result through the typed pointer from the text form written above, and compares it by
  // offsets and matrix.
  kernel_testing::ByteInStream in(kernel_testing::text(r), esm_IO_ASCII);
  resultPtr.load(in);
  EXPECT_TRUE(*resultPtr == r);
}

}  // namespace
