#ifndef KERNEL_COMMON_SRC_STATISTICS_KALMAN_H_
#define KERNEL_COMMON_SRC_STATISTICS_KALMAN_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Coefficients of an n x n matrix polynomial: entry (i, j) is the vector of
// coefficients of element (i, j), lowest power first.
typedef ert_TmplArr<ert_TmplArr<ets_FloatVec> > est_CoeffArr;

int32 est_height(const est_CoeffArr& arrA);
// The length of the first row (0 without rows).
int32 est_width(const est_CoeffArr& arrA);
// heightA rows of widthA empty vectors.
void est_size(est_CoeffArr& arrA, int32 widthA, int32 heightA);

// The state, covariances, noise model and time-step model that the three
// Kalman filters share. The transition matrix and the process noise are
// polynomials in the time step, evaluated again when the step changes; the
// filter equations are the variants' (KalmanFilters.h).
//
// Sizes: n states, m measurements an update takes at most, l control
// inputs, k measurements collected since the last update. All numbers are
// float; products are evaluated in the order written and never
// symmetrised.
class est_Kalman : public ebs_Stored<est_Kalman, est_KALMAN_ID> {
 public:
  // Bit 0: 0 discrete (state through the transition matrix), 1 continuous
  // (state through the prediction polynomial, covariance through
  // contCovTransE). Bit 1: the square-root filter's linearised
  // measurements.
  int32 systemClassE = 0;
  int32 stateDimE = 0;
  int32 mexDimE = 0;
  int32 controlDimE = 0;
  float dTE = 0.0f;
  ets_FloatMat controlInputMatE;  // B, n x l
  ets_FloatMat mexNoiseCovE;      // R, m x m
  ets_FloatMat initStateCovE;     // P0, n x n
  est_CoeffArr transCoeffE;
  int32 transCoeffOrderE = 0;  // To: powers 0 .. To - 1 are evaluated
  est_CoeffArr procNoiseCovCoeffE;
  int32 procNoiseCoeffOrderE = 0;  // Qo
  ert_TmplArr<ets_FloatVec> statePredCoeffE;
  int32 statePredCoeffOrderE = 0;  // So: degree of the prediction
  int32 mexCountE = 0;             // k
  int32 srifMexCountE = 0;
  ets_FloatVec stateE;     // x
  ets_FloatVec controlE;   // u
  ets_FloatVec absMexE;    // y
  ets_FloatVec resMexE;    // r
  ets_FloatMat stateCovE;  // P
  ets_FloatMat gainE;      // K of the regular filter
  ets_FloatMat transE;     // Phi at dTE
  ets_FloatMat procNoiseE;  // Q at dTE
  ets_FloatMat mexJacobianE;  // row i: h_i
  ets_FloatVec statePredVecE;
  ets_FloatVec predictedMexE;
  int32 lastUpdateE = 0;  // 0 none, 1 measurement, 2 time update
  bool transDirtyE = true;
  bool mexNoiseCovDirtyE = true;
  bool initStateCovDirtyE = true;
  ets_FloatMat contCovTransE;

  est_Kalman() { rawInit(); }
  // Default, then the typed assignment.
  est_Kalman(const est_Kalman& kalmanA);
  ~est_Kalman() override {}

  using ebs_Stored::operator=;
  // Copies everything but srifMexCountE and contCovTransE.
  virtual est_Kalman& operator=(const est_Kalman& kalmanA);
  // Takes est_Kalman and derived classes through the virtual typed
  // assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  void free() override {}

