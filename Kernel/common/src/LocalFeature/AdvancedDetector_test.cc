/*
 * Checks the channel arrays and the detector on small synthetic images with cascades built to
 * accept. The channel tests cover the choice of channels for a roll range and the hand-over from
 * pre to main channels. The detector tests start from the settings in detector() and change a
 * field or two, then compare detections, derived values, error texts and stored forms with figures
 * worked out by hand.
 */
#include "Kernel/common/src/LocalFeature/AdvancedDetector.h"

#include <string>
#include <vector>

#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/ChannelArr.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using vlf_testing::acceptAll;

// Fills only the feature list; the caller must run init with a roll range and patch size to get
// channels.
vlf_ChannelArr channels(std::initializer_list<vlf_CompactRectFeature> cascadesA) {
  vlf_ChannelArr arr;
  for (const auto& c : cascadesA) arr.featureListE.add(c);
  return arr;
}

std::vector<float> rolls(const vlf_ChannelArr& arrA) {
  std::vector<float> out;
  for (int32 i = 0; i < arrA.channels(); ++i) out.push_back(arrA.channel(i).specs().rollE);
  return out;
}

TEST(ChannelArrTest, ChannelsForARollRange) {
  const vlf_ChannelArr one = channels({acceptAll(0, 0, 20)});
  one.init(-45, 90, 24, 24);
  EXPECT_EQ(rolls(one), std::vector<float>{0});
  EXPECT_EQ(&one.channel(0), &one.featureListE.object(0));  // the cascade itself
  // A full circle adds the quarter turns of the same cascade.
  one.init(-180, 360, 24, 24);
  ASSERT_EQ(one.channels(), 4);
  EXPECT_EQ(rolls(one), (std::vector<float>{0, 90, 180, -90}));

  const vlf_ChannelArr turned = channels({acceptAll(30, 0, 20)});
  turned.init(-45, 90, 24, 24);
  // A cascade with pan 30 also yields a second channel with pan -30.
  ASSERT_EQ(turned.channels(), 2);
  EXPECT_EQ(turned.channel(0).specs().panE, 30);
  EXPECT_EQ(turned.channel(1).specs().panE, -30);

  // Touching intervals make no channel; a range of 0.5 counts as 1.
  const vlf_ChannelArr narrow = channels({acceptAll(0, 10.4f, 0.2f)});
  // The cascade covers rolls 10.2 to 10.6. Taken as it stands, the range would end at 10.0 and
  // miss it.
  narrow.init(9.5f, 0.5f, 24, 24);
  EXPECT_EQ(narrow.channels(), 1);
  // 8.0 + 2.2 ends at 10.2, exactly where the cascade begins.
  narrow.init(8.0f, 2.2f, 24, 24);
  EXPECT_EQ(narrow.channels(), 0);

  vlf_ChannelArr mixed = channels({acceptAll(), acceptAll()});
  // One cascade of width 20 beside one of 24 is enough to make init throw.
  static_cast<vlf_CompactRectFeature&>(mixed.featureListE.object(1)).patchWidthE = 20;
  EXPECT_EQ(errorText([&] { mixed.init(-45, 90, 24, 24); }),
            "ert_Error void vlf_ChannelArr::init( float rollStartA, float rollRangeA, "
            "int32 patchWidthA, int32 patchHeightA ) const:\ninconsistent feature "
            "patch size");
}

