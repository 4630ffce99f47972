/*
 * Checks the single vectors: their stored forms, arithmetic, angles and conversions between
 * component types. Much of it pins down edge cases, such as integer results that lose their
 * fraction, zero vectors, values that do not fit an int32 and the direction in which halves are
 * rounded. Expected values are small enough to be worked out by hand.
 */
#include "Kernel/common/src/Tensor/SmallVec.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

template <class V>
std::string text(const V& vA) {
  ByteOutStream out;
  vA.write(out);
  return out.bytes();
}

template <class V>
V readText(const std::string& textA) {
  ByteInStream in(textA);
  V v;
  v.read(in);
  return v;
}

TEST(SmallVecTest, FormsAndIds) {
  ets_init();
  EXPECT_EQ(text(ets_Float2DVec(1.5f, -2)), "( 1.5, -2 )");
  EXPECT_EQ(text(ets_Float3DVec()), "( 0, 0, 0 )");
  EXPECT_EQ(text(ets_Int3DVec(1, 2, 3)), "( 1, 2, 3 )");
  ByteOutStream binary(esm_IO_BINARY);
  ets_Float2DVec(1.5f, -2).write(binary);
  // A single vector is stored without a class header: two floats of four bytes make 8, and three
  // doubles of eight bytes make 24 below.
  EXPECT_EQ(binary.bytes().size(), 8u);
  ByteOutStream binary3(esm_IO_BINARY);
  ets_Double3DVec(1, 2, 3).write(binary3);
  EXPECT_EQ(binary3.bytes().size(), 24u);
  ByteInStream back(binary.bytes(), esm_IO_BINARY);
  ets_Float2DVec v;
  v.read(back);
  EXPECT_TRUE(v == ets_Float2DVec(1.5f, -2));
  // Blanks around the numbers and brackets are optional when a vector is read, but the kind of
  // bracket is not.
  EXPECT_TRUE(readText<ets_Int2DVec>("(3,4)") == ets_Int2DVec(3, 4));
  EXPECT_TRUE(readText<ets_Int2DVec>("  ( 3 , 4 ) ") == ets_Int2DVec(3, 4));
  EXPECT_THROW(readText<ets_Int2DVec>("[ 3, 4 )"), ert_Error);
  EXPECT_EQ(ets_Int3DVec().pid().idE, 4119u);
  EXPECT_EQ(ets_Int2DVec().pid().idE, 4117u);
}

