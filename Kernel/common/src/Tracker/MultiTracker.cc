/*
 * Keeps a list of face tracks going from frame to frame and lets a detector correct, end and start
 * them. process sets the clock, runs the tracks and only then decides on detection, because a
 * track lost in this frame calls for one at once. Matching, dropping, births and the removal of
 * duplicates follow in that order, and the report is made from what remains. Clock, track list,
 * next id and last detections are mutable state behind const methods. Quality and smoothness are
 * held here and in the prototype from which tracks are cloned, so setters and readData update
 * both.
 */
#include "Kernel/common/src/Tracker/MultiTracker.h"

#include <climits>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/Track.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"

namespace {

const char kMultiProcessSig[] =
    "int32 vtr_MultiTracker::process( const eim_Image& imageA, double timeStampA, "
    "vde_TrackInfoArr& infoArrA ) const";

// The reference cast throws std::bad_cast for an object of another class; the list holds only
// clones of the vtr_Track prototype.
vtr_Track& asTrack(const ebs_ObjectPtr& ptrA) { return dynamic_cast<vtr_Track&>(*ptrA.ptr()); }

}  // namespace

// Clock, tracks, ids and shared object of the target stay as they are. readData relies on this
// when it assigns the settings it has read.
vtr_MultiTracker& vtr_MultiTracker::operator=(const vtr_MultiTracker& trackerA) {
  if (this == &trackerA) return *this;
  copyFrame(trackerA);
  trackE = trackerA.trackE;
  matchGraphSimThrE = trackerA.matchGraphSimThrE;
  identityGraphSimThrE = trackerA.identityGraphSimThrE;
  detectionIntervalE = trackerA.detectionIntervalE;
  blindRegionE = trackerA.blindRegionE;
  sensitivityOffsetE = trackerA.sensitivityOffsetE;
  return *this;
}

const vtr_Track& vtr_MultiTracker::track(int32 iA) const { return asTrack(trackListE[size_t(iA)]); }

// Null if trackE holds no vtr_Track; callers have to test for it.
vtr_Track* vtr_MultiTracker::prototype() const { return dynamic_cast<vtr_Track*>(trackE.get()); }

void vtr_MultiTracker::reset() const {
  timeE = 0.0;
  // The lowest float value, so the time since the last detection exceeds any ordinary interval.
  // Ids start at 0 again, which makes them unique only between resets.
  lastDetectionTimeE = -3.4028234663852886e38;
  trackListE.clear();
  nextTrackIdE = 0;
}

