/*
 * Runs whole scans over a fixed noise image and compares the windows and activities with values
 * worked out by hand or recomputed in the test. The bit stages are test features with constant
 * scores, so the outcome of a scan depends on the stage values and the patch feature rather than
 * on the picture. The tests cover the combination of scores, the place where the patch bytes are
 * read, the candidate reported when nothing survives, assignment between the detector classes,
 * error texts and the stored form.
 */
#include "Kernel/common/src/integral_image_detectors/ScanDetector.h"

#include <cmath>
#include <random>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The arrays uls and act are shared by the scans of a test and hold the result of the latest
// process call that was given them.
class PatchScanDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e25_init();
    e27_init();
    image.size(90, 70);
    // The fixed seed makes the picture, and so the scan results, the same on each run.
    std::mt19937 rng(41);
    for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  }

  // A detector whose bit stages score the given fixed activities on 8 x 8
  // windows; nothing merges.
  static vpf_ScanDetector staged(std::initializer_list<float> activitiesA) {
    vpf_ScanDetector detector;
    for (float a : activitiesA) detector.add(vbf_BitParam(), e25_TestFeature(a));
    detector.overlapThrE = 1.0f;
    return detector;
  }

  // A patch feature scoring the constant biasA (a 4 x 4 window).
  static e27_CornerFeature constant(float biasA) {
    // The third argument is 0, so the score does not depend on the bytes of the window.
    return e27_CornerFeature(4, 4, 0.0f, biasA);
  }

  eim_ByteImage image;
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
};

// Stage activities average; a patch logit l > 0 averages in, l <= 0 removes
// the window (and a scan where nothing survives reports the best logit).
TEST_F(PatchScanDetectorTest, StagesAndPatchLogitCombine) {
  const vpf_ScanDetector bitsOnly = staged({0.4f, 0.2f});
  // Over 100 windows pass, so the first and last entries checked below are different windows.
  ASSERT_GT(bitsOnly.process(image, uls, act), 100);
  // The mean of the two stages: (0.4 + 0.2) / 2 = 0.3.
  EXPECT_FLOAT_EQ(act[0], 0.3f);

  vpf_ScanDetector agreeing = staged({0.4f, 0.2f});
  agreeing.patchFeatureE = constant(float(std::log(3.0)));  // logit 0.5
  const int32 n = agreeing.process(image, uls, act);
  // A positive logit removes no window, so the count equals that of the bit stages alone. This
  // call overwrites act with the bit-only activities, which is why the agreeing detector runs
  // again below.
  ASSERT_EQ(n, bitsOnly.process(image, uls, act));
  agreeing.process(image, uls, act);
  // The stage mean 0.3 and the logit 0.5 give (0.3 + 0.5) / 2 = 0.4. The last window is checked as
  // well, to show that the whole list was updated.
  EXPECT_NEAR(act[0], 0.4f, 1e-6f);
  EXPECT_NEAR(act[n - 1], 0.4f, 1e-6f);

  struct Case {
    float bias, confidence;
  };
  // Bias 0 is the boundary case: its logit is 0, and the stage asks for more than 0. Bias -1 lies
  // clearly below. Both remove all windows, leaving the one best candidate.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{-1.0f, float(vpf_logit(-1.0))}}) {
    vpf_ScanDetector refusing = staged({0.4f, 0.2f});
    refusing.patchFeatureE = constant(c.bias);
    ASSERT_EQ(refusing.process(image, uls, act), 1);
    // The raw logit is reported, not its mean with the stage activity of 0.3.
    EXPECT_FLOAT_EQ(act[0], c.confidence);
    // The first window of the first scale: nothing later beats it.
    EXPECT_EQ(uls[0].xE, -6.0f);
    // Positions are relative to the picture, so the window at work-image pixel (0, 0) starts 6
    // columns left of it and 8 rows above it.
    EXPECT_EQ(uls[0].yE, -8.0f);
    EXPECT_EQ(uls[0].zE, 1.0f);
  }
}

