/*
 * Splits a 3D similarity fit into six scalar channels and rebuilds a pose from them. measure and
 * pose are inverses up to the dropped z and the 0.333 exponent, so both must keep the same Euler
 * convention and angle order.
 */
#include "Kernel/common/src/Tracker/RigidFilter.h"

#include <cmath>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Tracker/PoseFilter.inc"
#include "Kernel/common/src/detector_interfaces/Functions.h"

const vtr_FilterLabel vtr_RigidFilter::kLabels[6] = {
    {"x filter =     ", "x filter", X},
    {"y filter =     ", "y filter", Y},
    {"scale filter = ", "scale filter", SCALE},
    {"roll filter =  ", "roll filter", ROLL},
    {"pan filter =   ", "pan filter", PAN},
    {"tilt filter =  ", "tilt filter", TILT},
};

bool vtr_RigidFilter::measure(const egp_SpatialGraph& centredRefA,
                              const egp_SpatialGraph& inA, float* channelsA) {
  const ets_Float3DAlt fit = egp_float3DAlt(centredRefA, inA, ets_RIGID);
  const float d = fit.matE.det();
  // Zero or negative d has no usable logarithm; NaN fails the test too.
  if (!(std::isfinite(d) && d > 0)) return false;
  const ets_Float3DVec angles = vde_poseVec(fit.matE, vde_EULER_CONVENTION_1);
  channelsA[X] = fit.vecE.xE;
  channelsA[Y] = fit.vecE.yE;
  // The cube root through the exponent 0.333 (as a float), not 1/3.
  channelsA[SCALE] = static_cast<float>(
      std::log(std::pow(static_cast<double>(d), static_cast<double>(0.333f))));
  channelsA[TILT] = angles.xE;
  channelsA[PAN] = angles.yE;
  channelsA[ROLL] = angles.zE;
  // A finite d does not guarantee finite angles or shifts.
  for (int32 i = 0; i < kChannels; ++i) {
    if (!std::isfinite(channelsA[i])) return false;
  }
  return true;
}

ets_Float3DAlt vtr_RigidFilter::pose(const float* channelsA) {
  ets_Float3DMat m = vde_poseMat(
      ets_Float3DVec(channelsA[TILT], channelsA[PAN], channelsA[ROLL]),
      vde_EULER_CONVENTION_1);
  // For d = 8 the channel is about 0.692, and the exponential gives 1.999.
  m *= static_cast<float>(std::exp(channelsA[SCALE]));
  return ets_Float3DAlt(ets_Float3DVec(channelsA[X], channelsA[Y], 0), m);
}

// Other files see only the declarations of the shared steps, so their code is generated here.
template class vtr_PoseFilterT<vtr_RigidFilter, vtr_RIGID_FILTER_ID, 6>;
