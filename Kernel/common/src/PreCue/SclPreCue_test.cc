/*
 * Checks how a pre-cue measures itself and how its stored forms are read. sample() gives a 3 x 2
 * image, one node and an up-to-date size and hash. One test compares the measured size with a
 * separately written form and changes a pixel to move the hash. The other covers text, binary, a
 * damaged block, and a version 1.00 stream cut together from the current binary form.
 */
#include "Kernel/common/src/PreCue/SclPreCue.h"

#include <string>

#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

vpt_SclPreCue sample() {
  vpt_init();
  vpt_SclPreCue preCue;
  preCue.idE = 42;
  preCue.imageE.size(3, 2);
  for (int32 i = 0; i < 6; ++i) preCue.imageE.pixels()[i] = uint8(10 * i);
  preCue.graphE.addNode();
  preCue.graphE.id(0, 1);
  preCue.graphE.position(0, ets_Float3DVec(1.5f, 2, 0));
  preCue.update();
  return preCue;
}

TEST(SclPreCueTest, UpdateMeasuresTheBinaryForm) {
  vpt_SclPreCue preCue = sample();
  const uint32 hash = preCue.hashE;
  // The size is that of the form written with size and hash 0.
  vpt_SclPreCue zeroed = preCue;
  // update() measured with both fields at 0, so that state is restored before writing.
  zeroed.binarySizeE = 0;
  zeroed.hashE = 0;
  EXPECT_EQ(preCue.binarySize(),
            static_cast<int32>(text(zeroed, esm_IO_BINARY).size()));
  // The pixel goes from 40 to 41, which changes the byte sum.
  preCue.imageE.pixels()[4] ^= 1;
  preCue.update();
  EXPECT_NE(preCue.hashE, hash);
  EXPECT_EQ(preCue.id(), 42);
  EXPECT_EQ(preCue.width(), 3);
  EXPECT_FALSE(preCue.hasUVByteImage());
  eim_UVByteImage chroma;
  EXPECT_NE(errorText([&] { preCue.getUVByteImage(chroma); })
                .find("vpt_SclPreCue"),
            std::string::npos);
  egp_SpatialGraph graph;
  preCue.getGraph(graph);
  EXPECT_EQ(graph.position(0).xE, 1.5f);
}

TEST(SclPreCueTest, StoredFormsChecksumAndVersion100) {
  const vpt_SclPreCue preCue = sample();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpt_SclPreCue back = roundTrip(preCue, kind);
    EXPECT_EQ(back.idE, 42);
    EXPECT_EQ(back.hashE, preCue.hashE);
    EXPECT_EQ(back.imageE.pixels()[5], 50);
    EXPECT_EQ(back.graphE.id(0), 1);
  }
  const std::string binary = text(preCue, esm_IO_BINARY);
  // class id (6 bytes), version (4), count (4), block, sum (4).
  std::string changed = binary;
  // The block starts at 6 + 4 + 4 = 14, so byte 20 lies inside it and the stored sum no longer
  // fits.
  changed[20] ^= 0x10;
  vpt_SclPreCue target = preCue;
  EXPECT_NE(errorText([&] {
              target = readText<vpt_SclPreCue>(changed, esm_IO_BINARY);
            }).find("checksum test failed"),
            std::string::npos);
  EXPECT_EQ(target.idE, 42);

  // Version 1.00: the fields directly, without count and sum.
  std::string old = binary.substr(0, 6);
  const int32 v100 = 100;
  old.append(reinterpret_cast<const char*>(&v100), 4);
  // Skips the 14 bytes before the block and drops the 4 of the sum: 14 + 4 = 18 bytes fewer than
  // the whole.
  old += binary.substr(14, binary.size() - 18);
  const vpt_SclPreCue read = readText<vpt_SclPreCue>(old, esm_IO_BINARY);
  EXPECT_EQ(read.idE, 42);
  // Size and hash are read as stored, not measured again, so they still equal the original's.
  EXPECT_EQ(read.binarySizeE, preCue.binarySizeE);
  EXPECT_EQ(read.hashE, preCue.hashE);
}

}  // namespace
