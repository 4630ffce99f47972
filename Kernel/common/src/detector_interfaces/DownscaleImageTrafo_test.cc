/*
 * Checks the down-scaling transform against block sums worked out pixel by pixel in the tests,
 * then its regions, graph output, error texts and stored form. Small hand-made blocks pin the
 * rounding, odd widths reach the loops' leftovers, and random frames run each vector level the CPU
 * offers. The last two tests cover the reference distance and the standard graph merger, which
 * share the fixture and the nodes helper but not the transform.
 */
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"
#include "Kernel/common/src/detector_interfaces/StdGraphMerger.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Nodes are added in the order given, and the tests rely on it when they ask for a position or id
// by index.
egp_SpatialGraph nodes(std::vector<std::pair<int32, ets_Float3DVec>> nA) {
  egp_SpatialGraph g;
  for (const auto& n : nA) {
    egp_RawNode& node = g.addNode();
    node.idE = n.first;
    static_cast<egp_SpatialNode&>(node).positionE = n.second;
  }
  return g;
}

class ImageTrafoTest : public ::testing::Test {
 protected:
  void SetUp() override { e26_init(); }

  // A w x h grey image whose first block holds the values.
  static eim_ByteImage grey(int32 wA, int32 hA, std::vector<int> blockA,
                            int32 fA) {
    eim_ByteImage image;
    image.size(wA, hA);
    for (int32 i = 0; i < wA * hA; ++i) image.pixels()[i] = 0;
    for (size_t k = 0; k < blockA.size(); ++k) {
      // Fills the block row by row from the top left corner: with fA = 3, value 4 lands in row 1,
      // column 1. The other pixels stay 0.
      image.pixels()[(k / fA) * wA + k % fA] = uint8(blockA[k]);
    }
    return image;
  }
  // Block values summing to sumA over f * f pixels.
  static std::vector<int> summing(int32 fA, int sumA) {
    // Spreads the sum evenly and adds 1 to the first pixels for the remainder: factor 4 and sum 40
    // give eight 3s and eight 2s.
    std::vector<int> v(size_t(fA) * fA, sumA / (fA * fA));
    for (int k = 0; k < sumA % (fA * fA); ++k) ++v[k];
    return v;
  }
};

