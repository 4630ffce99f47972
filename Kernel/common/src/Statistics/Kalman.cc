/*
 * Keeps the state, covariance and model matrices of a Kalman filter and moves them through time.
 * An init overload sizes everything through setDim and stores start values and coefficient arrays,
 * which the discrete... methods can also fill from a continuous system. propagate sums those
 * coefficients as polynomials in the time step when the step or the model has changed, then
 * advances state and covariance. System classes 0 and 2 move the state by transE; classes 1 and 3
 * evaluate a separate prediction polynomial. Measurements are collected one row at a time, up to
 * mexDimE. The stream form holds the parameters, not the running state.
 */
#include "Kernel/common/src/Statistics/Kalman.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Statistics/Fields.h"
#include "Kernel/common/src/Stream/StdStream.h"

namespace {

// A stored prediction polynomial beyond this degree is refused: the
// coefficients are made, not read, so the degree alone would size them.
const int32 kMaxStoredPredOrderG = 1024;

// Throws unless 0 <= iA < heightA and 0 <= jA < widthA. Vectors are checked as matrices of width 1
// with jA = 0.
void checkIndex(const char* signatureA, int32 iA, int32 jA, int32 heightA,
                int32 widthA) {
  if (iA < 0 || iA >= heightA || jA < 0 || jA >= widthA) {
    throw ert_RangeError("%s: index (%i, %i) outside the %i x %i matrix",
                         signatureA, iA, jA, heightA, widthA);
  }
}

// Every row of aA has widthA entries and there are heightA rows.
bool hasShape(const ets_FloatMat& aA, int32 heightA, int32 widthA) {
  if (aA.height() != heightA) return false;
  for (int32 i = 0; i < heightA; ++i) {
    if (aA[i].size() != widthA) return false;
  }
  return true;
}

ets_FloatMat identityMat(int32 nA) {
  ets_FloatMat m;
  m.identity(nA);
  return m;
}

void zeroMat(ets_FloatMat& mA, int32 heightA, int32 widthA) {
  // The matrix size call takes the width first, the reverse of this helper's own argument order.
  mA.size(widthA, heightA);
  mA.init(0.0f);
}

void zeroVec(ets_FloatVec& vA, int32 sizeA) {
  vA.size(sizeA, false);
  vA.init(0.0f);
}

// Makes nA x nA vectors of countA zeros, one polynomial per matrix entry.
void zeroCoeffs(est_CoeffArr& arrA, int32 nA, int32 countA) {
  est_size(arrA, nA, nA);
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) zeroVec(arrA[i][j], countA);
  }
}

// Checks the two outer dimensions only; the length of each coefficient vector is left to
// copyCoeffs.
bool coeffsHaveShape(const est_CoeffArr& arrA, int32 nA) {
  if (arrA.size() != nA) return false;
  for (int32 i = 0; i < nA; ++i) {
    if (arrA[i].size() != nA) return false;
  }
  return true;
}

// Copies each vector of sourceA that has exactly countA entries, stopping
// at the first that has not.
bool copyCoeffs(est_CoeffArr& toA, const est_CoeffArr& sourceA, int32 countA) {
  // toA must already have the outer shape of sourceA, which initShared makes sure of with
  // coeffsHaveShape. On a false return the vectors before the mismatch have been copied.
  for (int32 i = 0; i < sourceA.size(); ++i) {
    for (int32 j = 0; j < sourceA[i].size(); ++j) {
      if (sourceA[i][j].size() != countA) return false;
      toA[i][j] = sourceA[i][j];
    }
  }
  return true;
}

// Writes mA as the coefficients of power kA: entry (i, j) goes to arrA[i][j][kA]. Returns false
// when the shapes differ, kA is negative or a vector has no entry kA; in the last case the entries
// before that vector are already written.
bool copyLayer(est_CoeffArr& arrA, int32 kA, const ets_FloatMat& mA) {
  if (mA.height() != est_height(arrA) || mA.width() != est_width(arrA)) {
    return false;
  }
  if (kA < 0) return false;
  for (int32 i = 0; i < arrA.size(); ++i) {
    for (int32 j = 0; j < arrA[i].size(); ++j) {
      if (arrA[i][j].size() <= kA) return false;
      arrA[i][j][kA] = mA[i][j];
    }
  }
  return true;
}

void readCoeffs(esm_InStream& inA, const char* nameA, int32 nA,
                est_CoeffArr& arrA) {
  est_size(arrA, nA, nA);
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // The label carries both indices, as in transCoeff[0][1], and must be built exactly as in
      // writeCoeffs, with the same row by row order, for a stored filter to be read back.
      const std::string label =
          std::string(nameA) + "[" + std::to_string(i) + "][" +
          std::to_string(j) + "]";
      esm_readField(inA, label.c_str(), arrA[i][j]);
    }
  }
}

