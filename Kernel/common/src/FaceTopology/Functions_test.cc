/*
 * Checks the image sampling, symmetry map and mirroring helpers against values worked out by hand.
 * Sampling is tried on a small grey ramp, on a uniform colour image and on float images, which are
 * refused unless they are too thin to interpolate. The pairing of left and right names is tested
 * on its own and again through the mirroring of a graph, which depends on it. Error texts are
 * compared in full, signature included.
 */
#include "Kernel/common/src/FaceTopology/Functions.h"

#include <string>

#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class FaceTopologyFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { vtp_init(); }
};

// A 4 x 3 byte image whose pixel (x, y) is 10 x + 100 y + 1.
eim_ByteImage ramp() {
  eim_ByteImage image;
  image.size(4, 3);
  for (int32 y = 0; y < 3; ++y) {
    // The largest value is 10 * 3 + 100 * 2 + 1 = 231, so the ramp never wraps in a byte.
    for (int32 x = 0; x < 4; ++x) image.pixels()[y * 4 + x] = 10 * x + 100 * y + 1;
  }
  return image;
}

TEST_F(FaceTopologyFunctionsTest, BilinearSamplingClampsAndWeighs) {
  const eim_ByteImage image = ramp();
  auto p = [&](int32 x, int32 y) { return float(image.pixels()[y * 4 + x]); };
  // (0, 0) clamps to (0.51, 0.51): 0.99 of column and row 0.
  const float corner = 0.99f * (0.99f * p(0, 0) + 0.01f * p(1, 0)) +
                       0.01f * (0.99f * p(0, 1) + 0.01f * p(1, 1));
  // On the ramp the blend is 1 + 0.01 * 10 + 0.01 * 100 = 2.1, so a sampler that snapped to the
  // corner pixel would give 1 and fail.
  EXPECT_NEAR(vtp_floatPixel(image, ets_Float2DVec(0, 0)), corner, 1e-4);
  eim_ByteImage spot;
  spot.size(3, 3);
  spot.init(0);
  spot.pixels()[0] = 100;
  // With only the corner pixel set, its weight shows directly: 0.99 * 0.99 * 100 = 98.01.
  EXPECT_NEAR(vtp_floatPixel(spot, ets_Float2DVec(0, 0)), 98.01f, 1e-3);
  // x = 3 is the border between columns 2 and 3; y = 1.5 the centre of row 1.
  EXPECT_NEAR(vtp_floatPixel(image, ets_Float2DVec(3, 1.5f)),
              0.5f * (p(2, 1) + p(3, 1)), 1e-4);
  // Beyond the image the border pixels' centres count.
  EXPECT_NEAR(vtp_floatPixel(image, ets_Float2DVec(100, 100)),
              0.99f * (0.99f * p(3, 2) + 0.01f * p(2, 2)) +
                  0.01f * (0.99f * p(3, 1) + 0.01f * p(2, 1)),
              1e-3);

  eim_RGBByteImage colour;
  colour.size(2, 2);
  for (int32 i = 0; i < 4; ++i) colour.pixels()[i] = ebs_RGBByte(30, 60, 90);
  const ets_Float3DVec rgb = vtp_rgbVec(colour, ets_Float2DVec(1, 1));
  EXPECT_NEAR(rgb.xE, 30, 1e-4);
  EXPECT_NEAR(rgb.yE, 60, 1e-4);
  EXPECT_NEAR(rgb.zE, 90, 1e-4);
  // Not an exact third.
  EXPECT_FLOAT_EQ(vtp_floatPixel(colour, ets_Float2DVec(1, 1)), 180 * 0.33333f);
  // A grey image fills the colour channels from the same samples, so the first and last must agree
  // exactly.
  const ets_Float3DVec grey = vtp_rgbVec(image, ets_Float2DVec(3, 1.5f));
  EXPECT_EQ(grey.xE, grey.zE);
}

