/*
 * Checks the float linear algebra routines against reference results from LAPACK and Eigen,
 * computed in double. Test matrices are mostly built from chosen eigenvalues or singular values
 * and random orthogonal factors, converted by toMat, run through a routine and brought back by
 * toEigen for the comparison. Eigenvectors and singular vectors have no fixed sign, so the tests
 * look at residuals, orthogonality and absolute dot products, not at raw components. Exact
 * comparisons are kept for results that must be exact, such as forced zeros, permutations, error
 * texts and outputs that must stay untouched after a refused call.
 */
#include "Kernel/common/src/Statistics/Functions.h"

#include <Eigen/Dense>
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

// LAPACK's Fortran entry points (the reference decompositions).
extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
             double* a, const int* lda, double* s, double* u, const int* ldu,
             double* vt, const int* ldvt, double* work, const int* lwork,
             int* info);
// ipiv receives 1-based row numbers, and a is overwritten by its factors.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv,
             int* info);
}

namespace {

using kernel_testing::errorText;
typedef Eigen::MatrixXd MatD;

// Narrows to float, so a reference that must see the same input has to start from
// toEigen(toMat(a)), not from a. The ets_FloatMat constructor takes width before height.
ets_FloatMat toMat(const MatD& mA) {
  ets_FloatMat m(int32(mA.cols()), int32(mA.rows()));
  for (int i = 0; i < mA.rows(); ++i) {
    for (int j = 0; j < mA.cols(); ++j) m[i][j] = float(mA(i, j));
  }
  return m;
}

MatD toEigen(const ets_FloatMat& mA) {
  MatD m(mA.height(), mA.width());
  for (int i = 0; i < mA.height(); ++i) {
    for (int j = 0; j < mA.width(); ++j) m(i, j) = mA[i][j];
  }
  return m;
}

Eigen::VectorXd toEigen(const ebs_FloatArr& aA) {
  Eigen::VectorXd v(aA.size());
  for (int i = 0; i < aA.size(); ++i) v(i) = aA[i];
  return v;
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ebs_FloatArr>(valuesA);
}

// A random orthogonal n x n matrix.
MatD orthogonal(int nA, std::mt19937& rngA) {
  std::normal_distribution<double> g;
  MatD m(nA, nA);
  for (int i = 0; i < nA; ++i) {
    for (int j = 0; j < nA; ++j) m(i, j) = g(rngA);
  }
  // The Q factor of a QR decomposition is orthogonal whatever the Gaussian draws were, so no
  // further normalisation is needed.
  Eigen::HouseholderQR<MatD> qr(m);
  return qr.householderQ();
}

// An m x n matrix whose min(m, n) singular values are valuesA (in any
// order), the rest of the diagonal zero.
MatD withSingularValues(int mA, int nA, const std::vector<double>& valuesA,
                        std::mt19937& rngA) {
  MatD d = MatD::Zero(mA, nA);
  // valuesA may be shorter than the diagonal but not longer than min(mA, nA), or d(i, i) would
  // leave the matrix.
  for (size_t i = 0; i < valuesA.size(); ++i) d(i, i) = valuesA[i];
  return orthogonal(mA, rngA) * d * orthogonal(nA, rngA).transpose();
}

// A random symmetric matrix with the given eigenvalues.
MatD symmetricWith(const std::vector<double>& valuesA, std::mt19937& rngA) {
  const int n = int(valuesA.size());
  MatD q = orthogonal(n, rngA);
  MatD d = MatD::Zero(n, n);
  for (int i = 0; i < n; ++i) d(i, i) = valuesA[i];
  MatD a = q * d * q.transpose();
  // The product is symmetric only up to rounding; averaging it with its transpose makes the two
  // halves equal.
  return (a + a.transpose()) / 2;
}

// s holds min(m, n) values in descending order. u is m x m with the left vectors as columns, while
// vt is n x n with the right vectors as rows, unlike the columns est_svd returns.
struct LapackSvd {
  Eigen::VectorXd s;
  MatD u, vt;
};

LapackSvd lapackSvd(const MatD& aA) {
  int m = int(aA.rows()), n = int(aA.cols());
  // dgesvd_ destroys its input, so it works on a copy.
  MatD a = aA;
  LapackSvd r;
  r.s.resize(std::min(m, n));
  r.u.resize(m, m);
  r.vt.resize(n, n);
  int lwork = -1, info = 0;
  double query = 0;
  // LAPACK rejects a leading dimension of 0, so an empty matrix still passes 1.
  int lda = std::max(1, m), ldu = std::max(1, m), ldvt = std::max(1, n);
  // The first call, with lwork -1, just stores the wanted workspace length in query; the second
  // does the decomposition.
  dgesvd_("A", "A", &m, &n, a.data(), &lda, r.s.data(), r.u.data(), &ldu,
          r.vt.data(), &ldvt, &query, &lwork, &info);
  lwork = int(query);
  std::vector<double> work(std::max(1, lwork));
  dgesvd_("A", "A", &m, &n, a.data(), &lda, r.s.data(), r.u.data(), &ldu,
          r.vt.data(), &ldvt, work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  return r;
}

TEST(InvSatTest, SaturatesTinyValuesAwayFromZero) {
  struct Case {
    float in, out;
  } cases[] = {{0.0f, -1e-20f}, {-0.0f, -1e-20f}, {1e-20f, 1e-20f},
               {5e-21f, 1e-20f}, {-5e-21f, -1e-20f}, {-1e-20f, -1e-20f},
               {2.5f, 2.5f},     {-3e-19f, -3e-19f}};
  for (const Case& c : cases) {
    EXPECT_EQ(est_invSat(c.in), c.out) << c.in;
    EXPECT_EQ(est_invSat(double(c.in)), double(c.out)) << c.in;
  }
  EXPECT_EQ(est_invSat(1e-20), 1e-20);  // the double 1e-20 is above the float
  EXPECT_EQ(est_invSat(9.9e-21), double(1e-20f));
  // NaN has to come through as NaN and not be replaced by a guard value.
  EXPECT_TRUE(std::isnan(est_invSat(std::nanf(""))));
}

TEST(OrthnormTest, RowsBecomeOrthonormalAndSpanTheSameSpace) {
  MatD a = MatD::Random(3, 6);
  ets_FloatMat m = toMat(a);
  est_orthnorm(m);
  MatD q = toEigen(m);
  // The vectors are the rows, so q * q^T is the 3 x 3 identity; q^T * q is a 6 x 6 projection onto
  // their span.
  EXPECT_LT((q * q.transpose() - MatD::Identity(3, 3)).norm(), 1e-5);
  // Each original row lies in the span of the new rows.
  MatD proj = q.transpose() * q;
  for (int i = 0; i < 3; ++i) {
    // Projecting onto the span of the new rows leaves a vector unchanged exactly when it already
    // lies in that span.
    EXPECT_LT((a.row(i) * proj - a.row(i)).norm(), 1e-5);
  }
  // An exactly dependent row becomes zero rather than a unit vector.
  ets_FloatMat d(2, 2);
  // Row 1 is -1.5 times row 0. Row 0 becomes (0, 1), and taking away its share of -3 leaves
  // exactly (0, 0), so the checks below can compare without tolerance.
  d[0][0] = 0, d[0][1] = 2, d[1][0] = 0, d[1][1] = -3;
  est_orthnorm(d);
  EXPECT_EQ(d[0][1], 1.0f);
  EXPECT_EQ(d[1][0], 0.0f);
  EXPECT_EQ(d[1][1], 0.0f);
}

TEST(LuDecompositionTest, FactorsWithTheReferencePivotRows) {
  std::mt19937 rng(7);
  for (int n : {1, 2, 5, 9}) {
    MatD a = MatD::Random(n, n);
    ets_FloatMat lu;
    ebs_IntArr perm;
    est_luDecomposition(toMat(a), lu, perm);
    MatD l = MatD::Identity(n, n), u = MatD::Zero(n, n), pa(n, n);
    for (int i = 0; i < n; ++i) {
      // Both factors share one matrix: entries left of the diagonal belong to L, the rest to U.
      // L's unit diagonal comes from the identity it starts as.
      for (int j = 0; j < n; ++j) (j < i ? l(i, j) : u(i, j)) = lu[i][j];
      pa.row(i) = a.row(perm[i]);
    }
    EXPECT_LT((pa - l * u).norm(), 1e-5 * a.norm()) << n;
    // LAPACK swaps row i with ipiv[i] in turn; the same pivots give the same
    // final row order.
    MatD ref = toEigen(toMat(a));
    std::vector<int> ipiv(n);
    int info = 0;
    // ref went through float first, so LAPACK chooses its pivots from the same rounded values as
    // est_luDecomposition.
    dgetrf_(&n, &n, ref.data(), &n, ipiv.data(), &info);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    // Replays the row swaps in sequence to turn them into a final order; the -1 converts the
    // 1-based ipiv.
    for (int i = 0; i < n; ++i) std::swap(order[i], order[ipiv[i] - 1]);
    for (int i = 0; i < n; ++i) EXPECT_EQ(perm[i], order[i]) << n << " " << i;
  }
}

TEST(LuDecompositionTest, ShapeErrorAndDegeneratePivots) {
  // The 1 x 1 size serves as a marker: it must survive the refused call below.
  ets_FloatMat lu(1, 1);
  ebs_IntArr perm;
  EXPECT_EQ(errorText([&] { est_luDecomposition(ets_FloatMat(3, 2), lu, perm); }),
            "ert_Error :\naA must be a square matrix");
  EXPECT_EQ(lu.height(), 1);  // untouched
  // Column 0 all zero: no error, zeros stay, the zero pivot inverts as -1e20.
  ets_FloatMat a(2, 2);
  // Both pivot candidates in column 0 are 0, so no swap is expected. The multiplier is 0 times the
  // saturated inverse and stays 0, where a plain division would give NaN.
  a[0][0] = 0, a[0][1] = 1, a[1][0] = 0, a[1][1] = 2;
  est_luDecomposition(a, lu, perm);
  EXPECT_EQ(perm[0], 0);
  EXPECT_EQ(lu[1][0], 0.0f);
  // A tiny positive pivot inverts as +1e20.
  a[0][0] = 1e-21f, a[1][0] = 1e-21f;
  est_luDecomposition(a, lu, perm);
  // The candidates tie at 1e-21, below the guard, so the multiplier is 1e-21 * 1e20, about 0.1,
  // and not the 1 a true division would give.
  EXPECT_EQ(lu[1][0], 1e-21f * 1e20f);
  ets_FloatMat empty;
  est_luDecomposition(empty, lu, perm);
  EXPECT_EQ(lu.height(), 0);
  EXPECT_EQ(perm.size(), 0);
}

TEST(TriDiagTest, ReducesWithAnOrthogonalQ) {
  std::mt19937 rng(11);
  for (int n : {0, 1, 2, 7}) {
    MatD a = symmetricWith(std::vector<double>(n, 1.0), rng) + MatD::Random(n, n);
    // eval() makes a temporary, since Eigen would otherwise read a.transpose() from the matrix it
    // is writing.
    a = (a + a.transpose()).eval() / 2;
    ets_FloatMat t = toMat(a), q;
    est_symTriDiag(t, &q);
    MatD te = toEigen(t), qe = toEigen(q);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        // The entries outside the three diagonals must be exact zeros, not small leftovers.
        if (std::abs(i - j) > 1) EXPECT_EQ(te(i, j), 0.0) << i << j;
      }
    }
    if (n == 0) continue;
    EXPECT_LT((qe * qe.transpose() - MatD::Identity(n, n)).norm(), 1e-5);
    // Fixes the orientation as Q * T * Q^T; a Q returned transposed would fail here.
    EXPECT_LT((qe * te * qe.transpose() - a).norm(), 1e-5 * (1 + a.norm()));
  }
}