void writeCoeffs(esm_OutStream& outA, const char* nameA, int32 nA,
                 const est_CoeffArr& arrA) {
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      const std::string label =
          std::string(nameA) + "[" + std::to_string(i) + "][" +
          std::to_string(j) + "]";
      esm_writeField(outA, label.c_str(), arrA[i][j]);
    }
  }
}

void printLine(const char* textA) {
  eout.write(textA);
  esm_endl(eout);
}

// One matrix of the diagnostic check; the texts name the matrix.
struct CheckTexts {
  // The first two texts begin a line about a single entry and are followed by its indices; the two
  // summaries are complete lines.
  const char* symmetry;
  const char* suspicious;
  const char* symmetrySummary;
  const char* statisticsSummary;
};

// Looks for entries that differ from their mirror image and for covariances too large for their
// variances. Verbosity 2 prints a line per finding, 0 prints at most one summary per kind, and
// other values print nothing. nA must be at least 1, since the range search starts from entry (0,
// 0).
void checkMatrix(const ets_FloatMat& aA, int32 nA, float factorA,
                 int32 verbosityA, const CheckTexts& textsA) {
  float high = aA[0][0];
  float low = aA[0][0];
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      if (aA[i][j] > high) high = aA[i][j];
      if (aA[i][j] < low) low = aA[i][j];
    }
  }
  // The tolerance grows with the spread of the entries, so that rounding in large matrices is not
  // reported. Entries from 0 to 2 with factor 100 give 2 * 3e-8 * 100 = 6e-6.
  const float t = (high - low) * 3e-8f * factorA;
  char line[512];
  bool found = false;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // Both (i, j) and (j, i) are visited, so at verbosity 2 one asymmetric pair gives two lines.
      if (std::fabs(aA[i][j] - aA[j][i]) > t) {
        found = true;
        if (verbosityA == 2) {
          std::snprintf(line, sizeof(line), "Kalman: %s(%i,%i) %g != %g",
                        textsA.symmetry, i, j, aA[i][j], aA[j][i]);
          printLine(line);
        }
      }
    }
  }
  if (found && verbosityA == 0) printLine(textsA.symmetrySummary);
  found = false;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      if (i == j) continue;
      const float si = std::sqrt(aA[i][i]);
      const float sj = std::sqrt(aA[j][j]);
      // A covariance cannot exceed the product of the two standard deviations. With variances 4
      // and 9 the limit is 2 * 3 = 6, so an off-diagonal value of 6.1 is reported when t is small.
      if (std::fabs(aA[i][j]) >= si * sj + t) {
        found = true;
        if (verbosityA == 2) {
          std::snprintf(line, sizeof(line),
                        "Kalman: %s(%i,%i) cross-corr larger than square root "
                        "of their vars %g >= %g * %g",
                        textsA.suspicious, i, j, aA[i][j], si, sj);
          printLine(line);
        }
      }
    }
  }
  if (found && verbosityA == 0) printLine(textsA.statisticsSummary);
}

}  // namespace

int32 est_height(const est_CoeffArr& arrA) { return arrA.size(); }

int32 est_width(const est_CoeffArr& arrA) {
  // An empty array has no first row to ask, so its width is 0.
  return arrA.size() > 0 ? arrA[0].size() : 0;
}

// Width comes before height, as in the matrix size call. The innermost vectors are not sized here;
// zeroCoeffs or a read fills them.
void est_size(est_CoeffArr& arrA, int32 widthA, int32 heightA) {
  arrA.size(0, false);
  arrA.size(heightA, false);
  for (int32 i = 0; i < heightA; ++i) {
    arrA[i].size(0, false);
    arrA[i].size(widthA, false);
  }
}

// ---- construction and assignment

void est_Kalman::rawInit() {
  setDim(0, 0, 0, 0, 0, 0);
  mexCountE = 0;
  srifMexCountE = 0;
  dTE = 0.0f;
  lastUpdateE = 0;
  transDirtyE = mexNoiseCovDirtyE = initStateCovDirtyE = true;
}

est_Kalman::est_Kalman(const est_Kalman& kalmanA)
    : ert_RefCounter(), ebs_Stored() {
  // Has to come before the assignment: operator= does not carry srifMexCountE, so it gets its
  // start value here.
  rawInit();
  est_Kalman::operator=(kalmanA);
}

