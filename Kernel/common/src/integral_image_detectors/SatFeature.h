#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATFEATURE_H_

#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

// ---- Shared by the scanning features

// Text streams: the label, then the reference through textReaderA; binary
// streams: the bare reference.
void vpf_readRef(esm_InStream& inA, const char* labelA, ebs_ObjectRef& refA,
                 void (*textReaderA)(esm_InStream&, ebs_ObjectRef&));
// The reference is empty, a feature or a collection of features only.
bool vpf_onlyFeatures(const ebs_ObjectRef& refA);
// Rectangle features in the reference (itself, or the elements of a
// collection, which becomes an array) replaced by their compact form; other
// features stay, so it can be repeated.
void vpf_compactRef(ebs_ObjectRef& refA);
// The graph mirrored in a window of widthA: x -> widthA - x, node ids 0/1
// and 240/241 exchanged.
void vpf_mirrorGraph(egp_SpatialGraph& graphA, float widthA);
// Turns by quarter turns: right for positive, left for negative.
void vpf_turn(vpf_Feature& featureA, int32 turnsA);
// The rolls of an interval for features trained at the rolls i 90/n
// (i < n): every k 90/n, k = -2n .. 2n - 1, strictly inside (startA -
// step/2, startA + rangeA + step/2), in rising k; visitA(k, i, q, roll)
// with the trained feature i = k mod n and q (-2 .. 1) quarter turns.
template <class Visit>
void vpf_forRolls(int32 nA, float startA, float rangeA, Visit visitA) {
  if (nA <= 0) return;
  const float step = float(90.0 / nA);
  const float lo = startA - 0.5f * step;
  const float hi = startA + rangeA + 0.5f * step;
  for (int32 k = -2 * nA; k < 2 * nA; ++k) {
    const float roll = float(k) * step;
    if (!(lo < roll && roll < hi)) continue;
    visitA(k, (k + 2 * nA) % nA, (k + 2 * nA) / nA - 2, roll);
  }
}

// Walks the scanner's current scale and calls visitA(preScanned) at each
// window to score. Below stride 2 (or without a pre feature): every position of the
// scan region. Otherwise the pre feature is scored on a grid of that stride
// starting at stride / 2, and the stride x stride cell of each grid point
// scoring above preActA is visited (positions goTo refuses skipped).
template <class Visit>
void vpf_walkWindows(const vpf_SatScanner& scannerA, int32 strideA,
                     const vpf_Feature* preA, float preActA, float floorA,
                     int32 pwA, int32 phA, Visit visitA) {
  scannerA.resetScan();
  if (strideA < 2 || preA == nullptr) {
    if (scannerA.positions() <= 0) return;
    do visitA(false); while (scannerA.next(1));
    return;
  }
  const int32 s = strideA, h = s >> 1;
  const int64 lastY = int64(scannerA.workHeight()) - phA - h;
  const int64 lastX = int64(scannerA.workWidth()) - pwA - h;
  for (int64 y = h; y <= lastY; y += s) {
    for (int64 x = h; x <= lastX; x += s) {
      if (!scannerA.goTo(int32(x), int32(y))) continue;
      if (!(scannerA.activity(*preA, floorA) > preActA)) continue;
      for (int32 dy = 0; dy < s; ++dy) {
        for (int32 dx = 0; dx < s; ++dx) {
          if (scannerA.goTo(int32(x - h + dx), int32(y - h + dy))) visitA(true);
        }
      }
    }
  }
}

// The scanning unit of the SAT detector: a main feature (or a collection of
// n features trained at rolls i 90/n) searched over one scale of a SAT
// scanner, optionally only in the cells of a coarse pre scan, with the
// rolls of a requested interval assembled by quarter turns and refined by
// an optional roll estimator; an optional landmark graph in patch pixels.
// With a main collection the pre feature must be a collection of at least
// n features.
//
// Stored form: bare version 1.01, "pre scan stride =   ",
// "pre scan activity = ", "graph ref =         ", "pre feature ref =   ",
// "main feature ref =  ", "roll estimator ref = " (not in 1.00).
class vpf_SatFeature
    : public ebs_Stored<vpf_SatFeature, vpf_SAT_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 101;

  int32 preScanStrideE = 1;
  float preScanActivityE = 0.0f;
  ebs_ObjectRef graphRefE;
  ebs_ObjectRef preFeatureRefE;
  ebs_ObjectRef mainFeatureRefE;
  ebs_ObjectRef rollEstimatorRefE;

  vpf_SatFeature() {}
  vpf_SatFeature(const vpf_SatFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_SatFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_SatFeature() override {}

  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The stored fields (copies) and the roll interval; the roll sets are
  // rebuilt at the next scan.
  virtual vpf_SatFeature& operator=(const vpf_SatFeature& featureA);

  int32 patchWidth() const override;
  int32 patchHeight() const override;
  bool hasGraph() const override { return !graphRefE.empty(); }
  const egp_SpatialGraph& graph() const override;
  bool supportsRoll() const override;
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  void mirrorX() override;

  // n of a main collection; 0 for a single main feature.
  int32 rollFeatures() const;
  void init() const;
  // The rolls k 90/n strictly inside (start - step/2, start + range +
  // step/2), k = -2n .. 2n - 1: entries sharing the features of rolls in
  // [0, 90), turned copies for the others.
  void initArr(ebs_ObjectArr& setA, const ebs_ObjectCollection& featuresA) const;
  // Roll-set entry rollIndexA over the scanner's current scale.
  void scan(int32 rollIndexA, const vpf_SatScanner& scannerA,
            float varianceFloorA, vde_DetInfoArr& hitsA,
            vde_DetInfo& bestA) const;
  // Every roll of the interval, overlaps removed, rolls refined.
  void scan(const vpf_SatScanner& scannerA, float rollStartA,
            float rollRangeA, float overlapThrA, float varianceFloorA,
            vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const;
  void compactFeatures();
  const ebs_ObjectArr& mainRollSet() const { return mainSetE; }
  const ebs_ObjectArr& preRollSet() const { return preSetE; }
  const std::vector<float>& rollAngles() const { return rollsE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The interval the roll sets were built for; a scan over another rebuilds.
  mutable float rollStartE = 0.0f;
  mutable float rollRangeE = 0.0f;
  mutable ebs_ObjectArr preSetE;
  mutable ebs_ObjectArr mainSetE;
  mutable std::vector<float> rollsE;
  mutable bool initializedE = false;
};

// One feature reference of a stored scanning feature: empty, a feature, a
// SAT detector (its feature), or a collection (read as an array, a detector
// element giving its feature); anything else fails. Text streams only.
void vpf_SatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA);
// The same, failing with signatureA; with pyramidDetectorsA a pose-channel
// pyramid detector also gives its feature.
void vpf_readFeatureRef(esm_InStream& inA, ebs_ObjectRef& refA,
                        const char* signatureA, bool pyramidDetectorsA);
// One graph reference: empty, a spatial graph, or a SAT detector (its
// reference graph, or none).
void vpf_SatFeature_readGraph(esm_InStream& inA, ebs_ObjectRef& refA);

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATFEATURE_H_
