/*
 * Checks the curve at, between and beyond its anchors, and that the list text, the array text and
 * the binary form all give the same map. The anchors() helper builds each map from pairs.
 */
#include "Kernel/common/src/LocalFeature/AngleMap.h"

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

vlf_AngleMap anchors(std::initializer_list<std::pair<float, float>> pairsA) {
  vlf_init();
  vlf_AngleMap map;
  for (const auto& p : pairsA) {
    map.srcArrE.add(p.first);
    map.dstArrE.add(p.second);
  }
  return map;
}

TEST(AngleMapTest, OddPiecewiseLinear) {
  const vlf_AngleMap one = anchors({{30, 20}});
  // 120 lies past the last anchor: t = 90 / 60 = 1.5, so y = -0.5 * 20 + 1.5 * 90 = 125.
  const struct {
    float in, out;
  } cases[] = {{15, 10}, {-15, -10}, {30, 20}, {60, 55}, {90, 90}, {120, 125}, {0, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(one.map(c.in), c.out) << c.in;
  const vlf_AngleMap two = anchors({{10, 5}, {30, 20}});
  EXPECT_FLOAT_EQ(two.map(20), 12.5f);
  EXPECT_FLOAT_EQ(two.map(-20), -12.5f);
  EXPECT_FLOAT_EQ(two.map(10), 5.0f);
  EXPECT_EQ(anchors({}).map(-33.5f), -33.5f);
}

TEST(AngleMapTest, AnchorListsReadAsTheWrittenForm) {
  const vlf_AngleMap two = anchors({{10, 5}, {30, 20}});
  const vlf_AngleMap listed = kernel_testing::readText<vlf_AngleMap>(
      "vlf_AngleMap 1.00\nanchor list:\n  10 -> 5\n  30 -> 20\nend_of_list\n");
  EXPECT_EQ(kernel_testing::text(listed), kernel_testing::text(two));
  EXPECT_EQ(kernel_testing::text(two),
            "vlf_AngleMap 1.00\nsrc arr = ebs_FloatArr size = 2 ( 10, 30 )\n"
            "dst arr = ebs_FloatArr size = 2 ( 5, 20 )\n");
  // Starts with two anchors, so the size of 0 below shows that an empty list replaces them.
  vlf_AngleMap emptied = two;
  kernel_testing::ByteInStream in("vlf_AngleMap 1.00\nanchor list: end_of_list\n",
                                  esm_IO_ASCII);
  emptied.read(in);
  EXPECT_EQ(emptied.srcArrE.size(), 0);
  EXPECT_FLOAT_EQ(kernel_testing::roundTrip(two, esm_IO_BINARY).map(20), 12.5f);
}

}  // namespace