est_Kalman& est_Kalman::operator=(const est_Kalman& kalmanA) {
  if (this == &kalmanA) return *this;
  systemClassE = kalmanA.systemClassE;
  stateDimE = kalmanA.stateDimE;
  mexDimE = kalmanA.mexDimE;
  controlDimE = kalmanA.controlDimE;
  dTE = kalmanA.dTE;
  controlInputMatE = kalmanA.controlInputMatE;
  mexNoiseCovE = kalmanA.mexNoiseCovE;
  initStateCovE = kalmanA.initStateCovE;
  transCoeffE = kalmanA.transCoeffE;
  transCoeffOrderE = kalmanA.transCoeffOrderE;
  procNoiseCovCoeffE = kalmanA.procNoiseCovCoeffE;
  procNoiseCoeffOrderE = kalmanA.procNoiseCoeffOrderE;
  statePredCoeffE = kalmanA.statePredCoeffE;
  statePredCoeffOrderE = kalmanA.statePredCoeffOrderE;
  mexCountE = kalmanA.mexCountE;
  stateE = kalmanA.stateE;
  controlE = kalmanA.controlE;
  absMexE = kalmanA.absMexE;
  resMexE = kalmanA.resMexE;
  stateCovE = kalmanA.stateCovE;
  gainE = kalmanA.gainE;
  transE = kalmanA.transE;
  procNoiseE = kalmanA.procNoiseE;
  mexJacobianE = kalmanA.mexJacobianE;
  statePredVecE = kalmanA.statePredVecE;
  predictedMexE = kalmanA.predictedMexE;
  lastUpdateE = kalmanA.lastUpdateE;
  transDirtyE = kalmanA.transDirtyE;
  mexNoiseCovDirtyE = kalmanA.mexNoiseCovDirtyE;
  initStateCovDirtyE = kalmanA.initStateCovDirtyE;
  return *this;
}

// ---- dimensions and initialisation

void est_Kalman::setDim(int32 nA, int32 mA, int32 lA, int32 toA, int32 qoA,
                        int32 soA) {
  // Checked before the first member changes, so a refused call leaves the old sizes and contents
  // in place.
  if (nA < 0 || mA < 0 || lA < 0 || toA < 0 || qoA < 0 || soA < 0) {
    throw ert_RangeError(
        "void est_Kalman::setDim( int32, int32, int32, int32, int32, int32 ): "
        "negative size");
  }
  stateDimE = nA;
  mexDimE = mA;
  controlDimE = lA;
  transCoeffOrderE = toA;
  procNoiseCoeffOrderE = qoA;
  statePredCoeffOrderE = soA;
  zeroVec(stateE, nA);
  zeroVec(controlE, lA);
  zeroVec(absMexE, mA);
  zeroVec(resMexE, mA);
  zeroMat(stateCovE, nA, nA);
  zeroMat(transE, nA, nA);
  zeroMat(procNoiseE, nA, nA);
  zeroMat(initStateCovE, nA, nA);
  zeroMat(controlInputMatE, nA, lA);
  zeroMat(mexNoiseCovE, mA, mA);
  zeroMat(mexJacobianE, mA, nA);
  zeroMat(gainE, mA, nA);
  // An order counts the highest power, so each polynomial gets one entry more: order 2 needs the
  // coefficients of powers 0, 1 and 2.
  zeroCoeffs(transCoeffE, nA, toA + 1);
  zeroCoeffs(procNoiseCovCoeffE, nA, qoA + 1);
  statePredCoeffE.size(0, false);
  statePredCoeffE.size(nA, false);
  for (int32 i = 0; i < nA; ++i) zeroVec(statePredCoeffE[i], soA + 1);
  // The matrices were just replaced by zeros, so anything derived from the old ones is out of
  // date.
  transDirtyE = mexNoiseCovDirtyE = initStateCovDirtyE = true;
}

// The part common to both init overloads. The state dimension is taken from the length of x0A and
// all other arguments are measured against it. setDim runs first, so after a false return the
// filter already has the new sizes and may hold some of the new values.
bool est_Kalman::initShared(int32 systemClassA, const ets_FloatVec& x0A,
                            const ets_FloatMat& p0A,
                            const est_CoeffArr& transCoeffA,
                            const est_CoeffArr& procNoiseCovCoeffA, int32 toA,
                            int32 qoA, int32 soA, int32 mA, int32 lA) {
  systemClassE = systemClassA;
  setDim(x0A.size(), mA, lA, toA, qoA, soA);
  const int32 n = stateDimE;
  if (!hasShape(p0A, n, n)) return false;
  stateE = x0A;
  // Goes through initStateCov rather than a plain assignment so that the dirty flag is set along
  // with the matrix.
  initStateCov(p0A);
  stateCovE = p0A;
  if (!coeffsHaveShape(transCoeffA, n) ||
      !coeffsHaveShape(procNoiseCovCoeffA, n)) {
    return false;
  }
  // The lengths must match exactly: each transition vector has toA entries and each process noise
  // vector qoA.
  return copyCoeffs(transCoeffE, transCoeffA, toA) &&
         copyCoeffs(procNoiseCovCoeffE, procNoiseCovCoeffA, qoA);
}

bool est_Kalman::init(int32 systemClassA, const ets_FloatVec& x0A,
                      const ets_FloatMat& p0A, const est_CoeffArr& transCoeffA,
                      const est_CoeffArr& procNoiseCovCoeffA, int32 toA,
                      int32 qoA, int32 soA, int32 mA, int32 lA, double dTA) {
  if (!initShared(systemClassA, x0A, p0A, transCoeffA, procNoiseCovCoeffA, toA,
                  qoA, soA, mA, lA)) {
    return false;
  }
  // Reached only when all arguments were accepted, with state and covariance already in place.
  initConversion();
  dTE = static_cast<float>(dTA);
  lastUpdateE = 0;
  return true;
}

