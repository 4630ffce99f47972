/*
 * Makes pre-cues from a synthetic picture and a four-node face and checks the size of the crop,
 * the roll of the landmarks and the chroma. Expected values follow from the default 200 x 240 crop
 * and ref distance 60, while the face's scale and roll vary from call to call. Further tests cover
 * refused input, the older stored form and round trips in text and binary.
 */
#include "Kernel/common/src/PreCue/JpvPreCueCreator.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreCue/JpvPreCue.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

// Nodes 0 and 1 30 apart, scaled by scaleA, turned by rollA degrees and
// moved to (200, 250).
egp_SpatialGraph face(float scaleA, float rollA) {
  // Scale 2 puts nodes 0 and 1 60 apart, which is the default ref distance, so the crop is then
  // taken at the picture's own scale.
  const float points[4][2] = {{0, 0}, {30, 0}, {15, 20}, {15, -20}};
  const float a = rollA * 3.14159265f / 180;
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 4; ++i) {
    const float x = scaleA * points[i][0], y = scaleA * points[i][1];
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(200 + x * std::cos(a) - y * std::sin(a),
                                     250 + x * std::sin(a) + y * std::cos(a), 0));
  }
  return graph;
}

vpt_JpvPreCueCreator creator(bool uprightA) {
  vpt_init();
  vpt_JpvPreCueCreator c;
  c.refGraphE = face(1, 0);
  c.uprightE = uprightA;
  return c;
}

eim_SegmLCByteImage picture() {
  eim_SegmLCByteImage image(500, 500, 0, false);
  for (int32 i = 0; i < 500 * 500; ++i) {
    // A ramp along both axes; sums above 255 wrap around in the cast.
    image.yImagePtrE->pixels()[i] = uint8((i % 500) / 2 + (i / 500) / 4);
  }
  // One chroma value everywhere, so resampling should not change it and a check at any pixel will
  // do.
  image.uvImagePtrE->init(ebs_UVByte(110, 140));
  return image;
}

// Reads the landmarks back through the graph coding, which keeps 1/256 of a unit; the tolerance of
// 0.05 leaves room for that.
float nodeDistance(const vpt_JpvPreCue& preCueA) {
  egp_SpatialGraph graph;
  preCueA.getGraph(graph);
  return static_cast<float>((graph.position(0) - graph.position(1)).norm());
}

TEST(JpvPreCueCreatorTest, CropSizesFollowTheRoll) {
  const eim_SegmLCByteImage image = picture();
  vpt_JpvPreCue made;
  creator(false).createPreCue(image, face(2, 0), 5, made);
  EXPECT_EQ(made.width(), 200);
  EXPECT_EQ(made.height(), 240);
  EXPECT_NEAR(nodeDistance(made), 60, 0.05);
  EXPECT_EQ(made.id(), 5);
  EXPECT_TRUE(made.hasUVByteImage());

  // A roll of 30 degrees gives 0.75 * 200 + 0.25 * 240 = 210 by 0.75 * 240 + 0.25 * 200 = 230, and
  // the line from node 0 to node 1 keeps its angle.
  creator(false).createPreCue(image, face(2, 30), 5, made);
  EXPECT_EQ(made.width(), 210);
  EXPECT_EQ(made.height(), 230);
  EXPECT_NEAR(nodeDistance(made), 60, 0.05);
  egp_SpatialGraph kept;
  made.getGraph(kept);
  const ets_Float3DVec d = kept.position(1) - kept.position(0);
  EXPECT_NEAR(std::atan2(d.yE, d.xE) * 180 / 3.14159265f, 30, 0.1);

  // Upright, the same face gets the plain crop size and its two reference nodes end up level.
  creator(true).createPreCue(image, face(2, 30), 5, made);
  EXPECT_EQ(made.width(), 200);
  EXPECT_EQ(made.height(), 240);
  egp_SpatialGraph upright;
  made.getGraph(upright);
  const ets_Float3DVec u = upright.position(1) - upright.position(0);
  EXPECT_NEAR(u.yE, 0, 0.05);

  // Half-size chroma comes back at the crop's size.
  vpt_JpvPreCueCreator half = creator(false);
  // The chroma is coded at 100 x 120 and has to come back 200 wide; the margin of 3 allows for the
  // lossy codec.
  half.uvScaleE = 0.5f;
  half.createPreCue(image, face(2, 0), 5, made);
  eim_UVByteImage chroma;
  made.getUVByteImage(chroma);
  EXPECT_EQ(chroma.widthE, 200);
  EXPECT_LE(std::abs(int(chroma.pixels()[1000].uE) - 110), 3);
}

TEST(JpvPreCueCreatorTest, RefusalsAndStoredForm) {
  vpt_JpvPreCue made;
  const std::string signature =
      "ert_Error void vpt_JpvPreCueCreator::createPreCue( const eim_Image& "
      "imageA, const egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA "
      ") const:\n";
  // The image class is checked before the crop frame, so this message comes first.
  EXPECT_EQ(errorText([&] {
              creator(false).createPreCue(eim_RGBByteImage(8, 8, false),
                                          face(2, 0), 1, made);
            }),
            signature +
                "unsupported imageA (eim_RGBByteImage); must be eim_ByteImage "
                "or eim_SegmLCByteImage");
  vpt_JpvPreCueCreator noNode = creator(false);
  egp_SpatialGraph partial = face(1, 0);
  // Without id 0 the reference distance cannot be measured, although the graph still has four
  // nodes.
  partial.id(0, 8);
  noNode.refGraphE = partial;
  EXPECT_NE(errorText([&] {
              noNode.createPreCue(picture(), face(2, 0), 1, made);
            }).find("no crop frame"),
            std::string::npos);
  // Still the width of a new pre-cue: neither refusal touched the target.
  EXPECT_EQ(made.width(), 0);

  const vpt_JpvPreCueCreator c = creator(true);
  // Form 1.00 held the reference distance as one float (nodes 0 and 1).
  std::string old = kernel_testing::text(c);
  old.replace(old.find("1.01"), 4, "1.00");
  // 15 is the length of the label. The text from there up to the next label is replaced by one
  // number, and 45 differs from the default 60, so it must have been read.
  const size_t from = old.find("ref distance = ") + 15;
  old.replace(from, old.find("ref center") - from, "45\n");
  const vpt_JpvPreCueCreator older =
      kernel_testing::readText<vpt_JpvPreCueCreator>(old);
  EXPECT_EQ(older.refDistanceE.valueE, 45.0f);
  EXPECT_EQ(older.refDistanceE.id2E, 1);
  EXPECT_TRUE(older.uprightE);
  // Upright is set to true because the default is false; a field lost on the way would show.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpt_JpvPreCueCreator back = roundTrip(c, kind);
    EXPECT_TRUE(back.uprightE);
    EXPECT_EQ(back.refDistanceE.valueE, 60.0f);
    EXPECT_EQ(back.refCenterE.yE, -24.0f);
  }
}

}  // namespace
