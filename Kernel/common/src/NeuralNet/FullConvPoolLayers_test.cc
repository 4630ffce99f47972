// The float full and convolution-pooling layers against Eigen tensor
// contractions, convolutions and reductions; their geometry, gradients,
// statistics, conversions and stored forms.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <unsupported/Eigen/CXX11/Tensor>

#include "Kernel/common/src/NeuralNet/BundledConvPoolFwdLayer.h"
#include "Kernel/common/src/NeuralNet/BundledConvPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/FullInt8Layer.h"
#include "Kernel/common/src/NeuralNet/FullLayer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

typedef Eigen::Tensor<float, 2> Tensor2;
typedef Eigen::Tensor<float, 3> Tensor3;

// The values are given row by row. There must be at least wA * hA of them; the count is not
// checked.
vin_Image imageOf(int32 wA, int32 hA, const std::vector<float>& valuesA) {
  vin_Image image(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = valuesA[i];
  return image;
}

// Draws in storage order and moves the caller's generator on, so the order of calls fixes the
// values.
vin_Image randomImage(int32 wA, int32 hA, std::mt19937& randomA, float spreadA = 1) {
  std::uniform_real_distribution<float> value(-spreadA, spreadA);
  vin_Image image(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = value(randomA);
  return image;
}

float at(const vin_Image& imageA, int32 xA, int32 yA) {
  return imageA.arrPtrE[yA * imageA.widthE + xA];
}

// An image as a (x, y) tensor (column-major: x runs fastest, as in the
// image).
Tensor2 tensorOf(const vin_Image& imageA) {
  // Returning a Tensor2 copies the mapped values, so the result stays valid after the image is
  // gone.
  return Eigen::TensorMap<const Tensor2>(imageA.arrPtrE, imageA.widthE, imageA.heightE);
}

// Sets the fields without comparing them, so a test can also build a layer whose weights do not
// fit its areas and see where it is refused. Weight image k belongs to output k, counted row by
// row over the r area.
vin_FullLayer fullLayer(vin_ImageSize fAreaA, vin_ImageSize rAreaA,
                        const std::vector<vin_Image>& weightsA) {
  vin_init();
  vin_FullLayer layer;
  layer.fAreaE = fAreaA;
  layer.rAreaE = rAreaA;
  layer.weightImageArrE.size(static_cast<int32>(weightsA.size()), false);
  for (size_t k = 0; k < weightsA.size(); ++k) layer.weightImageArrE[k] = weightsA[k];
  return layer;
}

TEST(FloatFullLayerTest, AgreesWithTensorContraction) {
  // r area (2, 1), f area (3, 1), weights (1, 0, 0), (0, 0, 1): the first
  // and third input values.
  const vin_FullLayer pick =
      fullLayer(vin_ImageSize(3, 1), vin_ImageSize(2, 1),
                {imageOf(3, 1, {1, 0, 0}), imageOf(3, 1, {0, 0, 1})});
  // The second row is 9, 4, 5, 6, 9, so the 3 x 1 window at (1, 1) holds 4, 5, 6. The nines around
  // it would show up in the results if the window were misplaced.
  const vin_Image in = imageOf(5, 2, {9, 9, 9, 9, 9, 9, 4, 5, 6, 9});
  vin_Image out(3, 2, -1.0f);
  pick.fwdMap(vin_Offset(1, 1), vin_Offset(1, 0), in, out);
  EXPECT_EQ(out.arrPtrE[1], 4);
  EXPECT_EQ(out.arrPtrE[2], 6);
  // Index 0 lies just left of the output window and index 3 starts the next row; both must keep
  // the fill value.
  EXPECT_EQ(out.arrPtrE[0], -1);
  EXPECT_EQ(out.arrPtrE[3], -1);

  std::mt19937 random(9);
  // Pairs of f area and r area. The weight images hold 21, 5 and 38 values, none a multiple of
  // four, so a loop working in fours would have a remainder to handle.
  const vin_ImageSize sizes[][2] = {{vin_ImageSize(7, 3), vin_ImageSize(3, 2)},
                                    {vin_ImageSize(1, 5), vin_ImageSize(1, 2)},
                                    {vin_ImageSize(19, 2), vin_ImageSize(4, 1)}};
  for (const auto& s : sizes) {
    const vin_ImageSize f = s[0], r = s[1];
    std::vector<vin_Image> weights;
    Tensor3 w(f.wE, f.hE, r.wE * r.hE);
    for (int32 k = 0; k < r.wE * r.hE; ++k) {
      weights.push_back(randomImage(f.wE, f.hE, random));
      // The third index selects the weight image, so one contraction yields all the outputs.
      w.chip(k, 2) = tensorOf(weights.back());
    }
    const vin_FullLayer layer = fullLayer(f, r, weights);
    // With the offset (2, 1) the input window has foreign values on all four sides: two columns
    // left, one right, one row above and one below.
    const vin_Image image = randomImage(f.wE + 3, f.hE + 2, random, 2);
    // With the offset (1, 2) the output window ends exactly at the right and bottom edges, the
    // last place that must still be accepted.
    vin_Image result(r.wE + 1, r.hE + 2, 0.0f);
    const vin_Offset fOff(2, 1), rOff(1, 2);
    layer.fwdMap(fOff, rOff, image, result);
    const Eigen::array<Eigen::Index, 2> offsets = {fOff.xE, fOff.yE}, extents = {f.wE, f.hE};
    const Tensor2 window = tensorOf(image).slice(offsets, extents);
    // Pairs x with x and y with y, which leaves the weight image's index as the only dimension.
    const Eigen::array<Eigen::IndexPair<int>, 2> dims = {Eigen::IndexPair<int>(0, 0),
                                                         Eigen::IndexPair<int>(1, 1)};
    const Eigen::Tensor<float, 1> want = window.contract(w, dims);
    for (int32 k = 0; k < r.wE * r.hE; ++k) {
      // Output k goes to column k % r.wE and row k / r.wE: for an r area of (3, 2), k = 4 lands at
      // (1, 1).
      EXPECT_NEAR(at(result, rOff.xE + k % r.wE, rOff.yE + k / r.wE), want(k), 1e-4) << k;
    }
  }
}

TEST(FloatFullLayerTest, GradientsStatisticsAndChecks) {
  vin_FullLayer layer = fullLayer(vin_ImageSize(2, 1), vin_ImageSize(1, 2),
                                  {imageOf(2, 1, {1, -1}), imageOf(2, 1, {0.5f, 0.25f})});
  layer.gradImageArrE.size(1, false);
  // Lower than any weight, so counting gradients would turn the minimum into -5.
  layer.gradImageArrE[0] = imageOf(1, 1, {-5});
  // minWeight ignores the gradients.
  EXPECT_EQ(layer.minWeight(), -1);
  EXPECT_EQ(layer.maxWeight(), 1);
  EXPECT_FALSE(layer.hasNan());
  // r area (1, 2): one column, rows rOff.y and rOff.y + 1.
  const vin_Image in = imageOf(2, 1, {2, 4});
  vin_Image out(2, 3, 0.0f);
  layer.fwdMap(vin_Offset(0, 0), vin_Offset(1, 1), in, out);
  // The sums are 1 * 2 - 1 * 4 = -2 and 0.5 * 2 + 0.25 * 4 = 2.
  EXPECT_EQ(at(out, 1, 1), -2);
  EXPECT_EQ(at(out, 1, 2), 2);
  EXPECT_EQ(at(out, 0, 1), 0);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_FullLayer back = roundTrip(layer, kind);
    ASSERT_EQ(back.gradImageArrE.sizeE, 1);
    EXPECT_EQ(back.gradImageArrE[0].arrPtrE[0], -5);
    EXPECT_TRUE(back.weightImageArrE[1].samePixels(layer.weightImageArrE[1]));
    EXPECT_EQ(back.rAreaE.hE, 2);
    // Not set by this test, so this is the value a new layer starts with, carried through storage.
    EXPECT_EQ(back.rExpE, -6);
  }
  // free() drops only the gradients.
  layer.free();
  EXPECT_EQ(layer.gradImageArrE.sizeE, 0);
  vin_Image again(2, 3, 0.0f);
  // Run with the offsets of the first run, so that the whole image can be compared with out.
  layer.fwdMap(vin_Offset(0, 0), vin_Offset(1, 1), in, again);
  EXPECT_TRUE(again.samePixels(out));

  // Conversion: exponent per weight image, no gradients.
  layer.rExpE = -4;
  ebs_ObjectRef ref = layer.convertToInt8();
  const auto& twin = dynamic_cast<const vin_FullInt8Layer&>(*ref.get());
  EXPECT_EQ(twin.rExpE, -4);
  EXPECT_EQ(twin.fAreaE.wE, 2);
  EXPECT_EQ(twin.rAreaE.hE, 2);
  ASSERT_EQ(twin.weightImageArrE.sizeE, 2);
  // The exponent is the finest at which the largest weight still fits. For 1 that is -6, as 64; at
  // -7 it would be 128, over the limit of 127. For 0.5 it is -7, again as 64.
  EXPECT_EQ(twin.weightImageArrE[0].expE, -6);
  EXPECT_EQ(twin.weightImageArrE[1].expE, -7);
  // A layer without weights converts too, into one with no weight images.
  ebs_ObjectRef none = vin_FullLayer().convertToInt8();
  EXPECT_EQ(dynamic_cast<const vin_FullInt8Layer&>(*none.get()).weightImageArrE.sizeE, 0);

  EXPECT_NE(text(layer).find("\n\tgrad image arr =   vin_ImageArr 1.00\n"), std::string::npos);
  // Mend: weights checked at reading, assignment and before running; both
  // windows checked before anything is written.
  EXPECT_NE(errorText([] {
              readText<vin_FullLayer>(
                  "vin_FullLayer 1.00 { r area = vin_ImageSize 1.00 { w = 2 h = 1 } }");
            }).find("0 weight images for r area (2,1)"),
            std::string::npos);
  vin_FullLayer wrong = fullLayer(vin_ImageSize(3, 1), vin_ImageSize(1, 1), {});
  // The count is right for a single output, but the image is 2 wide for an f area 3 wide, so only
  // a check of the sizes can refuse it.
  wrong.weightImageArrE.size(1, false);
  wrong.weightImageArrE[0] = imageOf(2, 1, {1, 1});
  vin_FullLayer target;
  EXPECT_EQ(errorText([&] { target = wrong; }),
            "ert_Error vin_FullLayer& vin_FullLayer::operator=( const vin_FullLayer& layerA "
            "):\nweight image 0 is (2,1), f area (3,1)");
  vin_Image big(3, 3, 1.0f);
  EXPECT_NE(errorText([&] { wrong.fwdMap(big, again); }).find("weight image 0 is (2,1)"),
            std::string::npos);
  // The window would end at column 1 + 2 = 3 of an image 2 wide.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(1, 0), vin_Offset(0, 0), in, again); })
                .find("void vin_FullLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
                      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const:\noffset (1,0) "
                      "and area (2,1) does not fit into image (2,1)"),
            std::string::npos);
  // Here the input fits, but the output rows would end at 2 + 2 = 4 in an image of 3 rows.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(0, 0), vin_Offset(0, 2), in, again); })
                .find("offset (0,2) and area (1,2) does not fit into image (2,3)"),
            std::string::npos);
  // None of the three refused runs may have written to again.
  EXPECT_TRUE(again.samePixels(out));
  // The cast selects the assignment from the general base class, which has to find out the
  // object's class at run time.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(vin_Image()); }),
            "ert_Error ebs_Object& vin_FullLayer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_Image&' into 'vin_FullLayer&'");
}

