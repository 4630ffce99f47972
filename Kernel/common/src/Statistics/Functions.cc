/*
 * Dense linear algebra on float matrices, with double precision in selected steps. The central
 * path is windowedSvd: Householder reflections make a symmetric matrix tridiagonal, shifted QR
 * steps find its eigenvalues, inverse iteration finds the eigenvectors, and the accumulated
 * reflections turn them back. est_svd feeds it the matrix of column products, and est_invert and
 * est_solution divide by the singular values. Public functions check shapes and pass on to workers
 * in the unnamed namespace; many results are built in locals and stored at the end, so that
 * outputs may overlap inputs.
 */
#include "Kernel/common/src/Statistics/Functions.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Smallest magnitude that est_invSat lets through; its reciprocal, 1e20, still fits a float.
const float kSat = 1e-20f;

typedef std::vector<double> DVec;
typedef std::vector<float> FVec;

// Every row must hold width() elements.
void checkRect(const ets_FloatMat& mA, const char* signatureA) {
  const int32 w = mA.width();
  for (int32 i = 0; i < mA.height(); ++i) {
    if (mA[i].size() != w) {
      throw ert_RangeError("%s:\nrow %i has %i elements, row 0 has %i",
                           signatureA, i, mA[i].size(), w);
    }
  }
}

// Equal width and height say nothing about the length of later rows, so checkRect follows.
// Symmetry is assumed by the callers and not tested.
void checkSquare(const ets_FloatMat& mA, const char* signatureA) {
  if (mA.width() != mA.height()) {
    throw ert_RangeError("%s:\nmatrix is not square but %i x %i", signatureA,
                         mA.height(), mA.width());
  }
  checkRect(mA, signatureA);
}

// A count of -1 stands for all that remain. A first index beyond the order passes here and is
// clamped by windowedSvd, which then yields an empty window.
void checkWindow(int32 firstA, int32 countA, const char* signatureA) {
  if (firstA < 0 || countA < -1) {
    throw ert_RangeError("%s:\ninvalid window first = %i, count = %i",
                         signatureA, firstA, countA);
  }
}

// n of a compact tridiagonal array of 2n - 1 values (0 for none); other
// lengths throw.
int32 compactOrder(int32 sizeA, const char* signatureA) {
  if (sizeA == 0) return 0;
  if (sizeA < 0 || sizeA % 2 == 0) {
    throw ert_RangeError("%s:\ncompact array of %i values is not 2n - 1 long",
                         signatureA, sizeA);
  }
  return (sizeA + 1) / 2;
}

float dotF(const float* aA, const float* bA, int32 nA) {
  float s = 0;
  for (int32 i = 0; i < nA; ++i) s += aA[i] * bA[i];
  return s;
}

// Scales to unit length; zero stays zero.
void normalizeF(float* vA, int32 nA) {
  float len = std::sqrt(dotF(vA, vA, nA));
  if (len == 0) return;
  float f = 1.0f / len;
  for (int32 i = 0; i < nA; ++i) vA[i] *= f;
}

void normalizeD(DVec& vA) {
  double s = 0;
  for (double x : vA) s += x * x;
  double len = std::sqrt(s);
  if (len == 0) return;
  double f = 1.0 / len;
  for (double& x : vA) x *= f;
}

double dotD(const DVec& aA, const DVec& bA) {
  double s = 0;
  for (size_t i = 0; i < aA.size(); ++i) s += aA[i] * bA[i];
  return s;
}

// y = T x on the compact form c of order n (y and x distinct).
template <class T>
void compactMap(const float* cA, int32 nA, const T* xA, T* yA) {
  // Element 2i of c is diagonal element i, and 2i + 1 couples i with i + 1, so for order 3, y[1] =
  // c[1] x[0] + c[2] x[1] + c[3] x[2]. The first and last rows lack one neighbour and are written
  // out; order 1 has no couplings to read.
  if (nA == 0) return;
  if (nA == 1) {
    yA[0] = T(cA[0]) * xA[0];
    return;
  }
  yA[0] = T(cA[0]) * xA[0] + T(cA[1]) * xA[1];
  for (int32 i = 1; i < nA - 1; ++i) {
    yA[i] = T(cA[2 * i - 1]) * xA[i - 1] + T(cA[2 * i]) * xA[i] +
            T(cA[2 * i + 1]) * xA[i + 1];
  }
  yA[nA - 1] = T(cA[2 * nA - 3]) * xA[nA - 2] + T(cA[2 * nA - 2]) * xA[nA - 1];
}

void compactLu(const float* cA, int32 nA, float shiftA, double* luA) {
  if (nA == 0) return;
  luA[0] = 0;
  // A shift that hits an eigenvalue can make a pivot vanish. Saturating avoids a division by zero,
  // and luSolve then returns a very long vector, which is what inverse iteration looks for.
  luA[1] = double(est_invSat(float(cA[0] - shiftA)));
  luA[2] = nA > 1 ? double(cA[1]) : 0.0;
  for (int32 i = 1; i < nA; ++i) {
    const double ePrev = cA[2 * i - 1];
    const double l = ePrev / luA[3 * (i - 1) + 1];
    const double u = double(float(cA[2 * i] - shiftA)) - ePrev * l;
    luA[3 * i] = l;
    luA[3 * i + 1] = est_invSat(u);
    luA[3 * i + 2] = i < nA - 1 ? double(cA[2 * i + 1]) : 0.0;
  }
}