TEST(EigenValuesTest, PositionOrderAndMagnitudeOrder) {
  ets_FloatMat d(3, 3);
  d.init(0);
  // The matrix is already diagonal, so its eigenvalues are known by position: 1, -3, 2. The
  // magnitude order of the same values is -3, 2, 1.
  d[0][0] = 1, d[1][1] = -3, d[2][2] = 2;
  ebs_FloatArr eig;
  est_symTriDiagEigenValues(d, eig);
  EXPECT_EQ(kernel_testing::values(eig), (std::vector<float>{1, -3, 2}));
  est_symEigenValues(d, eig);
  EXPECT_EQ(kernel_testing::values(eig), (std::vector<float>{-3, 2, 1}));

  std::mt19937 rng(5);
  MatD a = symmetricWith({9, -7, 4, 2.5, -1, 0.5, 0.25, 0}, rng);
  est_symEigenValues(toMat(a), eig);
  Eigen::SelfAdjointEigenSolver<MatD> ref(a);
  std::vector<double> expected(ref.eigenvalues().data(),
                               ref.eigenvalues().data() + 8);
  // Eigen returns the values ascending with sign, starting at -7, while est_symEigenValues starts
  // at 9. The magnitudes are distinct, so the sorted order is unique.
  std::sort(expected.begin(), expected.end(),
            [](double x, double y) { return std::fabs(x) > std::fabs(y); });
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(eig[i], expected[i], 1e-4) << i;
}

