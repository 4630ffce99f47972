/*
 * Checks jet lookups on a synthetic image, their collection into arrays, and the transform that
 * prepares such images. The fixture initialises one image with a bank of 5 levels x 8 directions,
 * hence the 40 coefficients in the loops. Expected values come mostly from other lookups on the
 * same image, so the tests check that the ways to a jet agree, not the filter responses
 * themselves. A lookup that must outlive the next one is copied into a local jet.
 */
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

const double kPi = 3.14159265358979323846;

class SpcCueImg : public ::testing::Test {
 protected:
  void SetUp() override {
    egc_init();
    param_.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
    image_.size(96, 80);
    for (int32 y = 0; y < 80; ++y) {
      for (int32 x = 0; x < 96; ++x) {
        // The two waves add at most 70 + 40 to 128, so values stay within 18 to 238 and the
        // conversion to uint8 does not wrap.
        image_.arrPtrE[y * 96 + x] = static_cast<uint8>(
            128 + 70 * std::sin(0.29 * x + 0.13 * y) + 40 * std::cos(0.05 * x * y / 10.0));
      }
    }
    img_.init(image_, param_);
  }
  egc_GaborParam param_;
  eim_ByteImage image_;
  egc_APhSpcCueImg img_;
};

// A whole-pixel position, a fractional one, and one near the border: y = 78 is one row short of
// the last row, 79.
ege_Cluster2D points() {
  ege_Cluster2D c;
  c.add(ets_Float2DVec(20.0f, 30.0f));
  c.add(ets_Float2DVec(50.5f, 41.25f));
  c.add(ets_Float2DVec(3.0f, 78.0f));
  return c;
}

TEST_F(SpcCueImg, LookupsNormaliseShiftPhasesAndPartialOnesDoNot) {
  EXPECT_EQ(img_.width(), 96);
  EXPECT_EQ(img_.height(), 80);
  // Must be a copy: a reference would show the shifted jet after the next lookup.
  const egc_APhCue at = img_.cue(ets_Float2DVec(30.0f, 40.0f));
  EXPECT_NEAR(at.norm(), 1.0, 1e-5);
  const egc_APhCue shifted = img_.cue(30.25f, 40.0f, -1);
  for (int32 j = 0; j < 40; ++j) {
    // A quarter pixel to the right leaves the magnitudes bit for bit equal and moves each phase by
    // the steps for 0.25 * kx.
    const int16 d = egc_phaseSteps(0.25 * param_.kArrE[j].xE);
    // The sum wraps at 16 bits like the phase itself: 32000 + 1000 is expected as -32536.
    EXPECT_EQ(shifted.ptrE[j].phaseE.phaseE,
              static_cast<int16>(static_cast<uint16>(at.ptrE[j].phaseE.phaseE + d)));
    EXPECT_EQ(shifted.ptrE[j].absE, at.ptrE[j].absE);
  }
  // First kernel 2, count 3: kernels 2, 3 and 4 respond, and the others must be exactly 0.
  const egc_APhCue part = img_.cue(30.0f, 40.0f, 2, 3);
  float energy = 0.0f;
  for (int32 j = 0; j < 40; ++j) {
    if (j < 2 || j > 4) EXPECT_EQ(part.ptrE[j].absE, 0.0f);
    energy += part.ptrE[j].absE * part.ptrE[j].absE;
  }
  // A normalised jet would have energy 1.
  EXPECT_GT(energy, 1.5f);  // raw responses, not a unit jet
  EXPECT_EQ(img_.cue(30.0f, 40.0f, 2, 3, -1).ptrE[3].absE, part.ptrE[3].absE);
}

