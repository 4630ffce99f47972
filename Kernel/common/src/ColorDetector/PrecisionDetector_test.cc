/*
 * Scans small synthetic pictures of bright squares with hand-made cascades and checks what the
 * detector reports, from the refusal of unusable settings to the stored form. Most scanning tests
 * build a detector with e15_squareDetector, change public fields or call setters, then run process
 * on an image from e15_squareImage. The scan writes mutable work state even on a const detector,
 * so several tests read scale, collected or initialised after a call to see how the result came
 * about. Expected positions rest on a 24 x 24 patch whose centre cell, 8 pixels wide, holds the
 * square.
 */
#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/ColorDetector/AngleMap.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/ColorDetector/testing/Cascades.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

// Error texts begin with the signature of the throwing method; this is the prefix for the
// three-argument process, which the two-argument call below also ends in.
const char kProcess[] =
    "ert_Error int32 vcf_PrecisionDetector::process( const eim_Image& imageA, "
    "const ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const:\n";

class PrecisionDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { vcf_init(); }
};

// The detections of a picture of one square (side sideA at xA, yA).
vde_DetInfoArr detect(const vcf_PrecisionDetector& detectorA, int32 sideA,
                      int32 xA = 60, int32 yA = 50) {
  // The picture is 200 x 160, so the largest scale at which a 24-pixel patch fits is 160 / 24,
  // about 6.7.
  const eim_SegmLCByteImage image = e15_squareImage(
      200, 160, {ets_IntRect(xA, yA, xA + sideA, yA + sideA)});
  vde_DetInfoArr found;
  // An empty region stands for the whole image.
  detectorA.process(image, ets_IntRect(0, 0, 0, 0), found);
  return found;
}

// The square lies in the centre cell of the patch: a detection of it has
// scale side / 8 (to about one scale step, 1.1) and its centre on the
// square's.
void expectSquare(const vde_DetInfo& infoA, int32 sideA, int32 xA, int32 yA,
                  const std::string& whatA) {
  // ulsE holds the window's upper left corner and, in zE, its scale. Half the patch is 12 patch
  // pixels, so the corner plus 12 * s is the window's centre. A square of side 16 at x = 120
  // should give scale 2 and a corner near 104, since 104 + 24 = 128 is the square's centre; the
  // centre may be off by 0.06 * 16 + 0.5 = 1.46 pixels.
  const float s = infoA.ulsE.zE;
  EXPECT_NEAR(s, sideA / 8.0f, 0.11f * sideA / 8.0f) << whatA;
  EXPECT_NEAR(infoA.ulsE.xE + 12 * s, xA + sideA * 0.5f, 0.06f * sideA + 0.5f)
      << whatA;
  EXPECT_NEAR(infoA.ulsE.yE + 12 * s, yA + sideA * 0.5f, 0.06f * sideA + 0.5f)
      << whatA;
  EXPECT_GT(infoA.actE, 0) << whatA;
  EXPECT_LT(infoA.actE, 1) << whatA;
}

