#include "Kernel/common/src/Tracker/StdTrack.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/Filter.h"
#include "Kernel/common/src/Tracker/Flow.h"
#include "Kernel/common/src/Tracker/GaborFlow.h"
#include "Kernel/common/src/Tracker/Revisor.h"
#include "Kernel/common/src/Tracker/RigidFilter.h"
#include "Kernel/common/src/Tracker/ScanRevisor.h"
#include "Kernel/common/src/Tracker/StdTracker.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vtr_testing::graphOf;

typedef std::vector<std::string> Log;

// A face graph, one close to it and one far from it.
egp_SpatialGraph base() { return graphOf({{0, 0, 0}, {40, 0, 0}, {20, 30, 0}, {20, 50, 0}}); }
egp_SpatialGraph near() { return graphOf({{0, 1, 0}, {40, 1, 0}, {20, 31, 0}, {21, 50, 0}}); }
egp_SpatialGraph far() { return graphOf({{90, 0, 0}, {10, 70, 0}, {60, 90, 0}, {0, 5, 0}}); }
egp_SpatialGraph nearFar() { return graphOf({{91, 0, 0}, {10, 71, 0}, {60, 91, 0}, {1, 5, 0}}); }

// Parts that record their calls in a shared log and answer as programmed.
class RecFlow : public vtr_Flow {
 public:
  Log* logE = nullptr;
  float confE = 1.0f;
  void init(const eim_Image&, const egp_SpatialGraph&) const override {
    logE->push_back("flow.init");
  }
  float process(const eim_Image&, egp_SpatialGraph&) const override {
    logE->push_back("flow");
    return confE;
  }
};

class RecRevisor : public vtr_Revisor {
 public:
  Log* logE = nullptr;
  float confE = 0.8f;
  egp_SpatialGraph resultE;
  vde_Detector* detectorE = nullptr;
  void detectorPtr(vde_Detector* detectorA) override { detectorE = detectorA; }
  float process(const eim_Image&, const egp_SpatialGraph&, egp_SpatialGraph& outA) const override {
    logE->push_back("revisor");
    outA = resultE;
    return confE;
  }
};

class RecFilter : public vtr_Filter {
 public:
  Log* logE = nullptr;
  egp_SpatialGraph resultE;
  void reset() const override { logE->push_back("filter.reset"); }
  float process(float confA, double, const egp_SpatialGraph&,
                egp_SpatialGraph& outA) const override {
    logE->push_back("filter");
    outA = resultE;
    return confA;
  }
  float predict(double, egp_SpatialGraph&) const override { return 0; }
};

// A track over recording parts (held without cloning), threshold 0.5,
// revision interval 1.
struct Rig {
  Log log;
  RecFlow flow;
  RecRevisor revisor;
  RecFilter filter;
  vtr_StdTrack track;
  e26_FakeDetector detector;
  eim_ByteImage image;

  Rig() {
    vtr_init();
    e26_init();
    flow.logE = revisor.logE = filter.logE = &log;
    track.revisorE.ptr(ebs_ObjectPtr(revisor));
    track.flowE.ptr(ebs_ObjectPtr(flow));
    track.filterE.ptr(ebs_ObjectPtr(filter));
    track.graphSimThrE = vtr_Range(0.5f, 0.5f);
    track.revisionIntervalE = vtr_Range(1.0f, 1.0f);
    image.size(8, 8);
  }
};

bool same(const egp_SpatialGraph& aA, const egp_SpatialGraph& bA) { return egp_sim(aA, bA) == 1.0f; }

TEST(StdTrackTest, DerivedThresholdAndInterval) {
  vtr_StdTrack track;
  track.graphSimThrE = vtr_Range(0.2f, 0.8f);
  track.revisionIntervalE = vtr_Range(0.5f, 3.0f);
  track.smoothness(0.0f);
  EXPECT_EQ(track.threshold(), 0.8f);
  track.smoothness(1.0f);
  EXPECT_FLOAT_EQ(track.threshold(), 0.2f);
  track.quality(1.0f);
  EXPECT_EQ(track.revisionInterval(), 0.5f);
  track.quality(0.0f);
  EXPECT_EQ(track.revisionInterval(), 3.0f);
}