// The patch feature scores each window's bytes in the work image: the
// survivors are exactly the windows whose own score has a positive logit.
TEST_F(PatchScanDetectorTest, PatchStageReadsTheWindowInTheWorkImage) {
  // The single bit stage accepts each window with 0.5, which leaves the choice to the patch
  // feature.
  vpf_ScanDetector detector = staged({0.5f});
  // With scale 1 as the largest, the scanner still holds the scale 1 work image after process
  // returns, and the loop below can read it.
  detector.maxDefScaleE = 1.0f;
  // With weight 1 and bias 0 the score depends on the bytes of the window, unlike that of
  // constant().
  const e27_CornerFeature corner(4, 4, 1.0f, 0.0f);
  detector.patchFeatureE = corner;
  const int32 n = detector.process(image, uls, act);

  const vpf_Scanner& scanner = detector.patchScanner();
  ASSERT_EQ(scanner.scale(), 1.0f);
  const uint8* work = scanner.workImage().arrPtrE;
  const int32 w = scanner.bitWidth();
  ets_Float3DVecArr expectedUls;
  ebs_FloatArr expectedAct;
  // process has already walked the windows, so the walk must be rewound before it is repeated
  // here.
  scanner.resetScan();
  int32 windows = 0;
  do {
    ++windows;
    // x + y * w is the full-image index that finalStage adds to the work image pointer, with rows
    // w bytes apart.
    const float l = float(vpf_logit(
        corner.activity(work + scanner.x() + scanner.y() * w, w)));
    if (l > 0) {
      // Takes off the borders of 6 and 8 to get picture coordinates; at scale 1 no further factor
      // applies.
      vbf_add(expectedUls, ets_Float3DVec(float(scanner.x() - 6),
                                          float(scanner.y() - 8), 1.0f));
      // The same float expression as in finalStage, so that the activities can be compared exactly
      // below.
      vbf_add(expectedAct, (0.5f + l) * 0.5f);
    }
  } while (scanner.next(1));
  ASSERT_EQ(n, expectedAct.size());
  // Guards against a trivial match: more than a quarter of the windows must survive and at least
  // one must fail.
  EXPECT_GT(n, windows / 4);
  EXPECT_LT(n, windows);
  // Comparing by position also shows that compacting the hits keeps them in scan order.
  for (int32 i = 0; i < n; ++i) {
    ASSERT_EQ(uls[i].xE, expectedUls[i].xE) << i;
    ASSERT_EQ(uls[i].yE, expectedUls[i].yE) << i;
    ASSERT_EQ(act[i], expectedAct[i]) << i;
  }
}

// When all windows die at the second of three stages, a full scan reports
// the raw best second-stage activity; verification keeps the normalised
// confidence of the bit-image detector.
TEST_F(PatchScanDetectorTest, BestCandidateIsRawInTheFullScanOnly) {
  // The second stage scores below 0 and stops all windows, so the third never contributes.
  const vpf_ScanDetector detector = staged({0.5f, -0.25f, 0.5f});
  ASSERT_EQ(detector.process(image, uls, act), 1);
  EXPECT_FLOAT_EQ(act[0], -0.25f);
  // The sum is -0.25 + 1 + 1 - 3 = -1.25, and divided by the three stages it gives about -0.417,
  // distinct from the raw -0.25.
  const float normalised = (-0.25f + 1 + 1 - 3) / 3;
  vbf_ScanDetector bits;
  // Hands the same three stages to the base class, which differs in how it reports the best failed
  // window.
  bits = detector;
  ASSERT_EQ(bits.process(image, uls, act), 1);
  EXPECT_FLOAT_EQ(act[0], normalised);

  ets_Float3DVecArr candidates, out;
  vbf_add(candidates, ets_Float3DVec(10, 12, 1.0f));
  // Verification of a given window yields the normalised value even from the patch detector.
  ASSERT_EQ(detector.process(image, candidates, out, act), 1);
  EXPECT_FLOAT_EQ(act[0], normalised);
  // Verification ignores the patch feature.
  vpf_ScanDetector patched = staged({0.5f});
  // In a full scan this bias would remove each window; here the activity stays at the 0.5 of the
  // bit stage.
  patched.patchFeatureE = constant(-5.0f);
  ASSERT_EQ(patched.process(image, candidates, out, act), 1);
  EXPECT_EQ(act[0], 0.5f);
}

