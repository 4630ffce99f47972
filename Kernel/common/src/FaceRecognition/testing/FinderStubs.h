#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_FINDERSTUBS_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_FINDERSTUBS_H_

#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/bit_image_detectors/Detector.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"

// Scripted detectors for the face finders over bit-image and pose-channel
// detectors, in library 18 of the kernel branch (names "e05_"), registered
// so that the modules can clone them.
#define E05_CLASS_LIST(CLASS, ROW)                                         \
  CLASS(e05_SCRIPTED_BIT_DETECTOR_ID, e05_ScriptedBitDetector, vbf_Detector) \
  CLASS(e05_SCRIPTED_BIT_LOCAL_DETECTOR_ID, e05_ScriptedBitLocalDetector,  \
        vbf_LocalDetector)                                                 \
  CLASS(e05_SCRIPTED_PYRAMID_DETECTOR_ID, e05_ScriptedPyramidDetector,     \
        vpf_PyramidSatDetector)

// e05_init: once only, vfr_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e05, 5 << 12, E05_CLASS_LIST);

// A 20 x 10 bit-image detector: call k of the list form hands out the
// windows and activities of scripted list k (uls and act of its records;
// the last list again once the script is used up) and records the image's
// size. Its reference graph is refGraphE. Stored: the script and the graph.
class e05_ScriptedBitDetector
    : public ebs_Stored<e05_ScriptedBitDetector, e05_SCRIPTED_BIT_DETECTOR_ID,
                        vbf_Detector> {
 public:
  ebs_ObjectList scriptE;  // vde_DetInfoArr per call
  egp_SpatialGraph refGraphE;
  mutable int32 callsE = 0;
  mutable std::vector<ets_IntRect> imagesE;
  mutable float minE = 0, maxE = 0;

  e05_ScriptedBitDetector() {}
  e05_ScriptedBitDetector(const e05_ScriptedBitDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e05_ScriptedBitDetector& operator=(const e05_ScriptedBitDetector& detectorA) {
    scriptE = detectorA.scriptE;
    refGraphE = detectorA.refGraphE;
    return *this;
  }
  using ebs_Stored::operator=;
  vbf_Detector& operator=(const vbf_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Appends a list for the next call.
  vde_DetInfoArr& script();

  int32 patchWidth() const override { return 20; }
  int32 patchHeight() const override { return 10; }
  const egp_SpatialGraph& refGraph() const override { return refGraphE; }
  using vde_Detector::refGraph;
  bool setRange(float minA, float maxA) override {
    minE = minA;
    maxE = maxA;
    return true;
  }
  using vbf_Detector::process;
  int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                ebs_FloatArr& actArrA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A bit-image landmark detector that moves every node by stepE, answers
// confE and reports actsE as its activities; it counts its calls. Stored:
// the three values.
class e05_ScriptedBitLocalDetector
    : public ebs_Stored<e05_ScriptedBitLocalDetector,
                        e05_SCRIPTED_BIT_LOCAL_DETECTOR_ID, vbf_LocalDetector> {
 public:
  float confE = 0;
  ets_Float3DVec stepE;
  ebs_FloatArr actsE;
  mutable int32 callsE = 0;

  e05_ScriptedBitLocalDetector() {}
  e05_ScriptedBitLocalDetector(float confA, const ets_Float3DVec& stepA)
      : confE(confA), stepE(stepA) {}
  e05_ScriptedBitLocalDetector(const e05_ScriptedBitLocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e05_ScriptedBitLocalDetector& operator=(
      const e05_ScriptedBitLocalDetector& detectorA) {
    confE = detectorA.confE;
    stepE = detectorA.stepE;
    actsE = detectorA.actsE;
    return *this;
  }
  using ebs_Stored::operator=;
  vbf_LocalDetector& operator=(const vbf_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  ebs_FloatArr actArr() const override { return actsE; }
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A pose-channel detector of scripted channels: channel c reports scripted
// list c with the graph index its reference graph (graph c) got from
// setGraphId. It has channels only once set up, answers the roll range
// with rollsE and records the channel parameters it is given. Stored and
// copied: the lists, the graphs, the roll flag and the feature.
class e05_ScriptedPyramidDetector
    : public ebs_Stored<e05_ScriptedPyramidDetector,
                        e05_SCRIPTED_PYRAMID_DETECTOR_ID, vpf_PyramidSatDetector> {
 public:
  ebs_ObjectList channelListsE;   // vde_DetInfoArr per channel
  ebs_ObjectList channelGraphsE;  // egp_SpatialGraph per channel
  bool rollsE = false;
  mutable bool setUpE = false;
  mutable int32 setUpsE = 0;
  mutable std::vector<int32> graphIdsE;
  mutable std::vector<std::pair<float, float>> parametersE;

  e05_ScriptedPyramidDetector() {}
  e05_ScriptedPyramidDetector(const e05_ScriptedPyramidDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e05_ScriptedPyramidDetector& operator=(
      const e05_ScriptedPyramidDetector& detectorA);
  using ebs_Stored::operator=;
  vpf_PyramidSatDetector& operator=(
      const vpf_PyramidSatDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Appends a channel with this reference graph.
  vde_DetInfoArr& channel(const egp_SpatialGraph& graphA);

  void setupFeature() const override {
    setUpE = true;
    ++setUpsE;
  }
  int32 channelCount() const override {
    return setUpE ? channelListsE.size() : 0;
  }
  void setGraphId(int32 channelA, ebs_ObjectList& graphListA) override;
  bool setRollRange(float, float) const override { return rollsE; }
  void setChannelParameter(int32, float minDistA, float maxDistA) override {
    parametersE.push_back({minDistA, maxDistA});
  }
  int32 pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                       const ets_IntRect& regionA,
                       vde_DetInfoArr& infoArrA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_TESTING_FINDERSTUBS_H_
