/*
 * Tests chained cascades built from accepting, rejecting and square-finding features on a small
 * picture of a square. The cases cover stage counts and cuts, early stopping, changes that reach
 * inactive features, and the stored form with edits that reading must refuse. Most expected
 * numbers follow from the stage counts given to staged(), and several checks depend on the state
 * left by the call before them.
 */
#include "Kernel/common/src/ColorDetector/Sequence.h"

#include <string>

#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/ColorDetector/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { vcf_init(); }
};

// A 24 x 24 cascade of stagesA stages that accepts (or rejects) every patch.
vcf_RectFeature staged(int32 stagesA, bool acceptA) {
  vcf_RectFeature f = e15_acceptAllCascade(stagesA);
  if (!acceptA) {
    // All thresholds are raised out of reach, so the rejection falls at the first stage, as the
    // stageE values expected below show.
    for (int32 i = 0; i < stagesA; ++i) f.rejThrArrE[i] = 1e30f;
  }
  return f;
}

// A 24 x 24 patch of the square picture, with its tables.
struct SquarePatch {
  vcf_Image3C image;
  vcf_PatchBuf buf;
  vcf_Patch patch;
  SquarePatch() {
    // The cast to ebs_Object selects the assignment that takes a general object, as the source
    // picture is of another image class.
    image = static_cast<const ebs_Object&>(
        e15_squareImage(24, 24, {ets_IntRect(8, 8, 16, 16)}));
    image.getPatch(patch, buf);
  }
};


TEST_F(SequenceTest, StagesAreSummedAndCutAcrossFeatures) {
  vcf_Sequence empty;
  EXPECT_EQ(empty.stride(), 1);
  EXPECT_EQ(empty.patchWidth(), 0);
  SquarePatch p;
  // No feature runs, so the result is the status that reset() gave the work opinion.
  EXPECT_EQ(empty.evaluate(p.patch), -1);
  EXPECT_EQ(errorText([&] { empty.specs(); }),
            "ert_Error virtual const vcf_Specs& vcf_Sequence::specs() "
            "const:\nsequence is empty");

  vcf_Sequence seq;
  seq.addFeature(staged(3, true));
  seq.addFeature(staged(4, true));
  EXPECT_EQ(seq.stages(), 7);
  EXPECT_EQ(seq.atoms(), 7);
  EXPECT_EQ(seq.activeStages(), 7);

  // The expected active size of the sequence, then the active stages of its first and second
  // feature.
  struct Cut {
    int32 stages;
    int32 activeSize;
    int32 first;
    int32 second;
  };
  // The order of the cases matters. Cutting at 5 leaves the second feature 4 - (7 - 5) = 2 stages,
  // and the cut at 3 does not touch them. 100 exceeds the total of 7 and restores both features,
  // so the last case finds 4 in the second while the first keeps 3 - (3 - 1) = 1.
  for (const Cut& c : {Cut{5, 2, 3, 2}, Cut{3, 1, 3, 2}, Cut{100, 2, 3, 4},
                       Cut{1, 1, 1, 4}}) {
    seq.activeStages(c.stages);
    EXPECT_EQ(seq.activeSize(), c.activeSize) << c.stages;
    EXPECT_EQ(seq.feature(0).activeStages(), c.first) << c.stages;
    // After a cut in the first feature the second keeps what it had.
    EXPECT_EQ(seq.feature(1).activeStages(), c.second) << c.stages;
  }
  seq.activeStages(5);
  EXPECT_EQ(seq.activeStages(), 5);
  EXPECT_EQ(errorText([&] { seq.activeStages(0); }),
            "ert_Error virtual void vcf_Sequence::activeStages( int32 stagesA "
            "):\nstagesA <= 0");
  // The argument is tested before the loop, so the refused call leaves the cut at 5 in place.
  EXPECT_EQ(seq.activeSize(), 2);

  seq.activeStages(3);
  seq.addFeature(staged(2, true));
  // Adding makes the active size 3 again after the cut had set it to 1. It does not restore stages
  // inside a feature, so the second one still has 2 active.
  EXPECT_EQ(seq.activeSize(), 3);
  seq.addFeature(ebs_classOf<vcf_RECT_FEATURE_ID>());
  EXPECT_EQ(seq.size(), 4);
  EXPECT_EQ(seq.activeSize(), 4);
  EXPECT_THAT(errorText([&] { seq.addFeature(ebs_classOf<vcf_SPECS_ID>()); }),
              HasSubstr("invalid feature (vcf_Specs); must inherit "
                        "vcf_Feature"));
}