// A convolution-pooling layer with weights from makeA(r, j) for value j of
// weight image r.
template <class F>
vin_BundledConvPoolFwdLayer convPool(int32 fBundleA, int32 rBundleA, vin_ImageSize kernelA,
                                     ets_Int2DVec convStepA, vin_ImageSize poolA,
                                     vin_ImageSize stepsA, F makeA) {
  vin_init();
  vin_BundledConvPoolFwdLayer layer;
  layer.fBundleE = fBundleA;
  layer.rBundleE = rBundleA;
  layer.kernelSizeE = kernelA;
  layer.convStepE = convStepA;
  layer.poolSizeE = poolA;
  layer.poolStepsE = stepsA;
  // Along x every node is one conv step from the next, so the last starts at (steps * pool - 1) *
  // step. Along y the step only spaces the pools, while the rows inside a pool are consecutive.
  // With f bundle 2, kernel (3, 3), conv step (2, 1), pool (2, 2) and steps (3, 2) this gives 5 *
  // 2 + 6 = 16 by 2 + 1 + 3 = 6.
  layer.fAreaE = vin_ImageSize(
      (stepsA.wE * poolA.wE - 1) * convStepA.xE + fBundleA * kernelA.wE,
      (stepsA.hE - 1) * poolA.hE * convStepA.yE + poolA.hE - 1 + kernelA.hE);
  // The rBundleA channels of one pool lie side by side along x.
  layer.rAreaE = vin_ImageSize(stepsA.wE * rBundleA, stepsA.hE);
  layer.weightImageArrE.size(rBundleA, false);
  for (int32 r = 0; r < rBundleA; ++r) {
    vin_Image& w = layer.weightImageArrE[r];
    w.size(fBundleA * kernelA.wE, kernelA.hE);
    for (int32 j = 0; j < w.sizeE; ++j) w.arrPtrE[j] = makeA(r, j);
  }
  return layer;
}

