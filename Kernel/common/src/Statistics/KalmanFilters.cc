/*
 * Turns collected measurements into new state estimates for three Kalman filter variants, and
 * implements the time step of the square-root one. The setters put Jacobian rows and values into
 * the arrays of est_Kalman; mexsUpdate consumes the first mexCountE of them and resets the count
 * once it succeeds. The regular and sequential variants correct stateE and stateCovE directly. The
 * square-root variant works on stateDataMatE and stateDataVecE, which initConversion must fill
 * before the first update; its time step changes these but not stateE, which the next mexsUpdate
 * solves for.
 */
#include "Kernel/common/src/Statistics/KalmanFilters.h"

#include <cmath>

#include "Kernel/common/src/Tensor/Decompose.h"

namespace {

// The square-root filter warns with this text and the next one too.
const char* const kRegAbsWarningG =
    "void est_KalmanReg::setAbsMex( float absA, ets_FloatVec cA ): jacobian "
    "of measurement equation has wrong size";
const char* const kRegResWarningG =
    "void est_KalmanReg::setResMex( float resA, ets_FloatVec cA ): jacobian "
    "of measurement equation has wrong size";
const char* const kGainErrorG = "Kalman: mexsUpdate: gain comp.: non-invertible!";

// A scalar denominator that cannot be inverted: near zero or not a number.
bool poorDenominator(float dA) { return !(std::fabs(dA) > 1e-20f); }

ets_FloatMat outer(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  // The constructor takes width before height, while subMat below takes height before width.
  ets_FloatMat m(bA.size(), aA.size());
  for (int32 i = 0; i < aA.size(); ++i) {
    for (int32 j = 0; j < bA.size(); ++j) m[i][j] = aA[i] * bA[j];
  }
  return m;
}

// L^-1 with A = L L^T; false when A is not positive definite or L not
// invertible (*decomposedA tells which).
bool inverseCholesky(const ets_FloatMat& aA, ets_FloatMat& resultA,
                     bool* decomposedA) {
  bool ok = true;
  const ets_FloatMat l = ets_choleskyDecompose(aA, &ok);
  *decomposedA = ok;
  if (!ok) return false;
  resultA = ets_choleskyInvertsDecomposedLower(l, &ok);
  return ok;
}

// resultA = L^-1 with covA = L L^T; an empty covariance gives an empty
// factor (a filter without states or measurements converts nothing).
void convertCovariance(const ets_FloatMat& covA, ets_FloatMat& resultA,
                       const char* notDecomposableA,
                       const char* notInvertibleA) {
  if (covA.height() == 0) {
    resultA = ets_FloatMat();
    return;
  }
  bool decomposed = true;
  // The factor is built in a local because inverseCholesky assigns its result even when the
  // inversion fails; resultA thus keeps its old value on both throws.
  ets_FloatMat inverse;
  const bool ok = inverseCholesky(covA, inverse, &decomposed);
  if (!decomposed) throw ert_Error("%s", notDecomposableA);
  if (!ok) throw ert_Error("%s", notInvertibleA);
  resultA = inverse;
}

}  // namespace

// ---- est_KalmanReg

void est_KalmanReg::setResMex(float resA, const ets_FloatVec& hA) {
  if (badJacobian(hA, kRegResWarningG)) return;
  addMex(hA, &resA, nullptr);
}

void est_KalmanReg::setAbsMex(float absA, const ets_FloatVec& hA) {
  if (badJacobian(hA, kRegAbsWarningG)) return;
  // The residual is fixed against stateE at this moment, so the time update has to come first.
  // With x = (3, 1), h = (1, 0) and absA = 5 the stored residual is 2.
  const float res = absA - hA * stateE;
  addMex(hA, &res, nullptr);
}

