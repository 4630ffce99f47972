/*
 * Checks the 8-bit layer against a slow reference that follows the definition directly, with
 * 64-bit sums and no prepared weights. Random layers of several shapes run in each mode they admit
 * and must match the reference in the whole output image, margins included. Two further tests use
 * hand-made cases: one pins down which input rows a window reads, the other covers storing,
 * reading and the refusal of unfit layers and images. The layers come from one helper, which fills
 * the fields and then calls init().
 */
#include "Kernel/common/src/NeuralNet/BundledConvPoolInt8Layer.h"

#include <algorithm>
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

// Geometry of one case: channel counts, kernel width and height in nodes, then the steps and pool
// as the layer takes them.
struct PoolShape {
  int32 fBundle, rBundle, kw, kh;
  ets_Int2DVec convStep;
  vin_ImageSize pool, steps;
};

// Weights drawn from valuesA (few values make ties between positions).
vin_BundledConvPoolInt8Layer poolLayer(const PoolShape& shapeA, int32 expLoA,
                                       std::vector<int> valuesA, std::mt19937& randomA) {
  vin_init();
  vin_BundledConvPoolInt8Layer layer;
  // Together with the input exponent -7 and weight exponents from -6 to -4 used in the mode test,
  // this gives shifts of 10, 9 and 8.
  layer.rExpE = -3;
  layer.fBundleE = shapeA.fBundle;
  layer.rBundleE = shapeA.rBundle;
  layer.kernelSizeE = vin_ImageSize(shapeA.kw, shapeA.kh);
  layer.convStepE = shapeA.convStep;
  layer.poolSizeE = shapeA.pool;
  layer.poolStepsE = shapeA.steps;
  layer.rAreaE = vin_ImageSize(shapeA.steps.wE * shapeA.rBundle, shapeA.steps.hE);
  layer.weightImageArrE.size(shapeA.rBundle, false);
  for (int32 k = 0; k < shapeA.rBundle; ++k) {
    vin_Int8Image& w = layer.weightImageArrE[k];
    // Neighbouring channels get different exponents, in a cycle of three, so a computation that
    // shifts all channels alike must have allowed for the differences in its weights.
    w.init(vin_ImageSize(shapeA.fBundle * shapeA.kw, shapeA.kh), 0, expLoA + k % 3);
    for (int32 j = 0; j < w.sizeE; ++j) {
      *w[j] = static_cast<signed char>(valuesA[randomA() % valuesA.size()]);
    }
  }
  // Has to follow the last weight, because the packed weights are made from the values present at
  // this call.
  layer.init();
  return layer;
}

// By the definition: the largest exact sum of each window, requantised with
// the channel's own shift (-128 for an empty window).
vin_Int8Image poolOracle(const vin_BundledConvPoolInt8Layer& layerA, const vin_Offset& fOffA,
                         const vin_Offset& rOffA, const vin_Int8Image& inA,
                         vin_Int8Image outA) {
  // The image was passed by value, so bytes outside the output window keep the caller's fill and
  // take part in the comparison.
  outA.expE = layerA.rExpE;
  const vin_ImageSize node = layerA.nodeSize();
  for (int32 py = 0; py < layerA.poolStepsE.hE; ++py) {
    for (int32 px = 0; px < layerA.poolStepsE.wE; ++px) {
      for (int32 k = 0; k < layerA.rBundleE; ++k) {
        const vin_Int8Image& w = layerA.weightImageArrE[k];
        // The flag, not the zero, marks the start: if all sums of a window are negative, the
        // largest of them must win, and 0 would hide it.
        int64 best = 0;
        bool any = false;
        for (int32 wy = 0; wy < layerA.poolSizeE.hE; ++wy) {
          for (int32 wx = 0; wx < layerA.poolSizeE.wE; ++wx) {
            const int32 x0 = fOffA.xE + layerA.convStepE.xE * (px * layerA.poolSizeE.wE + wx);
            const int32 y0 = fOffA.yE + layerA.convStepE.yE * py * layerA.poolSizeE.hE + wy;
            int64 sum = 0;
            for (int32 v = 0; v < node.hE; ++v) {
              for (int32 u = 0; u < node.wE; ++u) {
                sum += int64(*inA.arr(vin_Offset(x0 + u, y0 + v), vin_ImageSize())) *
                       *w.arr(vin_Offset(u, v), vin_ImageSize());
              }
            }
            // The later cast to int32 loses nothing for these cases: at most 16 taps of 120 * 120
            // add up to 230400.
            best = any ? std::max(best, sum) : sum;
            any = true;
          }
        }
        *outA.arr(vin_Offset(rOffA.xE + px * layerA.rBundleE + k, rOffA.yE + py),
                  vin_ImageSize()) =
            any ? vin_requantize(static_cast<int32>(best), layerA.rExpE - inA.expE - w.expE)
                : static_cast<signed char>(-128);
      }
    }
  }
  return outA;
}