TEST_F(PatchScanDetectorTest, AssignmentFromTheBitImageDetector) {
  vbf_ScanDetector bits;
  e25_TestFeature stage(0.5f);
  // The size is set on the stage only, so finding 10 and 12 in the target's own fields shows that
  // the effective size was copied.
  stage.widthE = 10;
  stage.heightE = 12;
  bits.featureE = stage;
  bits.bitParamE = vbf_BitParam();
  bits.overlapThrE = 0.3f;
  bits.refId2E = 4;
  egp_SpatialGraph graph;
  // One node is enough to recognise the graph after the copy. It is a spatial graph, so the
  // assignment keeps it.
  graph.addNode();
  bits.refGraphE = graph;

  vpf_ScanDetector detector;
  // Set beforehand to show that the assignment clears it.
  detector.patchFeatureE = constant(1.0f);
  detector = bits;
  EXPECT_EQ(detector.patchWidthE, 10);  // the effective size, stored
  EXPECT_EQ(detector.patchHeightE, 12);
  EXPECT_TRUE(detector.patchFeatureE.empty());
  EXPECT_EQ(detector.overlapThrE, 0.3f);
  EXPECT_EQ(detector.refId2E, 4);
  EXPECT_EQ(detector.refGraph().numberOfNodes(), 1);
  // The same stages find the same windows.
  ets_Float3DVecArr bitUls;
  ebs_FloatArr bitAct;
  const int32 n = bits.process(image, bitUls, bitAct);
  ASSERT_EQ(detector.process(image, uls, act), n);
  for (int32 i = 0; i < n; ++i) {
    EXPECT_EQ(uls[i].xE, bitUls[i].xE);
    EXPECT_EQ(uls[i].zE, bitUls[i].zE);
    EXPECT_EQ(act[i], bitAct[i]);
  }

  // Through the object assignment: both detector classes, nothing else.
  vpf_ScanDetector other;
  other.patchFeatureE = constant(1.0f);
  // The cast selects the ebs_Object overload, which has to find the class at run time; without it
  // the bit-image overload would be called directly.
  other = static_cast<const ebs_Object&>(bits);
  EXPECT_TRUE(other.patchFeatureE.empty());
  other.patchFeatureE = constant(2.0f);
  detector = static_cast<const ebs_Object&>(other);
  ASSERT_FALSE(detector.patchFeatureE.empty());
  // The patch feature is cloned, so the two detectors do not share one object.
  EXPECT_NE(detector.patchFeatureE.get(), other.patchFeatureE.get());
  // Equality tests the class only: it holds although detector has a patch feature and bits has
  // none.
  EXPECT_TRUE(detector == bits);
  // A scanner is an ebs_Object but no detector, so neither conversion applies.
  EXPECT_EQ(errorText([&] { detector = static_cast<const ebs_Object&>(vbf_Scanner()); }),
            "ert_Error ebs_Object& vpf_ScanDetector::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vbf_Scanner&' "
            "into 'vpf_ScanDetector&'");
}

