// The float max-pool and norm layers: max pool against an Eigen tensor
// reduction, norm against its formula; windows, conversions, stored forms.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unsupported/Eigen/CXX11/Tensor>

#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledNormLayer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The lowest finite float, which the tests below expect from a pool window that holds no number at
// all.
const float kLowest = -3.4028235e38f;

// Builds a layer whose f area just covers the pool windows. Widths count floats, so they carry the
// factor fBundleA, while heights do not: bundle 2, pool (2, 2), step (2, 2) and steps (3, 2) give
// an f area of ((3 - 1) * 2 + 2) * 2 = 12 by (2 - 1) * 2 + 2 = 4, and an r area of 6 by 2.
vin_BundledMaxPoolLayer maxPool(int32 fBundleA, vin_ImageSize poolA, ets_Int2DVec stepA,
                                vin_ImageSize stepsA) {
  vin_init();
  vin_BundledMaxPoolLayer layer;
  layer.fBundleE = fBundleA;
  layer.poolAreaE = poolA;
  layer.stepE = stepA;
  layer.stepsE = stepsA;
  layer.fAreaE = vin_ImageSize(((stepsA.wE - 1) * stepA.xE + poolA.wE) * fBundleA,
                               (stepsA.hE - 1) * stepA.yE + poolA.hE);
  layer.rAreaE = vin_ImageSize(stepsA.wE * fBundleA, stepsA.hE);
  return layer;
}