TEST(ChannelArrTest, QuickEvaluateAndAssociate) {
  const eim_ByteImage image = vlf_testing::texturedSquare();
  ebs_IntArr sum, sq;
  vlf_Patch patch;
  patch.create(image, sum, sq);
  patch.widthE = patch.heightE = 24;
  const vlf_ChannelArr pre = channels({acceptAll(0, 0, 20)});
  pre.init(-45, 90, 24, 24);
  // A flat window: its variance 0 equals the minimum, nothing is asked.
  EXPECT_EQ(pre.quickEvaluate(patch, 0), 0);
  patch.move(40, 30);
  EXPECT_EQ(pre.quickEvaluate(patch, 0), 1);
  // Roll difference of the tolerance plus 0.1: still inside; more: not.
  const vlf_ChannelArr main =
      channels({acceptAll(0, 20.1f, 1), acceptAll(0, 20.2f, 1), acceptAll(0, -3, 1)});
  main.init(-45, 90, 24, 24);
  // Relies on the quickEvaluate call just above, which left the pre channel passed. Its tolerance
  // is 20 around roll 0, so rolls 20.1 and -3 are selected and 20.2 is not.
  main.associate(pre);
  ASSERT_EQ(main.selected(), 2);
  EXPECT_EQ(main.selection()[0], 0);
  EXPECT_EQ(main.selection()[1], 2);

  // A list element of another class is refused and leaves no list behind.
  vlf_ChannelArr wrong = pre;
  wrong.featureListE.add(vlf_AngleMap());
  // Starts with a cascade in its list, so the size of 0 below shows that the failed read emptied
  // it.
  vlf_ChannelArr read = pre;
  kernel_testing::ByteInStream in(kernel_testing::text(wrong), esm_IO_ASCII);
  EXPECT_NE(errorText([&] { read.read(in); }).find("incorrect feature (vlf_AngleMap)"),
            std::string::npos);
  EXPECT_EQ(read.featureListE.size(), 0);
  EXPECT_EQ(read.channels(), 0);
}

// A working detector that the tests vary. The reference nodes 0 and 1 lie 10 apart, so distances
// 10 to 12 mean scales 1.0 to 1.2.
vlf_AdvancedDetector detector() {
  vlf_AdvancedDetector d;
  d.patchSizeE = vlf_PatchSize(24, 24);
  d.minDistanceE = 10;
  d.maxDistanceE = 12;
  d.minVarianceE = 0.9f * 16256.25f;
  d.scaleStepE = 1.25f;
  d.overlapThrE = 0.3f;
  d.outlierRollDevE = 10;
  d.outlierLogScaleDevE = 0.5f;
  d.outlierCenterDevE = 0.5f;
  d.rollRefinementE = false;
  d.refGraphE = vlf_testing::eyes();
  // refId1E stays 0; with both ids equal the distance would be measured from a node to itself.
  d.refId2E = 1;
  d.externalSensitivityE = 0;  // clusters of one
  d.preChannelsE = channels({acceptAll(0, 0, 10)});
  d.mainChannelsE = channels({acceptAll(0, 0, 10)});
  return d;
}

TEST(AdvancedDetectorTest, FindsTheTexturedSquare) {
  const vlf_AdvancedDetector d = detector();
  vde_DetInfoArr out;
  ASSERT_EQ(d.process(vlf_testing::texturedSquare(), ets_IntRect(), out), 1);
  // The square spans 30 to 75 and 20 to 65, so its middle lies near (52, 42).
  EXPECT_NEAR(vlf_center(out[0], 24, 24).xE, 52, 1.0);
  EXPECT_NEAR(vlf_center(out[0], 24, 24).yE, 42, 1.0);
  EXPECT_GT(out[0].actE, 0);
  EXPECT_LT(out[0].actE, 1);
  // Roll refinement with equal confidences keeps the first offset: -2 x 0.4
  // x the roll deviation.
  vlf_AdvancedDetector refined = detector();
  refined.rollRefinementE = true;
  ASSERT_EQ(refined.process(vlf_testing::texturedSquare(), ets_IntRect(), out), 1);
  // The cascade's roll deviation is 10, hence -2 x 0.4 x 10 = -8.
  EXPECT_NEAR(out[0].rollE, -8.0f, 1e-4);
  // Nothing found: one record, activity -1.
  eim_ByteImage blank;
  blank.size(110, 90);
  // A constant image has variance 0, so no grid point passes the pre channels and the main
  // channels are not asked.
  blank.init(128);
  ASSERT_EQ(d.process(blank, ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].actE, -1.0f);
  // The whole square blind: nothing found.
  d.addBlindRegion(ets_IntRect(30, 20, 75, 65));
  ASSERT_EQ(d.process(vlf_testing::texturedSquare(), ets_IntRect(), out), 1);
  EXPECT_EQ(out[0].actE, -1.0f);
  // Regions outlive a scan, so they are removed before the detector could be used again.
  d.clearBlindRegions();
  // Without pre channels blind regions are not consulted.
  vlf_AdvancedDetector single = detector();
  single.preChannelsE = vlf_ChannelArr();
  single.process(vlf_testing::texturedSquare(), ets_IntRect(), out);
  const int32 hits = single.hits().size();
  single.addBlindRegion(ets_IntRect(0, 0, 110, 90));
  single.process(vlf_testing::texturedSquare(), ets_IntRect(), out);
  EXPECT_EQ(single.hits().size(), hits);
  // Without this, the equality above would also hold for two scans that found nothing.
  EXPECT_GT(hits, 0);
}

