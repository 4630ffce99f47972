/*
 * Finds independent components in a set of vectors with a fixed-point iteration on whitened data.
 * The data are centred, projected on the eigenvectors of their covariance and scaled to unit
 * variance; the iteration then looks for an orthonormal separating matrix, and the basis combines
 * that matrix with the whitening. One entry point uses the leading components, the other a random
 * choice of whitening rows. Intermediate results are kept in the object even by const methods, and
 * the random variant reuses an existing whitening, so earlier calls affect later ones until free()
 * is called.
 */
#include "Kernel/common/src/Statistics/ICA.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Statistics/Fields.h"
#include "Kernel/common/src/Statistics/Functions.h"

namespace {

int32 icaWallClock() { return static_cast<int32>(std::time(nullptr)); }

const char* const kIcaPcaSig =
    "void est_ICA::pcaBySvd( const ets_FloatVecArr& dataA, ets_FloatVec& meanA, "
    "ets_FloatVec& variancesA, ets_FloatMat& eigenvectorsA ) const";

// r x c zeros.
ets_FloatMat zeros(int32 rowsA, int32 colsA) {
  // The matrix constructor takes the width first, then the height.
  ets_FloatMat m(colsA, rowsA);
  m.init(0);
  return m;
}

// The number of distinct rows the draw below can reach among d. Every draw
// is a multiple of 1/65535 and the generator runs through all 65535 of
// them, so which indices come up depends on d alone: the integer part of
// v / 65535 * (d - 2) never reaches d - 2, and past 65535 rows the draws are
// too few to reach every index. Counted with the draw's own arithmetic.
int32 drawableRows(int32 dA) {
  // With fewer than two rows, d - 2 is negative and no index is valid. With d = 5 the loop counts
  // the indices 0, 1 and 2, so the result is 3.
  if (dA < 2) return 0;
  int32 count = 0;
  int32 last = -1;
  for (int32 v = 0; v < 65535; ++v) {
    const float x = static_cast<float>(v) / 65535.0f;
    int32 index = static_cast<int32>(x * static_cast<float>(dA - 2));
    if (index < 0) index = 0;
    if (index > dA - 2) index = dA - 2;
    if (index != last) ++count;  // the index never decreases with v
    last = index;
  }
  return count;
}

float columnDot(const ets_FloatMat& aA, int32 iA, const ets_FloatMat& bA, int32 jA) {
  float s = 0;
  for (int32 r = 0; r < aA.height(); ++r) s += aA[r][iA] * bA[r][jA];
  return s;
}

}  // namespace

// The seed for the random starts comes through this pointer, so replacing the function, for
// example with a constant one, controls where the sequence begins.
int32 (*est_ICA::clockG)() = icaWallClock;

// Copies the settings only. The target keeps its own mean, whitening, separating matrix and basis,
// along with the whitenedE flag that goes with them.
est_ICA& est_ICA::operator=(const est_ICA& icaA) {
  if (this == &icaA) return *this;
  numBasisE = icaA.numBasisE;
  numIcaE = icaA.numIcaE;
  methodE = icaA.methodE;
  maxIterationsE = icaA.maxIterationsE;
  maxTriesE = icaA.maxTriesE;
  epsilonE = icaA.epsilonE;
  return *this;
}

void est_ICA::free() {
  // Clearing the flag makes the next analyzeRandomSubSpace compute a new whitening instead of
  // using the freed one. The settings are not touched.
  whitenedE = false;
  meanE.free();
  variancesE.free();
  eigenvectorsE.free();
  whiteningE.free();
  whiteDataE.free();
  separatingE.free();
  basisE.free();
}

