#include "Kernel/common/src/Tracker/FastTracker.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/Functions.h"
#include "Kernel/common/src/Tracker/MultiTracker.h"
#include "Kernel/common/src/Tracker/testing/FakeParts.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;
using vtr_testing::graphOf;

// A face graph of four nodes (the eyes, ids 0 and 1, 20 apart) at (x, y),
// its second node moved by dA (so that its similarity to the unmoved one
// falls as dA grows).
egp_SpatialGraph face(float xA, float yA, float dA = 0) {
  e16_init();  // graphs need the registered node classes
  return graphOf({{xA, yA, 0}, {xA + 20 + dA, yA, 0}, {xA + 10, yA + 15, 0}, {xA + 10, yA + 25, 0}});
}

// A standard track over scripted parts: the flow keeps the face, the
// revisor finds nothing, revisions every 100 time units.
vtr_StdTrack prototype() {
  vtr_StdTrack track;
  track.revisorE = e16_ScriptRevisor();
  track.flowE = e16_ScriptFlow();
  track.revisionIntervalE = vtr_Range(100, 100);
  track.graphSimThrE = vtr_Range(0.99f, 0.99f);
  return track;
}

struct Fast {
  vtr_FastTracker tracker;
  eim_ByteImage image;
  vde_TrackInfoArr out;

  explicit Fast(const e16_ScriptDetector& detectorA = e16_ScriptDetector()) {
    e16_init();
    tracker.detectorE = detectorA;
    tracker.trackE = prototype();
    tracker.identityGraphSimThrE = 1.0f;  // no merging unless a test asks
    tracker.matchGraphSimThrE = 0.5f;
    tracker.setScaleRange(10, 100);
    image.size(64, 64);
    e16_log().clear();
  }
  e16_ScriptDetector& detector() {
    return dynamic_cast<e16_ScriptDetector&>(*tracker.detectorE.get());
  }
  int32 frame(double timeA) { return tracker.process(image, timeA, out); }
  // Intervals of the three interval kinds (full, fixed, adapt).
  void intervals(float fullA, float fixedA, float adaptA) {
    tracker.detectionIntervalFullE = vtr_Range(fullA, fullA);
    tracker.detectionIntervalFixedE = vtr_Range(fixedA, fixedA);
    tracker.detectionIntervalAdaptE = vtr_Range(adaptA, adaptA);
    tracker.setQuality(1.0f);
  }
};

TEST(FastTrackerTest, DetectionKindsAndClocks) {
  // Adapt, fixed and full all due: full runs and every clock restarts.
  Fast all;
  all.frame(2.0);
  EXPECT_EQ(all.detector().processCountE, 1);
  EXPECT_EQ(all.detector().scaleMinsE.back(), 10.0f);  // full: the scale minimum
  for (int32 k = 0; k < 5; ++k) EXPECT_EQ(all.tracker.lastDetectionTime(k), 2.0) << k;

  // Intervals disabled, no tracks, idle interval 1, frames 0.5 apart.
  Fast idle;
  idle.intervals(-1, -1, -1);
  idle.tracker.minIdleIntervalE = 1.0f;
  std::vector<double> runs;
  for (int32 i = 0; i <= 6; ++i) {
    const int32 before = idle.detector().processCountE;
    idle.frame(0.5 * i);
    if (idle.detector().processCountE > before) runs.push_back(0.5 * i);
  }
  EXPECT_EQ(runs, (std::vector<double>{0, 1.5, 3}));

  // Least eye distances: fixed bounded by the image size.
  Fast sizes;
  sizes.tracker.maxImageSideE = 32;
  sizes.tracker.adaptRangeRatioE = 10;
  EXPECT_EQ(sizes.tracker.computeMinEyeDistance(sizes.image, vtr_DETECTION_FIXED), 20.0f);
  EXPECT_EQ(sizes.tracker.computeMinEyeDistance(sizes.image, vtr_DETECTION_FULL), 10.0f);
}