// Takes the measurement dimension from the width of rA and the control dimension from the width of
// bA, instead of as numbers.
bool est_Kalman::init(int32 systemClassA, const ets_FloatVec& x0A,
                      const ets_FloatMat& p0A, const est_CoeffArr& transCoeffA,
                      const est_CoeffArr& procNoiseCovCoeffA, int32 toA,
                      int32 qoA, int32 soA, const ets_FloatMat& rA,
                      const ets_FloatMat& bA, double dTA) {
  if (!initShared(systemClassA, x0A, p0A, transCoeffA, procNoiseCovCoeffA, toA,
                  qoA, soA, rA.width(), bA.width())) {
    return false;
  }
  // mexDimE came from the width of rA, so this amounts to a test that rA is square.
  if (!hasShape(rA, mexDimE, mexDimE)) return false;
  mexNoiseCovE = rA;
  mexNoiseCovDirtyE = true;
  // The width of bA matches by construction unless its rows differ in length; what this mainly
  // tests is one row per state component.
  if (!hasShape(bA, stateDimE, controlDimE)) return false;
  controlInputMatE = bA;
  initConversion();
  dTE = static_cast<float>(dTA);
  return true;
}

// Starts again from a new state and a new initial covariance with the model unchanged. Both
// arguments are checked before anything is assigned, so a false return changes nothing.
bool est_Kalman::reInit(const ets_FloatVec& xA, const ets_FloatMat& p0A) {
  if (xA.size() != stateDimE) return false;
  if (!hasShape(p0A, initStateCovE.height(), initStateCovE.width())) {
    return false;
  }
  stateE = xA;
  initStateCov(p0A);
  stateCovE = p0A;
  initConversion();
  return true;
}

// Like reInit, but returns to the initial covariance already stored instead of taking a new one.
// Its shape is tested because it must fit the state dimension before it can serve as the
// covariance.
bool est_Kalman::reset(const ets_FloatVec& xA) {
  if (xA.size() != stateDimE) return false;
  if (!hasShape(initStateCovE, stateDimE, stateDimE)) return false;
  stateE = xA;
  resetStateCov();
  initConversion();
  return true;
}

void est_Kalman::initStateCov(const ets_FloatMat& p0A) {
  initStateCovE = p0A;
  initStateCovDirtyE = true;
}

// ---- single entries

void est_Kalman::setStateCmp(int32 iA, float valueA) {
  checkIndex("void est_Kalman::setStateCmp( int32 iA, float valueA )", iA, 0,
             stateE.size(), 1);
  stateE[iA] = valueA;
}

void est_Kalman::setTransCmp(int32 iA, int32 jA, float valueA) {
  checkIndex("void est_Kalman::setTransCmp( int32 iA, int32 jA, float valueA )",
             iA, jA, transE.height(), transE.width());
  // Holds only until adjust2DT next runs, which recomputes every entry of transE from the
  // coefficients. A lasting change belongs in the coefficients.
  transE[iA][jA] = valueA;
}

void est_Kalman::setControlInputCmp(int32 iA, int32 jA, float valueA) {
  checkIndex(
      "void est_Kalman::setControlInputCmp( int32 iA, int32 jA, float valueA )",
      iA, jA, controlInputMatE.height(), controlInputMatE.width());
  controlInputMatE[iA][jA] = valueA;
}

void est_Kalman::setProcNoiseCmp(int32 iA, int32 jA, float valueA) {
  checkIndex(
      "void est_Kalman::setProcNoiseCmp( int32 iA, int32 jA, float valueA )",
      iA, jA, procNoiseE.height(), procNoiseE.width());
  // As with transE, adjust2DT replaces this value when it rebuilds procNoiseE.
  procNoiseE[iA][jA] = valueA;
}

void est_Kalman::setInitStateCovCmp(int32 iA, int32 jA, float valueA) {
  checkIndex(
      "void est_Kalman::setInitStateCovCmp( int32 iA, int32 jA, float valueA )",
      iA, jA, initStateCovE.height(), initStateCovE.width());
  initStateCovE[iA][jA] = valueA;
  initStateCovDirtyE = true;
}

void est_Kalman::setTransCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA) {
  const char* signature =
      "void est_Kalman::setTransCoeffCmp( int32 iA, int32 jA, int32 kA, float "
      "valueA )";
  // The first check must pass before the second can be made, because the second reads the length
  // of the vector at (iA, jA).
  checkIndex(signature, iA, jA, est_height(transCoeffE), est_width(transCoeffE));
  checkIndex(signature, kA, 0, transCoeffE[iA][jA].size(), 1);
  transCoeffE[iA][jA][kA] = valueA;
}

