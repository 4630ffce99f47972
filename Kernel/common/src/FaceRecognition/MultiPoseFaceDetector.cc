/*
 * Finds faces by running a pyramid detector channel by channel and hands them out one at a time.
 * inProcess() collects the detections of all channels, weights the frontal ones, sorts them
 * through the index list orderE and lets merge() drop overlapping ones; outProcess() then advances
 * nextOutputE through that order. The graphs learnt by init() must match the attached detector,
 * because a detection refers to its graph by index. That is why assignment and the range command
 * clear initialisedE.
 */
#include "Kernel/common/src/FaceRecognition/MultiPoseFaceDetector.h"

#include <algorithm>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FaceFinding.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kPoseInProcess[] =
    "void vfr_MultiPoseFaceDetector::inProcess() const";
const char kPoseOutProcess[] =
    "void vfr_MultiPoseFaceDetector::outProcess() const";
const char kPoseExecute[] =
    "const void* vfr_MultiPoseFaceDetector::execute( const ebs_String& "
    "commandA, const void* argPtrA )";
const double kPosePi = 3.14159265358979323846;
const int32 kW = vfr_MultiPoseFaceDetector::kPatchSize;

// Lists the stored fields once for writing and reading, M being const in the first case. The
// labels and their order belong to the stored form; the number is the version that introduced the
// field.
template <class M, class F>
void poseFields(M& detectorA, F fieldA) {
  fieldA("detector ref = ", detectorA.detectorRefE, 100);
  fieldA("ref distance scale = ", detectorA.refDistanceScaleE, 100);
  fieldA("overlap threshold = ", detectorA.overlapThresholdE, 100);
  fieldA("frontal adjust factor = ", detectorA.frontalAdjustFactorE, 100);
  fieldA("slant start angle deg = ", detectorA.slantStartAngleDegE, 100);
  fieldA("slant step angle deg =  ", detectorA.slantStepAngleDegE, 100);
  fieldA("slant steps =           ", detectorA.slantStepsE, 100);
  fieldA("scan region = ", detectorA.scanRegionE, 102);
  fieldA("frontal take over = ", detectorA.frontalTakeOverE, 102);
  fieldA("min ref distance = ", detectorA.minRefDistanceE, 103);
  fieldA("max ref distance = ", detectorA.maxRefDistanceE, 103);
}

// The window (x, y) to (x + 28 s, y + 28 s) of a detection.
struct Box {
  float x0, y0, x1, y1;
  // ulsE holds the upper left corner and, in zE, the scale. Corner (10, 20) at scale 2 gives a
  // window reaching to (66, 76).
  explicit Box(const vde_DetInfo& infoA)
      : x0(infoA.ulsE.xE),
        y0(infoA.ulsE.yE),
        x1(infoA.ulsE.xE + float(kW) * infoA.ulsE.zE),
        y1(infoA.ulsE.yE + float(kW) * infoA.ulsE.zE) {}
  float area() const { return (x1 - x0) * (y1 - y0); }
};

// Measures the common area against the smaller window, so a small window inside a large one counts
// as fully covered. Two windows of scale 1 shifted by 14 pixels share 14 * 28 = 392 of 784, which
// is above a threshold of 0.25 (196).
bool overlaps(const vde_DetInfo& aA, const vde_DetInfo& bA, float thrA) {
  const Box a(aA), b(bA);
  // Clamping at 0 keeps windows that are apart in both directions from yielding a positive product
  // of two negative lengths.
  const float w = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
  const float h = std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
  return w * h > thrA * std::min(a.area(), b.area());
}

}  // namespace

vfr_MultiPoseFaceDetector& vfr_MultiPoseFaceDetector::operator=(
    const vfr_MultiPoseFaceDetector& detectorA) {
  if (this == &detectorA) return *this;
  epi_Module::operator=(detectorA);
  detectorRefE = detectorA.detectorRefE;
  refDistanceScaleE = detectorA.refDistanceScaleE;
  overlapThresholdE = detectorA.overlapThresholdE;
  frontalAdjustFactorE = detectorA.frontalAdjustFactorE;
  slantStartAngleDegE = detectorA.slantStartAngleDegE;
  slantStepAngleDegE = detectorA.slantStepAngleDegE;
  slantStepsE = detectorA.slantStepsE;
  scanRegionE = detectorA.scanRegionE;
  frontalTakeOverE = detectorA.frontalTakeOverE;
  minRefDistanceE = detectorA.minRefDistanceE;
  maxRefDistanceE = detectorA.maxRefDistanceE;
  // The copied detector may have other channels, so the next run must learn them again.
  reset();
  return *this;
}

