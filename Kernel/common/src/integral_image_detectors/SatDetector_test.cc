/*
 * Checks the SAT and pyramid detectors, and the pose features they scan with, on small synthetic
 * images whose results can be worked out by hand. The helpers build a two-node graph, wrap a
 * feature into a pyramid feature and that into a pose feature, and draw a vertical edge on flat
 * grey. A typical case sets public fields on a detector, scans an image and compares the records
 * in the fixture's shared output array with the drawn position, scale or pan. A scan runs init
 * when needed, so a feature replaced after that is brought in by assigning a fresh copy.
 * Stored-form cases edit written text to imitate older layouts, and failures are compared by their
 * message, so rewording one breaks them.
 */
#include "Kernel/common/src/integral_image_detectors/SatDetector.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Nodes with ids 0 and 1, distanceA apart in x.
egp_SpatialGraph refGraph(float distanceA) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, i);
    // The x offset of 1 keeps node 0 off the origin, so that mirroring visibly moves it; the
    // distance between the nodes stays distanceA.
    graph.position(i, ets_Float3DVec(i * distanceA + 1.0f, 2, 0));
  }
  return graph;
}

// One main feature at pose (0, panA, 0) with a graph.
vpf_PyramidSatFeature pyramid(const vpf_Feature& mainA, float panA) {
  vpf_PyramidSatFeature out;
  out.mainFeatureRefE = mainA;
  out.mainPoseListE.size(1, false);
  out.mainPoseListE[0] = ets_Float3DVec(0, panA, 0);
  // This graph belongs to the main feature and has distance 4, unlike the 20 of the pose feature's
  // own graph, so a mix-up of the two would show in the scales.
  out.mainGraphListE.add(refGraph(4));
  return out;
}

vpf_PoseFeature pose(const vpf_Feature& mainA, float panA) {
  vpf_PoseFeature out;
  out.pyramidFeatureListE.add(pyramid(mainA, panA));
  // Distance 20 is the divisor behind the channel scales expected below: a face distance of 40
  // gives scale 2.
  out.refGraphE = refGraph(20);
  return out;
}

eim_ByteImage flat(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image;
  image.size(wA, hA);
  image.init(valueA);
  return image;
}

// Grey 128 is also the scanner's border: flat images have flat windows only.

// An 8 x 8 vertical edge with its upper-left corner at (xA, yA).
void drawEdge(eim_ByteImage& imageA, int32 xA, int32 yA, uint8 leftA,
              uint8 rightA) {
  for (int32 y = yA; y < yA + 8; ++y) {
    for (int32 x = xA; x < xA + 8; ++x) {
      // Pixels are stored row by row. Columns xA to xA + 3 get leftA and the next four rightA;
      // nothing is clipped, so the whole 8 x 8 square must lie inside the image.
      imageA.arrPtrE[y * imageA.widthE + x] = x < xA + 4 ? leftA : rightA;
    }
  }
}

class SatDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { e27_init(); }

  // An edge detector at scale 1 only.
  static vpf_SatDetector edgeDetector() {
    vpf_SatDetector detector;
    detector.featureE = e27_EdgeFeature(8, 8, 1.5f);
    // With the default minimum of 1, a maximum of 1 leaves a single scale, so positions and hit
    // counts do not depend on the scale step.
    detector.maxDefScaleE = 1.0f;
    return detector;
  }

  // Scans replace the contents, so a result needed after the next scan has to be copied first.
  vde_DetInfoArr out;
};

