/*
 * Searches one image for the face that a graph already describes. The graph supplies a search box,
 * a reference size and a pose; these become the detector's region, scale range and angle ranges.
 * After the scan the strongest detection is turned into the output graph by the detector, whose
 * confidence is returned. Detections stay in the object until a later scan hands them to the
 * detector again, while streaming and assignment deal with the configuration.
 */
#include "Kernel/common/src/Tracker/ScanRevisor.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

vtr_ScanRevisor& vtr_ScanRevisor::operator=(const vtr_ScanRevisor& revisorA) {
  if (this == &revisorA) return *this;
  regionE = revisorA.regionE;
  refDistanceE = revisorA.refDistanceE;
  sizeRatioE = revisorA.sizeRatioE;
  rollRangeE = revisorA.rollRangeE;
  panRangeE = revisorA.panRangeE;
  sensitivityE = revisorA.sensitivityE;
  return *this;
}

float vtr_ScanRevisor::process(const eim_Image& imageA,
                               const egp_SpatialGraph& inGraphA,
                               egp_SpatialGraph& outGraphA) const {
  static const char kWhere[] =
      "float vtr_ScanRevisor::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
  // Both throwing checks come before the detector's ranges are touched.
  if (detectorE == nullptr) {
    throw ert_Error("%s:\nno detector specified", kWhere);
  }
  // A ratio at or below 0 has no scale range (a division by zero or an
  // inverted interval).
  if (!(sizeRatioE > 0)) {
    throw ert_Error("%s:\nsize ratio %g is not positive", kWhere,
                    static_cast<double>(sizeRatioE));
  }
  const ets_IntRect box(regionE.box(inGraphA));
  const float size = refDistanceE.distance3D(inGraphA);
  // Without the reference nodes there is no face size to search for.
  if (size < 0) return 0;
  const ets_Float3DVec pose =
      vde_poseVec(inGraphA.principalMatE, vde_EULER_CONVENTION_1);
  // Dividing and multiplying by the root centres the range geometrically: size 100 and ratio 4
  // give 50 to 200, whose quotient is again 4.
  const double root = std::sqrt(static_cast<double>(sizeRatioE));
  detectorE->setScaleRange(static_cast<float>(size / root),
                           static_cast<float>(size * root));
  // The setters take a start and a width, so half the width is subtracted: roll 10 with range 30
  // starts at -5 and ends at 25.
  detectorE->setRollRange(pose.zE - rollRangeE / 2, rollRangeE);
  detectorE->setPanRange(pose.yE - panRangeE / 2, panRangeE);
  detectorE->process(imageA, box, detectionsE);
  if (detectionsE.size() == 0) return 0;
  // Negating the comparison also catches NaN, which fails every ordered test.
  if (!(detectionsE[0].actE >= 0)) return -1;
  // The strict comparison keeps the earlier of two equals, and a later NaN can never win.
  int32 best = 0;
  for (int32 i = 1; i < detectionsE.size(); ++i) {
    if (detectionsE[i].actE > detectionsE[best].actE) best = i;
  }
  // Stays -1 if the detector builds no graph and writes no confidence.
  float confidence = -1;
  detectorE->createGraph(detectionsE[best], imageA, outGraphA, &confidence);
  return confidence;
}

esm_OutStream& vtr_ScanRevisor::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "region =       ", regionE);
  esm_writeAligned(outA, "ref distance = ", refDistanceE);
  esm_writeAligned(outA, "size ratio =   ", sizeRatioE);
  esm_writeAligned(outA, "roll range =   ", rollRangeE);
  esm_writeAligned(outA, "pan range =    ", panRangeE);
  esm_writeAligned(outA, "sensitivity =  ", sensitivityE);
  return outA;
}

esm_InStream& vtr_ScanRevisor::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy lets a 1.00 stream keep the current reference distance.
  vtr_ScanRevisor read(*this);
  esm_readField(inA, "region", read.regionE);
  if (version >= 101) esm_readField(inA, "ref distance", read.refDistanceE);
  esm_readField(inA, "size ratio", read.sizeRatioE);
  esm_readField(inA, "roll range", read.rollRangeE);
  esm_readField(inA, "pan range", read.panRangeE);
  esm_readField(inA, "sensitivity", read.sensitivityE);
  *this = read;
  return inA;
}
