/*
 * Compares the single precision factorisations, solves, triangular inverses and reflections with
 * Eigen and with small cases worked by hand. One test follows a single matrix from its factor
 * through the functions that use it, and watches how each treats the incoming flag. The others
 * check that refused shapes leave their arguments alone, and that reflections give the expected
 * signs and reusable pieces.
 */
#include "Kernel/common/src/Tensor/Decompose.h"
#include "Kernel/common/src/Stream/testing/Objects.h"

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

ets_FloatMat mat(std::initializer_list<std::initializer_list<float>> rowsA) {
  ets_FloatMat m;
  int32 h = static_cast<int32>(rowsA.size());
  // The first row sets the width, so all rows in the list must have that length.
  m.size(h > 0 ? static_cast<int32>(rowsA.begin()->size()) : 0, h);
  int32 i = 0;
  for (const auto& r : rowsA) {
    int32 j = 0;
    for (float v : r) m[i][j++] = v;
    ++i;
  }
  return m;
}

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  v.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float x : valuesA) v[i++] = x;
  return v;
}

// Copies into Eigen's float matrix, so both sides of a comparison have the same precision.
Eigen::MatrixXf eigenOf(const ets_FloatMat& mA) {
  Eigen::MatrixXf m(mA.height(), mA.width());
  for (int32 i = 0; i < mA.height(); ++i) {
    for (int32 j = 0; j < mA.width(); ++j) m(i, j) = mA[i][j];
  }
  return m;
}

