/*
 * Tests a scalar map that raises each input element to its powers, weighs them with a coefficient
 * vector and then shifts, optionally exponentiates and clamps the sum. Most tests fill the public
 * fields directly and call map, which does its sum and its size checks through fPrd, while fMap
 * exposes the bare power expansion. Failures are mostly compared as whole texts, so the method
 * named in a message is part of what is pinned down. The last tests cover copying, equality,
 * assignment and the stored form.
 */
#include "Kernel/common/src/LocalFeature/MclRegSclMap.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/ScaleVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ets_FloatVec floats(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ets_FloatVec>(valuesA);
}

class MclRegSclMapTest : public ::testing::Test {
 protected:
  // Runs before each test, so calling vlf_init repeatedly in one process has to be harmless.
  void SetUp() override { vlf_init(); }
  // Order 2 over two elements, wide bounds.
  static vlf_MclRegSclMap quadratic() {
    // The coefficients go element by element: 1 and 0.5 weigh x and x squared of the first
    // element, -1 and 0 those of the second.
    vlf_MclRegSclMap m;
    m.orderE = 2;
    m.vecE = floats({1.0f, 0.5f, -1.0f, 0.0f});
    m.minOutE = -100.0f;
    m.maxOutE = 100.0f;
    return m;
  }
};

TEST_F(MclRegSclMapTest, WeightedPowersShiftedThroughExpAndClamped) {
  vlf_MclRegSclMap m = quadratic();
  // 1*2 + 0.5*4 - 1*3 + 0*9
  EXPECT_FLOAT_EQ(m.map(floats({2.0f, 3.0f})), 1.0f);
  // fPrd gives the bare sum. It equals map here only because the offsets are still 0, exp is off
  // and the bounds are wide.
  EXPECT_FLOAT_EQ(m.fPrd(floats({2.0f, 3.0f}), m.vecE), 1.0f);
  m.useExpE = true;
  // The map offset goes in before the exponential: the sum 1 plus -1 is 0, and exp(0) is 1.
  m.mapOffsE = -1.0f;
  EXPECT_FLOAT_EQ(m.map(floats({2.0f, 3.0f})), 1.0f);
  // The fixed offset is subtracted after the exponential: 1 - 0.25 = 0.75. Taken off inside the
  // exponent it would give about 0.78.
  m.fixOffsE = 0.25f;
  EXPECT_FLOAT_EQ(m.map(floats({2.0f, 3.0f})), 0.75f);
}

TEST_F(MclRegSclMapTest, PowerExpansionIsElementMajor) {
  vlf_MclRegSclMap m;
  m.orderE = 3;
  ets_FloatVec out;
  m.fMap(floats({2.0f, -1.0f}), out);
  ASSERT_EQ(out.size(), 6);
  // All powers of 2 come before those of -1, whose sign alternates. Small whole numbers are exact
  // in float, so plain equality will do.
  const float expected[] = {2, 4, 8, -1, 1, -1};
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // The output still holds six values from the first call, so this also shows that fMap shrinks
  // it.
  m.orderE = 0;
  m.fMap(floats({2.0f, -1.0f}), out);
  EXPECT_EQ(out.size(), 0);
}

TEST_F(MclRegSclMapTest, ClampsLowThenHigh) {
  vlf_MclRegSclMap m;
  m.orderE = 1;
  m.vecE = floats({1.0f});
  m.minOutE = 0.0f;
  m.maxOutE = 1.0f;
  EXPECT_EQ(m.map(floats({-5.0f})), 0.0f);
  EXPECT_EQ(m.map(floats({7.0f})), 1.0f);
  EXPECT_EQ(m.map(floats({0.5f})), 0.5f);
  // Crossed bounds: max out wins for every finite sum.
  m.minOutE = 2.0f;
  // The input -9 is first raised to 2 and then cut to 1. Clamping in the other order would answer
  // 2.
  for (float x : {-9.0f, 0.0f, 1.5f, 40.0f}) EXPECT_EQ(m.map(floats({x})), 1.0f) << x;
  // NaN passes both comparisons unchanged.
  EXPECT_TRUE(std::isnan(m.map(floats({std::numeric_limits<float>::quiet_NaN()}))));
}

TEST_F(MclRegSclMapTest, ProductsRoundToFloatSumStaysDouble) {
  vlf_MclRegSclMap m;
  m.orderE = 1;
  m.minOutE = -1e30f;
  m.maxOutE = 1e30f;
  // 1e8 + 1 + ... : a float running sum would lose every 1; the double
  // sum keeps them until the final rounding.
  m.vecE = floats({1.0f, 1.0f, 1.0f, 1.0f, -1.0f});
  // Floats near 1e8 lie 8 apart, so adding 1 in float would change nothing. In double the sum is
  // 1e8 + 3 - 1e8 = 3.
  const float big = 1.0e8f;
  EXPECT_EQ(m.map(floats({big, 1.0f, 1.0f, 1.0f, big})), 3.0f);
  // Each product is rounded to float before it is added.
  m.vecE = floats({3.0f});
  // The literal rounds to 16777216 as a float, which makes a 5592405.5. The exact product
  // 16777216.5 then rounds to 16777216.
  const float a = 16777217.0f / 3.0f;
  EXPECT_EQ(m.fPrd(floats({a}), m.vecE), static_cast<float>(3.0f * a));
}

