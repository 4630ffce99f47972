/*
 * Tests the 8-bit bundle convolution against a slow sum written straight from its definition.
 * randomLayer and randomImage build seeded data, oracle computes the expected image, and forceMode
 * drives the same layer through each mode it allows so that the results can be compared. Further
 * tests cover the choice of mode, exponents at the ends of int32, repacking after new weights, and
 * refusals with their messages. Each test draws from one generator, so adding or reordering draws
 * changes the data that follow.
 */
#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

struct Shape {
  int32 fBundle, rBundle, kw, kh;
  ets_Int2DVec spacing, step;
  int32 rw, rh;
};

// A layer of random weights (exponents from expLoA to expLoA + spreadA).
vin_BundledConvInt8Layer randomLayer(const Shape& shapeA, int32 expLoA, int32 spreadA,
                                     std::mt19937& randomA) {
  vin_init();
  vin_BundledConvInt8Layer layer;
  layer.rExpE = -4;
  layer.fBundleE = shapeA.fBundle;
  layer.rBundleE = shapeA.rBundle;
  layer.kernelSizeE = vin_ImageSize(shapeA.kw, shapeA.kh);
  layer.kernelSpacingE = shapeA.spacing;
  layer.stepE = shapeA.step;
  layer.rSizeE = vin_ImageSize(shapeA.rw, shapeA.rh);
  layer.rAreaE = vin_ImageSize(shapeA.rw * shapeA.rBundle, shapeA.rh);
  // The smallest input that holds every tap: the distance to the last tap plus one, in pixels,
  // times f bundle for the width. For f bundle 3, kernel (3, 3), spacing (2, 2), step (1, 2) and r
  // size (2, 2) this is (1 + 4 + 1) * 3 = 18 by 2 + 4 + 1 = 7.
  layer.fAreaE = vin_ImageSize(
      ((shapeA.rw - 1) * shapeA.step.xE + (shapeA.kw - 1) * shapeA.spacing.xE + 1) *
          shapeA.fBundle,
      (shapeA.rh - 1) * shapeA.step.yE + (shapeA.kh - 1) * shapeA.spacing.yE + 1);
  layer.weightImageArrE.size(shapeA.rBundle, false);
  for (int32 k = 0; k < shapeA.rBundle; ++k) {
    vin_Int8Image& w = layer.weightImageArrE[k];
    // Exponents cycle with the channel: -9 and spread 3 give -9, -8, -7, -6, -9 and so on. The
    // full spread is reached only with more than spreadA channels.
    w.init(vin_ImageSize(shapeA.fBundle * shapeA.kw, shapeA.kh), 0,
           expLoA + (spreadA == 0 ? 0 : k % (spreadA + 1)));
    for (int32 j = 0; j < w.sizeE; ++j) *w[j] = static_cast<signed char>(randomA());
  }
  layer.init();
  return layer;
}

vin_Int8Image randomImage(const vin_ImageSize& sizeA, std::mt19937& randomA) {
  vin_Int8Image image(sizeA, 0, -7);
  for (int32 i = 0; i < image.sizeE; ++i) *image[i] = static_cast<signed char>(randomA());
  return image;
}