TEST_F(SatDetectorTest, PoseFeatureCoversTheRollIntervalByQuarterTurns) {
  // The scores are shared by all e27_TurnFeature objects and outlive a test, so an entry set
  // elsewhere would otherwise leak into this one.
  e27_TurnFeature::scores().clear();
  vpf_SatScanner scanner;
  scanner.patchWidthE = scanner.patchHeightE = 2;
  eim_ByteImage image = flat(12, 12, 0);
  // The cast wraps at 256 (i = 7 gives 259, stored as 3), which fills the image with varied greys
  // instead of flat windows.
  for (int32 i = 0; i < 144; ++i) image.arrPtrE[i] = uint8(i * 37);
  scanner.assign(image, ets_IntRect());
  vde_DetInfo best;

  vpf_PoseFeature single;
  single.pyramidFeatureListE.add(pyramid(e27_TurnFeature(0), 0));
  single.scan(scanner, -180, 360, 0.25f, 0, out, best);
  const ebs_ObjectArr& active = single.activeFeatures();
  // One trained entry leaves quarter turns as the step, so 360 degrees need four entries; +180 is
  // not added because it is the same roll as -180.
  ASSERT_EQ(active.size(), 4);
  const float rolls[] = {-180, -90, 0, 90};
  // The turn count is the roll in quarter turns, modulo 4: -180 is -2 and becomes 2, -90 is -1 and
  // becomes 3.
  const int32 turns[] = {2, 3, 0, 1};
  for (int32 i = 0; i < 4; ++i) {
    const auto& entry = static_cast<const vpf_PyramidSatFeature&>(active.object(i));
    EXPECT_EQ(entry.roll(), rolls[i]);
    EXPECT_EQ(static_cast<const e27_TurnFeature&>(entry.mainArr().object(0)).turnsE,
              turns[i]);
  }
  // Unturned entries share the trained feature; the same interval again
  // keeps the active array.
  EXPECT_EQ(&active.object(2), &single.pyramidFeatureListE.object(0));
  // Comparing addresses shows that the turned feature was kept; a rebuilt array would hold a newly
  // made object.
  const ebs_Object* turned = &active.object(0);
  single.scan(scanner, -180, 360, 0.25f, 0, out, best);
  EXPECT_EQ(&single.activeFeatures().object(0), turned);
  // An interval of width 0 still needs one entry, the one at roll 0.
  single.scan(scanner, 0, 0, 0.25f, 0, out, best);
  EXPECT_EQ(single.activeFeatures().size(), 1);

  // n = 3 over [-40, 40]: -30 is entry 2 (trained at 60) turned left.
  vpf_PoseFeature three;
  for (int32 i = 0; i < 3; ++i) {
    three.pyramidFeatureListE.add(pyramid(e27_TurnFeature(i), 0));
  }
  // Three entries divide a quarter turn into steps of 30 degrees, trained at 0, 30 and 60. Within
  // [-40, 40] lie -30, 0 and 30, while -60 and 60 fall outside, hence three active entries.
  three.scan(scanner, -40, 80, 0.25f, 0, out, best);
  ASSERT_EQ(three.activeFeatures().size(), 3);
  const auto& first =
      static_cast<const vpf_PyramidSatFeature&>(three.activeFeatures().object(0));
  EXPECT_EQ(first.roll(), -30.0f);
  const auto& main = static_cast<const e27_TurnFeature&>(first.mainArr().object(0));
  EXPECT_EQ(main.idE, 2);
  EXPECT_EQ(main.turnsE, 3);

  vpf_PoseFeature empty;
  EXPECT_FALSE(empty.supportsRoll());
  // The message names init, not scan: scanning initialises the feature first, and that is where
  // the empty list is refused.
  EXPECT_EQ(errorText([&] { empty.scan(scanner, 0, 0, 0.25f, 0, out, best); }),
            "ert_Error void vpf_PoseFeature::init() const\n:empty "
            "pyramidFeatureList\n");
}

TEST_F(SatDetectorTest, PoseMirrorSwapsReferenceIdsAndGraph) {
  vpf_PoseFeature feature = pose(e27_EdgeFeature(8, 8, 0), 30);
  // Id 1 with a second id of 45 is the case in which mirroring also exchanges the reference ids,
  // so 1 must come back as 0.
  feature.refId1E = 1;
  feature.refId2E = 45;
  feature.mirrorXFlagE = true;
  // Mirroring clears the flag as well; a mirrored feature that kept it would ask to be mirrored
  // again.
  feature.mirrorX();
  EXPECT_EQ(feature.refId1E, 0);
  EXPECT_FALSE(feature.mirrorXFlagE);
  // Node 0 at x 1 becomes node 1 at x 8 - 1.
  EXPECT_EQ(feature.refGraphE.id(0), 1);
  EXPECT_EQ(feature.refGraphE.position(0).xE, 7.0f);
  const auto& mirrored =
      static_cast<const vpf_PyramidSatFeature&>(feature.pyramidFeatureListE.object(0));
  EXPECT_EQ(mirrored.mainPoseListE[0].yE, -30.0f);
  vpf_PoseFeature plain = pose(e27_EdgeFeature(8, 8, 0), 0);
  plain.mirrorX();
  EXPECT_EQ(plain.refId1E, 0);  // ids kept unless ref id 2 is 45
  EXPECT_EQ(plain.refId2E, 1);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    feature.hitLimitE = 5;
    feature.refDistanceScaleFactorE = 0.5f;
    const vpf_PoseFeature back = kernel_testing::roundTrip(feature, kind);
    EXPECT_EQ(back.hitLimitE, 5);
    EXPECT_EQ(back.refDistanceScaleFactorE, 0.5f);
    EXPECT_EQ(back.refGraphE.numberOfNodes(), 2);
    EXPECT_EQ(back.pyramidFeatureListE.size(), 1);
  }
  std::string older = kernel_testing::text(feature);
  older.replace(older.find("1.02"), 4, "1.01");
  // The cut runs to the end of the text and so takes the distance factor with it. The reader must
  // then leave the preset 3.0 alone, while the hit limit, which stands before the cut, is still
  // read as 5.
  older.erase(older.find("mirror X flag"));
  vpf_PoseFeature kept;
  kept.refDistanceScaleFactorE = 3.0f;
  kernel_testing::ByteInStream in(older, esm_IO_ASCII);
  kept.read(in);
  EXPECT_EQ(kept.refDistanceScaleFactorE, 3.0f);
  EXPECT_EQ(kept.hitLimitE, 5);
}