TEST_F(MclRegSclMapTest, DefaultAnswersZeroForEmptyInput) {
  const vlf_MclRegSclMap m;
  // With no input elements no coefficient is needed, and the empty sum has to pass the default
  // offsets and bounds as 0.
  EXPECT_EQ(m.map(ets_FloatVec()), 0.0f);
}

// Mend: an order of 0 or less reads no coefficient, so only an empty
// coefficient vector fits and the sum is 0 for any input.
TEST_F(MclRegSclMapTest, OrderBelowOneReadsNoCoefficient) {
  vlf_MclRegSclMap m;
  m.minOutE = -10.0f;
  m.maxOutE = 10.0f;
  // The offset makes the expected answer 0.5 instead of 0, which shows that the later steps still
  // run on an empty sum.
  m.mapOffsE = 0.5f;
  for (int32 order : {0, -3}) {
    m.orderE = order;
    m.vecE = ets_FloatVec();
    EXPECT_EQ(m.map(floats({4.0f, 5.0f})), 0.5f) << order;
    // Two coefficients would fit these two inputs at order 1, but at order 0 or -3 the expected
    // count is 0.
    m.vecE = floats({1.0f, 1.0f});
    EXPECT_EQ(errorText([&] { m.map(floats({4.0f, 5.0f})); }),
              "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
              "ets_FloatVec& refVecA ) const:\nrefVecA has incorrect size")
        << order;
  }
}

TEST_F(MclRegSclMapTest, CoefficientCountIsCheckedOnEveryCall) {
  vlf_MclRegSclMap m = quadratic();
  // Two inputs at order 2 need four coefficients, so three are refused although the map itself was
  // set up without complaint.
  m.vecE = floats({1.0f, 2.0f, 3.0f});
  EXPECT_EQ(errorText([&] { m.map(floats({2.0f, 3.0f})); }),
            "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
            "ets_FloatVec& refVecA ) const:\nrefVecA has incorrect size");
  // A three-element input fits six coefficients, not four.
  m = quadratic();
  EXPECT_EQ(errorText([&] { m.map(floats({1.0f, 1.0f, 1.0f})); }),
            "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
            "ets_FloatVec& refVecA ) const:\nrefVecA has incorrect size");
  // A stored order whose count of coefficients wraps in 32 bits to the
  // vector's size (3 x 1431655766 = 2^32 + 2) is no fit either.
  m.orderE = 1431655766;
  m.vecE = floats({1.0f, 1.0f});
  EXPECT_EQ(errorText([&] { m.map(floats({1.0f, 1.0f, 1.0f})); }),
            "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
            "ets_FloatVec& refVecA ) const:\nrefVecA has incorrect size");
  // fMap takes no coefficient vector to compare with, so it has to refuse the oversized expansion
  // itself, with a message of its own.
  ets_FloatVec expanded;
  EXPECT_EQ(errorText([&] { m.fMap(floats({1.0f, 1.0f, 1.0f}), expanded); }),
            "ert_Error void vlf_MclRegSclMap::fMap( const ets_FloatVec& inVecA, ets_FloatVec& "
            "outVecA ) const:\norder (1431655766) too large for 3 inputs");
}

TEST_F(MclRegSclMapTest, PreMapComesFirst) {
  vlf_MclRegSclMap m;
  m.orderE = 1;
  m.vecE = floats({1.0f, 1.0f});
  m.minOutE = -100.0f;
  m.maxOutE = 100.0f;
  // The pre map turns (1, 1) into (2, 2), and unit coefficients at order 1 add that up to 4.
  m.preMapE = vop_ScaleVecMap(2.0f);
  EXPECT_FLOAT_EQ(m.map(floats({1.0f, 1.0f})), 4.0f);
  ets_FloatVec out;
  // fMap applies the pre map as well: (1, 3) becomes (2, 6) before the powers are taken.
  m.fMap(floats({1.0f, 3.0f}), out);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[1], 6.0f);
  // The coefficient count follows the pre-mapped size.
  m.preMapE = vop_ScaleVecMap(2.0f);
  m.vecE = floats({1.0f});
  EXPECT_NE(errorText([&] { m.map(floats({1.0f, 1.0f})); }), "");
}

// Mend: a pre map that is no vector map fails naming its class.
TEST_F(MclRegSclMapTest, PreMapOfAnotherClassFailsNamingIt) {
  vlf_MclRegSclMap m = quadratic();
  // The field accepts an object of any such class on assignment; the mismatch shows only when the
  // map is used.
  m.preMapE = vop_LinSclMap();
  EXPECT_EQ(errorText([&] { m.map(floats({2.0f, 3.0f})); }),
            "ert_Error float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const "
            "ets_FloatVec& refVecA ) const:\npre map of class vop_LinSclMap is no "
            "ets_VectorMap");
  ets_FloatVec out;
  EXPECT_EQ(errorText([&] { m.fMap(floats({2.0f, 3.0f}), out); }),
            "ert_Error void vlf_MclRegSclMap::fMap( const ets_FloatVec& inVecA, "
            "ets_FloatVec& outVecA ) const:\npre map of class vop_LinSclMap is no "
            "ets_VectorMap");
}