void vfr_MultiPoseFaceDetector::freeTempData() {
  detectionsE.size(0, false);
  // With an empty order outProcess() returns at once, so it cannot index the detections just
  // dropped. The learnt channel graphs stay.
  orderE.free();
  ebs_Object* object = detectorRefE.get();
  if (object != nullptr && object->is(vpf_PYRAMID_SAT_DETECTOR_ID)) {
    object->freeTempData();
  }
}

// Resolves the reference on each use and reports errors under the caller's signature, so a
// detector that was replaced or removed is noticed here.
vpf_PyramidSatDetector& vfr_MultiPoseFaceDetector::detector(
    const char* signatureA) const {
  if (detectorRefE.empty()) {
    throw ert_Error("%s:\ndetector is missing", signatureA);
  }
  ebs_Object* object = detectorRefE.get();
  auto* found = object->is(vpf_PYRAMID_SAT_DETECTOR_ID)
                    ? dynamic_cast<vpf_PyramidSatDetector*>(object)
                    : nullptr;
  if (found == nullptr) {
    throw ert_Error(
        "%s:\nincorrect detector attached (%s); must be vpf_PyramidSatDetector",
        signatureA, object->pid().nameE);
  }
  return *found;
}

void vfr_MultiPoseFaceDetector::init() const {
  vpf_PyramidSatDetector& found = detector("void vfr_MultiPoseFaceDetector::init()");
  // Marked only once the channels are known, so that a failure here is
  // tried again instead of leaving channel graphs that detections index.
  initialisedE = false;
  channelCountE = 1;
  if (found.featureE.empty()) {
    throw ert_Error("%s, detector has no feature. \n",
                    "void vfr_MultiPoseFaceDetector::init()");
  }
  channelCountE = found.channelCount();
  // A count of 0 is taken to mean that the feature is not set up yet, so it is set up and asked
  // once more.
  if (channelCountE == 0) {
    found.setupFeature();
    channelCountE = found.channelCount();
  }
  // Emptied first, so that graphs from an earlier learning do not shift the indices that
  // detections carry.
  channelGraphsE.free();
  for (int32 c = 0; c < channelCountE; ++c) found.setGraphId(c, channelGraphsE);
  initialisedE = true;
}

bool vfr_MultiPoseFaceDetector::executes(const ebs_String& commandA) const {
  return commandA == "set range" || commandA == "set roll" ||
         commandA == "set roll step range" || commandA == "set region";
}

const void* vfr_MultiPoseFaceDetector::execute(const ebs_String& commandA,
                                               const void* argPtrA) {
  vfr_SlantSearch slant{slantStartAngleDegE, slantStepAngleDegE, slantStepsE};
  // Roll and region commands end here without a reset: inProcess() reads those values afresh on
  // each run, and the channel graphs do not depend on them.
  if (slant.execute(commandA, argPtrA, kPoseExecute) ||
      vfr_regionCommand(commandA, argPtrA, kPoseExecute, scanRegionE)) {
    return nullptr;
  }
  if (!(commandA == "set range")) return epi_Module::execute(commandA, argPtrA);
  // The argument must point to two floats, the minimum followed by the maximum.
  const float* v = vfr_commandArguments<float>(argPtrA, commandA, kPoseExecute);
  minRefDistanceE = v[0];
  maxRefDistanceE = v[1];
  reset();
  return nullptr;
}

void vfr_MultiPoseFaceDetector::inProcess() const {
  vpf_PyramidSatDetector& found = detector(kPoseInProcess);
  if (!initialisedE) init();
  // Keeps the input entries at hand, since several outProcess() calls may each deliver a face from
  // this one input.
  savedInputE.reference(dcrE.entries());
  const eim_ByteImage& image = vfr_mainByteImage(dcrE, kPoseInProcess);
  detectionsE.size(0, false);
  if (slantStepsE > 0) {
    // The second argument is the width of the range, not its end: 5 steps of 22.5 degrees span 4 *
    // 22.5 = 90, and a single step spans 0.
    if (!found.setRollRange(slantStartAngleDegE,
                            float(slantStepsE - 1) * slantStepAngleDegE)) {
      throw ert_Error("%s: external roll handling is not implemented\n",
                      kPoseInProcess);
    }
  } else {
    // Takes back a roll range that an earlier run may have left in the detector.
    found.setRollRange(0, 0);
  }
  // The scales apply when there is exactly one per channel; otherwise all channels use the plain
  // minimum. With a minimum of 40, a scale of 1.5 gives 60. The maximum is not scaled.
  const bool scaled = refDistanceScaleE.size() == channelCountE;
  vde_DetInfoArr channel;
  for (int32 c = 0; c < channelCountE; ++c) {
    const float dmin =
        scaled ? refDistanceScaleE[c] * minRefDistanceE : minRefDistanceE;
    found.setChannelParameter(c, dmin, maxRefDistanceE);
    found.pyramidProcess(c, image, scanRegionE, channel);
    detectionsE.add(channel);
  }
  for (int32 i = 0; i < detectionsE.size(); ++i) {
    vde_DetInfo& d = detectionsE[i];
    // Must come before the sorting, because the weighted activity decides who survives the merge.
    // With a factor of 2, a frontal 0.4 becomes 0.8 and passes a turned 0.6. Roll does not matter
    // here.
    if (d.tiltE == 0 && d.panE == 0) d.actE *= frontalAdjustFactorE;
  }
  orderE = detectionsE.indexArrSorted(ebs_DESCEND);
  orderE.shrink(false);
  // merge() reads the first entry of the order and so needs at least one detection.
  if (detectionsE.size() > 0) merge();
  // If even the best activity is negative, the order is cut to that one entry, so the run still
  // yields a single face.
  if (orderE.size() > 0 && detectionsE[orderE[0]].actE < 0) orderE.size(1, true);
  nextOutputE = 0;
}