  virtual void timeUpdate(float dTA) = 0;
  virtual bool mexsUpdate() = 0;
  virtual void initConversion() = 0;
  virtual void setAbsMex(float absA, const ets_FloatVec& hA) = 0;
  // Warns when absA holds more than m values and takes the first m.
  virtual void setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& hA);
  virtual void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) = 0;

  // Re-dimensions and zeroes everything (P0 included); sets the dirty
  // flags.
  void setDim(int32 nA, int32 mA, int32 lA, int32 toA, int32 qoA, int32 soA);
  void setDim(int32 nA, int32 mA, int32 lA) { setDim(nA, mA, lA, nA, nA, nA); }
  // False at the first failed size test (what passed stays set).
  bool init(int32 systemClassA, const ets_FloatVec& x0A,
            const ets_FloatMat& p0A, const est_CoeffArr& transCoeffA,
            const est_CoeffArr& procNoiseCovCoeffA, int32 toA, int32 qoA,
            int32 soA, int32 mA, int32 lA, double dTA);
  bool init(int32 systemClassA, const ets_FloatVec& x0A,
            const ets_FloatMat& p0A, const est_CoeffArr& transCoeffA,
            const est_CoeffArr& procNoiseCovCoeffA, int32 toA, int32 qoA,
            int32 soA, const ets_FloatMat& rA, const ets_FloatMat& bA,
            double dTA);
  bool reInit(const ets_FloatVec& xA, const ets_FloatMat& p0A);
  bool reset(const ets_FloatVec& xA);
  void initStateCov(const ets_FloatMat& p0A);
  void resetStateCov() { stateCovE = initStateCovE; }

  // Single entries; an index outside its matrix throws ert_RangeError.
  void setStateCmp(int32 iA, float valueA);
  void setTransCmp(int32 iA, int32 jA, float valueA);
  void setControlInputCmp(int32 iA, int32 jA, float valueA);
  void setProcNoiseCmp(int32 iA, int32 jA, float valueA);
  void setInitStateCovCmp(int32 iA, int32 jA, float valueA);
  void setTransCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA);
  void setProcNoiseCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA);
  void setMexNoiseCovCmpAllAllowed(int32 iA, int32 jA, float valueA);
  void setControl(const ets_FloatVec& uA) { controlE = uA; }
  // The vector that the state-prediction conversion multiplies by the
  // powers of the system matrix.
  void setStatePredVec(const ets_FloatVec& vA) { statePredVecE = vA; }
  // The predicted measurements of the square-root filter's linearised form.
  void setPredictedMex(const ets_FloatVec& vA) { predictedMexE = vA; }
  // R becomes its top-left kA x kA block; kA > m throws.
  void resizeMexNoiseCov(int32 kA);

  bool copyTransCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& mA);
  bool copyProcNoiseCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& mA);
  bool copyStatePredCoeffLayerIntoInternalRep(int32 kA, const ets_FloatVec& vA);

  // Truncated series of a continuous system (F, Qc) into coefficient
  // layers; errors throw before anything changes.
  void discreteTransFromContinuousTrans(const ets_FloatMat& fA, int32 orderA,
                                        const ebs_FloatArr& factorialsA);
  void discreteProcNoiseFromContinuousProcNoise(
      const ets_FloatMat& qcA, const ets_FloatMat& fA, int32 orderA,
      const ert_TmplList<ebs_FloatArr>& coeffsA,
      const ebs_FloatArr& factorialsA);
  void discreteStatePredFromContinuousTrans(const ets_FloatMat& fA,
                                            int32 orderA,
                                            const ebs_FloatArr& factorialsA);

  // Evaluates transE and procNoiseE at dTE.
  void adjust2DT();
  void updateState();
  void updateCovar();
  void integrateContinuousUpdate(float tA);

  // Symmetry and cross-correlation check of P and Q, reported on eout
  // (verbosity 2: every defect; 0: one line per kind of defect found).
  void checks(float factorA, int32 verbosityA) const;

  // The shared form, then the version header of the object's own class.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  // Reads the whole form aside and takes it only when it is complete and
  // consistent (square P0 and R, B of n rows, coefficient vectors of at
  // least To and Qo entries).
  esm_InStream& readData(esm_InStream& inA);

 protected:
  void rawInit();
  // What both init forms do first: system class, sizes, P0, x and the
  // coefficients; false at the first failed test.
  bool initShared(int32 systemClassA, const ets_FloatVec& x0A,
                  const ets_FloatMat& p0A, const est_CoeffArr& transCoeffA,
                  const est_CoeffArr& procNoiseCovCoeffA, int32 toA, int32 qoA,
                  int32 soA, int32 mA, int32 lA);
  // The regular and sequential time update: the polynomials when the step
  // changed, then state and covariance (continuous mode: identity
  // covariance transition).
  void propagate(float dTA);
  // Whether dTA asks for a new evaluation of the polynomials.
  bool stepChanged(float dTA) const;
  // A Jacobian row of the wrong length: warns with textA and answers true
  // (the row is then left out: it would make every later product ragged).
  bool badJacobian(const ets_FloatVec& hA, const char* textA) const;
  // How many of countA measurements a vector form takes: at most m (more
  // warn with warningA, a format of m); fewer Jacobian rows (rowsA) than
  // that throw ert_RangeError.
  int32 takenMexCount(int32 countA, int32 rowsA, const char* warningA) const;
  // Stores measurement k (residual and/or absolute value) when there is
  // room.
  void addMex(const ets_FloatVec& hA, const float* resA, const float* absA);
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_KALMAN_H_
