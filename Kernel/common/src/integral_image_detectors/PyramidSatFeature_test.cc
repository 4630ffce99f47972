/*
 * Checks a pose channel against a 31 x 31 noise image and fake features whose scores are set by
 * hand. The tests fill a score table shared by the fakes, keyed by feature id and number of
 * quarter turns, which SetUp empties between tests. channel() assembles a feature from its fields
 * without checking them, so the size and class checks first run in init, which scan, mirrorX and
 * reading also reach. Expected record counts come from the 28 x 28 window positions of the
 * scanner's first scale, times the features that score high enough.
 */
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"

#include <random>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Grows the array by one with the old poses kept (the true flag), then fills the new last slot.
void addPose(ets_Float3DVecArr& arrA, const ets_Float3DVec& poseA) {
  arrA.size(arrA.size() + 1, true);
  arrA[arrA.size() - 1] = poseA;
}

class PyramidSatFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e27_init();
    // The score table is static and outlives a test, so entries left by an earlier test would
    // change the hits of the next.
    e27_TurnFeature::scores().clear();
    // The fixed seed gives every run the same image.
    std::mt19937 rng(7);
    eim_ByteImage image;
    image.size(31, 31);
    for (int32 i = 0; i < 31 * 31; ++i) image.arrPtrE[i] = uint8(rng());
    scannerE.patchWidthE = scannerE.patchHeightE = 2;
    scannerE.assign(image, ets_IntRect());
  }
  // nA features (ids 0..), poses (0, 10 i, rollsA[i]) and graphs with the
  // nodes 0 and 240 at x = 0.5.
  static vpf_PyramidSatFeature channel(int32 nA, int32 graphsA,
                                       std::vector<float> rollsA = {}) {
    vpf_PyramidSatFeature out;
    ebs_ObjectArr features;
    for (int32 i = 0; i < nA; ++i) {
      features.add(e27_TurnFeature(i));
      addPose(out.mainPoseListE,
              ets_Float3DVec(0, 10.0f * float(i),
                             i < int32(rollsA.size()) ? rollsA[i] : 0.0f));
    }
    for (int32 i = 0; i < graphsA; ++i) {
      egp_SpatialGraph graph;
      for (int32 id : {0, 240}) {
        graph.addNode();
        graph.id(graph.numberOfNodes() - 1, id);
        graph.position(graph.numberOfNodes() - 1, ets_Float3DVec(0.5f, 1, 0));
      }
      out.mainGraphListE.add(graph);
    }
    out.mainFeatureRefE = features;
    return out;
  }
  vpf_SatScanner scannerE;
};

TEST_F(PyramidSatFeatureTest, InitChecksSizesAndSetsWeights) {
  // Three features and three poses meet two graphs here, so it is the graph count that fails.
  EXPECT_NE(errorText([] { channel(3, 2).init(); })
                .find("mismatch in main feature size with pose and/or graph"),
            std::string::npos);
  vpf_PyramidSatFeature bad = channel(3, 2);
  // Writing does not check the sizes, which lets the test store a faulty object and expect the
  // refusal from the reading side.
  const std::string text = kernel_testing::text(bad);
  EXPECT_NE(errorText([&] { kernel_testing::readText<vpf_PyramidSatFeature>(text); })
                .find("mismatch in main feature size"),
            std::string::npos);
  vpf_PyramidSatFeature pre = channel(1, 1);
  // The pre feature reference receives an array, not a bare feature; init is expected to refuse it
  // although the array holds one element.
  pre.preFeatureRefE = pre.mainFeatureRefE;
  EXPECT_NE(errorText([&] { pre.init(); }).find("there can only be one pre feature"),
            std::string::npos);
  EXPECT_NE(errorText([] { vpf_PyramidSatFeature().init(); })
                .find("no main feature attached"),
            std::string::npos);
  vpf_PyramidSatFeature ok = channel(3, 3);
  ok.init();
  EXPECT_EQ(kernel_testing::values(ok.mainWeightArrE),
            (std::vector<float>{1, 1, 1}));
  EXPECT_TRUE(ok.supportsRoll());
  vpf_PyramidSatFeature single;
  // A bare feature in place of an array counts as one main feature, so one pose, one graph and one
  // weight go with it.
  single.mainFeatureRefE = e27_TurnFeature(0);
  addPose(single.mainPoseListE, ets_Float3DVec());
  single.mainGraphListE.add(egp_SpatialGraph());
  EXPECT_FALSE(single.supportsRoll());
  single.init();
  EXPECT_EQ(single.mainWeightArrE.size(), 1);
}

