// The operator module's own vector maps: the polynomial expansions and what
// only its chain does (collections, append). The maps it shares with the
// quantised-template module are tested there, for both.
#include <string>
#include <vector>

#include "Kernel/common/src/NumericOperator/ExpansionVecMaps.h"
#include "Kernel/common/src/NumericOperator/IdentityVecMap.h"
#include "Kernel/common/src/NumericOperator/LinSclMap.h"
#include "Kernel/common/src/NumericOperator/ScaleVecMap.h"
#include "Kernel/common/src/NumericOperator/SubVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapArrChnVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapPrlArrVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

ets_FloatVec v(std::initializer_list<float> valuesA) {
  ets_FloatVec out;
  for (float x : valuesA) out.add(x);
  return out;
}

std::vector<float> values(const ets_FloatVec& vA) { return kernel_testing::values(vA); }

// With a = 3 and b = -2 the squares give 1, 3, 9, -6, -2, 4. Small integers keep every product
// exact in float, so plain equality works. An empty input still yields the constant 1.
TEST(ExpansionVecMapTest, ProductsInOrder) {
  vop_init();
  const float a = 3, b = -2;
  EXPECT_EQ(values(vop_SquVecMap().map(v({a, b}))),
            (std::vector<float>{1, a, a * a, b * a, b, b * b}));
  EXPECT_EQ(values(vop_CubVecMap().map(v({a, b}))),
            (std::vector<float>{1, a, a * a, a * a * a, b * a * a, b * a, b * b * a,
                                b, b * b, b * b * b}));
  EXPECT_EQ(values(vop_SquVecMap().map(ets_FloatVec())), std::vector<float>{1});
  EXPECT_EQ(values(vop_CubVecMap().map(ets_FloatVec())), std::vector<float>{1});
  ets_FloatVec five = v({1, 2, 3, 4, 5});
  // Input and output are the same vector here, which takes the branch of map that reads from a
  // copy.
  vop_CubVecMap().map(five, five);  // in place
  EXPECT_EQ(five.size(), 6 * 7 * 8 / 6);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(kernel_testing::roundTrip(vop_SquVecMap(), kind).pid().idE,
              vop_SQU_VEC_MAP_ID);
  }
  EXPECT_EQ(kernel_testing::text(vop_CubVecMap()), "vop_CubVecMap 1.00\n");
}

TEST(ExpansionVecMapTest, OutputsBeyondAnArrayAreRefused) {
  vop_init();
  // 65535 inputs square to 2^31 + 32767 values; 2344 cube to more than 2^31.
  ets_FloatVec wide;
  wide.size(65535, false);
  wide.init(1.0f);
  // The count is 65536 * 65537 / 2 = 2147516416, above the int32 limit of 2147483647. The refusal
  // comes before the output is resized, so the test never needs memory for the result.
  EXPECT_NE(errorText([&] { vop_SquVecMap().map(wide); })
                .find("65535 inputs expand to 2147516416 values"),
            std::string::npos);
  // Here 2345 * 2346 * 2347 / 6 = 2151952565. The element values don't matter, as map throws
  // before reading them.
  wide.size(2344, true);
  EXPECT_NE(errorText([&] { vop_CubVecMap().map(wide); })
                .find("2344 inputs expand to 2151952565 values"),
            std::string::npos);
}

TEST(OperatorChainTest, AppendAndCollections) {
  vop_init();
  vop_VecMapArrChnVecMap one, two;
  one.vecMapArrE.add(vop_SubVecMap(1, -1));
  two.vecMapArrE.add(vop_ScaleVecMap(2.0f));
  two.vecMapArrE.add(vop_ScaleVecMap(-1.0f));
  one.append(two);
  ASSERT_EQ(one.vecMapArrE.size(), 3);
  // The first member drops the 5, leaving 1, 2; the factors 2 and -1 then give -2, -4.
  EXPECT_EQ(values(one.map(v({5, 1, 2}))), (std::vector<float>{-2, -4}));
  // Appended to itself: one copy more, no endless growth.
  one.append(one);
  EXPECT_EQ(one.vecMapArrE.size(), 6);
  // The chain now runs twice: 5, 1, 2, 3 becomes 1, 2, 3, then -2, -4, -6; the second pass drops
  // -2 and multiplies by -2 again, giving 8, 12.
  EXPECT_EQ(values(one.map(v({5, 1, 2, 3}))), (std::vector<float>{8, 12}));

  ebs_ObjectArr mixed;
  mixed.add(vop_ScaleVecMap(2.0f));
  mixed.add(vop_LinSclMap());
  // Member 0 is a valid vector map, so the message must name index 1, counted from zero.
  EXPECT_NE(errorText([&] { one = mixed; })
                .find("member 1 (vop_LinSclMap) of vop_VecMapArrChnVecMap is no "
                      "vector map"),
            std::string::npos);
  // The refused assignment must leave the old six members in place, not a partly replaced list.
  EXPECT_EQ(one.vecMapArrE.size(), 6);

  vop_VecMapPrlArrVecMap prl;
  prl.vecMapArrE.add(vop_IdentityVecMap());
  prl.vecMapArrE.add(vop_SquVecMap());
  const float a = 1.5f, b = 2;
  // The identity contributes the first two values and the square expansion the next six, in member
  // order: 1.5, 2, then 1, 1.5, 2.25, 3, 2, 4.
  EXPECT_EQ(values(prl.map(v({a, b}))),
            (std::vector<float>{a, b, 1, a, a * a, b * a, b, b * b}));
}

}  // namespace