TEST_F(SatDetectorTest, FlatImagesRegionsAndChannels) {
  const vpf_SatDetector detector = edgeDetector();
  // A scan without hits still returns one record, so callers can read out[0]. Its activity is -1
  // here, which gives the confidence logit(0.01 * -1), about -0.005.
  ASSERT_EQ(detector.process(flat(100, 100, 128), ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].actE, float(vpf_logit(-0.01)));
  EXPECT_NEAR(out[0].actE, -0.005f, 1e-4f);

  eim_ByteImage image = flat(100, 100, 128);
  drawEdge(image, 40, 50, 200, 50);
  drawEdge(image, 2, 3, 200, 50);  // outside the region below
  ASSERT_GE(detector.process(image, ets_IntRect(), out), 2);
  // The region reaches past the 100 x 100 image and is cut to x 10 to 100, which is 90 wide. It
  // starts right of and below the edge at (2, 3), so only the edge at (40, 50) can be found.
  const ets_IntRect region(10, 20, 110, 140);
  ASSERT_EQ(detector.process(image, region, out), 1);
  // Positions count from the image corner, not from the region: 40, not 40 - 10 = 30.
  EXPECT_EQ(out[0].ulsE.xE, 40.0f);
  EXPECT_EQ(out[0].ulsE.yE, 50.0f);
  EXPECT_EQ(out[0].ulsE.zE, 1.0f);
  EXPECT_GT(out[0].actE, 0.0f);
  EXPECT_EQ(out[0].gdxE, 0);
  EXPECT_EQ(detector.scanner().scanRegion().vecMaxE.xE,
            89 + 2 * detector.borderWidthE);  // 90 wide, exact step: one less
  // Wholly outside: nothing scanned, one record at the clamped corner.
  ASSERT_EQ(detector.process(image, ets_IntRect(120, 130, 150, 160), out), 1);
  EXPECT_EQ(out[0].actE, -1.0f);
  EXPECT_EQ(out[0].ulsE.xE, 100.0f);
  EXPECT_EQ(out[0].ulsE.yE, 100.0f);

  // Two channels: each record keeps its channel, and merging never sums the
  // hits of different channels.
  const int32 hits = detector.process(image, region, out) == 1 ? out[0].hitE : -1;
  // Neighbouring windows also respond to the edge and are merged into one record. The comparisons
  // below need a count above 1, or they could not tell merged from unmerged hits.
  EXPECT_GT(hits, 1);
  vpf_SatDetector two = edgeDetector();
  ebs_ObjectList channels;
  channels.add(e27_EdgeFeature(8, 8, 1.5f));
  channels.add(e27_EdgeFeature(8, 8, 1.5f));
  two.featureE = channels;
  ASSERT_EQ(two.process(image, region, out), 1);
  EXPECT_EQ(out[0].hitE, hits);
  // A threshold of 1 turns merging off, so the records can be counted by channel; each of the two
  // equal channels must supply as many as the single-channel scan merged.
  two.overlapThrE = 1.0f;
  const int32 n = two.process(image, region, out);
  int32 perChannel[2] = {0, 0};
  for (int32 i = 0; i < n; ++i) ++perChannel[out[i].gdxE];
  EXPECT_EQ(perChannel[0], hits);
  EXPECT_EQ(perChannel[1], hits);
  // Hit limit above the unmerged counts: the best window, made negative.
  two.hitLimitE = 2;
  // Unmerged records hold one hit each, so a limit of 2 drops them all. The best window is
  // returned instead, and its activity of 0 or more is replaced by -1, giving the same confidence
  // as a flat image.
  ASSERT_EQ(two.process(image, region, out), 1);
  EXPECT_EQ(out[0].actE, float(vpf_logit(-0.01)));
}

