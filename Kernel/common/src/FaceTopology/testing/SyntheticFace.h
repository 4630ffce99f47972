#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_TESTING_SYNTHETICFACE_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_TESTING_SYNTHETICFACE_H_

#include <cmath>

#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/Detector.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/Image/Image.h"

// No trained topology ships: tests and benchmarks build their own face-like
// shape model of n nodes (ids 100, 101, ...) with depth, spread over a
// roughly 60-unit face, and symmetric positive pair precisions that differ
// per pair.
namespace vtp_testing {

inline vtp_Topology syntheticTopology(int32 nA) {
  vtp_Topology t;
  for (int32 i = 0; i < nA; ++i) {
    t.idArrE.add(100 + i);
    const float a = 2.399963f * i;  // golden-angle spiral
    const float r = 30.0f * std::sqrt((i + 0.5f) / nA);
    t.posVecE.add(r * std::cos(a));
    t.posVecE.add(1.2f * r * std::sin(a));
    t.posVecE.add(-0.01f * r * r + 3.0f * std::sin(1.7f * i));
  }
  for (int32 i = 1; i < nA; ++i) {
    for (int32 j = 0; j < i; ++j) {
      const float k = 0.05f + 0.01f * ((i * 7 + j * 3) % 5);
      const float o = 0.01f * (((i + j) % 3) - 1);
      // xx, xy, xz, yy, yz, zz: diagonally dominant, so positive definite.
      const float q[6] = {k, o, 0.5f * o, 1.3f * k, -o, 0.7f * k};
      for (float v : q) t.precVecE.add(v);
    }
  }
  return t;
}

// The model's nodes turned by mA, scaled and shifted, as detections of
// precision (1, 0, 1).
inline vtp_Detection projected(const vtp_Topology& topologyA,
                               const ets_Float3DMat& mA,
                               const ets_Float2DVec& shiftA) {
  vtp_Detection d(topologyA.idArrE);
  for (int32 i = 0; i < topologyA.size(); ++i) {
    const ets_Float3DVec p = mA * topologyA.position(i);
    d.addPrec(i, p.xE + shiftA.xE, p.yE + shiftA.yE, 1, 0, 1);
  }
  return d;
}

// A landmark detector for tests: at every listed node id of the graph it
// adds one detection at the node's position plus an offset, records what it
// saw and returns its score.
class ShiftDetector : public vtp_Detector {
 public:
  ebs_IntArr idsE;
  ets_Float2DVec offsetE;
  float scoreE = 1;
  bool mirrorE = false;
  mutable int32 callsE = 0;
  mutable int32 mirrorAskedE = 0;
  mutable int32 lastWidthE = -1;
  mutable int32 lastHeightE = -1;
  mutable int32 detectionsAtEntryE = -1;

  ShiftDetector() {}
  ShiftDetector(const ShiftDetector& dA) : ert_RefCounter(), vtp_Detector() {
    operator=(dA);
  }
  using vtp_Detector::operator=;
  vtp_Detector& operator=(const vtp_Detector& dA) override {
    if (const auto* d = dynamic_cast<const ShiftDetector*>(&dA)) {
      idsE = d->idsE;
      offsetE = d->offsetE;
      scoreE = d->scoreE;
      mirrorE = d->mirrorE;
    }
    return *this;
  }
  ShiftDetector& operator=(const ShiftDetector& dA) {
    operator=(static_cast<const vtp_Detector&>(dA));
    return *this;
  }
  ebs_ObjectPtr clone() const override {
    ebs_ObjectPtr p;
    p.adopt(new ShiftDetector(*this));
    return p;
  }
  bool allowMirroring() const override {
    ++mirrorAskedE;
    return mirrorE;
  }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                vtp_Detection& detectionA) const override {
    ++callsE;
    lastWidthE = imageA.width();
    lastHeightE = imageA.height();
    if (detectionsAtEntryE < 0) detectionsAtEntryE = detectionA.detectionsE;
    for (int32 n = 0; n < graphA.numberOfNodes(); ++n) {
      if (!idsE.contains(graphA.id(n))) continue;
      const int32 i = detectionA.idArrE.firstIndexEqual(graphA.id(n));
      if (i >= detectionA.size()) continue;
      const ets_Float3DVec& p = graphA.position(n);
      detectionA.addPrec(i, p.xE + offsetE.xE, p.yE + offsetE.yE, 1, 0, 1);
    }
    return scoreE;
  }
};

}  // namespace vtp_testing

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_TESTING_SYNTHETICFACE_H_