TEST_F(PrecisionDetectorTest, ProcessRefusesWhatItCannotScan) {
  const vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  vde_DetInfoArr found;
  const eim_ByteImage grey(40, 40, false);
  EXPECT_EQ(errorText([&] { detector.process(grey, found); }),
            std::string(kProcess) +
                "Color image required.\nInput image (eim_ByteImage) must be "
                "eim_SegmLCByteImage");
  // The third argument is log2SizeRatio: 1 means chroma at half the luminance resolution, which
  // the scan does not take.
  const eim_SegmLCByteImage halfChroma(48, 48, 1, false);
  EXPECT_THAT(errorText([&] {
                detector.process(halfChroma, ets_IntRect(), found);
              }),
              HasSubstr("not at full resolution (log2SizeRatio = 1)"));

  const eim_SegmLCByteImage image = e15_squareImage(64, 64, {});
  struct Case {
    void (*edit)(vcf_PrecisionDetector&);
    std::string error;
  };
  // Each entry spoils one setting. NaN has an entry of its own because it compares false with
  // every number, so a check of the form "step <= 1" would let it pass. The borders are tried both
  // too large and negative.
  const Case cases[] = {
      {[](vcf_PrecisionDetector& d) {
         // Poses 0, 90, 180 and -90, each within 10 degrees: none serves
         // [30, 40].
         vcf_RectFeature narrow = e15_squareCascade();
         narrow.specsE.rollDevE = 10;
         d.mainChannelsE = vcf_ChannelArr();
         d.mainChannelsE.add(narrow);
         d.setRollRange(30, 10);
       },
       "no active channels"},
      {[](vcf_PrecisionDetector& d) { d.scaleStepE = 1; },
       "scale step 1 must be above 1"},
      {[](vcf_PrecisionDetector& d) { d.scaleStepE = std::nanf(""); },
       "scale step nan must be above 1"},
      {[](vcf_PrecisionDetector& d) { d.splitSizeE = 0; },
       "split size 0 must be positive"},
      {[](vcf_PrecisionDetector& d) { d.borderWidthE = 25; },
       "border 25 x 0 exceeds the 24 x 24 patch"},
      {[](vcf_PrecisionDetector& d) { d.borderHeightE = -0x40000000; },
       "border 0 x -1073741824 exceeds the 24 x 24 patch"},
      {[](vcf_PrecisionDetector& d) {
         // The cascade itself is valid; only the colour format it asks for is refused.
         vcf_RectFeature yrgb = e15_squareCascade();
         yrgb.specsE.colorFormatE = vcf_YRGB;
         d.mainChannelsE = vcf_ChannelArr();
         d.mainChannelsE.add(yrgb);
       },
       "unhandled color format"},
  };
  // Each case edits a fresh copy, so that one bad setting cannot hide the error of the next.
  for (const Case& c : cases) {
    vcf_PrecisionDetector edited = detector;
    c.edit(edited);
    EXPECT_THAT(errorText([&] { edited.process(image, ets_IntRect(), found); }),
                HasSubstr(c.error));
  }
}

// Scales are object sizes divided by the reference distance. With a distance of 10, the upper size
// 100 gives scale 10; the lower size 1 would give 0.1 and is expected to be raised to 0.2.
TEST_F(PrecisionDetectorTest, InitDerivesScalesClusterSizeAndClipping) {
  vcf_PrecisionDetector detector = e15_squareDetector(e15_acceptAllCascade(5));
  detector.refDistanceE = 10;
  detector.setRange(1, 100);
  detector.internalSensitivityE = -2;
  detector.init();
  EXPECT_TRUE(detector.initialised());
  EXPECT_FLOAT_EQ(detector.minScale(), 0.2f);
  EXPECT_FLOAT_EQ(detector.maxScale(), 10);
  // A sensitivity of -2 asks for more agreeing windows per cluster, 1 + 2 = 3, and leaves all five
  // stages active.
  EXPECT_EQ(detector.minClusterSize(), 3);
  EXPECT_EQ(detector.mainChannelsE.active(0).activeStages(), 5);

  // Settings that stay within their tolerance keep the detector
  // initialised; changes make it initialise again.
  detector.setRange(1.05f, 100);
  // These calls repeat the values in force, and a sensitivity of 0.2 becomes the integer 0, so
  // none of them may cost a new init.
  EXPECT_TRUE(detector.setRollRange(-45, 90));
  EXPECT_TRUE(detector.setMaxObjects(-1));
  EXPECT_TRUE(detector.setSensitivity(0.2f));
  // Pan and tilt setters are not overridden by this detector; the inherited ones answer false and
  // leave its state alone.
  EXPECT_FALSE(detector.setPanRange(-10, 20));
  EXPECT_FALSE(detector.setTiltRange(-10, 20));
  EXPECT_TRUE(detector.initialised());
  // The arguments are start and extent, so -30 and 60 mean the interval from -30 to 30.
  EXPECT_TRUE(detector.setRollRange(-30, 60));
  EXPECT_FALSE(detector.initialised());
  EXPECT_EQ(detector.minRollE, -30);
  EXPECT_EQ(detector.maxRollE, 30);
  detector.init();
  detector.setRollRange(-30, 60);
  EXPECT_TRUE(detector.initialised());

  // Writing a public field does not clear the initialised flag. The setter after it does, because
  // 2.2 becomes 2 and differs from the stored 0.
  detector.internalSensitivityE = 0;
  detector.setSensitivity(2.2f);
  EXPECT_FALSE(detector.initialised());
  detector.init();
  // A positive sensitivity works on the cascade instead: the cluster size stays at 1 and two of
  // the five stages are dropped, leaving 3.
  EXPECT_EQ(detector.minClusterSize(), 1);
  EXPECT_EQ(detector.mainChannelsE.active(0).activeStages(), 3);
  detector.setMaxObjects(2);
  EXPECT_FALSE(detector.initialised());
}