TEST(BundledConvPoolInt8LayerTest, ModesAgreeWithTheDefinition) {
  std::mt19937 random(21);
  const PoolShape shapes[] = {
      {4, 8, 2, 2, ets_Int2DVec(4, 2), vin_ImageSize(2, 2), vin_ImageSize(3, 2)},   // mode 2
      {8, 6, 2, 1, ets_Int2DVec(8, 1), vin_ImageSize(3, 1), vin_ImageSize(2, 3)},   // mode 1
      {3, 5, 2, 2, ets_Int2DVec(3, 2), vin_ImageSize(2, 3), vin_ImageSize(2, 2)},   // mode 0
      {16, 4, 1, 1, ets_Int2DVec(16, 1), vin_ImageSize(0, 2), vin_ImageSize(2, 2)}, // empty pool
  };
  int ran[3] = {0, 0, 0};
  for (const PoolShape& shape : shapes) {
    // The first set gives small sums with many ties; the second can reach 230400, which at shift
    // 10 is 225 and has to be limited to the byte range.
    for (std::vector<int> values : {std::vector<int>{-1, 0, 1}, std::vector<int>{-90, 3, 77, 120}}) {
      const vin_BundledConvPoolInt8Layer layer = poolLayer(shape, -6, values, random);
      // Offsets other than zero in both directions show up code that forgets to add them.
      const vin_Offset fOff(shape.fBundle, 1), rOff(2, 1);
      // The exact region read. For the second shape the width is 8 * (2 * 3 - 1) + 8 * 2 = 56 and
      // the height 1 * 1 * (3 - 1) + 0 + 1 = 3. The max with 0 keeps the empty pool from making
      // the extent smaller than one kernel.
      const int32 needW = shape.convStep.xE * std::max(0, shape.steps.wE * shape.pool.wE - 1) +
                          shape.fBundle * shape.kw;
      const int32 needH = shape.convStep.yE * shape.pool.hE * (shape.steps.hE - 1) +
                          std::max(0, shape.pool.hE - 1) + shape.kh;
      vin_Int8Image in(vin_ImageSize(fOff.xE + needW + 2, fOff.yE + needH), 0, -7);
      for (int32 i = 0; i < in.sizeE; ++i) {
        *in[i] = static_cast<signed char>(values[random() % values.size()]);
      }
      // The fill of 33 and the margins around the output window reveal stray writes, because the
      // complete images are compared.
      const vin_Int8Image blank(
          vin_ImageSize(rOff.xE + layer.rAreaE.wE + 1, rOff.yE + layer.rAreaE.hE), 33, 0);
      const vin_Int8Image expected = poolOracle(layer, fOff, rOff, in, blank);
      for (int32 mode : {0, 1, 2}) {
        vin_BundledConvPoolInt8Layer forced(layer);
        // A mode that does not fit the shape is recognised by its error and passed over; the
        // counts at the end make sure that no mode is skipped unnoticed.
        if (errorText([&] { forced.forceMode(mode); }) != "no error") continue;
        ++ran[mode];
        vin_Int8Image out(blank);
        ebs_ObjectStack stack;
        forced.fwdMap(fOff, rOff, in, out, stack);
        // The scratch objects must be off the stack again after the call.
        EXPECT_EQ(stack.size(), 0);
        EXPECT_TRUE(out == static_cast<const ebs_Object&>(expected))
            << "f bundle " << shape.fBundle << " mode " << mode;
        if (shape.pool.wE == 0) {
          EXPECT_EQ(*out.arr(rOff, vin_ImageSize()), -128);
        }
      }
    }
  }
  // Two value sets per shape: mode 0 fits all four shapes, mode 1 three of them and mode 2 the two
  // whose r bundle is 8 or 4.
  EXPECT_EQ(ran[0], 8);
  EXPECT_EQ(ran[1], 6);
  EXPECT_EQ(ran[2], 4);
}