TEST_F(SpcCueImg, ExtractCuesFillsEachSupportedCollection) {
  const ege_Cluster2D c = points();
  egc_APhHomCueArr aph;
  img_.extractCues(c, aph);
  ASSERT_EQ(aph.size(), 3);
  EXPECT_TRUE(aph.gaborParam() == param_);
  for (int32 i = 0; i < 3; ++i) {
    const egc_APhCue expected = img_.cue(c[i]);
    const auto& got = static_cast<const egc_APhCue&>(aph.cue(i));
    EXPECT_NEAR(got.norm(), 1.0, 1e-5);
    for (int32 j = 0; j < 40; ++j) {
      EXPECT_EQ(got.ptrE[j].absE, expected.ptrE[j].absE);
      EXPECT_EQ(got.ptrE[j].phaseE.phaseE, expected.ptrE[j].phaseE.phaseE);
    }
  }
  egc_AbsHomCueArr abs;
  img_.extractCues(c, abs);
  ASSERT_EQ(abs.size(), 3);
  EXPECT_EQ(static_cast<const egc_AbsCue&>(abs.cue(2)).ptrE[7],
            static_cast<const egc_APhCue&>(aph.cue(2)).ptrE[7].absE);
  egc_APhCompactCueArr compact;
  img_.extractCues(c, compact);
  egc_APhCompactCueArr fromHom;
  fromHom = aph;
  // Packing straight from the lookups and packing by way of the float array must give the same
  // stored values, without tolerance.
  EXPECT_TRUE(compact.dataE == fromHom.dataE);

  egc_APhHomCueArr empty;
  // With no points the array still takes over the bank, so its jet size is 40 although it holds no
  // jets.
  img_.extractCues(ege_Cluster2D(), empty);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.jetSize(), 40);

  egc_APhReducedCueArr other;
  EXPECT_EQ(errorText([&] { img_.extractCues(c, other); }),
            "ert_Error evc_CueCollection& extractCues( const ege_Cluster2D& "
            "clusterA, evc_CueCollection& outCueCollectionA ) const: cannot "
            "store cues in 'egc_APhReducedCueArr'");
  EXPECT_EQ(other.size(), 0);
}

TEST_F(SpcCueImg, CopiesAndStoredImagesAreEmptyAndNeedInit) {
  const egc_APhSpcCueImg copy(img_);
  EXPECT_EQ(copy.width(), 0);
  EXPECT_NE(errorText([&] { copy.cue(1.0f, 1.0f); }).find("call init first"),
            std::string::npos);
  // The stored form carries no pixels or bank, so reading it back gives an image that needs init
  // like the copy above.
  const egc_APhSpcCueImg back = roundTrip(img_, esm_IO_ASCII);
  EXPECT_EQ(back.width(), 0);
  egc_APhSpcCueImg freed;
  freed.init(image_, param_);
  freed.free();
  egc_APhHomCueArr arr;
  // free removes the pyramid, and extractCues must report that instead of filling arr.
  EXPECT_NE(errorText([&] { freed.extractCues(points(), arr); }).find("call init first"),
            std::string::npos);
  EXPECT_TRUE(img_.cue(egc_AbsCue().pid()) == false);
  EXPECT_TRUE(img_.cue(egc_APhCue().pid()));
  EXPECT_EQ(img_.cueCollectionPid().idE, static_cast<uint32>(egc_APH_HOM_CUE_ARR_ID));
}

TEST_F(SpcCueImg, TheTransformPreparesSpatialJetImagesOnly) {
  egc_APhSpcTrf trf;
  trf.gaborParamE = param_;
  egc_APhSpcCueImg target;
  trf.transform(image_, target);
  EXPECT_EQ(target.width(), 96);
  // target and img_ have separate result jets, so the left side compares two jets. On the right
  // both operands are img_'s one result jet, which gives its correlation with itself.
  EXPECT_EQ(target.cue(30.0f, 40.0f).sim(img_.cue(30.0f, 40.0f)),
            img_.cue(30.0f, 40.0f).sim(img_.cue(30.0f, 40.0f)));
  // Registers the fake classes before one of them is used as the wrong target.
  e28_classRegistryInit();
  e28_FakeCueImage fake;
  EXPECT_EQ(errorText([&] { trf.transform(image_, fake); }),
            "ert_Error evc_CueImage& egc_APhSpcTrf::transform( const "
            "eim_Image&, evc_CueImage& outCueImageA ) const: outCueImageA "
            "'e28_FakeCueImage' must be 'egc_APhSpcCueImg'");
  // Here the transform makes the image itself; a width of 96 shows that it was also initialised.
  evc_CueImagePtr made = trf.cueImagePtr(image_);
  EXPECT_EQ(made->width(), 96);
  const egc_APhSpcTrf back = roundTrip(trf, esm_IO_BINARY);
  EXPECT_TRUE(back == trf);
  EXPECT_TRUE(roundTrip(trf, esm_IO_ASCII).gaborParamE == param_);
  EXPECT_NE(kernel_testing::text(trf).find("gabor param = egc_GaborParam"), std::string::npos);
}

}  // namespace