TEST_F(PrecisionDetectorTest, AFailedInitLeavesTheDetectorUninitialised) {
  const eim_SegmLCByteImage image = e15_squareImage(64, 64, {});
  vde_DetInfoArr found;
  vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  detector.patchSizeE = vcf_PatchSize(20, 20);
  // The second attempt matters: had the failed init marked itself done, process would skip it and
  // scan with half-derived settings instead of reporting the mismatch again.
  for (int32 attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(errorText([&] { detector.process(image, ets_IntRect(), found); }),
              "ert_Error void vcf_PrecisionDetector::init() const:\npatch size "
              "mismatch");
    EXPECT_FALSE(detector.initialised());
  }
  // A cascade turned a quarter for the roll range reads a patch of swapped
  // sides, which a non-square patch cannot give it.
  vcf_RectFeature tall = e15_acceptAllCascade(1);
  tall.patchHeightE = 30;
  vcf_PrecisionDetector turned = e15_squareDetector(tall);
  turned.patchSizeE = vcf_PatchSize(24, 30);
  // The default roll interval needs no turned cascade, so the 24 x 30 patch is accepted until the
  // range is widened to the full circle.
  EXPECT_NO_THROW(turned.init());
  turned.setRollRange(-180, 360);
  EXPECT_THAT(errorText([&] { turned.init(); }),
              HasSubstr("patch size mismatch: a cascade turned for the roll "
                        "range reads 30 x 24 pixels, the patch is 24 x 30"));
  // The earlier successful init no longer counts: the new roll range withdrew it and the failed
  // one must not restore it.
  EXPECT_FALSE(turned.initialised());
}

