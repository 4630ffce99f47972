/*
 * Tracks faces over a sequence of images while running the costly detector as seldom as the
 * settings allow. Each process call advances the clock, lets the active tracks follow their faces,
 * asks dueDetection whether a detector run is needed, and turns its result into candidate graphs
 * that either refresh matching tracks or start new ones. The list is then pruned, sorted, merged,
 * recounted and cut, in that order, and the next frame relies on the resulting order and counts.
 * The state is mutable, so const calls such as process and reset change it.
 */
#include "Kernel/common/src/Tracker/FastTracker.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"

namespace {

const char kFastProcessSig[] =
    "int32 vtr_FastTracker::process( const eim_Image& imageA, double timeStampA, "
    "vde_TrackInfoArr& infoArrA ) const";
// Far enough in the past that the time since then exceeds any practical interval, so a kind that
// has not run yet is due at once.
const double kNever = -3.4028234663852886e38;

// Runs backwards: 0 gives the maximum and 1 the minimum. A range of 200 to 1000 at 0.25 gives 800.
float between(const vtr_Range& rangeA, float fA) {
  return rangeA.maxE + (rangeA.minE - rangeA.maxE) * fA;
}

// The next id after idA, 0 after the largest.
int32 nextId(int32 idA) { return idA == INT_MAX || idA < 0 ? 0 : idA + 1; }

}  // namespace

// The time array has no initialiser in the class, so every constructor has to fill it before
// dueDetection can read it.
vtr_FastTracker::vtr_FastTracker() { std::fill(lastDetectionTimesE, lastDetectionTimesE + 5, kNever); }

vtr_FastTracker::vtr_FastTracker(const vtr_FastTracker& trackerA)
    : ert_RefCounter(), vtr_TrackerFrame() {
  std::fill(lastDetectionTimesE, lastDetectionTimesE + 5, kNever);
  operator=(trackerA);
}

vtr_FastTracker::vtr_FastTracker(const ebs_Object& objectA) {
  std::fill(lastDetectionTimesE, lastDetectionTimesE + 5, kNever);
  operator=(objectA);
}

vtr_FastTracker::~vtr_FastTracker() {}

vtr_FastTracker& vtr_FastTracker::operator=(const vtr_FastTracker& trackerA) {
  if (this == &trackerA) return *this;
  copySettings(trackerA);
  // copySettings leaves out the derived detectionIntervalsE; setQuality recomputes them from the
  // copied ranges, and both setters pass their value on to the track prototype.
  setSmoothness(smoothnessE);
  setQuality(qualityE);
  return *this;
}

void vtr_FastTracker::copySettings(const vtr_FastTracker& trackerA) {
  copyFrame(trackerA);
  trackE = trackerA.trackE;
  matchGraphSimThrE = trackerA.matchGraphSimThrE;
  identityGraphSimThrE = trackerA.identityGraphSimThrE;
  blindRegionE = trackerA.blindRegionE;
  maxTracksE = trackerA.maxTracksE;
  detectionIntervalFullE = trackerA.detectionIntervalFullE;
  detectionIntervalFixedE = trackerA.detectionIntervalFixedE;
  detectionIntervalAdaptE = trackerA.detectionIntervalAdaptE;
  minIdleIntervalE = trackerA.minIdleIntervalE;
  maxImageSideE = trackerA.maxImageSideE;
  adaptRangeRatioE = trackerA.adaptRangeRatioE;
  maxDormantLifetimeE = trackerA.maxDormantLifetimeE;
  dormantRegionScaleE = trackerA.dormantRegionScaleE;
  maxDormantRegionsE = trackerA.maxDormantRegionsE;
  dormantSensitivityOffsetE = trackerA.dormantSensitivityOffsetE;
  idleSensitivityOffsetE = trackerA.idleSensitivityOffsetE;
}

vde_Detector& vtr_FastTracker::detector() const { return vtr_TrackerFrame::detector(kFastProcessSig); }

