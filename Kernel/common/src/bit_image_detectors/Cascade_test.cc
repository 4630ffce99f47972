/*
 * Tests the scoring, shortening, refusals and stored forms of vbf_Cascade, and of vbf_Sequence
 * alongside it. The stages are test features built with a fixed activation, so expected scores
 * follow from the activations and thresholds by hand.
 */
#include "Kernel/common/src/bit_image_detectors/Cascade.h"

#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Sequence.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override { e25_init(); }
  // One word for each column of the 8-wide patch that the test features report. The bits can stay
  // zero because the activations are set in the constructors.
  const uint32 patch[8] = {};
};

// The cascade holds clones, so the call counts have to be read from the stored stage and not from
// the object passed to add. The cast is unchecked: the stage must be an e25_TestFeature.
const e25_TestFeature& stage(const ebs_ObjectArr& arrA, int32 iA) {
  return static_cast<const e25_TestFeature&>(*arrA[iA].get());
}

TEST_F(CascadeTest, StagedScores) {
  struct Case {
    std::initializer_list<float> acts;
    float thr;
    float score;
  } cases[] = {
      {{}, 0.5f, 1.0f},
      {{0.7f}, 0.5f, 0.1f},
      {{0.2f}, 0.5f, -0.65f},
      {{0.5f, 0.5f}, 0.5f, 0.0f},  // a margin of exactly 0 passes
  };
  // With one stage and threshold 0.5, activation 0.7 leaves a margin of 0.2 and scores 0.2 / 2 =
  // 0.1. Activation 0.2 leaves -0.3 and scores (-0.3 - 1) / 2 = -0.65.
  for (const Case& c : cases) {
    vbf_Cascade cascade;
    vbf_Sequence sequence;
    for (float a : c.acts) {
      cascade.add(e25_TestFeature(a), c.thr);
      sequence.add(e25_TestFeature(a), c.thr);
    }
    EXPECT_FLOAT_EQ(cascade.activity(patch), c.score);
    EXPECT_FLOAT_EQ(sequence.activity(patch), c.score);  // no weights
  }

  vbf_Cascade three;
  three.add(e25_TestFeature(0.9f), 0.5f);   // margin 0.4
  three.add(e25_TestFeature(0.4f), 0.5f);   // margin -0.1: rejected
  three.add(e25_TestFeature(0.9f), 0.5f);
  // The margins sum to 0.4 - 0.1 = 0.3 up to the rejection, and n counts all three stages: (0.3 -
  // 3) / 6 = -0.45. The call counts below show that the third stage is not evaluated.
  EXPECT_FLOAT_EQ(three.activity(patch), -0.45f);
  EXPECT_EQ(stage(three.featureArrE, 1).callsE, 1);
  EXPECT_EQ(stage(three.featureArrE, 2).callsE, 0);

  vbf_Sequence weighted;
  weighted.add(e25_TestFeature(0.6f), 0.5f);
  weighted.add(e25_TestFeature(0.8f), 0.5f);
  weighted.wgtArrE.add(2.0f);
  weighted.wgtArrE.add(1.0f);
  // The weighted margins are 2 * 0.1 and 1 * 0.3. Their sum 0.5 is divided by twice the stage
  // count, 4, and not by the sum of the weights.
  EXPECT_FLOAT_EQ(weighted.activity(patch), 0.125f);
}

TEST_F(CascadeTest, ShortenedCascadeComesBack) {
  vbf_Cascade cascade;
  // Activations rise from 0 to 0.9 at threshold 0, so all ten stages pass. The full score is 0.45
  // / 2 = 0.225, while the first three stages give 0.1 / 2 = 0.05.
  for (int i = 0; i < 10; ++i) cascade.add(e25_TestFeature(0.1f * i), 0.0f);
  const float full = cascade.activity(patch);
  cascade.size(3);
  EXPECT_EQ(cascade.size(), 3);
  EXPECT_NE(cascade.activity(patch), full);
  cascade.size(10);
  EXPECT_EQ(cascade.activity(patch), full);
  // Beyond the stages held (the allocation has room for 16).
  EXPECT_EQ(errorText([&] { cascade.size(11); }),
            "ert_RangeError void vbf_Cascade::size( int32 nA ):\nnA = 11: the "
            "cascade holds fewer stages");
  // A refused count, too large or negative, must leave the active stages as they were.
  EXPECT_NE(errorText([&] { cascade.size(-1); }), "no error");
  EXPECT_EQ(cascade.size(), 10);
}

