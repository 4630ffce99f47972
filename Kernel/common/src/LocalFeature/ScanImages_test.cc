#include "Kernel/common/src/LocalFeature/ScanImages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

eim_ByteImage noise(int32 wA, int32 hA, uint32 seedA) {
  vlf_init();
  eim_ByteImage image;
  image.size(wA, hA);
  std::mt19937 rng(seedA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rng() & 255);
  return image;
}

vlf_ScanSettings settings(int32 pwA, float minScaleA) {
  vlf_ScanSettings s;
  s.patchWidthE = pwA;
  s.patchHeightE = pwA;
  s.minScaleE = minScaleA;
  s.scaleStepE = 1.25f;
  return s;
}

// The resampling pixel by pixel, without the row buffer, reading the level
// image with its last row and column repeated.
uint8 slowSample(const eim_ByteImage& levelA, uint32 tA, int32 mA, int32 kA) {
  const auto at = [&](int32 xA, int32 yA) {
    return uint32(levelA.arrPtrE[std::min(yA, levelA.heightE - 1) * levelA.widthE +
                                 std::min(xA, levelA.widthE - 1)]);
  };
  const uint32 y = uint32(kA) * tA, p = uint32(mA) * tA;
  const int32 r = int32(y >> 16), i = int32(p >> 16);
  const uint32 f = y & 0xFFFF, g = p & 0xFFFF;
  const uint32 b0 = (at(i, r) * (65536 - f) + at(i, r + 1) * f) >> 10;
  const uint32 b1 = (at(i + 1, r) * (65536 - f) + at(i + 1, r + 1) * f) >> 10;
  return uint8(((65536 - g) * b0 + g * b1) >> 22);
}

TEST(ScanImagesTest, LevelsAndWorkSizes) {
  const eim_ByteImage image = noise(100, 80, 1);
  vlf_ScanImages scan;
  scan.assign(image, ets_IntRect(), settings(24, 1.0f));
  EXPECT_EQ(scan.levelNoE, 0);
  ASSERT_EQ(scan.workWidthE, 99);
  ASSERT_EQ(scan.workHeightE, 79);
  for (int32 y = 0; y < 79; ++y) {
    for (int32 x = 0; x < 99; ++x) {
      ASSERT_EQ(scan.workE.arrPtrE[y * 99 + x], image.arrPtrE[y * 100 + x]);
    }
  }
  scan.assign(image, ets_IntRect(), settings(24, 1.5f));
  EXPECT_EQ(scan.workWidthE, 66);
  EXPECT_EQ(scan.workHeightE, 53);
  const struct {
    float scale;
    int32 level;
  } levels[] = {{3.0f, 1}, {0.5f, -1}, {2.0f, 0}};
  for (const auto& l : levels) {
    scan.assign(image, ets_IntRect(), settings(24, l.scale));
    EXPECT_EQ(scan.levelNoE, l.level) << l.scale;
  }
  // A region is cut out first.
  scan.assign(image, ets_IntRect(10, 5, 60, 45), settings(24, 1.0f));
  EXPECT_EQ(scan.workWidthE, 49);
  EXPECT_EQ(scan.workE.arrPtrE[0], image.arrPtrE[5 * 100 + 10]);
}

TEST(ScanImagesTest, ResamplingMatchesTheDirectForm) {
  // 1.37: a plain factor; 0.9995: just below 1, where the last output
  // column and row sample one beyond the level image.
  const eim_ByteImage image = noise(2100, 40, 2);
  for (float scale : {1.37f, 0.9995f}) {
    vlf_ScanImages scan;
    scan.assign(image, ets_IntRect(), settings(8, scale));
    const uint32 t = uint32(float(std::ldexp(double(scale), -scan.levelNoE)) * 65536.0f);
    for (int32 k = 0; k < scan.workHeightE; ++k) {
      for (int32 m = 0; m < scan.workWidthE; ++m) {
        ASSERT_EQ(scan.workE.arrPtrE[k * scan.workWidthE + m],
                  slowSample(scan.levelE, t, m, k))
            << scale << " " << m << ", " << k;
      }
    }
  }
}