TEST_F(PrecisionDetectorTest, FindsTheSquareAtItsPositionAndScale) {
  const vcf_PrecisionDetector plain = e15_squareDetector(e15_squareCascade());
  vcf_PrecisionDetector tiled = plain;
  tiled.splitSizeE = 20;  // several tiles at every scale
  vcf_PrecisionDetector unhalved = plain;
  // Halving would start only beyond scale 2^10, which a 200 x 160 picture never reaches, so every
  // scale runs on the full image.
  unhalved.downscaleExpE = 10;
  vcf_PrecisionDetector proposed = plain;
  // Proposals on a grid of step 2 wherever the luminance is not flat.
  vcf_RectFeature everywhere = e15_acceptAllCascade();
  // The translation tolerance of the first pre cascade sets the stride of the proposal grid.
  everywhere.specsE.transDevE = 1;
  proposed.preChannelsE.add(everywhere);
  proposed.minVarianceE = 10;
  struct Variant {
    const vcf_PrecisionDetector* detector;
    const char* name;
  };
  // The sides correspond to scales 1, 1.75, 3 and 5. The last needs a window of 120 pixels, from
  // (20, 10) to (140, 130), which still fits into the picture.
  for (int32 side : {8, 14, 24, 40}) {
    for (const Variant& v : {Variant{&plain, "plain"}, Variant{&tiled, "tiled"},
                             Variant{&unhalved, "unhalved"},
                             Variant{&proposed, "proposed"}}) {
      const std::string what = std::string(v.name) + " " + std::to_string(side);
      const vde_DetInfoArr found = detect(*v.detector, side, 60, 50);
      // Many neighbouring windows may accept the same square; exactly one record shows that
      // clustering merged them, also across tile borders.
      ASSERT_EQ(found.size(), 1) << what;
      expectSquare(found[0], side, 60, 50, what);
      EXPECT_GE(found[0].hitE, 1) << what;
    }
  }
  // Halving took place for the large squares: scales above 2 ran on a
  // halved image.
  detect(plain, 40);
  // scale() keeps the value of the last scan, so the scan is repeated here to make sure it belongs
  // to this detector and picture.
  EXPECT_GT(plain.scale(), 4);

  // Two squares, and a region that holds only the second.
  const eim_SegmLCByteImage two = e15_squareImage(
      200, 160, {ets_IntRect(20, 20, 36, 36), ets_IntRect(120, 90, 136, 106)});
  vde_DetInfoArr found;
  EXPECT_EQ(plain.process(two, ets_IntRect(0, 0, 0, 0), found), 2);
  EXPECT_EQ(plain.process(two, ets_IntRect(90, 60, 180, 140), found), 1);
  // Detections are given in image coordinates, not relative to the region: the square is expected
  // at (120, 90) although the region starts at (90, 60).
  expectSquare(found[0], 16, 120, 90, "region");
  // A region outside the image is the whole image.
  EXPECT_EQ(plain.process(two, ets_IntRect(500, 500, 600, 600), found), 2);
}

// The return value counts records, so an empty result also yields 1. A caller has to look at the
// act to tell it from a real detection.
TEST_F(PrecisionDetectorTest, NothingFoundGivesOneRecordOfActMinusOne) {
  const vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  vde_DetInfoArr found;
  EXPECT_EQ(detector.process(e15_squareImage(120, 100, {}), ets_IntRect(),
                             found),
            1);
  EXPECT_EQ(found[0].actE, -1);

  const eim_SegmLCByteImage two = e15_squareImage(
      200, 160, {ets_IntRect(20, 20, 36, 36), ets_IntRect(120, 90, 136, 106)});
  detector.addBlindRegion(ets_IntRect(10, 10, 40, 40));
  EXPECT_EQ(detector.process(two, ets_IntRect(), found), 1);
  expectSquare(found[0], 16, 120, 90, "beside a blind region");
  // Blind regions add up until they are cleared; this one covers the whole picture.
  detector.addBlindRegion(ets_IntRect(0, 0, 200, 160));
  EXPECT_EQ(detector.process(two, ets_IntRect(), found), 1);
  EXPECT_EQ(found[0].actE, -1);
  // The record of act -1 is made for the caller only and is not among the collected windows.
  EXPECT_EQ(detector.collected().size(), 0);
  detector.clearBlindRegions();
  EXPECT_EQ(detector.process(two, ets_IntRect(), found), 2);
}

TEST_F(PrecisionDetectorTest, MaxObjectsStopsTheScanAndCutsTheResults) {
  // Every window accepted; scales 1 to 1.5 on tiles of 6 patch pixels,
  // each holding at most 7 x 7 windows.
  vcf_PrecisionDetector detector = e15_squareDetector(e15_acceptAllCascade());
  detector.splitSizeE = 6;
  // With a threshold this high only nearly identical windows join a cluster, so the unlimited run
  // keeps more than two results.
  detector.overlapThrE = 0.9f;
  detector.setRange(8, 12);
  const eim_SegmLCByteImage image = e15_squareImage(64, 48, {});
  vde_DetInfoArr found;
  detector.process(image, ets_IntRect(), found);
  const int32 unlimited = detector.collected().size();
  EXPECT_GT(found.size(), 2);

  // The scan may stop once 2 * 210 = 420 windows are collected, 210 being the detections per
  // object.
  detector.setMaxObjects(2);
  EXPECT_LE(detector.process(image, ets_IntRect(), found), 2);
  const int32 collected = detector.collected().size();
  EXPECT_GE(collected, 420);
  // The limit may be passed within a tile that is still finished: at most 419 windows before it
  // plus 7 * 7 = 49 from it make 468.
  EXPECT_LT(collected, 420 + 49);
  // Fewer windows than in the unlimited run prove that the scan itself ended early, not just that
  // the result list was cut.
  EXPECT_LT(collected, unlimited);
}