// Rows of v are unit eigenvectors of a with the values s, mutually
// orthogonal.
void expectEigenRows(const MatD& aA, const ebs_FloatArr& sA,
                     const ets_FloatMat& vA, double tolA) {
  // The loop below reads one value per row, so a count mismatch ends the helper before it indexes
  // past sA.
  ASSERT_EQ(vA.height(), sA.size());
  MatD v = toEigen(vA);
  for (int r = 0; r < vA.height(); ++r) {
    Eigen::VectorXd x = v.row(r).transpose();
    EXPECT_NEAR(x.norm(), 1, 1e-5) << r;
    // The residual A x - s x ties each row to its own value, sign included, and needs no reference
    // vectors.
    EXPECT_LT((aA * x - sA[r] * x).norm(), tolA) << r;
  }
  if (vA.height() > 0) {
    EXPECT_LT((v * v.transpose() - MatD::Identity(vA.height(), vA.height())).norm(),
              1e-4);
  }
}

TEST(SymSvdTest, WindowsOfTheMagnitudeOrder) {
  std::mt19937 rng(17);
  MatD a = symmetricWith({5, -4, 3, -2, 1}, rng);
  ebs_FloatArr s;
  ets_FloatMat v;
  est_symSvd(toMat(a), s, v, 0, -1);
  EXPECT_EQ(s.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s[i], std::vector<float>({5, -4, 3, -2, 1})[i], 1e-4);
  expectEigenRows(a, s, v, 1e-4);

  // Position 2 of the magnitude order 5, -4, 3, -2, 1 is the value 3.
  est_symSvd(toMat(a), s, v, 2, 1);
  // An upper bound, not an equality: the test accepts a window that yields fewer vectors than were
  // asked for.
  ASSERT_LE(s.size(), 1);
  if (s.size() == 1) EXPECT_NEAR(s[0], 3, 1e-4);
  expectEigenRows(a, s, v, 1e-4);

  est_symSvd(toMat(a), s, v, 1, -1);
  EXPECT_LE(s.size(), 4);
  // The smallest magnitude in the matrix is 1, so a returned value near 0 would not be one of its
  // eigenvalues.
  for (int i = 0; i < s.size(); ++i) EXPECT_GT(std::fabs(s[i]), 0.5);
  expectEigenRows(a, s, v, 1e-4);

  est_symSvd(toMat(a), s, v, 9, -1);  // first beyond n: nothing
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(v.height(), 0);

  ets_FloatMat destroyed = toMat(a);
  est_destructiveSymSvd(destroyed, s, v, 0, -1);
  // In a 3 x 3 or larger matrix, [0][2] is the first entry off the three diagonals.
  EXPECT_EQ(destroyed[0][2], 0.0f);  // left tridiagonal
}