TEST(ScanImagesTest, Borders) {
  eim_ByteImage uniform;
  uniform.size(200, 100);
  uniform.init(200);
  vlf_init();
  vlf_ScanSettings s = settings(24, 1.0f);
  s.borderWidthE = 3;
  s.borderHeightE = 2;
  vlf_ScanImages scan;
  scan.assign(uniform, ets_IntRect(), s);
  EXPECT_EQ(scan.workE.arrPtrE[0], 128);
  EXPECT_EQ(scan.workE.arrPtrE[2 * scan.workWidthE + 3], 200);
  s.borderSofteningE = 0.5f;
  scan.assign(uniform, ets_IntRect(), s);
  const int32 w = scan.workWidthE;
  EXPECT_EQ(scan.workE.arrPtrE[1 * w + 10], 164);  // next to the image
  EXPECT_EQ(scan.workE.arrPtrE[0 * w + 10], 146);
  EXPECT_EQ(scan.workE.arrPtrE[50 * w + 2], 164);
  // Factors beyond +-256 soften like 256 (every pixel saturates); one that
  // is no number like 0 (the grey border).
  s.borderSofteningE = std::numeric_limits<float>::infinity();
  scan.assign(uniform, ets_IntRect(), s);
  EXPECT_EQ(scan.workE.arrPtrE[1 * w + 10], 255);
  s.borderSofteningE = std::numeric_limits<float>::quiet_NaN();
  scan.assign(uniform, ets_IntRect(), s);
  EXPECT_EQ(scan.workE.arrPtrE[1 * w + 10], 128);
  s.borderHeightE = 32;
  EXPECT_EQ(errorText([&] { scan.assign(uniform, ets_IntRect(), s); }),
            "ert_Error void vlf_ChannelDetector::createWorkImage() const:\n "
            "borderHeightE >= 32");
}

TEST(ScanImagesTest, ScalesAndTheirLimits) {
  const eim_ByteImage image = noise(200, 150, 3);
  vlf_ScanImages scan;
  vlf_ScanSettings s = settings(24, 1.0f);
  scan.assign(image, ets_IntRect(), s);
  EXPECT_FLOAT_EQ(scan.effMaxScaleE, 6.0f);
  std::vector<float> scales;
  for (int32 i = 0; i < 4 && scan.nextScale(); ++i) scales.push_back(scan.scaleE);
  EXPECT_EQ(scales, (std::vector<float>{1.25f, 1.5625f, 1.953125f, 2.44140625f}));
  EXPECT_EQ(scan.levelNoE, 1);
  EXPECT_FLOAT_EQ(scan.pos(10, 4).xE, 10 * 2.44140625f);
  s.useBorderInEffMaxScaleE = true;
  s.borderWidthE = s.borderHeightE = 8;
  scan.assign(image, ets_IntRect(), s);
  EXPECT_FLOAT_EQ(scan.effMaxScaleE, 12.5f);
  // A border of minus 2^30 widens the window by 2^31 pixels (taken in 64
  // bits, it no longer wraps to a narrower one) before the work image
  // refuses it.
  s.borderWidthE = -1073741824;
  EXPECT_NE(errorText([&] { scan.assign(image, ets_IntRect(), s); })
                .find("overflows the 16.16 resampling"),
            std::string::npos);
  EXPECT_LT(scan.effMaxScaleE, 1e-6f);
  s.borderWidthE = 8;
  s.maxScaleE = 4;
  scan.assign(image, ets_IntRect(), s);
  EXPECT_FLOAT_EQ(scan.effMaxScaleE, 4.0f);

  // Settings that would never advance or never end are refused.
  s.scaleStepE = 1.0f;
  EXPECT_NE(errorText([&] { scan.assign(image, ets_IntRect(), s); })
                .find("scale step 1 is not greater than 1"),
            std::string::npos);
  s.scaleStepE = 1.25f;
  s.minScaleE = 0;
  EXPECT_NE(errorText([&] { scan.assign(image, ets_IntRect(), s); })
                .find("minimum scale 0 is not positive"),
            std::string::npos);
  // Sides whose 16.16 size overflows 32 bits, directly or after doubling.
  const eim_ByteImage wide = noise(65536, 2, 5);
  s.minScaleE = 1.0f;
  EXPECT_NE(errorText([&] { scan.assign(wide, ets_IntRect(), s); })
                .find("the 65536 x 2 level image (border 8 x 8) overflows the 16.16 "
                      "resampling"),
            std::string::npos);
  const eim_ByteImage half = noise(40000, 2, 6);
  s.minScaleE = 0.5f;
  EXPECT_NE(errorText([&] { scan.assign(half, ets_IntRect(), s); })
                .find("doubling a 40000 x 2 level image exceeds 65535 pixels a side"),
            std::string::npos);
}

