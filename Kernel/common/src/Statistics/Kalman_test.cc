/*
 * Runs the regular, sequential and square-root Kalman filters on small systems whose results can
 * be worked out by hand, compared between filters or checked against outside reference values.
 * Matrices are built from nested lists, and a constant-velocity model is shared by the tests that
 * need a realistic track. A typical test sets up a filter, moves it with timeUpdate, hands in
 * measurements with setAbsMex or setResMex and folds them in with mexsUpdate, then reads the
 * filter's public fields directly. Warnings and exception texts are compared word for word, so
 * rewording a message in the filters breaks these tests.
 */
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include "Kernel/common/src/Statistics/KalmanFilters.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::text;
using kernel_testing::WarningCollector;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  return make<ets_FloatVec>(valuesA);
}

// The width comes from the first row alone, so the list needs at least one row and the rows must
// be equally long. Sizes are passed as width, then height.
ets_FloatMat mat(std::initializer_list<std::initializer_list<float> > rowsA) {
  ets_FloatMat m;
  m.size(static_cast<int32>(rowsA.begin()->size()),
         static_cast<int32>(rowsA.size()));
  int32 i = 0;
  for (const auto& row : rowsA) m.row(i++, vec(row));
  return m;
}

// The size assertions come first so that the indexing below stays in range. A failed ASSERT leaves
// only this helper; the calling test goes on.
void expectMatNear(const ets_FloatMat& aA, const ets_FloatMat& bA, float tolA) {
  ASSERT_EQ(aA.height(), bA.height());
  ASSERT_EQ(aA.width(), bA.width());
  for (int32 i = 0; i < aA.height(); ++i) {
    for (int32 j = 0; j < aA.width(); ++j) {
      EXPECT_NEAR(aA[i][j], bA[i][j], tolA) << "(" << i << ", " << j << ")";
    }
  }
}

// Coefficients of a constant n x n matrix polynomial of countA entries:
// the matrix as the coefficient of power 0.
est_CoeffArr constantCoeffs(const ets_FloatMat& mA, int32 countA) {
  // Both dimensions are taken from the height, so the matrix must be square, and countA must be at
  // least 1 because entry 0 is written. With countA = 2 an element 3 becomes the polynomial (3,
  // 0).
  est_CoeffArr c;
  est_size(c, mA.height(), mA.height());
  for (int32 i = 0; i < mA.height(); ++i) {
    for (int32 j = 0; j < mA.height(); ++j) {
      c[i][j].size(countA, false);
      c[i][j].init(0.0f);
      c[i][j][0] = mA[i][j];
    }
  }
  return c;
}

// The constant-velocity model: Phi = [[1, dT], [0, 1]] (To = 2), constant
// process noise Q (Qo = 1), position measured with variance 1.
const ets_FloatMat& cvNoise() {
  static const ets_FloatMat q = mat({{0.25f, 0.125f}, {0.125f, 0.5f}});
  return q;
}

template <class Filter>
void initConstantVelocity(Filter& fA, int32 mA) {
  // Two entries per element match To = 2, that is the powers 0 and 1 of dT. Setting entry 1 of
  // element (0, 1) supplies the dT term: a step of 0.5 gives Phi = [[1, 0.5], [0, 1]].
  est_CoeffArr phi = constantCoeffs(mat({{1, 0}, {0, 1}}), 2);
  phi[0][1][1] = 1.0f;
  ets_FloatMat r;
  r.identity(mA);
  // Width 0 and height 2: no control inputs for a state of two elements.
  ets_FloatMat b(0, 2);
  ASSERT_TRUE(fA.init(0, vec({0, 1}), mat({{4, 0}, {0, 4}}), phi,
                      constantCoeffs(cvNoise(), 1), 2, 1, 0, r, b, 0.5));
}

class KalmanTest : public ::testing::Test {
 protected:
  // The test framework calls this before each test on a new fixture, so both init functions are
  // called many times in one process.
  void SetUp() override {
    est_init();
    esm_init();
  }
};

