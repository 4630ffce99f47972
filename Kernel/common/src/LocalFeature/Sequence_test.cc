/*
 * Tests the cascade sequence: its answers when empty, the splitting of a stage limit, evaluation
 * into one opinion, independent copies and both stored forms. Several cases share threeAndFour(),
 * whose 3 + 4 stages let the expected splits be worked out by hand. Refusals are checked through
 * the error text, which is "no error" when the call goes through.
 */
#include "Kernel/common/src/LocalFeature/Sequence.h"

#include <string>

#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vlf_testing::noise;
using vlf_testing::randomCascade;

// The first cascade has 3 stages of 2 atoms, the second 4 stages of 1, which makes 7 stages and 6
// + 4 = 10 atoms, both for 24 x 24 patches.
vlf_Sequence threeAndFour() {
  vlf_Sequence s;
  s.addFeature(randomCascade(24, 24, {2, 2, 2}, 1));
  s.addFeature(randomCascade(24, 24, {1, 1, 1, 1}, 2));
  return s;
}

TEST(SequenceTest, EmptySequence) {
  vlf_init();
  const vlf_Sequence s;
  EXPECT_EQ(s.stride(), 1);
  EXPECT_EQ(s.patchWidth(), 0);
  EXPECT_EQ(s.atoms(), 0);
  EXPECT_EQ(s.stages(), 0);
  EXPECT_EQ(s.activeStages(), 0);
  const vlf_Patch patch;
  EXPECT_EQ(s.activity(patch), 0);
  EXPECT_EQ(s.evaluate(patch), -1);
  vlf_Opinion o;
  // Preset to a status that differs from the default rejection, to show that an empty sequence
  // leaves the caller's opinion as it was.
  o.statusE = 1;
  EXPECT_EQ(s.evaluate(patch, o), 1);
  EXPECT_EQ(errorText([&] { s.specs(); }),
            "ert_Error const vlf_Specs& vlf_Sequence::specs() const:\nsequence "
            "is empty");
  vlf_Sequence t;
  EXPECT_EQ(errorText([&] { t.specs(vlf_Specs()); }),
            "ert_Error void vlf_Sequence::specs( const vlf_Specs& specsA ):\n"
            "sequence is empty");
}

TEST(SequenceTest, ActiveStagesSpreadOverTheMembers) {
  vlf_init();
  vlf_Sequence s = threeAndFour();
  EXPECT_EQ(s.stages(), 7);
  EXPECT_EQ(s.atoms(), 10);
  EXPECT_EQ(s.activeSizeE, 2);
  // The first member takes 3 of the 5 stages and the second the remaining 2.
  s.activeStages(5);
  EXPECT_EQ(s.member(0).activeStages(), 3);
  EXPECT_EQ(s.member(1).activeStages(), 2);
  EXPECT_EQ(s.activeSizeE, 2);
  EXPECT_EQ(s.activeStages(), 5);
  // The first member uses up the limit exactly, so the second drops out of the active size and
  // still holds the 2 from the call before.
  s.activeStages(3);
  EXPECT_EQ(s.activeSizeE, 1);
  EXPECT_EQ(s.member(1).activeStages(), 2);  // untouched
  EXPECT_EQ(s.activeStages(), 3);
  // A limit above the 7 stages is no error; it makes both members fully active again.
  s.activeStages(20);
  EXPECT_EQ(s.activeSizeE, 2);
  EXPECT_EQ(s.activeStages(), 7);
  EXPECT_EQ(errorText([&] { s.activeStages(0); }),
            "ert_Error void vlf_Sequence::activeStages( int32 stagesA ):\n"
            "stagesA <= 0");
  // Brings the active size down to 1, so that the 3 after adding shows it is set to the member
  // count and not just raised by one.
  s.activeStages(3);
  s.addFeature(vlf_CompactRectFeature());
  EXPECT_EQ(s.activeSizeE, 3);
}

