/*
 * Checks the roll sets, the pre scan, the roll refinement and the stored forms of vpf_SatFeature
 * on small images where the expected counts can be worked out by hand. Most tests use
 * e27_TurnFeature, whose scores are set in a static table keyed by feature id and quarter turns,
 * and whose evaluations are logged. A test fills the table, scans a fixed image and compares hits,
 * angles or the log with the computed values.
 */
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using Turn = std::pair<int32, int32>;

class SatFeatureTest : public ::testing::Test {
 protected:
  // The log and the score table are static and outlive a test, so they are emptied to keep one
  // test's entries out of the next.
  void SetUp() override {
    e27_init();
    e27_TurnFeature::log().clear();
    e27_TurnFeature::scores().clear();
  }
  // A 30 x 30 work image, windows of the test features' 2 x 2.
  void assign(vpf_SatScanner& scannerA, bool flatA = false) {
    // The fixed seed gives the same image on every run. A flat image has one grey value
    // throughout, so its windows have no variance.
    std::mt19937 rng(5);
    eim_ByteImage image;
    image.size(31, 31);
    for (int32 i = 0; i < 31 * 31; ++i) {
      image.arrPtrE[i] = flatA ? 90 : uint8(rng());
    }
    scannerA.patchWidthE = scannerA.patchHeightE = 2;
    scannerA.assign(image, ets_IntRect());
  }
  // Consecutive ids let a test tell which trained feature ended up in a roll-set entry.
  static ebs_ObjectArr turnFeatures(int32 firstA, int32 nA) {
    ebs_ObjectArr out;
    for (int32 i = 0; i < nA; ++i) out.add(e27_TurnFeature(firstA + i));
    return out;
  }
};

TEST_F(SatFeatureTest, RollSetsCoverTheIntervalByQuarterTurns) {
  vpf_SatFeature feature;
  feature.mainFeatureRefE = turnFeatures(0, 3);
  vpf_SatScanner scanner;
  assign(scanner);
  vde_DetInfoArr hits;
  vde_DetInfo best;
  // The step is 90 / 3 = 30, so the rolls must lie strictly between -40 - 15 and 40 + 15. The
  // overlap threshold of 1 is meant to keep every hit, which the count below relies on.
  feature.scan(scanner, -40.0f, 80.0f, 1.0f, -1.0f, hits, best);
  EXPECT_EQ(feature.rollAngles(), (std::vector<float>{-30, 0, 30}));
  const auto& set = feature.mainRollSet();
  const auto& main =
      static_cast<const ebs_ObjectCollection&>(*feature.mainFeatureRefE.get());
  // Roll -30 comes from feature 2, trained at 60, by one left turn, which the fake feature counts
  // as three right turns.
  EXPECT_EQ(static_cast<const e27_TurnFeature&>(set.object(0)).idE, 2);
  EXPECT_EQ(static_cast<const e27_TurnFeature&>(set.object(0)).turnsE, 3);
  EXPECT_EQ(&set.object(1), &main.object(0));  // shared, not copied
  EXPECT_EQ(&set.object(2), &main.object(1));
  // 3 rolls x 28 x 28 positions, each recorded with its roll.
  ASSERT_EQ(hits.size(), 3 * 28 * 28);
  EXPECT_EQ(hits[0].rollE, -30.0f);
  EXPECT_EQ(hits[hits.size() - 1].rollE, 30.0f);
  EXPECT_EQ(hits[hits.size() - 1].ulsE, ets_Float3DVec(27, 27, 1));
  // A changed interval rebuilds the sets: start 0 and range 0 give (-15, 15), which holds only
  // roll 0.
  feature.scan(scanner, 0.0f, 0.0f, 1.0f, -1.0f, hits, best);
  EXPECT_EQ(feature.rollAngles(), (std::vector<float>{0}));

  vpf_SatFeature single;
  single.mainFeatureRefE = e27_TurnFeature(0);
  EXPECT_FALSE(single.supportsRoll());
  EXPECT_NE(errorText([&] {
              single.scan(scanner, 10.0f, 0.0f, 1.0f, 0.0f, hits, best);
            }).find("SatFeature is not configured for roll handling"),
            std::string::npos);
  // With a main collection the pre feature must be one of as many.
  feature.preFeatureRefE = turnFeatures(10, 2);
  // The start of 5 differs from the last interval, so the sets are rebuilt and the newly attached
  // pre collection is checked. It has 2 elements where 3 are needed.
  EXPECT_NE(errorText([&] {
              feature.scan(scanner, 5.0f, 0.0f, 1.0f, 0.0f, hits, best);
            }).find("no collection of 3 features"),
            std::string::npos);
  // A missing main feature is an error and not a count of 0, which stands for a single feature.
  EXPECT_NE(errorText([&] { vpf_SatFeature().rollFeatures(); })
                .find("no main feature attached"),
            std::string::npos);
}