TEST_F(CascadeTest, RefusedShapes) {
  vbf_Cascade empty;
  EXPECT_EQ(errorText([&] { empty.patchWidth(); }),
            "ert_Error int32 vbf_Cascade::patchWidth() const:\nno stages: the "
            "patch size is unknown");
  EXPECT_NE(errorText([&] { vbf_Sequence().patchHeight(); }), "no error");
  vbf_Cascade cascade;
  cascade.add(e25_TestFeature(1), 0);
  cascade.add(e25_TestFeature(1), 0);
  EXPECT_EQ(cascade.patchWidth(), 8);
  // Shortens the thresholds alone, which leaves the second stage without one.
  cascade.thrArrE.size(1, true);
  EXPECT_EQ(errorText([&] { cascade.activity(patch); }),
            "ert_RangeError float vbf_Cascade::activity( const uint32* patchA ) "
            "const:\n1 thresholds and 0 weights for 2 stages");
  vbf_Sequence sequence;
  sequence.add(e25_TestFeature(1), 0);
  sequence.add(e25_TestFeature(1), 0);
  // An empty weight array is accepted, but once weights are present one for two stages is refused.
  sequence.wgtArrE.add(1.0f);
  EXPECT_NE(errorText([&] { sequence.activity(patch); })
                .find("2 thresholds and 1 weights for 2 stages"),
            std::string::npos);
  EXPECT_NE(errorText([&] { sequence.add(ebs_FloatArr(), 0); })
                .find("'ebs_FloatArr' is no vbf_Feature"),
            std::string::npos);
  EXPECT_EQ(sequence.size(), 2);
}

TEST_F(CascadeTest, StoredForms) {
  vbf_Sequence sequence;
  sequence.add(e25_TestFeature(0.25f), 0.5f);
  sequence.wgtArrE.add(3.0f);
  sequence.infoListE.add(ebs_String("trained by hand"));
  vbf_Cascade cascade;
  cascade.add(sequence, 0.1f);  // a sequence is a feature too
  cascade.infoE = "two levels";
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_Cascade back = roundTrip(cascade, kind);
    EXPECT_EQ(back.infoE, "two levels");
    ASSERT_EQ(back.size(), 1);
    const auto& inner = static_cast<const vbf_Sequence&>(*back.featureArrE[0].get());
    EXPECT_EQ(inner.wgtArrE[0], 3.0f);
    EXPECT_EQ(inner.infoListE.size(), 1);
    EXPECT_FLOAT_EQ(back.activity(patch), cascade.activity(patch));
  }
  // Version 1.00 sequences have no weights: the reader's stay.
  std::string text = kernel_testing::text(sequence);
  // The first "1.01" in the text is taken as the version of the sequence, and the weight field is
  // cut out up to the start of the next one.
  text.replace(text.find("1.01"), 4, "1.00");
  const size_t from = text.find("wgt arr");
  text.erase(from, text.find("info list") - from);
  vbf_Sequence old;
  // The value 5 differs from the stored 3, so the check tells a kept weight from one that was
  // read.
  old.wgtArrE.add(5.0f);
  kernel_testing::ByteInStream in(text, esm_IO_ASCII);
  old.read(in);
  EXPECT_EQ(old.wgtArrE[0], 5.0f);
  EXPECT_EQ(old.size(), 1);
  // A stage that is no feature is refused and the cascade stays.
  std::string bad = kernel_testing::text(cascade);
  bad.replace(bad.find("vbf_Sequence"), 12, "ebs_FloatArr");
  vbf_Cascade kept(cascade);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream badIn(bad, esm_IO_ASCII);
              kept.read(badIn);
            }),
            "no error");
  EXPECT_EQ(kept.size(), 1);
}

}  // namespace