TEST_F(PrecisionDetectorTest, WeightedAverageMergesAClusterDroppingOutliers) {
  const vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  vde_DetInfoArr windows;
  const ets_Float3DVec at(10, 20, 2);
  // After the position come act, tilt, pan and roll. The acts 3, 1 and 1 are the weights of the
  // windows that are kept.
  windows.add(vde_DetInfo(at, 3, 10, -20, 170, 4, 1));
  windows.add(vde_DetInfo(at, 1, 30, 20, -170, 2, 2));
  windows.add(vde_DetInfo(at, 1, 0, 0, 170, 2, 1));
  // Centre 40 patch pixels away: an outlier.
  windows.add(vde_DetInfo(ets_Float3DVec(90, 20, 2), 2, 0, 0, 170, 4, 1));
  ebs_IntArr order;
  for (int32 i = 0; i < 4; ++i) order.add(i);

  const vde_DetInfo merged = detector.weightedAverage(windows, order, 0, 4);
  EXPECT_FLOAT_EQ(merged.actE, 5);  // the sum, before the logistic map
  EXPECT_FLOAT_EQ(merged.tiltE, (3 * 10 + 30) / 5.0f);
  EXPECT_FLOAT_EQ(merged.panE, (3 * -20 + 20) / 5.0f);
  // -170 lies 20 degrees from 170: the mean is 174, not 0.
  EXPECT_FLOAT_EQ(merged.rollE, 174);
  // Had the fourth window been kept, its act of 2 would have pulled x to (5 * 10 + 2 * 90) / 7,
  // about 33.
  EXPECT_NEAR(merged.ulsE.xE, 10, 1e-4);
  EXPECT_NEAR(merged.ulsE.yE, 20, 1e-4);
  EXPECT_FLOAT_EQ(merged.ulsE.zE, 2);
  EXPECT_EQ(merged.hitE, 4);
  EXPECT_EQ(merged.gdxE, 2);

  vde_DetInfoArr pair;
  pair.add(vde_DetInfo(at, 1, 0, 0, 170, 0, 1));
  pair.add(vde_DetInfo(at, 1, 0, 0, -170, 0, 1));
  // Two equal weights at 170 and -170 meet at the half turn, where a plain mean would give 0. The
  // absolute value is taken because 180 and -180 are the same roll.
  EXPECT_FLOAT_EQ(std::fabs(detector.weightedAverage(pair, order, 0, 2).rollE),
                  180);

  // Offset 2 plus size 3 asks for five entries of an index array that has four.
  EXPECT_EQ(errorText([&] { detector.weightedAverage(windows, order, 2, 3); }),
            "ert_Error vde_DetInfo vcf_PrecisionDetector::weightedAverage( "
            "const vde_DetInfoArr& infoArrA, const ebs_IntArr& indexArrA, "
            "int32 offsetA, int32 sizeA ) const:\noffset + size out of range");
  // Here the range fits the index array, but its third entry names window 2 while the pair holds
  // only windows 0 and 1, so the index values need a check of their own.
  EXPECT_THAT(errorText([&] { detector.weightedAverage(pair, order, 0, 3); }),
              HasSubstr("index 2 is outside the 2 windows"));
}

