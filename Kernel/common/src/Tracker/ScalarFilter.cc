/*
 * Tracks a value and its rate by a two-state Kalman recursion over unevenly spaced measurements.
 * After reset() the first update adopts the measurement; each later one predicts over the elapsed
 * time, then corrects by the gain. predict() extrapolates that state without changing it, and the
 * stream functions carry only the configuration.
 */
#include "Kernel/common/src/Tracker/ScalarFilter.h"

#include <limits>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

void vtr_KalmanScalarFilter::reset() {
  lastTimeE = -static_cast<double>(std::numeric_limits<float>::max());
}

float vtr_KalmanScalarFilter::update(double timeA, float valueA,
                                     float weightA) {
  // Only a negative last time counts as uninitialised, so measurement times must be zero or more
  // for the state to carry on.
  if (lastTimeE < 0) {
    valueE = valueA;
    rateE = 0;
    lastTimeE = timeA;
    p00E = pInitE.xE;
    p11E = pInitE.yE;
    p01E = pInitE.zE;
    return valueA;
  }
  const float dt = static_cast<float>(timeA - lastTimeE);
  const float v = valueE + rateE * dt;
  const float p00 = p00E + 2 * dt * p01E + dt * dt * p11E + qE.xE;
  const float p01 = p01E + dt * p11E + qE.zE;
  const float p11 = p11E + qE.yE;
  const float s = weightA * rE + p00;
  // A variance that is not positive keeps the prediction.
  const float g = s > 0 ? 1.0f / s : 0.0f;
  const float k0 = p00 * g;
  const float k1 = p01 * g;
  const float e = valueA - v;
  valueE = v + k0 * e;
  rateE = rateE + k1 * e;
  lastTimeE = timeA;
  p00E = p00 - g * p00 * p00;
  p11E = p11 - g * p01 * p01;
  p01E = p01 - g * p00 * p01;
  return valueE;
}

float vtr_KalmanScalarFilter::predict(double timeA) const {
  return static_cast<float>((timeA - lastTimeE) * rateE + valueE);
}

esm_OutStream& vtr_KalmanScalarFilter::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "p init = ", pInitE);
  esm_writeAligned(outA, "q =      ", qE);
  esm_writeAligned(outA, "r =      ", rE);
  return outA;
}

esm_InStream& vtr_KalmanScalarFilter::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // The configuration changes only once all three reads have returned.
  ets_Float3DVec pInit;
  ets_Float3DVec q;
  float r = 0;
  esm_readField(inA, "p init", pInit);
  esm_readField(inA, "q", q);
  esm_readField(inA, "r", r);
  pInitE = pInit;
  qE = q;
  rE = r;
  return inA;
}
