/*
 * Tests the displacement estimate between two jets and the conversion of angles to 16-bit phase
 * steps. shifted() builds a pair of jets whose true displacement is known, and the tests compare
 * the estimate and the returned similarity with it. Degenerate input has to give 0 and a zero
 * shift, not a leftover or undefined value.
 */
#include <cmath>

#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "gtest/gtest.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Jets {
  egc_GaborParam paramE;
  ebs_AbsPhaseArr aE, bE;
};

// Jet b is jet a seen from a point shifted by (dxA, dyA): its phases lag by
// kx dx - ky dy. Magnitudes vary from kernel to kernel.
Jets shifted(int32 levelsA, float dxA, float dyA) {
  Jets j;
  j.paramE.create(levelsA, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  const int32 n = j.paramE.size();
  j.aE.size(n);
  j.bE.size(n);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec k = j.paramE.kArrE[i];
    const int16 phase = static_cast<int16>(i * 7919);
    const float m = 0.5f + 0.05f * static_cast<float>(i % 7);
    j.aE[i] = ebs_AbsPhase(m, ebs_Phase(phase));
    const int16 lag = egc_phaseSteps(k.xE * dxA - k.yE * dyA);
    j.bE[i] = ebs_AbsPhase(m, ebs_Phase(static_cast<int16>(
                                  static_cast<uint16>(phase) - static_cast<uint16>(lag))));
  }
  return j;
}

float disp(const Jets& jA, ets_Float2DVec& dA) {
  return egc_disp(jA.aE.arrPtrE, jA.bE.arrPtrE, jA.paramE.kArrE.arrPtrE,
                  jA.paramE.kNormArrE.arrPtrE, jA.paramE.size(), dA);
}

TEST(JetDisplacement, EqualJetsGiveNoShiftAndTheirEnergy) {
  Jets j = shifted(5, 0.0f, 0.0f);
  // Starts away from zero, so the checks below prove that d is written even when no shift is
  // found.
  ets_Float2DVec d(9.0f, 9.0f);
  float energy = 0.0f;
  for (int32 i = 0; i < j.aE.size(); ++i) energy += j.aE[i].absE * j.aE[i].absE;
  EXPECT_NEAR(disp(j, d), energy, 1e-4);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);
  // Over a band the result is normalised: equal jets give 1 here, where the full comparison gives
  // their energy.
  EXPECT_NEAR(egc_focusDisp(j.aE.arrPtrE, j.bE.arrPtrE, j.paramE.kArrE.arrPtrE,
                            j.paramE.kNormArrE.arrPtrE, 8, 16, d),
              1.0f, 1e-5);
}

TEST(JetDisplacement, ShiftsAreFoundCoarseToFine) {
  struct Case {
    int32 levels;
    float dx, dy;
  };
  // 2.5 px turns the highest level's phase past half a turn; the lower
  // levels pin it down first. One level is estimated once.
  for (const Case& c : {Case{5, 2.0f, 1.0f}, Case{5, 2.5f, 0.0f},
                        Case{5, -1.3f, 2.2f}, Case{1, 0.4f, -0.3f}}) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, " << c.dx << ", " << c.dy);
    Jets j = shifted(c.levels, c.dx, c.dy);
    ets_Float2DVec d;
    const float s = disp(j, d);
    EXPECT_NEAR(d.xE, c.dx, 0.05);
    EXPECT_NEAR(d.yE, c.dy, 0.05);
    float product = 0.0f;
    for (int32 i = 0; i < j.aE.size(); ++i) product += j.aE[i].absE * j.bE[i].absE;
    // With the right shift the phases nearly cancel and each kernel contributes close to its full
    // product; the 1 % leaves room for the small error of the estimate.
    EXPECT_NEAR(s, product, 0.01 * product);
  }
}

TEST(JetDisplacement, DegenerateInputsGiveNoShift) {
  Jets j = shifted(5, 1.0f, 1.0f);
  ets_Float2DVec d(3.0f, 3.0f);
  EXPECT_EQ(disp(Jets{j.paramE, j.aE, j.bE}, d), disp(j, d));  // repeatable
  // A single kernel gives one phase difference, one equation for two unknowns, so it can't fix a
  // shift in the plane. The band of one kernel below is the same case.
  EXPECT_EQ(egc_disp(j.aE.arrPtrE, j.bE.arrPtrE, j.paramE.kArrE.arrPtrE,
                     j.paramE.kNormArrE.arrPtrE, 1, d),
            0.0f);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(egc_focusDisp(j.aE.arrPtrE, j.bE.arrPtrE, j.paramE.kArrE.arrPtrE,
                          j.paramE.kNormArrE.arrPtrE, 3, 1, d),
            0.0f);
  for (int32 i = 0; i < j.aE.size(); ++i) j.aE[i].absE = 0.0f;
  d = ets_Float2DVec(3.0f, 3.0f);
  EXPECT_EQ(disp(j, d), 0.0f);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);
  // No energy in the band: 0, not a division by zero.
  EXPECT_EQ(egc_focusDisp(j.aE.arrPtrE, j.bE.arrPtrE, j.paramE.kArrE.arrPtrE,
                          j.paramE.kNormArrE.arrPtrE, 0, 8, d),
            0.0f);
}

// The factor 10430.378... is 65536 / (2 pi), the steps per radian, so the first two arguments are
// 0.5 and 1.5 steps. Half a turn is 32768 steps, which int16 holds as -32768. Angles of many turns
// must be reduced before the cast, and NaN and infinity give 0.
TEST(PhaseSteps, RoundsToEvenWrapsAndNeverCastsNaN) {
  EXPECT_EQ(egc_phaseSteps(0.5 / 10430.378350470453), 0);  // tie to even
  EXPECT_EQ(egc_phaseSteps(1.5 / 10430.378350470453), 2);
  EXPECT_EQ(egc_phaseSteps(kPi), -32768);
  EXPECT_EQ(egc_phaseSteps(-kPi / 2), -16384);
  EXPECT_EQ(egc_phaseSteps(2 * kPi * 1e9 + kPi / 2), 16384);
  EXPECT_EQ(egc_phaseSteps(std::nan("")), 0);
  EXPECT_EQ(egc_phaseSteps(HUGE_VAL), 0);
}

}  // namespace
