/*
 * Follows one face from frame to frame. The flow moves the graph cheaply, the revisor searches
 * again when the flow fails or the interval has passed, and an optional filter smooths the result.
 * init() or initDormant() must come before process(), which needs the detector pointer they store.
 * Graph, confidence and time stamp are the state shared by all steps: a confidence above 0 means
 * the face is being carried, anything else that it is lost or dormant. inject() puts in a graph
 * from outside when it differs enough from the tracked one.
 */
#include "Kernel/common/src/Tracker/StdTrack.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Filter.h"
#include "Kernel/common/src/Tracker/Flow.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/Revisor.h"

namespace {

// These signatures head the error texts, so a failure in a shared helper names the public method
// that was called.
const char kTrackInitSig[] =
    "void vtr_StdTrack::init( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )";
const char kTrackDormantSig[] =
    "void vtr_StdTrack::initDormant( vde_Detector* detectorPtrA, const eim_Image& imageA, "
    "const egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )";
const char kTrackProcessSig[] = "float vtr_StdTrack::process( const eim_Image& imageA, double timeA )";
const char kTrackInjectSig[] =
    "void vtr_StdTrack::inject( const eim_Image& imageA, const egp_SpatialGraph& graphA, float "
    "confidenceA, double timeA )";

}  // namespace

// Takes the configuration only; graph, confidence, time stamp, track id and detector stay as they
// were.
vtr_StdTrack& vtr_StdTrack::operator=(const vtr_StdTrack& trackA) {
  if (this == &trackA) return *this;
  revisorE = trackA.revisorE;
  flowE = trackA.flowE;
  filterE = trackA.filterE;
  graphSimThrE = trackA.graphSimThrE;
  revisionIntervalE = trackA.revisionIntervalE;
  qualityE = trackA.qualityE;
  smoothnessE = trackA.smoothnessE;
  return *this;
}

// Null both for an empty reference and for an object of another class; callers test for it.
vtr_Revisor* vtr_StdTrack::revisor() const { return dynamic_cast<vtr_Revisor*>(revisorE.get()); }

const vtr_Flow& vtr_StdTrack::flow(const char* signatureA) const {
  const auto* f = dynamic_cast<const vtr_Flow*>(flowE.get());
  if (f == nullptr) throw ert_Error("%s:\nno flow\n", signatureA);
  return *f;
}

const vtr_Filter* vtr_StdTrack::filter() const {
  return dynamic_cast<const vtr_Filter*>(filterE.get());
}

// Interpolates downwards: smoothness 0 gives the maximum and 1 the minimum. With 0.6 to 0.9 and
// smoothness 0.5 the threshold is 0.75.
float vtr_StdTrack::threshold() const {
  return graphSimThrE.maxE + (graphSimThrE.minE - graphSimThrE.maxE) * smoothnessE;
}

// Higher quality means more frequent revision: quality 1 gives the shortest interval, 0 the
// longest.
float vtr_StdTrack::revisionInterval() const {
  return revisionIntervalE.maxE + (revisionIntervalE.minE - revisionIntervalE.maxE) * qualityE;
}

vde_TrackInfo vtr_StdTrack::trackInfo() const {
  vde_TrackInfo info;
  info.graphE = graphE;
  info.idE = trackIdE;
  info.confE = confidenceE;
  return info;
}

void vtr_StdTrack::smoothness(float smoothnessA) {
  smoothnessE = smoothnessA;
  if (auto* f = dynamic_cast<vtr_Filter*>(filterE.get())) f->setSmoothness(smoothnessA);
}

void vtr_StdTrack::start(vde_Detector* detectorPtrA, const egp_SpatialGraph& graphA,
                         float confidenceA, double timeA, int32 idA, const char* signatureA) {
  vtr_Revisor* r = revisor();
  // Thrown before any member is set, so a failed start leaves the running state alone.
  if (r == nullptr) throw ert_Error("%s:\nno revisor\n", signatureA);
  r->detectorPtr(detectorPtrA);
  timeStampE = timeA;
  detectorPtrE = detectorPtrA;
  graphE = graphA;
  revisionConfidenceE = confidenceE = confidenceA;
  trackIdE = idA;
}

void vtr_StdTrack::init(vde_Detector* detectorPtrA, const eim_Image& imageA,
                        const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                        int32 idA) {
  // Without a revisor this check is skipped, so that start() reports the missing revisor first.
  if (revisor() != nullptr) flow(kTrackInitSig);  // before anything changes
  start(detectorPtrA, graphA, confidenceA, timeA, idA, kTrackInitSig);
  flow(kTrackInitSig).init(imageA, graphE);
}

void vtr_StdTrack::initDormant(vde_Detector* detectorPtrA, const eim_Image&,
                               const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                               int32 idA) {
  // The flow is not started. With a confidence of 0 or less, process() leaves the flow alone until
  // a revision finds the face.
  start(detectorPtrA, graphA, confidenceA, timeA, idA, kTrackDormantSig);
}

