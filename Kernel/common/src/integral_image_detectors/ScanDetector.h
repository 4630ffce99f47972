#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANDETECTOR_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANDETECTOR_H_

#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/Scanner.h"

// The bit-image scan detector with one more, optional stage: after every
// bit stage has accepted a window of a full scan, a byte-patch feature
// (vpf_Feature) scores the same window on the patch scanner's work image;
// its logit l must be above 0, and the window's activity becomes
// (activity + l) / 2. When nothing survives a scale, the best failed window
// keeps the raw best activity (or logit) of the last stage evaluated there.
// Verification of given windows runs the bit stages only, as the bit-image
// detector does.
//
// The patch feature must fit the window (checked when the detector first
// runs, as the bit stages are). The class is registered directly under
// vde_Detector and reuses the bit-image detector's settings and stages; the
// detection-list process forms throw "... is not handled in
// vpf_ScanDetector".
//
// Stored form (version 1.00): the sixteen settings of the bit-image scan
// detector, the stage features labelled "bit feature =", then "patch
// feature ="; all seventeen always read.
class vpf_ScanDetector
    : public ebs_Stored<vpf_ScanDetector, vpf_SCAN_DETECTOR_ID, vbf_ScanDetector> {
 public:
  static const int32 kVersion = 100;

  // A vpf_Feature or empty.
  ebs_ObjectRef patchFeatureE;

  vpf_ScanDetector();
  vpf_ScanDetector(const vpf_ScanDetector& detectorA);
  explicit vpf_ScanDetector(const ebs_Object& objectA);
  ~vpf_ScanDetector() override {}

  // The seventeen settings (cloned objects) and the scales in use.
  virtual vpf_ScanDetector& operator=(const vpf_ScanDetector& detectorA);
  // A bit-image detector's configuration: its effective patch size and ref
  // graph, its stages, no patch feature, the scales in use reset.
  vpf_ScanDetector& operator=(const vbf_ScanDetector& detectorA) override;
  // Either detector class; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any detector.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DETECTOR_ID);
  }

  // The patch scanner of the last scan (its work and bit images).
  const vpf_Scanner& patchScanner() const {
    return static_cast<const vpf_Scanner&>(scanner());
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  void finalStage(Candidate& bestA) const override;
  bool rawCandidate() const override { return true; }
  void checkInit() const override;

 private:
  // The patch feature in use since init (null without one).
  mutable ebs_ObjectPtr patchStageE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SCANDETECTOR_H_