TEST_F(PatchScanDetectorTest, RefusalsNameTheDetector) {
  const std::string init = "ert_Error void vpf_ScanDetector::init() const:\n";
  vpf_ScanDetector none;
  // Without a stage the scan is refused, under the same init prefix as the patch feature errors.
  EXPECT_EQ(errorText([&] { none.process(image, uls, act); }),
            init + "no feature");
  struct Case {
    int32 w, h;
    const char* message;
  };
  // The windows are 8 x 8, so 9 is the first size too large, while 0 and -3 are below the minimum
  // of 1. One side is wrong in each case, so the message must name that side.
  for (const Case& c : {Case{9, 4, "patch width inconsistent"},
                        Case{4, 9, "patch height inconsistent"},
                        Case{0, 4, "patch width inconsistent"},
                        Case{4, -3, "patch height inconsistent"}}) {
    vpf_ScanDetector detector = staged({0.5f});
    detector.patchFeatureE = e27_CornerFeature(c.w, c.h, 0.0f, 1.0f);
    EXPECT_EQ(errorText([&] { detector.process(image, uls, act); }),
              init + c.message);
  }
  vpf_ScanDetector wrong = staged({0.5f});
  // A bit feature can be stored in patchFeatureE; its class is tested when the detector runs.
  wrong.patchFeatureE = e25_TestFeature(1.0f);
  EXPECT_EQ(errorText([&] { wrong.process(image, uls, act); }),
            init + "the patch feature 'e25_TestFeature' is no vpf_Feature");

  vpf_ScanDetector detector = staged({0.5f});
  // staged() sets no reference graph, so there is no distance to derive a range from.
  EXPECT_EQ(errorText([&] { detector.setRange(10, 80); }),
            "ert_Error void vpf_ScanDetector::setRange( float minDistA, float "
            "maxDistA ):\nCould not determine reference distance in reference "
            "graph");
  vde_DetInfoArr infos;
  EXPECT_EQ(errorText([&] {
              detector.process(static_cast<const eim_Image&>(image),
                               ets_IntRect(), infos);
            }),
            "ert_Error int32 process( const eim_Image& imageA, const "
            "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const:\n"
            "eim_ByteImage is not handled in vpf_ScanDetector");
  ets_Float3DVecArr candidates, out;
  // Scales must ascend; 2 followed by 1.5 breaks the order.
  vbf_add(candidates, ets_Float3DVec(0, 0, 2.0f));
  vbf_add(candidates, ets_Float3DVec(0, 0, 1.5f));
  EXPECT_EQ(errorText([&] { detector.process(image, candidates, out, act); }),
            "ert_Error int32 vpf_ScanDetector::process( const eim_ByteImage& "
            "imageA, const ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& "
            "outUlsArrA, ebs_FloatArr& actArrA ) const:\nScales in inUlsArrA "
            "are not sorted in ascending order");
}

TEST_F(PatchScanDetectorTest, StoredForm) {
  vpf_ScanDetector detector = staged({0.4f, 0.2f});
  detector.patchFeatureE = e27_CornerFeature(4, 4, 1.0f, 0.25f);
  detector.refId2E = 9;
  detector.preFilterE = true;
  const std::string text = kernel_testing::text(detector);
  EXPECT_NE(text.find("1.00"), std::string::npos);
  EXPECT_NE(text.find("\nbit feature =   "), std::string::npos);
  EXPECT_NE(text.find("\npatch feature = "), std::string::npos);
  // The leading newline matters: "bit feature =" and "patch feature =" both contain "feature =",
  // but not at the start of a line.
  EXPECT_EQ(text.find("\nfeature ="), std::string::npos);
  // The base settings come before the patch feature. A missing pre filter line would give npos and
  // fail here; a missing patch feature was ruled out above.
  EXPECT_LT(text.find("\npre filter = true"), text.find("\npatch feature = "));
  const int32 n = detector.process(image, uls, act);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_ScanDetector back = kernel_testing::roundTrip(detector, kind);
    EXPECT_EQ(back.refId2E, 9);
    EXPECT_TRUE(back.preFilterE);
    ASSERT_FALSE(back.patchFeatureE.empty());
    ets_Float3DVecArr backUls;
    ebs_FloatArr backAct;
    // Scanning with the restored detector compares the stages and the patch feature by their
    // effect, beyond the single fields.
    ASSERT_EQ(back.process(image, backUls, backAct), n);
    EXPECT_EQ(backAct[n - 1], act[n - 1]);
    EXPECT_EQ(backUls[n - 1].xE, uls[n - 1].xE);
  }
}

}  // namespace