void est_Kalman::setProcNoiseCoeffCmp(int32 iA, int32 jA, int32 kA,
                                      float valueA) {
  const char* signature =
      "void est_Kalman::setProcNoiseCoeffCmp( int32 iA, int32 jA, int32 kA, "
      "float valueA )";
  checkIndex(signature, iA, jA, est_height(procNoiseCovCoeffE),
             est_width(procNoiseCovCoeffE));
  checkIndex(signature, kA, 0, procNoiseCovCoeffE[iA][jA].size(), 1);
  procNoiseCovCoeffE[iA][jA][kA] = valueA;
}

void est_Kalman::setMexNoiseCovCmpAllAllowed(int32 iA, int32 jA,
                                             float valueA) {
  checkIndex(
      "void est_Kalman::setMexNoiseCovCmpAllAllowed( int32 iA, int32 jA, "
      "float valueA )",
      iA, jA, mexNoiseCovE.height(), mexNoiseCovE.width());
  // Sets this one entry only; a caller who wants a symmetric matrix has to set (jA, iA) as well.
  mexNoiseCovE[iA][jA] = valueA;
  mexNoiseCovDirtyE = true;
}

void est_Kalman::resizeMexNoiseCov(int32 kA) {
  // The limit is the dimension given at initialisation, which this method does not change. With
  // mexDimE = 4 the matrix can shrink to 2 and later grow back to 4, but not to 5.
  if (kA > mexDimE) {
    throw ert_Error(
        "void est_Kalman::resizeMexNoiseCov( int32 ) : can't blow up the "
        "measurement matrix to a size greater than the intial size.");
  }
  if (kA < 0) {
    throw ert_RangeError(
        "void est_Kalman::resizeMexNoiseCov( int32 ) : negative size %i", kA);
  }
  mexNoiseCovE.size(kA, kA);
  mexNoiseCovDirtyE = true;
}

// ---- measurements

int32 est_Kalman::takenMexCount(int32 countA, int32 rowsA,
                                const char* warningA) const {
  // warningA serves as the format string, and its %d receives the limit.
  if (countA > mexDimE) ert_warning(warningA, mexDimE);
  const int32 count = countA < mexDimE ? countA : mexDimE;
  // Only the measurements that are kept need a jacobian row. With mexDimE = 3, five measurements
  // and three rows pass with a warning and return 3, while two rows throw.
  if (rowsA < count) {
    throw ert_RangeError(
        "est_Kalman: %i measurements but %i jacobian rows", count, rowsA);
  }
  return count;
}

void est_Kalman::setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& hA) {
  const int32 count = takenMexCount(
      absA.size(), hA.height(),
      "void est_KalmanReg::setAbsMex( const ets_FloatVec& absA, const "
      "ets_FloatMat& cA ) : ignoring all measurements that exceed the max "
      "number %d");
  // Each pair goes through the overload for a single measurement, in the order given.
  for (int32 i = 0; i < count; ++i) setAbsMex(absA[i], hA[i]);
}

bool est_Kalman::badJacobian(const ets_FloatVec& hA, const char* textA) const {
  if (hA.size() == stateDimE) return false;
  // The text is passed as an argument and not as the format, so a percent sign in it is printed as
  // it stands.
  ert_warning("%s", textA);
  return true;
}

// Appends one measurement at index mexCountE. A null resA or absA leaves that entry as it was, so
// a caller may supply either value or both.
void est_Kalman::addMex(const ets_FloatVec& hA, const float* resA,
                        const float* absA) {
  const int32 k = mexCountE;
  // A full buffer drops the measurement without a word. The height of the jacobian is tested too,
  // since row k must exist before it is written.
  if (k >= mexDimE || k >= mexJacobianE.height()) return;
  if (resA != nullptr) resMexE[k] = *resA;
  if (absA != nullptr) absMexE[k] = *absA;
  mexJacobianE.row(k, hA);
  // Counted last, once the values and the jacobian row are in place.
  mexCountE = k + 1;
}

// ---- coefficient layers

bool est_Kalman::copyTransCoeffLayerIntoInternalRep(int32 kA,
                                                    const ets_FloatMat& mA) {
  return copyLayer(transCoeffE, kA, mA);
}

bool est_Kalman::copyProcNoiseCoeffLayerIntoInternalRep(int32 kA,
                                                        const ets_FloatMat& mA) {
  return copyLayer(procNoiseCovCoeffE, kA, mA);
}

// The vector counterpart of the matrix layers: vA holds the coefficient of power kA for each state
// component. A false return for a short polynomial can come after earlier components were written.
bool est_Kalman::copyStatePredCoeffLayerIntoInternalRep(int32 kA,
                                                        const ets_FloatVec& vA) {
  if (vA.size() != stateDimE || kA < 0) return false;
  for (int32 i = 0; i < stateDimE && i < statePredCoeffE.size(); ++i) {
    if (statePredCoeffE[i].size() <= kA) return false;
    statePredCoeffE[i][kA] = vA[i];
  }
  return true;
}