TEST_F(ImageTrafoTest, RoundingPerFactor) {
  // Factor 2 rounds halves up and the larger factors round them to even, so both sides are pinned:
  // 0, 0, 1, 1 averages 0.5 and must give 1, while sum 40 over 16 pixels is 2.5 and must give 2.
  // Sums 13 and 14 over 9 pixels lie on either side of 1.5.
  struct Case {
    int32 factor;
    std::vector<int> block;
    int expected;
  } cases[] = {
      {2, {1, 2, 2, 2}, 2},
      {2, {0, 0, 1, 1}, 1},
      {3, summing(3, 13), 1},
      {3, summing(3, 14), 2},
      {4, summing(4, 40), 2},  // 2.5 to the even 2
      {4, summing(4, 24), 2},  // 1.5 to the even 2
      {1, {77}, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // Room for two whole blocks and one spare column; for factor 1 the spare is a block of its
    // own, so nothing is dropped.
    eim_ByteImage in = grey(2 * c.factor + 1, c.factor, c.block, c.factor);
    eim_ByteImage out;
    vde_DownscaleImageTrafo(c.factor).process(in, egp_SpatialGraph(), out);
    // A partial last column is dropped.
    ASSERT_EQ(out.width(), (2 * c.factor + 1) / c.factor);
    ASSERT_EQ(out.height(), 1);
    EXPECT_EQ(out.pixels()[0], c.expected);
    // The second block is all zero, so any other value would mean that pixels of the first block
    // leaked into it.
    EXPECT_EQ(out.pixels()[1], 0);
  }

  // Colour: each channel alone.
  eim_RGBByteImage rgb;
  rgb.size(2, 2);
  const uint8 red[] = {1, 2, 2, 2};
  // Red sums to 7 and gives (7 + 2) >> 2 = 2, while the constant green must stay 10; a mix-up of
  // channels would change either.
  for (int k = 0; k < 4; ++k) rgb.pixels()[k] = ebs_RGBByte(red[k], 10, 0);
  eim_RGBByteImage small;
  vde_DownscaleImageTrafo(2).process(rgb, egp_SpatialGraph(), small);
  ASSERT_EQ(small.width(), 1);
  EXPECT_EQ(small.pixels()[0].rE, 2);
  EXPECT_EQ(small.pixels()[0].gE, 10);
}

TEST_F(ImageTrafoTest, EveryPixelOfOddSizes) {
  // Widths that leave partial groups of four outputs, every factor path.
  for (int32 f : {1, 2, 3}) {
    // The region starts at column 1, leaving 8, 16 and 36 input columns. Factor 2 makes 4, 8 and
    // 18 outputs of them, the last with two beyond the groups of four; factor 3 sums 36 columns as
    // two groups of 16 and a rest of 4.
    for (int32 w : {9, 17, 37}) {
      SCOPED_TRACE(std::to_string(f) + " " + std::to_string(w));
      eim_ByteImage in;
      in.size(w, 7);
      for (int32 i = 0; i < w * 7; ++i) in.pixels()[i] = uint8((i * 97 + 13) % 256);
      eim_ByteImage out;
      vde_DownscaleImageTrafo(ets_IntRect(1, 1, w, 7), f)
          .process(in, egp_SpatialGraph(), out);
      ASSERT_EQ(out.width(), (w - 1) / f);
      for (int32 y = 0; y < out.height(); ++y) {
        for (int32 x = 0; x < out.width(); ++x) {
          int sum = 0;
          for (int32 v = 0; v < f; ++v) {
            for (int32 u = 0; u < f; ++u) {
              sum += in.pixels()[(1 + y * f + v) * w + 1 + x * f + u];
            }
          }
          // Repeats the two rounding rules of downscale, with the same float scale, so that ties
          // fall the same way.
          const int expected =
              f == 2 ? (sum + 2) >> 2
                     : int(std::nearbyint(float(sum) * float(1.0 / (f * f))));
          EXPECT_EQ(out.pixels()[y * out.width() + x], expected) << x << "," << y;
        }
      }
    }
  }
}

// Random grey and colour frames, regions and factors (the halving, the
// table-rounded factors and the plain loop past 16) at every vector level,
// against each block's sum rounded as the first loop did.
TEST_F(ImageTrafoTest, RandomFramesAtEveryLevelMatchTheBlockSums) {
  // A fixed seed gives the same sizes and frames in each run, so a failure can be repeated.
  std::mt19937 gen(168);
  for (int trial = 0; trial < 24; ++trial) {
    // Trials 5, 11, 17 and 23 take factor 17, the smallest that passes the rounding table; the
    // others run through 1 to 5.
    const int32 f = trial % 6 == 5 ? 17 : 1 + trial % 5;
    // One column goes to the region's corner, so 0 to 2 are left over beside the whole blocks. Up
    // to 90 blocks a row is enough for the 32-output steps of the AVX2 halving, which the small
    // widths above never reach.
    const int32 w = f * (1 + int32(gen() % 90)) + int32(gen() % 3) + 1;
    const int32 h = f * (1 + int32(gen() % 4)) + 1;
    eim_ByteImage grey;
    grey.size(w, h);
    eim_RGBByteImage rgb;
    rgb.size(w, h);
    for (int32 i = 0; i < w * h; ++i) {
      grey.pixels()[i] = uint8(gen());
      rgb.pixels()[i] = ebs_RGBByte(uint8(gen()), uint8(gen()), uint8(gen()));
    }
    const uint8* rgbBytes = reinterpret_cast<const uint8*>(rgb.pixels());
    const int32 ow = (w - 1) / f, oh = (h - 1) / f;
    // Sums one block of one channel straight from the bytes. The 1 + in row and column is the
    // region's corner.
    auto expected = [&](const uint8* pA, int C, int32 x, int32 y, int c) {
      int sum = 0;
      for (int32 v = 0; v < f; ++v) {
        for (int32 u = 0; u < f; ++u) {
          sum += pA[((1 + y * f + v) * int64(w) + 1 + x * f + u) * C + c];
        }
      }
      return f == 2 ? (sum + 2) >> 2
                    : int(std::nearbyint(float(sum) * float(1.0 / (f * f))));
    };
    // In downscale the level only matters for grey halving; colour and the other factors take the
    // same path at each level and must give the same result.
    for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
      SCOPED_TRACE("factor " + std::to_string(f) + " width " + std::to_string(w) +
                   " level " + std::to_string(level));
      ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
      const vde_DownscaleImageTrafo trafo(ets_IntRect(1, 1, w, h), f);
      eim_ByteImage out;
      trafo.process(grey, egp_SpatialGraph(), out);
      eim_RGBByteImage rgbOut;
      trafo.process(rgb, egp_SpatialGraph(), rgbOut);
      ASSERT_EQ(out.width(), ow);
      ASSERT_EQ(out.height(), oh);
      const uint8* rgbOutBytes = reinterpret_cast<const uint8*>(rgbOut.pixels());
      for (int32 y = 0; y < oh; ++y) {
        for (int32 x = 0; x < ow; ++x) {
          ASSERT_EQ(out.pixels()[y * ow + x], expected(grey.pixels(), 1, x, y, 0))
              << x << "," << y;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(rgbOutBytes[(y * ow + x) * 3 + c], expected(rgbBytes, 3, x, y, c))
                << x << "," << y << " channel " << c;
          }
        }
      }
    }
  }
}