TEST(StdTrackTest, FlowRevisionFilterInThatOrder) {
  ASSERT_GT(egp_sim(near(), base()), 0.5f);
  ASSERT_LT(egp_sim(far(), base()), 0.5f);
  Rig rig;
  rig.track.init(&rig.detector, rig.image, base(), 0.9f, 0.0, 4);
  EXPECT_EQ(rig.revisor.detectorE, &rig.detector);
  EXPECT_EQ(rig.log, (Log{"flow.init"}));
  EXPECT_EQ(rig.track.trackInfo().idE, 4);

  // Within the revision interval: flow and filter only; a smoothed graph
  // close to the graph is taken.
  rig.log.clear();
  rig.filter.resultE = near();
  rig.flow.confE = 0.5f;
  EXPECT_FLOAT_EQ(rig.track.process(rig.image, 0.5), 0.45f);
  EXPECT_EQ(rig.log, (Log{"flow", "filter"}));
  EXPECT_TRUE(same(rig.track.graph(), near()));

  // A revision far from the flowed graph replaces it (and restarts the
  // flow); a smoothed graph far from it is not taken (the filter resets).
  rig.log.clear();
  rig.revisor.resultE = far();
  rig.filter.resultE = base();
  EXPECT_FLOAT_EQ(rig.track.process(rig.image, 2.0), 0.8f);
  EXPECT_EQ(rig.log, (Log{"flow", "revisor", "flow.init", "filter", "filter.reset"}));
  EXPECT_TRUE(same(rig.track.graph(), far()));
  EXPECT_EQ(rig.track.timestamp(), 2.0f);

  // A revision close to the graph does not replace it.
  rig.log.clear();
  rig.revisor.resultE = nearFar();
  rig.filter.resultE = far();
  rig.track.process(rig.image, 4.0);
  EXPECT_EQ(rig.log, (Log{"flow", "revisor", "filter"}));
  EXPECT_TRUE(same(rig.track.graph(), far()));

  // The flow losing the face means an immediate revision; a revision that
  // finds nothing leaves the track lost and resets the filter.
  rig.log.clear();
  rig.flow.confE = 0.0f;
  rig.revisor.confE = 0.0f;
  EXPECT_EQ(rig.track.process(rig.image, 4.1), 0.0f);
  EXPECT_EQ(rig.log, (Log{"flow", "revisor", "filter.reset"}));
}

TEST(StdTrackTest, DormantLostAndInjected) {
  Rig rig;
  // A dormant track never starts the flow; the first revision that finds
  // the face starts it, even when it keeps the graph.
  rig.track.initDormant(&rig.detector, rig.image, base(), 0.0f, 0.0, 1);
  EXPECT_EQ(rig.log, Log());
  rig.revisor.confE = 0.0f;
  rig.track.process(rig.image, 0.5);  // interval not passed
  EXPECT_EQ(rig.log, (Log{"filter.reset"}));
  rig.track.process(rig.image, 2.0);
  EXPECT_EQ(rig.log, (Log{"filter.reset", "revisor", "filter.reset"}));
  rig.log.clear();
  rig.revisor.confE = 0.7f;
  rig.revisor.resultE = near();
  rig.filter.resultE = near();
  EXPECT_EQ(rig.track.process(rig.image, 4.0), 0.7f);
  EXPECT_EQ(rig.log, (Log{"revisor", "flow.init", "filter"}));
  EXPECT_TRUE(same(rig.track.graph(), near()));  // smoothed, not revised

  // Confidence exactly 0: processed as lost (no flow), yet an injected
  // detection close to the graph changes nothing.
  Rig lost;
  lost.track.init(&lost.detector, lost.image, base(), 0.0f, 0.0, 2);
  lost.log.clear();
  lost.revisor.confE = 0.0f;
  lost.track.process(lost.image, 0.5);
  EXPECT_EQ(lost.log, (Log{"filter.reset"}));
  lost.track.inject(lost.image, near(), 0.9f, 0.6);
  EXPECT_EQ(lost.track.confidence(), 0.0f);
  lost.track.inject(lost.image, far(), 0.9f, 0.7);
  EXPECT_EQ(lost.track.confidence(), 0.9f);
  EXPECT_TRUE(same(lost.track.graph(), far()));
  EXPECT_EQ(lost.log, (Log{"filter.reset", "flow.init", "filter.reset"}));
}

