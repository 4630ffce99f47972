/*
 * Checks the arithmetic and conversions of float, double, complex and amplitude-phase vectors. One
 * test covers which operand lengths are accepted. The other covers sub-vectors, normalizing,
 * assignment through the ebs_Object base, the stored text form and products. Refused operations
 * are checked by exact error text or by exception type, and some also by the target's unchanged
 * values. The fixture runs ets_init() before each test body.
 */
#include "Kernel/common/src/Tensor/Vec.h"

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  for (float x : valuesA) v.add(x);
  return v;
}

std::vector<float> values(const ets_FloatVec& vA) {
  return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
}

class VecTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }
};

TEST_F(VecTest, SizeRule) {
  // An empty operand counts as zeros of the other's length: {} -= {3, 4} gives {-3, -4}, and += {}
  // changes nothing.
  struct Case {
    ets_FloatVec a, b;
    bool add;
    std::vector<float> expected;
  } cases[] = {
      {vec({1, 2}), vec({3, 4}), true, {4, 6}},
      {vec({}), vec({3, 4}), true, {3, 4}},
      {vec({1, 2}), vec({}), true, {1, 2}},
      {vec({}), vec({3, 4}), false, {-3, -4}},
      {vec({5, 5}), vec({3, 4}), false, {2, 1}},
  };
  for (Case& c : cases) {
    if (c.add) {
      c.a += c.b;
    } else {
      c.a -= c.b;
    }
    EXPECT_EQ(values(c.a), c.expected);
  }
  ets_FloatVec three = vec({1, 2, 3});
  EXPECT_EQ(errorText([&] { three += vec({1, 2}); }),
            "ert_Error ets_FloatVec& ets_FloatVec::operator+=( const "
            "ets_FloatVec& floatVecA ):\nfloatVecA.sizeE (2) != sizeE (3)");
  EXPECT_THROW(three - vec({1}), ert_Error);
  EXPECT_EQ(values(three), (std::vector<float>{1, 2, 3}));
  // A shorter operand of the dot product is refused instead of read past.
  EXPECT_THROW(three * vec({1, 2}), ert_Error);
  // The right operand of a dot product may be longer: 1 + 2 + 3 = 6, and the 9 takes no part.
  EXPECT_EQ(three * vec({1, 1, 1, 9}), 6.0f);
  // The empty operand that sums accept is refused here, being shorter than the left side.
  ets_DoubleVec d;
  d.add(1);
  EXPECT_THROW(d * ets_DoubleVec(), ert_Error);
}

TEST_F(VecTest, SubVecNormAndConversions) {
  ets_FloatVec v = vec({5, 6, 7, 8});
  // The length comes first, then the position: 2 elements from position 1 are {6, 7}. A length
  // past the end is cut, 10 from position 3 giving {8}; a position past the end or a negative
  // length gives an empty vector.
  EXPECT_EQ(values(v.subVec(2, 1)), (std::vector<float>{6, 7}));
  EXPECT_EQ(values(v.subVec(10, 3)), (std::vector<float>{8}));
  EXPECT_EQ(v.subVec(2, 9).size(), 0);
  EXPECT_EQ(v.subVec(-1, 0).size(), 0);
  EXPECT_EQ(values(vec({3, 4}).normalize()), (std::vector<float>{0.6f, 0.8f}));
  // A zero vector has no direction and stays zero instead of being divided by its length.
  EXPECT_EQ(values(vec({0, 0, 0}).normalize()), (std::vector<float>{0, 0, 0}));

  ets_DoubleVec tenth;
  tenth.add(0.1);
  ets_FloatVec target;
  // The cast selects the assignment from any ebs_Object, which converts by the source's class at
  // run time. The double 0.1 is narrowed to 0.1f, and the refused source below leaves that value
  // in place.
  static_cast<ebs_Object&>(target) = tenth;
  EXPECT_EQ(target[0], 0.1f);
  ebs_FloatArr plain;
  plain.add(1);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(target) = plain; }),
            "ert_Error ets_FloatVec& ets_FloatVec::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_FloatArr&' into "
            "'ets_FloatVec&'");
  EXPECT_EQ(target[0], 0.1f);

  ByteOutStream out;
  vec({1, 2.5f}).write(out);
  EXPECT_EQ(out.bytes(), "ets_FloatVec size = 2 ( 1, 2.5 )");
  ByteInStream in(out.bytes());
  ets_FloatVec back;
  back.read(in);
  EXPECT_TRUE(back == vec({1, 2.5f}));

  ets_ComplexVec c(vec({1, 2}));
  EXPECT_TRUE(c[1] == ebs_Complex(2, 0));
  ets_ComplexVec one(1);
  one[0] = ebs_Complex(1, 1);
  // The product does not conjugate: (1 + i)(1 + i) = 2i, whereas a conjugated one would give 2.
  EXPECT_TRUE(one * one == ebs_Complex(0, 2));
  EXPECT_THROW(one * c, ert_Error);
  EXPECT_THROW(one += c, ert_Error);

  ets_AbsPhaseVec p(1);
  p[0] = ebs_AbsPhase(1, ebs_Phase(100));
  // A negative factor acts differently in the two operators. Both give amplitude 2, but * also
  // shifts the phase by 32768, half of the 16-bit range (100 becomes -32668), while *= leaves it
  // at 100.
  ets_AbsPhaseVec turned = p * -2.0f;
  p *= -2.0f;
  EXPECT_EQ(p[0].absE, 2);
  EXPECT_EQ(p[0].phaseE.phaseE, 100);
  EXPECT_EQ(turned[0].absE, 2);
  EXPECT_EQ(turned[0].phaseE.phaseE, static_cast<int16>(100 - 32768));
}

}  // namespace