TEST_F(PrecisionDetectorTest, TilesOverlapByHalfAPatchAndHalvingWorksInPlace) {
  vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  detect(detector, 8);  // leaves the scale at its last value
  const float scale = detector.scale();
  // workRegion reads the current scale, so the expected margin, half a patch rounded up, has to be
  // computed from the same value.
  const int32 m = int32(std::ceil(24 * scale * 0.5));
  const ets_IntRect rect(0, 0, 10, 7);
  // Three columns cut the width 10 at 10 / 3 and 20 / 3, rounded up to 4 and 7; two rows cut the
  // height 7 at 3.5, rounded up to 4. Only sides shared with another tile get the margin, so tile
  // (0, 0) starts at 0 and the last row ends at 7. The grown sides are not clipped to the
  // rectangle.
  const ets_IntRect first = detector.workRegion(rect, 0, 0, 3, 2);
  const ets_IntRect middle = detector.workRegion(rect, 1, 1, 3, 2);
  EXPECT_EQ(first.vecMinE.xE, 0);
  EXPECT_EQ(first.vecMaxE.xE, 4 + m);
  EXPECT_EQ(first.vecMaxE.yE, 4 + m);
  EXPECT_EQ(middle.vecMinE.xE, 4 - m);
  EXPECT_EQ(middle.vecMaxE.xE, 7 + m);
  EXPECT_EQ(middle.vecMinE.yE, 4 - m);
  EXPECT_EQ(middle.vecMaxE.yE, 7);

  eim_SegmLCByteImage image(9, 7, 0, false);
  for (int32 i = 0; i < 63; ++i) {
    image.yImagePtrE->pixels()[i] = uint8(i * 37);
    image.uvImagePtrE->pixels()[i] = ebs_UVByte(uint8(i * 11), uint8(255 - i));
  }
  // The section is 8 x 5 pixels; halving gives 4 x 2 and drops the odd last row.
  const ets_IntRect section(1, 2, 9, 7);
  eim_SegmLCByteImage half;
  vcf_PrecisionDetector::downscale(image, section, half);
  ASSERT_EQ(half.width(), 4);
  ASSERT_EQ(half.height(), 2);
  const uint8* y = image.yImagePtrE->pixels();
  // Pixel 5 of the 4-wide result is column 1, row 1. It covers source columns 3 and 4 and rows 4
  // and 5, counted from the section's corner (1, 2). Adding 2 before the shift rounds the mean to
  // the nearest value.
  EXPECT_EQ(half.yImagePtrE->pixels()[5],
            (y[4 * 9 + 3] + y[4 * 9 + 4] + y[5 * 9 + 3] + y[5 * 9 + 4] + 2) >> 2);
  const ebs_UVByte* uv = image.uvImagePtrE->pixels();
  // The first chroma pixel starts at column 1, row 2 of the 9-wide source, which is index 2 * 9 +
  // 1 = 19; the row below starts at 28.
  EXPECT_EQ(half.uvImagePtrE->pixels()[0].vE,
            (uv[19].vE + uv[20].vE + uv[28].vE + uv[29].vE + 2) >> 2);
  // With source and result the same object, the output must not overwrite pixels that are still to
  // be read, nor the size be changed too early.
  eim_SegmLCByteImage inPlace = image;
  vcf_PrecisionDetector::downscale(inPlace, section, inPlace);
  EXPECT_TRUE(inPlace == half);
  EXPECT_THAT(errorText([&] {
                vcf_PrecisionDetector::downscale(image, ets_IntRect(4, 0, 12, 4),
                                                 half);
              }),
              HasSubstr("does not lie in the 9 x 7 image"));
}

