/*
 * Solves and inverts matrices through Cholesky factors, inverts triangular matrices, and zeroes
 * parts of a row or column with Householder reflections. The public functions check shapes first
 * and then hand over to unchecked helpers, so a refused call has changed nothing. The inverses
 * factor the matrix once and solve for one unit vector per column. Bad divisors do not stop a
 * calculation: the division still takes place, and infinities or NaN may appear in the result.
 */
#include "Kernel/common/src/Tensor/Decompose.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Divisors of smaller magnitude count as failed. It affects flags only, never the computed values.
const float kTiny = 1e-8f;

void squareTest(const ets_FloatMat& mA, const char* nameA) {
  if (mA.width() != mA.height()) {
    throw ert_RangeError("%s : not a square matrix", nameA);
  }
  // A 0 by 0 matrix passes the square test above, so emptiness needs its own check, made before
  // any row is used.
  if (mA.height() <= 0 || mA[0].size() <= 0) {
    throw ert_RangeError("%s : matrix size is zero", nameA);
  }
  for (int32 i = 1; i < mA.height(); ++i) {
    if (mA[i].size() != mA.width()) {
      throw ert_RangeError("%s : row %i is not %i long", nameA, i, mA.width());
    }
  }
}

// Triangular inverses and back substitution need a square matrix with rows
// of its width (and a vector of at least its height).
void shapeTest(const ets_FloatMat& mA, const char* nameA) {
  // Unlike squareTest, this lets a 0 by 0 matrix through; the callers' loops then do nothing and
  // the result is empty.
  if (mA.width() != mA.height()) {
    throw ert_RangeError("%s : not a square matrix", nameA);
  }
  for (int32 i = 1; i < mA.height(); ++i) {
    if (mA[i].size() != mA.width()) {
      throw ert_RangeError("%s : row %i is not %i long", nameA, i, mA.width());
    }
  }
}

// A longer vector is accepted; the solvers read only its first nA elements.
void vectorTest(const ets_FloatVec& bA, int32 nA, const char* nameA) {
  if (bA.size() < nA) {
    throw ert_RangeError("%s : vector size %i is below the matrix size %i", nameA,
                         bA.size(), nA);
  }
}

// The triangular routines write only one half of their result, so the other half must be zero from
// the start.
ets_FloatMat zeros(int32 widthA, int32 heightA) {
  ets_FloatMat m(widthA, heightA);
  m.init(0);
  return m;
}

// Solves L y = b from the top down, then L^T x = y from the bottom up, keeping y and x in the same
// vector. Only the lower triangle of lA is read. With L = (2) and b = (1), the first pass gives
// 0.5 and the second 0.25, which is 1 / 4.
ets_FloatVec solveUnchecked(const ets_FloatVec& bA, const ets_FloatMat& lA,
                            bool* okA) {
  int32 n = lA.height();
  ets_FloatVec x;
  x.size(n, false);
  bool ok = true;
  for (int32 i = 0; i < n; ++i) {
    float s = bA[i];
    for (int32 k = i - 1; k >= 0; --k) s = s - lA[i][k] * x[k];
    if (std::fabs(lA[i][i]) < kTiny) ok = false;
    x[i] = s / lA[i][i];
  }
  for (int32 j = n - 1; j >= 0; --j) {
    float s = x[j];
    // L^T is read as lA[k][j] with the indices exchanged. The elements after j already hold the
    // final x, while those before it still hold y.
    for (int32 k = j + 1; k < n; ++k) s = s - lA[k][j] * x[k];
    x[j] = s / lA[j][j];
  }
  if (okA != nullptr) *okA = ok;
  return x;
}

// Builds L column by column from the upper triangle of aA. For rows (4, 2) and (2, 5), l[0][0] =
// 2, l[1][0] = 2 / 2 = 1 and l[1][1] = sqrt(5 - 1) = 2.
ets_FloatMat decomposeUnchecked(const ets_FloatMat& aA, bool* okA) {
  int32 n = aA.height();
  ets_FloatMat l = zeros(aA.width(), n);
  bool divisorsOk = true;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i; j < n; ++j) {
      float s = aA[i][j];
      for (int32 k = i - 1; k >= 0; --k) s = s - l[i][k] * l[j][k];
      // The inner loop starts at j = i, so the diagonal element is ready before the rows below
      // divide by it.
      if (j == i) {
        if (s <= 0 && okA != nullptr) *okA = false;
        l[i][i] = std::sqrt(s);
      } else {
        l[j][i] = s / l[i][i];
        // The last diagonal element divides nothing here, so only the s <= 0 test covers it.
        if (std::fabs(l[i][i]) < kTiny) divisorsOk = false;
      }
    }
  }
  // A flag that came in false stays false, so callers must set it to true beforehand.
  if (okA != nullptr) *okA = *okA && divisorsOk;
  return l;
}

