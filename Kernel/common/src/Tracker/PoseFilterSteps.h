// The pose filters' shared steps, instantiated by each pose filter's own
// file (RigidFilter.cc, RigidPlanarFilter.cc), which knows its channels.

#ifndef KERNEL_COMMON_SRC_TRACKER_POSEFILTERSTEPS_H_
#define KERNEL_COMMON_SRC_TRACKER_POSEFILTERSTEPS_H_

#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/PoseFilter.h"

// Fits the centred reference graph onto each input, passes every fitted channel through its scalar
// filter and applies the resulting pose to the reference. process and predict share
// predictChannels and apply, and both consult resetPendingE: until a fit has succeeded there is no
// track to continue, so the centred reference goes out as it is. Of the two, only process writes
// the mutable state kept here. The text built by this function heads the error for a missing
// reference graph.
inline std::string vtr_poseFilterSignature(const char* formatA, const char* classA) {
  char text[256];
  std::snprintf(text, sizeof(text), formatA, classA);
  return text;
}

template <class Self, uint32 IdA, int32 ChannelsA>
vtr_ScalarFilter* vtr_PoseFilterT<Self, IdA, ChannelsA>::filter(
    int32 channelA) const {
  ebs_Object* held = filterE[channelA].get();
  if (held == nullptr) return nullptr;
  vtr_ScalarFilter* scalar =
      held->is(vtr_SCALAR_FILTER_ID) ? dynamic_cast<vtr_ScalarFilter*>(held)
                                     : nullptr;
  // filterE can hold an object of any class, so the class is checked at each use; a wrong one
  // throws instead of passing as unfiltered.
  if (scalar == nullptr) {
    throw ert_Error("%s: channel %i holds a %s, not a scalar filter",
                    ebs_classOf<IdA>().nameE, channelA, held->pid().nameE);
  }
  return scalar;
}

template <class Self, uint32 IdA, int32 ChannelsA>
void vtr_PoseFilterT<Self, IdA, ChannelsA>::predictChannels(
    double timeA, float* channelsA) const {
  for (int32 i = 0; i < ChannelsA; ++i) {
    vtr_ScalarFilter* f = filter(i);
    // An unfiltered channel stays at its last processed value however far ahead timeA lies.
    channelsA[i] = f != nullptr ? f->predict(timeA) : channelE[i];
  }
}

template <class Self, uint32 IdA, int32 ChannelsA>
void vtr_PoseFilterT<Self, IdA, ChannelsA>::apply(const float* channelsA,
                                                  egp_SpatialGraph& graphA) {
  graphA.transform(Self::pose(channelsA), vtr_allNodesG);
}

template <class Self, uint32 IdA, int32 ChannelsA>
float vtr_PoseFilterT<Self, IdA, ChannelsA>::process(
    float confidenceA, double timeStampA, const egp_SpatialGraph& inGraphA,
    egp_SpatialGraph& outGraphA) const {
  const std::string where = vtr_poseFilterSignature(
      "float %s::process( float confidenceA, double timeStampA, const "
      "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const",
      ebs_classOf<IdA>().nameE);
  // Built aside: inGraphA may be outGraphA, and errors leave it unchanged.
  egp_SpatialGraph out;
  // out is first the source of the fit and then the graph the pose is applied to, so nothing may
  // transform it before measure.
  vtr_centredRefGraph(refGraphE, out, where.c_str());
  float channels[ChannelsA];
  if (Self::measure(out, inGraphA, channels)) {
    // The restart waits for a good fit: a degenerate first frame leaves the flag set.
    if (resetPendingE) {
      resetPendingE = false;
      for (int32 i = 0; i < ChannelsA; ++i) {
        if (vtr_ScalarFilter* f = filter(i)) f->reset();
      }
    }
    // Smoothness 1 with confidence 0.5 gives weight 2. Zero, negative or NaN confidence takes the
    // smoothness alone, which avoids dividing by zero.
    const float weight =
        confidenceA > 0 ? smoothnessE / confidenceA : smoothnessE;
    for (int32 i = 0; i < ChannelsA; ++i) {
      if (vtr_ScalarFilter* f = filter(i)) {
        channels[i] = f->update(timeStampA, channels[i], weight);
      }
    }
    // Copied only after every update has returned, so a throw in the loop leaves the previous
    // frame's values.
    for (int32 i = 0; i < ChannelsA; ++i) channelE[i] = channels[i];
    apply(channels, out);
  } else if (!resetPendingE) {
    // channelE is not written here, so bad frames in a row do not build on each other's
    // predictions.
    predictChannels(timeStampA, channels);
    apply(channels, out);
  }
  // Recorded after a degenerate fit too; predict reports the last frame's confidence, not the last
  // good one's.
  lastConfidenceE = confidenceA;
  outGraphA = out;
  return confidenceA;
}

