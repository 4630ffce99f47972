/*
 * Tests the 8-bit norm and max-pool layers against hand-worked bytes and against plain reference
 * computations. normed() runs one bundle through the norm layer, and poolByHand() recomputes
 * pooling from its definition for comparison with the layer's fixed-size and general paths. Other
 * checks cover round trips through both stored forms, fields left at their defaults, and the
 * messages for refused windows and negative fields.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The norm layer's output bytes for one bundle at an input exponent.
std::vector<int> normed(std::vector<int> bundleA, int32 expA, float groundA) {
  vin_init();
  vin_BundledNormInt8Layer norm;
  norm.fBundleE = static_cast<int32>(bundleA.size());
  norm.xBundlesE = 1;
  norm.rAreaE = vin_ImageSize(norm.fBundleE, 1);
  norm.groundE = groundA;
  // The output starts with bytes of 5 and exponent 0, so a byte or an exponent that the layer
  // failed to write would show up in the results.
  vin_Int8Image in(norm.rAreaE, 0, expA), out(norm.rAreaE, 5, 0);
  for (int32 c = 0; c < norm.fBundleE; ++c) *in[c] = static_cast<signed char>(bundleA[c]);
  ebs_ObjectStack stack;
  norm.fwdMap(in, out, stack);
  EXPECT_EQ(out.expE, -7);
  return std::vector<int>(out.arrPtrE, out.arrPtrE + out.sizeE);
}

TEST(BundledNormInt8LayerTest, UnitVectorsAtExponentMinus7) {
  EXPECT_EQ(normed({64, 64}, -7, 0.01f), (std::vector<int>{90, 90}));
  EXPECT_EQ(normed({127, 0}, -7, 0.01f), (std::vector<int>{127, 0}));
  EXPECT_EQ(normed({0, 0}, -7, 0.01f), (std::vector<int>{0, 0}));
  // 64 at exponent -6 is exactly 1.0, which would need byte 128 at exponent -7 and so saturates to
  // 127. In the next line -1.0 fits as -128.
  EXPECT_EQ(normed({64, 0}, -6, 0.0f), (std::vector<int>{127, 0}));
  EXPECT_EQ(normed({-64, 0}, -6, 0.0f), (std::vector<int>{-128, 0}));
  // Mend: ground 0 and a zero bundle: zeros, not a division by 0.
  EXPECT_EQ(normed({0, 0, 0}, -6, 0.0f), (std::vector<int>{0, 0, 0}));
  // Any stored input exponent: (64, 0) is the unit vector (128, saturated).
  EXPECT_EQ(normed({64, 0}, 2147483647, 0.01f), (std::vector<int>{127, 0}));
  // At the lowest exponent the layer's scale underflows to 0 while ground stays 0.01, hence zeros.
  // The value is written as a difference because 2147483648 does not fit an int32.
  EXPECT_EQ(normed({-64, 0}, -2147483647 - 1, 0.01f), (std::vector<int>{0, 0}));
  // The real formula, within one step, on random bundles.
  std::mt19937 random(4);
  for (int32 trial = 0; trial < 50; ++trial) {
    // Bundle lengths run from 1 to 19 and exponents from -7 to -4, so many results are fractions
    // and some inputs are far longer than 1.
    std::vector<int> bundle(1 + trial % 19);
    for (int& v : bundle) v = static_cast<signed char>(random());
    const int32 e = -7 + trial % 4;
    const std::vector<int> out = normed(bundle, e, 0.01f);
    double len2 = 0.01;
    for (int v : bundle) len2 += std::ldexp(v, e) * std::ldexp(v, e);
    for (size_t c = 0; c < bundle.size(); ++c) {
      // The factor 128 expresses the result at exponent -7, and the clamp mirrors the layer's
      // saturation. The tolerance of 1 covers its rounding.
      const double want = std::max(-128.0, std::min(127.0, 128 * std::ldexp(bundle[c], e) /
                                                               std::sqrt(len2)));
      EXPECT_NEAR(out[c], want, 1.0) << trial << " " << c;
    }
  }
}

TEST(BundledNormInt8LayerTest, StoredFormsAndWindows) {
  vin_init();
  vin_BundledNormInt8Layer norm;
  norm.rAreaE = vin_ImageSize(6, 2);
  norm.fBundleE = 3;
  norm.xBundlesE = 2;
  norm.groundE = 0.25f;
  EXPECT_NE(text(norm).find("\tr area =    vin_ImageSize"), std::string::npos);
  EXPECT_NE(text(norm).find("\tground =    0.25\n\tx bundles = 2\n"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledNormInt8Layer back = roundTrip(norm, kind);
    EXPECT_EQ(back.fBundleE, 3);
    EXPECT_EQ(back.xBundlesE, 2);
    EXPECT_EQ(back.groundE, 0.25f);
  }
  // The input is one value too narrow: 2 bundles of 3 need rows of 6.
  vin_Int8Image in(vin_ImageSize(5, 2), 1, -7), out(vin_ImageSize(6, 2), 0, 0);
  ebs_ObjectStack stack;
  EXPECT_NE(errorText([&] { norm.fwdMap(in, out, stack); })
                .find("offset (0,0) and area (6,2) does not fit into image (5,2)"),
            std::string::npos);
  // The block gives no f bundle, so the message shows the default 0 beside the refused -1.
  EXPECT_NE(errorText([] {
              readText<vin_BundledNormInt8Layer>(
                  "vin_BundledNormInt8Layer 1.00 { x bundles = -1 }");
            }).find("negative f bundle (0) or x bundles (-1)"),
            std::string::npos);
}

// Channel maxima of each window by their definition.
vin_Int8Image poolByHand(const vin_BundledMaxPoolInt8Layer& layerA, const vin_Int8Image& inA,
                         const vin_Offset& fOffA, const vin_Offset& rOffA,
                         vin_Int8Image outA) {
  const int32 n = layerA.fBundleE;
  outA.expE = inA.expE;
  for (int32 y = 0; y < layerA.stepsE.hE; ++y) {
    for (int32 x = 0; x < layerA.stepsE.wE; ++x) {
      for (int32 c = 0; c < n; ++c) {
        // Starts at the lowest signed byte, so whatever the window holds can replace it.
        int best = -128;
        for (int32 i = 0; i < layerA.poolAreaE.hE; ++i) {
          for (int32 j = 0; j < layerA.poolAreaE.wE; ++j) {
            best = std::max<int>(
                best, *inA.arr(vin_Offset(fOffA.xE + (x * layerA.stepE.xE + j) * n + c,
                                          fOffA.yE + y * layerA.stepE.yE + i),
                               vin_ImageSize()));
          }
        }
        *outA.arr(vin_Offset(rOffA.xE + x * n + c, rOffA.yE + y), vin_ImageSize()) =
            static_cast<signed char>(best);
      }
    }
  }
  // outA was passed by value, so the caller's blank image stays unchanged and can seed both the
  // expected and the actual output.
  return outA;
}

TEST(BundledMaxPoolInt8LayerTest, WindowsOfEverySize) {
  vin_init();
  std::mt19937 random(8);
  // Sizes 2 and 3 take the layer's fixed-size paths, 1 and 4 the general one.
  for (int32 pool : {1, 2, 3, 4}) {
    for (int32 n : {1, 5, 16, 19}) {
      vin_BundledMaxPoolInt8Layer layer;
      layer.fBundleE = n;
      layer.poolAreaE = vin_ImageSize(pool, pool);
      // Above size 1, neighbouring windows overlap by one column: a pool of 4 steps by 3.
      layer.stepE = ets_Int2DVec(pool == 1 ? 1 : pool - 1, pool == 1 ? 1 : 2);
      layer.stepsE = vin_ImageSize(3, 2);
      layer.rAreaE = vin_ImageSize(3 * n, 2);
      const vin_Offset fOff(n, 1), rOff(2, 1);
      // The largest case, pool 4, reads 10 pixels across from pixel 1 and 6 rows from row 1, so 18
      // pixels by 10 rows hold every window.
      vin_Int8Image in(vin_ImageSize((3 * 4 + 6) * n, 10), 0, -5);
      for (int32 i = 0; i < in.sizeE; ++i) *in[i] = static_cast<signed char>(random());
      // Larger than the output window on each side, so comparing whole images also proves that the
      // border of 9s is not overwritten.
      const vin_Int8Image blank(vin_ImageSize(3 * n + 3, 4), 9, 0);
      vin_Int8Image out(blank);
      ebs_ObjectStack stack;
      layer.fwdMap(fOff, rOff, in, out, stack);
      EXPECT_TRUE(out == static_cast<const ebs_Object&>(poolByHand(layer, in, fOff, rOff, blank)))
          << pool << " " << n;
      if (pool == 1) {
        EXPECT_EQ(*out.arr(rOff, vin_ImageSize()), *in.arr(fOff, vin_ImageSize()));
      }
    }
  }
  // steps (0, n): only the exponent.
  vin_BundledMaxPoolInt8Layer none;
  none.fBundleE = 2;
  none.poolAreaE = vin_ImageSize(2, 2);
  none.stepsE = vin_ImageSize(0, 3);
  vin_Int8Image in(vin_ImageSize(4, 4), 3, -6), out(vin_ImageSize(2, 2), 7, 0);
  ebs_ObjectStack stack;
  none.fwdMap(in, out, stack);
  EXPECT_EQ(out.expE, -6);
  // The fill value is still there, so no pixel was written.
  EXPECT_EQ(*out[0], 7);

  none.stepsE = vin_ImageSize(2, 1);
  none.stepE = ets_Int2DVec(2, 1);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_BundledMaxPoolInt8Layer back = roundTrip(none, kind);
    EXPECT_EQ(back.stepE, ets_Int2DVec(2, 1));
    EXPECT_EQ(back.stepsE.wE, 2);
  }
  EXPECT_NE(text(none).find("\tpool area = vin_ImageSize"), std::string::npos);
  // Keys whole: "steps" is not "step".
  const vin_BundledMaxPoolInt8Layer keyed = readText<vin_BundledMaxPoolInt8Layer>(
      "vin_BundledMaxPoolInt8Layer 1.00 { steps = vin_ImageSize 1.00 { w = 4 h = 1 } "
      "f bundle = 3 }");
  // Only steps and f bundle were given. A reader matching key prefixes could have put steps into
  // step, which must keep its default (0, 0).
  EXPECT_EQ(keyed.stepsE.wE, 4);
  EXPECT_EQ(keyed.stepE, ets_Int2DVec(0, 0));
  EXPECT_EQ(keyed.fBundleE, 3);
  // Two windows of 2 pixels, 2 pixels apart, with 2 channels need (1 * 2 + 2) * 2 = 8 values by 2
  // rows, which is the area named in the message.
  EXPECT_NE(errorText([&] { none.fwdMap(vin_Int8Image(vin_ImageSize(5, 2), 0, 0), out, stack); })
                .find("area (8,2) does not fit into image (5,2)"),
            std::string::npos);
}

}  // namespace
