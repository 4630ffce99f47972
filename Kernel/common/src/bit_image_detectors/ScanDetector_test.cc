/*
 * Runs vbf_ScanDetector over a 120 x 100 noise image and checks what it reports, which scales it
 * uses, which settings it refuses and what survives storing. The fixture makes the image anew for
 * each test and can build a detector whose single stage is copied from the bits of one chosen
 * window, so the expected hit is known beforehand. The other tests mostly use a test feature built
 * from one activity value, which makes counts and confidences computable by hand. Settings are
 * changed between calls of process, and the checks of the settings show up as errors of process.
 */
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"

#include <random>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class ScanDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e25_init();
    image.size(120, 100);
    // The fixed seed gives the same pixels on every run, so the expected positions and the single
    // hit are repeatable.
    std::mt19937 rng(23);
    for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  }

  // A one-stage detector whose L04 feature is made from the bits of the
  // window at (xA, yA, scaleA): only that window (scoring about 1, against
  // a threshold of 0.99) passes.
  vbf_ScanDetector targetDetector(float xA, float yA, float scaleA) {
    vbf_ScanDetector detector;
    // Starting the pyramid at scaleA makes it the first scale scanned. A start at 1 with steps of
    // 1.07177 would only pass near 1.5, and the bits copied below would then belong to a
    // differently resampled image.
    detector.minDefScaleE = scaleA;
    vbf_Scanner scanner;
    scanner.patchWidthE = 16;
    scanner.patchHeightE = 32;
    scanner.minScaleE = scaleA;
    scanner.maxScaleE = -1;
    // The borders must equal the detector's, because they enter the mapping between input pixels
    // and work-image positions.
    scanner.borderWidthE = detector.borderWidthE;
    scanner.borderHeightE = detector.borderHeightE;
    scanner.assign(image, vbf_BitParam());
    EXPECT_TRUE(scanner.goTo(ets_Float3DVec(xA, yA, scaleA)));
    ebs_ByteArr ptn, thr;
    ebs_FloatArr wgt;
    // A pattern covers 2 columns by 4 rows, so a 16 x 32 patch has 16 - 1 = 15 by 32 - 3 = 29
    // pattern positions.
    for (int32 i = 0; i < 15; ++i) {
      for (int32 p = 0; p < 29; ++p) {
        uint8 bits = 0;
        for (int32 k = 0; k < 8; ++k) {
          // Each patch word holds one column with a bit per row. Pattern bits 0 to 3 come from
          // column i, rows p to p + 3, and bits 4 to 7 from column i + 1. The largest shift is 28
          // + 3 = 31, the last bit of a 32-bit column.
          bits |= uint8(((scanner.patch()[i + k / 4] >> (p + k % 4)) & 1) << k);
        }
        ptn.add(bits);
        thr.add(0);
        wgt.add(1.0f);
      }
    }
    vbf_L04Dns2x4Ftr feature;
    feature.create(16, 32, ptn, thr, wgt, nullptr);
    vbf_Cascade cascade;
    cascade.add(feature, 0.99f);
    detector.featureE = cascade;
    detector.bitParamE = vbf_BitParam();
    return detector;
  }

  eim_ByteImage image;
};

TEST_F(ScanDetectorTest, FindsTheTargetWindow) {
  // At scale 1.5 the corner (30, 21) lies 20 columns and 14 rows into the image; with borders of 6
  // and 8 that is work-image position (26, 22). Going back, (26 - 6) * 1.5 = 30 and (22 - 8) * 1.5
  // = 21 are exact in float, so the coordinates can be compared for equality.
  const vbf_ScanDetector detector = targetDetector(30, 21, 1.5f);
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ASSERT_EQ(detector.process(image, uls, act), 1);
  EXPECT_EQ(uls[0].xE, 30.0f);
  EXPECT_EQ(uls[0].yE, 21.0f);
  EXPECT_EQ(uls[0].zE, 1.5f);
  EXPECT_GT(act[0], 0.0f);
  EXPECT_EQ(detector.patchWidth(), 16);

  // The coarse pass (every second window, no cascade stage) refines its
  // hits with the whole first stage and finds the same window first.
  vbf_ScanDetector coarse = targetDetector(30, 21, 1.5f);
  coarse.preScanStrideE = 2;
  coarse.preScanLevelE = 0;
  ASSERT_GE(coarse.process(image, uls, act), 1);
  EXPECT_EQ(uls[0].xE, 30.0f);
  EXPECT_EQ(uls[0].yE, 21.0f);
  EXPECT_EQ(act[0], detector.process(image, uls, act) == 1 ? act[0] : -9.0f);

  // Verification of given windows: the target passes, a shifted one not.
  ets_Float3DVecArr candidates, out;
  // 3 input pixels at scale 1.5 are 2 columns. Both candidates share one scale, so they meet the
  // ascending order that verification demands.
  vbf_add(candidates, ets_Float3DVec(33, 21, 1.5f));
  vbf_add(candidates, ets_Float3DVec(30, 21, 1.5f));
  EXPECT_EQ(detector.process(image, candidates, out, act), 1);
  EXPECT_EQ(out[0].xE, 30.0f);
  // A later full scan starts at the min scale again.
  EXPECT_EQ(detector.process(image, uls, act), 1);
  EXPECT_EQ(uls[0].zE, 1.5f);
}

