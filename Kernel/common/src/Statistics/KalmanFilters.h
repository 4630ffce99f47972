#ifndef KERNEL_COMMON_SRC_STATISTICS_KALMANFILTERS_H_
#define KERNEL_COMMON_SRC_STATISTICS_KALMANFILTERS_H_

#include "Kernel/common/src/Statistics/Kalman.h"

// What the three filters share: the stored form of est_Kalman under their
// own class (followed by their own version header), the typed assignment
// of est_Kalman reached through the converting one, and the converting
// assignment's refusal (TightA: without the blank before the colon).
template <class Self, uint32 IdA, bool TightA>
class est_KalmanFilterT : public ebs_Stored<Self, IdA, est_Kalman> {
 public:
  typedef ebs_Stored<Self, IdA, est_Kalman> Stored;
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return this->assignSame(objectA, TightA);
  }
  est_Kalman& operator=(const est_Kalman& kalmanA) override {
    operator=(static_cast<const ebs_Object&>(kalmanA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return est_Kalman::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return est_Kalman::readData(inA);
  }
};

// The regular filter: all collected measurements at once with the gain
// K = P H^T (H P H^T + R)^-1, measurements kept as residuals.
class est_KalmanReg
    : public est_KalmanFilterT<est_KalmanReg, est_KALMAN_REG_ID, true> {
 public:
  using est_KalmanFilterT::operator=;
  est_KalmanReg() {}
  explicit est_KalmanReg(const ebs_Object& objectA) { operator=(objectA); }

  // The step's polynomials when it changed, then x = Phi x + B u and
  // P = Phi P Phi^T + Q.
  void timeUpdate(float dTA) override { propagate(dTA); }
  // Uses the top-left k x k block of R (R itself stays whole). A 1 x 1
  // denominator within 1e-20 of 0 warns and throws; a singular larger one
  // throws; x and P are then unchanged and the measurements stay.
  bool mexsUpdate() override;
  void initConversion() override {}
  using est_Kalman::setAbsMex;
  void setAbsMex(float absA, const ets_FloatVec& hA) override;
  void setResMex(float resA, const ets_FloatVec& hA);
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override {
    setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
  }
};

// The sequential filter: the measurements one after another as scalar
// updates with the diagonal of R, the covariance in Joseph's form.
class est_KalmanSeq
    : public est_KalmanFilterT<est_KalmanSeq, est_KALMAN_SEQ_ID, true> {
 public:
  using est_KalmanFilterT::operator=;
  est_KalmanSeq() {}
  explicit est_KalmanSeq(const ebs_Object& objectA) { operator=(objectA); }

  void timeUpdate(float dTA) override { propagate(dTA); }
  // A denominator within 1e-20 of 0 warns and throws with x and P as they
  // were before the update.
  bool mexsUpdate() override;
  void initConversion() override {}
  using est_Kalman::setAbsMex;
  void setAbsMex(float absA, const ets_FloatVec& hA) override;
  // Diagonal entries only: an off-diagonal one warns and changes nothing.
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override;
};

// The square-root information filter: the state as the data equation
// R_d x = z, both updates reducing a stacked matrix with Householder
// reflections. Time and measurement updates alternate; a second time
// update in a row first runs the skipped measurement update.
class est_KalmanSRIF
    : public est_KalmanFilterT<est_KalmanSRIF, est_KALMAN_SRIF_ID, false> {
 public:
  ets_FloatMat stateDataMatE;      // R_d
  ets_FloatMat procNoiseDataMatE;  // L_Q^-1
  ets_FloatMat mexWorkMatE;
  ets_FloatMat timeWorkMatE;
  ets_FloatVec mexDataVecE;
  ets_FloatMat mexDataMatE;
  ets_FloatVec stateDataVecE;      // z
  ets_FloatVec procNoiseDataVecE;  // zeros
  ets_FloatMat mexNoiseDataMatE;   // L_R^-1
  ets_FloatMat invCovTransE;

  using est_KalmanFilterT::operator=;
  est_KalmanSRIF() {}
  est_KalmanSRIF(const est_KalmanSRIF& kalmanA)
      : ert_RefCounter(), est_KalmanFilterT(kalmanA) {
    copyDataEquation(kalmanA);
  }
  explicit est_KalmanSRIF(const ebs_Object& objectA) { operator=(objectA); }
  // The est_Kalman part, the data equation, the work matrices and L_R^-1.
  est_KalmanSRIF& operator=(const est_KalmanSRIF& kalmanA);

  // Discrete mode carries the data equation with Phi^-1.
  void timeUpdate(float dTA) override;
  bool mexsUpdate() override;
  // P0 and R into their inverse Cholesky factors, the state into z.
  void initConversion() override;
  using est_Kalman::setAbsMex;
  void setAbsMex(float absA, const ets_FloatVec& hA) override;
  void setResMex(float resA, const ets_FloatVec& hA);
  void setResMex(const ets_FloatVec& resA, const ets_FloatMat& hA);
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override {
    setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
  }

  // An empty P0 (or R) converts to an empty factor.
  void convertInitStateNoiseCov();
  void convertMexNoiseCov();
  // Continuous mode: the inverse of contCovTransE; discrete: of Phi.
  void invertTrans();
  void convertState();
  // P = M M^T with M = R_d^-1.
  void cmpStateCovFromDataEquation();

  // The stored form, then the conversions; a form whose conversion fails
  // leaves the filter as it was.
  esm_InStream& readData(esm_InStream& inA);

 private:
  void copyDataEquation(const est_KalmanSRIF& kalmanA);
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_KALMANFILTERS_H_
