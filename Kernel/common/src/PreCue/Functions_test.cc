/*
 * Checks the landmark graph coding byte by byte and through round trips, then the reference
 * distance and the float coding. The tests encode small graphs and undo just the run-length step
 * with vpi_rlDecode to reach the plain array, which they compare or damage. Damaged arrays are
 * run-length coded again, so that vpt_graphDecode meets a wrong size or node count inside a
 * readable stream.
 */
#include "Kernel/common/src/PreCue/Functions.h"

#include <string>
#include <vector>

#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

std::vector<int> bytes(const ebs_ByteArr& arrA) {
  return std::vector<int>(arrA.arrPtrE, arrA.arrPtrE + arrA.size());
}

egp_SpatialGraph oneNode(float xA) {
  egp_SpatialGraph graph;
  graph.addNode();
  graph.position(0, ets_Float3DVec(xA, 2, 0));
  graph.id(0, 5);
  graph.groupBF(0).wordE = 0x80000001u;
  return graph;
}

TEST(GraphCodingTest, TheOneNodeExample) {
  const ebs_ByteArr stream = vpt_graphEncode(oneNode(1));
  // One node gives S = 14 columns, so the array has 4 + 4 * 14 = 60 bytes. Each byte carries a
  // bias of 0x80: 65536 on the matrix diagonal shows as 0x81 in plane 2, x = 256 and y = 512 as
  // 0x81 and 0x82 in plane 1. Plane 3 stays at 0x80 because bit 31 of the group word is left out.
  std::vector<int> array{0x81, 0x80, 0x80, 0x80};
  std::vector<int> plane0(12, 0x80), plane1(9, 0x80), plane3(14, 0x80);
  plane0.insert(plane0.end(), {0x85, 0x81});
  plane1.insert(plane1.end(), {0x81, 0x82, 0x80, 0x80, 0x80});
  std::vector<int> plane2 = {0x81, 0x80, 0x80, 0x80, 0x81, 0x80, 0x80,
                                   0x80, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80};
  for (const std::vector<int>* plane : {&plane0, &plane1, &plane2, &plane3}) {
    array.insert(array.end(), plane->begin(), plane->end());
  }
  EXPECT_EQ(bytes(vpi_rlDecode(stream)), array);
  // The stream opens with the array size, 0x3C = 60. A run is 0x00, its length less one and the
  // value: 0x00 0x0E 0x80 covers the last three bytes of n and the first twelve of plane 0. The
  // last four bytes hold 7693, the sum of the array bytes, 60 * 128 + 13.
  EXPECT_EQ(bytes(stream),
            (std::vector<int>{0x3C, 0x00, 0x00, 0x00, 0x00, 0x81, 0x00, 0x0E,
                              0x80, 0x85, 0x81, 0x00, 0x08, 0x80, 0x81, 0x82,
                              0x00, 0x02, 0x80, 0x81, 0x00, 0x02, 0x80, 0x81,
                              0x00, 0x02, 0x80, 0x81, 0x00, 0x12, 0x80, 0x0D,
                              0x1E, 0x00, 0x00}));
  const egp_SpatialGraph back = vpt_graphDecode(stream);
  ASSERT_EQ(back.numberOfNodes(), 1);
  EXPECT_EQ(back.id(0), 5);
  EXPECT_EQ(back.groupBF(0).wordE, 0x80000001u);
  EXPECT_EQ(back.position(0).yE, 2.0f);
  EXPECT_EQ(back.principalMatE.m11E, 1.0f);
}

TEST(GraphCodingTest, PrecisionSizesAndRefusals) {
  EXPECT_EQ(vpi_rlDecode(vpt_graphEncode(egp_SpatialGraph())).size(), 40);
  const ebs_ByteArr array = vpi_rlDecode(vpt_graphEncode(oneNode(10.3f)));
  // Column 9, after the nine matrix columns, is the node's x. 10.3 * 256 = 2636.8 is cut to 2636,
  // which decodes to 10.296875.
  EXPECT_EQ(vpi_int32Decode(array.arrPtrE + 4 + 9, 14), 2636);
  EXPECT_EQ(vpt_graphDecode(vpt_graphEncode(oneNode(10.3f))).position(0).xE,
            10.296875f);
  // Truncation goes towards zero: -0.256 becomes 0, where rounding down would give -1 / 256.
  EXPECT_EQ(vpt_graphDecode(vpt_graphEncode(oneNode(-0.001f))).position(0).xE,
            0.0f);
  // Beyond what int32 holds: the float coding's INT32_MIN, not undefined.
  EXPECT_EQ(vpt_graphDecode(vpt_graphEncode(oneNode(1e30f))).position(0).xE,
            -2147483648.0f / 256);

  const std::string decode =
      "ert_Error egp_SpatialGraph vpt_graphDecode( const ebs_ByteArr& dataA "
      "):\nsize mismatch";
  // One byte too many for n = 1: 61 instead of 60.
  ebs_ByteArr longer = array;
  longer.size(array.size() + 1, true);
  longer[array.size()] = 0x80;
  ebs_ByteArr negative = array;
  vpi_int32Encode(-1, negative.arrPtrE, 1);
  ebs_ByteArr huge = array;
  vpi_int32Encode(0x7FFFFFFF, huge.arrPtrE, 1);  // 20 n + 40 beyond int32
  for (const ebs_ByteArr* bad : {&longer, &negative, &huge}) {
    EXPECT_EQ(errorText([&] { vpt_graphDecode(vpi_rlEncode(*bad)); }), decode);
  }
  EXPECT_EQ(errorText([&] { vpt_graphDecode(vpi_rlEncode(ebs_ByteArr(2))); }),
            decode);

  egp_SpatialGraph edged = oneNode(1);
  edged.numberOfEdges(1);
  EXPECT_EQ(errorText([&] { vpt_graphEncode(edged); }),
            "ert_Error ebs_ByteArr vpt_graphEncode( const egp_SpatialGraph& "
            "graphA ):\ngraph has edges; encoding of edges not implementd");
}

TEST(GraphCodingTest, ReferenceDistanceAndFloats) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) graph.addNode();
  // The ids differ from the node indices, so a look-up by index would fail here. Ids 0 and 1 lie
  // (3, 4, -12) apart, which gives 13.
  graph.id(0, 7);
  graph.id(1, 1);
  graph.id(2, 0);
  graph.position(1, ets_Float3DVec(3, 4, 0));
  graph.position(2, ets_Float3DVec(0, 0, 12));
  EXPECT_EQ(vpt_refDistance3D(graph), 13.0f);
  graph.position(2, ets_Float3DVec(0, 0, 0));
  EXPECT_EQ(vpt_refDistance3D(graph), 5.0f);
  graph.id(1, 4);
  EXPECT_EQ(vpt_refDistance3D(graph), -1.0f);

  // With stride 2 a float fills every other byte; comparing all eight also shows a stray write
  // into the gaps.
  uint8 mine[8] = {}, theirs[8] = {};
  for (float value : {0.0f, -3.5f, 123456.7f}) {
    vpt_floatEncode(value, mine, 2);
    vpi_floatEncode(value, theirs, 2);
    EXPECT_EQ(std::vector<int>(mine, mine + 8), std::vector<int>(theirs, theirs + 8));
    EXPECT_EQ(vpt_floatDecode(mine, 2), vpi_floatDecode(theirs, 2));
  }
}

}  // namespace