TEST_F(ScanDetectorTest, NothingAcceptedGivesTheBestCandidate) {
  vbf_ScanDetector detector;
  detector.featureE = e25_TestFeature(-0.3f);
  detector.bitParamE = vbf_BitParam();
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ASSERT_EQ(detector.process(image, uls, act), 1);
  EXPECT_FLOAT_EQ(act[0], -0.3f);  // one stage: its best activity
  // Column 0 and row 0 at scale 1 map to (0 - 6) * 1 and (0 - 8) * 1.
  EXPECT_EQ(uls[0].xE, -6.0f);     // the first window, inside the border
  EXPECT_EQ(uls[0].yE, -8.0f);

  // A first scale without window positions: (0, 0, 0) at -1.
  vbf_ScanDetector large;
  large.minDefScaleE = 7.5f;  // a 28 x 29 bit image with its borders
  e25_TestFeature wide(-0.3f);
  wide.widthE = 30;
  wide.heightE = 30;
  large.featureE = wide;
  large.bitParamE = vbf_BitParam();
  ASSERT_EQ(large.process(image, uls, act), 1);
  EXPECT_EQ(act[0], -1.0f);
  EXPECT_EQ(uls[0].zE, 0.0f);

  // add turns single settings into lists and counts the new stage.
  vbf_ScanDetector all;
  all.featureE = e25_TestFeature(0.5f);
  all.bitParamE = vbf_BitParam();
  // From a threshold of 1 upwards overlap removal drops nothing, so neighbouring windows with
  // equal activity are all reported.
  all.overlapThrE = 1.0f;
  EXPECT_GT(all.process(image, uls, act), 100);  // every window
  all.add(vbf_BitParam(), e25_TestFeature(-1.0f));
  ASSERT_EQ(all.process(image, uls, act), 1);
  // The second of two stages fails with -1, so the stage reached is 1 and the confidence is (-1 +
  // 1 + 1 - 2) / 2 = -0.5. The 0.5 of the first stage does not enter.
  EXPECT_FLOAT_EQ(act[0], (-1.0f + 1 + 1 - 2) / 2);
  EXPECT_EQ(dynamic_cast<const ebs_ObjectList&>(*all.featureE.get()).size(), 2);
}

TEST_F(ScanDetectorTest, RangesAndVerificationOrder) {
  vbf_ScanDetector detector;
  detector.featureE = e25_TestFeature(0.5f);
  detector.bitParamE = vbf_BitParam();
  detector.overlapThrE = 1.0f;
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, i);
    // The nodes are 20 apart, so sizes 10 to 80 give scales 0.5 to 4, the lower one raised to 1,
    // and sizes 40 to 80 give 2 to 4.
    graph.position(i, ets_Float3DVec(20.0f * i, 0, 0));
  }
  detector.refGraphE = graph;
  const std::string noDistance =
      "ert_Error void vbf_ScanDetector::setRange( float minDistA, float "
      "maxDistA ):\nCould not determine reference distance in reference graph";
  EXPECT_TRUE(detector.setRange(10, 80));
  ets_Float3DVecArr uls, out;
  ebs_FloatArr act;
  // The scanner shows the scales of the last scan, so a scan has to follow setRange before they
  // can be read.
  detector.process(image, uls, act);
  EXPECT_EQ(detector.scanner().minScaleE, 1.0f);  // not 0.5
  EXPECT_EQ(detector.scanner().maxScaleE, 4.0f);
  detector.setRange(40, 80);
  detector.process(image, uls, act);
  EXPECT_EQ(detector.scanner().minScaleE, 2.0f);
  // The graph has only the ids 0 and 1, so no second reference node is found.
  detector.refId2E = 7;
  EXPECT_EQ(errorText([&] { detector.setRange(10, 80); }), noDistance);
  graph.position(1, ets_Float3DVec(0, 0, 5));  // the nodes coincide in x-y
  detector.refGraphE = graph;
  detector.refId2E = 1;
  EXPECT_EQ(errorText([&] { detector.setRange(10, 80); }), noDistance);

  ets_Float3DVecArr candidates;
  // Equal neighbouring scales are allowed; it is the drop from 2 to 1.5 that throws.
  for (float s : {2.0f, 2.0f, 1.5f}) vbf_add(candidates, ets_Float3DVec(10 * s, 10 * s, s));
  EXPECT_EQ(errorText([&] { detector.process(image, candidates, out, act); }),
            "ert_Error int32 vbf_ScanDetector::process( const eim_ByteImage& "
            "imageA, const ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& "
            "outUlsArrA, ebs_FloatArr& actArrA ) const:\nScales in inUlsArrA "
            "are not sorted in ascending order");
  candidates[2] = ets_Float3DVec(12, 9, 3);
  vbf_add(candidates, ets_Float3DVec(30, 0, 3));
  vbf_add(candidates, ets_Float3DVec(0, 0, 99));  // beyond the largest scale: skipped
  ASSERT_EQ(detector.process(image, candidates, out, act), 4);
  // Accepted windows keep the order of the input, so out[2] is candidates[2].
  EXPECT_EQ(out[2].xE, 12.0f);
  EXPECT_EQ(out[3].zE, 3.0f);
  EXPECT_EQ(act[3], 0.5f);
  ets_Float3DVecArr none;
  // Verifying an empty list gives 0, whereas a full scan that accepts nothing still reports its
  // best failure.
  EXPECT_EQ(detector.process(image, none, out, act), 0);
}