// Runs forward through the multipliers into y, then backward through the pivots. bA is read
// completely before xA is written, so both may be the same array. Continuing the example of
// compactLu, b = {8, 8} gives y = {8, 4} and x = {1, 2}.
void luSolve(const double* luA, int32 nA, const double* bA, double* xA) {
  if (nA == 0) return;
  DVec y(nA);
  y[0] = bA[0];
  for (int32 i = 1; i < nA; ++i) y[i] = bA[i] - luA[3 * i] * y[i - 1];
  xA[nA - 1] = y[nA - 1] / luA[3 * (nA - 1) + 1];
  for (int32 i = nA - 2; i >= 0; --i) {
    xA[i] = (y[i] - luA[3 * i + 2] * xA[i + 1]) / luA[3 * i + 1];
  }
}

double rndVec(int32 nA, double seedA, float* vA) {
  for (int32 i = 0; i < nA; ++i) {
    seedA = ebs_random32(seedA);
    vA[i] = float(seedA - 0.5);
  }
  return seedA;
}

const char* const kTriDiagSig =
    "void est_symTriDiag( ets_FloatMat& aA, ets_FloatMat* qA )";
const char* const kEigenValuesSig =
    "void est_symTriDiagEigenValues( const ets_FloatMat& tA, ebs_FloatArr& eigA )";
const char* const kEigenVectorsSig =
    "ebs_FloatArr est_symTriDiagEigenVectors( const ets_FloatMat& tA, const "
    "ebs_FloatArr& valsA, ets_FloatMat& vA )";
const char* const kStableSig =
    "ebs_FloatArr est_stableSymTriDiagEigenVectors( const ets_FloatMat& tA, "
    "const ebs_FloatArr& valsA, ets_FloatMat& vA )";

// Clears row and column k outside the tridiagonal band by one reflection I - h u u^T, from the
// last row up to row 1. At the end aA holds T, and if qA is given, the original equals Q T Q^T.
void triDiag(ets_FloatMat& aA, ets_FloatMat* qA) {
  const int32 n = aA.width();
  if (qA != nullptr) qA->identity(n);
  FVec u(n), p(n), q(n);
  for (int32 m = n; m >= 2; --m) {
    const int32 k = m - 1;
    ets_FloatVec& rowK = aA[k];
    float sigma = 0;
    for (int32 j = 0; j < k; ++j) {
      u[j] = rowK[j];
      sigma += u[j] * u[j];
    }
    u[k] = 0;
    const float x = u[k - 1];
    // Giving alpha the sign of x avoids cancellation in x + alpha. For a row {3, 4}: sigma = 25,
    // alpha = 5, u = {3, 9} and H = 45, half the squared length of u.
    const float alpha = x > 0 ? std::sqrt(sigma) : -std::sqrt(sigma);
    const float bigH = 0.5f * (sigma + 2 * x * alpha + alpha * alpha);
    u[k - 1] = x + alpha;
    // A zero row gives H = 0; h = 0 then turns the whole step into a no-op instead of dividing by
    // zero.
    const float h = bigH != 0 ? float(1.0 / bigH) : 0.0f;
    for (int32 i = 0; i < m; ++i) {
      p[i] = h * dotF(aA[i].arrPtrE, u.data(), k);
    }
    // u[k] was set to 0, so p[k] does not enter here; it is needed for the border element below.
    const float bigK = dotF(p.data(), u.data(), m);
    const float kappa = float(double(bigK) * h * 0.5);
    for (int32 j = 0; j < k; ++j) q[j] = p[j] - kappa * u[j];
    for (int32 i = 0; i < k; ++i) {
      float* row = aA[i].arrPtrE;
      for (int32 j = 0; j < k; ++j) row[j] -= u[i] * q[j] + q[i] * u[j];
    }
    // Of the border, the element next to the diagonal survives. In the example p[k] = (3 * 3 + 4 *
    // 9) / 45 = 1, and 4 - 9 * 1 = -5, which is -alpha; the others vanish in theory and are set to
    // exactly 0.
    const float corr = u[k - 1] * p[k];
    aA[k][k - 1] -= corr;
    aA[k - 1][k] -= corr;
    for (int32 j = 0; j + 2 <= k; ++j) {
      aA[k][j] = 0;
      aA[j][k] = 0;
    }
    if (qA != nullptr) {
      for (int32 r = 0; r < n; ++r) {
        float* row = (*qA)[r].arrPtrE;
        const float s = h * dotF(row, u.data(), k);
        for (int32 j = 0; j < k; ++j) row[j] -= s * u[j];
      }
    }
  }
}