bool est_KalmanReg::mexsUpdate() {
  const int32 k = mexCountE;
  if (k <= 0) {
    mexCountE = 0;
    return true;
  }
  const int32 n = stateDimE;
  const ets_FloatMat r = mexNoiseCovE.subMat(k, k, 0, 0);
  const ets_FloatMat h = mexJacobianE.subMat(k, n, 0, 0);
  const ets_FloatVec res = resMexE.subVec(k, 0);
  const ets_FloatMat hT = h.transposed();
  // S = H P H^T + R is k x k. With one state, P = 4, h = 1 and R = 1 give S = 5 and a gain of 0.8;
  // a residual of 2 then moves x by 1.6 and P drops to 0.8.
  const ets_FloatMat s = (h * stateCovE) * hT + r;
  ets_FloatMat sInv;
  if (s.height() == 1 && s.width() == 1) {
    if (poorDenominator(s[0][0])) {
      ert_warning(
          "est_KalmanReg::mexsUpdate() : the denominator of the kalman gain "
          "is poorly conditioned");
      throw ert_Error("%s", kGainErrorG);
    }
    sInv = ets_FloatMat(1, 1);
    sInv[0][0] = 1.0f / s[0][0];
  } else {
    bool ok = true;
    sInv = s.inverse(&ok);
    if (!ok) throw ert_Error("%s", kGainErrorG);
  }
  const ets_FloatMat gain = stateCovE * (hT * sInv);
  // Members change from here on, after the last check that can throw.
  gainE = gain;
  stateE = stateE + gain * res;
  stateCovE = stateCovE - (gain * h) * stateCovE;
  mexCountE = 0;
  return true;
}

// ---- est_KalmanSeq

void est_KalmanSeq::setAbsMex(float absA, const ets_FloatVec& hA) {
  if (badJacobian(hA,
                  "void est_KalmanSeq::setAbsMex( float absA, ets_FloatVec "
                  "cA ): jacobian of measurement equation has wrong size")) {
    return;
  }
  // The absolute value is kept instead of a residual, because mexsUpdate must compare each
  // measurement with the state already corrected by the ones before it.
  addMex(hA, nullptr, &absA);
}

void est_KalmanSeq::setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) {
  // The scalar updates read nothing but the diagonal of R, so correlated measurement noise cannot
  // be represented here.
  if (iA != jA) {
    ert_warning(
        "est_KalmanSeq::setR( * ) : addressing an off-diagonal element in the "
        "measurement covariance matrix");
    return;
  }
  setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
}

bool est_KalmanSeq::mexsUpdate() {
  const int32 k = mexCountE;
  // Worked on copies, so that a failing measurement leaves the filter as it
  // was before the update.
  ets_FloatVec x = stateE;
  ets_FloatMat p = stateCovE;
  ets_FloatVec res = resMexE;
  for (int32 i = 0; i < k; ++i) {
    const ets_FloatVec& h = mexJacobianE[i];
    const float rii = mexNoiseCovE[i][i];
    // With a symmetric P, a also serves as the row h^T P, which lets the steps below avoid full
    // matrix products.
    const ets_FloatVec a = p * h;
    const float d = h * a + rii;
    if (poorDenominator(d)) {
      ert_warning(
          "est_KalmanSeq::mexsUpdate() : the denominator of the kalman gain "
          "is poorly conditioned");
      throw ert_Error("%s", kGainErrorG);
    }
    const ets_FloatVec g = a * (1.0f / d);
    const float ri = absMexE[i] - h * x;
    res[i] = ri;
    x = x + g * ri;
    // Joseph's form in two steps: t = (I - g h^T) P, then p = t (I - g h^T)^T + rii g g^T. For P =
    // 4, h = 1, rii = 1: a = 4, d = 5, g = 0.8, t = 0.8, and p = 0.8 - 0.64 + 0.64 = 0.8.
    const ets_FloatMat t = p - outer(g, a);
    const ets_FloatVec u = t * h;
    p = (t - outer(u, g)) + outer(g, g) * rii;
  }
  stateE = x;
  stateCovE = p;
  resMexE = res;
  mexCountE = 0;
  return true;
}

// ---- est_KalmanSRIF

void est_KalmanSRIF::copyDataEquation(const est_KalmanSRIF& kalmanA) {
  // mexDataVecE, mexDataMatE and invCovTransE are left out; the updates recompute them before
  // reading them.
  stateDataMatE = kalmanA.stateDataMatE;
  procNoiseDataMatE = kalmanA.procNoiseDataMatE;
  mexWorkMatE = kalmanA.mexWorkMatE;
  timeWorkMatE = kalmanA.timeWorkMatE;
  stateDataVecE = kalmanA.stateDataVecE;
  procNoiseDataVecE = kalmanA.procNoiseDataVecE;
  mexNoiseDataMatE = kalmanA.mexNoiseDataMatE;
}

est_KalmanSRIF& est_KalmanSRIF::operator=(const est_KalmanSRIF& kalmanA) {
  if (this == &kalmanA) return *this;
  // The qualified call bypasses virtual dispatch and copies just the shared part.
  est_Kalman::operator=(kalmanA);
  copyDataEquation(kalmanA);
  return *this;
}

