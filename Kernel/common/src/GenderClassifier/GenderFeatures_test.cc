/*
 * Pins down how the three gender features build their state, score a synthetic face and survive
 * being stored. The two window features are driven by a corner feature with a chosen scale and
 * offset: scale 0 makes the activity a known constant, so the score can be worked out by hand,
 * while scale 1 lets the pixels through and only bounds can be checked. Error cases compare
 * message text, which also fixes the order in which the checks run. Storage cases compare
 * serialised text instead of comparing fields one by one.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/LogLossGaborFeature.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/testing/Face.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vgc_testing::face;
using vgc_testing::landmarks;

// Grows the array by one and fills the new last slot. The flag true keeps the earlier elements,
// which the tests that push a second index pair rely on.
void push(ets_Int2DVecArr& arrA, const ets_Int2DVec& vA) {
  arrA.size(arrA.size() + 1, true);
  arrA.arrPtrE[arrA.size() - 1] = vA;
}

// Both registrations run before each test, so they are repeated within one process and must
// tolerate that. Reading by class name needs the tables they fill.
class GenderFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    vgc_init();
    e27_init();
  }
};

TEST_F(GenderFeatures, GaborFeatureGridPatchBytesAndRebuild) {
  vgc_GaborGenderFeature gabor;
  gabor.init();
  // Points are stored row by row with x running fastest. A patch 32 wide at 8 per jet gives 4
  // points a side, 128 / 4 = 32 apart, the first half a step in at 16.
  const ege_Cluster2D& grid = gabor.gridPoints();
  ASSERT_EQ(grid.size(), 16);
  const float at[4] = {16, 48, 80, 112};
  for (int32 j = 0; j < 4; ++j) {
    for (int32 i = 0; i < 4; ++i) {
      EXPECT_EQ(grid.arrPtrE[j * 4 + i].xE, at[i]);
      EXPECT_EQ(grid.arrPtrE[j * 4 + i].yE, at[j]);
    }
  }
  EXPECT_EQ(gabor.patch().size(), 32 * 32);
  EXPECT_EQ(vgc_GaborGenderFeature::patchByte(1.0f), 255);
  EXPECT_EQ(vgc_GaborGenderFeature::patchByte(1.7f), 255);
  // 0.5 x 255 = 127.5 is cut to 127, not rounded to 128; values above 1 are clamped to 255 rather
  // than wrapped.
  EXPECT_EQ(vgc_GaborGenderFeature::patchByte(0.5f), 127);
  EXPECT_EQ(vgc_GaborGenderFeature::patchByte(0.0f), 0);

  // A stream with another patch width rebuilds the grid: 16 / 8 = 2 points
  // 64 apart.
  vgc_GaborGenderFeature narrow;
  narrow.patchWidthE = 16;
  narrow.patchHeightE = 16;
  // The target has already been built with 16 points, so the assignment must discard that state;
  // otherwise init() would keep the old grid and the size check below would fail.
  gabor = readText<vgc_GaborGenderFeature>(text(narrow));
  gabor.init();
  ASSERT_EQ(gabor.gridPoints().size(), 4);
  // Index 3 is the last point of the 2 x 2 grid: half a step, 32, plus one step, 64.
  EXPECT_EQ(gabor.gridPoints().arrPtrE[3].xE, 96.0f);
  EXPECT_EQ(gabor.patch().size(), 16 * 16);
}

TEST_F(GenderFeatures, GaborFeatureScoresItsPatchAndRefusesBadLayouts) {
  vgc_GaborGenderFeature gabor;
  gabor.refGraphE = landmarks(0.35f, 0.0f, 16, 16);
  const eim_ByteImage image = face();
  const egp_SpatialGraph marks = landmarks(1.4f, 0.1f, 160, 120);
  const char* score =
      "ert_Error float vgc_GaborGenderFeature::calculateGenderScore( const eim_ByteImage& "
      "imageA, const egp_SpatialGraph& graphA ) const:\n";
  EXPECT_EQ(errorText([&] { gabor.calculateGenderScore(image, marks); }),
            std::string(score) + "feature arr holds no feature");
  // Any stored object fits in the array, so the wrong class is noticed only when the score looks
  // at element 0.
  gabor.featureArrE.add(vgc_RectGenderFeature());
  EXPECT_EQ(
      errorText([&] { gabor.calculateGenderScore(image, marks); }),
      std::string(score) + "feature arr element 0 is 'vgc_RectGenderFeature', not a vpf_Feature");
  gabor.featureArrE.size(0);
  gabor.featureArrE.add(e27_CornerFeature(32, 32, 0.0f, 40.0f));
  // Element 0 alone counts.
  gabor.featureArrE.add(vgc_RectGenderFeature());
  const float s = gabor.calculateGenderScore(image, marks);
  // The score is 2 / (1 + exp(-0.01 a)) - 1, which equals tanh(a / 200). Scale 0 and offset 40 fix
  // the activity a at 40, hence tanh(0.2).
  EXPECT_NEAR(s, std::tanh(0.2), 1e-6);
  // The patch holds the jets' magnitudes: not all alike.
  int32 distinct = 0;
  // Counts the bytes that differ from the first one; a patch left blank would give 0.
  for (int32 i = 1; i < gabor.patch().size(); ++i) {
    if (gabor.patch().arrPtrE[i] != gabor.patch().arrPtrE[0]) ++distinct;
  }
  EXPECT_GT(distinct, 100);
  // The corner pixel of the patch drives a feature of scale 1.
  gabor.featureArrE.size(0);
  gabor.featureArrE.add(e27_CornerFeature(32, 32, 1.0f, 0.0f));
  // The exact value depends on the face's pixels, so only the open range of the tanh mapping and a
  // non-zero result are checked.
  const float t = gabor.calculateGenderScore(image, marks);
  EXPECT_GT(std::fabs(t), 0.0f);
  EXPECT_LT(std::fabs(t), 1.0f);

  const char* init = "ert_Error void vgc_GaborGenderFeature::init() const:\n";
  vgc_GaborGenderFeature bad;
  bad.levelsE = 0;
  EXPECT_NE(errorText([&] { bad.init(); }).find("out of range"), std::string::npos);
  bad.levelsE = 8;
  // 4 / 8 is 0 in integer division, which is the grid of 0 points the message reports.
  bad.patchWidthE = 4;
  EXPECT_EQ(errorText([&] { bad.init(); }),
            std::string(init) +
                "patch 4 x 32 does not fit 8 levels and 8 orientations on a grid of 0 points");
  bad.patchWidthE = 32;
  bad.patchHeightE = 8;
  EXPECT_NE(errorText([&] { bad.init(); }).find("does not fit"), std::string::npos);
  // The same object builds once its fields are valid, so a failed init() must not mark it as
  // built.
  bad.patchHeightE = 32;
  bad.init();
  // A feature larger than the patch is refused.
  bad.featureArrE.add(e27_CornerFeature(40, 4, 1.0f, 0.0f));
  // The feature is 40 wide against a patch of 32. Its height of 4 would fit, so the width alone
  // must cause the refusal.
  bad.refGraphE = gabor.refGraphE;
  EXPECT_NE(errorText([&] { bad.calculateGenderScore(image, marks); }).find("exceeds the patch"),
            std::string::npos);
}

TEST_F(GenderFeatures, LogLossInitChecksSizesAndIndices) {
  vgc_LogLossGaborFeature logLoss;
  logLoss.gaborLocationsE.add(ets_Float2DVec(40, 50));
  logLoss.gaborLocationsE.add(ets_Float2DVec(80, 50));
  // Two locations with the default 8 levels and 8 orientations need 2 x 64 = 128 magnitudes, so 64
  // is refused.
  logLoss.featureDimensionE = 64;
  const std::string init = "ert_Error void vgc_LogLossGaborFeature::init() const:\n";
  EXPECT_EQ(errorText([&] { logLoss.init(); }),
            init + "vgc_LogLossGaborFeature:: parameters dimension do not match\n");
  logLoss.featureDimensionE = 128;
  // This pair is wrong twice: it has no weight, and 128 is one past the last index. The missing
  // weight is reported first because the sizes are compared before the indices.
  push(logLoss.featureIndicesE, ets_Int2DVec(128, -1));
  EXPECT_EQ(errorText([&] { logLoss.init(); }),
            init +
                "vgc_LogLossGaborFeature:: featureIndicesE.size() != "
                "featureWeightsE.size() \n");
  logLoss.featureWeightsE.add(1.0f);
  EXPECT_EQ(errorText([&] { logLoss.init(); }),
            init + "vgc_LogLossGaborFeature:: featureIndicesE contains invalid index\n");
  // 127 and 0 are the extreme valid indices, and -1 as second index means the term has no second
  // factor.
  logLoss.featureIndicesE.arrPtrE[0] = ets_Int2DVec(127, -1);
  push(logLoss.featureIndicesE, ets_Int2DVec(0, 127));
  logLoss.featureWeightsE.add(0.5f);
  EXPECT_EQ(errorText([&] { logLoss.init(); }), "no error");

  // An inconsistent stream fails while it is read.
  vgc_LogLossGaborFeature inconsistent = logLoss;
  // Copying clears the built state and writing does not validate, so the bad dimension reaches the
  // stream and it is the reader that has to reject it.
  inconsistent.featureDimensionE = 64;
  EXPECT_NE(errorText([&] {
              readText<vgc_LogLossGaborFeature>(text(inconsistent));
            }).find("parameters dimension do not match"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(logLoss, kind)), text(logLoss));
  }
}

TEST_F(GenderFeatures, LogLossScoresWeightedMagnitudes) {
  vgc_LogLossGaborFeature logLoss;
  push(logLoss.featureIndicesE, ets_Int2DVec(0, -1));
  logLoss.featureWeightsE.add(2.0f);
  // score() is called without init(), so the index pair (0, -1) needs just one magnitude: 3 x 2 x
  // 0.1 = 0.6.
  const float three[1] = {3.0f};
  EXPECT_NEAR(logLoss.score(three), 0.6f, 1e-6);

  // The same through the face: one location, the term on its magnitude 5.
  logLoss.levelsE = 2;
  logLoss.orientationsE = 4;
  logLoss.gaborLocationsE.add(ets_Float2DVec(64, 70));
  // 2 levels x 4 orientations x 1 location = 8, the dimension init() will demand on the first face
  // score.
  logLoss.featureDimensionE = 8;
  logLoss.featureIndicesE.arrPtrE[0] = ets_Int2DVec(5, -1);
  logLoss.refGraphE = landmarks(1.4f, 0.0f, 64, 64);
  const float s = logLoss.calculateGenderScore(face(), landmarks(1.4f, 0.2f, 160, 120));
  ASSERT_EQ(logLoss.magnitudes().size(), 8);
  const float m5 = logLoss.magnitudes().arrPtrE[5];
  EXPECT_GT(m5, 0.0f);
  EXPECT_FLOAT_EQ(s, m5 * 2.0f * 0.1f);
  // A product term multiplies the second magnitude in.
  push(logLoss.featureIndicesE, ets_Int2DVec(1, 2));
  logLoss.featureWeightsE.add(-1.0f);
  // The pointer stays valid because score() only reads the magnitudes; another face score could
  // resize the array under it.
  const float* m = logLoss.magnitudes().arrPtrE;
  const float expected = (m[5] * 2.0f + m[1] * -1.0f * m[2]) * 0.1f;
  EXPECT_FLOAT_EQ(logLoss.score(m), expected);
}

TEST_F(GenderFeatures, RectFeatureScalesItsWindow) {
  vgc_RectGenderFeature rect;
  // The window's reference: the face at scale 0.3 around (14, 14).
  rect.refGraphE = landmarks(0.3f, 0.0f, 14, 14);
  const eim_ByteImage image = face();
  // A face smaller than the window scores 0 without scanning (no feature
  // needed).
  EXPECT_EQ(rect.calculateGenderScore(image, landmarks(0.2f, 0.0f, 160, 120)), 0.0f);
  // The fitted scale is the ratio of the two graph sizes. 0.2 / 0.3 was below 1 and returned
  // early; 1.4 / 0.3 = 4.67 goes on and meets the empty feature array.
  const egp_SpatialGraph marks = landmarks(1.4f, 0.0f, 160, 120);
  EXPECT_NE(errorText([&] { rect.calculateGenderScore(image, marks); }).find("holds no feature"),
            std::string::npos);
  // tanh(109.86 / 200) = 0.5, so the constant activity must come through the window placement
  // unchanged.
  rect.featureArrE.add(e27_CornerFeature(28, 28, 0.0f, 109.86f));
  EXPECT_NEAR(rect.calculateGenderScore(image, marks), 0.5f, 1e-4);
  rect.featureArrE.size(0);
  rect.featureArrE.add(e27_CornerFeature(28, 28, 1.0f, 0.0f));
  const float whole = rect.calculateGenderScore(image, marks);
  EXPECT_LT(std::fabs(whole), 1.0f);
  // With scale 4.67 the border becomes 9 and the window 130, so the crop is 130 + 2 x 9 = 148
  // pixels a side. The flag stays set for the rest of the test, and the refusal at the end depends
  // on it.
  rect.useSubimageE = true;
  const float sub = rect.calculateGenderScore(image, marks);
  EXPECT_LT(std::fabs(sub), 1.0f);
  // A face rolled by 0.3 rad keeps the window upright and still scores.
  rect.calculateGenderScore(image, landmarks(1.4f, 0.3f, 160, 120));
  // A tiny reference graph: the window at the fitted scale lies beyond
  // int32 and is refused with its real size, never a wrapped one.
  rect.refGraphE = landmarks(1e-8f, 0.0f, 14, 14);
  const std::string huge = errorText([&] { rect.calculateGenderScore(image, marks); });
  EXPECT_NE(huge.find("refused"), std::string::npos) << huge;
  // The message prints the width right after "of ", so a minus sign there would reveal a size that
  // wrapped.
  EXPECT_EQ(huge.find("of -"), std::string::npos) << huge;
}

TEST_F(GenderFeatures, StoredFormsReadLongAndBareVersionLines) {
  vgc_RectGenderFeature rect;
  rect.featureArrE.add(e27_CornerFeature(28, 28, 1.0f, 0.0f));
  rect.refGraphE = landmarks(0.3f, 0.0f, 14, 14);
  rect.useSubimageE = true;
  const std::string stored = text(rect);
  // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
  EXPECT_EQ(
      stored.rfind("vgc_RectGenderFeature vgc_RectGenderFeature version = 1.01\nfeature arr = ", 0),
      0u)
      << stored;
  EXPECT_NE(stored.find("\nuse subimage = "), std::string::npos);
  EXPECT_EQ(text(readText<vgc_RectGenderFeature>(stored)), stored);
  // Replaces the first line by the short version line and keeps every field line as it was.
  const std::string bare = "vgc_RectGenderFeature 1.01\n" + stored.substr(stored.find('\n') + 1);
  // (The object header names the class once more before the long line.)
  EXPECT_EQ(text(readText<vgc_RectGenderFeature>(bare)), stored);
  // Version 100 has no "use subimage": it stays false.
  std::string old = kernel_testing::olderForm(stored, "version = 1.01", "version = 1.00", {});
  // The field is the last one stored, so cutting the text from its label removes nothing else.
  old = old.substr(0, old.find("use subimage"));
  EXPECT_FALSE(readText<vgc_RectGenderFeature>(old).useSubimageE);

  vgc_GaborGenderFeature gabor;
  gabor.featureArrE.add(e27_CornerFeature(32, 32, 1.0f, 0.0f));
  gabor.refGraphE = landmarks(0.35f, 0.0f, 16, 16);
  // An untouched object is consistent: no locations require a dimension of 0, which is the
  // default, so reading it back passes init().
  vgc_LogLossGaborFeature logLoss;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(rect, kind), kind), text(rect, kind));
    EXPECT_EQ(text(roundTrip(gabor, kind), kind), text(gabor, kind));
    EXPECT_EQ(text(roundTrip(logLoss, kind), kind), text(logLoss, kind));
  }
  EXPECT_EQ(text(gabor).rfind("vgc_GaborGenderFeature vgc_GaborGenderFeature version = 1.01\n", 0),
            0u);
  EXPECT_EQ(
      text(logLoss).rfind("vgc_LogLossGaborFeature vgc_LogLossGaborFeature version = 1.00\n", 0),
      0u);
  // The reader's own version is 1.01, so 1.02 must be refused before any field is looked for.
  EXPECT_NE(errorText([] {
              readText<vgc_RectGenderFeature>("vgc_RectGenderFeature 1.02\n");
            }).find("newer than"),
            std::string::npos);
  // The assignment goes through the general object overload, which checks the class at run time.
  EXPECT_EQ(errorText([&] { gabor = vgc_RectGenderFeature(); }),
            "ert_Error ebs_Object& vgc_GaborGenderFeature::operator=( const ebs_Object& objectA "
            ") : cannot convert class 'vgc_RectGenderFeature&' into 'vgc_GaborGenderFeature&'");
}

}  // namespace