TEST_F(SatFeatureTest, PreScanSearchesTheCellsOfAcceptedGridPoints) {
  vpf_SatScanner scanner;
  assign(scanner);
  vpf_SatFeature feature;
  feature.preScanStrideE = 4;
  feature.preFeatureRefE = e27_TurnFeature(9);
  feature.mainFeatureRefE = e27_TurnFeature(0);
  // The pre score of 1 exceeds the default threshold of 0, so every grid point opens its cell; the
  // main score of 0.5 turns each visited window into a hit.
  e27_TurnFeature::scores()[{9, 0}] = 1.0f;
  e27_TurnFeature::scores()[{0, 0}] = 0.5f;
  vde_DetInfoArr hits;
  vde_DetInfo best;
  // The per-roll scan is called directly, so no overlap removal thins out the hits before they are
  // counted.
  feature.scan(0, scanner, -1.0f, hits, best);
  // Grid 2, 6, ..., 26 (the last point at most 30 - 2 - 2): 49 cells of 16.
  int32 pre = 0;
  // Id 9 belongs to the pre feature alone, so its log entries count the grid points that were
  // scored.
  for (const Turn& t : e27_TurnFeature::log()) pre += t.first == 9;
  EXPECT_EQ(pre, 49);
  ASSERT_EQ(hits.size(), 49 * 16);
  // The set drops repeated positions. 784 is both 49 * 16 and 28 * 28, so the cells cover every
  // position from 0 to 27 exactly once.
  std::set<std::pair<float, float>> seen;
  for (int32 i = 0; i < hits.size(); ++i) {
    seen.insert({hits[i].ulsE.xE, hits[i].ulsE.yE});
  }
  EXPECT_EQ(seen.size(), 784u);
  EXPECT_EQ(*seen.begin(), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(*seen.rbegin(), std::make_pair(27.0f, 27.0f));
  // Grid points at or below the pre threshold are not refined.
  e27_TurnFeature::scores()[{9, 0}] = 0.0f;
  // The per-roll scan appends, so the earlier hits must go first. The pre score now equals the
  // threshold, and the comparison is strict.
  hits.free();
  feature.scan(0, scanner, -1.0f, hits, best);
  EXPECT_EQ(hits.size(), 0);

  // Flat windows score -1: not recorded, but best still rises to them.
  vpf_SatScanner flat;
  assign(flat, true);
  vpf_SatFeature plain;
  plain.mainFeatureRefE = e27_TurnFeature(0);
  vde_DetInfo low;
  // Starting below -1 lets the score of a flat window count as an improvement.
  low.actE = -5.0f;
  plain.scan(0, flat, 0.0f, hits, low);
  EXPECT_EQ(hits.size(), 0);
  EXPECT_EQ(low.actE, -1.0f);
}

TEST_F(SatFeatureTest, RollEstimatorRefinesTheCoarseRolls) {
  vpf_SatScanner scanner;
  assign(scanner);
  vpf_SatFeature feature;
  feature.mainFeatureRefE = turnFeatures(0, 3);
  vpf_RollEstimator estimator;
  estimator.featureArrE = turnFeatures(10, 9);  // rolls every 10 degrees
  feature.rollEstimatorRefE = estimator;
  // The interval gives rolls -30, 0 and 30. Negative scores for the first two keep them out of the
  // hits, so every hit starts at roll 30.
  e27_TurnFeature::scores()[{0, 0}] = -0.5f;
  e27_TurnFeature::scores()[{2, 3}] = -0.5f;
  e27_TurnFeature::scores()[{1, 0}] = 0.5f;
  // Estimator ids 10 to 18 stand for rolls 0 to 80. Around 30 the rolls from 15 to 45 compete, so
  // 40 beats 20, and the higher score at 50 must not count.
  e27_TurnFeature::scores()[{12, 0}] = 2.0f;  // roll 20
  e27_TurnFeature::scores()[{14, 0}] = 3.0f;  // roll 40 wins
  e27_TurnFeature::scores()[{15, 0}] = 9.0f;  // roll 50: outside 30 +- 15
  vde_DetInfoArr hits;
  vde_DetInfo best;
  feature.scan(scanner, -40.0f, 80.0f, 0.25f, -1.0f, hits, best);
  ASSERT_GT(hits.size(), 0);
  EXPECT_LT(hits.size(), 28 * 28);  // overlaps removed
  for (int32 i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].rollE, 40.0f);
  // Refinement changes the hits only, so the best record still has the coarse roll.
  EXPECT_EQ(best.rollE, 30.0f);
}