TEST(StdTrackTest, RefusalsNameTheOperation) {
  Rig rig;
  EXPECT_EQ(errorText([&] { rig.track.process(rig.image, 0); }),
            "ert_Error float vtr_StdTrack::process( const eim_Image& imageA, double timeA ):\nno "
            "detector pointer set");
  vtr_StdTrack bare;
  EXPECT_EQ(errorText([&] { bare.initDormant(nullptr, rig.image, base(), 1, 0, 1); }),
            "ert_Error void vtr_StdTrack::initDormant( vde_Detector* detectorPtrA, const "
            "eim_Image& imageA, const egp_SpatialGraph& graphA, float confidenceA, double timeA, "
            "int32 idA ):\nno revisor\n");
  rig.track.flowE.free();
  EXPECT_NE(errorText([&] { rig.track.init(&rig.detector, rig.image, base(), 1, 0, 1); })
                .find("init( vde_Detector* detectorPtrA"),
            std::string::npos);
  EXPECT_EQ(rig.track.trackId(), 0);  // nothing changed
}

TEST(StdTrackTest, CopiesAndStoredForm) {
  vtr_init();
  vtr_StdTrack track;
  track.revisorE = vtr_ScanRevisor();
  track.flowE = vtr_GaborFlow();
  track.filterE = vtr_RigidFilter();
  track.graphSimThrE = vtr_Range(0.3f, 0.6f);
  track.revisionIntervalE = vtr_Range(1, 2);
  track.qualityE = 0.25f;
  track.smoothness(0.75f);  // handed to the filter, as reading does
  track.timestamp(5.0f);
  const vtr_StdTrack copy(track);
  EXPECT_FALSE(copy.revisorE.empty() || copy.flowE.empty() || copy.filterE.empty());
  EXPECT_EQ(copy.graphSimThrE.maxE, 0.6f);
  EXPECT_EQ(copy.qualityE, 0.25f);
  EXPECT_NE(copy.timestamp(), 5.0f);  // the state stays behind
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_StdTrack back = roundTrip(track, kind);
    EXPECT_EQ(back.revisionIntervalE.minE, 1.0f);
    EXPECT_EQ(back.smoothnessE, 0.75f);
    EXPECT_EQ(text(back, kind), text(track, kind));
  }
  EXPECT_EQ(text(track).substr(0, 34), "vtr_StdTrack 1.01\nrevisor =       ");
  // Binary data of 1.00 carries a second version header.
  std::string binary = text(track, esm_IO_BINARY);
  const std::string header = text(vtr_StdTrack(), esm_IO_BINARY).substr(0, binary.find(text(track.revisorE, esm_IO_BINARY)));
  std::string v100 = header;
  const size_t at = v100.size() - 4;
  v100[at] = 100;
  v100 += v100.substr(at) + binary.substr(header.size());
  const vtr_StdTrack old = kernel_testing::readText<vtr_StdTrack>(v100, esm_IO_BINARY);
  EXPECT_EQ(old.qualityE, 0.25f);
}

// The standard tracker over the fake detector (graphs of one node at the
// best detection's corner, confidence its activity).
struct TrackerRig {
  vtr_StdTracker tracker;
  e26_FakeDetector* detector = nullptr;
  eim_ByteImage image;
  vde_TrackInfoArr out;

  TrackerRig() {
    vtr_init();
    e26_init();
    e26_FakeDetector d;
    d.with(3, 4, 0.6f).with(5, 6, 0.9f).with(7, 8, 0.9f);
    tracker.detectorE = d;
    detector = dynamic_cast<e26_FakeDetector*>(tracker.detectorE.get());
    image.size(16, 16);
  }
  int32 frame(double timeA) { return tracker.process(image, timeA, out); }
};

