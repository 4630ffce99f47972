/*
 * Checks staged evaluation, cutting, mosaic painting and the stored forms of both cascades. Most
 * stages come from valueSet(v), whose activity on the shared image at position (0, 0) and scale 1
 * is v, so expected scores can be worked out by hand from margins and stage count. Stored objects
 * are compared through their written text, which covers the streamed fields at once, while values
 * that are not streamed are checked through activity() or directly.
 */
#include "Kernel/common/src/RectFeature/CascadeFeature.h"

#include <string>
#include <vector>

#include "Kernel/common/src/RectFeature/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using erf_testing::valueSet;
using erf_testing::voteImage;
using kernel_testing::errorText;
using kernel_testing::text;

// A new fixture is built for each test. imageE is initialised during construction, before SetUp()
// runs, so voteImage() must not depend on the registration done by erf_init().
class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override { erf_init(); }
  eim_IntImage imageE = voteImage();
};

// A stage that throws when evaluated: a raw set (boxes, no comparisons).
erf_DbfSet unevaluable() {
  erf_DbfSet raw;
  raw.createRawSet(4, 4, 1, 1);
  return raw;
}

TEST_F(CascadeTest, StagedActivity) {
  erf_CascadeFeature cascade;
  erf_LocalCascadeFeature local;
  // Without stages there is no count to divide by, so both overloads return the fixed score 1.
  EXPECT_EQ(cascade.activity(imageE, 0, 0, 1.0f), 1.0f);
  EXPECT_EQ(cascade.activity(imageE, 0, 0, 1.0f, 3), 1.0f);
  EXPECT_EQ(local.activity(imageE, 0, 0, 1.0f), 1.0f);
  // Asserted rather than expected, because the scores worked out below mean nothing if a value set
  // does not return its own value.
  ASSERT_FLOAT_EQ(valueSet(0.7f).activity(imageE, 0, 0, 1.0f), 0.7f);

  // The slp value 9 is far from every margin here, so a score that used it would miss the expected
  // 0.225.
  cascade.add(valueSet(0.5f), 0.1f, 9.0f);
  cascade.add(valueSet(0.7f), 0.2f, 9.0f);
  local.add(valueSet(0.5f), 0.1f);
  local.add(valueSet(0.7f), 0.2f);
  // Margins 0.4 and 0.5 add up to 0.9, divided by 2 * 2 stages.
  EXPECT_NEAR(cascade.activity(imageE, 0, 0, 1.0f), 0.225f, 1e-6);
  EXPECT_NEAR(local.activity(imageE, 0, 0, 1.0f), 0.225f, 1e-6);
  // Rejected at stage 1: the later stage, which would throw, is not
  // evaluated.
  erf_CascadeFeature rejecting;
  // The margin is 0 - 0.1, so the score is (-2 - 0.1) / 4 = -0.525. The divisor counts both stages
  // although only the first is evaluated.
  rejecting.add(valueSet(0.0f), 0.1f, 0.0f);
  rejecting.add(unevaluable(), 0.2f, 0.0f);
  EXPECT_NEAR(rejecting.activity(imageE, 0, 0, 1.0f), -0.525f, 1e-6);
  // An activity equal to its threshold passes.
  erf_CascadeFeature exact;
  exact.add(valueSet(0.5f), 0.5f, 0.0f);
  // The score starts at -1, gains a margin of 0 and gets the 1 back, which is exact in floating
  // point, so no tolerance is needed.
  EXPECT_EQ(exact.activity(imageE, 0, 0, 1.0f), 0.0f);
  // The mirror code goes to every stage: mirrored, the set votes 0.
  EXPECT_NEAR(cascade.activity(imageE, 0, 0, 1.0f, 1),
              (-2.0f + (0.0f - 0.1f)) / 4.0f, 1e-6);
  // The local cascade does not override the mirrored overload or refCluster(), so the base class
  // versions run and throw, naming the actual class. The first text ends in a newline and the
  // second does not.
  EXPECT_EQ(errorText([&] { local.activity(imageE, 0, 0, 1.0f, 1); }),
            "ert_Error float erf_Feature::activity( const eim_IntImage& "
            "imageA, int32 xA, int32 yA, float scaleA, uint32 mirrorA ) "
            "const:\nFunction is not available in erf_LocalCascadeFeature\n");
  EXPECT_EQ(errorText([&] { local.refCluster(); }),
            "ert_Error const ege_Cluster2D& erf_Feature::refCluster() "
            "const:\nFunction is not available in erf_LocalCascadeFeature");
}

