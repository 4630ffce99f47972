/*
 * Tests the float bundle convolution, its conversion and its stored form. Hand-made weights on a
 * ramp image, whose values spell out their row and column, show which inputs a node reads and
 * where it writes. Random layers are then compared with a double-precision sum over the taps, and
 * their 8-bit twins with the float result. The last test follows exponents, partial reading,
 * refusal and conversion inside a stack. layerOf sizes both areas to fit, so the tests add only
 * offsets and margins.
 */
#include "Kernel/common/src/NeuralNet/BundledConvLayer.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"
#include "Kernel/common/src/NeuralNet/NetStack.h"
#include "Kernel/common/src/NeuralNet/Int8NetStack.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A layer with weights from makeA(k, j) for value j of weight image k.
template <class F>
vin_BundledConvLayer layerOf(int32 fBundleA, int32 rBundleA, vin_ImageSize kernelA,
                             ets_Int2DVec spacingA, ets_Int2DVec stepA, vin_ImageSize rSizeA,
                             F makeA) {
  vin_init();
  vin_BundledConvLayer layer;
  layer.fBundleE = fBundleA;
  layer.rBundleE = rBundleA;
  layer.kernelSizeE = kernelA;
  layer.kernelSpacingE = spacingA;
  layer.stepE = stepA;
  layer.rSizeE = rSizeA;
  layer.rAreaE = vin_ImageSize(rSizeA.wE * rBundleA, rSizeA.hE);
  // The smallest input that holds every tap: kernel (3, 3) with spacing (2, 2), one node and f
  // bundle 1 needs 2 * 2 + 1 = 5 in each direction.
  layer.fAreaE = vin_ImageSize(
      ((rSizeA.wE - 1) * stepA.xE + (kernelA.wE - 1) * spacingA.xE + 1) * fBundleA,
      (rSizeA.hE - 1) * stepA.yE + (kernelA.hE - 1) * spacingA.yE + 1);
  layer.weightImageArrE.size(rBundleA, false);
  for (int32 k = 0; k < rBundleA; ++k) {
    vin_Image& w = layer.weightImageArrE[k];
    w.size(fBundleA * kernelA.wE, kernelA.hE);
    // j runs along the kernel rows, so value j is channel j % fBundleA of tap j / fBundleA.
    for (int32 j = 0; j < w.sizeE; ++j) w.arrPtrE[j] = makeA(k, j);
  }
  return layer;
}

// value (x, y) = 100 y + x
vin_Image ramp(int32 wA, int32 hA) {
  vin_Image image(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) image.arrPtrE[y * wA + x] = float(100 * y + x);
  }
  return image;
}

std::vector<float> row(const vin_Image& imageA, int32 yA, int32 x0A, int32 nA) {
  return std::vector<float>(imageA.arrPtrE + yA * imageA.widthE + x0A,
                            imageA.arrPtrE + yA * imageA.widthE + x0A + nA);
}