void triDiagEigenValues(const ets_FloatMat& tA, ebs_FloatArr& eigA) {
  const int32 n = tA.width();
  // e[i] couples i - 1 and i; e[0] and e[n] stay 0 so that the loops need no special first or last
  // row.
  DVec d(n), e(n + 1, 0.0);
  for (int32 i = 0; i < n; ++i) d[i] = tA[i][i];
  for (int32 i = 1; i < n; ++i) e[i] = tA[i - 1][i];
  // Banded Gram-Schmidt factors: column k of Q keeps rows k-1, k, k+1
  // (q[3k .. 3k+2]), column k of R rows k-2, k-1, k (r[3k .. 3k+2]).
  DVec q(3 * n + 4, 0.0), r(3 * n + 4, 0.0);
  auto qAt = [&](int32 colA, int32 rowA) -> double {
    if (colA < 0) return 0.0;
    return q[3 * colA + (rowA - colA + 1)];
  };
  // m is the order of the block still being worked on and shrinks as values settle at its end. If
  // the step limit is reached, the diagonal is returned as it stands.
  int32 m = n;
  const int64 maxSteps = 30 * int64(n) + 1;
  for (int64 step = 1; m >= 2 && step <= maxSteps; ++step) {
    const double a = d[m - 2], b = e[m - 1], c = d[m - 1];
    // The shift is the eigenvalue of the trailing 2 x 2 block nearer to c, which speeds up
    // convergence of the last element. a = 5, b = 2, c = 2 has mean 3.5 and rad 2.5, so mu = 1
    // rather than 6.
    const double mean = (a + c) / 2;
    const double rad = std::sqrt(b * b + (a - c) * (a - c) / 4);
    const double mu = c < mean ? mean - rad : mean + rad;
    for (int32 k = 0; k < m; ++k) {
      const double dk = d[k] - mu;
      const double ek = e[k];
      const double ek1 = k + 1 < m ? e[k + 1] : 0.0;
      const double r0 = qAt(k - 2, k - 1) * ek;
      const double r1 = qAt(k - 1, k - 1) * ek + qAt(k - 1, k) * dk;
      double rr = ek * ek + dk * dk + ek1 * ek1 - r0 * r0 - r1 * r1;
      const double r2 = std::sqrt(rr > 0 ? rr : 0.0);
      const double g = r2 > 0 ? 1.0 / r2 : 0.0;
      r[3 * k] = r0;
      r[3 * k + 1] = r1;
      r[3 * k + 2] = r2;
      q[3 * k] = g * (ek - r0 * qAt(k - 2, k - 1) - r1 * qAt(k - 1, k - 1));
      q[3 * k + 1] = g * (dk - r1 * qAt(k - 1, k));
      q[3 * k + 2] = g * ek1;
    }
    // R Q + mu I, terms reaching past the block taken as 0.
    for (int32 k = 0; k < m; ++k) {
      const double rkk = r[3 * k + 2];
      const double rk1 = k + 1 < m ? r[3 * (k + 1) + 1] : 0.0;
      const double qkk1 = k + 1 < m ? q[3 * k + 2] : 0.0;
      d[k] = rkk * q[3 * k + 1] + rk1 * qkk1 + mu;
      if (k < m - 1) {
        const double rk2 = k + 2 < m ? r[3 * (k + 2)] : 0.0;
        const double q2 = k + 2 < m ? q[3 * (k + 1) + 2] : 0.0;
        e[k + 1] = rkk * q[3 * (k + 1)] + rk1 * q[3 * (k + 1) + 1] + rk2 * q2;
      }
    }
    e[m] = 0;
    // Splits off trailing values whose coupling is negligible against the two diagonal elements:
    // if both are 1, a coupling below about 1.4e-4. Several may go in one step.
    while (m >= 2 &&
           e[m - 1] * e[m - 1] < 1e-8 * (d[m - 2] * d[m - 2] + d[m - 1] * d[m - 1])) {
      e[m - 1] = 0;
      --m;
    }
  }
  eigA.size(n, false);
  for (int32 i = 0; i < n; ++i) eigA[i] = float(d[i]);
}