TEST_F(FaceTopologyFunctionsTest, ThinImagesGiveZeroOthersNeedByteImages) {
  eim_FloatImage thin;
  // One pixel of width leaves no second column to blend with. The result is 0 even for a float
  // image, so the size is tested before the image type.
  thin.size(1, 5);
  EXPECT_EQ(vtp_floatPixel(thin, ets_Float2DVec(0, 2)), 0);
  EXPECT_EQ(vtp_rgbVec(thin, ets_Float2DVec(0, 2)).zE, 0);
  eim_FloatImage wide;
  wide.size(3, 3);
  EXPECT_EQ(errorText([&] { vtp_floatPixel(wide, ets_Float2DVec(1, 1)); }),
            "ert_Error float vtp_floatPixel( const eim_Image& imageA, const "
            "ets_Float2DVec& posA ):\neim_ByteImage or eim_RGBByteImage "
            "required");
  EXPECT_EQ(errorText([&] { vtp_rgbVec(wide, ets_Float2DVec(1, 1)); }),
            "ert_Error uint32 vtp_rgbVec( const eim_Image& imageA, const "
            "ets_Float2DVec& posA ):\neim_ByteImage or eim_RGBByteImage "
            "required");
}

TEST_F(FaceTopologyFunctionsTest, SymmetryMapPairsLeftAndRight) {
  ebs_IntAssoc registry;
  registry.add("LeftEye", 4);
  registry.add("RightEye", 7);
  registry.add("LeftEyeRightCorner", 11);
  registry.add("RightEyeLeftCorner", 12);
  registry.add("Nose", 20);
  registry.add("LeftEar", 30);  // no partner
  const ebs_ObjectISet map = vtp_symmetryMap(registry);
  // Both directions of a pair are stored, so two pairs make four entries.
  EXPECT_EQ(map.size(), 4);
  EXPECT_EQ(map.toInt32(4), 7);
  EXPECT_EQ(map.toInt32(7), 4);
  // Left and right trade places wherever they occur in a name: LeftEyeRightCorner turns into
  // RightEyeLeftCorner, not RightEyeRightCorner.
  EXPECT_EQ(map.toInt32(11), 12);
  EXPECT_EQ(map.toInt32(12), 11);
  EXPECT_FALSE(map.contains(20));
  EXPECT_FALSE(map.contains(30));

  // Added only now, because this one name makes the whole registry unusable for the map.
  registry.add("Left####", 40);
  EXPECT_EQ(errorText([&] { vtp_symmetryMap(registry); }),
            "ert_Error ebs_ObjectISet vtp_symmetryMap( const ebs_IntAssoc& "
            "nodeRegistryA ):\npartial string '####' is used as indentifyer "
            "in node registry");
}

TEST_F(FaceTopologyFunctionsTest, MirrorSwapsIdsAndConjugatesThePose) {
  ebs_IntAssoc registry;
  registry.add("LeftEye", 4);
  registry.add("RightEye", 7);
  registry.add("Nose", 20);
  egp_SpatialGraph g;
  const int32 ids[] = {4, 7, 20};
  for (int32 i = 0; i < 3; ++i) {
    g.addNode();
    g.id(i, ids[i]);
    g.position(i) = ets_Float3DVec(30.0f + i, 5.0f + i, 2.0f - i);
  }
  g.principalMatE = ets_Float3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Nodes keep their index while their ids are exchanged, and x becomes 100 - x: 30 gives 70 and
  // 32 gives 68. In the matrix, entries with exactly one index in x change sign; the first entry
  // is flipped twice and so stays 1.
  vtp_mirrorX(g, 100, registry);
  EXPECT_EQ(g.id(0), 7);
  EXPECT_EQ(g.id(1), 4);
  EXPECT_EQ(g.id(2), 20);
  EXPECT_EQ(g.position(0).xE, 70);
  EXPECT_EQ(g.position(0).yE, 5);
  EXPECT_EQ(g.position(0).zE, 2);
  EXPECT_EQ(g.position(2).xE, 68);
  EXPECT_TRUE(g.principalMatE == ets_Float3DMat(1, -2, -3, -4, 5, 6, -7, 8, 9));
}

}  // namespace