TEST_F(PyramidSatFeatureTest, WeightedRecordsRawBestGraphIdsAndRoll) {
  vpf_PyramidSatFeature feature = channel(2, 2);
  // Weight 2 turns the raw score 0.3 into a recorded 0.6, while the comparison with the best hit
  // still uses 0.3.
  feature.mainWeightArrE = kernel_testing::make<ebs_FloatArr>({2.0f, 1.0f});
  e27_TurnFeature::scores()[{0, 0}] = 0.3f;
  e27_TurnFeature::scores()[{1, 0}] = -0.5f;
  ebs_ObjectList graphs;
  // Five graphs are already in the list, so the two main graphs land at indices 5 and 6, and the
  // records of feature 0 carry 5.
  for (int32 i = 0; i < 5; ++i) graphs.add(egp_SpatialGraph());
  feature.setGraphId(graphs);
  EXPECT_EQ(kernel_testing::values(feature.graphIds()),
            (std::vector<int32>{5, 6}));
  EXPECT_EQ(graphs.size(), 7);
  vde_DetInfoArr hits;
  vde_DetInfo best;
  best.actE = 0.5f;
  feature.scan(scannerE, -1.0f, hits, best);
  // Only feature 0 scores at or above 0: one record per position.
  ASSERT_EQ(hits.size(), 28 * 28);
  EXPECT_EQ(hits[0].actE, 0.6f);
  EXPECT_EQ(hits[0].gdxE, 5);
  EXPECT_EQ(best.actE, 0.5f);  // 0.3 < 0.5, though 0.6 is not
  // Turned channels: the features turn, the roll goes into the records,
  // brought into (-180, 180] where the pre scan found the window.
  feature.rotate(-1, 270.0f);
  // One turn to the left is counted as three to the right, so the scores of the turned features
  // are looked up under {id, 3}.
  EXPECT_EQ(static_cast<const e27_TurnFeature&>(feature.mainArr().object(0)).turnsE, 3);
  e27_TurnFeature::scores()[{0, 3}] = 0.3f;
  e27_TurnFeature::scores()[{9, 3}] = 1.0f;  // the pre feature turns too
  hits.free();
  feature.scan(scannerE, -1.0f, hits, best);
  ASSERT_GT(hits.size(), 0);
  EXPECT_EQ(hits[0].rollE, 270.0f);
  vpf_PyramidSatFeature pre = feature;
  pre.preScanStrideE = 4;
  pre.preFeatureRefE = e27_TurnFeature(9);
  // init has to come before rotate: it builds the arrays from the unturned stored features, and a
  // rotation done earlier would be lost.
  pre.init();
  pre.rotate(-1, 270.0f);
  hits.free();
  pre.scan(scannerE, -1.0f, hits, best);
  // Stride 4 splits the 28 x 28 positions into 7 x 7 = 49 cells of 16 windows; two features give
  // 1568 records.
  ASSERT_EQ(hits.size(), 2 * 49 * 16);  // both turned features score 0 or more
  // 270 - 360 = -90; without a pre scan the same channel reported 270 unchanged.
  EXPECT_EQ(hits[0].rollE, -90.0f);
}