// Checks sizing, index checks and the caching of evaluated matrices. Given no orders, setDim uses
// order 3 and allocates one entry more than the order, hence the vectors of four zeros, while init
// wants exactly as many transition entries as the order.
TEST_F(KalmanTest, DimensionsAndLazyStepPolynomials) {
  est_KalmanReg k;
  EXPECT_EQ(k.stateDimE, 0);
  k.setDim(3, 2, 1);
  EXPECT_EQ(k.transCoeffOrderE, 3);
  EXPECT_EQ(k.procNoiseCoeffOrderE, 3);
  EXPECT_EQ(k.statePredCoeffOrderE, 3);
  EXPECT_EQ(k.transCoeffE[2][1], vec({0, 0, 0, 0}));
  EXPECT_EQ(k.procNoiseCovCoeffE[0][2], vec({0, 0, 0, 0}));
  EXPECT_EQ(k.statePredCoeffE[1], vec({0, 0, 0, 0}));
  // Two is the measurement count, not the state count of 3: the gain is held with one row per
  // measurement.
  EXPECT_EQ(k.gainE.height(), 2);
  // P0 is zeroed with everything else.
  EXPECT_EQ(k.initStateCovE, mat({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));

  // Bad indices of the single-entry setters are refused.
  EXPECT_THROW(k.setInitStateCovCmp(3, 0, 1), ert_RangeError);
  // Each index here is just outside its range: states run 0 to 2, coefficients 0 to 3,
  // measurements 0 to 1, and the only control input is 0.
  EXPECT_THROW(k.setStateCmp(-1, 1), ert_RangeError);
  EXPECT_THROW(k.setTransCoeffCmp(0, 0, 4, 1), ert_RangeError);
  EXPECT_THROW(k.setMexNoiseCovCmp(0, 2, 1), ert_RangeError);
  EXPECT_THROW(k.setControlInputCmp(0, 1, 1), ert_RangeError);

  // To = 2: Phi00 = 1 + 2 dT; the coefficient at index 2 is not evaluated.
  k.setDim(1, 1, 0, 2, 1, 0);
  k.setTransCoeffCmp(0, 0, 0, 1);
  k.setTransCoeffCmp(0, 0, 1, 2);
  k.setTransCoeffCmp(0, 0, 2, 100);
  k.setProcNoiseCoeffCmp(0, 0, 0, 0.5f);
  k.setProcNoiseCoeffCmp(0, 0, 1, 100);
  // Phi is 1 + 2 * 0.5 = 2 and Q is 0.5. Had the entries of 100 been evaluated, they would have
  // added 100 * 0.25 to Phi and 100 * 0.5 to Q.
  k.timeUpdate(0.5f);
  EXPECT_EQ(k.transE[0][0], 2.0f);
  EXPECT_EQ(k.procNoiseE[0][0], 0.5f);
  EXPECT_FALSE(k.transDirtyE);
  // A step change of 1e-6 or less keeps the evaluated matrices.
  k.setTransCmp(0, 0, 7);
  // The 7 written straight into the evaluated matrix acts as a marker: it survives as long as the
  // polynomial is not evaluated again. The next step differs by about 4e-6, so the marker gives
  // way to 1 + 2 * 0.500004.
  k.timeUpdate(0.5f + 4e-7f);
  EXPECT_EQ(k.transE[0][0], 7.0f);
  k.timeUpdate(0.5f + 4e-6f);
  EXPECT_NEAR(k.transE[0][0], 2.0f, 1e-5f);

  // init re-dimensions, so an update of the same step evaluates anew.
  est_CoeffArr phi = constantCoeffs(mat({{3}}), 2);
  phi[0][0][1] = 1;
  ASSERT_TRUE(k.init(0, vec({1}), mat({{1}}), phi,
                     constantCoeffs(mat({{0}}), 1), 2, 1, 0, 1, 0, 0.5));
  EXPECT_TRUE(k.transDirtyE);
  // Phi = 3 + 0.5 = 3.5, so the state becomes 3.5 * 1 and, with Q = 0, the covariance 3.5 * 1 *
  // 3.5 = 12.25.
  k.timeUpdate(0.5f);
  EXPECT_EQ(k.transE[0][0], 3.5f);
  EXPECT_EQ(k.stateE, vec({3.5f}));
  EXPECT_EQ(k.stateCovE, mat({{12.25f}}));
  // A coefficient vector of To + 1 entries, or a P0 of the wrong size: false.
  est_CoeffArr long3 = constantCoeffs(mat({{3}}), 3);
  EXPECT_FALSE(k.init(0, vec({1}), mat({{1}}), long3,
                      constantCoeffs(mat({{0}}), 1), 2, 1, 0, 1, 0, 0.5));
  EXPECT_FALSE(k.init(0, vec({1}), mat({{1, 0}}), phi,
                      constantCoeffs(mat({{0}}), 1), 2, 1, 0, 1, 0, 0.5));
  // Two state values offered to a filter of one state: reInit reports the mismatch by its result,
  // whereas resizeMexNoiseCov below throws.
  EXPECT_FALSE(k.reInit(vec({1, 2}), mat({{1}})));
  EXPECT_THROW(k.resizeMexNoiseCov(2), ert_Error);
}

// Builds the polynomials of a discrete model from a continuous one, then runs the filter in the
// mode where the state follows its own polynomial.
TEST_F(KalmanTest, ContinuousSystems) {
  // exp(F dT) by the truncated series, against Eigen's matrix exponential.
  const ets_FloatMat f = mat({{0, 1}, {-2, -0.3f}});
  const int32 order = 10;
  ebs_FloatArr factorials;  // factorials[j] = (j - 1)!
  // Layer i of the series is divided by i!, which sits at index i + 1. Layers 0 to order therefore
  // need order + 2 entries: 1, 1, 1, 2, 6 and so on.
  factorials.size(order + 2, false);
  factorials[0] = 1;
  for (int32 j = 1; j < order + 2; ++j) {
    factorials[j] = j == 1 ? 1.0f : factorials[j - 1] * static_cast<float>(j - 1);
  }
  est_KalmanReg k;
  k.setDim(2, 1, 0, order, 2, 2);
  // The order asked for may not exceed the one given to setDim, which fixed the length of the
  // coefficient vectors. The call after this one passes a factorial table one entry too short.
  EXPECT_EQ(errorText([&] { k.discreteTransFromContinuousTrans(f, order + 1, factorials); }),
            "ert_Error void est_Kalman::discreteTransFromContinuousTrans( * ) : "
            "expansion order too high");
  EXPECT_THROW(k.discreteTransFromContinuousTrans(f, order, ebs_FloatArr(factorials.subArr(order + 1, 0))),
               ert_Error);
  k.discreteTransFromContinuousTrans(f, order, factorials);
  // Only timeUpdate turns the coefficients into transE, so it has to run before the comparison. At
  // dT = 0.1 the terms left out of the series are far below the tolerance of 1e-6.
  k.timeUpdate(0.1f);
  Eigen::Matrix2d fe;
  fe << 0, 1, -2, -0.3;
  const Eigen::Matrix2d expected = (fe * 0.1).exp();
  for (int32 i = 0; i < 2; ++i) {
    for (int32 j = 0; j < 2; ++j) EXPECT_NEAR(k.transE[i][j], expected(i, j), 1e-6);
  }
  // F = 0 gives the layers I, 0, 0.
  k.setDim(1, 1, 0, 2, 2, 2);
  k.discreteTransFromContinuousTrans(mat({{0}}), 2, factorials);
  EXPECT_EQ(k.transCoeffE[0][0], vec({1, 0, 0}));

  // Process noise: order 0 is Qc dT (coefficient 1 over 1!), symmetrised.
  ert_TmplList<ebs_FloatArr> coeffs;
  coeffs.add(make<ebs_FloatArr>({1}));
  k.discreteProcNoiseFromContinuousProcNoise(mat({{3}}), mat({{0}}), 0, coeffs,
                                             factorials);
  EXPECT_EQ(k.procNoiseCovCoeffE[0][0], vec({3, 0, 0}));
  // State prediction: layer 0 the state, layer i F^(i-1) v / factorials[i].
  k.setStateCmp(0, 5);
  k.setStatePredVec(vec({2}));
  // With state 5, v = 2 and F = 4 the layers are 5, then 2 / 1, then 4 * 2 / 1, as factorials[1]
  // and factorials[2] are both 1. The state and v must be set before this call because they are
  // read here.
  k.discreteStatePredFromContinuousTrans(mat({{4}}), 2, factorials);
  EXPECT_EQ(k.statePredCoeffE[0], vec({5, 2, 8}));

  // Continuous mode: the state by its polynomial, the covariance carried
  // with the identity.
  k.systemClassE = 1;
  k.initStateCov(mat({{1}}));
  k.resetStateCov();
  // The time update moves only the covariance in this mode. The state polynomial at a step of 1
  // would give 5 + 2 + 8 = 15, yet the state is still 5 until integrateContinuousUpdate is called.
  k.timeUpdate(1.0f);
  EXPECT_EQ(k.stateE, vec({5}));
  EXPECT_EQ(k.stateCovE, mat({{4}}));  // P + Q(1) = 1 + 3
  k.integrateContinuousUpdate(0.5f);
  EXPECT_EQ(k.stateE, vec({8}));  // 5 + 2 * 0.5 + 8 * 0.25
  k.systemClassE = 0;
  // In system class 0 the call leaves the state alone, whatever the step.
  k.integrateContinuousUpdate(2.0f);
  EXPECT_EQ(k.stateE, vec({8}));
}

// Follows one scalar update by hand, then checks that surplus, malformed and unsolvable
// measurements leave the filter in a known state.
TEST_F(KalmanTest, RegularMeasurementUpdate) {
  est_KalmanReg k;
  k.setDim(1, 2, 0);
  k.initStateCov(mat({{4}}));
  k.resetStateCov();
  k.setMexNoiseCovCmp(0, 0, 1);
  k.setMexNoiseCovCmp(1, 1, 9);
  k.setResMex(2, vec({1}));
  // With P = 4, H = 1 and R = 1 the denominator is 5, so the gain is 4 / 5 = 0.8, the state 0 +
  // 0.8 * 2 = 1.6 and the covariance (1 - 0.8) * 4 = 0.8. The variance 9 belongs to the second
  // measurement slot, which is not filled.
  ASSERT_TRUE(k.mexsUpdate());
  EXPECT_EQ(k.gainE, mat({{0.8f}}));
  EXPECT_EQ(k.stateE, vec({1.6f}));
  EXPECT_FLOAT_EQ(k.stateCovE[0][0], 0.8f);
  // R stays whole; its top-left block served the update.
  EXPECT_EQ(k.mexNoiseCovE, mat({{1, 0}, {0, 9}}));
  // A successful update empties the list of collected measurements, so the next cycle starts at
  // slot 0.
  EXPECT_EQ(k.mexCountE, 0);
  EXPECT_TRUE(k.mexsUpdate());  // nothing collected

  // Capacity: a third measurement is ignored; the vector form warns once.
  {
    WarningCollector warnings;
    k.setAbsMex(vec({1, 2, 3}), mat({{1}, {1}, {1}}));
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "void est_KalmanReg::setAbsMex( const ets_FloatVec& absA, "
                  "const ets_FloatMat& cA ) : ignoring all measurements that "
                  "exceed the max number 2"});
    EXPECT_EQ(k.mexCountE, 2);
    // setAbsMex stores residuals, not the raw values: each is the measurement minus H x, with x =
    // 1.6 from the update above.
    EXPECT_EQ(k.resMexE, vec({1 - 1.6f, 2 - 1.6f}));
    k.setResMex(5, vec({1}));
    EXPECT_EQ(k.mexCountE, 2);
  }
  // Drops the two collected measurements by hand. With the list still full, the next call would
  // meet the capacity limit instead of the check on the row length.
  k.mexCountE = 0;
  // A Jacobian row of the wrong length is reported and left out.
  {
    WarningCollector warnings;
    k.setAbsMex(1, vec({1, 0}));
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "void est_KalmanReg::setAbsMex( float absA, ets_FloatVec cA "
                  "): jacobian of measurement equation has wrong size"});
    EXPECT_EQ(k.mexCountE, 0);
  }

  // A 1 x 1 denominator near zero warns and throws; x and P stay.
  k.initStateCov(mat({{0}}));
  k.resetStateCov();
  // With P = 0 the denominator is R alone, here 1e-21.
  k.setMexNoiseCovCmp(0, 0, 1e-21f);
  k.setResMex(1, vec({1}));
  {
    WarningCollector warnings;
    EXPECT_EQ(errorText([&] { k.mexsUpdate(); }),
              "ert_Error Kalman: mexsUpdate: gain comp.: non-invertible!");
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "est_KalmanReg::mexsUpdate() : the denominator of the kalman "
                  "gain is poorly conditioned"});
  }
  EXPECT_EQ(k.stateE, vec({1.6f}));
  // The failed update keeps its measurement. The setResMex call that follows therefore fills the
  // second slot and makes the next denominator 2 x 2.
  EXPECT_EQ(k.mexCountE, 1);
  // A singular 2 x 2 denominator throws without the warning.
  k.setMexNoiseCovCmp(0, 0, 0);
  k.setResMex(1, vec({1}));
  {
    WarningCollector warnings;
    EXPECT_THROW(k.mexsUpdate(), ert_Error);
    EXPECT_TRUE(warnings.texts.empty());
  }
}