TEST_F(PrecisionDetectorTest, CreateGraphPlacesTheReferenceGraph) {
  vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  vde_DetInfo info(ets_Float3DVec(100, 50, 2), 0.5f, 0, 0, 90, 0, 1);
  egp_SpatialGraph graph;
  ASSERT_TRUE(detector.createGraph(info, graph));
  ASSERT_EQ(graph.numberOfNodes(), 2);
  // (8, 12) and (16, 12) turned a quarter about the patch centre (12, 12),
  // scaled by 2 and moved onto (100, 50).
  const ets_Float3DMat m = info.poseMat(vde_EULER_CONVENTION_0);
  for (int32 i = 0; i < 2; ++i) {
    // The nodes lie 4 patch pixels left and right of the centre, so only the x offset from the
    // centre, -4 or 4, is turned before the centre is added back.
    const ets_Float3DVec turned =
        m * ets_Float3DVec(8.0f + 8 * i - 12, 0, 0) + ets_Float3DVec(12, 12, 0);
    EXPECT_NEAR(graph.position(i).xE, 100 + 2 * turned.xE, 1e-4);
    EXPECT_NEAR(graph.position(i).yE, 50 + 2 * turned.yE, 1e-4);
  }
  // This check does not depend on the pose matrix: 8 patch pixels between the nodes at scale 2 are
  // 16 input pixels, now along y. The sign is left open.
  EXPECT_NEAR(std::fabs(graph.position(0).yE - graph.position(1).yE), 16,
              1e-4);
  EXPECT_TRUE(graph.principalMatE == m);

  // A missing reference graph is reported by an exception, not by a false return.
  detector.refGraphE = ebs_ObjectRef();
  EXPECT_THAT(errorText([&] { detector.createGraph(info, graph); }),
              HasSubstr("the detector has no reference graph"));
}

TEST_F(PrecisionDetectorTest, StoredFormRoundTripsAndReadsVersion100) {
  vcf_PrecisionDetector detector = e15_squareDetector(e15_squareCascade());
  detector.preChannelsE.add(e15_squareCascade(1.0f));
  vcf_AngleMap map;
  map.srcArrE.add(30);
  map.dstArrE.add(20);
  detector.panMapE = map;
  detector.maxObjectsE = 3;
  const std::string written = text(detector);
  EXPECT_THAT(written, HasSubstr("vcf_PrecisionDetector 1.01\n"
                                 "patch size =                  vcf_PatchSize"));
  EXPECT_THAT(written, HasSubstr("\ndetections per object =       210\n"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_PrecisionDetector back = roundTrip(detector, kind);
    EXPECT_EQ(text(back, kind), text(detector, kind));
    // Work state is not stored, so a detector that was read has to derive its settings again.
    EXPECT_FALSE(back.initialised());
  }

  // 1.00 ends after the tilt map: max objects and detections per object
  // keep the values of the detector read into.
  std::string old = written;
  // The first "1.01" in the text is the detector's own version, in the opening line.
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("max objects ="));
  vcf_PrecisionDetector into;
  // A value other than the default -1 shows that reading left the field alone and did not reset
  // it.
  into.maxObjectsE = 7;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  into.read(in);
  EXPECT_EQ(into.maxObjectsE, 7);
  EXPECT_EQ(into.detectionsPerObjectE, 210);
  EXPECT_EQ(text(into.mainChannelsE), text(detector.mainChannelsE));
  // The patch size may also be written as a bare pair without a class name; the rest of the text
  // is kept as it was.
  const vcf_PrecisionDetector shortSize = readText<vcf_PrecisionDetector>(
      written.substr(0, written.find("patch size =")) + "patch size = ( 24, 24 )" +
      written.substr(written.find("\nmin distance")));
  EXPECT_EQ(shortSize.patchHeight(), 24);

  std::string wrongGraph = written;
  const size_t graph = wrongGraph.find("ref graph =");
  // The angle map put in place of the graph is itself well formed, so only the check of the
  // object's class can refuse it.
  wrongGraph.replace(graph, wrongGraph.find("\nref distance") - graph,
                     "ref graph =                   " + text(map));
  EXPECT_THAT(errorText([&] { readText<vcf_PrecisionDetector>(wrongGraph); }),
              HasSubstr("ref graph (vcf_AngleMap) must be egp_SpatialGraph"));
}

}  // namespace