TEST_F(PyramidSatFeatureTest, MirrorTurnsBackToThePoseRoll) {
  vpf_PyramidSatFeature feature = channel(2, 2, {45.0f, -90.0f});
  feature.mainPoseListE[0].yE = 20.0f;
  feature.mirrorX();
  const auto& arr = feature.mainArr();
  ASSERT_EQ(arr.size(), 2);
  const auto& f0 = static_cast<const e27_TurnFeature&>(arr.object(0));
  const auto& f1 = static_cast<const e27_TurnFeature&>(arr.object(1));
  EXPECT_EQ(f0.mirrorsE, 1);
  // Mirroring turns roll 45 into -45, and one right turn of 90 restores it. Roll -90 becomes 90
  // and needs 180 degrees, hence two turns for the second feature.
  EXPECT_EQ(f0.turnsE, 1);  // 45: right once
  EXPECT_EQ(f1.turnsE, 2);  // -90: left twice
  EXPECT_EQ(feature.mainPoseListE[0].yE, -20.0f);
  const auto& graph =
      static_cast<const egp_SpatialGraph&>(feature.mainGraphListE.object(0));
  // Mirroring also exchanges left and right node ids, here 0 with 1 and 240 with 241.
  EXPECT_EQ(graph.id(0), 1);
  EXPECT_EQ(graph.id(1), 241);
  EXPECT_EQ(graph.position(0).xE, 1.5f);  // patch width 2 - 0.5

  // A failure part way leaves the flag cleared: the next init rebuilds.
  vpf_PyramidSatFeature broken = channel(2, 2);
  // The graph sits in the second slot, so the failure comes after a valid first feature.
  ebs_ObjectArr mixed;
  mixed.add(e27_TurnFeature(0));
  mixed.add(egp_SpatialGraph());
  broken.mainFeatureRefE = mixed;
  EXPECT_NE(errorText([&] { broken.mirrorX(); })
                .find(" float vpf_PyramidSatFeature::mirrorX() , non rectangle "
                      "feature detected "),
            std::string::npos);
  broken.mainFeatureRefE = channel(2, 2).mainFeatureRefE;
  vde_DetInfoArr hits;
  vde_DetInfo best;
  // No explicit init: scan has to notice the cleared flag and build the arrays from the newly
  // assigned features. With no scores set, both features pass at all 784 positions.
  broken.scan(scannerE, -1.0f, hits, best);
  EXPECT_EQ(broken.mainArr().size(), 2);
  EXPECT_EQ(hits.size(), 2 * 28 * 28);
}

TEST_F(PyramidSatFeatureTest, StoredFormsOldAndNew) {
  vpf_PyramidSatFeature feature = channel(2, 2);
  feature.mainWeightArrE = kernel_testing::make<ebs_FloatArr>({2.0f, 0.5f});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Comparing the stored text before and after a round trip also covers fields that have no
    // check of their own.
    const std::string stored = kernel_testing::text(feature, kind);
    EXPECT_EQ(kernel_testing::text(kernel_testing::roundTrip(feature, kind), kind),
              stored);
  }
  std::string old = kernel_testing::text(feature);
  old.replace(old.find("1.02"), 4, "1.01");
  // The weights are the last field, so cutting from their label to the end gives the layout of
  // version 1.01.
  old.erase(old.find("main weight arr"));
  const auto read = kernel_testing::readText<vpf_PyramidSatFeature>(old);
  EXPECT_EQ(kernel_testing::values(read.mainWeightArrE),
            (std::vector<float>{1, 1}));
  std::string noPre = kernel_testing::text(feature);
  // The replaced text is 21 characters long, label, padding and digit together, so only the stride
  // changes.
  noPre.replace(noPre.find("pre scan stride =   1"), 21, "pre scan stride =   3");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vpf_PyramidSatFeature>(noPre); })
                .find("preScanStrideE > 1 but no pre feature attached"),
            std::string::npos);
  EXPECT_NE(errorText([&] { feature.activity(nullptr, 0, 0, 0); })
                .find("function is not implemented"),
            std::string::npos);
}

TEST_F(PyramidSatFeatureTest, StoredEmptyGraphIsRefused) {
  // The graph list stores a presence flag per element: a cleared one reads
  // back as an empty reference, which no scan can hand out as a graph.
  vpf_PyramidSatFeature feature = channel(2, 1);
  // The empty element brings the graph count to two, matching the features, so the size check
  // passes and the class check has to catch it.
  feature.mainGraphListE.add();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(feature, kind);
    EXPECT_NE(errorText([&] {
                kernel_testing::readText<vpf_PyramidSatFeature>(stored, kind);
              }).find("a feature or graph of the wrong class"),
              std::string::npos);
  }
  // Mirroring passes over the empty element instead of reading through it.
  feature.mirrorX();
  EXPECT_EQ(feature.mainPoseListE[1].yE, -10.0f);
}

}  // namespace