TEST(StdTrackerTest, FramesAndTime) {
  TrackerRig rig;
  rig.tracker.frameRateE = 25;
  rig.tracker.detectionIntervalE = vtr_Range(10, 10);
  rig.tracker.revisionIntervalE = vtr_Range(10, 10);
  rig.tracker.setRollRange(-30, 60);
  EXPECT_EQ(rig.tracker.rollRangeE.maxE, 30.0f);
  rig.tracker.setScaleRange(20, 200);
  EXPECT_EQ(rig.tracker.scaleRangeE.maxE, 200.0f);
  EXPECT_EQ(rig.frame(-1), 1);  // the first frame detects
  EXPECT_EQ(rig.detector->processCountE, 1);
  EXPECT_EQ(rig.detector->lastSetterE, "sensitivity");
  EXPECT_NEAR(rig.tracker.time(), 0.04, 1e-12);
  EXPECT_EQ(rig.out[0].idE, 0);
  EXPECT_EQ(rig.out[0].confE, 0.9f);  // the first of the two best
  EXPECT_EQ(rig.out[0].graphE.position(0).xE, 5.0f);
  // Tracked without a flow: revised every frame; no revisor loses the face,
  // which the same frame detects again.
  EXPECT_EQ(rig.frame(-1), 1);
  EXPECT_NEAR(rig.tracker.time(), 0.08, 1e-12);
  EXPECT_EQ(rig.detector->processCountE, 2);
  // A time that goes backwards resets first; a later one is taken.
  EXPECT_EQ(rig.frame(5.0), 1);
  EXPECT_EQ(rig.tracker.time(), 5.0);
  EXPECT_EQ(rig.frame(1.0), 1);
  EXPECT_EQ(rig.tracker.time(), 1.0);
  EXPECT_EQ(rig.detector->processCountE, 4);

  // A list whose first record is negative counts as no detection.
  TrackerRig none;
  none.detector->detectionsE[0].actE = -1.0f;
  EXPECT_EQ(none.frame(0.5), 0);
  EXPECT_EQ(none.tracker.confidence(), 0.0);
  EXPECT_EQ(none.out.size(), 0);
  vtr_StdTracker empty;
  EXPECT_EQ(empty.process(none.image, 0, none.out), 0);
  empty.detectorE = vtr_Range();
  EXPECT_EQ(errorText([&] { empty.process(none.image, 0, none.out); }),
            "ert_Error int32 vtr_StdTracker::process( const eim_Image& imageA, double "
            "timeStampA, vde_TrackInfoArr& infoArrA ) const:\nwrong detector (vtr_Range) attached");
}

TEST(StdTrackerTest, SettersAndStoredForm) {
  vtr_init();
  vtr_StdTracker tracker;
  EXPECT_EQ(errorText([&] { tracker.setQuality(1.5f); }),
            "ert_Error bool vtr_StdTracker::setQuality( float qualityA ):\nquality out of range "
            "(allowed range is 0.0 ... 1.0)");
  EXPECT_EQ(tracker.qualityE, 1.0f);
  EXPECT_NE(errorText([&] { tracker.setSmoothness(-0.1f); }), "no error");
  EXPECT_FALSE(tracker.setSmoothness(0.5f));
  EXPECT_EQ(tracker.smoothnessE, 0.5f);
  tracker.filterE = vtr_RigidFilter();
  EXPECT_TRUE(tracker.setSmoothness(0.25f));
  tracker.setRegion(ets_IntRect(1, 2, 30, 40));
  tracker.frameRateE = 12.5f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_StdTracker back = roundTrip(tracker, kind);
    EXPECT_EQ(back.frameRateE, 12.5f);
    EXPECT_EQ(back.smoothnessE, 0.25f);
    EXPECT_EQ(text(back, kind), text(tracker, kind));
  }
  // Text without the region line keeps the region.
  std::string stored = text(tracker);
  const size_t from = stored.find("region =");
  stored.erase(from, stored.find("scale range =") - from);
  vtr_StdTracker target;
  target.setRegion(ets_IntRect(5, 5, 9, 9));
  kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
  target.read(in);
  EXPECT_EQ(text(target.regionE), text(ets_IntRect(5, 5, 9, 9)));
  EXPECT_EQ(target.frameRateE, 12.5f);
}

}  // namespace
