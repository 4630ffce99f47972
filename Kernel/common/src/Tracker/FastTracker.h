#ifndef KERNEL_COMMON_SRC_TRACKER_FASTTRACKER_H_
#define KERNEL_COMMON_SRC_TRACKER_FASTTRACKER_H_

#include <memory>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/StdTrack.h"
#include "Kernel/common/src/Tracker/TrackerFrame.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

class vde_Detector;

// The detection kinds of the fast tracker, in rising reach.
enum vtr_DetectionType : int32 {
  vtr_DETECTION_IDLE = 0,     // no track: the whole region, after the idle interval
  vtr_DETECTION_DORMANT = 1,  // a square around each dormant track
  vtr_DETECTION_ADAPT = 2,    // the region, down to the tracked faces' size
  vtr_DETECTION_FIXED = 3,    // the same, at most the image-size bound
  vtr_DETECTION_FULL = 4,     // the region at the whole scale range
};

// Follows any number of faces: standard tracks copied from a prototype
// follow their faces on their own; the detector runs only when one of five
// detection kinds is due; lost tracks stay dormant for a lifetime and are
// searched for around their last place; detections are matched with tracks
// by graph similarity (unmatched ones start tracks: active from the leading
// run of positive confidences, dormant after it), duplicates are merged,
// and the active tracks are reported highest confidence first. Copies carry
// the twenty-six settings, never the state. Equal to any tracker.
//
// Stored form: short version header 1.01, then the settings labelled in
// declared order ("max tracks" came with 1.01; "region" is optional in
// text). Reading ends with setSmoothness and setQuality, whose range errors
// then throw.
class vtr_FastTracker : public vtr_TrackerFrame<vtr_FastTracker, vtr_FAST_TRACKER_ID> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectRef trackE;     // vtr_StdTrack prototype, required for births
  float matchGraphSimThrE = 0.0f;
  float identityGraphSimThrE = 0.0f;
  ebs_ObjectRef blindRegionE;  // vde_BoxParam
  int32 maxTracksE = 0;
  vtr_Range detectionIntervalFullE;
  vtr_Range detectionIntervalFixedE;
  vtr_Range detectionIntervalAdaptE;
  float minIdleIntervalE = 0.0f;
  float maxImageSideE = 0.0f;
  float adaptRangeRatioE = 0.0f;
  float maxDormantLifetimeE = 0.0f;
  float dormantRegionScaleE = 8.0f;
  int32 maxDormantRegionsE = 4;
  float dormantSensitivityOffsetE = 0.0f;
  float idleSensitivityOffsetE = 0.0f;

  vtr_FastTracker();
  vtr_FastTracker(const vtr_FastTracker& trackerA);
  explicit vtr_FastTracker(const ebs_Object& objectA);
  ~vtr_FastTracker() override;

  using vtr_TrackerFrame::operator=;
  // The settings, then setSmoothness and setQuality; the state stays.
  virtual vtr_FastTracker& operator=(const vtr_FastTracker& trackerA);

  void reset() const override;
  int32 process(const eim_Image& imageA, double timeStampA,
                vde_TrackInfoArr& infoArrA) const override;
  bool setSmoothness(float smoothnessA) override;
  bool setQuality(float qualityA) override;
  bool setMaxTracks(float maxTracksA) override;
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  // The detection kind due in this frame, or -1.
  int32 dueDetection() const;
  float computeMinEyeDistance(const eim_Image& imageA, vtr_DetectionType typeA) const;
  // Runs the detector for one kind into the candidate graphs and confidences.
  void runDetector(const eim_Image& imageA, vtr_DetectionType typeA) const;
  void matchDetectionsWithTracks(ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA) const;

  // State, for the owner and tests.
  double time() const { return timeE; }
  double lastDetectionTime(int32 kindA) const { return lastDetectionTimesE[kindA]; }
  int32 tracks() const { return int32(trackListE.size()); }
  const vtr_StdTrack& track(int32 iA) const { return *trackListE[size_t(iA)]; }
  vtr_StdTrack& track(int32 iA) { return *trackListE[size_t(iA)]; }
  int32 activeTracks() const { return activeTracksE; }
  int32 dormantTracks() const { return dormantTracksE; }
  int32 nextTrackId() const { return nextTrackIdE; }
  void nextTrackId(int32 idA) { nextTrackIdE = idA; }
  const ebs_ObjectArr& detGraphArr() const { return detGraphArrE; }
  const ebs_FloatArr& detConfArr() const { return detConfArrE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vde_Detector& detector() const;
  // The twenty-six settings alone.
  void copySettings(const vtr_FastTracker& trackerA);
  // A new track from the prototype, appended.
  vtr_StdTrack& birth() const;
  // Candidate graphs from a detection list.
  void candidates(const eim_Image& imageA, const vde_DetInfoArr& detectionsA) const;
  // The integer boxes that hide the active faces (empty without blind
  // regions or a detector that takes them).
  std::vector<ets_IntRect> activeBoxes() const;

  mutable double timeE = 0.0;
  mutable double lastDetectionTimesE[5];
  mutable double detectionIntervalsE[5] = {0, 0, 0, 0, 0};
  mutable ebs_ObjectArr detGraphArrE;
  mutable ebs_FloatArr detConfArrE;
  mutable std::vector<std::unique_ptr<vtr_StdTrack>> trackListE;
  mutable int32 nextTrackIdE = 0;
  mutable int32 activeTracksE = 0;
  mutable int32 dormantTracksE = 0;
  const ebs_Object* sharedObjectE = nullptr;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_FASTTRACKER_H_
