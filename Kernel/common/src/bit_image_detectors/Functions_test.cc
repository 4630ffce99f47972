/*
 * Checks the helpers of Functions.h on small inputs whose results can be worked out by hand. Every
 * test runs on the same fixture and builds its own arrays, graph or images, so the tests do not
 * depend on each other's order. Most comparisons are exact, floats included, because the inputs
 * were chosen to give values without rounding error or bytes with known truncation.
 */
#include "Kernel/common/src/bit_image_detectors/Functions.h"

#include <vector>

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::values;

class BitFunctionsTest : public ::testing::Test {
 protected:
  // Runs before each test, so vbf_init must stand repeated calls in one process.
  void SetUp() override { vbf_init(); }
};

TEST_F(BitFunctionsTest, BitCounts) {
  EXPECT_EQ(vbf_bitSum32(0), 0);
  EXPECT_EQ(vbf_bitSum32(0xFFFFFFFFu), 32);
  EXPECT_EQ(vbf_bitSum32(0x80000000u), 1);
  // One bit in each byte, so each of the four look-ups has to add 1.
  EXPECT_EQ(vbf_bitSum32(0x01010101u), 4);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(vbf_bit8TblG[i], __builtin_popcount(i)) << i;
  }
}

TEST_F(BitFunctionsTest, AppendsDoubleTheAllocation) {
  ebs_FloatArr floats;
  vbf_add(floats, 1.0f);
  EXPECT_EQ(floats.allocatedSize(), 1);
  vbf_add(floats, 2.0f);
  vbf_add(floats, 3.0f);
  // The block grew 1, 2, 4 for three elements.
  EXPECT_EQ(floats.allocatedSize(), 4);
  floats.shrink(true);
  vbf_add(floats, 4.0f);  // full: doubles despite the exact-size flag
  vbf_add(floats, 5.0f);
  // Five elements no longer fit the block of 4, which doubles to 8.
  EXPECT_EQ(floats.allocatedSize(), 8);
  EXPECT_EQ(values(floats), (std::vector<float>{1, 2, 3, 4, 5}));

  ebs_IntArr ints;
  vbf_add(ints, 7, 3);
  EXPECT_EQ(ints.allocatedSize(), 4);
  vbf_add(ints, ints);  // appended to itself: the three values again
  EXPECT_EQ(values(ints), (std::vector<int32>{7, 7, 7, 7, 7, 7}));
  ebs_IntArr three;
  // A block of exactly 3: doubling starts from the real allocation and gives 6, not the next power
  // of two.
  three.size(3, false);
  vbf_add(three, 1);
  EXPECT_EQ(three.allocatedSize(), 6);

  ebs_ObjectArr objects;
  ebs_FloatArr source;
  source.add(9.0f);
  vbf_add(objects, source);
  // Changing the source after the append must not reach the stored clone, which still holds 9
  // below.
  source[0] = 1;
  vbf_add(objects, objects);
  ASSERT_EQ(objects.size(), 2);
  EXPECT_EQ(static_cast<const ebs_FloatArr&>(*objects[1].get())[0], 9.0f);
  // Appending the array to itself clones the object again instead of sharing it.
  EXPECT_NE(objects[0].get(), objects[1].get());
}

TEST_F(BitFunctionsTest, NormalizeAndDistance) {
  ebs_FloatArr w;
  w.add(1.0f);
  w.add(-3.0f);
  // The absolute values sum to 4, and 1 / 4 is exact in binary, so exact comparison works.
  EXPECT_EQ(vbf_normalize(w), 0.25f);
  EXPECT_EQ(values(w), (std::vector<float>{0.25f, -0.75f}));
  ebs_FloatArr zeros;
  zeros.add(0.0f);
  EXPECT_EQ(vbf_normalize(zeros), 0.0f);
  ebs_FloatArr empty;
  EXPECT_EQ(vbf_normalize(empty), 0.0f);

  egp_SpatialGraph graph;
  for (int i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, 10 + i);
  }
  graph.position(0, ets_Float3DVec(0, 0, 5));
  graph.position(1, ets_Float3DVec(3, 4, 9));
  // The z values 5 and 9 differ on purpose: x and y alone give sqrt(9 + 16) = 5, with z it would
  // be sqrt(41).
  EXPECT_EQ(vbf_refDistance(graph, 10, 11), 5.0f);
  EXPECT_EQ(vbf_refDistance(graph, 10, 12), -1.0f);
  EXPECT_EQ(vbf_refDistance(graph, 10, 10), -1.0f);
}