// Inverse from the factor held in lA, column by column.
ets_FloatMat inverseFromFactor(const ets_FloatMat& lA, bool decomposedA, bool* okA) {
  int32 n = lA.height();
  ets_FloatMat r;
  r.identity(n);
  ets_FloatVec e;
  e.size(n, false);
  for (int32 i = 0; i < n; ++i) e[i] = 0;
  bool all = true;
  for (int32 i = 0; i < n; ++i) {
    // Moves the single 1 along, so e is the i-th unit vector and the solution is column i of the
    // inverse.
    if (i > 0) e[i - 1] = 0;
    e[i] = 1;
    bool s = false;
    ets_FloatVec x = solveUnchecked(e, lA, &s);
    r.column(i, x);
    all = all && s;
  }
  // A NaN on the factor's diagonal passes the small divisor test, since comparisons with NaN are
  // false. The decomposition's own result must therefore be included.
  if (okA != nullptr) *okA = all && decomposedA;
  return r;
}

void checkReflectionIndices(const ets_FloatMat& aA, int32 rowA, int32 colA,
                            const char* nameA) {
  if (rowA < 0 || colA < 0 || rowA >= aA.height() || colA >= aA.width()) {
    throw ert_RangeError("%s : index out of bounds", nameA);
  }
  for (int32 i = 1; i < aA.height(); ++i) {
    if (aA[i].size() != aA.width()) {
      throw ert_RangeError("%s : row %i is not %i long", nameA, i, aA.width());
    }
  }
}

}  // namespace

ets_FloatMat ets_choleskyDecompose(const ets_FloatMat& aA, bool* okA) {
  squareTest(aA, "ets_FloatMat& ets_choleskyDecompose()");
  return decomposeUnchecked(aA, okA);
}

ets_FloatVec ets_choleskySolve(const ets_FloatVec& bA, const ets_FloatMat& lA,
                               bool* okA) {
  squareTest(lA, "ets_FloatVec& ets_choleskySolve()");
  vectorTest(bA, lA.height(), "ets_FloatVec& ets_choleskySolve()");
  return solveUnchecked(bA, lA, okA);
}

ets_FloatMat ets_choleskyInverse(const ets_FloatMat& aA, bool* okA) {
  squareTest(aA, "ets_FloatMat& ets_choleskyInverse()");
  bool decomposed = true;
  ets_FloatMat l = decomposeUnchecked(aA, &decomposed);
  return inverseFromFactor(l, decomposed, okA);
}

void ets_choleskyInvert(ets_FloatMat& aA, bool* okA) {
  squareTest(aA, "ets_FloatMat& ets_choleskyInvert()");
  bool decomposed = true;
  // From here aA holds the factor, and afterwards the computed inverse even when the flag reports
  // failure.
  aA = decomposeUnchecked(aA, &decomposed);
  ets_FloatMat r = inverseFromFactor(aA, decomposed, okA);
  aA = r;
}

ets_FloatMat ets_choleskyInvertsDecomposedLower(const ets_FloatMat& lA, bool* okA) {
  shapeTest(lA, "ets_FloatMat ets_choleskyInvertsDecomposedLower()");
  int32 n = lA.height();
  ets_FloatMat m = zeros(lA.width(), n);
  bool ok = true;
  for (int32 i = 0; i < n; ++i) {
    m[i][i] = 1 / lA[i][i];
    for (int32 h = i - 1; h >= 0; --h) {
      float s = 0;
      // Uses rows of m above i, which are complete by now. For L with rows (2, 0) and (1, 2),
      // m[1][0] = -(1 * 0.5) * 0.5 = -0.25.
      for (int32 j = h; j < i; ++j) s = s - lA[i][j] * m[j][h];
      m[i][h] = s * m[i][i];
    }
    if (std::fabs(lA[i][i]) < kTiny) ok = false;
  }
  if (okA != nullptr) *okA = ok;
  return m;
}

ets_FloatMat ets_choleskyInvertsDecomposedUpper(const ets_FloatMat& uA, bool* okA) {
  shapeTest(uA, "ets_FloatMat ets_choleskyInvertsDecomposedUpper()");
  int32 n = uA.height(), w = uA.width();
  ets_FloatMat m = zeros(w, n);
  bool ok = true;
  // Row i of the inverse depends on the rows below it, so the work runs from the last row upwards.
  for (int32 i = n - 1; i >= 0; --i) {
    m[i][i] = 1 / uA[i][i];
    for (int32 c = i + 1; c < w; ++c) {
      float s = 0;
      for (int32 k = c; k >= i + 1; --k) s = s - uA[i][k] * m[k][c];
      m[i][c] = s * m[i][i];
    }
    if (std::fabs(uA[i][i]) < kTiny) ok = false;
  }
  if (okA != nullptr) *okA = *okA && ok;
  return m;
}