// value (x, y) = 100 y + x
vin_Image ramp(int32 wA, int32 hA) {
  // A value names its own place as long as the image is at most 100 wide: 304 is column 4 of row
  // 3.
  vin_Image image(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) image.arrPtrE[y * wA + x] = float(100 * y + x);
  }
  return image;
}

TEST(FloatConvPoolLayerTest, AgreesWithTensorConvolutionAndMaxima) {
  std::mt19937 random(21);
  struct Case {
    int32 f, r;
    vin_ImageSize kernel;
    int32 stepX;
    vin_ImageSize pool, steps;
  };
  // In the first three cases the x step equals the f bundle, so nodes lie on whole columns. In the
  // last, nodes are 3 values apart with a bundle of 2, so every second node starts inside a
  // column.
  const Case cases[] = {
      {2, 4, vin_ImageSize(3, 3), 2, vin_ImageSize(2, 2), vin_ImageSize(3, 2)},
      {1, 3, vin_ImageSize(2, 3), 1, vin_ImageSize(3, 2), vin_ImageSize(2, 3)},
      {3, 2, vin_ImageSize(1, 2), 3, vin_ImageSize(2, 3), vin_ImageSize(2, 2)},
      {2, 5, vin_ImageSize(2, 2), 3, vin_ImageSize(1, 1), vin_ImageSize(4, 2)},  // x step 3
  };
  for (const Case& c : cases) {
    const vin_BundledConvPoolFwdLayer layer =
        convPool(c.f, c.r, c.kernel, ets_Int2DVec(c.stepX, 1), c.pool, c.steps,
                 [&](int32, int32) { return std::uniform_real_distribution<float>(-1, 1)(random); });
    // With the offset (2, 1) the area read ends one column before the right edge and exactly at
    // the bottom edge.
    const vin_Image in = randomImage(layer.fAreaE.wE + 3, layer.fAreaE.hE + 1, random);
    // The offset skips one bundle of columns and one row, so the output window touches the right
    // and bottom edges. The 7 marks values not written.
    vin_Image out(layer.rAreaE.wE + c.r, layer.rAreaE.hE + 1, 7.0f);
    const vin_Offset fOff(2, 1), rOff(c.r, 1);
    layer.fwdMap(fOff, rOff, in, out);
    const Eigen::array<Eigen::Index, 2> offsets = {fOff.xE, fOff.yE},
                                        extents = {layer.fAreaE.wE, layer.fAreaE.hE};
    const Tensor2 window = tensorOf(in).slice(offsets, extents);
    for (int32 r = 0; r < c.r; ++r) {
      // Every node's value: the correlation with weight image r (valid
      // positions), then every conv step x-th column (conv step y 1).
      const Eigen::array<Eigen::Index, 2> both = {0, 1};
      // Without the stride there is a node at every value of x. In the first case the 16 - 6 + 1 =
      // 11 positions thin out to 6, which are 3 pools of 2.
      const Eigen::array<Eigen::Index, 2> strides = {c.stepX, 1};
      const Tensor2 nodes =
          window.convolve(tensorOf(layer.weightImageArrE[r]), both).stride(strides);
      for (int32 j = 0; j < c.steps.hE; ++j) {
        for (int32 i = 0; i < c.steps.wE; ++i) {
          const Eigen::array<Eigen::Index, 2> from = {i * c.pool.wE, j * c.pool.hE};
          // Pools do not overlap, so pool (i, j) covers the nodes from i and j times the pool size
          // on.
          const Eigen::array<Eigen::Index, 2> size = {c.pool.wE, c.pool.hE};
          // A maximum over all dimensions gives a tensor of rank 0, read with want().
          const Eigen::Tensor<float, 0> want = nodes.slice(from, size).maximum();
          EXPECT_NEAR(at(out, rOff.xE + i * c.r + r, rOff.yE + j), want(), 1e-5)
              << c.f << " " << r << " " << i << "," << j;
        }
      }
    }
    int32 untouched = 0;
    for (int32 i = 0; i < out.sizeE; ++i) untouched += out.arrPtrE[i] == 7.0f;
    // Values outside the r area must all still be 7, so the layer has written its own window and
    // nothing more.
    EXPECT_EQ(untouched, out.sizeE - layer.rAreaE.wE * layer.rAreaE.hE);
  }
}