void est_KalmanSRIF::setAbsMex(float absA, const ets_FloatVec& hA) {
  if (badJacobian(hA, kRegAbsWarningG)) return;
  const float res = absA - hA * stateE;
  // Both values are stored, but mexsUpdate works from the absolute one.
  addMex(hA, &res, &absA);
}

void est_KalmanSRIF::setResMex(float resA, const ets_FloatVec& hA) {
  if (badJacobian(hA, kRegResWarningG)) return;
  addMex(hA, &resA, nullptr);
}

void est_KalmanSRIF::setResMex(const ets_FloatVec& resA,
                               const ets_FloatMat& hA) {
  const int32 count = takenMexCount(
      resA.size(), hA.height(),
      "void est_KalmanReg::setResMex( const ets_FloatVec& resA, const "
      "ets_FloatMat& cA ) : ignoring all measurements that exceed the max "
      "number %d");
  for (int32 i = 0; i < count; ++i) setResMex(resA[i], hA[i]);
}

void est_KalmanSRIF::convertInitStateNoiseCov() {
  // R_d becomes L^-1, so that R_d^T R_d = P0^-1; P0 = 4 gives R_d = 0.5.
  convertCovariance(
      initStateCovE, stateDataMatE,
      "void est_KalmanSRIF::convertInitStateNoiseCov() : initial state "
      "covariance matrix is not decomposable",
      "void est_KalmanSRIF::convertInitStateNoiseCov() : decomposed initial "
      "state covariance matrix is not invertible");
  // Reached only when the conversion did not throw, so a failure leaves the flag set.
  initStateCovDirtyE = false;
}

void est_KalmanSRIF::convertMexNoiseCov() {
  convertCovariance(
      mexNoiseCovE, mexNoiseDataMatE,
      "void est_KalmanSRIF::convertMexNoiseCov() : measurement covariance "
      "matrix is not decomposable",
      "void est_KalmanSRIF::convertMexNoiseCov() : decomposed measurement "
      "covariance matrix is not invertible");
  mexNoiseCovDirtyE = false;
}

void est_KalmanSRIF::invertTrans() {
  const bool discrete = (systemClassE & 1) == 0;
  const ets_FloatMat& phi = discrete ? transE : contCovTransE;
  bool ok = true;
  // A filter without states has nothing to invert.
  invCovTransE = phi.height() > 0 ? phi.inverse(&ok) : ets_FloatMat();
  if (!ok) {
    throw ert_Error(
        "void est_KalmanSRIF::invertTrans() : something went wrong inverting "
        "the transition function");
  }
}

void est_KalmanSRIF::convertState() {
  if ((systemClassE & 1) == 0) {
    stateDataVecE = stateDataMatE * stateE;
  } else {
    invertTrans();
    stateDataVecE = (stateDataMatE * invCovTransE) * stateE;
  }
}

void est_KalmanSRIF::initConversion() {
  convertInitStateNoiseCov();
  convertMexNoiseCov();
  // convertState inverts this matrix in continuous mode, so it has to be set first.
  if ((systemClassE & 1) != 0) contCovTransE.identity(stateDimE);
  if (stateDimE > 0) convertState();
  procNoiseDataVecE.size(stateDimE, false);
  procNoiseDataVecE.init(0.0f);
}

bool est_KalmanSRIF::mexsUpdate() {
  if (mexNoiseCovDirtyE) convertMexNoiseCov();
  const int32 n = stateDimE;
  const int32 k = mexCountE;
  // Kept because mexCountE is cleared at the end.
  srifMexCountE = k;
  ets_FloatMat& w = mexWorkMatE;
  // n + 1 columns and n + k rows: the prior equation [R_d | z] on top, the k noise-normalised
  // measurements below.
  w = ets_FloatMat(n + 1, n + k);
  w.init(0.0f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) w[i][j] = stateDataMatE[i][j];
    w[i][n] = stateDataVecE[i];
  }
  if (systemClassE <= 1) {
    mexDataVecE = mexNoiseDataMatE * absMexE;
  } else {
    // Linearised form: the measurement is re-expressed as a value of H x. With y = 5.2, a
    // prediction of 5 and H x = 3, the row gets 3.2 before scaling.
    mexDataVecE =
        mexNoiseDataMatE * ((absMexE - predictedMexE) + mexJacobianE * stateE);
  }
  // The products span all m rows, though k are used. L_R^-1 is lower triangular, so row i depends
  // on measurements 0 to i and leftovers beyond k do not enter.
  mexDataMatE = mexNoiseDataMatE * mexJacobianE;
  for (int32 i = 0; i < k; ++i) {
    for (int32 j = 0; j < n; ++j) w[n + i][j] = mexDataMatE[i][j];
    w[n + i][n] = mexDataVecE[i];
  }
  // Reflections keep the least-squares solution while making the top n rows triangular. Rows [0.5
  // | 1] and [1 | 7] describe x = 2 with P = 4 and a measurement of 7 with R = 1; the reduced row
  // yields x = 6.
  for (int32 j = 0; j < n; ++j) ets_householderZeroColBelowOf(w, j, j);
  stateDataMatE = w.subMat(n, n, 0, 0);
  stateDataVecE.size(n, false);
  for (int32 i = 0; i < n; ++i) stateDataVecE[i] = w[i][n];
  // The solver gets copies, so the data equation stays intact whatever it does to its arguments.
  ets_FloatMat u = stateDataMatE;
  ets_FloatVec z = stateDataVecE;
  stateE = ets_solveTriangByBackSubs(u, z);
  mexCountE = 0;
  lastUpdateE = 1;
  return true;
}