TEST_F(ScanDetectorTest, StagesMustFitAndPair) {
  const std::string init = "ert_Error void vbf_ScanDetector::init() const:\n";
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  vbf_ScanDetector detector;
  detector.bitParamE = vbf_BitParam();
  EXPECT_EQ(errorText([&] { detector.process(image, uls, act); }),
            init + "no feature");
  // After a failed call the next process checks the settings again, so plain assignments are
  // enough to move from one error to the next.
  detector.featureE = e25_TestFeature(1);
  detector.patchWidthE = 6;
  EXPECT_EQ(errorText([&] { detector.process(image, uls, act); }),
            init + "patch width inconsistent");
  detector.patchWidthE = -1;
  ebs_ObjectList stages;
  stages.add(e25_TestFeature(1));
  stages.add(e25_TestFeature(1));
  // Two features now face a single bit parameter, which cannot be paired one to one.
  detector.featureE = stages;
  EXPECT_EQ(errorText([&] { detector.process(image, uls, act); }),
            init + "the bit parameters do not pair with the stages");
  detector.featureE = e25_TestFeature(1);
  // A stride of 2 asks for the coarse pass, which runs the leading stages of the first stage and
  // therefore needs one that is itself made of stages.
  detector.preScanStrideE = 2;
  EXPECT_NE(errorText([&] { detector.process(image, uls, act); })
                .find("the coarse pass needs a vbf_Cascade or a vbf_Sequence "
                      "as first stage, not 'e25_TestFeature'"),
            std::string::npos);
  vde_DetInfoArr infos;
  EXPECT_EQ(errorText([&] { detector.process(static_cast<const eim_Image&>(image),
                                             ets_IntRect(), infos); }),
            "ert_Error int32 process( const eim_Image& imageA, const "
            "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const:\n"
            "eim_ByteImage is not handled in vbf_ScanDetector");
  // The first add succeeds and turns the settings into lists; the integer array then put in place
  // of the parameters makes the second add fail.
  EXPECT_NE(errorText([&] { detector.add(vbf_BitParam(), e25_TestFeature(1));
                            detector.bitParamE = ebs_IntArr();
                            detector.add(vbf_BitParam(), e25_TestFeature(1)); })
                .find("\n:invalid bit parameters"),
            std::string::npos);
}

TEST_F(ScanDetectorTest, StoredFormsAndOlderVersions) {
  vbf_ScanDetector detector = targetDetector(30, 21, 1.5f);
  // Values other than the defaults are used, so a field lost in storing would show up in the copy.
  detector.preScanStrideE = 3;
  detector.preFilterE = true;
  detector.refId2E = 9;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_ScanDetector back = kernel_testing::roundTrip(detector, kind);
    EXPECT_EQ(back.preScanStrideE, 3);
    EXPECT_TRUE(back.preFilterE);
    EXPECT_EQ(back.refId2E, 9);
    EXPECT_EQ(back.minDefScaleE, 1.5f);
    // The stored patch width is still -1, so 16 comes from the restored feature.
    EXPECT_EQ(back.patchWidth(), 16);
  }
  std::string text = kernel_testing::text(detector);
  EXPECT_NE(text.find("\npre scan stride = 3\n"), std::string::npos);
  text.replace(text.find("1.04"), 4, "1.03");
  // The pre filter field is the last one written, so cutting from its label to the end leaves what
  // a 1.03 text holds.
  text.erase(text.find("pre filter"));
  vbf_ScanDetector older;
  // Set to the opposite of the default, so the check below tells a kept value from a reset one.
  older.preFilterE = true;
  kernel_testing::ByteInStream in(text, esm_IO_ASCII);
  older.read(in);
  EXPECT_TRUE(older.preFilterE);
  EXPECT_EQ(older.preScanStrideE, 3);
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  // Back to a plain full scan, in which the feature read from the older text must find its window
  // again.
  older.preScanStrideE = 1;
  older.preFilterE = false;
  ASSERT_EQ(older.process(image, uls, act), 1);
  EXPECT_EQ(uls[0].xE, 30.0f);
}

}  // namespace