TEST_F(SatDetectorTest, RangesAndChannelParameters) {
  vpf_SatDetector detector = edgeDetector();
  detector.refGraphE = refGraph(50);
  // Scales are face distance over reference distance: 100 / 50 = 2 and 300 / 50 = 6. The 6 also
  // shows that the range replaces the stored maximum of 1 in use.
  detector.setRange(100, 300);
  EXPECT_EQ(detector.minScaleInUse(), 2.0f);
  EXPECT_EQ(detector.maxScaleInUse(), 6.0f);
  // 20 / 50 = 0.4 would be a window smaller than the trained one, so the minimum comes out as 1.
  detector.setRange(20, 300);
  EXPECT_EQ(detector.minScaleInUse(), 1.0f);
  // With a reference distance of 0 the scale would be a division by zero, so the call has to fail.
  detector.refGraphE = refGraph(0);  // coinciding nodes
  EXPECT_EQ(errorText([&] { detector.setRange(20, 300); }),
            "ert_Error void vpf_SatDetector::setRange( float minDistA, float "
            "maxDistA ):\nCould not determine reference distance in reference "
            "graph");

  vpf_PyramidSatDetector pyramids;
  vpf_PoseFeature channel = pose(e27_EdgeFeature(8, 8, 0), 0);
  channel.hitLimitE = 4;
  pyramids.featureE = channel;
  // The channel's graph has distance 20, giving 40 / 20 = 2 and 200 / 20 = 10. The call also takes
  // over the channel's hit limit of 4 and passes the scales on to the scanner.
  pyramids.setChannelParameter(0, 40, 200);
  EXPECT_EQ(pyramids.minScaleInUse(), 2.0f);
  EXPECT_EQ(pyramids.maxScaleInUse(), 10.0f);
  EXPECT_EQ(pyramids.scanner().minScaleE, 2.0f);
  EXPECT_EQ(pyramids.hitLimitE, 4);
  // 10 / 20 = 0.5 is raised to 1, and a maximum distance of 0 means no upper limit, expressed as
  // -1.
  pyramids.setChannelParameter(0, 10, 0);
  EXPECT_EQ(pyramids.minScaleInUse(), 1.0f);
  EXPECT_EQ(pyramids.maxScaleInUse(), -1.0f);  // the default maximum
  channel.refDistanceScaleFactorE = 0.5f;
  pyramids.featureE = channel;
  // Assigning a copy makes init run anew, so that the channel with the changed factor is the one
  // in use.
  pyramids = vpf_PyramidSatDetector(pyramids);
  // The factor 0.5 acts on the minimum alone: 80 / 20 * 0.5 = 2, while the maximum stays 200 / 20
  // = 10.
  pyramids.setChannelParameter(0, 80, 200);
  EXPECT_EQ(pyramids.minScaleInUse(), 2.0f);
  EXPECT_EQ(pyramids.maxScaleInUse(), 10.0f);
  EXPECT_EQ(errorText([&] { pyramids.setChannelParameter(1, 80, 200); }),
            "ert_Error void vpf_PyramidSatDetector::setChannelParameter( int32 "
            "channelA, float minDistA, float maxDistA ):\nindexA is out of "
            "range");

  // The SAT detector has no factor.
  vpf_SatDetector sat;
  sat.featureE = channel;
  sat.setChannelParameter(0, 80, 200);
  // The same channel and distances give 80 / 20 = 4 here, because the factor 0.5 is ignored.
  EXPECT_EQ(sat.minScaleInUse(), 4.0f);
  EXPECT_EQ(errorText([&] { sat.refGraph(1); }),
            "ert_Error egp_SpatialGraph& vpf_SatDetector::refGraph( int32 "
            "indexA ) const:\nindexA is out of range");
  // The graph of the pose channel does not stand in for the stored one; refGraph() without an
  // index reads only the detector's own reference, which is empty.
  EXPECT_NE(errorText([&] { sat.refGraph(); }).find("no reference graph"),
            std::string::npos);
}

TEST_F(SatDetectorTest, CompactFeaturesNeedAContrastLimit) {
  vpf_SatDetector detector = edgeDetector();
  detector.compactFeaturesE = true;
  detector.minContrastE = 0.5f;
  const std::string message =
      ":\nUse of compact features but minContrastE < 1.0When using compact "
      "features keep the contrast limit at or above 1.0 to avoid overflow";
  // Setting the fields fails nothing by itself; the limit of 0.5 is refused when the scan
  // initialises the detector.
  EXPECT_EQ(errorText([&] { detector.process(flat(40, 40, 128), ets_IntRect(), out); }),
            "ert_Error void vpf_SatDetector::init() const" + message);
  // Writing such a detector works, but reading does not: the reader initialises a copy first and
  // meets the same refusal there.
  EXPECT_EQ(errorText([&] {
              kernel_testing::readText<vpf_SatDetector>(kernel_testing::text(detector));
            }),
            "ert_Error void vpf_SatDetector::init() const" + message);
  vpf_PyramidSatDetector pyramids;
  // The assignment must succeed even with refused settings; the error belongs to init.
  pyramids = detector;
  EXPECT_EQ(errorText([&] { pyramids.init(); }),
            "ert_Error void vpf_PyramidSatDetector::setupFeature() const" +
                message);
  // Every later init meets the refusal again.
  EXPECT_NE(errorText([&] { pyramids.init(); }), "");
  // Exactly 1.0 is accepted, and the detector recovers from the earlier failures without being
  // rebuilt.
  detector.minContrastE = 1.0f;
  EXPECT_EQ(detector.process(flat(40, 40, 128), ets_IntRect(), out), 1);

  vpf_SatDetector none;
  // With a stored width of -1 the size comes from the feature, and without a feature that yields
  // 0, which is refused.
  EXPECT_EQ(errorText([&] { none.process(flat(40, 40, 128), ets_IntRect(), out); }),
            "ert_Error void vpf_SatDetector::init() const:\npatch width not "
            "specified");
  // Only the width is fixed at 16; the height is still taken from the feature, which is why the
  // message speaks of a 16 x 8 window for a 30 wide feature.
  none.featureE = e27_EdgeFeature(30, 8, 0);
  none.patchWidthE = 16;
  EXPECT_NE(errorText([&] { none.process(flat(40, 40, 128), ets_IntRect(), out); })
                .find("channel 0 does not fit the 16 x 8 window"),
            std::string::npos);
  none.featureE = e27_EdgeFeature(8, -2, 0);  // would index before the window
  // The height must now be stored, since otherwise the window would take the feature's -2 as its
  // own height.
  none.patchHeightE = 8;
  EXPECT_NE(errorText([&] { none.process(flat(40, 40, 128), ets_IntRect(), out); })
                .find("channel 0 does not fit the 16 x 8 window"),
            std::string::npos);
}