TEST_F(SequenceTest, EvaluationStopsAtTheFirstFeatureThatDoesNotPass) {
  SquarePatch p;
  vcf_Opinion opinion;

  vcf_Sequence passThenReject;
  passThenReject.addFeature(staged(2, true));
  passThenReject.addFeature(staged(3, false));
  opinion.reset();
  EXPECT_EQ(passThenReject.evaluate(p.patch, opinion), -1);
  // Both features ran, so their stages add up to 2 + 3 = 5. stageE counts across the chain: stages
  // 0 and 1 passed in the first feature, and stage 2 is the first of the second.
  EXPECT_EQ(opinion.stagesE, 5u);
  EXPECT_EQ(opinion.stageE, 2u);

  vcf_Sequence rejectFirst;
  rejectFirst.addFeature(staged(3, false));
  rejectFirst.addFeature(staged(2, true));
  opinion.reset();
  EXPECT_EQ(rejectFirst.evaluate(p.patch, opinion), -1);
  // The second feature is not reached, so its 2 stages are missing from the count.
  EXPECT_EQ(opinion.stagesE, 3u);
  EXPECT_EQ(opinion.stageE, 0u);

  // The square cascade continues after an accepting one; the activities of
  // the active features add up, with or without a known deviation.
  vcf_Sequence chain;
  chain.addFeature(staged(1, true));
  chain.addFeature(e15_squareCascade());
  EXPECT_EQ(chain.evaluate(p.patch), 0);
  const float invDev = p.patch.explicitInvDev(0);
  opinion.reset();
  EXPECT_EQ(chain.evaluate(p.patch, invDev, opinion), 0);
  // One stage from the accepting feature and one from the square cascade.
  EXPECT_EQ(opinion.stagesE, 2u);
  EXPECT_FLOAT_EQ(chain.activity(p.patch),
                  chain.feature(0).activity(p.patch) +
                      chain.feature(1).activity(p.patch));
  // The cut falls exactly after the first feature, so the square cascade no longer adds to the
  // activity or takes part in evaluation.
  chain.activeStages(1);
  EXPECT_FLOAT_EQ(chain.activity(p.patch), chain.feature(0).activity(p.patch));
  EXPECT_EQ(chain.evaluate(p.patch, invDev), 0);
}

TEST_F(SequenceTest, SpecsTurnsAndMirrorsReachEveryFeature) {
  vcf_Sequence seq;
  vcf_RectFeature wide = staged(1, true);
  // Width and height must differ, or the quarter turn below would not show in the patch size.
  wide.patchWidthE = 30;  // a 30 x 24 patch
  seq.addFeature(wide);
  vcf_RectFeature last = wide;
  // Only the last feature gets a pan, which tells whose specs the sequence returns.
  last.specsE.panE = 20;
  seq.addFeature(last);
  // Leaves the second feature inactive, so the checks below also show that turns, mirrors and
  // specs reach features that evaluation skips.
  seq.activeStages(1);
  EXPECT_EQ(seq.specs().panE, 20);
  seq.roll(90);
  for (int32 i = 0; i < 2; ++i) {
    EXPECT_EQ(seq.feature(i).patchWidth(), 24);
    EXPECT_EQ(seq.feature(i).patchHeight(), 30);
    EXPECT_EQ(seq.feature(i).specs().rollE, 90);
  }
  seq.mirror(0);
  EXPECT_EQ(seq.feature(1).specs().panE, -20);
  vcf_Specs specs;
  specs.tiltE = 7;
  seq.specs(specs);
  EXPECT_EQ(seq.feature(0).specs().tiltE, 7);
  EXPECT_NO_THROW(seq.checkIntegrity());
  // vcf_Sequence does not override this function, so the call ends in the base class error, which
  // names the actual class.
  EXPECT_THAT(errorText([&] { seq.fpr(1); }),
              HasSubstr("function is not available in vcf_Sequence"));
}