TEST_F(ImageTrafoTest, RegionsGraphsAndRefusals) {
  eim_ByteImage in;
  in.size(40, 50);
  for (int32 i = 0; i < 40 * 50; ++i) in.pixels()[i] = uint8(i % 7);
  const egp_SpatialGraph g = nodes({{1, ets_Float3DVec(12, 24, 6)}});
  // A 20 x 20 region off the origin, so that a corner ignored in the image or in the graph would
  // show. The node moves to (2, 4, 6) and is halved, z included.
  vde_DownscaleImageTrafo trafo(ets_IntRect(10, 20, 30, 40), 2);
  eim_ByteImage out;
  egp_SpatialGraph moved;
  trafo.process(in, g, out, moved);
  EXPECT_EQ(out.width(), 10);
  EXPECT_EQ(out.height(), 10);
  EXPECT_EQ(moved.position(0), ets_Float3DVec(1, 2, 3));
  // Points at column 10 of row 20; with 40 pixels a row, p[40] is the pixel right below p[0].
  const uint8* p = in.pixels() + 20 * 40 + 10;
  EXPECT_EQ(out.pixels()[0], (p[0] + p[1] + p[40] + p[41] + 2) >> 2);

  // Factor 1, whole image: a copy, the graph unchanged.
  vde_DownscaleImageTrafo(1).process(in, g, out, moved);
  EXPECT_TRUE(out.samePixels(in));
  EXPECT_TRUE(moved == g);

  // Both refusals below start with this text, although the second calls the form without an output
  // graph, because that form forwards to this one.
  const std::string sig =
      "ert_Error void vde_DownscaleImageTrafo::process( const eim_Image& "
      "inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA, "
      "egp_SpatialGraph& outGraphA ) const:\n";
  eim_RGBByteImage rgb;
  EXPECT_EQ(errorText([&] { trafo.process(in, g, rgb, moved); }),
            sig + "cannot handle image formats (eim_ByteImage) --> "
                  "(eim_RGBByteImage)");
  EXPECT_EQ(errorText([&] { vde_DownscaleImageTrafo(0).process(in, g, out); }),
            sig + "factorE (0) must be larger 0");
  EXPECT_TRUE(trafo.supports(ebs_classOf<eim_BYTE_IMAGE_ID>(),
                             ebs_classOf<eim_BYTE_IMAGE_ID>(), false));
  EXPECT_FALSE(trafo.supports(ebs_classOf<eim_BYTE_IMAGE_ID>(),
                              ebs_classOf<eim_RGB_BYTE_IMAGE_ID>(), false));
  vde_ImageTrafo bare;
  EXPECT_EQ(errorText([&] { bare.process(in, g, out); }),
            "ert_Error void vde_ImageTrafo::process( const eim_Image& "
            "inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA "
            ") const:\nfunction is not implemented in vde_ImageTrafo");

  // Keyed block: any order, missing entries keep their values.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_DownscaleImageTrafo back = roundTrip(trafo, kind);
    EXPECT_EQ(back.factorE, 2);
    EXPECT_EQ(back.regionE.vecMaxE.yE, 40);
  }
  vde_DownscaleImageTrafo kept = readText<vde_DownscaleImageTrafo>(
      "vde_DownscaleImageTrafo 1.00\n{\n factor = 3\n}\n");
  EXPECT_EQ(kept.factorE, 3);
  // An unknown key is not skipped: the reader then expects the block to end, and the error says
  // so.
  EXPECT_NE(errorText([&] {
              readText<vde_DownscaleImageTrafo>(
                  "vde_DownscaleImageTrafo 1.00\n{\n scale = 3\n}\n");
            }).find("'}' expected"),
            std::string::npos);
}