TEST(SymSvdTest, RepeatedAndZeroValuesStillGiveABasis) {
  std::mt19937 rng(23);
  // Clusters of equal values and a null space: both completion paths.
  for (const std::vector<double>& values :
       {std::vector<double>{2, 2, 2, 1}, std::vector<double>{3, 1, 0, 0, 0},
        std::vector<double>{1, 1, 1, 1, 1, 1}}) {
    MatD a = symmetricWith(values, rng);
    ebs_FloatArr s;
    ets_FloatMat v;
    est_symSvd(toMat(a), s, v, 0, -1);
    // Within a repeated eigenvalue any orthonormal basis is right, so the residual and
    // orthogonality checks accept whichever one comes out. The tolerance is ten times wider than
    // for distinct values.
    expectEigenRows(a, s, v, 1e-3);
  }
  // 1 x 1: the element and a vector of +-1; empty in, empty out.
  ets_FloatMat one(1, 1);
  one[0][0] = -2.5f;
  ebs_FloatArr s;
  ets_FloatMat v;
  est_symSvd(one, s, v, 0, -1);
  ASSERT_EQ(s.size(), 1);
  EXPECT_FLOAT_EQ(s[0], -2.5f);
  EXPECT_EQ(std::fabs(v[0][0]), 1.0f);
  est_symSvd(ets_FloatMat(), s, v, 0, -1);
  EXPECT_EQ(s.size(), 0);
  // With no value estimates there is nothing to iterate on, so v must shrink from its earlier size
  // to no rows.
  ebs_FloatArr none = est_symTriDiagEigenVectors(one, ebs_FloatArr(), v);
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(v.height(), 0);
}