TEST(AdvancedDetectorTest, SensitivityRangeAndInit) {
  vlf_AdvancedDetector d = detector();
  d.externalSensitivityE = -1;
  d.mainChannelsE = channels({acceptAll(0, 0, 10, 4)});
  d.init();
  // Internal 0 plus external -1 gives -1, and 1 - (-1) = 2.
  EXPECT_EQ(d.minClusterSize(), 2);
  EXPECT_EQ(d.clippedStages(), 0);
  d.setSensitivity(3);
  d.init();
  EXPECT_EQ(d.minClusterSize(), 1);
  EXPECT_EQ(d.clippedStages(), 3);
  // Clipping 3 of the 4 stages leaves 1.
  EXPECT_EQ(d.mainChannelsE.channel(0).activeStages(), 1);
  d.setSensitivity(2.5f);
  EXPECT_EQ(d.externalSensitivityE, 2);
  // init has not run since setSensitivity, so this is still the scale of the earlier init, 10 /
  // 10.
  EXPECT_FLOAT_EQ(d.minScale(), 1.0f);
  d.setRange(10.05f, 12.05f);  // within the dead band
  EXPECT_FLOAT_EQ(d.minDistanceE, 10.0f);
  d.setRange(1, 12);
  d.init();
  // 1 / 10 = 0.1 lies below the floor of 0.2.
  EXPECT_FLOAT_EQ(d.minScale(), 0.2f);
  // Stored sensitivities at the ends of int32 add without overflow.
  vlf_AdvancedDetector extreme = detector();
  extreme.mainChannelsE = channels({acceptAll(0, 0, 10, 4)});
  extreme.internalSensitivityE = 2147483647;
  extreme.externalSensitivityE = 2147483647;
  extreme.init();
  EXPECT_EQ(extreme.minClusterSize(), 1);
  // The sum 4294967294 is held at 2^30.
  EXPECT_EQ(extreme.clippedStages(), 1 << 30);
  extreme = detector();
  extreme.mainChannelsE = channels({acceptAll(0, 0, 10, 4)});
  extreme.internalSensitivityE = -2147483647 - 1;
  extreme.externalSensitivityE = -5;
  extreme.init();
  // The sum -2147483653 is held at -2^30, and 1 - s still fits in int32.
  EXPECT_EQ(extreme.minClusterSize(), (1 << 30) + 1);
  EXPECT_EQ(extreme.clippedStages(), 0);

  const std::string kInit = "ert_Error void vlf_AdvancedDetector::init() const:\n";
  vlf_AdvancedDetector bad = detector();
  bad.patchSizeE = vlf_PatchSize(20, 24);
  EXPECT_EQ(errorText([&] { bad.init(); }), kInit + "patch size mismatch");
  bad = detector();
  bad.scaleStepE = 1.0f;
  EXPECT_EQ(errorText([&] { bad.init(); }), kInit + "scale step 1 is not greater than 1");
  bad = detector();
  egp_SpatialGraph same = vlf_testing::eyes();
  // Both nodes in one place give a distance of 0, which init refuses.
  same.position(1, same.position(0));
  bad.refGraphE = same;
  EXPECT_EQ(errorText([&] { bad.init(); }),
            kInit + "Could not determine reference distance in reference graph");
  bad.refGraphE = vlf_testing::eyes();  // retried after the failure
  bad.init();
  EXPECT_EQ(bad.minClusterSize(), 1);
}