TEST_F(CascadeTest, SizeCutsTheStages) {
  erf_CascadeFeature cascade;
  // Each slp value equals its stage's activity, so the values left after a cut show which stages
  // were kept.
  for (float a : {0.5f, 0.6f, 0.7f}) cascade.add(valueSet(a), 0.0f, a);
  // Cutting to the current size is the upper limit of what is accepted and must change nothing.
  cascade.size(3);
  EXPECT_EQ(cascade.size(), 3);
  // One past each end of the allowed range 0 to 3.
  for (int32 bad : {4, -1}) {
    EXPECT_EQ(errorText([&] { cascade.size(bad); }),
              "ert_Error void erf_CascadetFeature::size( int32 sizeA ) "
              "const:\nCannot reduce to size " +
                  std::to_string(bad));
  }
  cascade.size(2);
  EXPECT_EQ(cascade.thrArrE.size(), 2);
  EXPECT_EQ(kernel_testing::values(cascade.slpArrE),
            (std::vector<float>{0.5f, 0.6f}));
  // Two stages are left, so the cached value must have moved from 1/3 to 1/2; otherwise the score
  // below would be too small.
  EXPECT_FLOAT_EQ(cascade.inverseCountE, 0.5f);
  // With thresholds of 0 the margins are the activities themselves: 1.1 / 4 = 0.275.
  EXPECT_NEAR(cascade.activity(imageE, 0, 0, 1.0f), (0.5f + 0.6f) / 4, 1e-6);
  cascade.size(0);
  EXPECT_EQ(cascade.activity(imageE, 0, 0, 1.0f), 1.0f);
  erf_LocalCascadeFeature local;
  local.add(valueSet(0.5f), 0.0f);
  // The local cascade has no size() of its own and uses the shared one, which must refuse to grow
  // it from 1 to 2.
  EXPECT_NE(errorText([&] { local.size(2); }), "no error");
  EXPECT_EQ(local.size(), 1);
}

TEST_F(CascadeTest, MosaicPaint) {
  erf_CascadeFeature cascade;
  // A patch of 24 gives a margin of 24 / 8 = 3 and so cells of 27 x 27.
  cascade.patchWidthE = cascade.patchHeightE = 24;
  erf_DbfSet stage;
  stage.patchWidthE = stage.patchHeightE = 24;
  stage.add(kernel_testing::make<ebs_IntArr>({0, 0, 1, 1, 1, 0, 2, 1}), 1);
  // Five stages need floor(2.236) + 1 = 3 columns and 2 rows, hence the 81 x 54 picture, with the
  // last place left empty.
  for (int32 i = 0; i < 5; ++i) cascade.add(stage, 0.0f, 0.0f);
  eim_FloatImage mosaic;
  cascade.paint(mosaic);
  ASSERT_EQ(mosaic.width(), 81);
  ASSERT_EQ(mosaic.height(), 54);
  // Stage 4 sits in column 1 of row 1 of 27 x 27 cells; its box A covers
  // its pixel (0, 0), box B pixel (1, 0).
  EXPECT_EQ(mosaic.pixels()[27 + 81 * 27], 1.0f);
  EXPECT_EQ(mosaic.pixels()[28 + 81 * 27], -1.0f);
  EXPECT_EQ(mosaic.pixels()[54 + 81 * 27], 0.0f);  // no stage 5
  // Cell 0 covers columns 0 to 23, so column 24 is the first of its margin. Pixels are indexed as
  // x + width * y.
  EXPECT_EQ(mosaic.pixels()[24 + 81 * 0], 0.0f);   // margin
}