TEST(GramSvdTest, NegativeRoundingBecomesZeroAndTheTailIsForced) {
  ets_FloatMat g(2, 2);
  // The -1e-6 stands for a zero eigenvalue that rounding pushed below 0; it must come back as
  // exactly 0.
  g[0][0] = 1, g[0][1] = 0, g[1][0] = 0, g[1][1] = -1e-6f;
  ebs_FloatArr s;
  ets_FloatMat v;
  est_gramSvd(g, s, v, 0, -1);
  EXPECT_EQ(kernel_testing::values(s), (std::vector<float>{1, 0}));
  ets_FloatMat d(3, 3);
  d.init(0);
  d[0][0] = 4, d[1][1] = 3, d[2][2] = 2;
  // A zero tail of 2 overwrites the values 3 and 2 with 0 and keeps 4. Their vectors still have to
  // complete the orthonormal basis.
  est_destructiveGramSvd(d, s, v, 0, -1, 2);
  ASSERT_EQ(s.size(), 3);
  EXPECT_NEAR(s[0], 4, 1e-5);
  EXPECT_EQ(s[1], 0.0f);
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_LT((toEigen(v) * toEigen(v).transpose() - MatD::Identity(3, 3)).norm(), 1e-5);
}

TEST(ShapeChecksTest, RefusedBeforeOutputsChange) {
  // The sevens and the 1 x 1 shapes are markers. The calls share these outputs, so one check after
  // the loop shows whether any of them wrote before throwing.
  ebs_FloatArr s = floats({7});
  ets_FloatMat v(1, 1), q(1, 1);
  v[0][0] = 7;
  ets_FloatMat wide(3, 2);
  wide.init(1);
  ets_FloatMat ragged(2, 2);
  // Rows carry their own sizes, so this one becomes shorter than the matrix is wide.
  ragged[1].size(1, false);
  // Two values fit no compact form: its length 2n - 1 is odd. The five values passed further down
  // mean n = 3, which does not match the two elements of x.
  ebs_FloatArr c = floats({1, 2}), lu3;
  ebs_DoubleArr lu;
  ets_FloatVec x = kernel_testing::make<ets_FloatVec>({1, 2});
  ets_DoubleVec xd;
  xd.size(3, false);
  const std::vector<std::function<void()>> calls = {
      [&] { est_symSvd(wide, s, v, 0, -1); },
      [&] { est_gramSvd(wide, s, v, 0, -1); },
      [&] { est_symSvd(ragged, s, v, 0, -1); },
      [&] { est_symEigenValues(wide, s); },
      [&] { est_symTriDiag(wide, &q); },
      [&] { est_symTriDiagEigenValues(wide, s); },
      [&] { est_symTriDiagEigenVectors(wide, s, v); },
      [&] { est_stableSymTriDiagEigenVectors(ragged, s, v); },
      [&] { est_symSvd(ets_FloatMat(2, 2), s, v, -1, -1); },
      [&] { est_gramSvd(ets_FloatMat(2, 2), s, v, 0, -2); },
      [&] { est_compactLuDecomposition(c, 0, lu); },
      [&] { est_compactTriDiagSymMap(floats({1, 2, 3, 4, 5}), x, x); },
      [&] { est_luInvMap(ebs_DoubleArr(), xd, xd); },
      [&] { est_createRndVec(-1, 0.5, x); },
      [&] { est_svd(ragged, q, s, v); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    // rfind with position 0 matches at the start alone, so this is a prefix test that leaves the
    // rest of the text open.
    EXPECT_EQ(errorText(calls[i]).rfind("ert_RangeError ", 0), 0u) << i;
  }
  EXPECT_EQ(kernel_testing::values(s), std::vector<float>{7});
  EXPECT_EQ(v[0][0], 7.0f);
  EXPECT_EQ(q.height(), 1);
  EXPECT_EQ(x.size(), 2);
}

TEST(CompactTriDiagTest, MapAndShiftedSolveInvertEachOther) {
  ets_FloatMat t(4, 4);
  t.init(0);
  const float d[] = {4, -1, 3, 2}, e[] = {1, 0.5f, -2};
  for (int i = 0; i < 4; ++i) t[i][i] = d[i];
  for (int i = 0; i < 3; ++i) t[i][i + 1] = t[i + 1][i] = e[i];
  ebs_FloatArr c;
  est_compactTriDiagSymMat(t, c);
  EXPECT_EQ(kernel_testing::values(c),
            (std::vector<float>{4, 1, -1, 0.5f, 3, -2, 2}));
  ets_FloatVec x = kernel_testing::make<ets_FloatVec>({1, 2, -1, 0.5f}), y;
  est_compactTriDiagSymMap(c, x, y);
  ets_FloatVec full = t * x;
  // The compact product must equal the dense float product exactly; its first element is 4 * 1 + 1
  // * 2 = 6.
  EXPECT_EQ(kernel_testing::values(y), kernel_testing::values(full));

  ebs_DoubleArr lu;
  est_compactLuDecomposition(c, 0.75f, lu);
  // Three doubles for each of the 4 rows. The first row has no lower neighbour entry and the last
  // no upper one, so slots 0 and 11 must be 0.
  ASSERT_EQ(lu.size(), 12);
  EXPECT_EQ(lu[0], 0.0);
  EXPECT_EQ(lu[11], 0.0);
  ets_DoubleVec b, sol, back;
  // Widened to double, because the solve and the map back run in double; that is what makes the
  // 1e-9 tolerance below reachable.
  b = x;
  est_luInvMap(lu, b, sol);
  est_compactTriDiagSymMap(c, sol, back);
  // T * sol - 0.75 * sol is (T - 0.75 I) * sol, which has to give b back.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i] - 0.75 * sol[i], b[i], 1e-9);

  // The smallest case: one diagonal value and no neighbours, 2 * 3 = 6.
  ets_FloatVec one = kernel_testing::make<ets_FloatVec>({3});
  est_compactTriDiagSymMap(floats({2}), one, y);
  EXPECT_EQ(y[0], 6.0f);
}

TEST(CreateRndVecTest, ContinuesTheParkMillerSequence) {
  ets_FloatVec v;
  double seed = est_createRndVec(3, 0.25, v);
  double r = 0.25;
  for (int i = 0; i < 3; ++i) {
    r = ebs_random32(r);
    EXPECT_EQ(v[i], float(r - 0.5));
  }
  // The returned seed is the raw step value without the 0.5 taken off, so passing it in again
  // continues the sequence.
  EXPECT_EQ(seed, r);
}

// The decomposition's contract against LAPACK for one matrix.
void checkSvd(const MatD& aA, const std::string& nameA) {
  SCOPED_TRACE(nameA);
  const int m = int(aA.rows()), n = int(aA.cols());
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(toMat(aA), u, s, v);
  // s has n entries even for a wide matrix, where LAPACK gives only m; the missing ones are
  // expected to be 0.
  ASSERT_EQ(s.size(), n);
  ASSERT_EQ(u.height(), m);
  if (m > 0) ASSERT_EQ(u.width(), n);
  ASSERT_EQ(v.height(), n);
  MatD ue = toEigen(u), ve = toEigen(v);
  Eigen::VectorXd se = toEigen(s);
  const double scale = 1 + (m * n > 0 ? aA.norm() : 0);
  LapackSvd ref = lapackSvd(aA);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(s[i], 0.0f);
    const double expected = i < ref.s.size() ? ref.s(i) : 0.0;
    // The values are square roots of the float Gram matrix's eigenvalues:
    // a value that is zero comes out near sqrt(float epsilon) times the
    // norm, whose last bits differ between compilers.
    const double tolerance = expected < 1e-6 * scale ? 1e-3 : 1e-4;
    EXPECT_NEAR(s[i], expected, tolerance * scale) << i;
  }
  if (n == 0) return;
  EXPECT_LT((ve.transpose() * ve - MatD::Identity(n, n)).norm(), 1e-4);
  EXPECT_LT((ue * se.asDiagonal() * ve.transpose() - aA).norm(), 1e-4 * scale);
  const double top = se.maxCoeff();
  for (int j = 0; j < n; ++j) {
    if (s[j] <= 1e-10) {
      EXPECT_EQ(ue.col(j).norm(), 0.0) << j;
      continue;
    }
    // This also keeps near-zero columns of a wide matrix away from ref.u: for 2x3, ref.u has two
    // columns and j = 2 would be out of range.
    if (s[j] < 1e-3 * top) continue;  // a rounding-level value
    EXPECT_NEAR(ue.col(j).norm(), 1, 1e-3) << j;
    // Distinct values: the same singular vectors up to sign.
    EXPECT_NEAR(std::fabs(ve.col(j).dot(ref.vt.row(j).transpose())), 1, 1e-3) << j;
    EXPECT_NEAR(std::fabs(ue.col(j).dot(ref.u.col(j))), 1, 1e-3) << j;
  }
}

