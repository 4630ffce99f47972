/*
 * Estimates the displacement between two image points from the phases of their jets, and rounds
 * phases and positions to 16 bits. Both displacement functions pass their kernel range to
 * estimate, which fits the phase differences by weighted least squares and then scores the fit.
 * The fit walks the index downwards from coarse to fine, so the kernels must come with the highest
 * frequency first.
 */
#include "Kernel/common/src/GaborCue/Functions.h"

#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"

namespace {

const double kStepsPerRadian = 10430.378350470453;  // 65536 / 2 pi
const double kRadiansPerStep = 9.587379924285257e-05;

// Signed 16-bit difference a - b - predicted, in steps.
int16 residualSteps(ebs_Phase aA, ebs_Phase bA, int16 predictedA) {
  // Unsigned wrap-around keeps the shorter way round the circle: 32000 - (-32000) = 64000 steps
  // comes out as -1536.
  return static_cast<int16>(static_cast<uint16>(
      static_cast<uint16>(aA.phaseE) - static_cast<uint16>(bA.phaseE) -
      static_cast<uint16>(predictedA)));
}

// Kernels lastA down to firstA; returns S, writes the estimate.
float estimate(const ebs_AbsPhase* aA, const ebs_AbsPhase* bA,
               const ets_Float2DVec* kA, const float* kNormA, int32 firstA,
               int32 lastA, ets_Float2DVec& dispA) {
  float gxx = 0.0f, gxy = 0.0f, gyy = 0.0f, px = 0.0f, py = 0.0f;
  float dx = 0.0f, dy = 0.0f;
  for (int32 j = lastA; j >= firstA; --j) {
    const float w = aA[j].absE * bA[j].absE;
    const float kx = kA[j].xE;
    // Wave vectors have y up; the sign flip makes dispA count y downwards.
    const float ky = -kA[j].yE;
    const float p = kx * dx + ky * dy;
    const int16 delta = residualSteps(aA[j].phaseE, bA[j].phaseE,
                                      egc_phaseSteps(p));
    // Adding the prediction back restores whole turns: a true 4.0 rad with p = 3.5 leaves 0.5 and
    // gives 4.0, where wrapping alone would give -2.28.
    const float phi = static_cast<float>(delta * kRadiansPerStep) + p;
    gxx += w * kx * kx;
    gxy += w * kx * ky;
    gyy += w * ky * ky;
    px += w * kx * phi;
    py += w * ky * phi;
    const bool levelEnd =
        j == firstA || static_cast<double>(kNormA[j - 1]) >
                           static_cast<double>(kNormA[j]) + 0.001;
    // The estimate moves only between levels, so the kernels of one level share one prediction.
    // The sums are not reset, so coarser levels keep their weight.
    if (levelEnd) {
      const float det = gyy * gxx - gxy * gxy;
      // Wave vectors of a single direction cannot fix both components; the previous estimate then
      // stands.
      if (det != 0.0f) {
        dx = (1.0f / det) * (gyy * px - py * gxy);
        dy = (1.0f / det) * (gxx * py - px * gxy);
      }
    }
  }
  float s = 0.0f;
  // A second pass measures every kernel against the final estimate, with 1 - r^2 / 2 standing in
  // for the cosine.
  for (int32 j = firstA; j <= lastA; ++j) {
    const int16 r = residualSteps(aA[j].phaseE, bA[j].phaseE,
                                  egc_phaseSteps(kA[j].xE * dx - kA[j].yE * dy));
    const float delta = static_cast<float>(r * kRadiansPerStep);
    s += aA[j].absE * bA[j].absE * (1.0f - delta * delta / 2.0f);
  }
  dispA = ets_Float2DVec(dx, dy);
  return s;
}

}  // namespace

int16 egc_phaseSteps(double radiansA) {
  // Whole turns are dropped before the cast, so no finite value overflows.
  const double steps = std::fmod(std::nearbyint(radiansA * kStepsPerRadian), 65536.0);
  return static_cast<int16>(static_cast<uint16>(
      static_cast<uint32>(ebs_truncToInt32(std::isfinite(steps) ? steps : 0.0))));
}

int32 egc_roundPosition(float vA) {
  // 40000 wraps to -25536, and 2.5 rounds to 2.
  const double r = std::fmod(std::nearbyint(static_cast<double>(vA)), 65536.0);
  return static_cast<int16>(static_cast<uint16>(
      static_cast<uint32>(ebs_truncToInt32(std::isfinite(r) ? r : 0.0))));
}

float egc_disp(const ebs_AbsPhase* jetA, const ebs_AbsPhase* jetB,
               const ets_Float2DVec* kArrA, const float* kNormArrA, int32 nA,
               ets_Float2DVec& dispA) {
  if (nA < 2) {
    dispA = ets_Float2DVec(0.0f, 0.0f);
    return 0.0f;
  }
  return estimate(jetA, jetB, kArrA, kNormArrA, 0, nA - 1, dispA);
}

float egc_focusDisp(const ebs_AbsPhase* jetA, const ebs_AbsPhase* jetB,
                    const ets_Float2DVec* kArrA, const float* kNormArrA,
                    int32 firstA, int32 countA, ets_Float2DVec& dispA) {
  if (countA < 2) {
    dispA = ets_Float2DVec(0.0f, 0.0f);
    return 0.0f;
  }
  const int32 last = firstA + countA - 1;
  const float s = estimate(jetA, jetB, kArrA, kNormArrA, firstA, last, dispA);
  float na = 0.0f, nb = 0.0f;
  for (int32 j = firstA; j <= last; ++j) {
    na += jetA[j].absE * jetA[j].absE;
    nb += jetB[j].absE * jetB[j].absE;
  }
  // Two identical jets with some energy score 1 up to rounding, as both sums then equal s.
  const float norm = std::sqrt(na * nb);
  return norm > 0.0f ? s / norm : 0.0f;
}