// Draws from the caller's generator, so successive images differ. The values stay within -4 to 4,
// which lets the tests use larger fill values as marks for cells that were not written.
vin_Image randomImage(int32 wA, int32 hA, std::mt19937& randomA) {
  std::uniform_real_distribution<float> value(-4, 4);
  vin_Image image(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = value(randomA);
  return image;
}

// Rows follow one another without padding. There is no range check: an xA past the width lands in
// the next row.
float at(const vin_Image& imageA, int32 xA, int32 yA) {
  return imageA.arrPtrE[yA * imageA.widthE + xA];
}

TEST(FloatMaxPoolLayerTest, AgreesWithTensorMaxima) {
  std::mt19937 random(3);
  struct Case {
    int32 f;
    vin_ImageSize pool;
    ets_Int2DVec step;
    vin_ImageSize steps;
  };
  // In the gaps case a pool 1 position wide moves by 3, so two positions between neighbouring
  // windows belong to no pool.
  const Case cases[] = {
      {2, vin_ImageSize(2, 2), ets_Int2DVec(2, 2), vin_ImageSize(3, 2)},
      {1, vin_ImageSize(3, 3), ets_Int2DVec(2, 2), vin_ImageSize(2, 3)},  // overlapping
      {3, vin_ImageSize(2, 2), ets_Int2DVec(1, 1), vin_ImageSize(4, 3)},  // step 1
      {4, vin_ImageSize(1, 2), ets_Int2DVec(3, 3), vin_ImageSize(2, 2)},  // gaps
      {2, vin_ImageSize(3, 1), ets_Int2DVec(2, 1), vin_ImageSize(1, 4)},
  };
  for (const Case& c : cases) {
    const vin_BundledMaxPoolLayer layer = maxPool(c.f, c.pool, c.step, c.steps);
    // The f offset is one whole bundle. The tensor below is indexed by map position, so an x
    // offset that is not a multiple of c.f could not be expressed in it.
    const vin_Offset fOff(c.f, 1), rOff(c.f, 2);
    const vin_Image in = randomImage(layer.fAreaE.wE + 2 * c.f, layer.fAreaE.hE + 2, random);
    // 11 lies outside the input range, so no maximum can equal it and a cell still at 11 counts as
    // unwritten.
    vin_Image out(layer.rAreaE.wE + 2 * c.f, layer.rAreaE.hE + 3, 11.0f);
    layer.fwdMap(fOff, rOff, in, out);
    // The input as (channel, map position, row): the bundle layout itself.
    Eigen::TensorMap<const Eigen::Tensor<float, 3>> tensor(in.arrPtrE, c.f, in.widthE / c.f,
                                                            in.heightE);
    for (int32 j = 0; j < c.steps.hE; ++j) {
      for (int32 i = 0; i < c.steps.wE; ++i) {
        // Eigen tensors are column-major by default, so the channel runs fastest. The x offset is
        // counted in map positions: in the first case window i = 1 starts at position 2 / 2 + 1 *
        // 2 = 3.
        const Eigen::array<Eigen::Index, 3> offsets = {0, fOff.xE / c.f + i * c.step.xE,
                                                       fOff.yE + j * c.step.yE};
        const Eigen::array<Eigen::Index, 3> extents = {c.f, c.pool.wE, c.pool.hE};
        // Reducing over position and row leaves one maximum per channel.
        const Eigen::array<Eigen::Index, 2> dims = {1, 2};
        const Eigen::Tensor<float, 1> want =
            tensor.slice(offsets, extents).maximum(dims);
        for (int32 ch = 0; ch < c.f; ++ch) {
          EXPECT_EQ(at(out, rOff.xE + i * c.f + ch, rOff.yE + j), want(ch))
              << c.f << " " << i << "," << j << " " << ch;
        }
      }
    }
    // Nothing else written.
    int32 untouched = 0;
    // In the first case the output is 10 by 5 and the r area 6 by 2, so 50 - 12 = 38 cells must
    // keep their mark.
    for (int32 i = 0; i < out.sizeE; ++i) untouched += out.arrPtrE[i] == 11.0f;
    EXPECT_EQ(untouched, out.sizeE - layer.rAreaE.wE * layer.rAreaE.hE);
  }
}

TEST(FloatMaxPoolLayerTest, ChannelsNanAndWindows) {
  // f bundle 2, pool (2, 2), step (2, 2): value 0 is the maximum of in(0, 0),
  // in(2, 0), in(0, 1), in(2, 1), value 1 that of the odd ones.
  const vin_BundledMaxPoolLayer layer =
      maxPool(2, vin_ImageSize(2, 2), ets_Int2DVec(2, 2), vin_ImageSize(1, 1));
  vin_Image in(4, 2);
  // The even places hold 1, 7, 3, -1 with maximum 7, the odd ones 50, 2, 4, 60 with maximum 60.
  // Mixing the channels would give 60 twice.
  const float values[] = {1, 50, 7, 2, 3, 4, -1, 60};
  for (int32 i = 0; i < 8; ++i) in.arrPtrE[i] = values[i];
  vin_Image out(2, 1, 0.0f);
  layer.fwdMap(in, out);
  EXPECT_EQ(out.arrPtrE[0], 7);
  EXPECT_EQ(out.arrPtrE[1], 60);
  // NaN is skipped; a NaN-only window writes the lowest finite float.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Channel 0 becomes NaN throughout, while channel 1 loses only its 2 and still has 50, 4 and 60.
  for (int32 i = 0; i < 8; i += 2) in.arrPtrE[i] = nan;
  in.arrPtrE[3] = nan;
  layer.fwdMap(in, out);
  EXPECT_EQ(out.arrPtrE[0], kLowest);
  EXPECT_EQ(out.arrPtrE[1], 60);
  // An empty pool writes the lowest float too and reads nothing.
  const vin_BundledMaxPoolLayer empty =
      maxPool(2, vin_ImageSize(0, 2), ets_Int2DVec(1, 1), vin_ImageSize(2, 1));
  // The f area is ((2 - 1) * 1 + 0) * 2 = 2 by 2, yet the 0 by 0 input has to be accepted, because
  // a pool of width 0 has no cell to read.
  vin_Image none(0, 0), four(4, 1, 0.0f);
  empty.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), none, four);
  EXPECT_EQ(four.arrPtrE[3], kLowest);

  // Mend: windows checked before anything is written.
  vin_Image wide(6, 1, 5.0f);
  // Offset 1 plus width 4 is 5, one more than the input's 4 columns.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(1, 0), vin_Offset(0, 0), in, wide); })
                .find("void vin_BundledMaxPoolLayer::fwdMap( const vin_Offset& fOffA, const "
                      "vin_Offset& rOffA, const vin_Image& fImgA, vin_Image& rImgA ) "
                      "const:\noffset (1,0) and area (4,2) does not fit into image (4,2)"),
            std::string::npos);
  // Here the input window fits and only the output window fails, with 5 + 2 = 7 against 6 columns.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(0, 0), vin_Offset(5, 0), in, wide); })
                .find("offset (5,0) and area (2,1) does not fit into image (6,1)"),
            std::string::npos);
  vin_BundledMaxPoolLayer backwards = maxPool(1, vin_ImageSize(1, 1), ets_Int2DVec(1, 1),
                                              vin_ImageSize(2, 1));
  // Set after maxPool has worked out the areas, so these stay positive. From offset 3 the two
  // windows would read positions 3 and 0, both inside the image, so the step itself has to be
  // refused.
  backwards.stepE = ets_Int2DVec(-3, 1);
  EXPECT_NE(errorText([&] { backwards.fwdMap(vin_Offset(3, 0), vin_Offset(0, 0), in, wide); })
                .find("negative step (-3,1)"),
            std::string::npos);
  // Two of the three refused calls were aimed at this cell, so its old value shows that they
  // failed before writing.
  EXPECT_EQ(wide.arrPtrE[0], 5.0f);

  EXPECT_EQ(layer.minWeight(), 0);
  EXPECT_EQ(layer.maxWeight(), 0);
  EXPECT_FALSE(layer.hasNan());
}

