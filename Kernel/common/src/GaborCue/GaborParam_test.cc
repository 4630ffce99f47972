/*
 * Tests the Gabor bank from construction through lookups, storage and comparison to conversion
 * between its two forms. Most cases create a compact bank and derive an array-form twin with
 * arrayForm, so both code paths meet the same kernels. Storage is checked by round trips in text
 * and binary, and by editing the text of a good bank until reading must refuse it. Several cases
 * compare complete error messages, so rewording a message in the bank's code breaks them.
 */
#include "Kernel/common/src/GaborCue/GaborParam.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

class GaborParam : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

// An array-form copy of a compact bank, kernel by kernel.
egc_GaborParam arrayForm(const egc_GaborParam& compactA) {
  egc_GaborParam p;
  p.kernels(compactA.size());
  for (int32 i = 0; i < compactA.size(); ++i) {
    p.kernel(i, compactA.kArrE[i], compactA.sigmaArrE[i],
             compactA.precisionArrE[i]);
  }
  // Has to follow the loop, because each kernel() call clears the flag; the level lookups throw
  // without it.
  p.sortedE = p.sortedCheck();
  return p;
}

TEST_F(GaborParam, CreateBuildsLevelMajorKernelsOverTheHalfCircle) {
  egc_GaborParam p;
  p.create(3, 4, 1.5708, 0.7071, 6.2832, 2);
  ASSERT_EQ(p.size(), 12);
  EXPECT_TRUE(p.compactE);
  EXPECT_TRUE(p.sortedE);
  // Index 5 is level 1, direction 1 of 4: length 1.5708 x 0.7071 = 1.1107 at an angle of pi/4.
  const ets_Float2DVec k5 = p.kArrE[5];
  EXPECT_NEAR(k5.norm(), 1.5708 * 0.7071, 1e-6);
  EXPECT_NEAR(std::atan2(k5.yE, k5.xE), kPi / 4, 1e-6);
  EXPECT_NEAR(p.kNormArrE[5], 1.5708 * 0.7071, 1e-6);
  EXPECT_EQ(p.kArrE[4].yE, 0.0f);  // direction 0 of every level
  EXPECT_EQ(p.sigmaArrE[11], 6.2832f);

  egc_GaborParam empty;
  empty.create(0, 8, 1, 0.5, 1, 1);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_TRUE(empty.compactE && empty.sortedE);
  // The product of -1 and -8 is a harmless-looking 8, so this passes only if each count is checked
  // for its sign.
  EXPECT_NE(errorText([&] { empty.create(-1, -8, 1, 0.5, 1, 1); }), "no error");
  // Stored banks may name any number of levels of no direction.
  empty.create(2000000000, 0, 1, 0.5, 1, 1);
  EXPECT_EQ(empty.size(), 0);
}

TEST_F(GaborParam, LevelLookupsCountDropsOfSortedBanks) {
  egc_GaborParam p;
  p.create(5, 8, 1.5708, 0.7071, 6.2832, 2);
  EXPECT_EQ(p.highLevelBeginIndex(0), 0);
  EXPECT_EQ(p.highLevelBeginIndex(2), 16);
  // Five levels have only four boundaries, so a count of 7 runs off the end and gives the bank's
  // size.
  EXPECT_EQ(p.highLevelBeginIndex(7), 40);
  EXPECT_EQ(p.lowLevelEndIndex(0), 40);
  EXPECT_EQ(p.lowLevelEndIndex(1), 32);
  EXPECT_EQ(p.lowLevelEndIndex(9), 0);

  egc_GaborParam rising;
  // A factor above 1 makes the lengths grow from level to level: 1.0 to 1.2 is a ratio of 0.83,
  // well below the 0.999 that sortedCheck() allows.
  rising.create(3, 4, 1.0, 1.2, 6.2832, 2);
  EXPECT_FALSE(rising.sortedE);
  EXPECT_FALSE(arrayForm(rising).sortedCheck());
  EXPECT_EQ(errorText([&] { rising.highLevelBeginIndex(1); }),
            "ert_Error int32 egc_GaborParam::highLevelBeginIndex( int32 "
            "skipHighLevelsA ) const: parameters are not sorted");
  EXPECT_EQ(errorText([&] { rising.lowLevelEndIndex(1); }),
            "ert_Error int32 egc_GaborParam::lowLevelEndIndex( int32 "
            "skipHighLevelsA ) const: parameter are not sorted");
}

