/*
 * Builds one pre-cue from a coded grey crop, half-size coded chroma and a one-node landmark graph,
 * and checks what can be read back from it. Both tests start from sample(). The first decodes each
 * part and then provokes a refusal by changing the chroma scale; the second passes the object
 * through its text and binary forms and then damages one binary byte. Image coding is lossy, so
 * decoded pixels get a tolerance of 3, while stored bytes must match exactly.
 */
#include "Kernel/common/src/PreCue/JpvPreCue.h"

#include <cstdlib>
#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreCue/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A 16 x 16 smooth crop with chroma stored at half size, and one node.
vpt_JpvPreCue sample() {
  vpt_init();
  vpt_JpvPreCue preCue;
  preCue.idE = 9;
  preCue.widthE = preCue.heightE = 16;
  eim_ByteImage grey(16, 16, false);
  for (int32 i = 0; i < 256; ++i) grey.pixels()[i] = uint8(60 + (i % 16) * 4);
  vpt_Jpv(preCue.yParamE).encode(grey, preCue.yDataE);
  eim_UVByteImage chroma(8, 8, false);
  chroma.init(ebs_UVByte(100, 150));
  vpt_Jpv(preCue.uvParamE).encode(chroma, preCue.uvDataE);
  preCue.uvScaleE = 0.5f;
  egp_SpatialGraph graph;
  graph.addNode();
  graph.id(0, 3);
  graph.position(0, ets_Float3DVec(7.5f, 8.25f, 0));
  preCue.graphDataE = vpt_graphEncode(graph);
  preCue.update();
  return preCue;
}

TEST(JpvPreCueTest, DecodesItsParts) {
  const vpt_JpvPreCue preCue = sample();
  eim_ByteImage grey;
  preCue.getByteImage(grey);
  ASSERT_EQ(grey.widthE, 16);
  // Column 5 of the first row was 60 + 5 * 4 = 80 before coding.
  EXPECT_LE(std::abs(int(grey.pixels()[5]) - 80), 3);  // lossy, close
  ASSERT_TRUE(preCue.hasUVByteImage());
  eim_UVByteImage chroma;
  preCue.getUVByteImage(chroma);
  // The 8 x 8 chroma at scale 0.5 is returned at the crop's own width, 8 / 0.5 = 16.
  EXPECT_EQ(chroma.widthE, 16);
  EXPECT_LE(std::abs(int(chroma.pixels()[200].vE) - 150), 3);
  egp_SpatialGraph graph;
  preCue.getGraph(graph);
  EXPECT_EQ(graph.id(0), 3);
  EXPECT_EQ(graph.position(0).yE, 8.25f);
  EXPECT_GT(preCue.binarySize(), 0);

  // Stored chroma that does not fit the crop at its scale is refused.
  vpt_JpvPreCue forged = preCue;
  // At this scale a 16 pixel crop needs 16 * 0.25 = 4 chroma columns, but 8 are stored.
  forged.uvScaleE = 0.25f;
  EXPECT_NE(errorText([&] { forged.getUVByteImage(chroma); })
                .find("stored chroma of 8 x 8 does not match 16 x 16"),
            std::string::npos);
}

TEST(JpvPreCueTest, StoredFormsAndChecksum) {
  const vpt_JpvPreCue preCue = sample();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpt_JpvPreCue back = roundTrip(preCue, kind);
    EXPECT_EQ(back.idE, 9);
    EXPECT_EQ(back.binarySizeE, preCue.binarySizeE);
    EXPECT_TRUE(back.yDataE == preCue.yDataE);
    EXPECT_TRUE(back.graphDataE == preCue.graphDataE);
  }
  std::string changed = text(preCue, esm_IO_BINARY);
  changed[40] ^= 0x01;
  vpt_JpvPreCue target = preCue;
  EXPECT_NE(errorText([&] {
              target = readText<vpt_JpvPreCue>(changed, esm_IO_BINARY);
            }).find("checksum test failed"),
            std::string::npos);
  // The read throws before the assignment, so target keeps its old value.
  EXPECT_EQ(target.idE, 9);
}

}  // namespace
