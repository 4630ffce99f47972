/*
 * Tests the fixed-point image map from three sides: the number and scale of its outputs, the
 * images it refuses, and its numeric agreement with references. fft32 is compared with a
 * floating-point DFT from the test oracle, and map with fastMap. Random patches come from fixed
 * seeds, so each run sees the same pixels. The fixture runs vop_init before each test.
 */
#include "Kernel/common/src/NumericOperator/Fourier32ImgVecMap.h"

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ShortImage.h"
#include "Kernel/common/src/NumericOperator/testing/DftOracle.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

eim_ByteImage randomPatch(uint32 seedA, int32 wA = 32, int32 hA = 32) {
  std::mt19937 rng(seedA);
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rng());
  return image;
}

double squaredLength(const ets_FloatVec& vA) {
  double s = 0;
  for (int32 i = 0; i < vA.size(); ++i) s += double(vA[i]) * vA[i];
  return s;
}

class Fourier32Test : public ::testing::Test {
 protected:
  void SetUp() override { vop_init(); }
};

TEST_F(Fourier32Test, RingSizesAndScaling) {
  const eim_ByteImage patch = randomPatch(1);
  vop_Fourier32ImgVecMap map;
  // Both bounds are 0 by default, and no E is below 0. This call also marks the selection as
  // built, which is why the loop below has to reset it.
  EXPECT_EQ(map.map(patch).size(), 0);  // no ring
  struct Case {
    float fMax;
    int32 count;
  };
  // The upper bounds in E are 4096, 9216 and 8192. The half spectrum has 16 * 32 = 512 entries
  // with E up to 8192 at its corner, so 9216 takes all of them and 8192 drops the corner.
  for (const Case& c : {Case{3.1415927f, 381}, Case{float(1.5 * 3.141592653589793), 512},
                        Case{float(3.141592653589793 * std::sqrt(2.0)), 511}}) {
    map.fMaxE = c.fMax;
    map = vop_Fourier32ImgVecMap(map);  // the tables follow the new ring
    const ets_FloatVec v = map.map(patch);
    EXPECT_EQ(v.size(), c.count) << c.fMax;
    EXPECT_NEAR(squaredLength(v), 1.0, 1e-5);
  }
  // No reassignment is needed here, as map reads this flag at each call.
  map.normalizeE = false;
  EXPECT_GT(squaredLength(map.map(patch)), 100.0);
  eim_ByteImage black;
  black.size(32, 32);
  black.init(0);
  map.normalizeE = true;
  // A black image loads as a constant, which leaves nothing outside the zero frequency; the unit
  // scaling then keeps the zeros.
  EXPECT_EQ(squaredLength(map.map(black)), 0.0);
}

TEST_F(Fourier32Test, RefusedImages) {
  vop_Fourier32ImgVecMap map;
  map.fMaxE = 3.1415927f;
  ets_FloatVec v = map.map(randomPatch(2));
  eim_ShortImage shorts;
  shorts.size(32, 32);
  // The size is right, so the refusal comes from the class alone.
  EXPECT_EQ(errorText([&] { map.map(shorts, v); }),
            "ert_Error void vop_Fourier32ImgVecMap::map( const eim_Image& imageA, "
            "ets_FloatVec& vecA ) const:\nimageA (eim_ShortImage) must be eim_ByteImage");
  EXPECT_EQ(errorText([&] { map.map(randomPatch(3, 32, 33), v); }),
            "ert_Error void vop_Fourier32ImgVecMap::map( const eim_Image& imageA, "
            "ets_FloatVec& vecA ) const:\nsize of imageA must be 32x32");
  EXPECT_EQ(v.size(), 381);  // untouched
  EXPECT_EQ(errorText([&] { map.fastMap(randomPatch(4, 16, 16), v); }),
            "ert_Error void vop_Fourier32ImgVecMap::fastMap( const eim_ByteImage& "
            "imageA, ets_FloatVec& vecA ) const:\nsize of imageA must be 32x32");
}

// The ring becomes 37 <= E < 2594. map reads right-half frequencies at their mirrors and fastMap
// reads them in place; integer rounding may differ between the two, hence the tolerance.
TEST_F(Fourier32Test, MapAndFastMapAgree) {
  for (uint32 seed : {5u, 6u, 7u}) {
    vop_Fourier32ImgVecMap map;
    map.fMinE = 0.3f;
    map.fMaxE = 2.5f;
    ets_FloatVec fast, tabled;
    // Going first shows that fastMap builds the window itself and leaves map to build its own
    // selection.
    map.fastMap(randomPatch(seed), fast);  // first, on a new map
    map.map(randomPatch(seed), tabled);
    ASSERT_EQ(fast.size(), tabled.size());
    ASSERT_GT(fast.size(), 100);
    for (int32 i = 0; i < fast.size(); ++i) {
      EXPECT_NEAR(fast[i], tabled[i], 2e-3f) << seed << ":" << i;
    }
  }
}

TEST_F(Fourier32Test, Fft32MatchesAFloatingDftOver32) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int32> value(-12000, 12000);
  int32 worst = 0;
  for (int32 trial = 0; trial < 20; ++trial) {
    int16 data[64];
    std::vector<std::complex<double>> in(32), out;
    for (int32 q = 0; q < 32; ++q) {
      data[2 * q] = int16(value(rng));
      // Even trials use real input, as the row pass over an image does; odd trials fill the
      // imaginary parts too.
      data[2 * q + 1] = int16(trial % 2 == 0 ? 0 : value(rng));
      in[size_t(q)] = {double(data[2 * q]), double(data[2 * q + 1])};
    }
    vop_Fourier32ImgVecMap::fft32(data);
    if (!vop_testing::dft1(in, out)) GTEST_SKIP() << "no OpenCV";
    for (int32 q = 0; q < 32; ++q) {
      // Position q holds frequency q - 16.
      const std::complex<double> want = out[size_t((q + 16) % 32)] / 32.0;
      // Adding 0.5 before the cut rounds to the nearest integer, so the limit of 4 admits errors
      // below 4.5.
      worst = std::max(worst, int32(std::abs(data[2 * q] - want.real()) + 0.5));
      worst = std::max(worst, int32(std::abs(data[2 * q + 1] - want.imag()) + 0.5));
    }
  }
  EXPECT_LE(worst, 4);
}

TEST_F(Fourier32Test, StoredForm) {
  vop_Fourier32ImgVecMap map;
  map.fMinE = 0.25f;
  map.fMaxE = 2.0f;
  map.normalizeE = false;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vop_Fourier32ImgVecMap back = kernel_testing::roundTrip(map, kind);
    EXPECT_EQ(back.fMinE, 0.25f);
    EXPECT_EQ(back.fMaxE, 2.0f);
    EXPECT_FALSE(back.normalizeE);
  }
  const vop_Fourier32ImgVecMap bare = kernel_testing::readText<vop_Fourier32ImgVecMap>(
      "vop_Fourier32ImgVecMap 1.00 f min = 0 f max = 3.1415927\n");
  EXPECT_TRUE(bare.normalizeE);
  EXPECT_EQ(bare.map(randomPatch(9)).size(), 381);
}

}  // namespace