// Inverse iteration for both routines; stableA: no zero test, deferred
// values dropped, rows stored compactly, no completion.
ebs_FloatArr eigenVectors(const ets_FloatMat& tA, const ebs_FloatArr& valsA,
                          ets_FloatMat& vA, bool stableA) {
  checkSquare(tA, stableA ? kStableSig : kEigenVectorsSig);
  const int32 n = tA.width();
  const int32 nVals = valsA.size();
  const FVec vals(valsA.arrPtrE, valsA.arrPtrE + nVals);
  FVec c(n > 0 ? 2 * n - 1 : 0);
  for (int32 i = 0; i < n; ++i) {
    c[2 * i] = tA[i][i];
    if (i + 1 < n) c[2 * i + 1] = tA[i][i + 1];
  }
  // With stableA false, rows[k] and values[k] belong to vals[k]; with stableA true they are packed
  // in order of acceptance and cut to length at the end.
  std::vector<FVec> rows(nVals, FVec(n, 0.0f));
  FVec values(nVals, 0.0f);
  std::vector<int32> accepted;  // rows in order of acceptance
  std::vector<int32> deferred;  // ascending
  double seed = 0;
  std::vector<FVec> starts;
  if (nVals > 0) {
    const double v0 = vals[0];
    seed = std::fabs(v0) < 1 ? v0 : 1.0 / v0;
    const int32 count = n < 100 ? n : 100;
    starts.assign(count, FVec(n));
    for (int32 s = 0; s < count; ++s) seed = rndVec(n, seed, starts[s].data());
  }
  DVec lu(3 * n), x(n), y(n), best(n);
  FVec v(n);
  for (int32 k = 0; k < nVals; ++k) {
    const float lambda = vals[k];
    // A zero value is left to the completion below, which fills the remaining directions as a
    // group.
    if (!stableA && lambda == 0) {
      deferred.push_back(k);
      continue;
    }
    compactLu(c.data(), n, lambda, lu.data());
    double gBest = -1;
    for (const FVec& s : starts) {
      for (int32 i = 0; i < n; ++i) x[i] = s[i];
      normalizeD(x);
      luSolve(lu.data(), n, x.data(), y.data());
      // x has unit length, so g is the squared growth under the inverse of T - lambda I. It is
      // large when lambda is close to an eigenvalue and x has a part along its vector; above
      // 10000, a growth of 100, no further start is tried.
      const double g = dotD(y, y);
      if (g > gBest) {
        best = y;
        gBest = g;
      }
      if (gBest > 10000) break;
    }
    y = best;
    normalizeD(y);
    if (gBest <= 1) {
      if (!stableA) deferred.push_back(k);
      continue;
    }
    double resPrev = 3.4028234663852886e38;
    // The first three solves keep lambda as the shift, so that the vector settles near the wanted
    // value; later ones shift by the current estimate mu, which converges faster.
    for (int32 it = 0; it < 100; ++it) {
      compactMap(c.data(), n, y.data(), x.data());
      const double rho = dotD(x, y);
      const float mu = float(est_invSat(rho));
      const float inv = 1.0f / mu;
      double res = 0;
      for (int32 i = 0; i < n; ++i) {
        const double dv = x[i] * inv - y[i];
        res += dv * dv;
      }
      // Leaves before the solve, so y is still the vector that this residual belongs to.
      if (res >= resPrev && it > 2) break;
      x = y;
      if (it >= 3) compactLu(c.data(), n, mu, lu.data());
      luSolve(lu.data(), n, x.data(), y.data());
      normalizeD(y);
      resPrev = res;
    }
    compactMap(c.data(), n, y.data(), x.data());
    const float mu = float(est_invSat(dotD(x, y)));
    bool owned = false;
    // If a later value is closer to the result than vals[k], the vector is left for that one: with
    // values 5 and 4.9 and mu = 4.92, 0.02 is less than 0.08. A vector accepted earlier is caught
    // by the projection below instead.
    for (int32 j = k + 1; j < nVals && !owned; ++j) {
      const float dj = vals[j] - mu, dk = vals[k] - mu;
      owned = dj * dj < dk * dk;
    }
    if (owned) {
      if (!stableA) deferred.push_back(k);
      continue;
    }
    for (int32 i = 0; i < n; ++i) v[i] = float(y[i]);
    auto project = [&](const FVec& rowA) {
      double beta = 0;
      for (int32 i = 0; i < n; ++i) beta += double(rowA[i]) * v[i];
      for (int32 i = 0; i < n; ++i) v[i] = float(v[i] - rowA[i] * beta);
    };
    if (stableA) {
      for (size_t a = 0; a < accepted.size(); ++a) project(rows[a]);
    } else {
      for (int32 a : accepted) project(rows[a]);
    }
    // v had unit length, so a squared length of 0.99 or less means that it overlapped accepted
    // vectors too much to count as a new direction. The negated comparison also rejects NaN.
    if (!(dotF(v.data(), v.data(), n) > 0.99f)) {
      if (!stableA) deferred.push_back(k);
      continue;
    }
    normalizeF(v.data(), n);
    const int32 slot = stableA ? int32(accepted.size()) : k;
    rows[slot] = v;
    values[slot] = mu;
    accepted.push_back(k);
    // Takes the new direction out of the starts, so that later values, above all equal ones, are
    // led to other vectors.
    for (FVec& s : starts) {
      const float dv = dotF(v.data(), s.data(), n);
      for (int32 i = 0; i < n; ++i) s[i] -= dv * v[i];
    }
  }

  if (stableA) {
    const int32 count = int32(accepted.size());
    rows.resize(count);
    values.resize(count);
  } else if (!deferred.empty()) {
    const int32 nDef = int32(deferred.size());
    float mDef = 0, mAll = 0;
    for (int32 k : deferred) mDef = std::max(mDef, std::fabs(vals[k]));
    for (float val : vals) mAll = std::max(mAll, std::fabs(val));
    // Removes the components along rowA in order (float).
    auto removeAlong = [n](FVec& wA, const FVec& rowA) {
      const float dv = dotF(rowA.data(), wA.data(), n);
      for (int32 i = 0; i < n; ++i) wA[i] -= dv * rowA[i];
    };
    // Deferred values that are tiny against the largest need no exact eigenvectors: random vectors
    // made orthogonal to the accepted rows complete the set, and the requested values are kept.
    if (1e-5f * mAll > mDef) {
      FVec w(n);
      for (int32 k : deferred) {
        seed = rndVec(n, seed, w.data());
        for (int32 a : accepted) removeAlong(w, rows[a]);
        normalizeF(w.data(), n);
        rows[k] = w;
        values[k] = vals[k];
        accepted.push_back(k);
      }
    } else {
      // Otherwise the deferred vectors are found together: basis spans a space orthogonal to the
      // accepted rows, and repeated multiplication by T within it turns z towards eigenvectors.
      std::vector<FVec> basis(nDef, FVec(n));
      for (int32 cI = 0; cI < nDef; ++cI) {
        FVec& w = basis[cI];
        seed = rndVec(n, seed, w.data());
        for (int32 a : accepted) removeAlong(w, rows[a]);
        for (int32 j = 0; j < cI; ++j) removeAlong(w, basis[j]);
        normalizeF(w.data(), n);
      }
      std::vector<FVec> z = basis;
      FVec nu(nDef, 0.0f), t(n), zc(n);
      for (int32 sweep = 0; sweep < 100; ++sweep) {
        double sum = 0;
        for (int32 cI = 0; cI < nDef; ++cI) {
          compactMap(c.data(), n, z[cI].data(), t.data());
          nu[cI] = std::sqrt(dotF(t.data(), t.data(), n));
          const float f = nu[cI] > 0 ? 1.0f / nu[cI] : 0.0f;
          float delta = 0;
          for (int32 i = 0; i < n; ++i) {
            const float dv = f * t[i] - z[cI][i];
            delta += dv * dv;
          }
          sum += double(delta) * delta;
          std::fill(zc.begin(), zc.end(), 0.0f);
          // Projecting on basis keeps accepted directions from creeping back in; removing the
          // earlier z[j] afterwards keeps the vectors from turning to the same one.
          for (int32 j = 0; j < nDef; ++j) {
            const float wt = dotF(basis[j].data(), t.data(), n);
            for (int32 i = 0; i < n; ++i) zc[i] += wt * basis[j][i];
          }
          for (int32 j = 0; j < cI; ++j) removeAlong(zc, z[j]);
          normalizeF(zc.data(), n);
          z[cI] = zc;
        }
        if (nDef * 1e-10 > sum) break;
      }
      for (int32 cI = 0; cI < nDef; ++cI) {
        const int32 k = deferred[cI];
        rows[k] = z[cI];
        values[k] = nu[cI];
        accepted.push_back(k);
      }
    }
  }

  const int32 nRows = int32(rows.size());
  vA.size(n, nRows);
  for (int32 r = 0; r < nRows; ++r) {
    for (int32 i = 0; i < n; ++i) vA[r][i] = rows[r][i];
  }
  ebs_FloatArr result;
  result.size(nRows, false);
  for (int32 r = 0; r < nRows; ++r) result[r] = values[r];
  return result;
}

