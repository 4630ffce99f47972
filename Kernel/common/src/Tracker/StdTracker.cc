/*
 * Carries one face graph from frame to frame and decides on each frame how much work is needed to
 * keep it. A call to process() goes through flow, revision, full detection and smoothing in that
 * order, each step working on the graphE and confidenceE left by the one before. A confidence of 0
 * or less means the face is lost and forces a detection on the next frame. The state is mutable,
 * so const calls change it and must not overlap on one tracker.
 */
#include "Kernel/common/src/Tracker/StdTracker.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Filter.h"
#include "Kernel/common/src/Tracker/Flow.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/Revisor.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

namespace {

// Shared by process() and detect(), so a wrong detector is reported under process() wherever it is
// noticed.
const char kTrackerProcessSig[] =
    "int32 vtr_StdTracker::process( const eim_Image& imageA, double timeStampA, "
    "vde_TrackInfoArr& infoArrA ) const";

// A range's value at fraction fA from its maximum (0) to its minimum (1).
float between(const vtr_Range& rangeA, float fA) {
  // With a range of 0.2 to 0.8, fraction 0 gives 0.8, 0.25 gives 0.65 and 1 gives 0.2.
  return rangeA.maxE + (rangeA.minE - rangeA.maxE) * fA;
}

}  // namespace

vtr_StdTracker& vtr_StdTracker::operator=(const vtr_StdTracker& trackerA) {
  if (this == &trackerA) return *this;
  copyFrame(trackerA);
  revisorE = trackerA.revisorE;
  flowE = trackerA.flowE;
  filterE = trackerA.filterE;
  graphSimThrE = trackerA.graphSimThrE;
  detectionIntervalE = trackerA.detectionIntervalE;
  revisionIntervalE = trackerA.revisionIntervalE;
  sensitivityOffsetE = trackerA.sensitivityOffsetE;
  return *this;
}

// Null when the reference is empty or holds another type; process() then treats a due revision as
// a lost face.
vtr_Revisor* vtr_StdTracker::revisor() const { return dynamic_cast<vtr_Revisor*>(revisorE.get()); }

const vtr_Flow* vtr_StdTracker::flow() const { return dynamic_cast<const vtr_Flow*>(flowE.get()); }

const vtr_Filter* vtr_StdTracker::filter() const {
  return dynamic_cast<const vtr_Filter*>(filterE.get());
}

// Leaves graphE in place: the confidence of -1 marks it as lost, and the hugely negative times
// make both intervals count as passed on the next frame.
void vtr_StdTracker::reset() const {
  timeE = 0.0;
  lastDetectionTimeE = lastRevisionTimeE = -3.4028234663852886e38;
  confidenceE = -1.0;
  if (const vtr_Filter* f = filter()) f->reset();
}

float vtr_StdTracker::detect(const eim_Image& imageA, egp_SpatialGraph& graphA) const {
  vde_Detector& d = detector(kTrackerProcessSig);
  // Applied before every detection, so changed settings take effect on the next one.
  configure(d, sensitivityE + sensitivityOffsetE);
  d.process(imageA, regionE, detInfoArrE);
  if (detInfoArrE.size() == 0 || detInfoArrE[0].actE < 0.0f) return 0.0f;
  int32 best = 0;
  for (int32 i = 1; i < detInfoArrE.size(); ++i) {
    // The strict comparison keeps the first of equals: activities 0.6, 0.9, 0.9 select index 1.
    if (detInfoArrE[i].actE > detInfoArrE[best].actE) best = i;
  }
  float confidence = 0.0f;
  d.createGraph(detInfoArrE[best], imageA, graphA, &confidence);
  return confidence;
}

int32 vtr_StdTracker::process(const eim_Image& imageA, double timeStampA,
                              vde_TrackInfoArr& infoArrA) const {
  if (detectorE.empty()) return 0;
  // Checks the detector's type before any state changes, so a refused call leaves time and graph
  // as they were.
  detector(kTrackerProcessSig);
  if (timeStampA < 0.0) {
    timeE += 1.0 / double(frameRateE);
  } else {
    // An equal time stamp does not reset; only a smaller one does.
    if (timeE > timeStampA) reset();
    timeE = timeStampA;
  }
  const float thr = between(graphSimThrE, smoothnessE);
  const float detectionInterval = between(detectionIntervalE, qualityE);
  const float revisionInterval = between(revisionIntervalE, qualityE);
  egp_SpatialGraph work;
  // Decided before the flow runs. A face lost later in this frame is caught by the confidence test
  // ahead of the detection.
  const bool detectionDue =
      confidenceE <= 0.0 || timeE - lastDetectionTimeE > double(detectionInterval);

  // Tracked: the flow carries the graph; without a flow, or when the flow
  // loses the face, the face is revised at once.
  bool revise = false;
  if (confidenceE > 0.0) {
    if (const vtr_Flow* fl = flow()) {
      confidenceE = fl->process(imageA, graphE);
      revise = confidenceE <= 0.0;
    } else {
      revise = true;
    }
  }
  bool output = false;
  if (!revise) {
    const bool revisionDue = timeE - lastRevisionTimeE > double(revisionInterval);
    // Flow alone suffices for this frame, so revision, detection and flow restart are all skipped.
    output = !revisionDue && !detectionDue;
    revise = revisionDue;
  }
  if (!output) {
    if (revise) {
      vtr_Revisor* r = revisor();
      if (r == nullptr || graphE.numberOfNodes() == 0) {
        // Nothing to revise with or from, so the face counts as lost and detection follows in this
        // same frame.
        confidenceE = -1.0;
      } else {
        if (r->requiresExternalDetector()) {
          // Handed over before each revision because detectorE may have been assigned a different
          // detector since the last one.
          r->detectorPtr(&detector(kTrackerProcessSig));
        }
        confidenceE = r->process(imageA, graphE, work);
        if (egp_sim(work, graphE) < thr) graphE = work;
      }
      lastRevisionTimeE = timeE;
    }
    if (!(confidenceE > 0.0 && !detectionDue)) {
      // Kept because detect() overwrites the confidence: a face lost before detection takes the
      // new graph regardless of similarity, a tracked one only if it differs enough.
      const double before = confidenceE;
      if (const vtr_Filter* f = filter()) f->reset();
      confidenceE = detect(imageA, work);
      if (before <= 0.0 || egp_sim(work, graphE) < thr) {
        graphE = work;
        // A graph taken from detection also counts as a revision, which postpones the next one by
        // a full interval.
        lastRevisionTimeE = timeE;
      }
      lastDetectionTimeE = timeE;
    }
    // The flow restarts from the current image even when the old graph was kept.
    if (confidenceE > 0.0 && flow() != nullptr) flow()->init(imageA, graphE);
  }

  const vtr_Filter* f = filter();
  if (confidenceE > 0.0) {
    if (f != nullptr) {
      f->process(float(confidenceE), timeE, graphE, work);
      // Both tests are strict, so a similarity equal to the threshold keeps graphE here as well as
      // after a revision or detection.
      if (egp_sim(work, graphE) > thr) {
        graphE = work;
      } else {
        f->reset();
      }
    }
    infoArrA.size(1, false);
    infoArrA[0].graphE = graphE;
    infoArrA[0].idE = 0;
    infoArrA[0].confE = float(confidenceE);
  } else {
    if (f != nullptr) f->reset();
    confidenceE = 0.0;
    infoArrA.size(0, false);
  }
  return infoArrA.size();
}

