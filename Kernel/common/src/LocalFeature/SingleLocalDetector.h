#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_SINGLELOCALDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_SINGLELOCALDETECTOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

// Places a whole landmark graph with one cascade: an image transform cuts
// the region out of the image, the cascade scans it over a range of scales
// (an in-place halving pyramid, each scale resampled in 16.16 fixed point),
// the weighted mean patch centre and weighted geometric mean scale place
// the reference graph (patch coordinates), which goes back into the image
// and is optionally merged with the input graph. Confidence: the mean
// weight per evaluated patch, optionally through a scalar map.
//
// A configuration that cannot scan (a scale step of 1 or less, a stride
// below 1 or a min scale of 0 or less while max scale > min scale), an
// empty reference graph and a merger of another class are refused before
// the scan.
//
// Stored form 1.00: "image trafo =", "feature =", "stage base =", "min
// scale =", "max scale =", "scale step =", "stride =", "dense stage drop ="
// (may be absent), "ref graph =", "graph merger =" (may be absent), "conf
// map =".
class vlf_SingleLocalDetector
    : public ebs_Stored<vlf_SingleLocalDetector, vlf_SINGLE_LOCAL_DETECTOR_ID,
                        vde_LocalDetector> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef imageTrafoE;
  ebs_ObjectRef featureE;
  float stageBaseE = 0;
  float minScaleE = 0;
  float maxScaleE = 0;
  float scaleStepE = 0;
  int32 strideE = 0;
  int32 denseStageDropE = -1;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef confMapE;
  ebs_ObjectRef graphMergerE;

  vlf_SingleLocalDetector() {}
  vlf_SingleLocalDetector(const vlf_SingleLocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vlf_SingleLocalDetector(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vlf_SingleLocalDetector() override {}

  using ebs_Stored::operator=;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  virtual vlf_SingleLocalDetector& operator=(
      const vlf_SingleLocalDetector& detectorA);

  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  // The pyramid level for the scale, the work image and its tables.
  bool setScale(float scaleA, int32, int32) const;
  void downscale() const;
  void createWorkImage() const;
  void createIntImages() const;
  // The current work image (for inspection).
  const eim_ByteImage& workImage() const { return workImageE; }
  int32 halvings() const { return halvingsE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable eim_ByteImage pyramidE;
  mutable eim_ByteImage workImageE;
  mutable eim_IntImage satE;
  mutable eim_IntImage sqSatE;
  mutable ebs_ShortArr rowBufferE;
  mutable float scaleE = 1.0f;
  mutable int32 halvingsE = 0;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_SINGLELOCALDETECTOR_H_