TEST_F(ImageTrafoTest, ReferenceDistances) {
  vde_RefDistance d;
  const egp_SpatialGraph g = nodes({{1, ets_Float3DVec(3, 4, 12)},
                                    {0, ets_Float3DVec(0, 0, 0)}});
  // The offset (3, 4, 12) has length 13 in space, as 9 + 16 + 144 = 169, and 5 in the plane, so
  // the two results cannot be confused.
  EXPECT_FLOAT_EQ(d.distance3D(g), 13);
  EXPECT_FLOAT_EQ(d.distanceXY(g), 5);
  // No node has id 2, and below both ids are the same; each case answers -1 instead of a distance.
  EXPECT_EQ(vde_RefDistance(0, 2, 1).distance3D(g), -1.0f);
  EXPECT_EQ(vde_RefDistance(1, 1, 1).distanceXY(g), -1.0f);
  // The later of two nodes with id1 counts.
  EXPECT_FLOAT_EQ(d.distanceXY(nodes({{0, ets_Float3DVec(9, 9, 0)},
                                      {0, ets_Float3DVec(0, 0, 0)},
                                      {1, ets_Float3DVec(3, 4, 0)}})),
                  5);
  vde_RefDistance stored(3, 4, 2.5f);
  EXPECT_EQ(text(stored), "vde_RefDistance 1.00\nid1 =  3\nid2 =  4\nvalue = 2.5\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vde_RefDistance back = roundTrip(stored, kind);
    EXPECT_EQ(back.id2E, 4);
    EXPECT_EQ(back.valueE, 2.5f);
  }
}

TEST_F(ImageTrafoTest, StandardGraphMerger) {
  egp_SpatialGraph g1 = nodes({{1, ets_Float3DVec(0, 0, 0)},
                               {2, ets_Float3DVec(4, 4, 4)}});
  const egp_SpatialGraph g2 = nodes({{1, ets_Float3DVec(2, 2, 2)},
                                     {3, ets_Float3DVec(9, 9, 9)}});
  g1.principalMatE = ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2);
  vde_StdGraphMerger merger;
  // With the default settings the shared id 1 lands halfway between (0, 0, 0) and (2, 2, 2), id 2
  // is kept from the first graph, and id 3, found only in the second, is left out.
  egp_SpatialGraph out = merger(g1, g2);
  ASSERT_EQ(out.numberOfNodes(), 2);
  EXPECT_EQ(out.position(0), ets_Float3DVec(1, 1, 1));
  EXPECT_EQ(out.id(1), 2);
  EXPECT_EQ(out.position(1), ets_Float3DVec(4, 4, 4));
  EXPECT_TRUE(out.principalMatE == g1.principalMatE);
  // The same merger is used to the end, so each setting stays in force for the later steps, down
  // to the round trip.
  merger.useUnmatched2E = true;
  merger.matBalanceE = 0.5f;
  out = merger(g1, g2);
  ASSERT_EQ(out.numberOfNodes(), 3);
  EXPECT_EQ(out.id(2), 3);
  EXPECT_NEAR(out.principalMatE.m00E, 1.5f, 1e-6);
  merger.useUnmatched1E = false;
  merger.useUnmatched2E = false;
  // Balance 1 puts the shared node wholly at the second graph's position, and with both unmatched
  // switches off it is the only node left.
  merger.nodeBalanceE = 1;
  out = merger(g1, g2);
  ASSERT_EQ(out.numberOfNodes(), 1);
  EXPECT_EQ(out.position(0), ets_Float3DVec(2, 2, 2));
  // Merging into one of the inputs works on a copy.
  merger.merge(g1, g2, g1);
  ASSERT_EQ(g1.numberOfNodes(), 1);
  EXPECT_EQ(g1.position(0), ets_Float3DVec(2, 2, 2));

  // A record of the node balance alone keeps the other fields.
  vde_StdGraphMerger kept = readText<vde_StdGraphMerger>(
      "vde_StdGraphMerger 1.00\nnode balance =    0.25\n");
  EXPECT_TRUE(kept.useUnmatched1E);
  EXPECT_EQ(kept.nodeBalanceE, 0.25f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Both values read back here differ from the defaults seen above, so a field that was not
    // stored would be noticed.
    vde_StdGraphMerger back = roundTrip(merger, kind);
    EXPECT_FALSE(back.useUnmatched1E);
    EXPECT_EQ(back.nodeBalanceE, 1.0f);
  }
}

}  // namespace
