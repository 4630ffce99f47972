#ifndef KERNEL_COMMON_SRC_TRACKER_RIGIDFILTER_H_
#define KERNEL_COMMON_SRC_TRACKER_RIGIDFILTER_H_

#include "Kernel/common/src/Tracker/PoseFilter.h"

// The full 3D pose filter. The channels, in filtering order: the fitted
// translation's x and y (its z is dropped), ln(d^0.333) of the fitted
// matrix's determinant d (the log scale), and the tilt, pan and roll of
// vde_poseVec in convention 1, in degrees. The output is the reference,
// centred, turned by the pose angles, scaled by e^(log scale) and placed at
// (x, y, 0). Stored form 1.01: "ref graph =    ", "x filter =     ",
// "y filter =     ", "scale filter = ", "roll filter =  ", "pan filter =   ",
// "tilt filter =  ", "smoothness = "; binary 1.00 data carries a second
// version word.
class vtr_RigidFilter
    : public vtr_PoseFilterT<vtr_RigidFilter, vtr_RIGID_FILTER_ID, 6> {
 public:
  enum Channel : int32 { X, Y, SCALE, TILT, PAN, ROLL };
  static constexpr int32 kVersion = 101;
  static constexpr int32 kTwoHeaders = 100;
  static const vtr_FilterLabel kLabels[6];

  vtr_RigidFilter() {}
  vtr_RigidFilter(const vtr_RigidFilter& filterA)
      : ert_RefCounter(), vtr_PoseFilterT() {
    operator=(filterA);
  }
  explicit vtr_RigidFilter(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_RigidFilter() override {}
  using vtr_PoseFilterT::operator=;
  virtual vtr_RigidFilter& operator=(const vtr_RigidFilter& filterA) {
    assignConfig(filterA);
    return *this;
  }

  static bool measure(const egp_SpatialGraph& centredRefA,
                      const egp_SpatialGraph& inA, float* channelsA);
  static ets_Float3DAlt pose(const float* channelsA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_RIGIDFILTER_H_