TEST_F(SequenceTest, StoredFormRoundTripsAndRefusesWhatCannotRun) {
  vcf_Sequence inner;
  inner.addFeature(e15_squareCascade());
  vcf_Sequence seq;
  seq.addFeature(staged(2, true));
  seq.addFeature(inner);
  // The first feature has exactly 2 stages, so the active size becomes 1 and the nested sequence
  // is stored inactive.
  seq.activeStages(2);
  const std::string written = text(seq);
  EXPECT_THAT(written, HasSubstr("vcf_Sequence 1.00\narr = ebs_ObjectArr"));
  EXPECT_THAT(written, HasSubstr("active size = 1\n"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_Sequence back = roundTrip(seq, kind);
    EXPECT_EQ(text(back, kind), text(seq, kind));
    EXPECT_EQ(back.activeSize(), 1);
    // Inactive features are stored too: 2 stages plus the 1 of the nested sequence.
    EXPECT_EQ(back.stages(), 3);
  }

  // Edits of the text form: an active size beyond the features, a
  // non-feature element, features of different patch sizes.
  auto edited = [&](const std::string& fromA, const std::string& toA) {
    std::string bytes = written;
    // The nested sequence also writes "active size = 1", but inside arr, which comes before the
    // outer active size. The last match is therefore the outer one.
    bytes.replace(bytes.rfind(fromA), fromA.size(), toA);  // the outer one
    return bytes;
  };
  EXPECT_THAT(errorText([&] {
                readText<vcf_Sequence>(
                    edited("active size = 1", "active size = 3"));
              }),
              HasSubstr("active size 3 is outside [-1, 2]"));
  EXPECT_THAT(errorText([&] {
                readText<vcf_Sequence>(
                    edited("active size = 1", "active size = -2"));
              }),
              HasSubstr("active size -2 is outside [-1, 2]"));
  // -1 is accepted and makes activeStages() count both features, 2 + 1 = 3, where the stored 1
  // would give 2.
  EXPECT_EQ(readText<vcf_Sequence>(edited("active size = 1", "active size = -1"))
                .activeStages(),
            3);
  vcf_Sequence mixed;
  mixed.addFeature(staged(1, true));
  vcf_RectFeature small = staged(1, true);
  small.patchWidthE = small.patchHeightE = 12;
  // The atom is shrunk along with the patch so that the feature itself can be read and the size
  // comparison between features is what fails.
  small.atomArrE[0].wE = 6;
  small.atomArrE[0].hE = 12;
  mixed.addFeature(small);
  EXPECT_THAT(errorText([&] { readText<vcf_Sequence>(text(mixed)); }),
              HasSubstr("feature 1 has a 12 x 12 patch, the first a 24 x 24 "
                        "patch"));
  ebs_ObjectArr notFeatures;
  notFeatures.add(vcf_Specs());
  const std::string arr = text(notFeatures);
  // The text is put together by hand, since addFeature() would refuse the object. An active size
  // of 0 is within range for one element, which leaves the element's class as the cause of the
  // error.
  const std::string bytes = "vcf_Sequence 1.00\narr = " + arr +
                            "\nactive size = 0\n";
  EXPECT_THAT(errorText([&] { readText<vcf_Sequence>(bytes); }),
              HasSubstr("invalid feature (vcf_Specs); must inherit "
                        "vcf_Feature"));
}
}  // namespace