template <class Self, uint32 IdA, int32 ChannelsA>
float vtr_PoseFilterT<Self, IdA, ChannelsA>::predict(
    double timeA, egp_SpatialGraph& outGraphA) const {
  const std::string where = vtr_poseFilterSignature(
      "float %s::predict( double timeA, egp_SpatialGraph& outGraphA ) const",
      ebs_classOf<IdA>().nameE);
  egp_SpatialGraph out;
  vtr_centredRefGraph(refGraphE, out, where.c_str());
  // reset only sets the flag, so filters and channelE may still hold the old track; returning here
  // keeps it out of the graph.
  if (resetPendingE) {
    outGraphA = out;
    return 0;
  }
  float channels[ChannelsA];
  predictChannels(timeA, channels);
  apply(channels, out);
  outGraphA = out;
  return lastConfidenceE;
}

template <class Self, uint32 IdA, int32 ChannelsA>
void vtr_PoseFilterT<Self, IdA, ChannelsA>::assignConfig(
    const vtr_PoseFilterT& otherA) {
  if (this == &otherA) return;
  refGraphE = otherA.refGraphE;
  for (int32 i = 0; i < ChannelsA; ++i) filterE[i] = otherA.filterE[i];
  smoothnessE = otherA.smoothnessE;
}

template <class Self, uint32 IdA, int32 ChannelsA>
esm_OutStream& vtr_PoseFilterT<Self, IdA, ChannelsA>::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), Self::kVersion, true);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  // The label gives the slot, so stream order and channel numbers may differ: vtr_RigidFilter
  // stores roll, channel 5, before pan and tilt.
  for (const vtr_FilterLabel& label : Self::kLabels) {
    esm_writeAligned(outA, label.alignedE, filterE[label.channelE]);
  }
  esm_writeAligned(outA, "smoothness = ", smoothnessE);
  return outA;
}

template <class Self, uint32 IdA, int32 ChannelsA>
esm_InStream& vtr_PoseFilterT<Self, IdA, ChannelsA>::readData(
    esm_InStream& inA) {
  const int32 version = ebs_version(inA, this->pid(), Self::kVersion, true);
  if (!inA.text() && version <= Self::kTwoHeaders) {
    ebs_version(inA, this->pid(), Self::kVersion, true);
  }
  const char* name = ebs_classOf<IdA>().nameE;
  ebs_ObjectRef refGraph;
  esm_readField(inA, "ref graph", refGraph);
  vtr_checkRef(inA, refGraph, ebs_classOf<egp_SPATIAL_GRAPH_ID>(), name,
               "ref graph");
  ebs_ObjectRef filters[ChannelsA];
  for (const vtr_FilterLabel& label : Self::kLabels) {
    ebs_ObjectRef& ref = filters[label.channelE];
    esm_readField(inA, label.bareE, ref);
    vtr_checkRef(inA, ref, ebs_classOf<vtr_SCALAR_FILTER_ID>(), name,
                 label.bareE);
  }
  float smoothness = 0;
  esm_readField(inA, "smoothness", smoothness);
  // Swapped in only once everything has been read and checked, so a throw on the way leaves the
  // old configuration whole.
  refGraphE.swap(refGraph);
  for (int32 i = 0; i < ChannelsA; ++i) filterE[i].swap(filters[i]);
  smoothnessE = smoothness;
  return inA;
}

#endif  // KERNEL_COMMON_SRC_TRACKER_POSEFILTERSTEPS_H_
