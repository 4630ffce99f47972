/*
 * Checks the scalar operators and scalar maps by value, by exact error text and by stored text.
 * Interpolation tables come from the helper table, whose constructor checks sizes but not order,
 * which lets the tests feed unsorted keys. The last test chains a linear score with a logistic
 * curve and then breaks the chain in several ways. Round trips compare the written form of the
 * copy with that of the original, in text and in binary.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/LinInterpSclOp.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"
#include "Kernel/common/src/NumericOperator/SclMapSclOpChnSclMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The constructor and the reader report through this same signature, so one prefix serves them
// too.
const char kCheck[] =
    "ert_Error void vop_LinInterpSclOp::checkConsistency() const:\n";

vop_LinInterpSclOp table(std::initializer_list<float> keysA,
                         std::initializer_list<float> valuesA) {
  return vop_LinInterpSclOp(make<ebs_FloatArr>(keysA),
                            make<ebs_FloatArr>(valuesA));
}

TEST(ScalarOperatorTest, InterpolationIsConstantBeyondTheEnds) {
  vop_init();
  const vop_LinInterpSclOp op = table({0, 1, 2}, {10, 20, 40});
  // Pairs of input and expected value. Between the keys 1 and 2 the values run from 20 to 40, so
  // 1.5 gives 30; -1 and 5 lie outside and get the end values.
  const float cases[][2] = {{-1, 10}, {0, 10},  {0.5f, 15}, {1, 20},
                            {1.5f, 30}, {2, 40}, {5, 40}};
  for (const auto& c : cases) EXPECT_EQ(op.map(c[0]), c[1]) << c[0];
  // Equal neighbouring keys: the search lands on the last of them.
  const vop_LinInterpSclOp twice = table({0, 1, 1, 2}, {0, 10, 20, 30});
  // At the double key the curve jumps from 10 to 20, and x = 1 takes the upper side. From there
  // 1.5 lies halfway between 20 and 30.
  EXPECT_EQ(twice.map(1), 20);
  EXPECT_EQ(twice.map(1.5f), 25);
  // An empty table maps to 0, and a table of one point gives its value for every input.
  EXPECT_EQ(vop_LinInterpSclOp().map(3), 0);
  EXPECT_EQ(table({4}, {7}).map(-3), 7);
}

TEST(ScalarOperatorTest, InterpolationTablesAreChecked) {
  EXPECT_EQ(errorText([] { table({0, 1, 2}, {1, 2}); }),
            std::string(kCheck) + "size mismatch (3 vs. 2)");
  // Unsorted keys stay allowed until a check, and finalize sorts them.
  vop_LinInterpSclOp unsorted = table({2, 0, 1}, {40, 10, 20});
  EXPECT_EQ(errorText([&] { unsorted.checkConsistency(); }),
            std::string(kCheck) + "keys must be sorted in ascending manner");
  // Sorting moves the values along with their keys, giving 0, 1, 2 with 10, 20, 40; the
  // interpolated 30 at 1.5 would not come out if only the keys were sorted.
  unsorted.finalize();
  EXPECT_NO_THROW(unsorted.checkConsistency());
  EXPECT_EQ(unsorted.map(1.5f), 30);
  // A failed check leaves the points as read; binary data can hold arrays
  // of different sizes, which map refuses rather than read beyond.
  vop_LinInterpSclOp read;
  kernel_testing::ByteInStream in(
      "vop_LinInterpSclOp 1.00\n{ 1 --> 0 0 --> 1 }\n", esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { read.read(in); }),
            std::string(kCheck) + "keys must be sorted in ascending manner");
  // The points are stored before the check throws, so both are present, in the unsorted order of
  // the stream.
  EXPECT_EQ(read.keysE.size(), 2);
  EXPECT_EQ(read.keysE[0], 1.0f);
  vop_LinInterpSclOp uneven;
  // The fields are set directly because the constructor would refuse these sizes.
  uneven.keysE = make<ebs_FloatArr>({0, 1, 2});
  uneven.valuesE = make<ebs_FloatArr>({0, 1});
  // Only the binary form can carry the mismatch; the text form would write the third key with a
  // value of 0.
  kernel_testing::ByteInStream binary(text(uneven, esm_IO_BINARY),
                                      esm_IO_BINARY);
  vop_LinInterpSclOp target;
  EXPECT_EQ(errorText([&] { target.read(binary); }),
            std::string(kCheck) + "size mismatch (3 vs. 2)");
  // The uneven table is now in target, and map refuses it under its own signature, not that of the
  // check.
  EXPECT_EQ(errorText([&] { target.map(0.5f); }),
            "ert_Error float vop_LinInterpSclOp::map( float xA ) const:\nsize "
            "mismatch (3 vs. 2)");
}

TEST(ScalarOperatorTest, InterpolationTextForms) {
  vop_init();
  const vop_LinInterpSclOp op = table({0, 1}, {1, 3});
  EXPECT_EQ(text(op),
            "vop_LinInterpSclOp 1.00\n"
            "size = 2\n"
            "0 --> 1\n"
            "1 --> 3\n");
  const vop_LinInterpSclOp braced = readText<vop_LinInterpSclOp>(
      "vop_LinInterpSclOp 1.00\n{\n 0 --> 1\n 1 --> 3\n}\n");
  // The braced form is accepted on reading only; writing gives the form with a size line again.
  EXPECT_EQ(text(braced), text(op));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(op, kind), kind), text(op, kind));
  }
  // A count beyond the points fails on the first missing one.
  EXPECT_NE(errorText([] {
              // Two thousand million points at four bytes would need about 8 GB per array if the
              // count were allocated up front. Only an error of some kind is required, not a
              // particular text.
              readText<vop_LinInterpSclOp>(
                  "vop_LinInterpSclOp 1.00\nsize = 2000000000\n0 --> 1\n");
            }),
            "no error");
}

TEST(ScalarOperatorTest, LogisticCurve) {
  EXPECT_EQ(vop_LogitSclOp().map(0), 0.5f);
  EXPECT_NEAR(vop_LogitSclOp().map(40), 1.0f, 1e-6);
  EXPECT_NEAR(vop_LogitSclOp().map(-40), 0.0f, 1e-6);
  // 2 * 0.5 - 1 = 0, the centre of the curve.
  EXPECT_EQ(vop_LogitSclOp(2, -1, 0, 1).map(0.5f), 0.5f);
  // With min out above max out the curve falls: 1 - 1 / (1 + e^-3) is about 0.047.
  EXPECT_NEAR(vop_LogitSclOp(1, 0, 1, 0).map(3), 1.0 - 1.0 / (1.0 + std::exp(-3.0)),
              1e-6);
  // Equal outputs make the span 0, so the result is exactly 0.25 whatever the input.
  EXPECT_EQ(vop_LogitSclOp(5, 1, 0.25f, 0.25f).map(7), 0.25f);
  EXPECT_NEAR(vop_logit(2.0), std::tanh(1.0), 1e-12);
  // e^800 is beyond the range of a double, while e^-800 underflows to 0 and yields the limits -1
  // and 1.
  EXPECT_NEAR(vop_logit(-800.0), -1.0, 1e-12);
  EXPECT_NEAR(vop_logit(800.0), 1.0, 1e-12);
  // Missing labels keep their values.
  vop_LogitSclOp partial(1, 2, 3, 4);
  kernel_testing::ByteInStream in("vop_LogitSclOp 1.00\nfactor = 3\n",
                                  esm_IO_ASCII);
  partial.read(in);
  EXPECT_EQ(partial.factorE, 3);
  EXPECT_EQ(partial.offsetE, 2);
  EXPECT_EQ(partial.maxOutE, 4);
  const vop_LogitSclOp op(2, -1, 0.5f, 4);
  EXPECT_EQ(text(op),
            "vop_LogitSclOp 1.00\n"
            "factor =  2\n"
            "offset =  -1\n"
            "min out = 0.5\n"
            "max out = 4\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(op, kind), kind), text(op, kind));
  }
}

TEST(ScalarOperatorTest, LinearAndChainedScalarMaps) {
  vop_init();
  vop_LinSclMap linear;
  linear.vecE = make<ets_FloatVec>({1, 2});
  linear.offsE = 0.5f;
  // 1 * 3 + 2 * 4 + 0.5 = 11.5.
  EXPECT_EQ(linear.map(make<ets_FloatVec>({3, 4})), 11.5f);
  EXPECT_EQ(errorText([&] { linear.map(make<ets_FloatVec>({3, 4, 5})); }),
            "ert_Error float vop_LinSclMap::map( const ets_FloatVec& vecA ) "
            "const:\ninput vector size (3) deviates from expected size (2)\n");
  // The offset -11.5 cancels the linear score, so the logistic curve is met at its centre and
  // gives 0.5.
  vop_SclMapSclOpChnSclMap chain(linear, vop_LogitSclOp(1, -11.5f, 0, 1));
  EXPECT_EQ(chain.map(make<ets_FloatVec>({3, 4})), 0.5f);
  // The operator is optional: without it the chain returns the bare score. The scalar map is not,
  // as the next check shows.
  chain.sclOpE.free();
  EXPECT_EQ(chain.map(make<ets_FloatVec>({3, 4})), 11.5f);
  EXPECT_EQ(errorText([] { vop_SclMapSclOpChnSclMap().map(ets_FloatVec()); }),
            "ert_Error float vop_SclMapSclOpChnSclMap::map( const ets_FloatVec& "
            "vecA ) const:\nscl map missing");
  vop_SclMapSclOpChnSclMap wrong;
  // The member takes an object of another class without complaint; the mismatch shows when the
  // chain is mapped or read, since a vop_LogitSclOp takes a float and not a vector.
  wrong.sclMapE = vop_LogitSclOp();
  EXPECT_EQ(errorText([&] { wrong.map(ets_FloatVec()); }),
            "ert_Error float vop_SclMapSclOpChnSclMap::map( const ets_FloatVec& "
            "vecA ) const:\nscl map (vop_LogitSclOp) is not ets_ScalarMap");
  // Writing the wrong chain succeeds, and it is the reading that refuses it.
  EXPECT_NE(errorText([&] {
              readText<vop_SclMapSclOpChnSclMap>(text(wrong));
            }).find("scl map (vop_LogitSclOp) is not ets_ScalarMap"),
            std::string::npos);
  const vop_SclMapSclOpChnSclMap full(linear, vop_LogitSclOp(2, 0, 0, 1));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Comparing the mapped value as well as the text shows that the restored members still work
    // together.
    const vop_SclMapSclOpChnSclMap back = roundTrip(full, kind);
    EXPECT_EQ(text(back, kind), text(full, kind));
    EXPECT_EQ(back.map(make<ets_FloatVec>({3, 4})),
              full.map(make<ets_FloatVec>({3, 4})));
  }
  EXPECT_EQ(text(linear),
            "vop_LinSclMap 1.00\n"
            "{\n"
            "\tvec =  ets_FloatVec size = 2 ( 1, 2 )\n"
            "\toffs = 0.5\n"
            "}\n");
  // Through the interface: a class test, and a class-checked assignment.
  EXPECT_TRUE(linear == chain);
  // The reference has the interface type, so the virtual assignment of vop_Stored is called and
  // forwards to the class-checked one. Both objects are ets_ScalarMap, yet a chain cannot become a
  // vop_LinSclMap.
  ets_ScalarMap& base = linear;
  EXPECT_EQ(errorText([&] { base = chain; }),
            "ert_Error ebs_Object& vop_LinSclMap::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vop_SclMapSclOpChnSclMap&' into "
            "'vop_LinSclMap&'");
}

}  // namespace
