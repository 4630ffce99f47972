#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANDETECTOR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANDETECTOR_H_

#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"

// The plain bit-image landmark detector: one bit parameter, one feature per
// scan node. The image is warped into the frame of the reference graph (only
// the box around all search regions), binarised once, and each node's region
// (patch + scan size, centred on its expected position) is walked for the
// best window; the graph is then deformed onto the best half of the nodes
// and every node of non-negative activity, and optionally corrected by a PCA
// shape model. The confidence is (c - (1 - mean)) / n over the c nodes of
// non-negative activity.
//
// A node whose region holds no window keeps its expected position (and the
// lowest float as activity); fewer than three steering nodes leave the
// input graph unchanged with confidence 0.
//
// Stored form (version 1.00): "patch width =", "patch height =", "scan width
// =", "scan height =", "ref graph =", "feature arr =", "bit param =", "pca
// map =", "dim pca sub space =", then the nodes (text: "nodes = " and one
// line per node: status, name, position; binary: the nodes cluster, the
// names and the status lists).
class vbf_LocalScanDetector
    : public ebs_Stored<vbf_LocalScanDetector, vbf_LOCAL_SCAN_DETECTOR_ID,
                        vbf_LocalDetector> {
 public:
  static const int32 kVersion = 100;

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 scanWidthE = 0;
  int32 scanHeightE = 0;
  ebs_ObjectRef refGraphE;
  // Element i: the vbf_Feature of scan node i.
  ebs_ObjectRef featureArrE;
  ebs_ObjectRef bitParamE;
  ebs_ObjectRef pcaMapE;
  int32 dimPcaSubSpaceE = 0;
  vbf_ScanNodes nodesE;

  vbf_LocalScanDetector() {}
  vbf_LocalScanDetector(const vbf_LocalScanDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vbf_LocalScanDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_LocalScanDetector() override {}

  virtual vbf_LocalScanDetector& operator=(const vbf_LocalScanDetector& detectorA);
  using ebs_Stored::operator=;
  vbf_LocalDetector& operator=(const vbf_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  void free() override {}

  ebs_FloatArr actArr() const override { return fitE.actArrE; }
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  void pcaMap(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const {
    vbf_pcaMap(pcaMapE, dimPcaSubSpaceE, inGraphA, outGraphA, fitE.shapeMapE);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vbf_LocalFit fitE;
  mutable vbf_Scanner scannerE;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANDETECTOR_H_