TEST(SvdTest, MatchesLapackOverShapes) {
  std::mt19937 rng(29);
  // The non-zero values within each matrix are distinct, which checkSvd needs: equal ones would
  // leave the vectors free to rotate and the dot products with LAPACK's would mean nothing.
  checkSvd(withSingularValues(2, 3, {4, 1.5}, rng), "2x3");
  checkSvd(withSingularValues(3, 5, {10, 3, 0.2}, rng), "3x5");
  checkSvd(withSingularValues(4, 4, {8, 4, 2, 1}, rng), "4x4");
  checkSvd(withSingularValues(68, 3, {50, 20, 5}, rng), "68x3");
  checkSvd(withSingularValues(10, 6, {9, 7, 5, 3, 2, 1}, rng), "10x6");
  checkSvd(withSingularValues(6, 4, {5, 2, 0, 0}, rng), "rank 2");
  // The value must be 3; the minus sign has to end up in U or V.
  checkSvd(MatD::Constant(1, 1, -3), "1x1");
  checkSvd(MatD(0, 0), "empty");
}

TEST(SvdTest, WideMatrixHasAZeroLastValueAndColumn) {
  MatD a(2, 3);
  a << 1, 2, 3, -1, 0, 4;
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(toMat(a), u, s, v);
  ASSERT_EQ(s.size(), 3);
  // Two rows allow at most two non-zero singular values, so the third is required to be exactly 0,
  // and U's third column with it. V must still be a full 3 x 3 basis.
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_EQ(u[0][2], 0.0f);
  EXPECT_EQ(u[1][2], 0.0f);
  EXPECT_LT((toEigen(v).transpose() * toEigen(v) - MatD::Identity(3, 3)).norm(), 1e-5);
  // The identity: unit values and U = V.
  ets_FloatMat id;
  id.identity(2);
  est_svd(id, u, s, v);
  EXPECT_NEAR(s[0], 1, 1e-6);
  EXPECT_NEAR(s[1], 1, 1e-6);
  EXPECT_LT((toEigen(u) - toEigen(v)).norm(), 1e-5);
}