// A stored list may hold empty entries: channels and pyramid lists refuse
// them instead of following a null object.
TEST_F(SatDetectorTest, EmptyListEntriesAreRefused) {
  ebs_ObjectList channels;
  channels.add(e27_EdgeFeature(8, 8, 1.5f));
  channels.add();
  vpf_SatDetector detector = edgeDetector();
  detector.featureE = channels;
  // Compacting walks the channels too, so turning it on checks that this pass also copes with the
  // empty entry and that the message still names channel 1.
  detector.compactFeaturesE = true;
  detector.minContrastE = 1.0f;
  EXPECT_EQ(errorText([&] { detector.process(flat(40, 40, 128), ets_IntRect(), out); }),
            "ert_Error void vpf_SatDetector::init() const:\nchannel 1 is no "
            "vpf_Feature");
  for (bool compact : {false, true}) {
    vpf_PyramidSatDetector pyramids;
    pyramids = detector;
    pyramids.compactFeaturesE = compact;
    EXPECT_EQ(errorText([&] { pyramids.init(); }),
              "ert_Error void vpf_PyramidSatDetector::setupFeature() const:\n"
              "channel 1 is no vpf_Feature");
  }

  vpf_PoseFeature posed = pose(e27_EdgeFeature(8, 8, 1.5f), 0);
  posed.pyramidFeatureListE.add();
  EXPECT_EQ(errorText([&] { posed.init(); }),
            "ert_Error void vpf_PoseFeature::init() const\n:only "
            "vpf_PyramidSatFeature is supported\n");
  ebs_ObjectList graphs;
  EXPECT_NE(errorText([&] { posed.setGraphId(graphs); }), "");
  // Called without an error check on purpose of the case: compacting passes over the empty entry,
  // whereas mirroring below must refuse it.
  posed.compactFeatures();
  EXPECT_NE(errorText([&] { posed.mirrorX(); }).find("only vpf_PyramidSatFeature"),
            std::string::npos);
  // The size is looked up in the list, so a hole in first place has to be caught before it is
  // followed.
  vpf_PoseFeature leadingHole;
  leadingHole.pyramidFeatureListE.add();
  EXPECT_NE(errorText([&] { leadingHole.patchWidth(); }), "");
}