TEST(FloatConvPoolLayerTest, Geometry) {
  const vin_Image in = ramp(12, 10);
  // f bundle 1, kernel (1, 1) of weight 1, pool (2, 2), steps (2, 1): the
  // maxima of the 2 x 2 blocks at fOff and fOff + (2, 0).
  const vin_BundledConvPoolFwdLayer blocks =
      convPool(1, 1, vin_ImageSize(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(2, 2),
               vin_ImageSize(2, 1), [](int32, int32) { return 1.0f; });
  vin_Image two(2, 1, 0.0f);
  // The first block covers columns 3 and 4 of rows 2 and 3, with its maximum 304 at the lower
  // right; the second lies two columns further.
  blocks.fwdMap(vin_Offset(3, 2), vin_Offset(0, 0), in, two);
  EXPECT_EQ(two.arrPtrE[0], 304);
  EXPECT_EQ(two.arrPtrE[1], 306);
  // Conv step (1, 2), pool (1, 2): pool row 1 starts 4 rows down and each
  // window reads two consecutive rows (a weight -1 shows the window's top).
  const vin_BundledConvPoolFwdLayer rows =
      convPool(1, 1, vin_ImageSize(1, 1), ets_Int2DVec(1, 2), vin_ImageSize(1, 2),
               vin_ImageSize(1, 2), [](int32, int32) { return -1.0f; });
  vin_Image column(1, 2, 0.0f);
  // The first pool reads rows 1 and 2, and -101 is greater than -201. The second starts at row 1 +
  // 4 = 5, where -501 is greater than -601. Rows spaced by the conv step inside a pool would give
  // the same maxima, as the top row wins.
  rows.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, column);
  EXPECT_EQ(column.arrPtrE[0], -101);
  EXPECT_EQ(column.arrPtrE[1], -501);
  // Conv step x 3 with f bundle 2: nodes 3 values apart (one-hot weights
  // show each node's first value).
  const vin_BundledConvPoolFwdLayer spread =
      convPool(2, 1, vin_ImageSize(1, 1), ets_Int2DVec(3, 1), vin_ImageSize(2, 1),
               vin_ImageSize(2, 1), [](int32, int32 j) { return j == 0 ? -1.0f : 0.0f; });
  // The maximum of 0 and -3 is 0, and that of -6 and -9 is -6, so each result shows the leftmost
  // node of its pool.
  spread.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), in, two);
  EXPECT_EQ(two.arrPtrE[0], 0);   // nodes at x 0 and 3
  EXPECT_EQ(two.arrPtrE[1], -6);  // nodes at x 6 and 9
  // A channel whose values are all -5 writes -5; an empty pool the lowest
  // float.
  const vin_BundledConvPoolFwdLayer flat =
      convPool(1, 2, vin_ImageSize(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(2, 2),
               vin_ImageSize(1, 1), [](int32 r, int32) { return r == 0 ? 0.0f : 1.0f; });
  // With weight 0 the first channel gives 0, with weight 1 the second gives -5. Maxima that
  // started from 0 would lose the -5.
  vin_Image fives(2, 2, -5.0f);
  flat.fwdMap(fives, two);
  EXPECT_EQ(two.arrPtrE[0], 0);
  EXPECT_EQ(two.arrPtrE[1], -5);
  vin_BundledConvPoolFwdLayer empty = flat;
  // A pool of width 0 has no nodes, so nothing is read and even an empty input image is accepted.
  // The results are then the value the maxima start from.
  empty.poolSizeE = vin_ImageSize(0, 2);
  vin_Image nothing;
  empty.fwdMap(nothing, two);
  EXPECT_EQ(two.arrPtrE[0], -3.4028235e38f);
  EXPECT_EQ(two.arrPtrE[1], -3.4028235e38f);

  // Mend: the read region and the output window are checked first.
  vin_Image kept(2, 1, 1.0f);
  // Two pools of 2 x 2 nodes read an area of 4 x 2, which from column 9 would end at 13 in an
  // image 12 wide.
  EXPECT_NE(errorText([&] { blocks.fwdMap(vin_Offset(9, 0), vin_Offset(0, 0), in, kept); })
                .find("void vin_BundledConvPoolFwdLayer::fwdMap( const vin_Offset& fOffA, "
                      "const vin_Offset& rOffA, const vin_Image& fImgA, vin_Image& rImgA ) "
                      "const:\noffset (9,0) and area (4,2) does not fit into image (12,10)"),
            std::string::npos);
  EXPECT_NE(errorText([&] { blocks.fwdMap(vin_Offset(0, 0), vin_Offset(1, 0), in, kept); })
                .find("offset (1,0) and area (2,1) does not fit into image (2,1)"),
            std::string::npos);
  vin_BundledConvPoolFwdLayer short1 = blocks;
  short1.rBundleE = 2;  // one weight image only
  EXPECT_NE(errorText([&] { short1.fwdMap(in, kept); }).find("1 weight images for r bundle 2"),
            std::string::npos);
  // Still the fill value after three refused runs, so the checks come before the first write.
  EXPECT_EQ(kept.arrPtrE[0], 1.0f);
  vin_BundledConvPoolFwdLayer target;
  EXPECT_NE(errorText([&] { target = short1; }).find("1 weight images for r bundle 2"),
            std::string::npos);
  // The refused assignment has left the target as it was.
  EXPECT_EQ(target.rBundleE, 0);

  // Pool sizes and conv steps near the int32 limit: the region they read
  // lies far beyond the input (its products must not wrap into a small
  // window that fits).
  const int32 big = 0x7fffffff;
  // The copied f area of 4 x 2 would fit the input, so a refusal has to come from the conv step,
  // pool size and pool steps.
  vin_BundledConvPoolFwdLayer far = blocks;
  far.convStepE = ets_Int2DVec(big, 1);
  // The width read is about 3 * 2^62 values, more than even a signed 64-bit integer holds, so
  // widening the products to int64 is not enough. The height below comes to about as much through
  // its three steps between pools.
  far.poolSizeE = vin_ImageSize(big, 1);
  far.poolStepsE = vin_ImageSize(3, 1);
  // As large as the r area these pool steps give, so the output window fits and only the input can
  // be at fault.
  vin_Image three(3, 1, 1.0f);
  EXPECT_NE(errorText([&] { far.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), in, three); })
                .find("does not fit into image (12,10)"),
            std::string::npos);
  far.convStepE = ets_Int2DVec(1, big);
  far.poolSizeE = vin_ImageSize(1, big);
  far.poolStepsE = vin_ImageSize(1, 4);
  vin_Image four(1, 4, 1.0f);
  EXPECT_NE(errorText([&] { far.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), in, four); })
                .find("does not fit into image (12,10)"),
            std::string::npos);
  EXPECT_EQ(three.arrPtrE[0], 1.0f);
  EXPECT_EQ(four.arrPtrE[0], 1.0f);
}