// U and V land in the caller's matrices whatever they held before, and an
// output that is also the input gives the same bits as separate outputs.
TEST(SvdTest, OutputsReusedOrAliasedGiveTheSameBits) {
  std::mt19937 rng(37);
  const ets_FloatMat a = toMat(withSingularValues(9, 4, {6, 3, 2, 0.5}, rng));
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(a, u, s, v);
  auto same = [](const ets_FloatMat& xA, const ets_FloatMat& yA) {
    if (xA.height() != yA.height()) return false;
    for (int32 i = 0; i < xA.height(); ++i) {
      // Sizes are compared row by row before memcmp reads the data, and memcmp also tells 0 from
      // -0, which == would not.
      if (xA[i].size() != yA[i].size() ||
          std::memcmp(xA[i].arrPtrE, yA[i].arrPtrE, sizeof(float) * xA[i].size()) != 0) {
        return false;
      }
    }
    return true;
  };
  // Outputs of other shapes (more rows, fewer, ragged) first.
  ets_FloatMat u2(7, 20), v2(1, 2);
  u2[3].size(2, false);
  ebs_FloatArr s2;
  est_svd(a, u2, s2, v2);
  EXPECT_TRUE(same(u2, u));
  EXPECT_TRUE(same(v2, v));
  EXPECT_TRUE(s2 == s);
  // A second run starts from outputs that already have the right shape and hold the old results.
  est_svd(a, u2, s2, v2);
  EXPECT_TRUE(same(u2, u));
  // The input as U, and as V.
  ets_FloatMat inU(a), inV(a), v3, u3;
  est_svd(inU, inU, s2, v3);
  EXPECT_TRUE(same(inU, u));
  EXPECT_TRUE(same(v3, v));
  // The harder alias: the 9 x 4 input has to be read in full before V replaces it with a 4 x 4
  // matrix.
  est_svd(inV, u3, s2, inV);
  EXPECT_TRUE(same(u3, u));
  EXPECT_TRUE(same(inV, v));
}