// The layer by its definition: exact sums over the kernel taps, then the
// requantisation of each channel's own shift.
vin_Int8Image oracle(const vin_BundledConvInt8Layer& layerA, const vin_Offset& fOffA,
                     const vin_Offset& rOffA, const vin_Int8Image& inA,
                     vin_Int8Image outA) {
  // outA is a copy, so bytes outside the r window keep the caller's fill and a later comparison
  // also catches stray writes there.
  outA.expE = layerA.rExpE;
  const int32 fb = layerA.fBundleE;
  for (int32 y = 0; y < layerA.rSizeE.hE; ++y) {
    for (int32 x = 0; x < layerA.rSizeE.wE; ++x) {
      for (int32 k = 0; k < layerA.rBundleE; ++k) {
        const vin_Int8Image& w = layerA.weightImageArrE[k];
        // The shapes used with this function have at most 32 bytes per node, so the sum stays
        // within 32 * 128 * 128 = 524288 and the cast to int32 below loses nothing.
        int64 sum = 0;
        for (int32 i = 0; i < layerA.kernelSizeE.hE; ++i) {
          for (int32 j = 0; j < layerA.kernelSizeE.wE; ++j) {
            for (int32 c = 0; c < fb; ++c) {
              // Counted in bytes: with f bundle 3, step 1 and spacing 2, channel 0 of tap j = 1 at
              // position x = 1 lies 3 + 6 = 9 bytes right of the offset.
              const int32 ix = fOffA.xE + x * fb * layerA.stepE.xE +
                               j * layerA.kernelSpacingE.xE * fb + c;
              const int32 iy = fOffA.yE + y * layerA.stepE.yE + i * layerA.kernelSpacingE.yE;
              sum += int64(*inA.arr(vin_Offset(ix, iy), vin_ImageSize())) *
                     *w.arr(vin_Offset(j * fb + c, i), vin_ImageSize());
            }
          }
        }
        *outA.arr(vin_Offset(rOffA.xE + x * layerA.rBundleE + k, rOffA.yE + y),
                  vin_ImageSize()) =
            vin_requantize(static_cast<int32>(sum),
                           int64(layerA.rExpE) - inA.expE - w.expE);
      }
    }
  }
  return outA;
}

TEST(BundledConvInt8LayerTest, ModeChoice) {
  std::mt19937 random(3);
  const ets_Int2DVec one(1, 1);
  // node area = f bundle * kw * kh
  EXPECT_EQ(randomLayer({2, 8, 3, 1, ets_Int2DVec(2, 1), one, 2, 2}, -6, 0, random).mode(), 0);
  // 24 is a multiple of 8 but not of 16, so packing depends on r bundle 8 being a multiple of 4;
  // with r bundle 6 the same area falls back to mode 0.
  EXPECT_EQ(randomLayer({4, 8, 3, 2, one, one, 2, 2}, -6, 0, random).mode(), 2);   // 24, 8
  EXPECT_EQ(randomLayer({4, 6, 4, 2, one, one, 2, 2}, -6, 0, random).mode(), 1);   // 32, 6
  EXPECT_EQ(randomLayer({4, 6, 3, 2, one, one, 2, 2}, -6, 0, random).mode(), 0);   // 24, 6
  EXPECT_EQ(randomLayer({4, 12, 3, 2, one, one, 2, 2}, -12, 8, random).mode(), 2);  // spread 8
  // Area 32 alone would allow mode 1. The spread of 9, reached at channel 9, rules packing out:
  // -128 * 2^9 does not fit int16, while -128 * 2^8 just does.
  EXPECT_EQ(randomLayer({4, 10, 4, 2, one, one, 2, 2}, -12, 9, random).mode(), 0);  // spread 9
}