TEST(FloatNormLayerTest, Formula) {
  vin_init();
  vin_BundledNormLayer layer;
  layer.rAreaE = vin_ImageSize(2, 1);
  layer.fBundleE = 2;
  layer.xBundlesE = 1;
  vin_Image in(2, 1), out(2, 1, 0.0f);
  in.arrPtrE[0] = 3;
  in.arrPtrE[1] = 4;
  layer.fwdMap(in, out);
  // groundE has not been set yet, so 25.01 = 9 + 16 + 0.01 also pins its default of 0.01, added
  // under the root.
  EXPECT_FLOAT_EQ(out.arrPtrE[0], 3 / std::sqrt(25.01f));
  EXPECT_FLOAT_EQ(out.arrPtrE[1], 4 / std::sqrt(25.01f));
  // Kept as designed: ground 0 turns a zero bundle into NaN.
  layer.groundE = 0;
  in.arrPtrE[0] = in.arrPtrE[1] = 0;
  layer.fwdMap(in, out);
  EXPECT_TRUE(std::isnan(out.arrPtrE[0]));
  EXPECT_TRUE(std::isnan(out.arrPtrE[1]));
  layer.groundE = 0.01f;
  layer.fwdMap(in, out);
  EXPECT_EQ(out.arrPtrE[0], 0);

  // Several bundles and rows at offsets, against the formula in double;
  // the r area width is not used.
  std::mt19937 random(5);
  layer.fBundleE = 3;
  layer.xBundlesE = 4;
  layer.groundE = 0.5f;
  // Only the height 3 counts here. The row width comes from the bundles, 3 * 4 = 12, so the width
  // of 1 must have no effect.
  layer.rAreaE = vin_ImageSize(1, 3);
  const vin_Image wide = randomImage(15, 4, random);
  // The 12 by 3 window at (1, 2) ends at column 13 and row 5, which leaves a margin column on each
  // side and two rows above.
  vin_Image result(14, 5, 9.0f);
  layer.fwdMap(vin_Offset(2, 1), vin_Offset(1, 2), wide, result);
  for (int32 k = 0; k < 3; ++k) {
    for (int32 b = 0; b < 4; ++b) {
      // Starts at the ground value and adds the squares of one bundle only, as each bundle is
      // normalised by itself.
      double s = 0.5;
      for (int32 c = 0; c < 3; ++c) s += std::pow(double(at(wide, 2 + 3 * b + c, 1 + k)), 2);
      for (int32 c = 0; c < 3; ++c) {
        EXPECT_NEAR(at(result, 1 + 3 * b + c, 2 + k), at(wide, 2 + 3 * b + c, 1 + k) / std::sqrt(s),
                    1e-6);
      }
    }
    // Columns 0 and 13 and the row above the window must keep the fill value 9, which no
    // normalised value can reach, since those stay within -1 to 1.
    EXPECT_EQ(at(result, 0, 2 + k), 9.0f);
    EXPECT_EQ(at(result, 13, 2 + k), 9.0f);
  }
  EXPECT_EQ(at(result, 1, 1), 9.0f);
  // Mend: both windows checked first.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(4, 1), vin_Offset(0, 0), wide, result); })
                .find("void vin_BundledNormLayer::fwdMap( const vin_Offset& fOffA, const "
                      "vin_Offset& rOffA, const vin_Image& fImgA, vin_Image& rImgA ) "
                      "const:\noffset (4,1) and area (12,3) does not fit into image (15,4)"),
            std::string::npos);
  // Rows 3 + 3 = 6 exceed the height 5. The reported width is again 12, not the r area's 1.
  EXPECT_NE(errorText([&] { layer.fwdMap(vin_Offset(0, 0), vin_Offset(0, 3), wide, result); })
                .find("offset (0,3) and area (12,3) does not fit into image (14,5)"),
            std::string::npos);
  EXPECT_EQ(layer.minWeight(), 0);
  EXPECT_EQ(layer.maxWeight(), 0);
  EXPECT_FALSE(layer.hasNan());
}