TEST(FastTrackerTest, MatchingBirthsAndDormantStarts) {
  // Two candidates similar to one track: the more similar is injected, the
  // other starts a track.
  e16_ScriptDetector one;
  one.with(0.9f, face(10, 10));
  Fast fast(one);
  fast.frame(0);
  ASSERT_EQ(fast.tracker.tracks(), 1);
  EXPECT_EQ(fast.tracker.track(0).trackId(), 0);
  fast.detector().actsE = {0.8f, 0.7f};
  fast.detector().graphsE = {face(10, 10, 1), face(10, 10, 3)};
  const float closer = egp_sim(face(10, 10, 1), face(10, 10));
  const float farther = egp_sim(face(10, 10, 3), face(10, 10));
  ASSERT_GT(closer, farther);
  ASSERT_GT(farther, 0.5f);
  fast.frame(1);
  ASSERT_EQ(fast.tracker.tracks(), 2);
  EXPECT_EQ(fast.tracker.track(0).trackId(), 0);
  EXPECT_EQ(fast.tracker.track(0).confidence(), 0.8f);  // injected
  EXPECT_EQ(fast.tracker.track(1).trackId(), 1);
  EXPECT_EQ(fast.tracker.track(1).confidence(), 0.7f);
  EXPECT_EQ(fast.out.size(), 2);

  // Confidences 0.9, 0, 0.6: only the first can match; the other two start
  // dormant (the positive one too: its flow never started).
  e16_ScriptDetector three;
  three.with(0.9f, face(10, 10)).with(0.8f, face(40, 10)).with(0.7f, face(10, 40));
  three.confsE = {0.9f, 0.0f, 0.6f};
  Fast mixed(three);
  mixed.tracker.maxDormantLifetimeE = 10;
  mixed.frame(0);
  ASSERT_EQ(mixed.tracker.tracks(), 3);
  EXPECT_EQ(mixed.tracker.activeTracks(), 1);
  EXPECT_EQ(mixed.tracker.dormantTracks(), 2);
  for (int32 i = 1; i < 3; ++i) EXPECT_EQ(mixed.tracker.track(i).confidence(), 0.0f);
  int32 flowInits = 0;
  for (const std::string& call : e16_log()) flowInits += call == "flow.init" ? 1 : 0;
  EXPECT_EQ(flowInits, 1);
  EXPECT_EQ(mixed.out.size(), 1);

  // The id counter wraps to 0 without overflowing.
  Fast wrap(one);
  wrap.tracker.nextTrackId(2147483647);
  wrap.frame(0);
  EXPECT_EQ(wrap.tracker.track(0).trackId(), 2147483647);
  EXPECT_EQ(wrap.tracker.nextTrackId(), 0);
}

TEST(FastTrackerTest, LifetimeCapAndMerge) {
  // A dormant track whose age equals the lifetime is dropped.
  e16_ScriptDetector dormant;
  dormant.with(0.0f, face(10, 10));
  Fast lifetime(dormant);
  lifetime.intervals(-1, -1, -1);
  lifetime.tracker.maxDormantLifetimeE = 2.0f;
  lifetime.tracker.maxDormantRegionsE = 0;  // no dormant searches
  lifetime.frame(0);
  ASSERT_EQ(lifetime.tracker.tracks(), 1);
  lifetime.detector().actsE.clear();
  lifetime.detector().graphsE.clear();
  lifetime.frame(1.5);
  EXPECT_EQ(lifetime.tracker.tracks(), 1);
  lifetime.frame(2.0);
  EXPECT_EQ(lifetime.tracker.tracks(), 0);

  // maxTracks 2 with three active tracks: the two best, no dormant ones.
  e16_ScriptDetector three;
  three.with(0.5f, face(0, 0)).with(0.9f, face(30, 0)).with(0.7f, face(0, 30));
  Fast cap(three);
  cap.frame(0);
  ASSERT_EQ(cap.tracker.tracks(), 3);
  cap.tracker.setMaxTracks(2.4f);
  cap.intervals(-1, -1, -1);
  EXPECT_EQ(cap.frame(1), 2);
  EXPECT_EQ(cap.out[0].confE, 0.9f);
  EXPECT_EQ(cap.out[1].confE, 0.7f);
  EXPECT_EQ(cap.tracker.dormantTracks(), 0);

  // Two tracks on one face merge into the first.
  e16_ScriptDetector twins;
  twins.with(0.9f, face(0, 0)).with(0.8f, face(0, 0, 0.5f));
  Fast merge(twins);
  merge.tracker.identityGraphSimThrE = 0.5f;
  merge.frame(0);
  EXPECT_EQ(merge.tracker.tracks(), 1);
  EXPECT_EQ(merge.tracker.track(0).confidence(), 0.9f);
}