// Compares one-at-a-time processing with the joint update, then checks how results pass from one
// measurement to the next and how a failure part way is undone.
TEST_F(KalmanTest, SequentialFilter) {
  // One measurement: the same as the regular filter.
  est_KalmanReg reg;
  est_KalmanSeq seq;
  initConstantVelocity(reg, 1);
  initConstantVelocity(seq, 1);
  for (est_Kalman* f : {static_cast<est_Kalman*>(&reg),
                        static_cast<est_Kalman*>(&seq)}) {
    // The step gives the state (0.5, 1) and, with Q, the covariance [[5.25, 2.125], [2.125, 4.5]].
    // The residual is 0.75 and the denominator 6.25, so the gain is (0.84, 0.34) and the state
    // ends near (1.13, 1.255).
    f->timeUpdate(0.5f);
    f->setAbsMex(1.25f, vec({1, 0}));
    ASSERT_TRUE(f->mexsUpdate());
  }
  for (int32 i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(seq.stateE[i], reg.stateE[i]);
    for (int32 j = 0; j < 2; ++j) {
      EXPECT_NEAR(seq.stateCovE[i][j], reg.stateCovE[i][j], 1e-6f);
    }
  }

  // Two measurements: the second sees the state after the first.
  est_KalmanSeq two;
  two.setDim(1, 2, 0);
  two.initStateCov(mat({{1}}));
  two.resetStateCov();
  two.setMexNoiseCovCmp(0, 0, 1);
  two.setMexNoiseCovCmp(1, 1, 1);
  {
    WarningCollector warnings;
    // Measurements taken one after another must have independent noise, so an entry off the
    // diagonal is refused with a warning and R stays diagonal.
    two.setMexNoiseCovCmp(0, 1, 5);
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "est_KalmanSeq::setR( * ) : addressing an off-diagonal "
                  "element in the measurement covariance matrix"});
  }
  EXPECT_EQ(two.mexNoiseCovE, mat({{1, 0}, {0, 1}}));
  two.setAbsMex(vec({2, 2}), mat({{1}, {1}}));
  // The first measurement has gain 1 / 2 and gives x = 1, P = 0.5. The second then has residual 1
  // and gain 0.5 / 1.5 = 1 / 3, which gives x = 4 / 3 and P = 1 / 3.
  two.mexsUpdate();
  EXPECT_EQ(two.resMexE, vec({2, 1}));  // 2 - 0, then 2 - 1
  EXPECT_FLOAT_EQ(two.stateE[0], 4.0f / 3);
  EXPECT_FLOAT_EQ(two.stateCovE[0][0], 1.0f / 3);

  // A denominator near zero warns and throws with x and P as before.
  est_KalmanSeq bad;
  bad.setDim(1, 2, 0);
  bad.setMexNoiseCovCmp(0, 0, 1);
  bad.initStateCov(mat({{1}}));
  bad.resetStateCov();
  bad.setAbsMex(vec({2, 2}), mat({{1}, {1}}));
  {
    WarningCollector warnings;
    bad.setMexNoiseCovCmp(1, 1, -0.5f);  // d = 0.5 - 0.5 after the first
    EXPECT_THROW(bad.mexsUpdate(), ert_Error);
    EXPECT_EQ(warnings.texts.size(), 1u);
  }
  // The first measurement could be solved and would have given x = 1, P = 0.5. Neither shows here,
  // so an update takes effect as a whole or not at all, and both measurements stay collected.
  EXPECT_EQ(bad.stateE, vec({0}));
  EXPECT_EQ(bad.stateCovE, mat({{1}}));
  EXPECT_EQ(bad.mexCountE, 2);
}