TEST(BundledConvInt8LayerTest, ModesAgreeWithTheDefinition) {
  std::mt19937 random(11);
  const ets_Int2DVec one(1, 1);
  const Shape shapes[] = {
      {4, 8, 3, 2, one, one, 3, 2},                                // mode 2
      {8, 6, 2, 2, one, ets_Int2DVec(2, 1), 2, 3},                 // mode 1
      {3, 5, 3, 3, ets_Int2DVec(2, 2), ets_Int2DVec(1, 2), 2, 2},  // spaced
      {16, 4, 1, 1, one, one, 4, 1},
  };
  // Mode 0 runs for all four shapes at three exponents, 12 times. Mode 1 fits the node areas 32
  // and 16, mode 2 the dense shapes with r bundle 8 and 4, so each runs 6 times. The counts stop a
  // refused mode from being skipped unnoticed below.
  int ran[3] = {0, 0, 0};
  for (const Shape& shape : shapes) {
    for (int32 expLo : {-9, -7, 2}) {  // 2 gives negative shifts (mended)
      // The shift is 3 - e for weight exponent e, so from 2 on the channels get 1, 0, -1 and -2,
      // while the packed modes use one shift of 1.
      const vin_BundledConvInt8Layer layer = randomLayer(shape, expLo, 3, random);
      const vin_Offset fOff(2 * shape.fBundle, 1), rOff(3, 2);
      const vin_ImageSize inSize(layer.fAreaE.wE + fOff.xE + 5, layer.fAreaE.hE + fOff.yE + 2);
      const vin_Int8Image in = randomImage(inSize, random);
      const vin_Int8Image blank(
          vin_ImageSize(layer.rAreaE.wE + rOff.xE + 1, layer.rAreaE.hE + rOff.yE), 55, 0);
      const vin_Int8Image expected = oracle(layer, fOff, rOff, in, blank);
      for (int32 mode : {0, 1, 2}) {
        vin_BundledConvInt8Layer forced(layer);
        if (errorText([&] { forced.forceMode(mode); }) != "no error") continue;
        ++ran[mode];
        vin_Int8Image out(blank);
        ebs_ObjectStack stack;
        forced.fwdMap(fOff, rOff, in, out, stack);
        EXPECT_EQ(stack.size(), 0);
        EXPECT_TRUE(out == static_cast<const ebs_Object&>(expected))
            << "f bundle " << shape.fBundle << " mode " << mode << " exp " << expLo;
      }
    }
  }
  EXPECT_EQ(ran[0], 12);
  EXPECT_EQ(ran[1], 6);
  EXPECT_EQ(ran[2], 6);
}

// Weight exponents are stored values anywhere in int32: the shifts and the
// exponent spread are differences that must not wrap.
TEST(BundledConvInt8LayerTest, ExponentsAnywhereInInt32) {
  std::mt19937 random(5);
  const ets_Int2DVec one(1, 1);
  const int32 lowest = std::numeric_limits<int32>::min();
  const int32 highest = std::numeric_limits<int32>::max();
  // highest - 3 with spread 3 ends exactly on the largest int32, so the exponents themselves do
  // not overflow. The shifts -4 + 7 - e run from 2^31 + 3 down to 4 - 2^31.
  for (int32 expLo : {lowest, highest - 3}) {
    const vin_BundledConvInt8Layer layer =
        randomLayer({4, 8, 3, 2, one, one, 2, 2}, expLo, 3, random);
    const vin_Int8Image in = randomImage(layer.fAreaE, random);
    const vin_Int8Image blank(layer.rAreaE, 55, 0);
    const vin_Int8Image expected = oracle(layer, vin_Offset(), vin_Offset(), in, blank);
    // Shifts near +2^31 give 0; near -2^31 they saturate.
    EXPECT_EQ(expected.max() == 0 && expected.min() == 0, expLo == lowest);
    for (int32 mode : {0, 1, 2}) {
      vin_BundledConvInt8Layer forced(layer);
      if (errorText([&] { forced.forceMode(mode); }) != "no error") continue;
      vin_Int8Image out(blank);
      ebs_ObjectStack stack;
      forced.fwdMap(in, out, stack);
      EXPECT_TRUE(out == static_cast<const ebs_Object&>(expected)) << expLo << " mode " << mode;
    }
  }
  // Weights at both ends of int32: the spread is beyond 8, never packed.
  vin_BundledConvInt8Layer mixed = randomLayer({4, 8, 3, 2, one, one, 2, 2}, -6, 0, random);
  // highest - lowest is 2^32 - 1, which would wrap to -1 in 32 bits and look small enough to pack.
  mixed.weightImageArrE[0].expE = lowest;
  mixed.weightImageArrE[1].expE = highest;
  mixed.init();
  EXPECT_EQ(mixed.mode(), 0);
}

