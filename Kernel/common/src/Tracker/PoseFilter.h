#ifndef KERNEL_COMMON_SRC_TRACKER_POSEFILTER_H_
#define KERNEL_COMMON_SRC_TRACKER_POSEFILTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tracker/Filter.h"
#include "Kernel/common/src/Tracker/ScalarFilter.h"

// What the rigid and the rigid-planar filter share: a reference graph, one
// optional scalar filter per pose channel, a smoothness, and the steps
// around the pose fit. Self supplies the channels:
//   static constexpr int32 kVersion;        stored version
//   static constexpr int32 kTwoHeaders;     binary data up to this version
//                                           carries a second version word
//   static const vtr_FilterLabel kLabels[ChannelsA];   in stream order,
//                                           each with its channel
//   static bool measure(const egp_SpatialGraph& centredRefA,
//                       const egp_SpatialGraph& inA, float* channelsA);
//     the fit of the centred reference onto inA as channel values; false
//     for a degenerate fit (determinant zero, negative or not finite)
//   static ets_Float3DAlt pose(const float* channelsA);
//
// Running state (not stored, not copied): reset pending (the next process
// restarts every scalar filter), the last confidence and the channel
// values of the last process. A process whose fit is degenerate feeds no
// filter: the channels take their filters' predictions (or their last
// values) as predict does, so a collapsed or mirrored graph never puts a
// non-finite value into a filter.
struct vtr_FilterLabel {
  const char* alignedE;  // "x filter =     "
  const char* bareE;     // "x filter"
  int32 channelE;
};

template <class Self, uint32 IdA, int32 ChannelsA>
class vtr_PoseFilterT : public ebs_Stored<Self, IdA, vtr_Filter> {
 public:
  typedef ebs_Stored<Self, IdA, vtr_Filter> Base;
  static constexpr int32 kChannels = ChannelsA;

  ebs_ObjectRef refGraphE;
  ebs_ObjectRef filterE[ChannelsA];  // by channel; empty: unfiltered
  float smoothnessE = 1.0f;

  mutable bool resetPendingE = true;
  mutable float lastConfidenceE = 0;
  mutable float channelE[ChannelsA] = {};

  vtr_PoseFilterT() {}
  vtr_PoseFilterT(const vtr_PoseFilterT&) : ert_RefCounter(), Base() {}
  using Base::operator=;
  vtr_Filter& operator=(const vtr_Filter& filterA) override {
    this->operator=(static_cast<const ebs_Object&>(filterA));
    return *this;
  }

  void reset() const override { resetPendingE = true; }
  float process(float confidenceA, double timeStampA,
                const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  float predict(double timeA, egp_SpatialGraph& outGraphA) const override;
  // Stores the smoothness and resets.
  void setSmoothness(float smoothnessA) override {
    smoothnessE = smoothnessA;
    reset();
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // The configuration: references (their objects cloned) and smoothness.
  void assignConfig(const vtr_PoseFilterT& otherA);

 private:
  // The scalar filter of a channel, or null.
  vtr_ScalarFilter* filter(int32 channelA) const;
  // Each channel from its filter's prediction, or its last value.
  void predictChannels(double timeA, float* channelsA) const;
  static void apply(const float* channelsA, egp_SpatialGraph& graphA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_POSEFILTER_H_