float vtr_StdTrack::process(const eim_Image& imageA, double timeA) {
  if (detectorPtrE == nullptr) throw ert_Error("%s:\nno detector pointer set", kTrackProcessSig);
  const float thr = threshold();
  const float interval = revisionInterval();
  egp_SpatialGraph work;
  // Whether the flow carried the face into this frame.
  bool flowing = false;
  bool revise = true;
  if (confidenceE > 0.0f) {
    const float f = flow(kTrackProcessSig).process(imageA, graphE);
    // The product uses the last revision's confidence, not the previous frame's, so it does not
    // shrink by compounding: revision 0.8 and flow 0.5 give 0.4 in each such frame.
    confidenceE = f * revisionConfidenceE;
    flowing = confidenceE > 0.0f;
    // When the flow has just failed, revise stays true and the search runs in this same frame
    // without waiting.
    if (flowing) revise = timeA - timeStampE > double(interval);
  } else {
    // A face that was already lost is searched for only once per interval.
    revise = timeA - timeStampE > double(interval);
  }
  if (revise) {
    vtr_Revisor* r = revisor();
    if (r == nullptr) throw ert_Error("%s:\nno revisor\n", kTrackProcessSig);
    const float c = r->process(imageA, graphE, work);
    revisionConfidenceE = confidenceE = c;
    if (c > 0.0f) {
      // A revised graph close to the tracked one is dropped, which lets a running flow go on
      // undisturbed.
      const bool replace = egp_sim(work, graphE) < thr;
      if (replace) graphE = work;
      // A face found again while the flow was not carrying it (dormant,
      // lost, or the flow gave up) starts the flow even on the same graph:
      // otherwise the flow would go on from a frame it never saw.
      if (replace || !flowing) flow(kTrackProcessSig).init(imageA, graphE);
    }
    // Stamped after a failed search too, so the next attempt waits for a full interval.
    timeStampE = timeA;
  }
  if (const vtr_Filter* f = filter()) {
    if (confidenceE > 0.0f) {
      f->process(confidenceE, timeA, graphE, work);
      // The smoothed graph is accepted only while it stays close to the unsmoothed one. After a
      // large jump the unsmoothed graph stands and the filter forgets its past.
      if (egp_sim(work, graphE) > thr) {
        graphE = work;
      } else {
        f->reset();
      }
    } else {
      // Clearing the history here keeps the filter from smoothing across the gap once the face is
      // found again.
      f->reset();
    }
  }
  return confidenceE;
}

void vtr_StdTrack::inject(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                          float confidenceA, double timeA) {
  // A track with negative confidence takes any graph; otherwise only one whose similarity is below
  // the threshold gets in.
  if (confidenceE >= 0.0f && egp_sim(graphA, graphE) >= threshold()) return;
  // Fetched first, so a missing flow throws before the track changes.
  const vtr_Flow& f = flow(kTrackInjectSig);
  timeStampE = timeA;
  graphE = graphA;
  revisionConfidenceE = confidenceE = confidenceA;
  f.init(imageA, graphE);
  if (const vtr_Filter* smoother = filter()) smoother->reset();
}

// Reaches the revisor and the flow but not the filter; a part that is absent is skipped.
void vtr_StdTrack::registerShared(const ebs_Object& objectA) {
  if (vtr_Revisor* r = revisor()) r->registerShared(objectA);
  if (auto* f = dynamic_cast<vtr_Flow*>(flowE.get())) f->registerShared(objectA);
}

void vtr_StdTrack::clearShared(const ebs_Object& objectA) {
  if (vtr_Revisor* r = revisor()) r->clearShared(objectA);
  if (auto* f = dynamic_cast<vtr_Flow*>(flowE.get())) f->clearShared(objectA);
}

esm_OutStream& vtr_StdTrack::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "revisor =           ", revisorE);
  esm_writeAligned(outA, "flow =              ", flowE);
  esm_writeAligned(outA, "filter =            ", filterE);
  esm_writeAligned(outA, "graph sim thr =     ", graphSimThrE);
  esm_writeAligned(outA, "revision interval = ", revisionIntervalE);
  esm_writeAligned(outA, "quality =           ", qualityE);
  esm_writeAligned(outA, "smoothness =        ", smoothnessE);
  return outA;
}

esm_InStream& vtr_StdTrack::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Binary streams up to 1.00 hold the version header twice, and the second has to be consumed
  // before the fields.
  if (!inA.text() && version <= 100) ebs_version(inA, pid(), kVersion, true);
  // The fields go into a copy, and the class checks run on it before it is assigned to this track.
  vtr_StdTrack read(*this);
  esm_readField(inA, "revisor", read.revisorE);
  esm_readField(inA, "flow", read.flowE);
  esm_readField(inA, "filter", read.filterE);
  esm_readField(inA, "graph sim thr", read.graphSimThrE);
  esm_readField(inA, "revision interval", read.revisionIntervalE);
  esm_readField(inA, "quality", read.qualityE);
  esm_readField(inA, "smoothness", read.smoothnessE);
  const char* const name = "vtr_StdTrack";
  vtr_checkRef(inA, read.revisorE, ebs_classOf<vtr_REVISOR_ID>(), name, "revisor");
  vtr_checkRef(inA, read.flowE, ebs_classOf<vtr_FLOW_ID>(), name, "flow");
  vtr_checkRef(inA, read.filterE, ebs_classOf<vtr_FILTER_ID>(), name, "filter");
  *this = read;
  // Assignment copies the number without telling the filter, so the setter is called to pass it
  // on.
  smoothness(smoothnessE);
  return inA;
}
