#include "Kernel/common/src/PreCue/SclPreCueCreator.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Nodes 0 and 1 60 apart, centre (30, 0), moved by (dx, dy).
egp_SpatialGraph reference(float dxA = 0, float dyA = 0) {
  egp_SpatialGraph graph;
  const float points[4][2] = {{0, 0}, {60, 0}, {30, 30}, {30, -30}};
  for (int32 i = 0; i < 4; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(points[i][0] + dxA, points[i][1] + dyA, 0));
  }
  return graph;
}

// Pixel (x, y) holds (x + 3 y) mod 256.
eim_ByteImage picture() {
  eim_ByteImage image(300, 200, false);
  for (int32 y = 0; y < 200; ++y) {
    for (int32 x = 0; x < 300; ++x) image.pixels()[y * 300 + x] = uint8(x + 3 * y);
  }
  return image;
}

vpt_SclPreCueCreator creator(float sclThrA, float refDistanceA = 60) {
  vpt_init();
  vpt_SclPreCueCreator c;
  c.refGraphE = reference();
  c.refDistanceE = refDistanceA;
  c.refWidthE = 20;
  c.refHeightE = 10;
  c.sclThrE = sclThrA;
  return c;
}

TEST(SclPreCueCreatorTest, ResamplingAndCutOut) {
  const eim_ByteImage image = picture();
  vpt_SclPreCue made;
  // The default threshold 0 resamples: crop units equal pixels here, the
  // crop centre (130, 50) at (10, 5).
  creator(0).createPreCue(image, reference(100, 50), 7, made);
  ASSERT_EQ(made.width(), 20);
  ASSERT_EQ(made.height(), 10);
  EXPECT_EQ(made.id(), 7);
  EXPECT_EQ(made.imageE.pixels()[0], uint8(120 + 3 * 45));
  EXPECT_EQ(made.imageE.pixels()[20 * 3 + 4], uint8(124 + 3 * 48));
  EXPECT_NEAR(made.graphE.position(0).xE, -20, 1e-3);
  EXPECT_NEAR(made.graphE.position(0).yE, 5, 1e-3);
  EXPECT_GT(made.binarySize(), 0);

  // A threshold above the scale cuts out: the far corner one pixel out.
  creator(1.5f).createPreCue(image, reference(100, 50), 7, made);
  ASSERT_EQ(made.width(), 21);
  ASSERT_EQ(made.height(), 11);
  EXPECT_EQ(made.imageE.pixels()[0], uint8(120 + 3 * 45));
  EXPECT_EQ(made.graphE.position(0).xE, -20.0f);
  // A threshold equal to the scale is no cut-out.
  creator(1.0f).createPreCue(image, reference(100, 50), 7, made);
  EXPECT_EQ(made.width(), 20);

  // Clipped at the top: the graph moves by the clipped corner.
  creator(1.5f).createPreCue(image, reference(5, 3), 7, made);
  EXPECT_EQ(made.height(), 9);  // rows 0 .. 8 of -2 .. 8
  EXPECT_EQ(made.graphE.position(0).xE, 5.0f - 25.0f);
  EXPECT_EQ(made.graphE.position(0).yE, 3.0f);
}

TEST(SclPreCueCreatorTest, IntegerReductionByBoxMeans) {
  eim_ByteImage image(300, 200, false);
  for (int32 i = 0; i < 300 * 200; ++i) image.pixels()[i] = uint8(i % 2 ? 100 : 0);
  // ref distance 60 / 3.7: the scale is 3.7 and the crop shrinks by 3.
  vpt_SclPreCue made;
  creator(2.5f, 60 / 3.7f).createPreCue(image, reference(150, 100), 1, made);
  // The cut-out is 74 x 37 (+1) pixels: 25 x 12 blocks of 3 x 3.
  EXPECT_EQ(made.width(), 25);
  EXPECT_EQ(made.height(), 12);
  // Columns alternate between 0 and 100: a block holds one or two columns
  // of 100, so its mean 33.3 or 66.7 rounds to 33 or 67.
  for (int32 i = 0; i < made.imageE.size(); ++i) {
    const int32 v = made.imageE.pixels()[i];
    EXPECT_TRUE(v == 33 || v == 67) << i << " " << v;
  }
  // Node 1 (210, 100) less the cut-out's corner (143, 81), over 3.
  EXPECT_NEAR(made.graphE.position(1).xE, 67 / 3.0f, 1e-4);
  EXPECT_NEAR(made.graphE.position(1).yE, 19 / 3.0f, 1e-4);
}

TEST(SclPreCueCreatorTest, RefusalsAndStoredForm) {
  const eim_ByteImage image = picture();
  vpt_SclPreCue made;
  const std::string signature =
      "ert_Error void vpt_SclPreCueCreator::createPreCue( const eim_Image& "
      "imageA, const egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA "
      ") const:\n";
  EXPECT_EQ(errorText([&] {
              creator(0).createPreCue(eim_RGBByteImage(4, 4, false),
                                      reference(), 1, made);
            }),
            signature +
                "unsupported imageA (eim_RGBByteImage); must be eim_ByteImage "
                "or eim_SegmLCByteImage");
  vpt_SclPreCueCreator noDistance = creator(0, 0);
  EXPECT_NE(errorText([&] {
              noDistance.createPreCue(image, reference(), 1, made);
            }).find("no scale"),
            std::string::npos);
  vpt_SclPreCueCreator noNode = creator(0);
  egp_SpatialGraph partial = reference();
  partial.id(1, 9);
  noNode.refGraphE = partial;
  EXPECT_NE(errorText([&] { noNode.createPreCue(image, reference(), 1, made); })
                .find("no scale"),
            std::string::npos);
  EXPECT_EQ(made.width(), 0);

  const vpt_SclPreCueCreator c = creator(2.5f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpt_SclPreCueCreator back = roundTrip(c, kind);
    EXPECT_EQ(back.sclThrE, 2.5f);
    EXPECT_EQ(back.refWidthE, 20.0f);
    ASSERT_FALSE(back.refGraphE.empty());
  }
  vpt_SclPreCueCreator wrong = c;
  wrong.refGraphE = ebs_IntObj(3);
  vpt_SclPreCueCreator target = c;
  EXPECT_NE(errorText([&] { target = readText<vpt_SclPreCueCreator>(text(wrong)); })
                .find("not a spatial graph"),
            std::string::npos);
  EXPECT_EQ(target.sclThrE, 2.5f);
}

}  // namespace