TEST(FastTrackerTest, FailuresAndStoredForm) {
  e16_ScriptDetector one;
  one.with(0.9f, face(10, 10));
  Fast fast(one);
  fast.tracker.trackE.free();
  EXPECT_NE(errorText([&] { fast.frame(0); }).find("no track prototype"), std::string::npos);
  fast.tracker.detectorE = vtr_Range();
  EXPECT_NE(errorText([&] { fast.frame(1); }).find("wrong detector (vtr_Range) attached"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { fast.tracker.setQuality(1.5f); }),
            "ert_Error bool vtr_FastTracker::setQuality( float qualityA ):\nquality out of range "
            "(allowed range is 0.0 ... 1.0)");

  vtr_FastTracker tracker;
  tracker.maxTracksE = 7;
  tracker.dormantRegionScaleE = 5;
  tracker.trackE = prototype();
  tracker.setSmoothness(0);  // the prototype takes them, as reading does
  tracker.setQuality(1);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_FastTracker back = kernel_testing::roundTrip(tracker, kind);
    EXPECT_EQ(back.maxTracksE, 7);
    EXPECT_EQ(back.dormantRegionScaleE, 5.0f);
    EXPECT_EQ(text(back, kind), text(tracker, kind));
  }
  // 1.00 without "max tracks" keeps the field; a smoothness out of range
  // throws once the fields are stored.
  std::string stored = text(tracker);
  stored.replace(stored.find("1.01"), 4, "1.00");
  stored.erase(stored.find("max tracks ="), stored.find("frame rate =") - stored.find("max tracks ="));
  vtr_FastTracker target;
  target.maxTracksE = 3;
  kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
  target.read(in);
  EXPECT_EQ(target.maxTracksE, 3);
  EXPECT_EQ(target.dormantRegionScaleE, 5.0f);
  std::string bad = text(tracker);
  bad.replace(bad.find("smoothness =                  0"), 31, "smoothness =                  2");
  vtr_FastTracker failed;
  kernel_testing::ByteInStream badIn(bad, esm_IO_ASCII);
  EXPECT_NE(errorText([&] { failed.read(badIn); }).find("smoothness out of range"),
            std::string::npos);
  EXPECT_EQ(failed.dormantRegionScaleE, 5.0f);
}

struct Multi {
  vtr_MultiTracker tracker;
  eim_ByteImage image;
  vde_TrackInfoArr out;

  explicit Multi(const e16_ScriptDetector& detectorA) {
    e16_init();
    tracker.detectorE = detectorA;
    tracker.trackE = prototype();
    tracker.matchGraphSimThrE = 0.5f;
    tracker.identityGraphSimThrE = 1.0f;
    tracker.detectionIntervalE = vtr_Range(100, 100);
    image.size(64, 64);
    e16_log().clear();
  }
  e16_ScriptDetector& detector() {
    return dynamic_cast<e16_ScriptDetector&>(*tracker.detectorE.get());
  }
  int32 frame(double timeA) { return tracker.process(image, timeA, out); }
};

TEST(MultiTrackerTest, RawDetectionsWithoutTracks) {
  // No track, a first record with negative activity: that list with id -1.
  e16_ScriptDetector negative;
  negative.with(-0.5f, face(0, 0)).with(0.9f, face(30, 30));
  Multi raw(negative);
  EXPECT_EQ(raw.frame(0), 2);
  EXPECT_EQ(raw.tracker.tracks(), 0);
  EXPECT_EQ(raw.out[0].idE, -1);
  EXPECT_EQ(raw.out[1].confE, 0.9f);
}

TEST(MultiTrackerTest, UnmatchedTracksAndBlindRegions) {
  // An unseen, unmatched active track stays with blind regions and is
  // dropped without them.
  for (bool blind : {true, false}) {
    SCOPED_TRACE(blind);
    e16_ScriptDetector seen;
    seen.with(0.9f, face(0, 0));
    seen.blindE = blind;
    Multi multi(seen);
    multi.tracker.blindRegionE = vde_BoxParam();
    multi.frame(0);
    ASSERT_EQ(multi.tracker.tracks(), 1);
    multi.detector().actsE = {0.8f};
    multi.detector().graphsE = {face(40, 40, 30)};  // another shape: no match
    ASSERT_LT(egp_sim(face(40, 40, 30), face(0, 0)), 0.5f);
    multi.tracker.detectionIntervalE = vtr_Range(0, 0);
    multi.frame(1);
    EXPECT_EQ(multi.tracker.tracks(), blind ? 2 : 1);
    EXPECT_EQ(multi.tracker.track(0).trackId(), blind ? 0 : 1);
    if (blind) EXPECT_GT(multi.detector().blindRegionsE, 0);
  }
}