TEST(FloatPoolNormLayerTest, ConversionAndStoredForms) {
  const vin_BundledMaxPoolLayer pool =
      maxPool(2, vin_ImageSize(3, 2), ets_Int2DVec(2, 1), vin_ImageSize(4, 3));
  // ref must stay alive as long as poolTwin is used, since that is a reference into the object it
  // holds. The cast throws if the conversion yields another class.
  ebs_ObjectRef ref = pool.convertToInt8();
  const auto& poolTwin = dynamic_cast<const vin_BundledMaxPoolInt8Layer&>(*ref.get());
  EXPECT_EQ(poolTwin.fBundleE, 2);
  EXPECT_EQ(poolTwin.fAreaE.wE, pool.fAreaE.wE);
  EXPECT_EQ(poolTwin.fAreaE.hE, pool.fAreaE.hE);
  EXPECT_EQ(poolTwin.poolAreaE.wE, 3);
  EXPECT_EQ(poolTwin.stepE, ets_Int2DVec(2, 1));
  // 4 steps of bundle 2 make 8 floats, the same width as in the float layer.
  EXPECT_EQ(poolTwin.rAreaE.wE, 8);
  EXPECT_EQ(poolTwin.stepsE.hE, 3);

  vin_BundledNormLayer norm;
  norm.rAreaE = vin_ImageSize(6, 2);
  norm.fBundleE = 3;
  norm.groundE = 0.25f;
  norm.xBundlesE = 2;
  ebs_ObjectRef normRef = norm.convertToInt8();
  const auto& normTwin = dynamic_cast<const vin_BundledNormInt8Layer&>(*normRef.get());
  EXPECT_EQ(normTwin.rAreaE.wE, 6);
  EXPECT_EQ(normTwin.fBundleE, 3);
  EXPECT_EQ(normTwin.groundE, 0.25f);
  EXPECT_EQ(normTwin.xBundlesE, 2);

  // Compares the whole text, so a change in key order, padding or blank lines fails here.
  EXPECT_EQ(text(norm),
            "vin_BundledNormLayer 1.00\n{\n\tr area =    vin_ImageSize 1.00\n\t{\n\t\tw = "
            "6\n\t\th = 2\n\t}\n\n\tf bundle =  3\n\tground =    0.25\n\tx bundles = 2\n}\n");
  const std::string poolText = text(pool);
  // rfind with start 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(poolText.rfind("vin_BundledMaxPoolLayer 1.00\n{\n\tf bundle =  2\n\tf area =    ", 0),
            0u);
  EXPECT_NE(poolText.find("\n\tstep =      ( 2, 1 )\n"), std::string::npos);
  EXPECT_NE(poolText.find("\n\tsteps =     vin_ImageSize"), std::string::npos);
  // Both stored forms must restore the fields exactly. The ground 0.25 is a power of two, so exact
  // comparison is fair in text as well.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledMaxPoolLayer p = roundTrip(pool, kind);
    EXPECT_EQ(p.fBundleE, 2);
    EXPECT_EQ(p.poolAreaE.hE, 2);
    EXPECT_EQ(p.stepE, ets_Int2DVec(2, 1));
    EXPECT_EQ(p.stepsE.wE, 4);
    EXPECT_EQ(p.fAreaE.wE, pool.fAreaE.wE);
    EXPECT_EQ(p.rAreaE.hE, 3);
    const vin_BundledNormLayer n = roundTrip(norm, kind);
    EXPECT_EQ(n.rAreaE.hE, 2);
    EXPECT_EQ(n.fBundleE, 3);
    EXPECT_EQ(n.groundE, 0.25f);
    EXPECT_EQ(n.xBundlesE, 2);
  }
  // Keys are whole words: "steps" before "step" is still "steps".
  const vin_BundledMaxPoolLayer keyed = readText<vin_BundledMaxPoolLayer>(
      "vin_BundledMaxPoolLayer 1.00 { steps = vin_ImageSize 1.00 { w = 4 h = 1 } "
      "step = ( 2, 2 ) }");
  EXPECT_EQ(keyed.stepsE.wE, 4);
  EXPECT_EQ(keyed.stepE, ets_Int2DVec(2, 2));
  // The message names both values whichever is at fault. The text gives no f bundle, so it appears
  // with its default 0.
  EXPECT_NE(errorText([] {
              readText<vin_BundledMaxPoolLayer>(
                  "vin_BundledMaxPoolLayer 1.00 { step = ( -1, 0 ) }");
            }).find("negative f bundle (0) or step (-1,0)"),
            std::string::npos);
  EXPECT_NE(errorText([] {
              readText<vin_BundledNormLayer>("vin_BundledNormLayer 1.00 { x bundles = -2 }");
            }).find("negative f bundle (0) or x bundles (-2)"),
            std::string::npos);
  // The cast to ebs_Object picks the assignment that checks the class at run time.
  EXPECT_EQ(errorText([&] { norm = static_cast<const ebs_Object&>(pool); }),
            "ert_Error ebs_Object& vin_BundledNormLayer::operator=( const ebs_Object& objectA "
            ") : cannot convert class 'vin_BundledMaxPoolLayer&' into 'vin_BundledNormLayer&'");
  // The pool has bundle 2, so the 3 shows that the refused assignment left norm as it was.
  EXPECT_EQ(norm.fBundleE, 3);
}

}  // namespace