TEST_F(SatDetectorTest, MirroredChannelFindsTheMirroredTarget) {
  vpf_PyramidSatDetector detector;
  ebs_ObjectList channels;
  channels.add(pose(e27_EdgeFeature(8, 8, 1.5f), 0));
  vpf_PoseFeature flagged = pose(e27_EdgeFeature(8, 8, 1.5f), 30);
  flagged.mirrorXFlagE = true;
  channels.add(flagged);
  channels.add(pose(e27_EdgeFeature(8, 8, 1.5f), -60));
  detector.featureE = channels;
  detector.maxDefScaleE = 1.0f;
  detector.init();
  // The mirrored copy of the flagged channel is appended after the three given ones. It gets index
  // 3, and channels 0 to 2 keep the indices callers know.
  ASSERT_EQ(detector.channels().size(), 4);
  const auto& copy = static_cast<const vpf_PoseFeature&>(detector.channels().object(3));
  EXPECT_FALSE(copy.mirrorXFlagE);
  EXPECT_TRUE(static_cast<const vpf_PoseFeature&>(detector.channels().object(1))
                  .mirrorXFlagE);

  eim_ByteImage image = flat(80, 70, 128);
  drawEdge(image, 30, 40, 50, 200);  // dark left, bright right
  ASSERT_EQ(detector.pyramidProcess(3, image, ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].ulsE.xE, 30.0f);
  EXPECT_EQ(out[0].ulsE.yE, 40.0f);
  // The flagged channel was built with pan 30; its mirrored copy reports -30.
  EXPECT_EQ(out[0].panE, -30.0f);
  EXPECT_GT(out[0].actE, 0.0f);
  // The unmirrored channel does not take the target.
  const int32 n = detector.pyramidProcess(1, image, ets_IntRect(), out);
  for (int32 i = 0; i < n; ++i) {
    EXPECT_FALSE(out[i].ulsE.xE == 30.0f && out[i].ulsE.yE == 40.0f) << i;
  }
  // Channels 0 to 3 exist once the copy is counted, so 4 is the first invalid index.
  EXPECT_EQ(errorText([&] { detector.pyramidProcess(4, image, ets_IntRect(), out); }),
            "ert_Error int32 vpf_PyramidSatDetector::pyramidProcess( const "
            "eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) const:\nindexA "
            "is out of range");

  // A SAT detector's pose channel through pyramidProcess; a plain channel
  // is refused there.
  vpf_SatDetector sat;
  sat.featureE = channels;
  sat.maxDefScaleE = 1.0f;
  eim_ByteImage plain = flat(80, 70, 128);
  drawEdge(plain, 12, 9, 200, 50);
  ASSERT_GE(sat.pyramidProcess(0, plain, ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].ulsE.xE, 12.0f);
  EXPECT_EQ(out[0].ulsE.yE, 9.0f);
  EXPECT_GT(out[0].actE, 0.0f);
  sat.featureE = e27_EdgeFeature(8, 8, 1.5f);
  // The scan above left the detector initialised with the pose channels; assigning a copy makes
  // init run again with the plain feature.
  sat = vpf_SatDetector(sat);
  EXPECT_EQ(errorText([&] { sat.pyramidProcess(0, image, ets_IntRect(), out); }),
            "ert_Error int32 vpf_SatDetector::pyramidProcess( const "
            "eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) const only "
            "support vpf_PoseFeature\n");
}

TEST_F(SatDetectorTest, TrainingDataStrideRunsAcrossScales) {
  vpf_SatDetector detector;
  detector.featureE = e27_EdgeFeature(8, 8, -100.0f);  // every window >= 0
  // The sampling must cross from one scale to the next, and a step of 1.2 below a maximum of 1.3
  // leaves room for a second scale.
  detector.maxDefScaleE = 1.3f;
  detector.scaleStepE = 1.2f;
  // No flat border windows, which score -1 and are not sampled.
  detector.borderWidthE = 0;
  detector.borderHeightE = 0;
  eim_ByteImage image = flat(40, 30, 0);
  // The fixed seed makes the image, and with it the samples, the same on each run.
  std::mt19937 rng(3);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng());
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  vpf_SatScanner scanner = detector.scanner();
  detector.getTrainingData(image, uls, act, 1);
  // Taken after a run, the copy carries the window size, borders and scales that init handed over.
  // Assigning the image puts it back at the first scale, so it can replay the positions the
  // detector sampled.
  scanner = detector.scanner();
  scanner.assign(image, ets_IntRect());
  const int32 p1 = scanner.positions();
  // More samples than the first scale has positions proves that the run went on to the second
  // scale.
  ASSERT_EQ(act.size() > p1, true);
  EXPECT_EQ(uls[0].xE, scanner.pos(0).xE);

  const int32 n = detector.getTrainingData(image, uls, act, 4);
  // Stride 1 starts at position 0 and stride 4 at position 2, then 6, 10 and so on. This is the
  // number of such positions below p1, rounded up: for p1 = 11 they are 2, 6 and 10, and (11 - 2 +
  // 3) / 4 = 3.
  const int32 firstScale = (p1 - 2 + 3) / 4;
  EXPECT_EQ(uls[0].xE, scanner.pos(2).xE);
  EXPECT_EQ(uls[1].xE, scanner.pos(6).xE);
  ASSERT_GT(n, firstScale);
  EXPECT_EQ(uls[firstScale - 1].zE, 1.0f);
  // The stride is not restarted at a new scale. With p1 = 11 the next running position is 2 + 4 *
  // 3 = 14, which is position 14 - 11 = 3 of the second scale.
  const int32 next = 2 + 4 * firstScale - p1;
  ASSERT_TRUE(scanner.nextScale());
  EXPECT_EQ(uls[firstScale].zE, scanner.scale());
  EXPECT_EQ(uls[firstScale].xE, scanner.pos(next).xE);
  EXPECT_EQ(uls[firstScale].yE, scanner.pos(next).yE);
  EXPECT_EQ(errorText([&] { detector.getTrainingData(image, uls, act, 0); }),
            "ert_Error int32 vpf_SatDetector::process( const eim_ByteImage& "
            "imageA, ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, int32 "
            "negStepA ) const:\nnegStepA < 1");
}