// Settings and derived intervals stay. Track ids start again from 0, so an id is unique only
// between two resets.
void vtr_FastTracker::reset() const {
  timeE = 0.0;
  std::fill(lastDetectionTimesE, lastDetectionTimesE + 5, kNever);
  trackListE.clear();
  nextTrackIdE = activeTracksE = dormantTracksE = 0;
}

// Tries the kinds from the widest reach down, so when several are due the widest wins and covers
// the others.
int32 vtr_FastTracker::dueDetection() const {
  for (int32 kind : {vtr_DETECTION_FULL, vtr_DETECTION_FIXED, vtr_DETECTION_ADAPT}) {
    const double interval = detectionIntervalsE[kind];
    // A negative interval switches the kind off. The comparison is strict: with an interval of 1.0
    // and a last run at 5.0, the kind is not yet due at 6.0.
    if (interval >= 0.0 && timeE - lastDetectionTimesE[kind] > interval) return kind;
  }
  if (trackListE.empty()) {
    return timeE - lastDetectionTimesE[vtr_DETECTION_IDLE] > double(minIdleIntervalE)
               ? vtr_DETECTION_IDLE
               : -1;
  }
  // process has already added the tracks lost in this frame to the count, so a fresh loss triggers
  // a search in the same frame.
  if (dormantTracksE <= 0) return -1;
  // One pass over the region replaces many small searches: with a limit of 4, four dormant tracks
  // are searched one by one, five by a single adaptive run.
  return dormantTracksE > maxDormantRegionsE ? vtr_DETECTION_ADAPT : vtr_DETECTION_DORMANT;
}

float vtr_FastTracker::computeMinEyeDistance(const eim_Image& imageA,
                                             vtr_DetectionType typeA) const {
  if (typeA >= vtr_DETECTION_FULL) return scaleRangeE.minE;
  float bound = scaleRangeE.minE;
  const float side = float(std::max(imageA.width(), imageA.height()));
  // Large images raise the smallest size searched for: a minimum of 20 with a longer side of 1280
  // and a limit of 640 gives 40. A limit of 0 or less turns this off.
  if (maxImageSideE > 0.0f && side > maxImageSideE) bound *= side / maxImageSideE;
  float result = bound;
  if (!trackListE.empty()) {
    float e = 3.4028235e38f;
    for (const auto& track : trackListE) e = std::min(e, vfr_eyeDistance(track->graph()));
    // The smallest tracked face sets the limit, dormant tracks included: an eye distance of 60 at
    // a ratio of 0.5 gives 30, but never less than the configured minimum.
    result = std::max(scaleRangeE.minE, adaptRangeRatioE * e);
  }
  // Keeps large tracked faces from hiding small new ones: if the tracks ask for 50 and the image
  // bound is 40, the fixed kind searches from 40 while the adaptive kind stays at 50.
  if (typeA == vtr_DETECTION_FIXED) result = std::min(result, bound);
  return result;
}

std::vector<ets_IntRect> vtr_FastTracker::activeBoxes() const {
  std::vector<ets_IntRect> boxes;
  const auto* box = dynamic_cast<const vde_BoxParam*>(blindRegionE.get());
  // clearBlindRegions both empties the detector's regions and tells whether it takes them, so
  // calling this method discards regions added earlier.
  if (box == nullptr || !detector().clearBlindRegions()) return boxes;
  for (const auto& track : trackListE) {
    // Dormant tracks get no box, since their faces must stay visible to be found again.
    if (track->confidence() > 0.0f) boxes.emplace_back(box->box(track->graph()));
  }
  return boxes;
}

void vtr_FastTracker::candidates(const eim_Image& imageA,
                                 const vde_DetInfoArr& detectionsA) const {
  int32 k = detectionsA.size();
  // A limit below 1 means no limit. Otherwise only the first entries in descending order get a
  // graph, which saves createGraph calls for the rest.
  if (maxTracksE >= 1) k = std::min(k, maxTracksE);
  const ebs_IntArr order = detectionsA.indexArrSorted(ebs_DESCEND);
  detGraphArrE.free();
  detGraphArrE.size(k);
  // Fills the slots with spatial graph objects; the reference casts below would throw on any other
  // class.
  detGraphArrE.init(ebs_classOf<egp_SPATIAL_GRAPH_ID>());
  detConfArrE.size(k, false);
  detConfArrE.init(0.0f);
  vde_Detector& d = detector();
  for (int32 i = 0; i < k; ++i) {
    auto& graph = dynamic_cast<egp_SpatialGraph&>(*detGraphArrE[i].get());
    // Writes the confidence that decides about matching and births. The list is not sorted again
    // afterwards, so these values need not fall steadily.
    d.createGraph(detectionsA[order[i]], imageA, graph, &detConfArrE[i]);
  }
}