bool vtr_StdTracker::setSmoothness(float smoothnessA) {
  // Checked before the assignment, so a refused value leaves the old smoothness. An accepted one
  // is stored even when the result is false.
  checkUnit(smoothnessA, "bool vtr_StdTracker::setSmoothness( float smoothnessA )",
            "smoothness");
  smoothnessE = smoothnessA;
  auto* f = dynamic_cast<vtr_Filter*>(filterE.get());
  if (f == nullptr) return false;
  f->setSmoothness(smoothnessA);
  return true;
}

bool vtr_StdTracker::setQuality(float qualityA) {
  checkUnit(qualityA, "bool vtr_StdTracker::setQuality( float qualityA )", "quality");
  qualityE = qualityA;
  return true;
}

esm_OutStream& vtr_StdTracker::writeData(esm_OutStream& outA) const {
  // The order of the fields here must match readData().
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "detector =            ", detectorE);
  esm_writeAligned(outA, "revisor =             ", revisorE);
  esm_writeAligned(outA, "flow =                ", flowE);
  esm_writeAligned(outA, "filter =              ", filterE);
  esm_writeAligned(outA, "graph sim thr =       ", graphSimThrE);
  esm_writeAligned(outA, "detection interval =  ", detectionIntervalE);
  esm_writeAligned(outA, "revision interval =   ", revisionIntervalE);
  esm_writeAligned(outA, "region =              ", regionE);
  esm_writeAligned(outA, "scale range =         ", scaleRangeE);
  esm_writeAligned(outA, "roll range =          ", rollRangeE);
  esm_writeAligned(outA, "pan range =           ", panRangeE);
  esm_writeAligned(outA, "tilt range =          ", tiltRangeE);
  esm_writeAligned(outA, "detector sensitivity =        ", sensitivityE);
  esm_writeAligned(outA, "detector sensitivity offset = ", sensitivityOffsetE);
  esm_writeAligned(outA, "quality =             ", qualityE);
  esm_writeAligned(outA, "smoothness =          ", smoothnessE);
  esm_writeAligned(outA, "frame rate =          ", frameRateE);
  return outA;
}

esm_InStream& vtr_StdTracker::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a copy leaves this tracker untouched if a field or type check throws, and
  // supplies the current region when the text has none.
  vtr_StdTracker read(*this);
  esm_readField(inA, "detector", read.detectorE);
  esm_readField(inA, "revisor", read.revisorE);
  esm_readField(inA, "flow", read.flowE);
  esm_readField(inA, "filter", read.filterE);
  esm_readField(inA, "graph sim thr", read.graphSimThrE);
  esm_readField(inA, "detection interval", read.detectionIntervalE);
  esm_readField(inA, "revision interval", read.revisionIntervalE);
  read.readRegion(inA);
  read.readPoseRanges(inA);
  esm_readField(inA, "detector sensitivity", read.sensitivityE);
  esm_readField(inA, "detector sensitivity offset", read.sensitivityOffsetE);
  esm_readField(inA, "quality", read.qualityE);
  esm_readField(inA, "smoothness", read.smoothnessE);
  esm_readField(inA, "frame rate", read.frameRateE);
  const char* const name = "vtr_StdTracker";
  vtr_checkRef(inA, read.detectorE, ebs_classOf<vde_DETECTOR_ID>(), name, "detector");
  vtr_checkRef(inA, read.revisorE, ebs_classOf<vtr_REVISOR_ID>(), name, "revisor");
  vtr_checkRef(inA, read.flowE, ebs_classOf<vtr_FLOW_ID>(), name, "flow");
  vtr_checkRef(inA, read.filterE, ebs_classOf<vtr_FILTER_ID>(), name, "filter");
  *this = read;
  // Assignment copies only the number, so the filter must be given the smoothness separately, as
  // setSmoothness() does.
  if (auto* f = dynamic_cast<vtr_Filter*>(filterE.get())) f->setSmoothness(smoothnessE);
  return inA;
}