// The covariance does not depend on the measured values, so repeated cycles bring it to a fixed
// point of the model alone.
TEST_F(KalmanTest, RegularPriorReachesTheRiccatiSolution) {
  est_KalmanReg k;
  initConstantVelocity(k, 1);
  for (int32 cycle = 0; cycle < 200; ++cycle) {
    k.timeUpdate(0.5f);
    // Stops after the last time update, because the reference is the covariance before a
    // measurement. Its velocity variance falls to about 1.14727 in a measurement update, and Q
    // adds 0.5 to give 1.64727 again.
    if (cycle == 199) break;
    k.setAbsMex(0.5f * static_cast<float>(cycle), vec({1, 0}));
    k.mexsUpdate();
  }
  // testing/kalman_riccati_golden.py
  expectMatNear(k.stateCovE, mat({{1.59009871f, 1.13800235f},
                                  {1.13800235f, 1.6472719f}}),
                2e-5f);
}

// Covers the filter that carries its estimate as a data equation. Its covariance is not kept up to
// date, so cmpStateCovFromDataEquation has to run before stateCovE is compared.
TEST_F(KalmanTest, SquareRootFilter) {
  // P0 comes back from the data equation after an empty update.
  est_KalmanSRIF s;
  est_CoeffArr phi = constantCoeffs(mat({{1, 0}, {0, 1}}), 2);
  const ets_FloatMat p0 = mat({{4, 1}, {1, 2}});
  ASSERT_TRUE(s.init(0, vec({1, 2}), p0, phi, constantCoeffs(cvNoise(), 1), 2,
                     1, 0, mat({{1}}), ets_FloatMat(0, 2), 0.5));
  ASSERT_TRUE(s.mexsUpdate());
  // Upper triangular up to the reflections' rounding.
  EXPECT_NEAR(s.stateDataMatE[1][0], 0.0f, 1e-6f);
  EXPECT_NEAR(s.stateE[0], 1.0f, 1e-6f);
  EXPECT_NEAR(s.stateE[1], 2.0f, 1e-6f);
  s.cmpStateCovFromDataEquation();
  expectMatNear(s.stateCovE, p0, 1e-5f);

  // Two time updates in a row: one warning, a measurement update between.
  s.timeUpdate(0.5f);
  {
    WarningCollector warnings;
    s.timeUpdate(0.5f);
    EXPECT_EQ(warnings.texts,
              std::vector<std::string>{
                  "void est_KalmanSRIF::timeUpdate( float ) : time/mex updates "
                  "must alternate, trying automatic repair by running the "
                  "skipped operation now!"});
  }
  // The repair runs the skipped measurement update first and then the requested time update, so
  // the time update is the last one recorded.
  EXPECT_EQ(s.lastUpdateE, 2);
  EXPECT_EQ(s.srifMexCountE, 0);

  // Against the sequential filter on a constant-velocity track.
  est_KalmanSRIF srif;
  est_KalmanSeq seq;
  initConstantVelocity(srif, 1);
  initConstantVelocity(seq, 1);
  for (int32 cycle = 0; cycle < 20; ++cycle) {
    // The true position grows by 0.5 per cycle. The errors 0.2, -0.1, -0.1 repeat every three
    // cycles and sum to zero, so the track is disturbed without drifting and is the same on every
    // run.
    const float y = 0.5f * static_cast<float>(cycle) + (cycle % 3 == 0 ? 0.2f : -0.1f);
    for (est_Kalman* f : {static_cast<est_Kalman*>(&srif),
                          static_cast<est_Kalman*>(&seq)}) {
      f->timeUpdate(0.5f);
      f->setAbsMex(y, vec({1, 0}));
      f->mexsUpdate();
    }
  }
  srif.cmpStateCovFromDataEquation();
  for (int32 i = 0; i < 2; ++i) EXPECT_NEAR(srif.stateE[i], seq.stateE[i], 1e-4f);
  expectMatNear(srif.stateCovE, seq.stateCovE, 1e-4f);

  // The linearised form whitens y - y_predicted + H x: with the prediction
  // H x it takes the measurement as the plain form does.
  est_KalmanSRIF linear;
  initConstantVelocity(linear, 1);
  linear.systemClassE = 2;
  est_KalmanSRIF plain(linear);
  plain.systemClassE = 0;
  // H is (1, 0), so H x is the first state element. The predicted value and H x then cancel, and
  // both filters whiten the same 0.75.
  linear.setPredictedMex(vec({linear.stateE[0]}));
  for (est_KalmanSRIF* f : {&linear, &plain}) {
    f->setAbsMex(0.75f, vec({1, 0}));
    f->mexsUpdate();
  }
  EXPECT_EQ(linear.stateE, plain.stateE);

  // Conversion failures.
  est_KalmanSRIF zeroR;
  EXPECT_EQ(errorText([&] {
              zeroR.init(0, vec({1}), mat({{1}}), constantCoeffs(mat({{1}}), 1),
                         constantCoeffs(mat({{1}}), 1), 1, 1, 0, 1, 0, 0.5);
            }),
            "ert_Error void est_KalmanSRIF::convertMexNoiseCov() : measurement "
            "covariance matrix is not decomposable");
  s.setProcNoiseCoeffCmp(0, 0, 0, -1);
  // A measurement update must come between this and the earlier time update, or the automatic
  // repair would run first. The step is again 0.5, so the dirty flag is set by hand to have the
  // negative noise coefficient evaluated.
  s.mexsUpdate();
  s.transDirtyE = true;
  EXPECT_EQ(errorText([&] { s.timeUpdate(0.5f); }),
            "ert_Error void est_KalmanSRIF::timeUpdate( float ) : something "
            "went wrong computing the process noise data equation");
}