// Every kind but the dormant one makes a single pass over the region. The dormant kind cuts a
// square around each lost face, searches the squares one by one and gathers the hits in image
// coordinates. Both ways end in candidates, which replaces the previous candidates even when
// nothing was found.
void vtr_FastTracker::runDetector(const eim_Image& imageA, vtr_DetectionType typeA) const {
  vde_Detector& d = detector();
  vde_DetInfoArr found;
  if (typeA != vtr_DETECTION_DORMANT) {
    d.setScaleRange(computeMinEyeDistance(imageA, typeA), scaleRangeE.maxE);
    float sensitivity = sensitivityE;
    // With nothing to track, the detector may run at a raised sensitivity; an offset of 0 or less
    // is ignored.
    const bool convert = typeA == vtr_DETECTION_IDLE && idleSensitivityOffsetE > 0.0f;
    if (convert) sensitivity += idleSensitivityOffsetE;
    d.setSensitivity(sensitivity);
    for (const ets_IntRect& box : activeBoxes()) d.addBlindRegion(box);
    d.process(imageA, regionE, found);
    d.clearBlindRegions();
    // A negative confidence in the first entry marks the whole list as no detection.
    if (found.size() > 0 && found[0].actE < 0.0f) found.size(0, false);
    if (convert) {
      for (int32 i = 0; i < found.size(); ++i) {
        // Brings confidences measured at the raised sensitivity back to the normal one, so they
        // compare with those of other runs.
        found[i].actE = d.convertConfidence(found[i].actE, sensitivityE + idleSensitivityOffsetE,
                                            sensitivityE);
      }
    }
    candidates(imageA, found);
    return;
  }
  // Collected once before the loop, because activeBoxes clears the detector's regions and would
  // undo those added for a square.
  const std::vector<ets_IntRect> boxes = activeBoxes();
  const int32 largest = std::max(imageA.width(), imageA.height());
  for (const auto& track : trackListE) {
    if (track->confidence() > 0.0f) continue;
    const float e = vfr_eyeDistance(track->graph());
    // A track without eye nodes gives no square to search.
    if (!(e > 0.0f)) continue;
    // The square grows with the face: an eye distance of 30 at a scale of 8 gives a side of 240.
    const double side = std::nearbyint(double(e) * double(dormantRegionScaleE));
    // Squares beyond twice the image hold nothing more to find.
    if (!(side >= 1.0) || side > 2.0 * largest) continue;
    d.setScaleRange(std::max(scaleRangeE.minE, adaptRangeRatioE * e), scaleRangeE.maxE);
    d.setSensitivity(sensitivityE + dormantSensitivityOffsetE);
    double cx = 0.0, cy = 0.0;
    const egp_SpatialGraph& graph = track->graph();
    for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
      cx += graph.position(i).xE;
      cy += graph.position(i).yE;
    }
    cx /= graph.numberOfNodes();
    cy /= graph.numberOfNodes();
    // The square is centred on the mean node position and may reach past the image: a centre x of
    // 100 with a side of 240 starts at -20.
    const int32 x0 = int32(std::nearbyint(cx - side * 0.5));
    const int32 y0 = int32(std::nearbyint(cy - side * 0.5));
    const int32 s = int32(side);
    const ets_IntRect square(x0, y0, x0 + s, y0 + s);
    eim_ByteImage work;
    work.copy(imageA, square);
    for (const ets_IntRect& box : boxes) {
      const int32 ix0 = std::max(box.vecMinE.xE, x0), iy0 = std::max(box.vecMinE.yE, y0);
      const int32 ix1 = std::min(box.vecMaxE.xE, x0 + s), iy1 = std::min(box.vecMaxE.yE, y0 + s);
      // Only boxes that truly overlap the square count; touching edges do not. They are shifted
      // into the square's coordinates: with x0 at -20, an image x of 50 becomes 70.
      if (ix1 > ix0 && iy1 > iy0) {
        d.addBlindRegion(ets_IntRect(box.vecMinE.xE - x0, box.vecMinE.yE - y0,
                                     box.vecMaxE.xE - x0, box.vecMaxE.yE - y0));
      }
    }
    vde_DetInfoArr local;
    d.process(work, ets_IntRect(0, 0, work.width(), work.height()), local);
    // The regions belong to this square's coordinates and must be gone before the next square is
    // searched.
    d.clearBlindRegions();
    if (local.size() == 0 || local[0].actE < 0.0f) continue;
    for (int32 i = 0; i < local.size(); ++i) {
      vde_DetInfo info = local[i];
      // The detector saw only the cut-out, so its corner is added to return the position to image
      // coordinates.
      info.ulsE.xE += float(x0);
      info.ulsE.yE += float(y0);
      found.add(info);
    }
  }
  candidates(imageA, found);
}