int32 vtr_MultiTracker::process(const eim_Image& imageA, double timeStampA,
                                vde_TrackInfoArr& infoArrA) const {
  // Without a detector the tracks do not run either, the clock stands still and infoArrA keeps its
  // contents.
  if (detectorE.empty()) return 0;
  vde_Detector& d = detector(kMultiProcessSig);
  // A negative time marks an untimed frame: at frame rate 25 the clock moves on by 0.04. A time
  // before the clock, say 1.0 after 5.0, begins a new sequence and drops all tracks; an equal time
  // does not.
  if (timeStampA < 0.0) {
    timeE += 1.0 / double(frameRateE);
  } else {
    if (timeE > timeStampA) reset();
    timeE = timeStampA;
  }
  // Quality 0 gives the longest interval and 1 the shortest: with min 0.2, max 1.0 and quality 0.5
  // it is 1.0 - 0.8 * 0.5 = 0.6.
  const float interval =
      detectionIntervalE.maxE + (detectionIntervalE.minE - detectionIntervalE.maxE) * qualityE;
  const bool due = trackListE.empty() || timeE - lastDetectionTimeE > double(interval);
  // The tracks run on the tracker's clock: an untimed frame's -1 would stop
  // their revision intervals and filters.
  bool lost = false;
  // The loop does not stop at the first lost track, as the others must still be moved on to this
  // frame. A confidence of exactly 0 counts as lost.
  for (const ebs_ObjectPtr& ref : trackListE) {
    if (asTrack(ref).process(imageA, timeE) <= 0.0f) lost = true;
  }
  if (lost || due) {
    // A detection caused by a lost track also restarts the interval.
    lastDetectionTimeE = timeE;
    configure(d, sensitivityE + sensitivityOffsetE);
    bool blind = false;
    const auto* box = dynamic_cast<const vde_BoxParam*>(blindRegionE.get());
    if (box != nullptr && d.clearBlindRegions()) {
      blind = true;
      // Only tracks with positive confidence cover their face; the place of a lost one stays open
      // so that the detector can find the face again.
      for (const ebs_ObjectPtr& ref : trackListE) {
        const vtr_Track& t = asTrack(ref);
        if (t.confidence() > 0.0f) d.addBlindRegion(ets_IntRect(box->box(t.graph())));
      }
    }
    d.process(imageA, regionE, detInfoArrE);
    d.clearBlindRegions();
    // A negative actE in the first entry means nothing was found: n becomes 0 and no track is
    // matched or started, but the entries stay for the report at the end.
    const int32 n =
        detInfoArrE.size() == 0 || detInfoArrE[0].actE < 0.0f ? 0 : detInfoArrE.size();
    std::vector<egp_SpatialGraph> graphs(static_cast<size_t>(n));
    std::vector<float> confs(size_t(n), 0.0f);
    for (int32 i = 0; i < n; ++i) {
      d.createGraph(detInfoArrE[i], imageA, graphs[size_t(i)], &confs[size_t(i)]);
    }
    // These hold pointers into graphs and into the tracks, so neither may be resized or released
    // before the matching is done.
    std::vector<const egp_SpatialGraph*> detections, tracks;
    for (const egp_SpatialGraph& g : graphs) detections.push_back(&g);
    for (const ebs_ObjectPtr& ref : trackListE) tracks.push_back(&asTrack(ref).graph());
    ebs_IntArr detToTrack, trackToDet;
    vtr_matchGraphs(detections, tracks, matchGraphSimThrE, detToTrack, trackToDet);
    std::vector<ebs_ObjectPtr> kept;
    for (size_t t = 0; t < trackListE.size(); ++t) {
      vtr_Track& track = asTrack(trackListE[t]);
      const int32 det = trackToDet[int32(t)];
      // Under blind regions a followed face is hidden from the detector, so a missing match does
      // not end its track: confidence 0.7 stays, -0.1 goes. Without them both go.
      if (det >= 0) {
        track.inject(imageA, graphs[size_t(det)], confs[size_t(det)], timeE);
      } else if (!blind || track.confidence() < 0.0f) {
        continue;
      }
      kept.push_back(trackListE[t]);
    }
    trackListE.swap(kept);
    for (int32 det = 0; det < n; ++det) {
      // The indices refer to the list before the swap; only their sign may be used from here on.
      if (detToTrack[det] >= 0) continue;
      vtr_Track* proto = prototype();
      // The prototype is needed only now, so a tracker without one runs until a first face has to
      // be started.
      if (proto == nullptr) {
        throw ert_Error("%s:\nno track prototype (%s) to start a track from", kMultiProcessSig,
                        trackE.empty() ? "NULL" : trackE.get()->pid().nameE);
      }
      const ebs_ObjectRef clone(*proto);
      trackListE.push_back(clone.ptr());
      vtr_Track& born = asTrack(trackListE.back());
      born.init(&d, imageA, graphs[size_t(det)], confs[size_t(det)], timeE, nextTrackIdE);
      // Starts again at 0 after INT_MAX, where adding 1 would overflow.
      nextTrackIdE = nextTrackIdE == INT_MAX || nextTrackIdE < 0 ? 0 : nextTrackIdE + 1;
      if (sharedObjectE != nullptr) born.registerShared(*sharedObjectE);
    }
  }
  // Runs on every frame, since tracks can drift onto the same face between detections. Births are
  // appended, so the older track and its id survive. After an erase the next track has moved to
  // position b, which is why b stays. vtr_plainSim throws for graphs of different size, so all
  // tracks need the same number of nodes.
  for (size_t a = 0; a < trackListE.size(); ++a) {
    for (size_t b = a + 1; b < trackListE.size();) {
      if (vtr_plainSim(asTrack(trackListE[a]).graph(), asTrack(trackListE[b]).graph()) >
          identityGraphSimThrE) {
        trackListE.erase(trackListE.begin() + long(b));
      } else {
        ++b;
      }
    }
  }
  if (!trackListE.empty()) {
    infoArrA.size(int32(trackListE.size()), false);
    for (size_t i = 0; i < trackListE.size(); ++i) {
      infoArrA[int32(i)] = asTrack(trackListE[i]).trackInfo();
    }
    return infoArrA.size();
  }
  // An empty list has made detection due and an unmatched detection starts a track, so entries
  // reported here come from this frame and begin with a negative actE.
  infoArrA.size(detInfoArrE.size(), false);
  for (int32 i = 0; i < detInfoArrE.size(); ++i) {
    egp_SpatialGraph graph;
    float confidence = 0.0f;
    d.createGraph(detInfoArrE[i], imageA, graph, &confidence);
    infoArrA[i].graphE = graph;
    infoArrA[i].idE = -1;
    infoArrA[i].confE = confidence;
  }
  return infoArrA.size();
}