void est_ICA::pcaBySvd(const ets_FloatVecArr& dataA, ets_FloatVec& meanA,
                       ets_FloatVec& variancesA, ets_FloatMat& eigenvectorsA) const {
  const int32 n = dataA.size();
  // The covariance is divided by n - 1, which would be zero for a single vector.
  if (n < 2) {
    throw ert_RangeError("%s:\nthe covariance needs at least two vectors, not %i",
                         kIcaPcaSig, n);
  }
  const int32 d = dataA[0].size();
  for (int32 t = 0; t < n; ++t) {
    if (dataA[t].size() != d) {
      throw ert_RangeError("%s:\nvector %i has %i elements, vector 0 has %i", kIcaPcaSig,
                           t, dataA[t].size(), d);
    }
  }
  ets_FloatVec mean = dataA[0];
  for (int32 t = 1; t < n; ++t) mean += dataA[t];
  mean *= 1.0f / static_cast<float>(n);
  ets_FloatMat s = zeros(d, d);
  for (int32 t = 0; t < n; ++t) {
    const ets_FloatVec y = dataA[t] - mean;
    // The covariance is symmetric, so only the entries with r >= c are summed; the loop after this
    // one mirrors them.
    for (int32 c = 0; c < d; ++c) {
      for (int32 r = c; r < d; ++r) s[c][r] += y[c] * y[r];
    }
  }
  for (int32 c = 0; c < d; ++c) {
    for (int32 r = c + 1; r < d; ++r) s[r][c] = s[c][r];
  }
  s *= 1.0f / static_cast<float>(n - 1);
  ets_FloatMat u, v;
  ebs_FloatArr values;
  // The covariance is symmetric with no negative eigenvalues, so its singular values are its
  // eigenvalues and the columns of v its eigenvectors. They are transposed into rows for sorting
  // along with their values, largest first, and turned back into columns at the end.
  est_svd(s, u, values, v);
  ets_FloatMat rows = v.transposed();
  if (d > 1) ebs_heapSortDescend(values, rows, 0, d - 1);
  meanA = mean;
  static_cast<ebs_FloatArr&>(variancesA) = values;
  eigenvectorsA = rows.transposed();
}

// Fills whiteDataE with one row per component and one column per vector. It subtracts meanE, which
// therefore has to be set before the call.
void est_ICA::whitenData(const ets_FloatVecArr& dataA,
                         const ets_FloatMat& whiteningA) const {
  const int32 n = dataA.size(), k = whiteningA.height();
  ets_FloatMat white = zeros(k, n);
  for (int32 t = 0; t < n; ++t) {
    const ets_FloatVec y = whiteningA * (dataA[t] - meanE);
    for (int32 i = 0; i < k; ++i) white[i][t] = y[i];
  }
  whiteDataE = white;
}

void est_ICA::whitenByPCA(const ets_FloatVecArr& dataA) const {
  whiten(dataA, numBasisE);
}

void est_ICA::whiten(const ets_FloatVecArr& dataA, int32 numBasisA) const {
  ets_FloatVec mean, variances;
  ets_FloatMat eigenvectors;
  pcaBySvd(dataA, mean, variances, eigenvectors);
  const int32 d = variances.size();
  // A negative or too large request keeps all d components: with d = 3, both -1 and 5 give 3,
  // while 2 gives 2.
  const int32 k = numBasisA < 0 || numBasisA > d ? d : numBasisA;
  ets_FloatMat w = eigenvectors.transposed();
  for (int32 i = 0; i < k; ++i) {
    // A vanishing variance has no finite whitening row.
    if (!(variances[i] > 0)) {
      throw ert_RangeError(
          "void est_ICA::whitenByPCA( const ets_FloatVecArr& dataA ) const:\n"
          "kept component %i has variance %g",
          i, variances[i]);
    }
    // Dividing by the standard deviation gives the projected data unit variance: a variance of 4
    // scales the row by 0.5.
    w[i] *= 1.0f / std::sqrt(variances[i]);
  }
  // The members change only after each kept row has been scaled, so a refused variance leaves the
  // previous whitening intact. The mean has to be stored before whitenData reads it.
  meanE = mean;
  variancesE = variances;
  eigenvectorsE = eigenvectors;
  whiteningE = w.subMat(k, d, 0, 0);
  whitenData(dataA, whiteningE);
  whitenedE = true;
}

void est_ICA::gramSchmidtOrthogonalization(const ets_FloatMat& aA, ets_FloatMat& bA) {
  // Working on a copy lets the caller pass the same matrix as input and output, as fixedPointICA
  // does.
  const ets_FloatMat a(aA);
  ets_FloatMat b = zeros(a.height(), a.width());
  const int32 rows = a.height();
  std::vector<float> v(rows);
  for (int32 j = 0; j < a.width(); ++j) {
    for (int32 r = 0; r < rows; ++r) v[r] = a[r][j];
    for (int32 i = 0; i < j; ++i) {
      const float f = columnDot(a, j, b, i);
      for (int32 r = 0; r < rows; ++r) v[r] -= f * b[r][i];
    }
    float len2 = 0;
    for (int32 r = 0; r < rows; ++r) len2 += v[r] * v[r];
    const float len = std::sqrt(len2);
    // A column of length zero is stored as it is, since it cannot be normalized.
    for (int32 r = 0; r < rows; ++r) b[r][j] = len != 0 ? v[r] * (1.0f / len) : v[r];
  }
  bA = b;
}