void vtr_FastTracker::matchDetectionsWithTracks(ebs_IntArr& detToTrackA,
                                                ebs_IntArr& trackToDetA) const {
  std::vector<const egp_SpatialGraph*> detections, tracks;
  // Stops at the first confidence that is not positive: of 0.8, 0.3, 0 and 0.5 only the first two
  // take part. process treats the length of detToTrackA as the length of this run.
  for (int32 d = 0; d < detConfArrE.size() && detConfArrE[d] > 0.0f; ++d) {
    detections.push_back(dynamic_cast<const egp_SpatialGraph*>(detGraphArrE[d].get()));
  }
  for (const auto& track : trackListE) tracks.push_back(&track->graph());
  vtr_matchGraphs(detections, tracks, matchGraphSimThrE, detToTrackA, trackToDetA);
}

// The cast gives null both for a missing prototype and for one of another class, so either case
// throws. The returned reference survives later births, because the list holds pointers and
// growing it does not move the tracks.
vtr_StdTrack& vtr_FastTracker::birth() const {
  const auto* prototype = dynamic_cast<const vtr_StdTrack*>(trackE.get());
  if (prototype == nullptr) {
    throw ert_Error("%s:\nno track prototype (%s) to start a track from", kFastProcessSig,
                    trackE.empty() ? "NULL" : trackE.get()->pid().nameE);
  }
  trackListE.emplace_back(new vtr_StdTrack(*prototype));
  return *trackListE.back();
}