TEST_F(SatDetectorTest, StoredFormsAssignmentAndReaders) {
  vpf_SatDetector detector = edgeDetector();
  detector.refGraphE = refGraph(12);
  detector.hitLimitE = 2;
  detector.minContrastE = 2.5f;
  eim_ByteImage image = flat(90, 60, 128);
  drawEdge(image, 30, 20, 200, 50);
  const int32 n = detector.process(image, ets_IntRect(), out);
  // A copy is needed because the scans below write into the same array.
  const vde_DetInfoArr expected = out;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_SatDetector back = kernel_testing::roundTrip(detector, kind);
    ASSERT_EQ(back.process(image, ets_IntRect(), out), n);
    EXPECT_EQ(out[0].ulsE.xE, expected[0].ulsE.xE);
    EXPECT_EQ(out[0].actE, expected[0].actE);
    EXPECT_EQ(out[0].hitE, expected[0].hitE);
  }
  const std::string text = kernel_testing::text(detector);
  EXPECT_NE(text.find("1.06"), std::string::npos);
  // 1.03: a false pre filter and a discarded feature r45; the compact flag
  // and the contrast keep their values.
  std::string v103 = text;
  v103.replace(v103.find("1.06"), 4, "1.03");
  v103.replace(v103.find("hit limit"), 0, "pre filter = false\n");
  const size_t compact = v103.find("compact features");
  // This drops both the compact flag and the contrast limit, which the 1.03 layout does not hold,
  // and ends the text with the extra feature that is read and discarded.
  v103.replace(compact, v103.size() - compact, "feature r45 = ebs_ObjectRef to NULL \n");
  vpf_SatDetector older;
  // A value unlike both the default 0 and the written 2.5 shows whether the reader touched the
  // field.
  older.minContrastE = 7.0f;
  kernel_testing::ByteInStream in(v103, esm_IO_ASCII);
  older.read(in);
  EXPECT_EQ(older.minContrastE, 7.0f);
  EXPECT_EQ(older.hitLimitE, 2);
  std::string filtered = v103;
  filtered.replace(filtered.find("pre filter = false"), 18, "pre filter = true");
  EXPECT_EQ(errorText([&] { kernel_testing::readText<vpf_SatDetector>(filtered); }),
            "ert_Error esm_InStream& vpf_SatDetector::read( esm_InStream& inA "
            "):\npre filter: deprecated functionality");

  // The pyramid detector from a SAT detector: its effective window and graph.
  vpf_PyramidSatDetector pyramids;
  pyramids = static_cast<const ebs_Object&>(detector);
  // The source stores -1 and takes its width from the feature; the pyramid detector receives the
  // resolved 8.
  EXPECT_EQ(pyramids.patchWidthE, 8);
  EXPECT_EQ(pyramids.refGraph().numberOfNodes(), 2);
  EXPECT_EQ(pyramids.process(image, ets_IntRect(), out), n);
  EXPECT_EQ(out[0].actE, expected[0].actE);
  EXPECT_EQ(errorText([&] { pyramids = static_cast<const ebs_Object&>(vpf_SatScanner()); }),
            "ert_Error ebs_Object& vpf_PyramidSatDetector::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vpf_SatScanner&' "
            "into 'vpf_PyramidSatDetector&'");

  // The feature readers take a detector in place of a feature (and of a
  // graph).
  vpf_SatFeature sat;
  // A whole detector is put in both places. Reading must replace it with the detector's feature in
  // one and with its graph in the other.
  sat.mainFeatureRefE = detector;
  sat.graphRefE = detector;
  const vpf_SatFeature read =
      kernel_testing::readText<vpf_SatFeature>(kernel_testing::text(sat));
  ASSERT_FALSE(read.mainFeatureRefE.empty());
  EXPECT_TRUE(read.mainFeatureRefE.get()->is(e27_EDGE_FEATURE_ID));
  EXPECT_EQ(static_cast<const egp_SpatialGraph&>(*read.graphRefE.get()).numberOfNodes(),
            2);
  vpf_PyramidSatFeature channel = pyramid(e27_EdgeFeature(8, 8, 0), 0);
  ebs_ObjectList mains;
  // The same replacement has to work for a detector that is an element of a list.
  mains.add(pyramids);
  channel.mainFeatureRefE = mains;
  const vpf_PyramidSatFeature readChannel =
      kernel_testing::readText<vpf_PyramidSatFeature>(kernel_testing::text(channel));
  const auto& arr =
      dynamic_cast<const ebs_ObjectCollection&>(*readChannel.mainFeatureRefE.get());
  EXPECT_TRUE(arr.object(0).is(e27_EDGE_FEATURE_ID));
}

