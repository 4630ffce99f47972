#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANDETECTOR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANDETECTOR_H_

#include <cfloat>
#include <memory>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/bit_image_detectors/BitParam.h"
#include "Kernel/common/src/bit_image_detectors/Detector.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"
#include "Kernel/common/src/bit_image_detectors/Scanner.h"

// Finds faces by scanning a bit-image pyramid with a chain of stages: the
// first stage scores every window of every scale (or, with a pre scan
// stride of 2 or more, every stride-th window with the first pre scan
// level stages of a cascade, refining the hits around them with the whole
// first stage); later stages score the surviving hits only, each averaging
// its activity into the hit's. Hits are merged per scale and across
// scales. When nothing is accepted, the best failed candidate is reported
// with confidence (best activity + stage reached + 1 - stages) / stages.
//
// A stage is a feature with its bit parameters: one feature and one
// vbf_BitParam, or two collections of them paired one to one. Stages must
// fit the window (checked when the detector first runs).
//
// Stored form (version 1.04): "patch width =", "patch height =", "min def
// scale =", "max def scale =", "scale step =", "overlap thr =", "border
// width =", "border height =", "bit param =", "feature =", "ref graph =",
// "ref id 1 =", "ref id 2 =", "pre scan stride =", "pre scan level =",
// "pre filter ="; versions 1.00 to 1.03 lack the later fields, which keep
// their values.
class vbf_ScanDetector
    : public ebs_Stored<vbf_ScanDetector, vbf_SCAN_DETECTOR_ID, vbf_Detector> {
 public:
  static const int32 kVersion = 104;

  int32 patchWidthE = -1;
  int32 patchHeightE = -1;
  float minDefScaleE = 1.0f;
  float maxDefScaleE = -1.0f;
  float scaleStepE = 1.07177f;
  float overlapThrE = 0.25f;
  int32 borderWidthE = 6;
  int32 borderHeightE = 8;
  ebs_ObjectRef bitParamE;
  ebs_ObjectRef featureE;
  ebs_ObjectRef refGraphE;
  int32 refId1E = 0;
  int32 refId2E = 1;
  int32 preScanStrideE = 1;
  int32 preScanLevelE = 0;
  bool preFilterE = false;

  vbf_ScanDetector() {}
  vbf_ScanDetector(const vbf_ScanDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vbf_ScanDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_ScanDetector() override {}

  // The settings (cloned objects) and the scales in use; the detector
  // initialises anew.
  virtual vbf_ScanDetector& operator=(const vbf_ScanDetector& detectorA);
  using ebs_Stored::operator=;
  vbf_Detector& operator=(const vbf_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }

  // The stored size, else the (first) feature's; 0 without a feature.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  const egp_SpatialGraph& refGraph() const override;
  using vde_Detector::refGraph;
  // Face sizes between the two reference nodes, in input pixels: the scales
  // run from max(1, min / d) up to max / d. A missing (or zero) reference
  // distance throws.
  bool setRange(float minDistA, float maxDistA) override;
  // Appends a stage; single settings first become one-element lists.
  void add(const vbf_BitParam& paramA, const vbf_Feature& featureA);

  using vbf_Detector::process;
  int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                ebs_FloatArr& actArrA) const override;
  int32 process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                ets_Float3DVecArr& outUlsArrA,
                ebs_FloatArr& outActArrA) const override;

  // The scanner of the last scan (its scales and bit images).
  const vbf_Scanner& scanner() const { return *scannerE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // The best failed window so far, and the best activity of the present
  // round with its window and stage.
  struct Candidate {
    ets_Float3DVec ulsE = ets_Float3DVec(0, 0, 0);
    float confidenceE = -1;
    float roundBestE = -FLT_MAX;
    int32 roundIndexE = 0;
    int32 roundStageE = 0;
  };

  // A derived detector scans with a scanner derived from vbf_Scanner (set
  // in its constructors).
  void useScanner(std::unique_ptr<vbf_Scanner> scannerA) {
    scannerE = std::move(scannerA);
  }

  // Runs in a full scan after the last bit stage of each scale (nothing
  // here).
  virtual void finalStage(Candidate&) const {}
  // Whether a full scan reports the best failed window with the raw best
  // activity of the last stage evaluated, instead of the stage-normalised
  // confidence.
  virtual bool rawCandidate() const { return false; }
  // Checks of a derived detector at the end of init (nothing here).
  virtual void checkInit() const {}

  // The sixteen settings, labelled, without the version; the stage
  // features under featureLabelA. Reading takes the fields versionA has,
  // the stage features under featureNameA, and forgets the scales in use.
  void writeSettings(esm_OutStream& outA, const char* featureLabelA) const;
  void readSettings(esm_InStream& inA, int32 versionA, const char* featureNameA);

  mutable bool initialisedE = false;
  mutable float minScaleInUseE = -1;
  mutable float maxScaleInUseE = -1;
  mutable ebs_IntArr hitsE;
  mutable ebs_FloatArr hitActsE;

 private:
  void init() const;
  void buildStages(const char* signatureA) const;
  // Scores the hits with stages firstA .. S - 1, keeping those above 0.
  void laterStages(int32 firstA, Candidate& bestA) const;
  // Reports the hits of the present scale, or notes the best failure (with
  // the round's raw best activity when rawA).
  void report(Candidate& bestA, ets_Float3DVecArr& ulsArrA,
              ebs_FloatArr& actArrA, bool rawA) const;
  // Every window of the region, stepA apart, scored by one stage: those
  // above 0 become hits, the best is noted.
  void scoreWindows(const vbf_Feature& stageA, uint32 stepA,
                    Candidate& bestA) const;
  void firstStage(Candidate& bestA) const;
  void coarseFirstStage(Candidate& bestA) const;
  int32 fullIndex() const;

  std::unique_ptr<vbf_Scanner> scannerE{new vbf_Scanner()};
  mutable std::vector<ebs_ObjectPtr> stageFeaturesE;
  mutable std::vector<ebs_ObjectPtr> stageParamsE;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANDETECTOR_H_