// ---- conversions from a continuous system

void est_Kalman::discreteTransFromContinuousTrans(
    const ets_FloatMat& fA, int32 orderA, const ebs_FloatArr& factorialsA) {
  if (orderA > transCoeffOrderE) {
    throw ert_Error(
        "void est_Kalman::discreteTransFromContinuousTrans( * ) : expansion "
        "order too high");
  }
  // The highest entry used below is orderA + 1, so at least orderA + 2 entries are needed.
  if (factorialsA.size() <= orderA + 1) {
    throw ert_Error(
        "void est_Kalman::discreteTransFromContinuousTrans( * ) : factorial "
        "vector too short");
  }
  // All layers first, so that a size error changes nothing.
  std::vector<ets_FloatMat> layers(1, identityMat(stateDimE));
  ets_FloatMat m = identityMat(stateDimE);
  for (int32 i = 1; i <= orderA; ++i) {
    // m is the running power of fA: after this line it holds fA to the power i, while layer 0
    // stays the identity.
    m = m * fA;
    layers.push_back(m * (1.0f / factorialsA[i + 1]));
  }
  for (int32 i = 0; i < static_cast<int32>(layers.size()); ++i) {
    copyTransCoeffLayerIntoInternalRep(i, layers[i]);
  }
  // Makes the next propagate rebuild transE even when the time step is the same as before.
  transDirtyE = true;
}

void est_Kalman::discreteProcNoiseFromContinuousProcNoise(
    const ets_FloatMat& qcA, const ets_FloatMat& fA, int32 orderA,
    const ert_TmplList<ebs_FloatArr>& coeffsA,
    const ebs_FloatArr& factorialsA) {
  if (orderA > procNoiseCoeffOrderE) {
    throw ert_Error(
        "void est_Kalman::discreteProcNoiseFromContinuousProcNoise( * ) : "
        "expansion order too high");
  }
  if (factorialsA.size() <= orderA + 1) {
    throw ert_Error(
        "void est_Kalman::discreteProcNoiseFromContinuousProcNoise( * ) : "
        "factorial vector too short");
  }
  const int32 n = stateDimE;
  // a[i] holds the i-th power of fA and b[i] the i-th power of its transpose. They are made once
  // because each layer combines several of them.
  std::vector<ets_FloatMat> a(1, identityMat(n));
  std::vector<ets_FloatMat> b(1, identityMat(n));
  const ets_FloatMat fT = fA.transposed();
  for (int32 i = 1; i <= orderA; ++i) {
    a.push_back(a[i - 1] * fA);
    b.push_back(b[i - 1] * fT);
  }
  std::vector<ets_FloatMat> layers;
  for (int32 p = 0; p <= orderA; ++p) {
    const ebs_FloatArr& coeffs = coeffsA[p];
    // Layer p is a sum of p + 1 terms, so its array must have an entry for each. coeffsA itself
    // needs an array for every p from 0 to orderA.
    if (coeffs.size() <= p) {
      throw ert_RangeError(
          "void est_Kalman::discreteProcNoiseFromContinuousProcNoise( * ) : "
          "coefficient array %i has fewer than %i entries",
          p, p + 1);
    }
    ets_FloatMat s;
    zeroMat(s, n, n);
    for (int32 j = 0; j <= p; ++j) {
      // The two exponents add up to p in every term. For p = 1 the sum is coeffs[0] * Q * F^T +
      // coeffs[1] * F * Q, all divided by factorialsA[2].
      s = s + (a[j] * qcA * b[p - j]) * (coeffs[j] / factorialsA[p + 1]);
    }
    // A covariance must be symmetric, so each entry is averaged with its mirror image: 1.0 and 1.2
    // both become 1.1.
    s = (s + s.transposed()) * 0.5f;
    layers.push_back(s);
  }
  // Copied only after all layers are complete, so a short coefficient array found at a later p
  // leaves the stored noise model as it was.
  for (int32 p = 0; p <= orderA; ++p) {
    copyProcNoiseCoeffLayerIntoInternalRep(p, layers[p]);
  }
  transDirtyE = true;
}

void est_Kalman::discreteStatePredFromContinuousTrans(
    const ets_FloatMat& fA, int32 orderA, const ebs_FloatArr& factorialsA) {
  if (orderA > statePredCoeffOrderE) {
    throw ert_Error(
        "void est_Kalman::discreteStatePredFromContinuousTrans( * ) : "
        "expansion order too high");
  }
  // Here the highest entry used is orderA itself, one less than in the two conversions above.
  if (factorialsA.size() <= orderA) {
    throw ert_Error(
        "void est_Kalman::discreteStatePredFromContinuousTrans( * ) : "
        "factorial vector too short");
  }
  // The constant term is the state at the time of this call, so the polynomial has to be made anew
  // when it should start from a later state.
  std::vector<ets_FloatVec> layers(1, stateE);
  ets_FloatMat m = identityMat(stateDimE);
  for (int32 i = 1; i <= orderA; ++i) {
    // m is multiplied by fA only after its use, so layer i has the power i - 1. Order 2 gives the
    // state, v / factorialsA[1] and F * v / factorialsA[2], with v standing for statePredVecE.
    layers.push_back((m * statePredVecE) * (1.0f / factorialsA[i]));
    m = m * fA;
  }
  for (int32 i = 0; i < static_cast<int32>(layers.size()); ++i) {
    copyStatePredCoeffLayerIntoInternalRep(i, layers[i]);
  }
}

