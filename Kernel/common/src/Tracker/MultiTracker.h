#ifndef KERNEL_COMMON_SRC_TRACKER_MULTITRACKER_H_
#define KERNEL_COMMON_SRC_TRACKER_MULTITRACKER_H_

#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/TrackerFrame.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

class vde_Detector;
class vtr_Track;

// The simpler multi-face tracker: tracks cloned from a prototype follow
// their faces in every frame; the detector runs over the whole region at
// the detection interval or as soon as a track is lost; detections are
// matched with tracks and injected, unmatched tracks are dropped (with
// blind regions only those lost with a negative confidence), unmatched
// detections start tracks, later duplicates are removed. Every kept track
// is reported; without tracks the detector's raw detections are, with id
// -1. Tracks and injections run on the tracker's clock, which frames
// without time advance by 1 / frame rate. Copies carry the sixteen
// settings, never the state. Equal to any tracker.
//
// Stored form: short version header 1.00, then the settings labelled in
// declared order ("region" optional in text); reading hands quality and
// smoothness to the prototype.
class vtr_MultiTracker : public vtr_TrackerFrame<vtr_MultiTracker, vtr_MULTI_TRACKER_ID> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectRef trackE;     // vtr_Track prototype, required for births
  float matchGraphSimThrE = 0.0f;
  float identityGraphSimThrE = 0.0f;
  vtr_Range detectionIntervalE;
  ebs_ObjectRef blindRegionE;  // vde_BoxParam
  float sensitivityOffsetE = 0.0f;

  vtr_MultiTracker() {}
  vtr_MultiTracker(const vtr_MultiTracker& trackerA) : ert_RefCounter(), vtr_TrackerFrame() {
    operator=(trackerA);
  }
  explicit vtr_MultiTracker(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_MultiTracker() override {}

  using vtr_TrackerFrame::operator=;
  virtual vtr_MultiTracker& operator=(const vtr_MultiTracker& trackerA);

  void reset() const override;
  int32 process(const eim_Image& imageA, double timeStampA,
                vde_TrackInfoArr& infoArrA) const override;
  bool setSmoothness(float smoothnessA) override;
  bool setQuality(float qualityA) override;
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  double time() const { return timeE; }
  int32 tracks() const { return int32(trackListE.size()); }
  const vtr_Track& track(int32 iA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vtr_Track* prototype() const;

  mutable double timeE = 0.0;
  mutable double lastDetectionTimeE = -3.4028234663852886e38;
  mutable vde_DetInfoArr detInfoArrE;
  // Shared pointers: copying a reference would clone a track's settings
  // and lose its state.
  mutable std::vector<ebs_ObjectPtr> trackListE;
  mutable int32 nextTrackIdE = 0;
  const ebs_Object* sharedObjectE = nullptr;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_MULTITRACKER_H_