// Values by decreasing magnitude, signs kept.
void orderByMagnitude(ebs_FloatArr& sA) {
  ebs_FloatArr mags;
  mags.size(sA.size(), false);
  for (int32 i = 0; i < sA.size(); ++i) mags[i] = std::fabs(sA[i]);
  sA.reorder(mags.indexArrSorted(ebs_DESCEND));
}

// The windowed decomposition of both destructive forms; gramA selects the
// clamped, sorted values with the zero tail.
void windowedSvd(ets_FloatMat& aA, ebs_FloatArr& sA, ets_FloatMat& vA,
                 int32 firstA, int32 countA, bool gramA, int32 zeroTailA,
                 const char* signatureA) {
  checkSquare(aA, signatureA);
  checkWindow(firstA, countA, signatureA);
  const int32 n = aA.width();
  const int32 first = firstA < n ? firstA : n;
  int32 wanted = n - first;
  if (countA != -1 && countA < wanted) wanted = countA;
  // The raw arguments decide: first 0 with a count equal to the order gives the same window but
  // takes the stable route, which may return fewer rows.
  const bool fast = firstA == 0 && countA == -1;
  ets_FloatMat q;
  // aA is overwritten with T here, and both the eigenvalue and the eigenvector step read T from
  // it, so the order is fixed.
  triDiag(aA, &q);
  ebs_FloatArr s;
  triDiagEigenValues(aA, s);
  if (gramA) {
    // A matrix of products has no negative eigenvalues, so negative ones are rounding and become 0
    // before sorting. The tail is then zeroed where the caller knows the rank: of 5 values with a
    // tail of 2, indices 3 and 4.
    for (int32 i = 0; i < s.size(); ++i) s[i] = s[i] > 0 ? s[i] : 0.0f;
    s.sort(ebs_DESCEND);
    if (zeroTailA > 0) {
      const int32 from = s.size() - zeroTailA > 0 ? s.size() - zeroTailA : 0;
      for (int32 i = from; i < s.size(); ++i) s[i] = 0;
    }
  } else {
    orderByMagnitude(s);
  }
  ebs_FloatArr window = s.subArr(first, wanted);
  ets_FloatMat v;
  ebs_FloatArr values = eigenVectors(aA, window, v, !fast);
  // Turns eigenvectors of T into those of the input by multiplying with Q; tmp is needed because
  // each new element reads the whole old row.
  FVec tmp(n);
  for (int32 r = 0; r < v.height(); ++r) {
    float* row = v[r].arrPtrE;
    for (int32 j = 0; j < n; ++j) tmp[j] = dotF(q[j].arrPtrE, row, n);
    for (int32 j = 0; j < n; ++j) row[j] = tmp[j];
  }
  sA = values;
  vA = v;
}

const char* const kSolutionSig =
    "ets_FloatVec est_solution( const ets_FloatVec& bA, const ets_FloatMat& "
    "uA,const ebs_FloatArr& dA, const ets_FloatMat& vA, float toleranceA )";

float maxOrZero(const ebs_FloatArr& aA) {
  float m = 0;
  for (int32 i = 0; i < aA.size(); ++i) {
    if (i == 0 || aA[i] > m) m = aA[i];
  }
  return m;
}

}  // namespace

// Zero becomes -1e-20, as the sign test asks for greater than 0; other small values keep their
// sign, and NaN passes through.
float est_invSat(float xA) {
  if (std::fabs(xA) < kSat) return xA > 0 ? kSat : -kSat;
  return xA;
}