// Multiplies aA by the inverse square root of its transpose times itself, which treats the columns
// alike instead of favouring the first. A single column ( 3, 4 ) gives m = 25 and a factor of 0.2,
// hence ( 0.6, 0.8 ). The columns have to be linearly independent, or a singular value of zero
// gives an infinite factor.
void est_ICA::symmetricOrthogonalization(const ets_FloatMat& aA, ets_FloatMat& bA) {
  const ets_FloatMat a(aA);
  const ets_FloatMat m = a.transposed() * a;
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(m, u, s, v);
  for (int32 i = 0; i < s.size(); ++i) {
    const float f = 1.0f / std::sqrt(s[i]);
    for (int32 r = 0; r < u.height(); ++r) u[r][i] *= f;
  }
  bA = a * (u * v.transposed());
}

bool est_ICA::fixedPointICA(int32& iterationsA, float& convergenceA) const {
  const ets_FloatMat& z = whiteDataE;
  const int32 k = z.height(), n = z.width();
  const int32 m = numIcaE < 0 ? k : numIcaE;
  // At most k orthonormal columns fit in k dimensions.
  if (m > k) {
    throw ert_RangeError(
        "bool est_ICA::fixedPointICA( int& iterationsA, float& convergenceA ) "
        "const:\n%i independent components sought from %i kept components",
        m, k);
  }
  const float invN = 1.0f / static_cast<float>(n);
  // One sequence per call: each try starts where the last one's start ended.
  float x = static_cast<float>(ebs_random(clockG())) / 65535.0f;
  ets_FloatMat w;
  bool converged = false;
  int32 count = 0;
  float lastMeasure = 0;
  for (int32 tries = 0; tries < maxTriesE && !converged; ++tries) {
    w = zeros(k, m);
    for (int32 i = 0; i < k; ++i) {
      for (int32 j = 0; j < m; ++j) {
        x = ebs_random(x);
        // Shifts the draws so that the start values lie around zero.
        w[i][j] = x - 0.5f;
      }
    }
    gramSchmidtOrthogonalization(w, w);
    // A zero predecessor makes the first measure 1, so the first pass cannot converge unless
    // epsilonE is above 1.
    ets_FloatMat p = zeros(k, m);
    count = 0;
    while (!converged && count < maxIterationsE) {
      float mu = 3.4028235e38f;
      for (int32 j = 0; j < m; ++j) {
        // The absolute value makes a column that only flipped its sign count as unchanged. The
        // column that moved most decides: a smallest overlap of 0.999 gives a measure of about
        // 0.001.
        const float c = std::fabs(columnDot(w, j, p, j));
        if (c < mu) mu = c;
      }
      lastMeasure = 1 - mu;
      // The rest of the pass still runs once this is true, so w gets one more update and the pass
      // is included in the count.
      converged = epsilonE > lastMeasure;
      p = w;
      const ets_FloatMat y = z.transposed() * w;  // n x m
      ets_FloatMat g = y;
      std::vector<float> gSum(m, 0.0f);
      for (int32 t = 0; t < n; ++t) {
        for (int32 j = 0; j < m; ++j) {
          const float v = y[t][j];
          switch (methodE) {
            // The cubic needs no derivative sum: its mean derivative, 3 * v * v, is 3 for data of
            // unit variance, which is the constant used in the update below. The other two
            // functions sum their derivatives in gSum.
            case 0: g[t][j] = v * v * v; break;
            case 1: {
              const float th = std::tanh(v);
              g[t][j] = th;
              gSum[j] += 1 - th * th;
              break;
            }
            case 2: {
              const float e = std::exp(-v * v / 2);
              g[t][j] = v * e;
              gSum[j] += (1 - v * v) * e;
              break;
            }
            default:
              throw ert_Error("%s:\nunknown contrast function specificed",
                              "void est_ICA::fixedPointICA() const");
          }
        }
      }
      ets_FloatMat next = (z * g) * invN;
      for (int32 i = 0; i < k; ++i) {
        for (int32 j = 0; j < m; ++j) {
          next[i][j] -= methodE == 0 ? 3 * w[i][j] : w[i][j] * (invN * gSum[j]);
        }
      }
      // Without this step the columns could all move towards the same component.
      symmetricOrthogonalization(next, w);
      ++count;
    }
  }
  // Stored even when no try converged. In that case the two output arguments keep the caller's
  // values.
  separatingE = w;
  if (!converged) return false;
  iterationsA = count;
  convergenceA = lastMeasure;
  return true;
}