// Goes from the strongest detection down and compares with kept ones alone. If B overlaps A and C
// overlaps just B, then B is dropped and C stays, because B is no longer there to suppress it.
void vfr_MultiPoseFaceDetector::merge() const {
  std::vector<vde_DetInfo> kept{detectionsE[orderE[0]]};
  for (int32 k = 1; k < orderE.size(); ++k) {
    const vde_DetInfo& d = detectionsE[orderE[k]];
    size_t m = 0;
    while (m < kept.size() && !overlaps(d, kept[m], overlapThresholdE)) ++m;
    if (m == kept.size()) {
      kept.push_back(d);
    } else if (frontalTakeOverE && kept[m].panE != 0 && d.panE == 0 &&
               d.actE > 0) {
      // The frontal detection takes over the slot, and with it the place in the delivery order.
      kept[m] = d;
    }
  }
  // kept holds copies, so the list can be emptied and refilled. Its sequence is already the
  // delivery order, which leaves orderE as a plain ascending index.
  detectionsE.size(0, false);
  for (const vde_DetInfo& d : kept) detectionsE.add(d);
  orderE.size(detectionsE.size(), false);
  orderE.init(ebs_ASCEND);
}

void vfr_MultiPoseFaceDetector::outProcess() const {
  if (nextOutputE >= orderE.size()) return;
  // The position advances before the graph check, so after an error the next call goes on to the
  // following face.
  const vde_DetInfo d = detectionsE[orderE[nextOutputE++]];
  if (d.gdxE < 0 || d.gdxE >= channelGraphsE.size() ||
      channelGraphsE[d.gdxE].empty() ||
      !channelGraphsE[d.gdxE].get()->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\ngraph index %i is outside the %i channel graphs",
                    kPoseOutProcess, d.gdxE, channelGraphsE.size());
  }
  // Works on a copy, since placing and posing would otherwise alter the channel's reference graph
  // for later faces.
  egp_SpatialGraph graph(*channelGraphsE[d.gdxE].get());
  // The placement takes the roll in radians, 90 degrees becoming about 1.571, while the pose
  // matrix and the pose entry get the angles as detected.
  vfr_placeGraph(graph, d.ulsE, float(double(d.rollE) * kPosePi / 180), kW, kW);
  graph.principalMatE = vde_poseMat(ets_Float3DVec(d.tiltE, d.panE, d.rollE),
                                    vde_EULER_CONVENTION_0);
  vfr_deliverFace(dcrE, savedInputE, d.actE, d.ulsE, kW, kW, graph);
  ebs_FloatArr pose;
  pose.add(d.tiltE);
  pose.add(d.panE);
  pose.add(d.rollE);
  pose.add(1.0f);
  dcrE.set(epi_POSE_INFO, pose);
}

esm_OutStream& vfr_MultiPoseFaceDetector::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  poseFields(*this, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

esm_InStream& vfr_MultiPoseFaceDetector::readData(esm_InStream& inA) {
  // Starts from the present values, so fields that an older stream lacks keep them, and a failure
  // while reading leaves this detector untouched. A 1.02 stream, for example, keeps both ref
  // distances.
  vfr_MultiPoseFaceDetector read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  poseFields(read, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  const ebs_Object* object = detectorRefE.get();
  // The assignment has cleared the learnt state. With a fitting detector the channels are learnt
  // right away; otherwise the next run reports the problem through detector().
  if (object != nullptr && object->is(vpf_PYRAMID_SAT_DETECTOR_ID)) init();
  return inA;
}