double est_invSat(double xA) {
  const double sat = kSat;
  if (std::fabs(xA) < sat) return xA > 0 ? sat : -sat;
  return xA;
}

// Subtracts the parts along the finished rows above, one after the other, then normalises: {3, 0}
// and {1, 2} become {1, 0} and {0, 1}. A row reduced exactly to zero stays zero.
void est_orthnorm(ets_FloatMat& mA) {
  checkRect(mA, "void est_orthnorm( ets_FloatMat& mA )");
  const int32 n = mA.width();
  for (int32 i = 0; i < mA.height(); ++i) {
    float* v = mA[i].arrPtrE;
    for (int32 j = 0; j < i; ++j) {
      const float* rj = mA[j].arrPtrE;
      const float d = dotF(rj, v, n);
      for (int32 l = 0; l < n; ++l) v[l] -= d * rj[l];
    }
    normalizeF(v, n);
  }
}

// Works column by column with row exchanges, so that row i of L U is row permA[i] of aA. {{2, 1},
// {4, 4}} picks 4 as pivot and gives permA = {1, 0} and luA = {{4, 4}, {0.5, -1}}; the unit
// diagonal of L is not stored.
void est_luDecomposition(const ets_FloatMat& aA, ets_FloatMat& luA,
                         ebs_IntArr& permA) {
  if (aA.width() != aA.height()) {
    throw ert_Error("%s:\naA must be a square matrix", "");
  }
  checkRect(aA,
            "void est_luDecomposition( const ets_FloatMat& aA, ets_FloatMat& "
            "luA, ebs_IntArr& permA )");
  const int32 n = aA.width();
  ets_FloatMat lu(n, n);
  lu.init(0);
  ebs_IntArr perm;
  perm.size(n, false);
  perm.init(ebs_ASCEND);
  std::vector<FVec> t(n);
  for (int32 j = 0; j < n; ++j) {
    FVec& tj = t[j];
    tj.assign(j + 1, 0.0f);
    for (int32 i = 0; i < j; ++i) {
      float s = aA[perm[i]][j];
      for (int32 k = 0; k < i; ++k) s -= lu[i][k] * tj[k];
      tj[i] = s;
    }
    int32 p = j;
    float big = 0;
    for (int32 i = j; i < n; ++i) {
      float s = aA[perm[i]][j];
      for (int32 k = 0; k < j; ++k) s -= lu[i][k] * tj[k];
      lu[i][j] = s;
      if (std::fabs(s) > big) {
        big = std::fabs(s);
        p = i;
      }
    }
    if (p != j) {
      // Later columns are not computed yet and will read aA through perm, so swapping up to column
      // j is enough.
      for (int32 k = 0; k <= j; ++k) std::swap(lu[p][k], lu[j][k]);
      std::swap(perm[p], perm[j]);
    }
    tj[j] = lu[j][j];
    const float pivot = lu[j][j];
    float f;
    // The pivot is the largest candidate in magnitude, so when it is 1e-20 or less the bounded
    // factor keeps the multipliers within about 1.
    if (std::fabs(pivot) > kSat) {
      f = float(1.0 / pivot);
    } else {
      f = pivot > 0 ? 1e20f : -1e20f;
    }
    for (int32 i = j + 1; i < n; ++i) lu[i][j] *= f;
  }
  for (int32 col = 0; col < n; ++col) {
    for (int32 row = 0; row <= col; ++row) lu[row][col] = t[col][row];
  }
  luA = lu;
  permA = perm;
}

// qA may be null when the transformation is not wanted. Elements outside the band of aA end up as
// exact zeros.
void est_symTriDiag(ets_FloatMat& aA, ets_FloatMat* qA) {
  checkSquare(aA, kTriDiagSig);
  triDiag(aA, qA);
}

void est_symTriDiagEigenValues(const ets_FloatMat& tA, ebs_FloatArr& eigA) {
  checkSquare(tA, kEigenValuesSig);
  triDiagEigenValues(tA, eigA);
}

void est_compactTriDiagSymMat(const ets_FloatMat& tA, ebs_FloatArr& cA) {
  checkSquare(tA,
              "void est_compactTriDiagSymMat( const ets_FloatMat& tA, "
              "ebs_FloatArr& cA )");
  const int32 n = tA.width();
  ebs_FloatArr c;
  c.size(n > 0 ? 2 * n - 1 : 0, false);
  for (int32 i = 0; i < n; ++i) {
    c[2 * i] = tA[i][i];
    if (i + 1 < n) c[2 * i + 1] = tA[i][i + 1];
  }
  cA = c;
}

namespace {

template <class V>
void compactMapChecked(const ebs_FloatArr& cA, const V& xA, V& yA,
                       const char* signatureA) {
  const int32 n = compactOrder(cA.size(), signatureA);
  if (n != xA.size()) {
    throw ert_RangeError("%s:\nvector of %i elements for a matrix of order %i",
                         signatureA, xA.size(), n);
  }
  // compactMap needs distinct vectors; the local y lets a caller pass the same one for xA and yA.
  V y;
  y.size(n, false);
  compactMap(cA.arrPtrE, n, xA.arrPtrE, y.arrPtrE);
  yA = y;
}

}  // namespace