// a and c are already packed for other weights when those of b arrive by assignment or by reading,
// so equal arrays show that both ways repack.
TEST(BundledConvInt8LayerTest, PackingFollowsNewWeights) {
  std::mt19937 random(5);
  const ets_Int2DVec one(1, 1);
  vin_BundledConvInt8Layer a = randomLayer({4, 8, 3, 2, one, one, 2, 2}, -6, 2, random);
  const vin_BundledConvInt8Layer b = randomLayer({4, 8, 3, 2, one, one, 2, 2}, -7, 1, random);
  const std::vector<int16> packedB(b.packedWeights().arrPtrE,
                                   b.packedWeights().arrPtrE + b.packedWeights().sizeE);
  a = b;
  EXPECT_EQ(std::vector<int16>(a.packedWeights().arrPtrE,
                               a.packedWeights().arrPtrE + a.packedWeights().sizeE),
            packedB);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vin_BundledConvInt8Layer c = randomLayer({4, 8, 3, 2, one, one, 2, 2}, -5, 0, random);
    kernel_testing::ByteInStream in(text(b, kind), kind);
    c.read(in);
    EXPECT_EQ(c.mode(), 2);
    EXPECT_EQ(std::vector<int16>(c.packedWeights().arrPtrE,
                                 c.packedWeights().arrPtrE + c.packedWeights().sizeE),
              packedB);
  }
  EXPECT_NE(text(b).find("\tkernel spacing =   ( 1, 1 )\n"), std::string::npos);
}

TEST(BundledConvInt8LayerTest, RefusalsAndChecks) {
  std::mt19937 random(9);
  const ets_Int2DVec one(1, 1);
  const vin_BundledConvInt8Layer layer = randomLayer({2, 4, 2, 2, one, one, 2, 2}, -6, 0, random);
  vin_BundledConvInt8Layer fewer(layer);
  fewer.weightImageArrE.size(3, true);
  EXPECT_EQ(errorText([&] { fewer.init(); }),
            "ert_Error void vin_BundledConvInt8Layer::init():\n3 weight images for r bundle 4");
  vin_BundledConvInt8Layer odd(layer);
  // (2, 4) holds the same 8 bytes as the node size (4, 2), so the refusal has to come from the
  // shape, not the count.
  odd.weightImageArrE[2].init(vin_ImageSize(2, 4), 0, 0);
  EXPECT_NE(errorText([&] { vin_BundledConvInt8Layer x(odd); })
                .find("weight image 2 is (2,4), node size (4,2)"),
            std::string::npos);
  // Writing does not check the weights, so the mismatched layer can be stored and the refusal is
  // left to reading.
  const std::string stored = text(odd);
  EXPECT_NE(errorText([&] { readText<vin_BundledConvInt8Layer>(stored); })
                .find("weight image 2 is (2,4)"),
            std::string::npos);

  // The input region is checked first; the scratch objects go back.
  const vin_Int8Image in(vin_ImageSize(5, 3), 1, -7);  // needs 6 x 3
  vin_Int8Image out(vin_ImageSize(8, 2), 0, 0);
  ebs_ObjectStack stack;
  EXPECT_NE(errorText([&] { layer.fwdMap(in, out, stack); })
                .find("offset (0,0) and area (6,3) does not fit into image (5,3)"),
            std::string::npos);
  EXPECT_EQ(stack.size(), 0);
  // An r size with a zero dimension writes only the exponent.
  vin_BundledConvInt8Layer none(layer);
  // r size is not among the derived values, so no init() is needed. The input is still too small,
  // but with no output positions the windows are not checked.
  none.rSizeE = vin_ImageSize(0, 2);
  none.fwdMap(in, out, stack);
  EXPECT_EQ(out.expE, -4);
  EXPECT_EQ(*out[0], 0);
  EXPECT_EQ(errorText([] {
              vin_BundledConvInt8Layer x(static_cast<const ebs_Object&>(vin_Region()));
            }),
            "ert_Error ebs_Object& vin_BundledConvInt8Layer::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_Region&' into 'vin_BundledConvInt8Layer&'");
}

}  // namespace