TEST_F(CascadeTest, StoredForms) {
  erf_CascadeFeature cascade;
  cascade.add(valueSet(0.5f), 0.1f, 0.3f);
  cascade.add(valueSet(-0.25f), 0.2f, 0.4f);
  cascade.refClusterE.size(2);
  cascade.refClusterE[1] = ets_Float2DVec(3, 0);
  cascade.refIdArrE = kernel_testing::make<ebs_IntArr>({7, 9});
  cascade.patchWidthE = cascade.patchHeightE = 4;
  cascade.preferredScanParamE = erf_ScanParam(0.1f, 3, 30, 1.25f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    erf_CascadeFeature back = kernel_testing::roundTrip(cascade, kind);
    EXPECT_EQ(text(back, kind), text(cascade, kind));
    // inverseCountE is not streamed, so equal scores show that reading rebuilt it. Stage 1 rejects
    // here: (-2 + 0.4 - 0.45) / 4 = -0.5125.
    EXPECT_EQ(back.activity(imageE, 0, 0, 1.0f),
              cascade.activity(imageE, 0, 0, 1.0f));
    erf_LocalCascadeFeature local;
    local.add(valueSet(0.5f), 0.1f);
    // The height stays 0, which the reader accepts, as only negative sizes are refused.
    local.patchWidthE = 4;
    EXPECT_EQ(text(kernel_testing::roundTrip(local, kind), kind),
              text(local, kind));
  }
  // The written stages are reused inside the hand-made texts below, so these vary only in the
  // parts around them.
  std::string stages = text(cascade.featureArrE);
  std::string tail = "thr arr = ebs_FloatArr size = 2 ( 0.1, 0.2 )\n";
  // 1.00: stages, thresholds and slp values; the rest keeps its values.
  erf_CascadeFeature old(cascade);
  {
    kernel_testing::ByteInStream in(
        "erf_CascadeFeature erf_CascadeFeature version = 1.00\nfeature arr = " +
        stages + tail + "slp arr = ebs_FloatArr size = 2 ( 5, 6 )\n");
    old.read(in);
  }
  // The slp values 0.3 and 0.4 are replaced, while the ids 7 and 9, absent from the text, survive
  // from the copied cascade.
  EXPECT_EQ(kernel_testing::values(old.slpArrE), (std::vector<float>{5, 6}));
  EXPECT_EQ(kernel_testing::values(old.refIdArrE), (std::vector<int32>{7, 9}));
  // 1.01: two reference points and ids in place of cluster and id array.
  erf_CascadeFeature older;
  {
    kernel_testing::ByteInStream in(
        "erf_CascadeFeature erf_CascadeFeature version = 1.01\nfeature arr = " +
        stages + tail + "ref node pos 0 = " + text(ets_Float2DVec(1, 2)) +
        " ref node pos 1 = " + text(ets_Float2DVec(5, 2)) +
        " ref node id 0 = 3 ref node id 1 = 4 patch width = 4 patch height = "
        "4 slp arr = ebs_FloatArr size = 2 ( 5, 6 )\n");
    older.read(in);
  }
  ASSERT_EQ(older.refClusterE.size(), 2);
  EXPECT_EQ(older.refClusterE[1], ets_Float2DVec(5, 2));
  EXPECT_EQ(kernel_testing::values(older.refIdArrE), (std::vector<int32>{3, 4}));
  EXPECT_EQ(older.patchWidthE, 4);
  // The reader fills the arrays directly, so this value can only come from the recount in the
  // final assignment.
  EXPECT_FLOAT_EQ(older.inverseCountE, 0.5f);
  // Parallel arrays of another length, or a stage that is no feature, are
  // parse errors and the cascade keeps what it had.
  const std::string header =
      "erf_CascadeFeature erf_CascadeFeature version = 1.00\nfeature arr = ";
  // The first text has one threshold for two stages, the second three slp values for two. In the
  // third all counts are 1, so only the check of the stage's class can refuse it.
  const std::string cases[] = {
      header + stages + "thr arr = ebs_FloatArr size = 1 ( 0.1 ) slp arr = "
                        "ebs_FloatArr size = 2 ( 5, 6 )",
      header + stages + tail + "slp arr = ebs_FloatArr size = 3 ( 5, 6, 7 )",
      header + "ebs_ObjectArr size = 1 ebs_IntArr size = 0 ( ) thr arr = "
               "ebs_FloatArr size = 1 ( 0 ) slp arr = ebs_FloatArr size = 1 "
               "( 0 )",
  };
  for (const std::string& bad : cases) {
    std::string before = text(cascade);
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(bad);
                cascade.read(in);
              }).find("parse error"),
              std::string::npos)
        << bad;
    EXPECT_EQ(text(cascade), before);
  }
  // A scan parameter object is neither a cascade nor a tree feature, so the assignment ends in
  // cannotConvert().
  EXPECT_EQ(errorText([&] { cascade = erf_ScanParam(); }),
            "ert_Error ebs_Object& erf_CascadeFeature::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'erf_ScanParam&' "
            "into 'erf_CascadeFeature&'");
  // free keeps the patch size and the scan parameters.
  cascade.free();
  // Sizes are not negative, so a sum of 0 means each of the five containers is empty.
  EXPECT_EQ(cascade.size() + cascade.thrArrE.size() + cascade.slpArrE.size() +
                cascade.refIdArrE.size() + cascade.refClusterE.size(),
            0);
  EXPECT_EQ(cascade.patchWidthE, 4);
  EXPECT_EQ(cascade.preferredScanParamE.scaleStepFactorE, 1.25f);
  EXPECT_EQ(cascade.activity(imageE, 0, 0, 1.0f), 1.0f);
}

}  // namespace