void est_compactTriDiagSymMap(const ebs_FloatArr& cA, const ets_FloatVec& xA,
                              ets_FloatVec& yA) {
  compactMapChecked(cA, xA, yA,
                    "void est_compactTriDiagSymMap( const ebs_FloatArr& cA, "
                    "const ets_FloatVec& xA, ets_FloatVec& yA )");
}

void est_compactTriDiagSymMap(const ebs_FloatArr& cA, const ets_DoubleVec& xA,
                              ets_DoubleVec& yA) {
  compactMapChecked(cA, xA, yA,
                    "void est_compactTriDiagSymMap( const ebs_FloatArr& cA, "
                    "const ets_DoubleVec& xA, ets_DoubleVec& yA )");
}

void est_compactLuDecomposition(const ebs_FloatArr& cA, float shiftA,
                                ebs_DoubleArr& luA) {
  const int32 n = compactOrder(
      cA.size(),
      "void est_compactLuDecomposition( const ebs_FloatArr& cA, float shiftA, "
      "ebs_DoubleArr& luA )");
  ebs_DoubleArr lu;
  lu.size(3 * n, false);
  compactLu(cA.arrPtrE, n, shiftA, lu.arrPtrE);
  luA = lu;
}

void est_luInvMap(const ebs_DoubleArr& luA, const ets_DoubleVec& bA,
                  ets_DoubleVec& xA) {
  const int32 n = bA.size();
  if (luA.size() != 3 * n) {
    throw ert_RangeError(
        "void est_luInvMap( const ebs_DoubleArr& luA, const ets_DoubleVec& bA, "
        "ets_DoubleVec& xA ):\ncompact LU of %i values for a vector of %i",
        luA.size(), n);
  }
  ets_DoubleVec x;
  x.size(n, false);
  luSolve(luA.arrPtrE, n, bA.arrPtrE, x.arrPtrE);
  xA = x;
}

double est_createRndVec(int32 nA, double seedA, ets_FloatVec& vA) {
  if (nA < 0) {
    throw ert_RangeError(
        "double est_createRndVec( int32 nA, double seedA, ets_FloatVec& vA ):\n"
        "negative size %i",
        nA);
  }
  vA.size(nA, false);
  return rndVec(nA, seedA, vA.arrPtrE);
}

ebs_FloatArr est_symTriDiagEigenVectors(const ets_FloatMat& tA,
                                        const ebs_FloatArr& valsA,
                                        ets_FloatMat& vA) {
  return eigenVectors(tA, valsA, vA, false);
}

// May yield fewer rows than valsA has elements; the returned values belong to the rows kept and
// are refined from the ones passed in.
ebs_FloatArr est_stableSymTriDiagEigenVectors(const ets_FloatMat& tA,
                                              const ebs_FloatArr& valsA,
                                              ets_FloatMat& vA) {
  return eigenVectors(tA, valsA, vA, true);
}

void est_symEigenValues(const ets_FloatMat& aA, ebs_FloatArr& eigA) {
  checkSquare(aA,
              "void est_symEigenValues( const ets_FloatMat& aA, ebs_FloatArr& "
              "eigA )");
  ets_FloatMat t(aA);
  triDiag(t, nullptr);
  ebs_FloatArr eig;
  triDiagEigenValues(t, eig);
  orderByMagnitude(eig);
  eigA = eig;
}

void est_destructiveSymSvd(ets_FloatMat& aA, ebs_FloatArr& sA, ets_FloatMat& vA,
                           int32 firstA, int32 countA) {
  windowedSvd(aA, sA, vA, firstA, countA, false, 0,
              "void est_destructiveSymSvd( ets_FloatMat& aA, ebs_FloatArr& sA, "
              "ets_FloatMat& vA, int32 firstA, int32 countA )");
}

void est_symSvd(const ets_FloatMat& aA, ebs_FloatArr& sA, ets_FloatMat& vA,
                int32 firstA, int32 countA) {
  ets_FloatMat a(aA);
  windowedSvd(a, sA, vA, firstA, countA, false, 0,
              "void est_symSvd( const ets_FloatMat& aA, ebs_FloatArr& sA, "
              "ets_FloatMat& vA, int32 firstA, int32 countA )");
}

void est_destructiveGramSvd(ets_FloatMat& gA, ebs_FloatArr& sA,
                            ets_FloatMat& vA, int32 firstA, int32 countA,
                            int32 zeroTailA) {
  windowedSvd(gA, sA, vA, firstA, countA, true, zeroTailA,
              "void est_destructiveGramSvd( ets_FloatMat& gA, ebs_FloatArr& "
              "sA, ets_FloatMat& vA, int32 firstA, int32 countA, int32 "
              "zeroTailA )");
}

void est_gramSvd(const ets_FloatMat& gA, ebs_FloatArr& sA, ets_FloatMat& vA,
                 int32 firstA, int32 countA) {
  ets_FloatMat g(gA);
  windowedSvd(g, sA, vA, firstA, countA, true, 0,
              "void est_gramSvd( const ets_FloatMat& gA, ebs_FloatArr& sA, "
              "ets_FloatMat& vA, int32 firstA, int32 countA )");
}