void est_KalmanSRIF::timeUpdate(float dTA) {
  // convertState below rebuilds z from stateE, which a time update does not advance. Without a
  // measurement update in between, the previous prediction would be lost; with no measurements
  // collected, that update merely solves for stateE.
  if (lastUpdateE == 2) {
    ert_warning(
        "void est_KalmanSRIF::timeUpdate( float ) : time/mex updates must "
        "alternate, trying automatic repair by running the skipped operation "
        "now!");
    mexsUpdate();
  }
  if (stepChanged(dTA)) {
    // adjust2DT evaluates at dTE, so the new step must be stored first.
    dTE = dTA;
    adjust2DT();
    bool decomposed = true;
    ets_FloatMat inverse;
    // Q must be positive definite: a state without process noise makes this throw.
    if (stateDimE > 0 && !inverseCholesky(procNoiseE, inverse, &decomposed)) {
      throw ert_Error(
          "void est_KalmanSRIF::timeUpdate( float ) : something went wrong "
          "computing the process noise data equation");
    }
    procNoiseDataMatE = inverse;
  }
  convertState();
  if ((systemClassE & 1) == 0) invertTrans();
  const int32 n = stateDimE;
  const ets_FloatMat t = stateDataMatE * invCovTransE;
  ets_FloatMat& w = timeWorkMatE;
  // 2n + 1 columns and 2n rows for the unknowns (w, x'), w being the process noise. The upper rows
  // state L_Q^-1 w = 0, the lower ones t (x' - w) = z.
  w = ets_FloatMat(2 * n + 1, 2 * n);
  w.init(0.0f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      w[i][j] = procNoiseDataMatE[i][j];
      w[n + i][j] = -t[i][j];
      w[n + i][n + j] = t[i][j];
    }
    w[i][2 * n] = procNoiseDataVecE[i];
    w[n + i][2 * n] = stateDataVecE[i];
  }
  // Clearing the first n columns removes w from the lower rows, which then hold the equation for
  // x' alone. With R_d = 0.5, z = 1, Phi = 1 and Q = 1 they become about 0.447 and 0.894 up to a
  // common sign, so x' = 2 and P = 5.
  for (int32 j = 0; j < n; ++j) ets_householderZeroColBelowOf(w, j, j);
  // This block need not be triangular; the next mexsUpdate reduces it again.
  stateDataMatE = w.subMat(n, n, n, n);
  stateDataVecE.size(n, false);
  for (int32 i = 0; i < n; ++i) stateDataVecE[i] = w[n + i][2 * n];
  lastUpdateE = 2;
}

void est_KalmanSRIF::cmpStateCovFromDataEquation() {
  // Neither update writes stateCovE, so it is out of date after one until this has run.
  bool ok = true;
  ets_FloatMat m;
  if (stateDataMatE.height() > 0) m = stateDataMatE.inverse(&ok);
  if (!ok) {
    throw ert_Error(
        "void est_KalmanSRIF::cmpStateCovFromDataEquation() : the data "
        "equation was not invertible");
  }
  stateCovE = m * m.transposed();
}

esm_InStream& est_KalmanSRIF::readData(esm_InStream& inA) {
  // Reading and converting happen on a copy, so a throw there leaves this filter untouched.
  est_KalmanSRIF fresh(*this);
  fresh.est_Kalman::readData(inA);
  fresh.initConversion();
  *this = fresh;
  // Repeated on this object because the assignment does not carry contCovTransE over.
  initConversion();
  return inA;
}
