/*
 * Checks the face image functions against values worked out by hand or recomputed independently in
 * the test. Small synthetic images and graphs are built by two helpers, so each expected number
 * can be traced from the input. The descriptor is tested by comparing its two forms with each
 * other and with the weighted spectrum, which links the separate paths through the same band.
 * Error cases compare the message text, so rewording a message in the functions breaks these
 * tests.
 */
#include "Kernel/common/src/FaceRecognition/Functions.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The seed fixes the pixel sequence, so a failing comparison can be repeated with the same image.
eim_ByteImage noiseImage(int32 wA, int32 hA, unsigned seedA) {
  eim_ByteImage image;
  image.size(wA, hA);
  std::srand(seedA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = std::rand() & 0xff;
  return image;
}

// Keeps the nodes in the order given and allows repeated ids, since the eye tests depend on the
// order of the scan.
egp_SpatialGraph graphOf(const std::vector<std::pair<int32, ets_Float3DVec>>& nodesA) {
  egp_init();
  egp_SpatialGraph graph;
  graph.numberOfNodes(static_cast<int32>(nodesA.size()));
  for (size_t i = 0; i < nodesA.size(); ++i) {
    graph.spatialNode(static_cast<int32>(i)).idE = nodesA[i].first;
    graph.spatialNode(static_cast<int32>(i)).positionE = nodesA[i].second;
  }
  return graph;
}

TEST(FaceImageTest, FlatPatchSurvivesToneDownAndNormalisesToZeros) {
  eim_FloatImage flat;
  flat.size(8, 8);
  flat.init(37.5f);
  vfr_radialToneDown(flat);
  // Mixing the mean with an equal pixel changes nothing, whatever the weight.
  for (int32 i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(flat.arrPtrE[i], 37.5f);
  vfr_normalize(flat);
  for (int32 i = 0; i < 64; ++i) EXPECT_EQ(flat.arrPtrE[i], 0.0f);

  // A bright ring outside the circle goes to the mean; the centre keeps.
  eim_FloatImage ring;
  ring.size(16, 16);
  ring.init(0.0f);
  // Two pixels of 256 among 256 pixels give the mean 512 / 256 = 2.
  ring.arrPtrE[0] = 256.0f;
  ring.arrPtrE[8 * 16 + 8] = 256.0f;
  vfr_radialToneDown(ring);
  // Radius 6, slope 1: the corner at distance sqrt(128) keeps weight
  // 1 / (e^(sqrt(128) - 6) + 1) of its value, the rest is the mean 2.
  const double corner = 1.0 / (std::exp(std::sqrt(128.0) - 6.0) + 1.0);
  const double centre = 1.0 / (std::exp(-6.0) + 1.0);
  // The corner's weight is about 0.0049, which leaves about 3.24 of its 256; the centre keeps
  // about 255.37.
  EXPECT_NEAR(ring.arrPtrE[0], (1.0 - corner) * 2.0 + corner * 256.0, 1e-4);
  EXPECT_NEAR(ring.arrPtrE[8 * 16 + 8], (1.0 - centre) * 2.0 + centre * 256.0, 1e-3);
  eim_FloatImage column;  // one pixel wide: no NaN from the slope
  column.size(1, 4);
  for (int32 i = 0; i < 4; ++i) column.arrPtrE[i] = float(i);
  vfr_radialToneDown(column);
  // With slope 0 each weight is 1/2, and the mean of 0, 1, 2, 3 is 1.5, so each pixel ends halfway
  // between its value and 1.5.
  for (int32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(column.arrPtrE[i], 0.5f * (1.5f + float(i)));

  // The faded ring is not flat, so this takes the branch with a real factor: mean 0 and mean
  // square 1 are expected.
  vfr_normalize(ring);
  double sum = 0.0, sumSq = 0.0;
  for (int32 i = 0; i < 256; ++i) {
    sum += ring.arrPtrE[i];
    sumSq += ring.arrPtrE[i] * ring.arrPtrE[i];
  }
  EXPECT_NEAR(sum / 256.0, 0.0, 1e-5);
  EXPECT_NEAR(sumSq / 256.0, 1.0, 1e-4);
}

TEST(FaceImageTest, BandDescriptorKeepsTheUpperHalfInCircleBins) {
  const eim_ByteImage image = noiseImage(16, 16, 5);
  ets_FloatVec cue;
  // Limits 0 and pi give the widest ring for a 16-wide patch, radii 0 to 8. The float nearest pi
  // lies slightly above it, but the radius still rounds to exactly 8, so bins at distance 8 stay
  // outside.
  vfr_createCue(image, cue, 0.0f, static_cast<float>(M_PI));
  eim_FloatImage absImg;
  // Centre (8, 8) with size 16 crops exactly the whole image, so both calls see the same patch.
  vfr_createAbsImg(image, 8, 8, 16, 16, absImg, 0.0f, static_cast<float>(M_PI));
  ASSERT_EQ(absImg.widthE, 16);
  ASSERT_EQ(absImg.heightE, 16);
  // The bins strictly inside radius 8 about (8, 8) in rows 0-7, in order;
  // every pixel outside the band is 0 in the weighted spectrum.
  std::vector<float> kept;
  for (int32 i = 0; i < 16; ++i) {
    for (int32 j = 0; j < 16; ++j) {
      const float d = std::sqrt(float((8 - j) * (8 - j) + (8 - i) * (8 - i)));
      const float v = absImg.arrPtrE[i * 16 + j];
      if (d >= 8.0f) EXPECT_EQ(v, 0.0f) << j << "," << i;
      if (i < 8 && d < 8.0f) kept.push_back(v);
    }
  }
  ASSERT_EQ(cue.size(), static_cast<int32>(kept.size()));
  double norm = 0.0;
  for (float v : kept) norm += double(v) * v;
  norm = std::sqrt(norm);
  double length = 0.0;
  for (int32 k = 0; k < cue.size(); ++k) {
    // The descriptor is the kept values divided by their common length; its order has to match the
    // row-by-row scan above.
    EXPECT_NEAR(cue[k], kept[k] / norm, 1e-5);
    length += double(cue[k]) * cue[k];
  }
  EXPECT_NEAR(length, 1.0, 1e-5);

  // The long form over a patch inside a larger image equals the short form
  // over that patch alone.
  eim_ByteImage large = noiseImage(40, 30, 9);
  for (int32 i = 0; i < 16; ++i) {
    // The patch goes to column 12, row 7, which is the centre (20, 15) used below minus half the
    // side, 8.
    for (int32 j = 0; j < 16; ++j) large.arrPtrE[(i + 7) * 40 + j + 12] = image.arrPtrE[i * 16 + j];
  }
  ets_FloatVec fromLarge;
  vfr_createCue(large, 20, 15, 16, 16, fromLarge, 0.0f, static_cast<float>(M_PI));
  ASSERT_EQ(fromLarge.size(), cue.size());
  for (int32 k = 0; k < cue.size(); ++k) EXPECT_FLOAT_EQ(fromLarge[k], cue[k]);

  // The transform's size rules pass through.
  ets_FloatVec none;
  // A side of 12 is no power of two, so the error text must not be empty.
  EXPECT_NE(errorText([&] { vfr_createCue(noiseImage(12, 12, 1), none, 0.0f, 1.0f); }), "");
}

TEST(FaceImageTest, EyeNodes) {
  const ets_Float3DVec left(10.0f, 20.0f, 4.0f), right(40.0f, 60.0f, 8.0f);
  const egp_SpatialGraph ordered = graphOf({{0, left}, {5, ets_Float3DVec()}, {1, right}});
  const egp_SpatialGraph reversed = graphOf({{1, right}, {0, left}});
  // The eyes lie 30 apart in x and 40 in y, so the distance is 50. Their z values differ by 4,
  // which would show if depth were counted. Node 5 between them must be skipped.
  EXPECT_FLOAT_EQ(vfr_eyeDistance(ordered), 50.0f);
  EXPECT_FLOAT_EQ(vfr_eyeDistance(reversed), 50.0f);
  const ets_Float3DVec centre = vfr_eyeCenter(reversed);
  EXPECT_FLOAT_EQ(centre.xE, 25.0f);
  EXPECT_FLOAT_EQ(centre.yE, 40.0f);
  // The midpoint does include depth: (4 + 8) / 2 = 6.
  EXPECT_FLOAT_EQ(centre.zE, 6.0f);
  // The scan stops once both are seen: a later node 0 does not count.
  EXPECT_FLOAT_EQ(vfr_eyeDistance(graphOf({{0, left}, {1, right}, {0, right}})), 50.0f);

  const egp_SpatialGraph oneEye = graphOf({{0, left}, {2, right}});
  EXPECT_EQ(vfr_eyeDistance(oneEye), -1.0f);
  EXPECT_EQ(errorText([&] { vfr_eyeCenter(oneEye); }),
            "ert_Error ets_Float3DVec vfr_eyeCenter( const egp_SpatialGraph& graphA ): no "
            "eye nodes found");
}

TEST(FaceImageTest, FullRotationHoldsTheWholeImage) {
  const eim_ByteImage source = noiseImage(100, 50, 3);
  eim_ByteImage rotated;
  const ets_Float2DAlt alt = vfr_fullRotate(source, rotated, static_cast<float>(M_PI / 2));
  // A quarter turn swaps the sides; rounding must not add or drop a pixel.
  EXPECT_EQ(rotated.widthE, 50);
  EXPECT_EQ(rotated.heightE, 100);
  for (const ets_Float2DVec corner : {ets_Float2DVec(0, 0), ets_Float2DVec(100, 0),
                                      ets_Float2DVec(100, 50), ets_Float2DVec(0, 50)}) {
    const ets_Float2DVec p = alt * corner;
    // The returned transform must already contain the shift, or some corners would fall below 0.
    // The small margin allows for float rotation.
    EXPECT_GE(p.xE, -1e-3f);
    EXPECT_LE(p.xE, 50.0f + 1e-3f);
    EXPECT_GE(p.yE, -1e-3f);
    EXPECT_LE(p.yE, 100.0f + 1e-3f);
  }
  // A source pixel lands on its rotated place.
  const ets_Float2DVec inside = alt * ets_Float2DVec(30.0f, 10.0f);
  const int32 x = static_cast<int32>(std::lround(inside.xE));
  const int32 y = static_cast<int32>(std::lround(inside.yE));
  // Each index uses its own image's row length: 50 for the rotated image, 100 for the source.
  EXPECT_EQ(rotated.arrPtrE[y * 50 + x], source.arrPtrE[10 * 100 + 30]);

  // Covers the colour overload by size alone, as the pixels are never set; a half turn keeps 20 x
  // 10.
  eim_RGBByteImage colour, colourRotated;
  colour.size(20, 10);
  vfr_fullRotate(colour, colourRotated, static_cast<float>(M_PI));
  EXPECT_EQ(colourRotated.widthE, 20);
  EXPECT_EQ(colourRotated.heightE, 10);
}

TEST(FaceImageTest, MirroredIds) {
  const int32 pairs[][2] = {{0, 1}, {2, 5}, {3, 4}, {6, 6}, {12, 13}, {43, 44}, {45, 45},
                            {200, 200}, {210, 210}, {220, 224}, {221, 227}, {222, 226},
                            {223, 225}, {230, 231}, {232, 233}, {234, 235}, {236, 237},
                            {240, 241}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(vfr_mirroredId(pair[0]), pair[1]) << pair[0];
    // Looking up the partner as well catches a pair entered in one direction only.
    EXPECT_EQ(vfr_mirroredId(pair[1]), pair[0]) << pair[1];
  }
  // These ids lie in gaps of the table or beyond its ends.
  for (int32 none : {-1, 7, 8, 14, 201, 228, 242}) EXPECT_EQ(vfr_mirroredId(none), -1) << none;

  egp_SpatialGraph graph = graphOf({{0, ets_Float3DVec(1, 2, 3)}, {221, ets_Float3DVec()},
                                    {7, ets_Float3DVec()}, {1, ets_Float3DVec()}});
  // The third node stops the pass: 0 and 221 are already exchanged, while 7 and the final 1 stay
  // as they were.
  EXPECT_EQ(errorText([&] { vfr_mirrorIds(graph); }),
            "ert_Error void vfr_mirrorIds( egp_SpatialGraph& graphA ):\n id '7' cannot be "
            "mirrored");
  EXPECT_EQ(graph.spatialNode(0).idE, 1);
  EXPECT_EQ(graph.spatialNode(1).idE, 227);
  EXPECT_EQ(graph.spatialNode(2).idE, 7);
  EXPECT_EQ(graph.spatialNode(3).idE, 1);
  EXPECT_FLOAT_EQ(graph.spatialNode(0).positionE.yE, 2.0f);
}

TEST(FaceImageTest, ImageStamp) {
  eim_ByteImage black;
  black.size(64, 64);
  for (int32 i = 0; i < 64 * 64; ++i) black.arrPtrE[i] = 0;
  // Black pixels add nothing, so both halves hold just the side 64, or 0x40, for any sample count.
  // 1 sample leaves no second-grid row inside the image, and 5000 brings the steps down to their
  // minimum of 1.
  for (int32 samples : {1, 2, 16, 100, 5000}) {
    EXPECT_EQ(vfr_imageStamp(black, samples), 0x00400040u) << samples;
  }
  // 16 samples: steps of 16; the first grid reads rows 0 and 32 at columns
  // 0, 16, ..., the second rows 16 and 48 at columns 8, 24, ...
  eim_ByteImage image = black;
  image.arrPtrE[1 * 64 + 1] = 200;  // on neither grid
  EXPECT_EQ(vfr_imageStamp(image, 16), 0x00400040u);
  image.arrPtrE[32 * 64 + 16] = 3;  // the first grid
  image.arrPtrE[48 * 64 + 24] = 5;  // the second grid
  // Each half is 64 plus the one bright pixel its grid meets: 64 + 3 and 64 + 5.
  EXPECT_EQ(vfr_imageStamp(image, 16), (67u << 16) | 69u);

  eim_ByteImage empty;
  EXPECT_EQ(vfr_imageStamp(empty, 4), 1u);  // 0 is never a stamp
  for (int32 samples : {0, -3}) {
    // Finding the prefix at position 0 checks the error type without fixing the rest of the
    // message.
    EXPECT_EQ(errorText([&] { vfr_imageStamp(black, samples); }).rfind("ert_RangeError ", 0),
              0u)
        << samples;
  }
}

}  // namespace