TEST_F(BitFunctionsTest, OutliersPassByPass) {
  ege_Cluster2D src, dst;
  for (int i = 0; i < 6; ++i) {
    src.add(ets_Float2DVec(float(i % 3) * 10, float(i / 3) * 10));
    dst.add(ets_Float2DVec(float(i % 3) * 10 + 5, float(i / 3) * 10 - 2));
  }
  // dst is src shifted by (5, -2), which a rigid transform maps exactly.
  EXPECT_EQ(vbf_outlierArr(src, dst, 100).size(), 0);
  // One point off: reported; the rest fit once it is gone.
  dst[4] = ets_Float2DVec(dst[4].xE + 6, dst[4].yE);
  // The shift of 6 is twice the limit. Only index 4 may be reported, so the first fit, which still
  // includes it, must keep the other five within 3.
  const ebs_IntArr out = vbf_outlierArr(src, dst, 3.0f);
  EXPECT_EQ(values(out), (std::vector<int32>{4}));
  // A point exactly at the distance limit from its partner stays.
  ege_Cluster2D a, b;
  a.add(ets_Float2DVec(0, 0));
  a.add(ets_Float2DVec(4, 0));
  b.add(ets_Float2DVec(0, 0));
  b.add(ets_Float2DVec(4, 0));
  // A limit of 0 keeps a point only if its squared distance comes out as exactly 0 and the
  // comparison is strict.
  EXPECT_EQ(vbf_outlierArr(a, b, 0.0f).size(), 0);
}

TEST_F(BitFunctionsTest, FiveTapFilter) {
  // The output starts at 77, so zeros in the result show that those bytes were written.
  std::vector<uint8> line(9, 0), out(9, 77);
  line[4] = 255;
  vbf_imageFilter5X(line.data(), 9, 1, 9, 1, out.data());
  // The peak gives 6 * 255 / 8 = 191, its neighbours 2 * 255 / 8 = 63, and the samples two away go
  // negative and are clamped to 0.
  EXPECT_EQ(out, (std::vector<uint8>{0, 0, 0, 63, 191, 63, 0, 0, 0}));
  std::vector<uint8> flat(7, 90);
  vbf_imageFilter5X(flat.data(), 7, 1, 7, 1, out.data());
  EXPECT_EQ(std::vector<uint8>(out.begin(), out.begin() + 7), flat);
  // Borders repeat their inner neighbour; a column pass steps by the stride.
  const std::vector<uint8> ramp = {0, 0, 255, 255, 255, 255, 0, 0};
  std::vector<uint8> ramped(8);
  // Gives 223 223 223 255 255 223 223 223: sample 2 is (1530 + 510 - 255) / 8, and sample 3
  // reaches 2295 and hits the upper clamp.
  vbf_imageFilter5X(ramp.data(), 8, 1, 8, 1, ramped.data());
  EXPECT_EQ(ramped[0], ramped[2]);
  EXPECT_EQ(ramped[7], ramped[5]);
  std::vector<uint8> column(8 * 3, 0), columnOut(8 * 3, 0);
  for (int i = 0; i < 8; ++i) column[i * 3 + 1] = ramp[i];
  vbf_imageFilter5X(column.data(), 8, 1, 1, 3, columnOut.data() + 0);
  // The ramp lies in column 1 of a 3-byte-wide image; the call before filters column 0, which is
  // all zeros.
  vbf_imageFilter5X(column.data() + 1, 8, 1, 1, 3, columnOut.data() + 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(columnOut[i * 3 + 1], ramped[i]);
  // Lines shorter than five samples pass unchanged.
  const std::vector<uint8> shortLine = {10, 200, 30};
  std::vector<uint8> shortOut(3, 0);
  vbf_imageFilter5X(shortLine.data(), 3, 1, 3, 1, shortOut.data());
  EXPECT_EQ(shortOut, shortLine);

  // The separable form smooths rows, then columns.
  std::vector<uint8> image(6 * 6, 0), smooth(6 * 6, 0);
  image[2 * 6 + 2] = 255;
  vbf_imageFilter5(image.data(), 6, 6, 6, smooth.data());
  // Row 2 becomes 191 191 191 63 63 63 (borders repeat), then each column
  // (0, 0, v, 0, 0, 0) becomes 6v / 8 at row 2 and 2v / 8 at row 3.
  EXPECT_EQ(smooth[2 * 6 + 2], 143);
  // The corner repeats its inner neighbour in both passes.
  EXPECT_EQ(smooth[0 * 6 + 0], 143);
  EXPECT_EQ(smooth[3 * 6 + 0], 47);
  // Row 5 repeats row 3, and column 3 holds 63 after the row pass: 2 * 63 / 8 = 15.75, cut to 15.
  EXPECT_EQ(smooth[5 * 6 + 3], 15);
}

}  // namespace