// Verbosity selects the report: 2 names each suspicious element, 0 gives one line per defective
// matrix and 1 prints nothing. The fields are assigned directly so that inconsistent matrices can
// be presented.
TEST_F(KalmanTest, Checks) {
  est_KalmanReg k;
  k.setDim(2, 1, 0);
  k.stateCovE = mat({{4, 1}, {1, 2}});
  k.procNoiseE = mat({{1, 0}, {0, 1}});
  for (int32 verbosity : {0, 2}) {
    testing::internal::CaptureStdout();
    k.checks(1.0f, verbosity);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // The covariance 3 exceeds the square root of 1 * 4, which is 2, so no pair of variables can
  // have these values. Both mirrored elements are listed.
  k.stateCovE = mat({{1, 3}, {3, 4}});
  testing::internal::CaptureStdout();
  k.checks(1.0f, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Kalman: suspicious value, state cov matrix (0,1) cross-corr larger "
            "than square root of their vars 3 >= 1 * 2\n"
            "Kalman: suspicious value, state cov matrix (1,0) cross-corr larger "
            "than square root of their vars 3 >= 2 * 1\n");
  k.procNoiseE = mat({{1, 0.5f}, {0, 1}});
  testing::internal::CaptureStdout();
  k.checks(1.0f, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Kalman: statistical defect, state cov matrix\n"
            "Kalman: symmetry defect, proc noise matrix\n");
  testing::internal::CaptureStdout();
  k.checks(1.0f, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Writes a filter in both stored forms, reads it back, and checks what is stored, what is derived
// on reading and what is left alone. The orders 2, 1 and 3 all differ, so a mix-up between them
// would show.
TEST_F(KalmanTest, StoredFormAndAssignment) {
  est_KalmanReg k;
  est_CoeffArr phi = constantCoeffs(mat({{1, 0}, {0, 1}}), 2);
  phi[0][1][1] = 1.0f;
  ASSERT_TRUE(k.init(1, vec({0, 1}), mat({{4, 0.5f}, {0.5f, 3}}), phi,
                     constantCoeffs(cvNoise(), 1), 2, 1, 3,
                     mat({{1.5f, 0}, {0, 2}}), mat({{0.25f}, {1}}), 0.125));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    est_KalmanReg back;
    // The count of collected measurements is not part of the stored form. The 1 set here must
    // still be there after the read.
    back.mexCountE = 1;
    kernel_testing::ByteInStream in(text(k, kind), kind);
    back.read(in);
    EXPECT_EQ(back.systemClassE, 1);
    EXPECT_EQ(back.initStateCovE, k.initStateCovE);
    // The current covariance is not restored separately: after a read it equals the initial one.
    EXPECT_EQ(back.stateCovE, k.initStateCovE);
    EXPECT_EQ(back.mexNoiseCovE, k.mexNoiseCovE);
    EXPECT_EQ(back.controlInputMatE, k.controlInputMatE);
    for (int32 i = 0; i < 2; ++i) {
      for (int32 j = 0; j < 2; ++j) {
        EXPECT_EQ(back.transCoeffE[i][j], k.transCoeffE[i][j]);
        EXPECT_EQ(back.procNoiseCovCoeffE[i][j], k.procNoiseCovCoeffE[i][j]);
      }
    }
    EXPECT_EQ(back.dTE, 0.125f);
    EXPECT_EQ(back.transCoeffOrderE, 2);
    EXPECT_EQ(back.procNoiseCoeffOrderE, 1);
    EXPECT_EQ(back.statePredCoeffOrderE, 3);
    EXPECT_EQ(back.statePredCoeffE[1], vec({0, 0, 0, 0}));
    EXPECT_EQ(back.gainE.height(), 2);
    EXPECT_EQ(back.mexCountE, 1);
    EXPECT_TRUE(back.transDirtyE);
  }
  const std::string stored = text(k);
  for (const char* line :
       {"est_KalmanReg est_Kalman version = 1.00\nsystem class = 1\n",
        "\ntransCoeff[0][1] = ", "\nprocNoiseCovCoeff[1][1] = ",
        "\ndTE =                    0.125\n",
        "trans coeff order =      2\nproc noise coeff order = 1\n"
        "state pred coeff order = 3\nest_KalmanReg version = 1.00\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
  }

  // A coefficient vector shorter than its order is a read error that leaves
  // the filter as it was.
  std::string shortCoeffs = stored;
  // The replaced text is 26 characters long and only the digit changes. The stored transition
  // vectors hold two entries, one fewer than the order 3 now claimed.
  shortCoeffs.replace(shortCoeffs.find("trans coeff order =      2"), 26,
                      "trans coeff order =      3");
  est_KalmanReg kept(k);
  kernel_testing::ByteInStream in(shortCoeffs);
  EXPECT_THROW(kept.read(in), ert_Error);
  EXPECT_EQ(kept.transCoeffOrderE, 2);
  EXPECT_EQ(kept.mexNoiseCovE, k.mexNoiseCovE);

  // Conversions between the filters.
  est_KalmanSeq seq;
  EXPECT_EQ(errorText([&] { k = static_cast<const ebs_Object&>(seq); }),
            "ert_Error ebs_Object& est_KalmanReg::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'est_KalmanSeq&' into "
            "'est_KalmanReg&'");
  est_KalmanSRIF srif;
  est_Kalman& asBase = srif;
  // Assignment through the base reference reaches the derived operator, as the class name in the
  // message shows. A different filter type is refused there, not partly copied.
  EXPECT_EQ(errorText([&] { asBase = k; }),
            "ert_Error ebs_Object& est_KalmanSRIF::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'est_KalmanReg&' into "
            "'est_KalmanSRIF&'");
  initConstantVelocity(srif, 1);
  // A copy takes over the data equations and P0 but starts with its own measurement count at 0, so
  // this 5 must not appear in it.
  srif.srifMexCountE = 5;
  const est_KalmanSRIF copy(srif);
  EXPECT_EQ(copy.stateDataMatE, srif.stateDataMatE);
  EXPECT_EQ(copy.mexNoiseDataMatE, srif.mexNoiseDataMatE);
  EXPECT_EQ(copy.initStateCovE, srif.initStateCovE);
  EXPECT_EQ(copy.srifMexCountE, 0);
  ebs_ObjectPtr made;
  // The pointer takes over the object made from the class id. The assignment below goes through
  // the general object type and still has to carry the square-root data.
  made.adopt(est_create(est_KALMAN_SRIF_ID));
  *made = srif;
  EXPECT_EQ(static_cast<est_KalmanSRIF&>(*made).stateDataVecE, srif.stateDataVecE);
}

}  // namespace