TEST(BundledConvPoolInt8LayerTest, WindowRowsAdjacentPoolRowsApart) {
  std::mt19937 random(2);
  // 1 x 1 kernel of weight 1, conv step (1, 2), pool (1, 2): output row py
  // is the larger of input rows 4 py and 4 py + 1.
  vin_BundledConvPoolInt8Layer layer =
      poolLayer({1, 1, 1, 1, ets_Int2DVec(1, 2), vin_ImageSize(1, 2), vin_ImageSize(1, 2)}, 0,
                {1}, random);
  // Equal input and output exponents with weight exponent 0 make the shift 0, so the output bytes
  // are the input maxima themselves.
  layer.rExpE = -7;
  layer.init();
  vin_Int8Image in(vin_ImageSize(1, 8), 0, -7);
  // Rows 2, 3, 6 and 7 hold larger decoys. Spacing the window rows by the conv step would read
  // rows 0 and 2 and give 40 instead of 9. The maximum sits in the second row of the first window
  // and in the first row of the second.
  const int rows[8] = {5, 9, 40, 40, 7, 3, 50, 50};
  for (int32 y = 0; y < 8; ++y) *in[y] = static_cast<signed char>(rows[y]);
  vin_Int8Image out(vin_ImageSize(1, 2), 0, 0);
  ebs_ObjectStack stack;
  layer.fwdMap(in, out, stack);
  EXPECT_EQ(*out[0], 9);
  EXPECT_EQ(*out[1], 7);
}

TEST(BundledConvPoolInt8LayerTest, StoredFormsAndRefusals) {
  std::mt19937 random(6);
  const vin_BundledConvPoolInt8Layer layer = poolLayer(
      {4, 8, 2, 2, ets_Int2DVec(4, 2), vin_ImageSize(2, 2), vin_ImageSize(3, 2)}, -7, {-3, 5},
      random);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledConvPoolInt8Layer back = roundTrip(layer, kind);
    // The mode is not part of the stored form, so this holds only if reading has prepared the
    // weights again.
    EXPECT_EQ(back.mode(), 2);
    EXPECT_EQ(back.convStepE, ets_Int2DVec(4, 2));
    EXPECT_EQ(std::vector<int16>(back.packedWeights().arrPtrE,
                                 back.packedWeights().arrPtrE + back.packedWeights().sizeE),
              std::vector<int16>(layer.packedWeights().arrPtrE,
                                 layer.packedWeights().arrPtrE + layer.packedWeights().sizeE));
  }
  // The searched text spans two lines and so fixes the padding, the indentation and the order of
  // these fields.
  EXPECT_NE(text(layer).find("\tconv step =        ( 4, 2 )\n\tpool size =        vin_ImageSize"),
            std::string::npos);
  vin_BundledConvPoolInt8Layer fewer(layer);
  // Changing the field directly is not checked; the refusal comes when the layer is copied, as the
  // copy constructor assigns.
  fewer.weightImageArrE.size(7, true);
  EXPECT_NE(errorText([&] { vin_BundledConvPoolInt8Layer x(fewer); })
                .find("7 weight images for r bundle 8"),
            std::string::npos);
  const vin_Int8Image in(vin_ImageSize(10, 5), 0, -7);
  // Exactly 3 steps of 8 channels by 2 rows, so the input alone is too small.
  vin_Int8Image out(vin_ImageSize(24, 2), 0, 0);
  ebs_ObjectStack stack;
  // Needs 4 (3 2 - 1) + 8 = 28 by 2 2 (2 - 1) + 1 + 2 = 7.
  const std::string error = errorText([&] { layer.fwdMap(in, out, stack); });
  EXPECT_NE(error.find("offset (0,0) and area (28,7) does not fit into image (10,5)"),
            std::string::npos)
      << error;
  // The region check fails before any scratch object is taken, which leaves the stack empty.
  EXPECT_EQ(stack.size(), 0);
}

}  // namespace