TEST(FloatConvPoolLayerTest, ConversionAndStoredForms) {
  // Each weight image has 2 channels * 2 columns = 4 values: -1 and three times 0.5 in the first,
  // 0.25 throughout in the second. The sizes differ between x and y, so swapped fields would show.
  vin_BundledConvPoolFwdLayer layer =
      convPool(2, 2, vin_ImageSize(2, 1), ets_Int2DVec(2, 1), vin_ImageSize(2, 3),
               vin_ImageSize(3, 2), [](int32 r, int32 j) { return r == 0 ? (j == 0 ? -1.0f : 0.5f) : 0.25f; });
  layer.rExpE = -5;
  EXPECT_EQ(layer.minWeight(), -1);
  EXPECT_EQ(layer.maxWeight(), 0.5f);
  EXPECT_FALSE(layer.hasNan());
  ebs_ObjectRef ref = layer.convertToInt8();
  const auto& twin = dynamic_cast<const vin_BundledConvPoolInt8Layer&>(*ref.get());
  EXPECT_EQ(twin.rExpE, -5);
  EXPECT_EQ(twin.fBundleE, 2);
  EXPECT_EQ(twin.rBundleE, 2);
  EXPECT_EQ(twin.convStepE, ets_Int2DVec(2, 1));
  EXPECT_EQ(twin.poolSizeE.wE, 2);
  EXPECT_EQ(twin.poolSizeE.hE, 3);
  EXPECT_EQ(twin.poolStepsE.wE, 3);
  EXPECT_EQ(twin.poolStepsE.hE, 2);
  EXPECT_EQ(twin.fAreaE.wE, layer.fAreaE.wE);
  EXPECT_EQ(twin.rAreaE.wE, 6);
  // The magnitude decides: -1 gets -6, although -128 at -7 would still fit a signed byte. For 0.25
  // it is -8, where it is stored as 64.
  EXPECT_EQ(twin.weightImageArrE[0].expE, -6);
  EXPECT_EQ(twin.weightImageArrE[1].expE, -8);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledConvPoolFwdLayer back = roundTrip(layer, kind);
    EXPECT_EQ(back.rExpE, -5);
    EXPECT_EQ(back.convStepE, ets_Int2DVec(2, 1));
    EXPECT_EQ(back.poolSizeE.hE, 3);
    EXPECT_EQ(back.poolStepsE.wE, 3);
    EXPECT_EQ(back.kernelSizeE.wE, 2);
    EXPECT_EQ(back.fAreaE.hE, layer.fAreaE.hE);
    ASSERT_EQ(back.weightImageArrE.sizeE, 2);
    EXPECT_TRUE(back.weightImageArrE[0].samePixels(layer.weightImageArrE[0]));
  }
  const std::string stored = text(layer);
  // Searching backwards from position 0 finds the text only at the very start, so this fixes the
  // heading and the order of the first keys.
  EXPECT_EQ(stored.rfind("vin_BundledConvPoolFwdLayer 1.00\n{\n\tf bundle =         2\n\tr "
                         "bundle =         2\n\tkernel size =      vin_ImageSize",
                         0),
            0u);
  EXPECT_NE(stored.find("\n\tconv step =        ( 2, 1 )\n\tpool size =        vin_ImageSize"),
            std::string::npos);
  // The result exponent is the last key before the closing brace.
  EXPECT_NE(stored.find("\n\tr exp =            -5\n}\n"), std::string::npos);
  EXPECT_NE(errorText([] {
              readText<vin_BundledConvPoolFwdLayer>(
                  "vin_BundledConvPoolFwdLayer 1.00 { r bundle = 1 }");
            }).find("0 weight images for r bundle 1"),
            std::string::npos);
  // No weights are needed while the r bundle is 0, so it is the negative size that is refused
  // here.
  EXPECT_NE(errorText([] {
              readText<vin_BundledConvPoolFwdLayer>(
                  "vin_BundledConvPoolFwdLayer 1.00 { pool size = vin_ImageSize 1.00 { w = -1 "
                  "h = 1 } }");
            }).find("negative pool size"),
            std::string::npos);
  EXPECT_NE(errorText([] {
              readText<vin_BundledConvPoolFwdLayer>(
                  "vin_BundledConvPoolFwdLayer 1.00 { conv step = ( 1, -1 ) }");
            }).find("negative"),
            std::string::npos);
  // Keys in any order, missing ones kept.
  vin_BundledConvPoolFwdLayer target(layer);
  kernel_testing::ByteInStream in(
      "vin_BundledConvPoolFwdLayer 1.00 { r exp = -3 pool steps = vin_ImageSize 1.00 { w = 1 "
      "h = 1 } }",
      esm_IO_ASCII);
  // The two weight images and the r bundle of 2 are kept together, so the check of the weights
  // still passes after this partial read.
  target.read(in);
  EXPECT_EQ(target.rExpE, -3);
  EXPECT_EQ(target.poolStepsE.wE, 1);
  EXPECT_EQ(target.poolSizeE.hE, 3);
}

}  // namespace