TEST_F(MclRegSclMapTest, CopiesCloneThePreMapAndEqualityIsTheBase) {
  vlf_MclRegSclMap m = quadratic();
  m.preMapE = vop_ScaleVecMap(2.0f);
  m.useExpE = true;
  m.mapOffsE = 1.5f;
  m.fixOffsE = 0.5f;
  const vlf_MclRegSclMap copy(m);
  // Different addresses show that the copy has a pre map of its own.
  EXPECT_NE(copy.preMapE.get(), m.preMapE.get());
  EXPECT_EQ(copy.orderE, 2);
  EXPECT_EQ(copy.vecE.size(), 4);
  EXPECT_TRUE(copy.useExpE);
  EXPECT_EQ(copy.mapOffsE, 1.5f);
  EXPECT_EQ(copy.fixOffsE, 0.5f);
  EXPECT_EQ(copy.minOutE, -100.0f);
  EXPECT_EQ(copy.maxOutE, 100.0f);
  // Fields are not compared; any scalar map is equal.
  EXPECT_TRUE(vlf_MclRegSclMap() == m);
  // Equality looks only at the kind of the right-hand side: another scalar map is equal, a vector
  // map is not.
  EXPECT_TRUE(m == vop_LinSclMap());
  EXPECT_FALSE(m == vop_ScaleVecMap(2.0f));
  vlf_MclRegSclMap other;
  ets_ScalarMap& asMap = other;
  // Assigning through the base reference still has to reach the derived assignment, or the order
  // would stay behind.
  asMap = static_cast<const ets_ScalarMap&>(m);
  EXPECT_EQ(other.orderE, 2);
  // A class that compares equal can still be refused by assignment, which needs the same kind of
  // map.
  EXPECT_EQ(errorText([&] { other = vop_LinSclMap(); }),
            "ert_Error ebs_Object& vlf_MclRegSclMap::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vop_LinSclMap&' into 'vlf_MclRegSclMap&'");
}

TEST_F(MclRegSclMapTest, StoredFormPadsLabelsAndRoundTrips) {
  vlf_MclRegSclMap m = quadratic();
  m.preMapE = vop_ScaleVecMap(2.0f);
  m.useExpE = true;
  m.mapOffsE = -1.0f;
  m.fixOffsE = 0.25f;
  const std::string stored = text(m);
  // Each label is padded to eleven characters so that the values line up, and the leading newline
  // demands that it starts a line. The labels without a value are checked for their padding alone.
  for (const char* label : {"\npre map =  ", "\norder =    2\n", "\nvec =      ",
                            "\nmap offs = -1\n", "\nuse exp =  ", "\nfix offs = 0.25\n",
                            "\nmin out =  -100\n", "\nmax out =  100\n"}) {
    EXPECT_NE(stored.find(label), std::string::npos) << label << "\n" << stored;
  }
  EXPECT_LT(stored.find("pre map ="), stored.find("order ="));
  EXPECT_LT(stored.find("fix offs ="), stored.find("min out ="));
  // Both stream forms must bring back the same text and the same answers.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_MclRegSclMap back = roundTrip(m, kind);
    EXPECT_EQ(text(back), stored);
    // The pre map makes (2, 3) of this input, the sum is 1, exp(1 - 1) is 1 and the fixed offset
    // leaves 0.75.
    EXPECT_FLOAT_EQ(back.map(floats({1.0f, 1.5f})), m.map(floats({1.0f, 1.5f})));
  }
  // Through the class table.
  std::unique_ptr<ebs_Object> made(vlf_create(vlf_MCL_REG_SCL_MAP_ID));
  ASSERT_NE(dynamic_cast<vlf_MclRegSclMap*>(made.get()), nullptr);
  EXPECT_STREQ(made->pid().nameE, "vlf_MclRegSclMap");
  EXPECT_STREQ(made->pid().parentNameE, "ets_ScalarMap");
}

TEST_F(MclRegSclMapTest, EveryLabelIsMandatoryAndNewerVersionsAreRefused) {
  const std::string stored = text(quadratic());
  for (const char* label : {"order =", "map offs =", "use exp =", "max out ="}) {
    std::string broken = stored;
    // Overwriting three characters spoils the label but keeps the rest of the text in place:
    // "order =" becomes "xyzer =".
    broken.replace(broken.find(label), 3, "xyz");
    EXPECT_NE(errorText([&] { readText<vlf_MclRegSclMap>(broken); }), "") << label;
  }
  std::string newer = stored;
  const size_t at = newer.find("1.00");
  // Without a match the replace below would throw out_of_range, so the test stops here and prints
  // the text.
  ASSERT_NE(at, std::string::npos) << stored;
  newer.replace(at, 4, "1.01");
  EXPECT_NE(errorText([&] { readText<vlf_MclRegSclMap>(newer); }), "");
}

}  // namespace
