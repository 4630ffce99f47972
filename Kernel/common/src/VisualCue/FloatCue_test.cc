/*
 * Checks the float cue's similarity, its element-wise products, its refusals and its stored forms.
 * Expected similarities are worked out from the formula and passed through enn_fastFermi, so the
 * tests cover the argument given to the map and not the map's accuracy. Older stored versions are
 * made by cutting and relabelling the current text form, which ties those tests to the order of
 * the fields.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using cue_testing::floatCue;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class FloatCueTest : public ::testing::Test {
 protected:
  void SetUp() override { evc_init(); }
};

// Takes the cue by value, so the caller's cue keeps its own centre and factor.
evc_FloatCue withMap(evc_FloatCue cueA, float centerA, float factorA) {
  cueA.fermiCenterE = centerA;
  cueA.fermiFactorE = factorA;
  return cueA;
}

TEST_F(FloatCueTest, SimIsTheFermiMapOfTheCorrelation) {
  const evc_FloatCue x = floatCue({1.0f, 0.0f, 0.0f});
  // A unit vector correlates with itself to 1, and the default centre 0 and factor 20 make the
  // argument 20 * (1 - 0) = 20.
  EXPECT_EQ(x.sim(x), enn_fastFermi(20.0f));
  EXPECT_EQ(x.sim(floatCue({-1.0f, 0.0f, 0.0f})), enn_fastFermi(-20.0f));

  // Centres and factors act through their means.
  const evc_FloatCue a = floatCue({0.6f, 0.8f});
  const evc_FloatCue b = floatCue({0.8f, 0.6f});
  // Both sides average to centre 0.3 and factor 20, so differing settings must act just like equal
  // ones.
  EXPECT_EQ(withMap(a, 0.2f, 10.0f).sim(withMap(b, 0.4f, 30.0f)),
            withMap(a, 0.3f, 20.0f).sim(withMap(b, 0.3f, 20.0f)));
  EXPECT_EQ(a.sim(b), enn_fastFermi(20.0f * (a.vecE * b.vecE)));
}

TEST_F(FloatCueTest, DifferentSizesRenormaliseTheOverlapOfTheLongerVector) {
  const evc_FloatCue shorter = floatCue({1.0f, 2.0f, 3.0f});
  const evc_FloatCue longer = floatCue({4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
  // The dot product over three elements is 4 + 10 + 18 = 32, and the longer vector's squares there
  // are 16 + 25 + 36 = 77. The shorter vector is not normalised.
  const float c = 32.0f / std::sqrt(77.0f);
  EXPECT_FLOAT_EQ(shorter.sim(longer), enn_fastFermi(20.0f * c));
  // Swapping the cues must not matter, because the longer vector is the one rescaled either way.
  EXPECT_EQ(shorter.sim(longer), longer.sim(shorter));
  // Zeros over the overlap: no direction, similarity 0 without the map.
  EXPECT_EQ(floatCue({1.0f, 1.0f}).sim(floatCue({0.0f, 0.0f, 5.0f})), 0.0f);
  // Two empty vectors correlate to 0.
  const evc_FloatCue empty = withMap(evc_FloatCue(), 0.3f, 20.0f);
  // Equal sizes of 0 take the plain dot product, so the map still applies: 20 * (0 - 0.3) = -6.
  // This differs from the zero overlap above, which skips it.
  EXPECT_EQ(empty.sim(empty), enn_fastFermi(20.0f * -0.3f));

  // Starts with six elements so that the size of 3 afterwards shows that old contents are
  // replaced.
  ets_FloatVec products = floatCue({9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f}).vecE;
  shorter.vec(longer, products);
  ASSERT_EQ(products.size(), 3);
  EXPECT_EQ(products.arrPtrE[0], 4.0f);
  EXPECT_EQ(products.arrPtrE[2], 18.0f);
}

TEST_F(FloatCueTest, RefusesOtherKindsAndFormats) {
  const evc_FloatCue a = floatCue({1.0f}, 1);
  const evc_CompactCue compact;
  ets_FloatVec out;
  EXPECT_EQ(errorText([&] { a.sim(compact); }),
            "ert_Error float evc_FloatCue::sim( const evc_Cue& cueA ) const:\n"
            "cannot compare with evc_CompactCue");
  EXPECT_EQ(errorText([&] { a.sim(floatCue({1.0f}, 2)); }),
            "ert_Error float evc_FloatCue::sim( const evc_Cue& cueA ) const:\n"
            "Cues have incompatible formats");
  EXPECT_EQ(errorText([&] { a.vec(floatCue({1.0f}, 2), out); }),
            "ert_Error void evc_FloatCue::vec( const evc_Cue& cueA, "
            "ets_FloatVec& vecA ) const:\nCues have incompatible formats");
  evc_FloatCue target;
  // The cast selects the assignment from ebs_Object, which checks the class at run time.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(compact); }),
            "ert_Error ebs_Object& evc_FloatCue::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'evc_CompactCue&' into "
            "'evc_FloatCue&'");
  // Equality is the class test alone.
  EXPECT_TRUE(floatCue({1.0f}) == floatCue({2.0f, 3.0f}));
}

TEST_F(FloatCueTest, StoredFormsRoundTripAndOlderVersionsRead) {
  evc_FloatCue cue = withMap(floatCue({0.5f, -2.0f}, 7), 0.25f, 12.0f);
  const std::string form = text(cue);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(form.rfind("evc_FloatCue 1.02\nvec = ets_FloatVec ", 0), 0u) << form;
  EXPECT_NE(form.find("\nformat id = 7\nfermi center = 0.25\nfermi factor = 12\n"),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_FloatCue back = readText<evc_FloatCue>(text(cue, kind), kind);
    EXPECT_EQ(back.formatIdE, 7);
    EXPECT_EQ(back.fermiCenterE, 0.25f);
    EXPECT_EQ(back.fermiFactorE, 12.0f);
    // The numbers used are exact in binary and short in decimal, so the text form can be compared
    // without a tolerance too.
    EXPECT_TRUE(back.vecE == cue.vecE);
  }
  // Version 1.00 holds the vector alone; 1.01 adds the format id.
  const std::string vecLine = form.substr(0, form.find("format id"));
  std::string v100 = vecLine;
  // The first "1.02" is the one in the header, so only the version changes and the vector line
  // stays valid.
  v100.replace(v100.find("1.02"), 4, "1.00");
  const evc_FloatCue old = readText<evc_FloatCue>(v100);
  // The id and factor are absent from version 1.00, so the new cue's defaults 0 and 20 remain.
  EXPECT_EQ(old.formatIdE, 0);
  EXPECT_EQ(old.fermiFactorE, 20.0f);
  EXPECT_TRUE(old.vecE == cue.vecE);
  std::string v101 = vecLine + "format id = 4\n";
  v101.replace(v101.find("1.02"), 4, "1.01");
  EXPECT_EQ(readText<evc_FloatCue>(v101).formatIdE, 4);
  // One step above the current version: a newer form is refused, even though its fields would all
  // be readable.
  std::string v103 = form;
  v103.replace(v103.find("1.02"), 4, "1.03");
  EXPECT_NE(errorText([&] { readText<evc_FloatCue>(v103); }).find("is newer than"),
            std::string::npos);
}

}  // namespace