TEST(SequenceTest, MembersRunIntoOneOpinionAndTheFirstRejectionEnds) {
  vlf_init();
  vlf_Sequence s = threeAndFour();
  eim_ByteImage image = noise(24, 24, 4);
  ebs_IntArr sum, sq;
  vlf_Patch patch;
  patch.create(image, sum, sq);
  vlf_Opinion o;
  EXPECT_EQ(s.evaluate(patch, o), 0);
  // The counter runs on from member to member: 3 + 4 stages.
  EXPECT_EQ(o.stageE, 7u);
  // activity() adds up one total per member while evaluate() keeps a running one, so rounding may
  // differ slightly.
  EXPECT_NEAR(o.activityE, s.activity(patch), 1e-4);
  EXPECT_EQ(s.evaluate(patch, patch.explicitInvDev()), 0);

  // The first member rejects at its first stage: the second never runs.
  static_cast<vlf_CompactRectFeature&>(s.member(0)).rejThrArrE[0] = 1e9f;
  vlf_Opinion rejected;
  EXPECT_EQ(s.evaluate(patch, rejected), -1);
  // 3 is the stage count of the first member alone, which shows that the second was not evaluated.
  EXPECT_EQ(rejected.stagesE, 3u);
  EXPECT_EQ(s.evaluate(patch), -1);
}

TEST(SequenceTest, CopiesTurnsAndStoredForms) {
  vlf_init();
  vlf_Sequence s = threeAndFour();
  s.activeStages(3);
  const vlf_Sequence copy(s);
  EXPECT_NE(&copy.member(0), &s.member(0));
  // The active size is 1 here, yet the second member must turn as well: turns apply to the whole
  // list.
  s.roll(90);
  EXPECT_EQ(s.member(1).specs().rollE, 90);
  EXPECT_EQ(copy.member(1).specs().rollE, 0);
  vlf_Specs specs;
  specs.panE = 30;
  s.specs(specs);
  EXPECT_EQ(s.specs().panE, 30);
  // specs() reports the last member only, so the first is checked by itself.
  EXPECT_EQ(s.member(0).specs().panE, 30);

  const std::string t = text(s);
  EXPECT_NE(t.find("vlf_Sequence 1.00\narr = "), std::string::npos) << t;
  EXPECT_NE(t.find("\nactive size = 1\n"), std::string::npos) << t;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_Sequence back = roundTrip(s, kind);
    EXPECT_EQ(back.size(), 2);
    EXPECT_EQ(back.activeSizeE, 1);
    EXPECT_EQ(text(back, kind), text(s, kind));
  }
  std::string outside = t;
  // 15 is the length of the replaced text. With 2 members, 3 is the smallest size that is too
  // large.
  outside.replace(outside.find("active size = 1"), 15, "active size = 3");
  EXPECT_NE(errorText([&] { readText<vlf_Sequence>(outside); })
                .find("active size 3 outside 0 to 2"),
            std::string::npos);
  vlf_Sequence odd;
  // Goes around addFeature(), which would refuse this class. Writing does not check the members,
  // so the error comes from reading.
  odd.arrE.add(vlf_Specs());
  odd.activeSizeE = 1;
  EXPECT_NE(errorText([&] { readText<vlf_Sequence>(text(odd)); })
                .find("member 0 is a vlf_Specs, not a cascade"),
            std::string::npos);
  EXPECT_NE(errorText([&] { s.addFeature(ebs_classOf<vlf_SPECS_ID>()); }), "no error");
}

}  // namespace

namespace {

// Mend: a stored member sized for other patches than the first would read
// past the patch the sequence is evaluated on.
TEST(SequenceTest, MembersOfAnotherPatchSizeAreRefused) {
  vlf_Sequence s;
  s.addFeature(randomCascade(24, 24, {2}, 1));
  // Adding does not compare patch sizes; the mismatch is found only when the stored form is read
  // back.
  s.addFeature(randomCascade(30, 24, {2}, 2));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string error = errorText([&] { roundTrip(s, kind); });
    EXPECT_NE(error.find("esm_InStream& vlf_Sequence::read( esm_InStream& inA ): "
                         "member 1 works on 30x24 patches, the whole on 24x24"),
              std::string::npos)
        << error;
  }
  s.addFeature(vlf_Sequence());  // no size: never refused
  vlf_Sequence same;
  same.addFeature(randomCascade(24, 24, {2}, 1));
  same.addFeature(vlf_Sequence());
  // Members are compared with the first one, not with their neighbour, so the empty sequence in
  // between does not matter.
  same.addFeature(randomCascade(24, 24, {1}, 3));
  EXPECT_EQ(errorText([&] { roundTrip(same, esm_IO_ASCII); }), "no error");
}

}  // namespace