TEST(SmallVecTest, Arithmetic) {
  EXPECT_TRUE(normalize(ets_Float2DVec(3, 4)) == ets_Float2DVec(0.6f, 0.8f));
  // The length is 5, and the exact results 0.6 and 0.8 are cut to 0. An int vector survives
  // normalize only along an axis, as in the next case.
  EXPECT_TRUE(normalize(ets_Int2DVec(3, 4)) == ets_Int2DVec(0, 0));
  EXPECT_TRUE(normalize(ets_Int2DVec(5, 0)) == ets_Int2DVec(1, 0));
  // A zero vector stays zero; dividing by its length would give NaN.
  EXPECT_TRUE(normalize(ets_Float3DVec()) == ets_Float3DVec());
  EXPECT_TRUE(ets_Float2DVec(1, 0) == ets_Float2DVec(1.00005f, 0));
  // The tolerance is relative to the values: 1e-30 still differs from an exact zero, though the
  // gap is far smaller than the one accepted above.
  EXPECT_FALSE(ets_Float2DVec(0, 0) == ets_Float2DVec(1e-30f, 0));
  EXPECT_FLOAT_EQ(ets_Float2DVec(0, -1).angle(), -M_PI / 2);
  // The negative x axis gives plus pi, not minus pi, and the zero vector gives 0.
  EXPECT_FLOAT_EQ(ets_Float2DVec(-1, 0).angle(), M_PI);
  EXPECT_EQ(ets_Float2DVec(0, 0).angle(), 0);
  // The angle runs from this vector to the argument and is positive counterclockwise, so swapping
  // the two changes its sign.
  EXPECT_FLOAT_EQ(ets_Float2DVec(1, 0).angle(ets_Float2DVec(0, 1)), M_PI / 2);
  EXPECT_FLOAT_EQ(ets_Float2DVec(0, 1).angle(ets_Float2DVec(1, 0)), -M_PI / 2);
  EXPECT_NEAR(ets_Int2DVec(1, 0).angle(ets_Int2DVec(0, 1)), M_PI / 2, 1e-9);
  EXPECT_TRUE(ets_Int2DVec(1, 2).rotQuartLeft() == ets_Int2DVec(-2, 1));
  EXPECT_TRUE(ets_Int2DVec(1, 2).rotQuartRight() == ets_Int2DVec(2, -1));
  // The argument is the mirror axis: the part along it stays and the part across it changes sign.
  EXPECT_TRUE(ets_Float2DVec(2, 3).mirror(ets_Float2DVec(1, 0)) ==
              ets_Float2DVec(2, -3));
  EXPECT_TRUE(ets_Int2DVec(2, 3).mirror(ets_Int2DVec(1, 0)) == ets_Int2DVec(2, -3));
  EXPECT_TRUE(ets_Double2DVec(2, 3).mirror(ets_Double2DVec(1, 0)) ==
              ets_Double2DVec(2, -3));
  ets_Float3DVec a(1, 2, 3), b(1, 2, 3);
  a.rotateXY(0, 0.7f);
  b.rotateY(0.7f);
  EXPECT_TRUE(a == b);
  // The operator % is the cross product, and * between two vectors is the dot product: 3 * 1 + 4 *
  // 2 = 11.
  EXPECT_TRUE((ets_Int3DVec(1, 0, 0) % ets_Int3DVec(0, 1, 0)) == ets_Int3DVec(0, 0, 1));
  EXPECT_EQ(ets_Int2DVec(3, 4) * ets_Int2DVec(1, 2), 11);
  EXPECT_EQ(ets_Int2DVec(3, 4).norm(), 5.0);
  ets_Int2DVec scaled(3, 4);
  // 3 * 1.5 = 4.5 is cut to 4, while 4 * 1.5 = 6 is exact. In the next case -1.5 becomes -1, so
  // the cut is toward zero.
  scaled *= 1.5;
  EXPECT_TRUE(scaled == ets_Int2DVec(4, 6));
  EXPECT_TRUE(ets_Int2DVec(3, -3) * 0.5f == ets_Int2DVec(1, -1));
  EXPECT_TRUE(ets_Float3DVec(1, 2, 3).xy() == ets_Float2DVec(1, 2));
  EXPECT_TRUE(-ets_Float2DVec(1, -2) == ets_Float2DVec(-1, 2));
  ets_Float2DVec r(1, 0);
  r.rotate(static_cast<float>(M_PI / 2));
  // The float nearest to pi / 2 is not exact, so the cosine is only close to 0.
  EXPECT_NEAR(r.xE, 0, 1e-6);
  EXPECT_NEAR(r.yE, 1, 1e-6);
}

TEST(SmallVecTest, ConversionsAndImport) {
  EXPECT_TRUE(ets_Int2DVec(ets_Float2DVec(2.9f, -2.9f)) == ets_Int2DVec(2, -2));
  // NaN and values outside the int32 range both become INT32_MIN. A plain C++ cast leaves these
  // cases undefined.
  EXPECT_TRUE(ets_Int2DVec(ets_Float2DVec(std::nanf(""), 1e20f)) ==
              ets_Int2DVec(INT32_MIN, INT32_MIN));
  EXPECT_TRUE(ets_Float3DVec(ets_Float2DVec(1, 2)) == ets_Float3DVec(1, 2, 0));
  struct Case {
    ebs_FloatConvType type;
    // Halves are rounded upward, so -1.5 becomes -1, where std::round would give -2. For these
    // inputs ebs_ROUND and ebs_CEIL therefore agree.
    ets_Int2DVec expected;
  } cases[] = {{ebs_ROUND, {2, -1}}, {ebs_FLOOR, {1, -2}}, {ebs_CEIL, {2, -1}}};
  for (const Case& c : cases) {
    ets_Int2DVec v;
    v.import(ets_Float2DVec(1.5f, -1.5f), c.type);
    EXPECT_TRUE(v == c.expected) << c.type;
    v.import(ets_Double2DVec(1.5, -1.5), c.type);
    EXPECT_TRUE(v == c.expected) << c.type;
  }
  ets_Int2DVec kept(7, 8);
  try {
    // The value 4 is not a handled conversion type. Reaching the next line means that nothing was
    // thrown, which is a failure too.
    kept.import(ets_Float2DVec(1, 1), static_cast<ebs_FloatConvType>(4));
    ADD_FAILURE();
  } catch (const ert_Error& e) {
    EXPECT_STREQ(e.text(),
                 "ert_Error ets_Int2DVec& ets_Int2DVec::import( const "
                 "ets_Float2DVec& float2DVecA, ebs_FloatConvType convTypeA ): "
                 "unhandled conversion type");
  }
  EXPECT_TRUE(kept == ets_Int2DVec(7, 8));
}

}  // namespace