TEST_F(SatFeatureTest, CompactionMirrorAndStoredForms) {
  vpf_RectFeature rect;
  rect.init(24, 24, 2);
  ebs_ShortArr idx;
  for (int16 v : {0, 2, 50, 52}) idx.add(v);
  ebs_FloatArr wgt, act;
  wgt.add(1.0f);
  act.add(-1.0f);
  act.add(1.0f);
  rect.add(1, idx, wgt, 0.0f, act);
  rect.rejArrE.add(-2.0f);
  egp_SpatialGraph graph;
  // One id from each exchanged pair, and 7 as an id that mirroring must leave alone.
  for (int32 id : {0, 240, 7}) {
    graph.addNode();
    graph.id(graph.numberOfNodes() - 1, id);
    graph.position(graph.numberOfNodes() - 1, ets_Float3DVec(5, 3, 0));
  }
  vpf_SatFeature feature;
  feature.mainFeatureRefE = rect;
  feature.preFeatureRefE = rect;
  feature.preScanStrideE = 3;
  feature.graphRefE = graph;
  feature.compactFeatures();
  EXPECT_TRUE(feature.mainFeatureRefE.get()->is(vpf_COMPACT_RECT_FEATURE_ID));
  // The stored text serves as a fingerprint: a second compaction must find nothing left to
  // replace.
  const std::string once = kernel_testing::text(feature);
  feature.compactFeatures();
  EXPECT_EQ(kernel_testing::text(feature), once);

  feature.mirrorX();
  const egp_SpatialGraph& mirrored = feature.graph();
  // The patch is 24 wide, so x = 5 moves to 24 - 5 = 19.
  EXPECT_EQ(mirrored.position(0).xE, 19.0f);
  EXPECT_EQ(mirrored.id(0), 1);
  EXPECT_EQ(mirrored.id(1), 241);
  EXPECT_EQ(mirrored.id(2), 7);
  EXPECT_NE(kernel_testing::text(feature), once);  // the features turned too
  EXPECT_EQ(errorText([] { vpf_SatFeature().mirrorX(); }),
            "ert_Error vpf_SatFeature::mirrorX(): no main feature");

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Stored forms are compared instead of fields, which covers the nested features and the graph
    // as well.
    const std::string stored = kernel_testing::text(feature, kind);
    EXPECT_EQ(kernel_testing::text(kernel_testing::roundTrip(feature, kind), kind),
              stored);
  }
  // 1.00 has no estimator reference; a stride without a pre feature fails.
  std::string old = kernel_testing::text(feature);
  old.replace(old.find("1.01"), 4, "1.00");
  // The estimator reference is the last field written, so cutting from its label to the end leaves
  // the layout of version 1.00.
  old.erase(old.find("roll estimator ref"));
  const auto read = kernel_testing::readText<vpf_SatFeature>(old);
  EXPECT_TRUE(read.rollEstimatorRefE.empty());
  EXPECT_EQ(read.patchWidth(), 24);
  std::string noPre = kernel_testing::text(feature);
  // 20 is the length of the label with its padding, so only the value is replaced. The stride of 3
  // set earlier then has no pre feature to go with it.
  const size_t from = noPre.find("pre feature ref =   ") + 20;
  noPre.replace(from, noPre.find("main feature ref") - from, "NULL \n");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vpf_SatFeature>(noPre); })
                .find("preScanStrideE > 1 but no pre feature attached"),
            std::string::npos);
  std::string notFeature = kernel_testing::text(feature);
  // The first match is the pre feature, which is written before the main one. 22 is the length of
  // the replaced class name.
  notFeature.replace(notFeature.find("vpf_CompactRectFeature"), 22, "vpf_SatScanner");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vpf_SatFeature>(notFeature); }),
            "no error");
  EXPECT_NE(errorText([&] { feature.activity(nullptr, 0, 0, 0); })
                .find("function is not implemented"),
            std::string::npos);
}

}  // namespace
