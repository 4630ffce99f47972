/*
 * Fits x, y, scale and roll in the plane and expands them into a 3D pose. The scale travels as a
 * logarithm and the roll in radians, which pose feeds directly to the sine and cosine.
 */
#include "Kernel/common/src/Tracker/RigidPlanarFilter.h"

#include <cmath>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Tracker/PoseFilter.inc"

const vtr_FilterLabel vtr_RigidPlanarFilter::kLabels[4] = {
    {"x filter =     ", "x filter", X},
    {"y filter =     ", "y filter", Y},
    {"scale filter = ", "scale filter", SCALE},
    {"roll filter =  ", "roll filter", ROLL},
};

bool vtr_RigidPlanarFilter::measure(const egp_SpatialGraph& centredRefA,
                                    const egp_SpatialGraph& inA,
                                    float* channelsA) {
  const ets_Float2DAlt fit = egp_float2DAlt(centredRefA, inA, ets_RIGID);
  const float d = fit.matE.det();
  if (!(std::isfinite(d) && d > 0)) return false;
  channelsA[X] = fit.vecE.xE;
  channelsA[Y] = fit.vecE.yE;
  channelsA[SCALE] = std::log(std::pow(d, 0.333f));
  // The first column is (s cos, s sin), so the scale cancels: a quarter turn gives (0, s) and pi /
  // 2. Results lie between -pi and pi.
  channelsA[ROLL] = std::atan2(fit.matE.m10E, fit.matE.m00E);
  for (int32 i = 0; i < kChannels; ++i) {
    if (!std::isfinite(channelsA[i])) return false;
  }
  return true;
}

ets_Float3DAlt vtr_RigidPlanarFilter::pose(const float* channelsA) {
  const float s = std::exp(channelsA[SCALE]);
  const float c = std::cos(channelsA[ROLL]);
  const float n = std::sin(channelsA[ROLL]);
  // Depth is scaled by s like x and y but takes no part in the turn.
  return ets_Float3DAlt(ets_Float3DVec(channelsA[X], channelsA[Y], 0),
                        ets_Float3DMat(s * c, -s * n, 0, s * n, s * c, 0, 0, 0, s));
}

template class vtr_PoseFilterT<vtr_RigidPlanarFilter, vtr_RIGID_PLANAR_FILTER_ID, 4>;
