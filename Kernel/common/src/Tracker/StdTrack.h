#ifndef KERNEL_COMMON_SRC_TRACKER_STDTRACK_H_
#define KERNEL_COMMON_SRC_TRACKER_STDTRACK_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/Track.h"

class vtr_Filter;
class vtr_Flow;
class vtr_Revisor;

// The track the fast and multi trackers keep per face: a flow carries its
// graph from frame to frame, a revisor re-detects the face near the graph
// once the revision interval has passed (or at once when the track is
// lost), a filter smooths the graph, and the tracker may inject matching
// detections. A revised graph replaces the graph only when it differs
// enough from it (similarity below the threshold), a smoothed one only when
// it stays close (above). The threshold runs from the range's maximum
// (smoothness 0) to its minimum (1), the revision interval likewise with the
// quality. Copies carry the settings (revisor, flow, filter, both ranges,
// quality, smoothness), never the state (graph, confidences, id, time
// stamp, detector).
//
// Stored form: short version header 1.01, then "revisor", "flow", "filter",
// "graph sim thr", "revision interval", "quality", "smoothness"; binary
// data of 1.00 carries a second version header.
class vtr_StdTrack : public ebs_Stored<vtr_StdTrack, vtr_STD_TRACK_ID, vtr_Track> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectRef revisorE;  // vtr_Revisor, required
  ebs_ObjectRef flowE;     // vtr_Flow, required
  ebs_ObjectRef filterE;   // vtr_Filter, optional
  vtr_Range graphSimThrE;
  vtr_Range revisionIntervalE;
  float qualityE = 0.5f;
  float smoothnessE = 0.1f;

  vtr_StdTrack() {}
  vtr_StdTrack(const vtr_StdTrack& trackA) : ert_RefCounter(), ebs_Stored() {
    operator=(trackA);
  }
  explicit vtr_StdTrack(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_StdTrack() override {}

  using ebs_Stored::operator=;
  vtr_Track& operator=(const vtr_Track& trackA) override {
    operator=(static_cast<const ebs_Object&>(trackA));
    return *this;
  }
  // The settings; the state stays.
  virtual vtr_StdTrack& operator=(const vtr_StdTrack& trackA);

  const egp_SpatialGraph& graph() const override { return graphE; }
  float confidence() const override { return confidenceE; }
  float timestamp() const override { return float(timeStampE); }
  int32 trackId() const override { return trackIdE; }
  vde_TrackInfo trackInfo() const override;
  void quality(float qualityA) override { qualityE = qualityA; }
  // Also handed to the filter.
  void smoothness(float smoothnessA) override;
  void timestamp(float timeA) override { timeStampE = timeA; }
  void init(vde_Detector* detectorPtrA, const eim_Image& imageA,
            const egp_SpatialGraph& graphA, float confidenceA, double timeA,
            int32 idA) override;
  // As init, without starting the flow.
  void initDormant(vde_Detector* detectorPtrA, const eim_Image& imageA,
                   const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                   int32 idA) override;
  float process(const eim_Image& imageA, double timeA) override;
  void inject(const eim_Image& imageA, const egp_SpatialGraph& graphA, float confidenceA,
              double timeA) override;
  // Passed to the revisor, then the flow.
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  // The similarity threshold and revision interval the settings give.
  float threshold() const;
  float revisionInterval() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vtr_Revisor* revisor() const;
  // The flow; without one, signatureA names the operation that needs it.
  const vtr_Flow& flow(const char* signatureA) const;
  const vtr_Filter* filter() const;
  // init's steps 1 to 3.
  void start(vde_Detector* detectorPtrA, const egp_SpatialGraph& graphA, float confidenceA,
             double timeA, int32 idA, const char* signatureA);

  double timeStampE = -3.4028234663852886e38;
  vde_Detector* detectorPtrE = nullptr;
  egp_SpatialGraph graphE;
  float revisionConfidenceE = 0.0f;
  float confidenceE = 0.0f;
  int32 trackIdE = 0;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_STDTRACK_H_