TEST(DecomposeTest, CholeskyFlagsAndInverses) {
  struct Case {
    float a;
    bool ok;
  } cases[] = {{4, true}, {-1, false}, {0, false}};
  // A positive, a negative and a zero pivot. The last two both clear the flag, but the negative
  // one leaves NaN as its square root and zero leaves 0.
  for (const Case& c : cases) {
    bool ok = true;
    ets_FloatMat l = ets_choleskyDecompose(mat({{c.a}}), &ok);
    EXPECT_EQ(ok, c.ok) << c.a;
    if (c.a < 0) {
      EXPECT_TRUE(std::isnan(l[0][0]));
    } else {
      EXPECT_EQ(l[0][0], std::sqrt(c.a));
    }
  }
  // Only the upper triangle is read; a cleared flag stays cleared.
  ets_FloatMat a = mat({{4, 2, 0.4f}, {99, 5, 1}, {-7, 8, 3}});
  ets_FloatMat sym = mat({{4, 2, 0.4f}, {2, 5, 1}, {0.4f, 1, 3}});
  bool ok = false;
  ets_FloatMat l = ets_choleskyDecompose(a, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(eigenOf(l).isApprox(Eigen::MatrixXf(eigenOf(sym).llt().matrixL()), 1e-5f));
  EXPECT_EQ(l[0][1], 0);

  // In contrast to the decomposition, the inverse overwrites the flag, so false must turn into
  // true.
  ok = false;
  ets_FloatMat inv = ets_choleskyInverse(sym, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(eigenOf(inv).isApprox(eigenOf(sym).inverse(), 1e-5f));
  ets_FloatMat inPlace(sym);
  ets_choleskyInvert(inPlace, &ok);
  // Both forms run the same steps in the same order, so the results are equal to the last bit.
  EXPECT_TRUE(inPlace == inv);
  ets_FloatVec x = ets_choleskySolve(vec({1, 2, 3}), l, &ok);
  Eigen::Vector3f expected = eigenOf(sym).llt().solve(Eigen::Vector3f(1, 2, 3));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected(i), 1e-5);

  ok = true;
  // The divisor 5e-9 lies below the 1e-8 limit, so the flag is cleared, yet the value is still
  // computed: 1 / 5e-9 / 5e-9, about 4e16.
  ets_FloatVec tiny = ets_choleskySolve(vec({1}), mat({{5e-9f}}), &ok);
  EXPECT_FALSE(ok);
  EXPECT_FLOAT_EQ(tiny[0], 1 / 5e-9f / 5e-9f);

  ok = false;
  ets_FloatMat lowerInv = ets_choleskyInvertsDecomposedLower(l, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(eigenOf(lowerInv).isApprox(eigenOf(l).inverse(), 1e-5f));
  ets_FloatMat u = l.transposed();
  // The same starting value as for the lower inverse, with the opposite outcome: this function
  // never raises a flag, although the inverse is right.
  ok = false;
  ets_FloatMat upperInv = ets_choleskyInvertsDecomposedUpper(u, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(eigenOf(upperInv).isApprox(eigenOf(u).inverse(), 1e-5f));
  ets_FloatVec b = vec({1, 2, 3});
  ets_FloatVec back = ets_solveTriangByBackSubs(u, b);
  Eigen::Vector3f ub = eigenOf(u).triangularView<Eigen::Upper>().solve(
      Eigen::Vector3f(1, 2, 3));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], ub(i), 1e-5);
}

TEST(DecomposeTest, ShapeErrors) {
  ets_FloatMat wide = mat({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(errorText([&] { ets_choleskySolve(vec({1, 2}), wide, nullptr); }),
            "ert_RangeError ets_FloatVec& ets_choleskySolve() : not a square matrix");
  EXPECT_EQ(errorText([&] { ets_choleskySolve(vec({1}), ets_FloatMat(), nullptr); }),
            "ert_RangeError ets_FloatVec& ets_choleskySolve() : matrix size is zero");
  ets_FloatMat kept(wide);
  EXPECT_THROW(ets_choleskyInvert(kept, nullptr), ert_RangeError);
  // The shape check comes before the first assignment, so the in-place form has not altered its
  // argument.
  EXPECT_TRUE(kept == wide);
  ets_FloatMat square = mat({{2, 0}, {0, 2}});
  ets_FloatVec shortB = vec({1});
  EXPECT_THROW(ets_choleskySolve(shortB, square, nullptr), ert_RangeError);
  EXPECT_THROW(ets_solveTriangByBackSubs(square, shortB), ert_RangeError);
  EXPECT_THROW(ets_solveTriangByBackSubs(wide, shortB), ert_RangeError);
  EXPECT_THROW(ets_choleskyInvertsDecomposedLower(wide, nullptr), ert_RangeError);
  EXPECT_THROW(ets_choleskyInvertsDecomposedUpper(wide, nullptr), ert_RangeError);
  // The indices just outside the valid range 0 to 1, tried as a row and then as a column.
  for (int32 index : {-1, 2}) {
    EXPECT_THROW(ets_householderZeroRowLeftOf(square, index, 0), ert_RangeError);
    EXPECT_THROW(ets_householderZeroColBelowOf(square, index, 0), ert_RangeError);
  }
  EXPECT_TRUE(square == mat({{2, 0}, {0, 2}}));
}

TEST(DecomposeTest, Reflections) {
  // Zero pivot with a nonzero segment: the two reflections take opposite
  // signs.
  ets_FloatMat row = mat({{3, 4, 0}, {1, 1, 1}});
  // The pivot is 0 and the root 5, so v = (3, 4, 5) and the pivot ends as -5.
  ets_householderZeroRowLeftOf(row, 0, 2);
  EXPECT_NEAR(row[0][2], -5, 1e-5);
  EXPECT_NEAR(row[0][0], 0, 1e-5);
  EXPECT_NEAR(row[0][1], 0, 1e-5);
  ets_FloatMat col = mat({{0, 1}, {3, 1}, {4, 1}});
  // Here v = (-5, 3, 4), and the pivot ends as +5.
  ets_householderZeroColBelowOf(col, 0, 0);
  EXPECT_NEAR(col[0][0], 5, 1e-5);
  EXPECT_NEAR(col[1][0], 0, 1e-5);
  EXPECT_NEAR(col[2][0], 0, 1e-5);

  // The five-argument form hands back pieces that reflect another matrix
  // the same way.
  ets_FloatMat a = mat({{2, 1}, {1, 3}, {2, 5}});
  ets_FloatMat copy(a), v, w;
  // The first column (2, 1, 2) has length 3, so v = (5, 1, 2) and the pivot becomes 2 - 5 = -3.
  ets_householderZeroColBelowOf(a, 0, 0, v, w);
  ets_householderZeroColBelowOf(copy, 0, 0);
  EXPECT_TRUE(a == copy);
  EXPECT_NEAR(a[0][0], -3, 1e-5);
  Eigen::MatrixXf original = eigenOf(mat({{2, 1}, {1, 3}, {2, 5}}));
  // v is a single column and w a single row, so their product has the shape of the matrix and is
  // the whole change made to it.
  EXPECT_TRUE(eigenOf(a).isApprox(original - eigenOf(v) * eigenOf(w), 1e-5f));
  // A reflection keeps column lengths.
  EXPECT_NEAR(eigenOf(a).col(1).norm(), original.col(1).norm(), 1e-5);
  EXPECT_EQ(w.width(), 2);
  EXPECT_NEAR(w[0][0], 5 * 2 + 1 + 4, 1e-5);  // v = (5, 1, 2)

  ets_FloatMat zero = mat({{0, 1}, {0, 2}});
  // Marker values of a different size: they survive only if the all-zero column returns before the
  // outputs are resized.
  ets_FloatMat vv = mat({{9}}), ww = mat({{8}});
  ets_householderZeroColBelowOf(zero, 0, 0, vv, ww);
  ets_householderZeroRowLeftOf(zero, 0, 0);
  EXPECT_TRUE(zero == mat({{0, 1}, {0, 2}}));
  EXPECT_TRUE(vv == mat({{9}}));
  EXPECT_TRUE(ww == mat({{8}}));
}

}  // namespace