TEST(AdvancedDetectorTest, MergeAndBlindCorners) {
  const vlf_AdvancedDetector d = detector();
  vde_DetInfoArr hits;
  hits.add(vde_DetInfo(ets_Float3DVec(10, 10, 1), 2, 0, 0, 0, 0, 1));
  hits.add(vde_DetInfo(ets_Float3DVec(10, 10, 1), 1, 0, 0, 350, 1, 1));
  ebs_IntArr order;
  order.add(0);
  order.add(1);
  const vde_DetInfo m = d.weightedAverage(hits, order, 0, 2);
  // Weights 2 and 1 give (2 * 0 + 1 * -10) / 3; a plain mean with 350 would land near 117.
  EXPECT_NEAR(m.rollE, -10.0f / 3.0f, 1e-5);  // 350 counts as -10
  EXPECT_EQ(m.hitE, 2);
  // Offset 1 plus size 2 reaches 3, past the two entries.
  EXPECT_NE(errorText([&] { d.weightedAverage(hits, order, 1, 2); })
                .find("offset + size out of range"),
            std::string::npos);

  vlf_ScanImages scan;
  scan.blindListE.push_back(ets_IntRect(40, 40, 60, 60));
  vlf_ScanSettings s;
  s.patchWidthE = s.patchHeightE = 24;
  s.minScaleE = 2;
  s.scaleStepE = 1.25f;
  const eim_ByteImage image = vlf_testing::noise(200, 200, 1);
  scan.assign(image, ets_IntRect(), s);
  ASSERT_EQ(scan.adjustedBlindRectsE.size(), 1u);
  // At scale 2 the region spans 20 to 30. A patch of 24 meets it from 20 - 24 = -4 up to 29; at 30
  // it starts just past the end.
  EXPECT_TRUE(scan.createBlindRow(-4));
  EXPECT_FALSE(scan.createBlindRow(30));
  // Asked last on purpose: blindPosition below answers for the row set up here, and row 30 has no
  // blind region.
  EXPECT_TRUE(scan.createBlindRow(29));
  EXPECT_TRUE(scan.blindPosition(-4));
  EXPECT_TRUE(scan.blindPosition(29));
  EXPECT_FALSE(scan.blindPosition(30));
  // Touching the region by one pixel: kept whole.
  scan.assign(image, ets_IntRect(59, 59, 150, 150), s);
  ASSERT_EQ(scan.blindRectsE.size(), 1u);
  // Rectangles are kept relative to the scan region: 40 - 59 = -19 and 60 - 59 = 1.
  EXPECT_EQ(scan.blindRectsE[0].vecMinE.xE, -19);
  EXPECT_EQ(scan.blindRectsE[0].vecMaxE.xE, 1);
  scan.assign(image, ets_IntRect(60, 60, 150, 150), s);
  // A region starting at 60 begins where the blind one ends, so nothing overlaps and it is
  // dropped.
  EXPECT_EQ(scan.blindRectsE.size(), 0u);
}

TEST(AdvancedDetectorTest, StoredForms) {
  const vlf_AdvancedDetector d = detector();
  const std::string text = kernel_testing::text(d);
  // The label with its equals sign takes 12 columns and 18 spaces fill it up to 30.
  EXPECT_EQ(text.rfind("vlf_AdvancedDetector 1.02\npatch size =                  ", 0), 0u);
  EXPECT_NE(text.find("\nuse border in eff max scale = false\n"), std::string::npos);
  vde_DetInfoArr expected, out;
  d.process(vlf_testing::texturedSquare(), ets_IntRect(), expected);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_AdvancedDetector back = kernel_testing::roundTrip(d, kind);
    back.process(vlf_testing::texturedSquare(), ets_IntRect(), out);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out[0].ulsE.xE, expected[0].ulsE.xE);
  }
  // Version 1.01: one sensitivity (the external part).
  std::string v101 = text;
  v101.replace(v101.find("1.02"), 4, "1.01");
  const size_t a = v101.find("internal sensitivity");
  // Cuts from one label to the next, which removes the whole internal line; the external line is
  // then renamed.
  v101.erase(a, v101.find("external sensitivity") - a);
  v101.replace(v101.find("external sensitivity"), 20, "sensitivity");
  vlf_AdvancedDetector old = detector();
  old.internalSensitivityE = 4;
  kernel_testing::ByteInStream in(v101, esm_IO_ASCII);
  old.read(in);
  EXPECT_EQ(old.externalSensitivityE, 0);
  // The older text has no internal value, so the 4 set before reading must survive.
  EXPECT_EQ(old.internalSensitivityE, 4);
}

}  // namespace