TEST(BundledConvLayerTest, Geometry) {
  const ets_Int2DVec one(1, 1);
  // A 1 x 1 kernel of weight 2: twice the window, at the offsets.
  const vin_BundledConvLayer twice =
      layerOf(1, 1, vin_ImageSize(1, 1), one, one, vin_ImageSize(4, 3), [](int32, int32) { return 2.0f; });
  const vin_Image in = ramp(8, 6);
  vin_Image out(7, 5, -1.0f);
  // The window starts at column 2, row 1, so its first row is 102 to 105 and lands doubled in
  // output row 2 from column 1. The -1 fill beside and above it shows that those values are not
  // written.
  twice.fwdMap(vin_Offset(2, 1), vin_Offset(1, 2), in, out);
  EXPECT_EQ(row(out, 2, 0, 6), (std::vector<float>{-1, 204, 206, 208, 210, -1}));
  EXPECT_EQ(row(out, 4, 1, 4), (std::vector<float>{604, 606, 608, 610}));
  EXPECT_EQ(row(out, 1, 0, 2), (std::vector<float>{-1, -1}));

  // One-hot weights show the patch: f bundle 2, kernel (2, 1), spacing (3, 1).
  auto oneHot = [](int32 k, int32 j) { return k == j ? 1.0f : 0.0f; };
  const vin_BundledConvLayer spaced =
      layerOf(2, 4, vin_ImageSize(2, 1), ets_Int2DVec(3, 1), one, vin_ImageSize(1, 1), oneHot);
  vin_Image patch(4, 1);
  // The two taps lie 3 pixels, or 6 values, apart and are two values wide, so channels 0 to 3
  // return columns 0, 1, 6 and 7.
  spaced.fwdMap(in, patch);
  EXPECT_EQ(row(patch, 0, 0, 4), (std::vector<float>{0, 1, 6, 7}));
  // Step (2, 1), bundle 2: node column 1 starts 4 values right; r bundle 3
  // puts each node's three channels together.
  const vin_BundledConvLayer stepped =
      layerOf(2, 3, vin_ImageSize(1, 1), one, ets_Int2DVec(2, 1), vin_ImageSize(2, 1), oneHot);
  vin_Image nodes(6, 1);
  // A node has two values but three channels; channel 2 has no weight of 1 and gives 0. Row offset
  // 2 accounts for the 200.
  stepped.fwdMap(vin_Offset(0, 2), vin_Offset(0, 0), in, nodes);
  EXPECT_EQ(row(nodes, 0, 0, 6), (std::vector<float>{200, 201, 0, 204, 205, 0}));
  // Kernel (3, 3), spacing (2, 2): the even values of the 5 x 5 window.
  const vin_BundledConvLayer dilated = layerOf(1, 9, vin_ImageSize(3, 3), ets_Int2DVec(2, 2),
                                               one, vin_ImageSize(1, 1), oneHot);
  vin_Image taps(9, 1);
  dilated.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, taps);
  EXPECT_EQ(row(taps, 0, 0, 9),
            (std::vector<float>{101, 103, 105, 301, 303, 305, 501, 503, 505}));
  // Offset 4 plus the 5 columns of the window makes 9, one more than the image has.
  EXPECT_NE(errorText([&] { dilated.fwdMap(vin_Offset(4, 1), vin_Offset(0, 0), in, taps); })
                .find("offset (4,1) and area (5,5) does not fit into image (8,6)"),
            std::string::npos);

  // Without weight images the minimum and maximum are 0 rather than the ends of the float range.
  const vin_BundledConvLayer empty;
  EXPECT_EQ(empty.minWeight(), 0);
  EXPECT_EQ(empty.maxWeight(), 0);
  EXPECT_FALSE(empty.hasNan());
}

TEST(BundledConvLayerTest, AgreesWithTheDefinitionAndItsTwin) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> small(-64, 63);
  for (int32 trial = 0; trial < 6; ++trial) {
    // The trials mix f bundles and kernel widths 1 to 3, both spacings and, from trial 3, step 2.
    // Trial 4 has spacing 1, node area 2 * 2 * 2 = 8 and r bundle 4, the geometry that mode 2 of
    // the twin asks for.
    const int32 fb = 1 + trial % 3, rb = 4 + 4 * (trial % 2);
    const vin_ImageSize kernel(1 + trial % 3, 2);
    const ets_Int2DVec spacing(1 + trial % 2, 1), step(1 + trial / 3, 1);
    const vin_ImageSize rSize(3, 2);
    // Weights on the grid 2^-7 within +-0.5 (exact at any exponent from -7),
    // inputs on 2^-7 within +-1: the twin's only error is the output step.
    vin_BundledConvLayer layer =
        layerOf(fb, rb, kernel, spacing, step, rSize,
                [&](int32, int32) { return small(random) / 128.0f; });
    layer.rExpE = -4;
    vin_Image in(layer.fAreaE.wE + 3, layer.fAreaE.hE + 1);
    // Doubling the draw gives even multiples of 1/128 from -1 to 126/128, which a byte at exponent
    // -7 holds exactly.
    for (int32 i = 0; i < in.sizeE; ++i) in.arrPtrE[i] = (2 * small(random)) / 128.0f;
    const vin_Offset fOff(1, 1), rOff(2, 0);
    vin_Image out(layer.rAreaE.wE + 2, layer.rAreaE.hE, 0.0f);
    layer.fwdMap(fOff, rOff, in, out);
    for (int32 j = 0; j < rSize.hE; ++j) {
      for (int32 i = 0; i < rSize.wE; ++i) {
        for (int32 r = 0; r < rb; ++r) {
          double want = 0;
          for (int32 b = 0; b < kernel.hE; ++b) {
            for (int32 a = 0; a < kernel.wE; ++a) {
              for (int32 c = 0; c < fb; ++c) {
                // The weight index counts rows of fb * kernel.wE values, while the input position
                // reaches the same tap through step and spacing.
                want += double(layer.weightImageArrE[r].arrPtrE[b * fb * kernel.wE + a * fb + c]) *
                        *in.arr(vin_Offset(fOff.xE + (i * step.xE + a * spacing.xE) * fb + c,
                                           fOff.yE + j * step.yE + b * spacing.yE),
                                vin_ImageSize());
              }
            }
          }
          EXPECT_NEAR(*out.arr(vin_Offset(rOff.xE + i * rb + r, rOff.yE + j), vin_ImageSize()),
                      want, 1e-4);
        }
      }
    }
    // The twin runs as returned and agrees within one output step.
    ebs_ObjectRef twinRef = layer.convertToInt8();
    const auto& twin = dynamic_cast<const vin_BundledConvInt8Layer&>(*twinRef.get());
    vin_Int8Image in8;
    in8.create(in, -7);
    vin_Int8Image out8(out.imageSize(), 0, 0);
    ebs_ObjectStack stack;
    twin.fwdMap(fOff, rOff, in8, out8, stack);
    // The comparison runs over the whole image; the two columns left of the window are 0 in both.
    for (int32 v = 0; v < out.sizeE; ++v) {
      // Exponent -4 means 16 steps per unit, so the twin saturates at -8 and 7.9375; the float
      // value is clamped alike before comparing.
      const float want = std::max(-128.0f / 16, std::min(127.0f / 16, out.arrPtrE[v]));
      EXPECT_NEAR(*out8[v] / 16.0f, want, 1.0f / 16) << trial << " " << v;
    }
  }
}