void est_svd(const ets_FloatMat& aA, ets_FloatMat& uA, ebs_FloatArr& sA,
             ets_FloatMat& vA) {
  checkRect(aA,
            "void est_svd( const ets_FloatMat& aA, ets_FloatMat& uA, "
            "ebs_FloatArr& sA, ets_FloatMat& vA )");
  const int32 m = aA.height();
  const int32 n = aA.width();
  // Collects G = A^T A row by row in the lower triangle and mirrors it afterwards. Its eigenvalues
  // are the squares of the singular values, and its eigenvectors form V.
  ets_FloatMat g(n, n);
  g.init(0);
  for (int32 r = 0; r < m; ++r) {
    const float* a = aA[r].arrPtrE;
    for (int32 j = 0; j < n; ++j) {
      float* gj = g[j].arrPtrE;
      gj[j] += a[j] * a[j];
      for (int32 k = 0; k < j; ++k) gj[k] += a[k] * a[j];
    }
  }
  for (int32 j = 0; j < n; ++j) {
    for (int32 k = 0; k < j; ++k) g[k][j] = g[j][k];
  }
  ebs_FloatArr s;
  ets_FloatMat v;
  // G has at most rank m, so n - m values must be zero: 3 columns and 2 rows give a tail of 1. The
  // full window yields n values and vectors, which the loops below rely on.
  windowedSvd(g, s, v, 0, -1, true, n - m > 0 ? n - m : 0, "");
  for (int32 i = 0; i < n; ++i) {
    s[i] = std::sqrt(s[i] > 0 ? s[i] : 0.0f);
  }
  // U and V are written into the caller's matrices, whose rows are reused
  // when the shapes match; U goes through a temporary only when it is the
  // input itself.
  ets_FloatMat uCopy;
  ets_FloatMat& u = &uA == &aA ? uCopy : uA;
  u.size(n, m);
  for (int32 i = 0; i < m; ++i) {
    for (int32 j = 0; j < n; ++j) {
      // U is A V divided by the singular values; a value of 1e-10 or less gives a zero column
      // instead of a huge one.
      const double gj = s[j] > 1e-10 ? 1.0 / s[j] : 0.0;
      u[i][j] = float(gj * (aA[i] * v[j]));
    }
  }
  if (&u == &uCopy) uA = uCopy;
  sA = s;
  vA.size(n, n);
  // v holds the eigenvectors as rows and vA as columns, so that the input equals U diag(s) V^T.
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) vA[i][j] = v[j][i];
  }
}

// Replaces mA by its pseudo-inverse V diag(1 / s) U^T, so a matrix of m rows and n columns becomes
// one of n rows and m columns.
void est_invert(ets_FloatMat& mA, float toleranceA) {
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(mA, u, s, v);
  const int32 m = u.height();
  const int32 n = s.size();
  const float tau = toleranceA * maxOrZero(s);
  for (int32 j = 0; j < n; ++j) {
    // Singular values up to tau count as zero: with tolerance 0.001 and values 10 and 0.005, tau
    // is 0.01 and the second is dropped. With tolerance 0 the strict comparison still avoids
    // dividing by zero.
    const float sInv = s[j] > tau ? 1.0f / s[j] : 0.0f;
    for (int32 i = 0; i < m; ++i) u[i][j] *= sInv;
  }
  ets_FloatMat result(m, n);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < m; ++j) result[i][j] = v[i] * u[j];
  }
  mA = result;
}

ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& uA,
                          const ebs_FloatArr& dA, const ets_FloatMat& vA,
                          float toleranceA) {
  if (bA.size() != uA.height()) {
    throw ert_Error("%s:\nbA.size()  != uA.height()", kSolutionSig);
  }
  if (uA.width() != vA.height()) {
    throw ert_Error("%s:\nuA.width() != vA.height()", kSolutionSig);
  }
  if (dA.size() != uA.width()) {
    throw ert_Error("%s:\ndA.size()  != vA.height()", kSolutionSig);
  }
  checkRect(uA, kSolutionSig);
  checkRect(vA, kSolutionSig);
  const int32 n = uA.width();
  if (vA.height() > 0 && vA.width() != n) {
    throw ert_RangeError("%s:\nvA.width() != vA.height()", kSolutionSig);
  }
  const float tau = toleranceA * maxOrZero(dA);
  // Computes x = V diag(1 / d) U^T b from right to left, which gives the least squares solution of
  // smallest length. Components whose value is at most tau are set to 0, as dividing by it would
  // magnify errors.
  FVec t(n, 0.0f);
  for (int32 i = 0; i < uA.height(); ++i) {
    const float* row = uA[i].arrPtrE;
    for (int32 j = 0; j < n; ++j) t[j] += row[j] * bA[i];
  }
  for (int32 i = 0; i < n; ++i) {
    t[i] = dA[i] > tau ? float(t[i] * (1.0 / dA[i])) : 0.0f;
  }
  ets_FloatVec x;
  x.size(n, false);
  for (int32 i = 0; i < n; ++i) x[i] = dotF(vA[i].arrPtrE, t.data(), n);
  return x;
}

ets_FloatVec est_solution(const ets_FloatVec& bA, const ets_FloatMat& aA,
                          float toleranceA) {
  if (bA.size() != aA.height()) {
    throw ert_Error(
        "%s:\nbA.size() != aA.height()",
        "ets_FloatVec est_solution( const ets_FloatVec& bA, const ets_FloatMat& "
        "aA, float toleranceA )");
  }
  ets_FloatMat u, v;
  ebs_FloatArr d;
  est_svd(aA, u, d, v);
  return est_solution(bA, u, d, v, toleranceA);
}
