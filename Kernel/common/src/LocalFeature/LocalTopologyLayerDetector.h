#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYERDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYERDETECTOR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/LocalTopologyLayer.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

// Refines a face graph by its layers in order, starting from a detection
// record of the topology's nodes; returns the sum of the layer
// confidences, the graph's principal matrix brought to a unit first row.
// Reading and assignment build the layers' working features; an id assoc is
// required for that, so a detector without one (a default one included)
// neither copies nor reads back.
//
// Stored form 1.00: a keyed block ("topology", "id assoc", "mirror pan",
// "layer arr").
class vlf_LocalTopologyLayerDetector
    : public ebs_Stored<vlf_LocalTopologyLayerDetector,
                        vlf_LOCAL_TOPOLOGY_LAYER_DETECTOR_ID, vde_LocalDetector> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef topologyE;
  ebs_ObjectRef idAssocE;
  bool mirrorPanE = true;
  ebs_ObjectArr layerArrE;

  vlf_LocalTopologyLayerDetector() {}
  vlf_LocalTopologyLayerDetector(const vlf_LocalTopologyLayerDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vlf_LocalTopologyLayerDetector(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vlf_LocalTopologyLayerDetector() override {}
  using ebs_Stored::operator=;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // The four fields, then initFeatures.
  virtual vlf_LocalTopologyLayerDetector& operator=(
      const vlf_LocalTopologyLayerDetector& detectorA);

  void initFeatures();
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_LOCALTOPOLOGYLAYERDETECTOR_H_