TEST_F(SatDetectorTest, RollsGraphIdsAndOlderLayouts) {
  // A roll estimator of 12 steps preferring 7.5 degrees refines every
  // detection of a 3-step pose channel (mid = its roll 0, range 30).
  e27_TurnFeature::scores().clear();
  // Twelve estimator entries split 90 degrees into steps of 7.5, and this score makes entry 1
  // without a turn the winner, so the refined roll is 1 * 7.5.
  e27_TurnFeature::scores()[{1, 0}] = 0.9f;
  vpf_RollEstimator estimator;
  for (int32 i = 0; i < 12; ++i) estimator.featureArrE.add(e27_TurnFeature(i));
  vpf_PoseFeature channel;
  for (int32 i = 0; i < 3; ++i) {
    channel.pyramidFeatureListE.add(pyramid(e27_EdgeFeature(8, 8, 1.5f), 0));
  }
  eim_ByteImage image = flat(60, 50, 128);
  drawEdge(image, 20, 15, 200, 50);
  vpf_SatScanner scanner;
  scanner.patchWidthE = scanner.patchHeightE = 8;
  scanner.assign(image, ets_IntRect());
  vde_DetInfo best;
  channel.scan(scanner, 0, 0, 0.25f, 0, out, best);
  ASSERT_GT(out.size(), 0);
  // Without an estimator the record keeps the roll of the active entry, which is 0.
  EXPECT_EQ(out[0].rollE, 0.0f);
  channel.rollEstimatorRefE = estimator;
  channel.scan(scanner, 0, 0, 0.25f, 0, out, best);
  ASSERT_GT(out.size(), 0);
  for (int32 i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].rollE, 7.5f) << i;

  // The roll interval is kept only for features with rolls.
  vpf_PyramidSatDetector detector;
  ebs_ObjectList channels;
  channels.add(channel);
  channels.add(pose(e27_EdgeFeature(8, 8, 1.5f), 20));
  detector.featureE = channels;
  EXPECT_TRUE(detector.setRollRange(-20, 40));
  EXPECT_EQ(detector.rollRange(), 40.0f);
  vpf_SatDetector plain = edgeDetector();
  // An edge feature has no rolls, so the call returns false and the interval stays at 0.
  EXPECT_FALSE(plain.setRollRange(-20, 40));
  EXPECT_EQ(plain.rollStart(), 0.0f);

  // Graph ids of all channels index one shared list; records carry them.
  ebs_ObjectList graphs;
  detector.setGraphId(0, graphs);
  detector.setGraphId(1, graphs);
  EXPECT_EQ(graphs.size(), 4);  // three pyramid features, then one
  detector.maxDefScaleE = 1.0f;
  detector = vpf_PyramidSatDetector(detector);
  // The list is passed again without being emptied, so the new ids continue after the four graphs
  // already there: channel 0 gets 4 to 6 and channel 1 gets 7, the value its record must carry.
  detector.setGraphId(0, graphs);
  detector.setGraphId(1, graphs);
  ASSERT_EQ(detector.pyramidProcess(1, image, ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].gdxE, 7);
  EXPECT_EQ(out[0].panE, 20.0f);

  // Version 1.01: pre scan fields read and dropped, the hit limit read, the
  // pre feature must be empty.
  vpf_SatDetector stored = edgeDetector();
  // The limit is fixed at 1 so that the 13 characters replaced below are exactly "hit limit = 1".
  stored.hitLimitE = 1;
  std::string v101 = kernel_testing::text(stored);
  v101.replace(v101.find("1.06"), 4, "1.01");
  v101.replace(v101.find("hit limit = 1"), 13,
               "pre filter = false\npre scan stride = 3\npre scan activity = "
               "0.5\nhit limit = 4\npre feature = ebs_ObjectRef to NULL ");
  v101.erase(v101.find("compact features"));
  // The value 4 stands behind the two pre scan fields, so reading it correctly also shows that
  // those were consumed.
  EXPECT_EQ(kernel_testing::readText<vpf_SatDetector>(v101).hitLimitE, 4);
  std::string withPre = v101;
  withPre.replace(withPre.find("pre feature = ebs_ObjectRef to NULL"), 35,
                  "pre feature = ebs_ObjectRef to e27_EdgeFeature width = 8\n"
                  "height = 8\nsign = 1\nbias = 0\n");
  EXPECT_EQ(errorText([&] { kernel_testing::readText<vpf_SatDetector>(withPre); }),
            "ert_Error esm_InStream& vpf_SatDetector::read( esm_InStream& inA "
            "):\npre-feature definition was moved to class vpf_SatFeature");
}

}  // namespace