void est_ICA::separate(const ets_FloatMat& whiteningA, int32& iterationsA,
                       float& convergenceA, const char* warningA) const {
  if (!fixedPointICA(iterationsA, convergenceA)) {
    ert_warning("%s", warningA);
    basisE = whiteningA;
    return;
  }
  if (separatingE.width() == separatingE.height()) {
    basisE = separatingE.inverse(nullptr) * whiteningA;
  } else {
    // Orthonormal columns: the transpose is the left inverse.
    basisE = separatingE.transposed() * whiteningA;
  }
}

void est_ICA::analyze(const ets_FloatVecArr& dataA, int32& iterationsA,
                      float& convergenceA, bool runIcaA) const {
  whitenByPCA(dataA);
  if (runIcaA) {
    separate(whiteningE, iterationsA, convergenceA,
             "est_ICA::analyze:no convergence, ICA basis set to whiten matrix\n");
  } else {
    basisE = whiteningE;
  }
}

void est_ICA::analyzeRandomSubSpace(const ets_FloatVecArr& dataA, int32& iterationsA,
                                    float& convergenceA, float& seedA,
                                    bool runIcaA) const {
  const int32 d = dataA.size() > 0 ? dataA[0].size() : 0;
  const int32 k = numBasisE < 0 ? d : numBasisE;
  // A request for more distinct rows than the draws can reach would draw
  // forever: refuse it before the first draw.
  const int32 drawable = drawableRows(d);
  if (k > drawable) {
    throw ert_RangeError(
        "void est_ICA::analyzeRandomSubSpace( const ets_FloatVecArr& dataA, int& "
        "iterationsA, float& convergenceA, float& seedA, bool runIcaA ) const:\n"
        "%i rows cannot be drawn from %i",
        k, drawable);
  }
  // A whitening of fewer than d rows (from an analyze that kept fewer) is
  // made anew over all d components.
  if (!whitenedE || whiteningE.height() < d) whiten(dataA, -1);
  // These rows may stem from an earlier call, and are then applied to dataA together with the mean
  // of that call; free() forces a new whitening.
  const ets_FloatMat all = whiteningE;
  ets_FloatMat reduced = zeros(k, d);
  std::vector<bool> taken(d, false);
  for (int32 i = 0; i < k; ++i) {
    for (;;) {
      // The caller's seed advances with each draw, including draws of rows already taken, so a
      // following call with the same variable continues the sequence.
      seedA = ebs_random(seedA);
      int32 index = static_cast<int32>(seedA * static_cast<float>(d - 2));
      if (index < 0) index = 0;
      if (index > d - 2) index = d - 2;
      if (taken[index]) continue;
      taken[index] = true;
      reduced[i] = all[index];
      break;
    }
  }
  // The iteration works on whiteDataE, so the data have to be projected again on the chosen rows.
  whitenData(dataA, reduced);
  if (runIcaA) {
    separate(reduced, iterationsA, convergenceA,
             "est_ICA::analyzeRandomSubSpace:no convergence, ICA basis set to "
             "whiten matrix\n");
  } else {
    basisE = reduced;
  }
  whiteningE = all;
}

esm_OutStream& est_ICA::writeData(esm_OutStream& outA) const {
  // The order of the fields has to match readData.
  ebs_version(outA, pid(), 100, true);
  est_writePadded(outA, "number of basis retained = ", numBasisE);
  est_writePadded(outA, "number of ICA =            ", numIcaE);
  est_writePadded(outA, "method =                   ", methodE);
  est_writePadded(outA, "maximum number of iterations per try = ", maxIterationsE);
  est_writePadded(outA, "maximum number of tries =  ", maxTriesE);
  est_writePadded(outA, "epsilon =\t\t\t\t\t", epsilonE);
  return outA;
}

esm_InStream& est_ICA::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The values are read into locals first, so an exception part way leaves the settings as they
  // were.
  int32 values[5] = {0, 0, 0, 0, 0};
  float epsilon = 0;
  const char* const labels[5] = {"number of basis retained =", "number of ICA =",
                                 "method =", "maximum number of iterations per try = ",
                                 "maximum number of tries =  "};
  for (int i = 0; i < 5; ++i) {
    if (inA.text()) inA.check(labels[i]);
    inA.read(values[i]);
  }
  if (inA.text()) inA.check("epsilon =\t\t\t\t\t");
  inA.read(epsilon);
  numBasisE = values[0];
  numIcaE = values[1];
  methodE = values[2];
  maxIterationsE = values[3];
  maxTriesE = values[4];
  epsilonE = epsilon;
  return inA;
}