TEST(ScanImagesTest, SectionsGiveTheWholeImagesSums) {
  const eim_ByteImage image = noise(90, 120, 4);
  vlf_ScanSettings s = settings(16, 1.1f);
  vlf_ScanImages whole, section;
  whole.assign(image, ets_IntRect(), s);
  s.sectionHeightE = 20;
  section.assign(image, ets_IntRect(), s);
  EXPECT_EQ(section.sumE.size(), size_t(whole.workWidthE + 1) * 21);
  for (int32 y = 0; y + 16 <= whole.workHeightE - 2; y += 3) {
    section.updateIntImageSection(y, 18);
    for (int32 yy = y; yy <= y + 2; ++yy) {
      for (int32 x = 0; x + 16 <= whole.workWidthE; x += 5) {
        uint32 a = 0, b = 0, c = 0, d = 0;
        whole.windowSums(x, yy, a, b);
        section.windowSums(x, yy, c, d);
        ASSERT_EQ(a, c) << x << ", " << yy;
        ASSERT_EQ(b, d) << x << ", " << yy;
      }
    }
  }
  EXPECT_GT(section.sectionStartE, 0);
  s.sectionHeightE = 15;
  EXPECT_EQ(errorText([&] { section.assign(image, ets_IntRect(), s); }),
            "ert_Error void vlf_ChannelDetector::createSectionIntImages() const:\n"
            "sectionHeightE (15) too low");
  // A negative stored section height is refused before any sizing, not
  // turned into a huge table.
  s.sectionHeightE = -2;
  EXPECT_EQ(errorText([&] { section.assign(image, ets_IntRect(), s); }),
            "ert_Error void vlf_ChannelDetector::createSectionIntImages() const:\n"
            "sectionHeightE (-2) too low");
}

// A jump past the rows the section holds (the detectors step by less, but
// the calls are public) recomputes the section instead of writing before
// the tables, and gives the whole image's sums.
TEST(ScanImagesTest, SectionJumpsPastItsRows) {
  const eim_ByteImage image = noise(100, 80, 9);
  vlf_ScanSettings s = settings(24, 1.0f);
  vlf_ScanImages whole, section;
  whole.assign(image, ets_IntRect(), s);
  ASSERT_EQ(whole.workHeightE, 79);
  s.sectionHeightE = 30;
  const auto sameSums = [&](int32 fromA, int32 toA) {
    for (int32 y = fromA; y <= toA; ++y) {
      for (int32 x = 0; x + 24 <= whole.workWidthE; x += 7) {
        uint32 a = 0, b = 0, c = 0, d = 0;
        whole.windowSums(x, y, a, b);
        section.windowSums(x, y, c, d);
        ASSERT_EQ(a, c) << x << ", " << y;
        ASSERT_EQ(b, d) << x << ", " << y;
      }
    }
  };
  section.assign(image, ets_IntRect(), s);
  section.updateIntImageSection(35, 25);  // a jump of 35 rows
  EXPECT_EQ(section.sectionStartE, 35);
  sameSums(35, 36);
  // 60 + 30 rows run past the 79 work rows: the section stops at the bottom
  // (start 49) and the call is refused, the sums still sound.
  section.assign(image, ets_IntRect(), s);
  EXPECT_EQ(errorText([&] { section.updateIntImageSection(60, 30); }),
            "ert_Error blf_ChannelDetector_updateIntImageSection:\n"
            "insufficient section shift (49)");
  EXPECT_EQ(section.sectionStartE, 49);
  sameSums(49, 79 - 24);
  // A section never moves up or past the bottom.
  EXPECT_NE(errorText([&] { section.moveIntImageSection(-3); }).find("section shift (-3)"),
            std::string::npos);
  EXPECT_NE(errorText([&] { section.moveIntImageSection(31); }).find("section shift (31)"),
            std::string::npos);
  EXPECT_EQ(section.sectionStartE, 49);
  sameSums(49, 79 - 24);
}

}  // namespace