TEST_F(GaborParam, BothFormsReadBackInBothStreamKinds) {
  egc_GaborParam compact;
  compact.create(5, 8, 1.5708, 0.7071, 6.2832, 2);
  egc_GaborParam array = arrayForm(compact);
  array.sortedE = false;  // binary keeps the stored flag, text recomputes it
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const egc_GaborParam c = roundTrip(compact, kind);
    EXPECT_TRUE(c == compact);
    EXPECT_TRUE(c.kArrE == compact.kArrE);
    // The lengths are not stored, so 40 of them show that reading rebuilt them.
    EXPECT_EQ(c.kNormArrE.size(), 40);
    const egc_GaborParam a = roundTrip(array, kind);
    EXPECT_FALSE(a.compactE);
    EXPECT_TRUE(a.kArrE == array.kArrE);
    EXPECT_TRUE(a.precisionArrE == array.precisionArrE);
    EXPECT_NEAR(a.kNormArrE[9], compact.kNormArrE[9], 1e-5);  // text keeps 6 digits
    // The kernels do run from high to low, so text arrives at true, while binary returns the false
    // set above.
    EXPECT_EQ(a.sortedE, kind == esm_IO_ASCII);
  }
  const std::string t = text(compact);
  EXPECT_NE(t.find("1.00\n"), std::string::npos);
  EXPECT_NE(t.find("levels =     5\n"), std::string::npos);
  EXPECT_NE(t.find("precision =  2"), std::string::npos);
  EXPECT_NE(text(array).find("precision arr = "), std::string::npos);
}

TEST_F(GaborParam, ReadingRefusesDamagedBanks) {
  egc_GaborParam compact;
  compact.create(2, 2, 1.0, 0.5, 6.0, 2);
  egc_GaborParam array = arrayForm(compact);
  std::string uneven = text(array);
  // The precision array loses an element.
  const size_t at = uneven.find("precision arr = ");
  // The search starts at the precision label because the earlier arrays hold 4 elements as well.
  const size_t size = uneven.find("size = 4", at);
  ASSERT_NE(size, std::string::npos);
  uneven.replace(size, 8, "size = 3");
  // The last ", 2" belongs to the precision array. Size and contents then agree at 3, so the
  // refusal comes from comparing the three arrays with each other.
  uneven.replace(uneven.rfind(", 2"), 3, "");
  EXPECT_NE(errorText([&] { readText<egc_GaborParam>(uneven); })
                .find("4 wave vectors, 4 sigmas and 3 precisions"),
            std::string::npos);

  std::string negative = text(compact);
  negative.replace(negative.find("levels =     2"), 14, "levels =     -3");
  EXPECT_NE(errorText([&] { readText<egc_GaborParam>(negative); }), "no error");
  std::string huge = text(compact);
  // 2000000000 levels of 2 directions make 4000000000 kernels, which would wrap to a negative
  // number in 32 bits and pass an upper limit.
  huge.replace(huge.find("levels =     2"), 14, "levels =     2000000000");
  EXPECT_NE(errorText([&] { readText<egc_GaborParam>(huge); }), "no error");
  std::string wide = text(compact);  // 300 x 300 kernels: beyond any bank
  wide.replace(wide.find("levels =     2"), 14, "levels =     300");
  wide.replace(wide.find("directions = 2"), 14, "directions = 300");
  EXPECT_NE(errorText([&] { readText<egc_GaborParam>(wide); }).find("300 levels of 300"),
            std::string::npos);
}

TEST_F(GaborParam, EqualityAndEquivalenceIgnoreOnlyThePrecision) {
  egc_GaborParam a, b, c;
  a.create(3, 4, 1.5, 0.7, 6.0, 2);
  b.create(3, 4, 1.5, 0.7, 6.0, 3);
  c.create(3, 4, 1.5, 0.7, 5.0, 2);
  // a and b differ only in precision, a and c only in sigma, so the three checks separate equality
  // from equivalence.
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.isEquivalent(b));
  EXPECT_FALSE(a.isEquivalent(c));
  EXPECT_FALSE(a == arrayForm(a));  // compact flags differ
  egc_GaborParam d = arrayForm(a);
  egc_GaborParam e = arrayForm(b);
  // The same distinction for array-form banks, which compare arrays instead of scalars.
  EXPECT_TRUE(d.isEquivalent(e));
  EXPECT_FALSE(d == e);
}

TEST_F(GaborParam, ConvertToCompactFindsTheScalars) {
  egc_GaborParam compact;
  compact.create(3, 4, 1.5708, 0.7071, 6.2832, 2);
  egc_GaborParam array = arrayForm(compact);
  array.convertToCompact();
  EXPECT_TRUE(array.compactE);
  EXPECT_TRUE(array == compact);

  // A single level: the factor has no second level and is taken as 1.
  egc_GaborParam one;
  // The factor 0.5 leaves no trace in a single level, so the conversion cannot recover it.
  one.create(1, 6, 2.0, 0.5, 6.0, 2);
  egc_GaborParam oneArray = arrayForm(one);
  oneArray.convertToCompact();
  EXPECT_EQ(oneArray.levelsE, 1);
  EXPECT_EQ(oneArray.directionsE, 6);
  EXPECT_EQ(oneArray.factorE, 1.0f);

  egc_GaborParam odd = arrayForm(compact);
  // Kernel 7 is the last direction of level 1. Its y is not 0, so the derived scalars stay the
  // same and only the full comparison of the arrays notices the change.
  odd.kernel(7, ets_Float2DVec(0.3f, 0.2f), 6.2832f, 2.0f);
  EXPECT_EQ(errorText([&] { odd.convertToCompact(); }),
            "ert_Error void egc_GaborParam::convertToCompact():\nCannot "
            "convert parameters");
  // A failed conversion must leave the bank in array form.
  EXPECT_FALSE(odd.compactE);
}

}  // namespace