// ---- propagation

void est_Kalman::adjust2DT() {
  const float dT = dTE;
  for (int32 i = 0; i < stateDimE; ++i) {
    for (int32 j = 0; j < stateDimE; ++j) {
      const ets_FloatVec& tc = transCoeffE[i][j];
      float sum = 0.0f;
      float power = 1.0f;
      // The order is the number of terms summed here, powers 0 to order - 1. With order 2,
      // coefficients 1 and 2 and dT = 0.5 the entry becomes 1 + 2 * 0.5 = 2. The second bound
      // keeps a shorter vector from being read past its end.
      for (int32 p = 0; p < transCoeffOrderE && p < tc.size(); ++p) {
        sum += tc[p] * power;
        power *= dT;
      }
      transE[i][j] = sum;
      const ets_FloatVec& qc = procNoiseCovCoeffE[i][j];
      sum = 0.0f;
      power = 1.0f;
      for (int32 p = 0; p < procNoiseCoeffOrderE && p < qc.size(); ++p) {
        sum += qc[p] * power;
        power *= dT;
      }
      procNoiseE[i][j] = sum;
    }
  }
  transDirtyE = false;
}

void est_Kalman::updateState() {
  // Classes 1 and 3 skip the matrix product, as integrateContinuousUpdate moves their state; the
  // control term below applies to every class.
  if (systemClassE == 0 || systemClassE == 2) stateE = transE * stateE;
  stateE = stateE + controlInputMatE * controlE;
}

void est_Kalman::updateCovar() {
  // Must use the same choice of classes as updateState. For the others contCovTransE has to be n x
  // n by now, which propagate sees to.
  const ets_FloatMat& phi =
      systemClassE == 0 || systemClassE == 2 ? transE : contCovTransE;
  // The usual covariance prediction, phi * P * phi^T + Q, so uncertainty is carried along by the
  // transition and then grows by the process noise.
  stateCovE = phi * stateCovE * phi.transposed() + procNoiseE;
}

// Replaces the state by its prediction polynomial at tA, counted from the moment the polynomial
// was made. The old state is not added, because it is already the constant term. Other classes
// than 1 and 3 are left alone.
void est_Kalman::integrateContinuousUpdate(float tA) {
  if (systemClassE != 1 && systemClassE != 3) return;
  for (int32 i = 0; i < stateDimE && i < statePredCoeffE.size(); ++i) {
    const ets_FloatVec& c = statePredCoeffE[i];
    float sum = 0.0f;
    float power = 1.0f;
    // Unlike adjust2DT, this sum includes the power equal to the order. Coefficients 1, 2 and 4 at
    // tA = 0.5 give 1 + 1 + 1 = 3.
    for (int32 p = 0; p <= statePredCoeffOrderE && p < c.size(); ++p) {
      sum += c[p] * power;
      power *= tA;
    }
    stateE[i] = sum;
  }
}

bool est_Kalman::stepChanged(float dTA) const {
  // Steps within 1e-6 of each other count as equal, which spares the rebuild for rounding noise;
  // dTE then keeps its old value. A dirty transition forces the rebuild at any step.
  return std::fabs(static_cast<double>(dTE - dTA)) > 1e-6 || transDirtyE;
}

void est_Kalman::propagate(float dTA) {
  if (stepChanged(dTA)) {
    // Stored first because adjust2DT reads the step from dTE.
    dTE = dTA;
    adjust2DT();
  }
  // Continuous mode carries the covariance with the identity, as the
  // square-root filter does.
  if ((systemClassE & 1) != 0 && !hasShape(contCovTransE, stateDimE, stateDimE)) {
    contCovTransE.identity(stateDimE);
  }
  updateState();
  updateCovar();
}

// ---- diagnostics

void est_Kalman::checks(float factorA, int32 verbosityA) const {
  const int32 n = stateDimE;
  // checkMatrix reads entry (0, 0), which an empty filter does not have.
  if (n == 0) return;
  // A matrix whose shape does not fit the state dimension is passed over instead of being read out
  // of range.
  if (hasShape(stateCovE, n, n)) {
    checkMatrix(stateCovE, n, factorA, verbosityA,
                {"symmetry defect, state cov matrix ",
                 "suspicious value, state cov matrix ",
                 "Kalman: symmetry defect, state cov matrix",
                 "Kalman: statistical defect, state cov matrix"});
  }
  if (hasShape(procNoiseE, n, n)) {
    checkMatrix(procNoiseE, n, factorA, verbosityA,
                {"symmetry defect in proc cov matrix ",
                 "suspicious value in proc cov matrix ",
                 "Kalman: symmetry defect, proc noise matrix",
                 "Kalman: statistical defect, proc noise matrix"});
  }
}