bool vtr_MultiTracker::setSmoothness(float smoothnessA) {
  checkUnit(smoothnessA, "bool vtr_MultiTracker::setSmoothness( float smoothnessA )",
            "smoothness");
  smoothnessE = smoothnessA;
  // Only the prototype is told: running tracks keep their smoothness, later ones are cloned with
  // the new value.
  if (vtr_Track* proto = prototype()) proto->smoothness(smoothnessA);
  return false;
}

bool vtr_MultiTracker::setQuality(float qualityA) {
  checkUnit(qualityA, "bool vtr_MultiTracker::setQuality( float qualityA )", "quality");
  qualityE = qualityA;
  if (vtr_Track* proto = prototype()) proto->quality(qualityA);
  return true;
}

void vtr_MultiTracker::registerShared(const ebs_Object& objectA) {
  if (auto* d = dynamic_cast<vde_Detector*>(detectorE.get())) d->registerShared(objectA);
  if (vtr_Track* proto = prototype()) proto->registerShared(objectA);
  // Kept as a plain pointer without ownership: the object must live until clearShared is called
  // with it. Tracks born later receive it from process.
  sharedObjectE = &objectA;
}

void vtr_MultiTracker::clearShared(const ebs_Object& objectA) {
  if (auto* d = dynamic_cast<vde_Detector*>(detectorE.get())) d->clearShared(objectA);
  if (vtr_Track* proto = prototype()) proto->clearShared(objectA);
  // Compared by address, so clearing some other object leaves the registered one in place.
  if (sharedObjectE == &objectA) sharedObjectE = nullptr;
}

esm_OutStream& vtr_MultiTracker::writeData(esm_OutStream& outA) const {
  // The order of the fields must match readData.
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "detector =                    ", detectorE);
  esm_writeAligned(outA, "track =                       ", trackE);
  esm_writeAligned(outA, "match graph sim thr =         ", matchGraphSimThrE);
  esm_writeAligned(outA, "identity graph sim thr =      ", identityGraphSimThrE);
  esm_writeAligned(outA, "detection interval =          ", detectionIntervalE);
  esm_writeAligned(outA, "region =                      ", regionE);
  esm_writeAligned(outA, "blind region =                ", blindRegionE);
  esm_writeAligned(outA, "scale range =                 ", scaleRangeE);
  esm_writeAligned(outA, "roll range =                  ", rollRangeE);
  esm_writeAligned(outA, "pan range =                   ", panRangeE);
  esm_writeAligned(outA, "tilt range =                  ", tiltRangeE);
  esm_writeAligned(outA, "detector sensitivity =        ", sensitivityE);
  esm_writeAligned(outA, "detector sensitivity offset = ", sensitivityOffsetE);
  esm_writeAligned(outA, "quality =                     ", qualityE);
  esm_writeAligned(outA, "smoothness =                  ", smoothnessE);
  esm_writeAligned(outA, "frame rate =                  ", frameRateE);
  return outA;
}

esm_InStream& vtr_MultiTracker::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading goes into a copy, so an exception from a bad field or reference leaves this tracker
  // unchanged.
  vtr_MultiTracker read(*this);
  esm_readField(inA, "detector", read.detectorE);
  esm_readField(inA, "track", read.trackE);
  esm_readField(inA, "match graph sim thr", read.matchGraphSimThrE);
  esm_readField(inA, "identity graph sim thr", read.identityGraphSimThrE);
  esm_readField(inA, "detection interval", read.detectionIntervalE);
  read.readRegion(inA);
  esm_readField(inA, "blind region", read.blindRegionE);
  read.readPoseRanges(inA);
  esm_readField(inA, "detector sensitivity", read.sensitivityE);
  esm_readField(inA, "detector sensitivity offset", read.sensitivityOffsetE);
  esm_readField(inA, "quality", read.qualityE);
  esm_readField(inA, "smoothness", read.smoothnessE);
  esm_readField(inA, "frame rate", read.frameRateE);
  const char* const name = "vtr_MultiTracker";
  vtr_checkRef(inA, read.detectorE, ebs_classOf<vde_DETECTOR_ID>(), name, "detector");
  vtr_checkRef(inA, read.trackE, ebs_classOf<vtr_TRACK_ID>(), name, "track");
  vtr_checkRef(inA, read.blindRegionE, ebs_classOf<vde_BOX_PARAM_ID>(), name, "blind region");
  *this = read;
  // Fetched after the assignment, which has replaced the prototype. The tracker's values override
  // those stored within it.
  if (vtr_Track* proto = prototype()) {
    proto->quality(qualityE);
    proto->smoothness(smoothnessE);
  }
  return inA;
}