int32 vtr_FastTracker::process(const eim_Image& imageA, double timeStampA,
                               vde_TrackInfoArr& infoArrA) const {
  // Without a detector nothing happens: the clock stands still and infoArrA keeps its contents.
  if (detectorE.empty()) return 0;
  vde_Detector& d = detector();
  configure(d, sensitivityE);
  // A negative time stamp means none is given, and the clock moves on by one frame, such as 0.04
  // at 25 frames per unit of time. A stamp earlier than the clock is taken as a new sequence and
  // drops all tracks.
  if (timeStampA < 0.0) {
    timeE += double(1.0f / frameRateE);
  } else {
    if (timeE > timeStampA) reset();
    timeE = timeStampA;
  }
  for (auto& track : trackListE) {
    // Dormant tracks are not processed. activeTracksE keeps last frame's value on purpose, since
    // the loop over unmatched tracks below needs it.
    if (track->confidence() > 0.0f && track->process(imageA, timeE) <= 0.0f) ++dormantTracksE;
  }
  const int32 kind = dueDetection();
  if (kind >= 0) {
    // A wide run also counts as a run of every narrower kind: after a fixed run the entries 0 to 3
    // restart, while the full kind keeps its own clock.
    for (int32 k = 0; k <= kind; ++k) lastDetectionTimesE[k] = timeE;
    runDetector(imageA, vtr_DetectionType(kind));
    ebs_IntArr detToTrack, trackToDet;
    matchDetectionsWithTracks(detToTrack, trackToDet);
    const int32 n = detToTrack.size();
    const int32 tracksBefore = int32(trackListE.size());
    for (int32 t = 0; t < tracksBefore; ++t) {
      vtr_StdTrack& track = *trackListE[size_t(t)];
      const int32 det = trackToDet[t];
      if (det >= 0) {
        track.inject(imageA, dynamic_cast<const egp_SpatialGraph&>(*detGraphArrE[det].get()),
                     detConfArrE[det], timeE);
      } else if (t < activeTracksE && track.confidence() <= 0.0f) {
        // Sorting put active tracks first, so an index below last frame's active count together
        // with a confidence of 0 or less means the track was lost just now. Its dormant lifetime
        // starts here; tracks that were dormant before keep their older stamp.
        track.timestamp(float(timeE));
      }
    }
    for (int32 det = 0; det < detConfArrE.size(); ++det) {
      // Candidates from n on never took part in matching, so each of them starts a track.
      if (det < n && detToTrack[det] >= 0) continue;
      const auto& graph = dynamic_cast<const egp_SpatialGraph&>(*detGraphArrE[det].get());
      vtr_StdTrack& track = birth();
      if (det < n) {
        track.init(&d, imageA, graph, detConfArrE[det], timeE, nextTrackIdE);
      } else {
        // Behind the leading positive run a track starts dormant, whatever
        // its own confidence: its flow has not started.
        track.initDormant(&d, imageA, graph, std::min(0.0f, detConfArrE[det]), timeE,
                          nextTrackIdE);
      }
      nextTrackIdE = nextId(nextTrackIdE);
      // registerShared reaches only the detector and the prototype, so each new track is handed
      // the object here.
      if (sharedObjectE != nullptr) track.registerShared(*sharedObjectE);
    }
  }
  // Expired dormant tracks.
  trackListE.erase(std::remove_if(trackListE.begin(), trackListE.end(),
                                  [&](const std::unique_ptr<vtr_StdTrack>& trackA) {
                                    // A track stamped 5.0 with a lifetime of 2.0 goes at 7.0.
                                    // Active tracks never expire.
                                    return trackA->confidence() <= 0.0f &&
                                           timeE - double(trackA->timestamp()) >=
                                               double(maxDormantLifetimeE);
                                  }),
                   trackListE.end());
  // Has to come before merging and cutting, which both keep the front of the list. Being stable,
  // it leaves equal tracks in their order, older ones first.
  std::stable_sort(trackListE.begin(), trackListE.end(),
                   [](const std::unique_ptr<vtr_StdTrack>& aA,
                      const std::unique_ptr<vtr_StdTrack>& bA) { return *aA > *bA; });
  for (size_t a = 0; a < trackListE.size(); ++a) {
    for (size_t b = a + 1; b < trackListE.size();) {
      vtr_StdTrack& first = *trackListE[a];
      const vtr_StdTrack& later = *trackListE[b];
      if (vtr_plainSim(first.graph(), later.graph()) > identityGraphSimThrE) {
        if (first.confidence() <= 0.0f) {
          // The surviving dormant track takes the newer stamp, so merging never shortens the time
          // left to find the face.
          first.timestamp(std::max(first.timestamp(), later.timestamp()));
        }
        // b stays as it is, because the next track has moved into its place.
        trackListE.erase(trackListE.begin() + long(b));
      } else {
        ++b;
      }
    }
  }
  // Births, expiry and merging have made the running counts stale, so both are counted afresh.
  activeTracksE = dormantTracksE = 0;
  for (const auto& track : trackListE) ++(track->confidence() > 0.0f ? activeTracksE : dormantTracksE);
  // Cuts from the end, so dormant tracks go first: five active and two dormant with a limit of 6
  // leave five and one. A limit of 0 or less keeps all.
  if (maxTracksE > 0 && int32(trackListE.size()) > maxTracksE) {
    trackListE.resize(size_t(maxTracksE));
    if (activeTracksE > maxTracksE) {
      activeTracksE = maxTracksE;
      dormantTracksE = 0;
    } else {
      dormantTracksE = maxTracksE - activeTracksE;
    }
  }
  infoArrA.size(activeTracksE, false);
  int32 out = 0;
  for (const auto& track : trackListE) {
    if (out < activeTracksE && track->confidence() > 0.0f) infoArrA[out++] = track->trackInfo();
  }
  return infoArrA.size();
}

