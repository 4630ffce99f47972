#ifndef KERNEL_COMMON_SRC_TRACKER_STDTRACKER_H_
#define KERNEL_COMMON_SRC_TRACKER_STDTRACKER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/TrackerFrame.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

class vde_Detector;
class vtr_Filter;
class vtr_Flow;
class vtr_Revisor;

// Follows one face through a video with any face detector: a flow carries
// its graph between frames, a revisor re-detects near it at the revision
// interval, the full detector runs at the detection interval or whenever
// the face is lost, and a filter smooths the output graph. Intervals run
// from the range's maximum (quality 0) to its minimum (quality 1), the
// similarity threshold likewise with the smoothness. Frames without time
// advance it by 1 / frame rate; a time that goes backwards resets the
// tracker first. It reports at most one face, always with id 0. Copies carry
// the seventeen settings, never the state. Equal to any tracker.
//
// Stored form: short version header 1.00, then "detector", "revisor",
// "flow", "filter", "graph sim thr", "detection interval", "revision
// interval", "region" (optional when read from text), "scale range", "roll
// range", "pan range", "tilt range", "detector sensitivity", "detector
// sensitivity offset", "quality", "smoothness", "frame rate".
class vtr_StdTracker : public vtr_TrackerFrame<vtr_StdTracker, vtr_STD_TRACKER_ID> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectRef revisorE;   // vtr_Revisor
  ebs_ObjectRef flowE;      // vtr_Flow
  ebs_ObjectRef filterE;    // vtr_Filter
  vtr_Range graphSimThrE;
  vtr_Range detectionIntervalE;
  vtr_Range revisionIntervalE;
  float sensitivityOffsetE = 0.0f;

  vtr_StdTracker() {}
  vtr_StdTracker(const vtr_StdTracker& trackerA) : ert_RefCounter(), vtr_TrackerFrame() {
    operator=(trackerA);
  }
  explicit vtr_StdTracker(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_StdTracker() override {}

  using vtr_TrackerFrame::operator=;
  // The settings; the state stays.
  virtual vtr_StdTracker& operator=(const vtr_StdTracker& trackerA);

  void reset() const override;
  // One frame (timeStampA below 0: no time); the records written, 0 or 1.
  int32 process(const eim_Image& imageA, double timeStampA,
                vde_TrackInfoArr& infoArrA) const override;
  // Range-checked; false without a filter to hand it to.
  bool setSmoothness(float smoothnessA) override;
  bool setQuality(float qualityA) override;

  // One full detection: the best detection's graph into graphA and its
  // confidence; 0 (graphA unchanged) when the list is empty or its first
  // record has a negative activity.
  float detect(const eim_Image& imageA, egp_SpatialGraph& graphA) const;

  // The tracker's state, for its owner and tests.
  double time() const { return timeE; }
  double confidence() const { return confidenceE; }
  const egp_SpatialGraph& graph() const { return graphE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vtr_Revisor* revisor() const;
  const vtr_Flow* flow() const;
  const vtr_Filter* filter() const;

  mutable double timeE = 0.0;
  mutable egp_SpatialGraph graphE;
  mutable double lastDetectionTimeE = -3.4028234663852886e38;
  mutable double lastRevisionTimeE = -3.4028234663852886e38;
  mutable double confidenceE = -1.0;
  mutable vde_DetInfoArr detInfoArrE;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_STDTRACKER_H_