TEST(MultiTrackerTest, UntimedFramesRunTheTracksOnTheTrackersClock) {
  // Untimed frames run the tracks on the tracker's clock: a revision
  // interval of 0.05 at 25 frames per unit revises every second frame.
  e16_ScriptDetector one;
  one.with(0.9f, face(0, 0));
  Multi clock(one);
  vtr_StdTrack proto = prototype();
  proto.revisionIntervalE = vtr_Range(0.05f, 0.05f);
  clock.tracker.trackE = proto;
  clock.tracker.frameRateE = 25;
  clock.frame(-1);
  e16_log().clear();
  for (int32 i = 0; i < 4; ++i) clock.frame(-1);
  EXPECT_NEAR(clock.tracker.time(), 0.2, 1e-9);
  int32 revisions = 0;
  for (const std::string& call : e16_log()) revisions += call == "revisor" ? 1 : 0;
  EXPECT_EQ(revisions, 2);
}

TEST(MultiTrackerTest, StoredForm) {
  e16_init();
  vtr_MultiTracker tracker;
  tracker.trackE = prototype();
  tracker.qualityE = 0.25f;
  tracker.smoothnessE = 0.5f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtr_MultiTracker back = kernel_testing::roundTrip(tracker, kind);
    EXPECT_EQ(back.qualityE, 0.25f);
    // Reading hands quality and smoothness to the prototype.
    EXPECT_EQ(dynamic_cast<const vtr_StdTrack&>(*back.trackE.get()).qualityE, 0.25f);
  }
  EXPECT_EQ(errorText([&] { tracker.setSmoothness(-1); }),
            "ert_Error bool vtr_MultiTracker::setSmoothness( float smoothnessA ):\nsmoothness "
            "out of range (allowed range is 0.0 ... 1.0)");
}

// A shared object reaches the prototype and every track born after it, not
// after it is cleared.
TEST(FastTrackerTest, SharedObjectsReachLaterBirths) {
  e16_ScriptDetector one;
  one.with(0.9f, face(10, 10));
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    Fast f(one);
    Multi m(one);
    vde_Tracker& tracker = fast ? static_cast<vde_Tracker&>(f.tracker) : m.tracker;
    const vtr_Range shared;
    tracker.registerShared(shared);
    EXPECT_EQ(e16_log(), (std::vector<std::string>{"shared"}));  // the prototype's flow
    e16_log().clear();
    if (fast) {
      f.frame(0);
    } else {
      m.frame(0);
    }
    int32 told = 0;
    for (const std::string& call : e16_log()) told += call == "shared" ? 1 : 0;
    EXPECT_EQ(told, 1);  // the new track
    tracker.clearShared(shared);
    e16_log().clear();
    // A second face of another shape starts a track untold.
    (fast ? f.detector() : m.detector()).with(0.8f, face(40, 40, 30));
    m.tracker.detectionIntervalE = vtr_Range(0, 0);
    const int32 before = fast ? f.tracker.tracks() : m.tracker.tracks();
    if (fast) {
      f.frame(1);
    } else {
      m.frame(1);
    }
    EXPECT_EQ(fast ? f.tracker.tracks() : m.tracker.tracks(), before + 1);
    for (const std::string& call : e16_log()) EXPECT_NE(call, "shared");
  }
}

TEST(MatchGraphsTest, MostSimilarPairFirst) {
  const egp_SpatialGraph a = face(0, 0), b = face(0, 0, 2), c = face(50, 50);
  ebs_IntArr detToTrack, trackToDet;
  // Candidates b and a against tracks a and b: a-a and b-b pair up.
  vtr_matchGraphs({&b, &a}, {&a, &b}, 0.5f, detToTrack, trackToDet);
  EXPECT_EQ(kernel_testing::values(detToTrack), (std::vector<int32>{1, 0}));
  EXPECT_EQ(kernel_testing::values(trackToDet), (std::vector<int32>{1, 0}));
  vtr_matchGraphs({&c}, {&a}, 0.5f, detToTrack, trackToDet);
  EXPECT_EQ(kernel_testing::values(detToTrack), (std::vector<int32>{-1}));
}

}  // namespace