bool vtr_FastTracker::setSmoothness(float smoothnessA) {
  checkUnit(smoothnessA, "bool vtr_FastTracker::setSmoothness( float smoothnessA )",
            "smoothness");
  smoothnessE = smoothnessA;
  // Only the prototype is set here, so the value reaches tracks born from now on.
  if (auto* prototype = dynamic_cast<vtr_StdTrack*>(trackE.get())) prototype->smoothness(smoothnessA);
  return false;
}

bool vtr_FastTracker::setQuality(float qualityA) {
  checkUnit(qualityA, "bool vtr_FastTracker::setQuality( float qualityA )", "quality");
  qualityE = qualityA;
  // Higher quality means shorter intervals. The idle and dormant entries are not set, since
  // dueDetection does not read them.
  detectionIntervalsE[vtr_DETECTION_FULL] = between(detectionIntervalFullE, qualityA);
  detectionIntervalsE[vtr_DETECTION_FIXED] = between(detectionIntervalFixedE, qualityA);
  detectionIntervalsE[vtr_DETECTION_ADAPT] = between(detectionIntervalAdaptE, qualityA);
  if (auto* prototype = dynamic_cast<vtr_StdTrack*>(trackE.get())) prototype->quality(qualityA);
  return true;
}

bool vtr_FastTracker::setMaxTracks(float maxTracksA) {
  const double n = std::nearbyint(double(maxTracksA));
  // Limits the value before the cast, which would be undefined out of range. NaN fails the
  // comparison and becomes INT_MIN, which means no limit; 2.6 becomes 3.
  maxTracksE = !(n >= double(INT_MIN)) ? INT_MIN : n > double(INT_MAX) ? INT_MAX : int32(n);
  return true;
}

void vtr_FastTracker::registerShared(const ebs_Object& objectA) {
  if (auto* d = dynamic_cast<vde_Detector*>(detectorE.get())) d->registerShared(objectA);
  if (auto* prototype = dynamic_cast<vtr_StdTrack*>(trackE.get())) prototype->registerShared(objectA);
  // Only the address is kept, so the object must stay alive until clearShared is called with it.
  sharedObjectE = &objectA;
}

void vtr_FastTracker::clearShared(const ebs_Object& objectA) {
  if (auto* d = dynamic_cast<vde_Detector*>(detectorE.get())) d->clearShared(objectA);
  if (auto* prototype = dynamic_cast<vtr_StdTrack*>(trackE.get())) prototype->clearShared(objectA);
  if (sharedObjectE == &objectA) sharedObjectE = nullptr;
}

