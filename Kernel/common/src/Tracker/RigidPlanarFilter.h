#ifndef KERNEL_COMMON_SRC_TRACKER_RIGIDPLANARFILTER_H_
#define KERNEL_COMMON_SRC_TRACKER_RIGIDPLANARFILTER_H_

#include "Kernel/common/src/Tracker/PoseFilter.h"

// The in-plane pose filter. The channels: the translation x and y of the
// rigid fit of the nodes' x and y, ln(d^0.333) of its determinant d, and the
// in-plane rotation atan2(a21, a11) in radians. The output is the centred
// reference turned about z, scaled uniformly (z included) and placed at
// (x, y, 0). Stored form 1.00: "ref graph =    ", "x filter =     ",
// "y filter =     ", "scale filter = ", "roll filter =  ", "smoothness = ".
class vtr_RigidPlanarFilter
    : public vtr_PoseFilterT<vtr_RigidPlanarFilter,
                             vtr_RIGID_PLANAR_FILTER_ID, 4> {
 public:
  enum Channel : int32 { X, Y, SCALE, ROLL };
  static constexpr int32 kVersion = 100;
  static constexpr int32 kTwoHeaders = 0;
  static const vtr_FilterLabel kLabels[4];

  vtr_RigidPlanarFilter() {}
  vtr_RigidPlanarFilter(const vtr_RigidPlanarFilter& filterA)
      : ert_RefCounter(), vtr_PoseFilterT() {
    operator=(filterA);
  }
  explicit vtr_RigidPlanarFilter(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vtr_RigidPlanarFilter() override {}
  using vtr_PoseFilterT::operator=;
  virtual vtr_RigidPlanarFilter& operator=(const vtr_RigidPlanarFilter& filterA) {
    assignConfig(filterA);
    return *this;
  }

  static bool measure(const egp_SpatialGraph& centredRefA,
                      const egp_SpatialGraph& inA, float* channelsA);
  static ets_Float3DAlt pose(const float* channelsA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_RIGIDPLANARFILTER_H_