// ---- stream form

esm_OutStream& est_Kalman::writeData(esm_OutStream& outA) const {
  // The data stand between two version headers, first the one of est_KALMAN_ID and at the end the
  // one of the object's own pid(). readData expects both, and all fields between them in this same
  // order.
  ebs_version(outA, ebs_classOf<est_KALMAN_ID>(), 100, false);
  esm_writeField(outA, "system class", systemClassE);
  esm_writeField(outA, "init state cov", initStateCovE);
  esm_writeField(outA, "mex noise cov", mexNoiseCovE);
  esm_writeField(outA, "control input", controlInputMatE);
  // The number of coefficient vectors is not written; the reader derives it from the size of the
  // initial covariance, so that has to come first.
  const int32 n = initStateCovE.height();
  writeCoeffs(outA, "transCoeff", n, transCoeffE);
  writeCoeffs(outA, "procNoiseCovCoeff", n, procNoiseCovCoeffE);
  est_writePadded(outA, "dTE =                    ", dTE);
  est_writePadded(outA, "trans coeff order =      ", transCoeffOrderE);
  est_writePadded(outA, "proc noise coeff order = ", procNoiseCoeffOrderE);
  est_writePadded(outA, "state pred coeff order = ", statePredCoeffOrderE);
  ebs_version(outA, pid(), 100, false);
  return outA;
}

// Reads and checks everything in local variables and assigns the members only after the closing
// header, so that the filter does not end up with a mixture of old and new values.
esm_InStream& est_Kalman::readData(esm_InStream& inA) {
  ebs_version(inA, ebs_classOf<est_KALMAN_ID>(), 100, false);
  int32 systemClass = 0;
  ets_FloatMat p0, r, b;
  esm_readField(inA, "system class", systemClass);
  esm_readField(inA, "init state cov", p0);
  // The dimensions are not stored as numbers: n, m and l are the widths of the three matrices, and
  // each shape check then tests the rows against them.
  const int32 n = p0.width();
  if (!hasShape(p0, n, n)) {
    inA.parseError("est_Kalman::read: the initial state covariance is not "
                   "square");
  }
  esm_readField(inA, "mex noise cov", r);
  const int32 m = r.width();
  if (!hasShape(r, m, m)) {
    inA.parseError("est_Kalman::read: the measurement noise covariance is "
                   "not square");
  }
  esm_readField(inA, "control input", b);
  const int32 l = b.width();
  if (!hasShape(b, n, l)) {
    inA.parseError("est_Kalman::read: the control input matrix has not %i "
                   "rows of %i",
                   n, l);
  }
  est_CoeffArr transCoeff, procNoiseCovCoeff;
  readCoeffs(inA, "transCoeff", n, transCoeff);
  readCoeffs(inA, "procNoiseCovCoeff", n, procNoiseCovCoeff);
  float dT = 0.0f;
  int32 to = 0, qo = 0, so = 0;
  esm_readField(inA, "dTE", dT);
  esm_readField(inA, "trans coeff order", to);
  esm_readField(inA, "proc noise coeff order", qo);
  esm_readField(inA, "state pred coeff order", so);
  // Only the prediction order has an upper limit here. The other two orders are held against the
  // lengths of the vectors just read.
  if (to < 0 || qo < 0 || so < 0 || so > kMaxStoredPredOrderG) {
    inA.parseError("est_Kalman::read: coefficient orders %i, %i, %i out of "
                   "range",
                   to, qo, so);
  }
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      // adjust2DT sums as many terms as the order says, so each vector must have at least that
      // many; longer ones are accepted.
      if (transCoeff[i][j].size() < to || procNoiseCovCoeff[i][j].size() < qo) {
        inA.parseError("est_Kalman::read: coefficient vector (%i, %i) is "
                       "shorter than its order",
                       i, j);
      }
    }
  }
  ebs_version(inA, pid(), 100, false);

  systemClassE = systemClass;
  // Must come before the assignments below, because it fills every matrix with zeros. It also
  // zeroes the state and the prediction coefficients, neither of which is in the stream.
  setDim(n, m, l, to, qo, so);
  dTE = dT;
  initStateCovE = p0;
  mexNoiseCovE = r;
  controlInputMatE = b;
  transCoeffE = transCoeff;
  procNoiseCovCoeffE = procNoiseCovCoeff;
  // The stream has no running covariance, so the filter starts again from the initial one.
  stateCovE = p0;
  // Measurements collected before are gone with the old sizes.
  if (mexCountE > m) mexCountE = m;
  return inA;
}