// readData takes the settings in this same order, so a new one must go in at the same place in
// both methods, with a version check for older data.
esm_OutStream& vtr_FastTracker::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "detector =                    ", detectorE);
  esm_writeAligned(outA, "track =                       ", trackE);
  esm_writeAligned(outA, "match graph sim thr =         ", matchGraphSimThrE);
  esm_writeAligned(outA, "identity graph sim thr =      ", identityGraphSimThrE);
  esm_writeAligned(outA, "region =                      ", regionE);
  esm_writeAligned(outA, "blind region =                ", blindRegionE);
  esm_writeAligned(outA, "scale range =                 ", scaleRangeE);
  esm_writeAligned(outA, "roll range =                  ", rollRangeE);
  esm_writeAligned(outA, "pan range =                   ", panRangeE);
  esm_writeAligned(outA, "tilt range =                  ", tiltRangeE);
  esm_writeAligned(outA, "detector sensitivity =        ", sensitivityE);
  esm_writeAligned(outA, "quality =                     ", qualityE);
  esm_writeAligned(outA, "smoothness =                  ", smoothnessE);
  esm_writeAligned(outA, "max tracks =                  ", maxTracksE);
  esm_writeAligned(outA, "frame rate =                  ", frameRateE);
  esm_writeAligned(outA, "detection interval full =     ", detectionIntervalFullE);
  esm_writeAligned(outA, "detection interval fixed =    ", detectionIntervalFixedE);
  esm_writeAligned(outA, "detection interval adapt =    ", detectionIntervalAdaptE);
  esm_writeAligned(outA, "min idle interval =           ", minIdleIntervalE);
  esm_writeAligned(outA, "max image side =              ", maxImageSideE);
  esm_writeAligned(outA, "adapt range ratio =           ", adaptRangeRatioE);
  esm_writeAligned(outA, "max dormant lifetime =        ", maxDormantLifetimeE);
  esm_writeAligned(outA, "dormant region scale =        ", dormantRegionScaleE);
  esm_writeAligned(outA, "max dormant regions =         ", maxDormantRegionsE);
  esm_writeAligned(outA, "dormant sensitivity offset =  ", dormantSensitivityOffsetE);
  esm_writeAligned(outA, "idle sensitivity offset =     ", idleSensitivityOffsetE);
  return outA;
}

esm_InStream& vtr_FastTracker::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reads into a scratch tracker, so an error midway leaves this one's settings fields as they
  // were. It starts from the present settings, which therefore stand for a field the input leaves
  // out.
  vtr_FastTracker r;
  r.copySettings(*this);
  esm_readField(inA, "detector", r.detectorE);
  esm_readField(inA, "track", r.trackE);
  esm_readField(inA, "match graph sim thr", r.matchGraphSimThrE);
  esm_readField(inA, "identity graph sim thr", r.identityGraphSimThrE);
  r.readRegion(inA);
  esm_readField(inA, "blind region", r.blindRegionE);
  r.readPoseRanges(inA);
  esm_readField(inA, "detector sensitivity", r.sensitivityE);
  esm_readField(inA, "quality", r.qualityE);
  esm_readField(inA, "smoothness", r.smoothnessE);
  // Text shows by its label whether the field is there; binary data has no label here, so the
  // version decides.
  if (inA.text()) {
    if (inA.take("max tracks")) {
      inA.check("=");
      esm_readValue(inA, r.maxTracksE);
    }
  } else if (version >= 101) {
    esm_readValue(inA, r.maxTracksE);
  }
  esm_readField(inA, "frame rate", r.frameRateE);
  esm_readField(inA, "detection interval full", r.detectionIntervalFullE);
  esm_readField(inA, "detection interval fixed", r.detectionIntervalFixedE);
  esm_readField(inA, "detection interval adapt", r.detectionIntervalAdaptE);
  esm_readField(inA, "min idle interval", r.minIdleIntervalE);
  esm_readField(inA, "max image side", r.maxImageSideE);
  esm_readField(inA, "adapt range ratio", r.adaptRangeRatioE);
  esm_readField(inA, "max dormant lifetime", r.maxDormantLifetimeE);
  esm_readField(inA, "dormant region scale", r.dormantRegionScaleE);
  esm_readField(inA, "max dormant regions", r.maxDormantRegionsE);
  esm_readField(inA, "dormant sensitivity offset", r.dormantSensitivityOffsetE);
  esm_readField(inA, "idle sensitivity offset", r.idleSensitivityOffsetE);
  const char* const name = "vtr_FastTracker";
  // The references are checked for their class before anything is taken over.
  vtr_checkRef(inA, r.detectorE, ebs_classOf<vde_DETECTOR_ID>(), name, "detector");
  vtr_checkRef(inA, r.trackE, ebs_classOf<vtr_STD_TRACK_ID>(), name, "track");
  vtr_checkRef(inA, r.blindRegionE, ebs_classOf<vde_BOX_PARAM_ID>(), name, "blind region");
  copySettings(r);
  setSmoothness(smoothnessE);
  setQuality(qualityE);
  return inA;
}
