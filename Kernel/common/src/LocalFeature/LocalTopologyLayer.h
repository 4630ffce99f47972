#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYER_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

class vlf_Patch;
class vtp_Detection;
class vtp_Topology;

// One layer of the topology detector: the image is normalised to the 3D
// face topology turned to the current pose, the cascades of each landmark
// (and mirrored copies of turned ones for the mirror-image landmark) scan a
// window bounded by two parabolas around the predicted landmark, each
// feature's responses (with a prior at the prediction) give a position and
// covariance in the detection record, and the topology fit of all
// detections so far gives the next graph and pose. A scan height of 1 or
// less is refused.
//
// Stored form 1.00: a keyed block ("topology fit", "ref distance", "scan
// width", "scan height", "feature set", "stage base", "max pan dev", "max
// tilt dev", "input std dev", "input activity", "precision", "reset
// detection", "replace detections").
class vlf_LocalTopologyLayer
    : public ebs_Stored<vlf_LocalTopologyLayer, vlf_LOCAL_TOPOLOGY_LAYER_ID> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef topologyFitE;
  vde_RefDistance refDistanceE;
  int32 scanWidthE = 12;
  int32 scanHeightE = 12;
  ebs_ObjectISet featureSetE;
  float stageBaseE = 0.3f;
  float maxPanDevE = 360;
  float maxTiltDevE = 360;
  float inputStdDevE = 100;
  float inputActivityE = 1.0f;
  float precisionE = 200;
  bool resetDetectionE = false;
  bool replaceDetectionsE = false;

  vlf_LocalTopologyLayer() {}
  vlf_LocalTopologyLayer(const vlf_LocalTopologyLayer& layerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(layerA);
  }
  explicit vlf_LocalTopologyLayer(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vlf_LocalTopologyLayer() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_LOCAL_TOPOLOGY_LAYER_ID);
  }
  void free() override {}
  // The persistent fields; the working features are dropped.
  virtual vlf_LocalTopologyLayer& operator=(const vlf_LocalTopologyLayer& layerA);

  void initFeatures(bool mirrorA, const ebs_IntAssoc& idAssocA);
  bool hasWorkingFeatures() const { return workingE.size() > 0; }
  const ebs_ObjectISet& workingFeatures() const { return workingE; }
  float process(const eim_ByteImage& imageA, const vtp_Topology& topologyA,
                egp_SpatialGraph& graphA, vtp_Detection& detectionA) const;
  float updateDetection(const eim_ByteImage& normImageA,
                        const vtp_Topology& topologyA,
                        const egp_SpatialGraph& normGraphA,
                        vtp_Detection& detectionA) const;
  static void setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                          const eim_ByteImage& imageA, const eim_IntImage& satA,
                          const eim_IntImage& sqSatA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  ebs_ObjectISet workingE;
  mutable egp_SpatialGraph normGraphE;
  mutable eim_ByteImage normImageE;
  mutable ebs_ByteArr warpBufferE;
  mutable eim_IntImage satE;
  mutable eim_IntImage sqSatE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYER_H_
