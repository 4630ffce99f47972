#ifndef KERNEL_COMMON_SRC_TRACKER_TESTING_FAKEPARTS_H_
#define KERNEL_COMMON_SRC_TRACKER_TESTING_FAKEPARTS_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tracker/Flow.h"
#include "Kernel/common/src/Tracker/Revisor.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

// Scripted tracker parts for the tracker's tests and benchmarks, in library
// 32 of the kernel branch (names "e16_"), registered so that tracks and
// trackers clone them. They record their calls in one shared log.
#define E16_CLASS_LIST(CLASS, ROW)                        \
  CLASS(e16_SCRIPT_FLOW_ID, e16_ScriptFlow, vtr_Flow)     \
  CLASS(e16_SCRIPT_REVISOR_ID, e16_ScriptRevisor, vtr_Revisor) \
  CLASS(e16_SCRIPT_DETECTOR_ID, e16_ScriptDetector, vde_Detector)

// e16_init: once only, vtr_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e16, 16 << 12, E16_CLASS_LIST);

// The calls of every scripted part ("flow.init", "flow", "revisor",
// "detect", "blind", ...), with the time where one is given.
std::vector<std::string>& e16_log();

// A flow that keeps the graph and answers confE.
class e16_ScriptFlow : public ebs_Stored<e16_ScriptFlow, e16_SCRIPT_FLOW_ID, vtr_Flow> {
 public:
  float confE = 1.0f;
  void init(const eim_Image& imageA, const egp_SpatialGraph& inGraphA) const override;
  float process(const eim_Image& imageA, egp_SpatialGraph& outGraphA) const override;
  // Logged as "shared" and "cleared".
  void registerShared(const ebs_Object&) override { e16_log().push_back("shared"); }
  void clearShared(const ebs_Object&) override { e16_log().push_back("cleared"); }
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// A revisor that answers confE with the graph it was given.
class e16_ScriptRevisor
    : public ebs_Stored<e16_ScriptRevisor, e16_SCRIPT_REVISOR_ID, vtr_Revisor> {
 public:
  float confE = 0.0f;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// A detector that reports detection i with activity actsE[i] (in that
// order, gdx i, corner at node 0 of graphsE[i]) and builds graph i moved
// with the detection's corner, its confidence the activity. It records the
// scale ranges and sensitivities set, the blind regions taken (when
// blindE) and every process call.
class e16_ScriptDetector
    : public ebs_Stored<e16_ScriptDetector, e16_SCRIPT_DETECTOR_ID, vde_Detector> {
 public:
  std::vector<float> actsE;
  std::vector<egp_SpatialGraph> graphsE;
  // When set, the confidence of graph i (else its activity).
  std::vector<float> confsE;
  bool blindE = false;
  mutable std::vector<float> scaleMinsE;
  mutable std::vector<float> sensitivitiesE;
  mutable int32 blindRegionsE = 0;
  mutable int32 processCountE = 0;

  // Adds a detection of activity actA whose graph is graphA.
  e16_ScriptDetector& with(float actA, const egp_SpatialGraph& graphA);

  int32 patchWidth() const override { return 10; }
  int32 patchHeight() const override { return 10; }
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setScaleRange(float minA, float maxA) override;
  bool setSensitivity(float sensitivityA) const override;
  bool addBlindRegion(const ets_IntRect& rectA) const override;
  bool clearBlindRegions() const override { return blindE; }
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo& infoA, const eim_Image& imageA, egp_SpatialGraph& graphA,
                   float* confidenceA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_TRACKER_TESTING_FAKEPARTS_H_