TEST(BundledConvLayerTest, ConversionAndStoredForms) {
  const ets_Int2DVec one(1, 1);
  vin_BundledConvLayer layer = layerOf(2, 2, vin_ImageSize(2, 1), ets_Int2DVec(2, 1),
                                       ets_Int2DVec(1, 2), vin_ImageSize(3, 2),
                                       [](int32 k, int32 j) { return k == 0 ? (j == 0 ? -1.0f : 0.5f) : 0.25f; });
  layer.rExpE = -5;
  ebs_ObjectRef ref = layer.convertToInt8();
  const auto& twin = dynamic_cast<const vin_BundledConvInt8Layer&>(*ref.get());
  // -1.0 is -64 at exponent -6 and 0.25 is 64 at exponent -8: the exponent follows the largest
  // magnitude of each image, not of the whole layer.
  EXPECT_EQ(twin.weightImageArrE[0].expE, -6);
  EXPECT_EQ(twin.weightImageArrE[1].expE, -8);
  EXPECT_EQ(twin.rExpE, -5);
  EXPECT_EQ(twin.kernelSpacingE, ets_Int2DVec(2, 1));
  EXPECT_EQ(twin.stepE, ets_Int2DVec(1, 2));
  EXPECT_EQ(twin.rSizeE.wE, 3);
  EXPECT_EQ(twin.fAreaE.wE, layer.fAreaE.wE);
  EXPECT_EQ(twin.nodeSize().wE, 4);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledConvLayer back = roundTrip(layer, kind);
    EXPECT_EQ(back.rExpE, -5);
    EXPECT_EQ(back.kernelSpacingE, ets_Int2DVec(2, 1));
    ASSERT_EQ(back.weightImageArrE.sizeE, 2);
    EXPECT_TRUE(back.weightImageArrE[0].samePixels(layer.weightImageArrE[0]));
  }
  EXPECT_NE(text(layer).find("\tweight image arr = vin_ImageArr 1.00\n"), std::string::npos);
  // Only "r bundle" and "weight image arr": every other field kept.
  vin_BundledConvLayer target(layer);
  kernel_testing::ByteInStream in(
      "vin_BundledConvLayer 1.00 { r bundle = 1 weight image arr = vin_ImageArr 1.00 { "
      "vin_Image 1.00 width = 4 height = 1 1, 2, 3, 4 } }",
      esm_IO_ASCII);
  // f bundle 2 and kernel (2, 1) are kept, so the node size is still (4, 1) and the one image of 4
  // values fits the new r bundle of 1.
  target.read(in);
  EXPECT_EQ(target.rBundleE, 1);
  EXPECT_EQ(target.weightImageArrE.sizeE, 1);
  EXPECT_EQ(target.rExpE, -5);
  EXPECT_EQ(target.stepE, ets_Int2DVec(1, 2));
  EXPECT_EQ(target.rSizeE.wE, 3);
  // Weights that do not fit are refused.
  EXPECT_NE(errorText([] {
              // A fresh layer has no weight images, so an r bundle given alone cannot be accepted.
              readText<vin_BundledConvLayer>("vin_BundledConvLayer 1.00 { r bundle = 2 }");
            }).find("0 weight images for r bundle 2"),
            std::string::npos);
  // Inside a float stack, converted as a whole.
  vin_NetStack stack;
  stack.layerArrE.size(1);
  stack.layerArrE.arrPtrE[0] = layer;
  ebs_ObjectRef int8 = stack.convertToInt8();
  const auto& int8Stack = dynamic_cast<const vin_Int8NetStack&>(*int8.get());
  ASSERT_EQ(int8Stack.layers(), 1);
  // The class id shows that the stack holds the twin and not the float layer.
  EXPECT_EQ(int8Stack.layer(0).pid().idE, uint32(vin_BUNDLED_CONV_INT8_LAYER_ID));
}

}  // namespace