void ets_householderZeroRowLeftOf(ets_FloatMat& aA, int32 rowA, int32 colA) {
  checkReflectionIndices(aA, rowA, colA, "ets_householderZeroRowLeftOf( )");
  const ets_FloatVec& row = aA[rowA];
  float a = 0;
  for (int32 j = 0; j <= colA; ++j) a += std::fabs(row[j]);
  // With nothing to zero, v would be all zeros and the division by h below would fail.
  if (a == 0) return;
  float q = 0;
  for (int32 j = 0; j <= colA; ++j) q += row[j] * row[j];
  float sigma = std::sqrt(q);
  // Giving sigma the sign of the pivot makes the sum in v[colA] grow instead of cancel. A zero
  // pivot counts as positive here.
  if (row[colA] < 0 || std::isnan(row[colA])) sigma = -sigma;
  int32 w = aA.width(), hgt = aA.height();
  ets_FloatVec v;
  v.size(w, false);
  // Zeros to the right of colA keep those columns unchanged.
  for (int32 j = 0; j < w; ++j) v[j] = j < colA ? row[j] : 0;
  v[colA] = row[colA] + sigma;
  float h = 0.5f * v.norm2();
  ets_FloatVec wv;
  wv.size(hgt, false);
  for (int32 i = 0; i < hgt; ++i) {
    float s = 0;
    for (int32 k = 0; k < w; ++k) s += aA[i][k] * v[k];
    wv[i] = s / h;
  }
  for (int32 i = 0; i < hgt; ++i) {
    for (int32 j = 0; j < w; ++j) aA[i][j] = aA[i][j] - wv[i] * v[j];
  }
}

void ets_householderZeroColBelowOf(ets_FloatMat& aA, int32 colA, int32 rowA,
                                   ets_FloatMat& vA, ets_FloatMat& wA) {
  checkReflectionIndices(aA, rowA, colA, "ets_householderZeroColBelowOf( )");
  int32 hgt = aA.height(), w = aA.width();
  float a = 0;
  for (int32 k = rowA; k < hgt; ++k) a += std::fabs(aA[k][colA]);
  // Leaves vA and wA exactly as they came in, so a caller cannot take them for a new reflection.
  if (a == 0) return;
  float q = 0;
  for (int32 k = rowA; k < hgt; ++k) q += aA[k][colA] * aA[k][colA];
  // A zero pivot takes the negative root, opposite to the row version: the column (0, 3, 4) gives
  // v = (-5, 3, 4) and its pivot becomes 5.
  float sigma = aA[rowA][colA] > 0 ? std::sqrt(q) : -std::sqrt(q);
  // vA and wA must be different matrices from aA, which is still read after they are resized.
  // Zeros above rowA keep those rows unchanged.
  vA.size(1, hgt);
  vA.init(0);
  for (int32 k = rowA; k < hgt; ++k) vA[k][0] = aA[k][colA];
  vA[rowA][0] = aA[rowA][colA] + sigma;
  float t = 0;
  for (int32 k = 0; k < hgt; ++k) t += vA[k][0] * vA[k][0];
  wA.size(w, 1);
  for (int32 j = 0; j < w; ++j) {
    float s = 0;
    for (int32 k = 0; k < hgt; ++k) s += vA[k][0] * aA[k][j];
    wA[0][j] = s;
  }
  float h = 0.5f * t;
  // Scaled only after wA was formed from the unscaled v, so that vA * wA is exactly what gets
  // subtracted.
  for (int32 k = rowA; k < hgt; ++k) vA[k][0] = vA[k][0] / h;
  for (int32 i = 0; i < hgt; ++i) {
    for (int32 j = 0; j < w; ++j) aA[i][j] = aA[i][j] - wA[0][j] * vA[i][0];
  }
}

void ets_householderZeroColBelowOf(ets_FloatMat& aA, int32 colA, int32 rowA) {
  ets_FloatMat v, w;
  ets_householderZeroColBelowOf(aA, colA, rowA, v, w);
}

ets_FloatVec ets_solveTriangByBackSubs(ets_FloatMat& uA, ets_FloatVec& bA) {
  shapeTest(uA, "ets_FloatVec ets_solveTriangByBackSubs()");
  int32 n = uA.height(), w = uA.width();
  vectorTest(bA, n, "ets_FloatVec ets_solveTriangByBackSubs()");
  ets_FloatVec x;
  x.size(n, false);
  for (int32 i = 0; i < n; ++i) x[i] = 0;
  // Each step needs the later unknowns. For U with rows (2, 1) and (0, 4) and b = (4, 8), x[1] = 2
  // and x[0] = (4 - 2) / 2 = 1. A zero on the diagonal is not reported.
  for (int32 i = n - 1; i >= 0; --i) {
    float s = bA[i];
    for (int32 j = i + 1; j < w; ++j) s = s - uA[i][j] * x[j];
    x[i] = s / uA[i][i];
  }
  return x;
}