TEST(SolutionTest, LeastSquaresAndPseudoInverseMatchCompleteOrthogonal) {
  std::mt19937 rng(31);
  struct Case {
    int m, n;
    std::vector<double> values;
    float tolerance;
  } cases[] = {{8, 4, {6, 3, 2, 1}, 0},
               {8, 4, {6, 3, 0.3, 0.1}, 0.1f},  // cut below 0.6
               {5, 5, {4, 3, 2, 1, 0}, 1e-3f},
               {3, 3, {2, 1, 0.5}, 0}};
  for (const Case& c : cases) {
    MatD a = withSingularValues(c.m, c.n, c.values, rng);
    Eigen::VectorXd b = Eigen::VectorXd::Random(c.m);
    ets_FloatVec bf;
    bf.size(c.m, false);
    for (int i = 0; i < c.m; ++i) bf[i] = float(b(i));
    MatD af = toEigen(toMat(a));
    Eigen::JacobiSVD<MatD> ref(af, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::CompleteOrthogonalDecomposition<MatD> cod(af);
    // The same relative cut as ours: values above tolerance * max(s) stay.
    const double top = ref.singularValues()(0);
    double cut = c.tolerance * top;
    int rank = 0;
    for (int i = 0; i < ref.singularValues().size(); ++i) {
      // With tolerance 0 the floor of 1e-4 * top keeps rounding noise out of the rank. In the
      // second case top is 6 and the cut 0.6, so 6 and 3 count and the rank is 2.
      rank += ref.singularValues()(i) > std::max(cut, 1e-4 * top);
    }
    MatD pinv = ref.matrixV().leftCols(rank) *
                ref.singularValues().head(rank).cwiseInverse().asDiagonal() *
                ref.matrixU().leftCols(rank).transpose();
    // At full rank nothing is cut, so the reference switches to a method that uses no singular
    // values at all.
    if (rank == std::min(c.m, c.n)) {
      cod.setThreshold(1e-6);
      pinv = cod.pseudoInverse();
    }
    ets_FloatVec x = est_solution(bf, toMat(a), c.tolerance);
    Eigen::VectorXd expected = pinv * b;
    // The pseudo-inverse times b is the least-squares solution of smallest norm, which is unique
    // even when values were cut.
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], expected(i), 1e-3) << c.m << " " << i;
    ets_FloatMat inv = toMat(a);
    // Works in place and changes the shape: an 8 x 4 matrix becomes 4 x 8.
    est_invert(inv, c.tolerance);
    ASSERT_EQ(inv.height(), c.n);
    ASSERT_EQ(inv.width(), c.m);
    EXPECT_LT((toEigen(inv) - pinv).norm(), 1e-3 * (1 + pinv.norm())) << c.m;
  }
}

TEST(SolutionTest, ShapeErrorsInOrder) {
  const std::string sig =
      "ert_Error ets_FloatVec est_solution( const ets_FloatVec& bA, const "
      "ets_FloatMat& uA,const ebs_FloatArr& dA, const ets_FloatMat& vA, float "
      "toleranceA ):\n";
  // Width comes first, so u and a have 3 rows and 2 columns; u, d and v fit together, and b3 fits
  // u.
  ets_FloatMat u(2, 3), v(2, 2), a(2, 3);
  ebs_FloatArr d = floats({1, 2});
  ets_FloatVec b3, b2;
  b3.size(3, false);
  b2.size(2, false);
  EXPECT_EQ(errorText([&] { est_solution(b2, u, d, v, 0); }),
            sig + "bA.size()  != uA.height()");
  // A v of height 3 disagrees with u's width and with d's size at once, so the expected text also
  // fixes which check comes first.
  EXPECT_EQ(errorText([&] { est_solution(b3, u, d, ets_FloatMat(2, 3), 0); }),
            sig + "uA.width() != vA.height()");
  EXPECT_EQ(errorText([&] { est_solution(b3, u, floats({1}), v, 0); }),
            sig + "dA.size()  != vA.height()");
  EXPECT_EQ(errorText([&] { est_solution(b2, a, 0); }),
            "ert_Error ets_FloatVec est_solution( const ets_FloatVec& bA, const "
            "ets_FloatMat& aA, float toleranceA ):\nbA.size() != aA.height()");
}

}  // namespace
