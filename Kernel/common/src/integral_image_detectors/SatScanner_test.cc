/*
 * Checks the scanner against slow recomputations and hand-worked values. The work image and both
 * tables are rebuilt naively at several scales and compared entry by entry; other tests walk the
 * window, jump to positions, and provoke the refusals for scales, borders and regions. Scoring is
 * observed through a feature that records the table pointer, row width and inverse deviation it
 * receives. Images come from fixed seeds, so a failure repeats with the same pixels.
 */
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

eim_ByteImage randomImage(int32 wA, int32 hA, uint32 seedA) {
  std::mt19937 rng(seedA);
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rng());
  return image;
}

// Records what the scanner hands to a feature.
class SeenFeature : public e27_TurnFeature {
 public:
  // The recorded fields are mutable because the overridden activity is const. satE points into the
  // scanner's own table, so compare it before the next assign or change of scale.
  mutable const uint32* satE = nullptr;
  mutable int32 widthE = 0;
  mutable float invDevE = 0;
  // Serves as both sides of the feature, so a test can make it larger than the patch.
  int32 sizeE = 2;
  int32 patchWidth() const override { return sizeE; }
  int32 patchHeight() const override { return sizeE; }
  float activity(const uint32* satA, int32 widthA,
                 float invDevA) const override {
    satE = satA;
    widthE = widthA;
    invDevE = invDevA;
    // Exactly representable as float, so it can be compared with EXPECT_EQ, and distinct from the
    // -1 of a refused window.
    return 0.25f;
  }
  using e27_TurnFeature::activity;
};

class SatScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { e27_init(); }
};

TEST_F(SatScannerTest, WorkImageAndTablesMatchNaiveOracles) {
  // Odd sides exercise the halving, which drops the last column and row: 53 x 41 becomes 26 x 20.
  const eim_ByteImage image = randomImage(53, 41, 3);
  vpf_SatScanner scanner;
  scanner.patchWidthE = 6;
  scanner.patchHeightE = 5;
  scanner.borderWidthE = 2;
  scanner.borderHeightE = 3;
  scanner.minScaleE = 1.37f;
  scanner.assign(image, ets_IntRect(0, 0, 0, 0));
  // 1.37 needs no halving, while 2.5 and 3.9 lie between 2 and 4 and need one. The last step
  // therefore starts from a source that is already halved.
  for (float scale : {1.37f, 2.5f, 3.9f}) {
    SCOPED_TRACE(scale);
    ASSERT_TRUE(scanner.goToScale(scale));
    // The source halved while the scale is above the next power of two.
    std::vector<uint8> src(image.arrPtrE, image.arrPtrE + 53 * 41);
    // The oracle starts from the full image at each scale, while the scanner carries on from its
    // present source; both must reach the same pixels.
    int32 w = 53, h = 41, k = 0;
    while (scale > std::ldexp(1.0f, k + 1)) {
      std::vector<uint8> half(size_t(w / 2) * (h / 2));
      for (int32 y = 0; y < h / 2; ++y) {
        for (int32 x = 0; x < w / 2; ++x) {
          const uint8* q = &src[size_t(2 * y) * w + 2 * x];
          // Adding 2 rounds to nearest: pixels 1, 2, 2, 2 sum to 7 and give 2, where truncation
          // would give 1.
          half[size_t(y) * (w / 2) + x] =
              uint8((q[0] + q[1] + q[w] + q[w + 1] + 2) >> 2);
        }
      }
      src.swap(half);
      w /= 2;
      h /= 2;
      ++k;
    }
    EXPECT_EQ(scanner.halvings(), k);
    const uint32 m = uint32(scale / std::ldexp(1.0f, k) * 65536.0f);
    // Counts up to the same strict bound that the scanner finds by division. At 1.37, m is 89784
    // and the 53 columns give 38, since 39 x 89784 exceeds 53 x 65536.
    int32 cw = 0, ch = 0;
    while (uint64(cw + 1) * m < uint64(w) * 65536) ++cw;
    while (uint64(ch + 1) * m < uint64(h) * 65536) ++ch;
    // Twice the borders of 2 and 3, so at scale 1.37 the 38 x 29 content becomes 42 x 35.
    const int32 ww = cw + 4, wh = ch + 6;
    ASSERT_EQ(scanner.workWidth(), ww);
    ASSERT_EQ(scanner.workHeight(), wh);
    std::vector<uint8> work(size_t(ww) * wh, 128);
    for (int32 j = 0; j < ch; ++j) {
      const uint32 t = j * m, r = t >> 16, f = t & 0xFFFF;
      for (int32 i = 0; i < cw; ++i) {
        const uint32 u = i * m, p = u >> 16, g = u & 0xFFFF;
        auto column = [&](uint32 x) {
          const uint32 b = uint32(src[r * w + x]) * (65536 - f) +
                           (f ? uint32(src[(r + 1) * w + x]) * f : 0);
          return b >> 10;
        };
        work[size_t(j + 3) * ww + i + 2] = uint8(
            ((65536 - g) * column(p) + (g ? g * column(p + 1) : 0)) >> 22);
      }
    }
    ASSERT_EQ(std::vector<uint8>(scanner.workImage(),
                                 scanner.workImage() + work.size()),
              work);
    for (int32 y = 0; y <= wh; ++y) {
      for (int32 x = 0; x <= ww; ++x) {
        // Sums the pixels above and to the left afresh for each entry. Starting at x = 0 and y = 0
        // also covers the zero column and row.
        uint32 s = 0, q = 0;
        for (int32 yy = 0; yy < y; ++yy) {
          for (int32 xx = 0; xx < x; ++xx) {
            s += work[size_t(yy) * ww + xx];
            q += uint32(work[size_t(yy) * ww + xx]) * work[size_t(yy) * ww + xx];
          }
        }
        ASSERT_EQ(scanner.sat()[y * (ww + 1) + x], s) << x << "," << y;
        ASSERT_EQ(scanner.squareSat()[y * (ww + 1) + x], q) << x << "," << y;
      }
    }
    // (2, 3) is the border offset, where the content begins, so pos() must report the origin.
    ASSERT_TRUE(scanner.goTo(2, 3));
    EXPECT_EQ(scanner.pos(), ets_Float3DVec(0, 0, scale));
  }
}

TEST_F(SatScannerTest, ScalesOfTheDefaultPyramid) {
  const eim_ByteImage image = randomImage(100, 100, 1);
  vpf_SatScanner scanner;
  scanner.assign(image, ets_IntRect());
  EXPECT_EQ(scanner.largestScale(), 4.0f);
  // At scale 1 the quotient is exactly 100, and the strict bound lowers it to 99.
  EXPECT_EQ(scanner.workWidth(), 99);
  EXPECT_EQ(scanner.satWidth(), 100);
  float expected = 1.0f;
  int32 scales = 1;
  while (scanner.nextScale()) {
    // Repeats the scanner's float multiplication step by step, because the comparison is exact and
    // a power computed in one go could round differently.
    expected *= 1.1f;
    EXPECT_EQ(scanner.scale(), expected);
    ++scales;
  }
  // Scale 1.0 counts as the first, and 1.1^14, about 3.80, is the fifteenth.
  EXPECT_EQ(scales, 15);  // 1.1^15 is above 4.0
  EXPECT_LT(scanner.scale(), 4.0f);
  EXPECT_TRUE(scanner.goToScale(scanner.scale()));
  EXPECT_NE(errorText([&] { scanner.goToScale(1.0f); })
                .find("This function can only handle increasing scales"),
            std::string::npos);
  // The largest scale itself is still accepted; just above it the answer is false, not an
  // exception.
  EXPECT_TRUE(scanner.goToScale(4.0f));
  EXPECT_FALSE(scanner.goToScale(4.01f));
  EXPECT_FALSE(scanner.goToScale(NAN));
  // Steps that do not raise the scale end the pyramid.
  for (float step : {1.0f, 0.9f, NAN, INFINITY}) {
    scanner.scaleStepE = step;
    // The scanner stands at 4.0 here, and assign is what brings it back to the minimum scale.
    scanner.assign(image, ets_IntRect());
    EXPECT_FALSE(scanner.nextScale()) << step;
    EXPECT_EQ(scanner.scale(), 1.0f);
  }
  scanner.minScaleE = 0.5f;
  EXPECT_NE(errorText([&] { scanner.assign(image, ets_IntRect()); })
                .find("minScaleE == 0.500000 < 1.0 is not allowed"),
            std::string::npos);
  scanner.minScaleE = NAN;
  EXPECT_NE(errorText([&] { scanner.assign(image, ets_IntRect()); }),
            "no error");
  // Has to be restored first, because assign tests the minimum scale before the border height is
  // looked at.
  scanner.minScaleE = 1.0f;
  scanner.borderHeightE = 32;
  EXPECT_NE(errorText([&] { scanner.assign(image, ets_IntRect()); })
                .find("borderHeightE >= 32"),
            std::string::npos);
}

TEST_F(SatScannerTest, WindowWalkAndJumps) {
  const eim_ByteImage image = randomImage(40, 35, 2);
  vpf_SatScanner scanner;
  // The region's 31 x 31 pixels give a 30 x 30 work image at scale 1.
  scanner.assign(image, ets_IntRect(5, 2, 36, 33));
  ASSERT_EQ(scanner.workWidth(), 30);
  for (int32 y = 0; y < 30; ++y) {
    for (int32 x = 0; x < 30; ++x) {
      // At scale 1 the fractions are zero, so resampling copies the pixels unchanged, offset by
      // the region's corner (5, 2).
      ASSERT_EQ(scanner.workImage()[y * 30 + x], image.arrPtrE[(y + 2) * 40 + x + 5]);
    }
  }
  // The walk has 30 - 24 = 6 starts in each direction, hence 6 x 6 = 36.
  EXPECT_EQ(scanner.positions(), 36);
  std::vector<int32> visited;
  // The first window is handled before next() is called, otherwise it would be missed.
  do {
    visited.push_back(scanner.scanIndex());
    EXPECT_EQ(scanner.pos(), scanner.pos(scanner.scanIndex()));
  } while (scanner.next(1));
  ASSERT_EQ(visited.size(), 36u);
  EXPECT_EQ(visited.back(), 5 * 30 + 5);
  // Column 6 is accepted as a jump although the walk ends at column 5; row 6 is refused.
  EXPECT_TRUE(scanner.goTo(6, 0));
  EXPECT_FALSE(scanner.goTo(0, 6));
  EXPECT_FALSE(scanner.goTo(-1, 0));
  EXPECT_EQ(scanner.x(), 6);
  // A window at a refused scale is refused, the scanner stays put.
  EXPECT_FALSE(scanner.goTo(ets_Float3DVec(0, 0, 2.0f)));
  EXPECT_EQ(scanner.scale(), 1.0f);
  EXPECT_EQ(scanner.x(), 6);
  EXPECT_TRUE(scanner.goTo(ets_Float3DVec(2.5f, 3.5f, 1.0f)));
  EXPECT_EQ(scanner.x(), 2);  // halves to even
  EXPECT_EQ(scanner.y(), 4);
  // Row 1, column 3 of a 30-wide work image: 1 x 30 + 3 = 33.
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(3, 1)), 33);
  // The index 63 is position (3, 2). Going back half of 4 and half of 2 gives the region's start
  // (1, 1).
  scanner.scanRegion(2 * 30 + 3, 4, 2);
  EXPECT_EQ(scanner.scanRegion(), ets_IntRect(1, 1, 30, 27));
  EXPECT_EQ(scanner.x(), 1);
  EXPECT_NE(errorText([&] { scanner.goTo(0, 0); }).find("(sub-) scan region"),
            std::string::npos);
  // The right edge 41 lies one past the image width of 40.
  EXPECT_NE(errorText([&] { scanner.assign(image, ets_IntRect(30, 0, 41, 5)); })
                .find("is not inside"),
            std::string::npos);
}

TEST_F(SatScannerTest, ActivityRollAndOverlaps) {
  eim_ByteImage image = randomImage(40, 40, 4);
  vpf_SatScanner scanner;
  scanner.patchWidthE = scanner.patchHeightE = 8;
  scanner.assign(image, ets_IntRect());
  ASSERT_TRUE(scanner.goTo(3, 4));
  SeenFeature seen;
  EXPECT_EQ(scanner.activity(seen, 0.0f), 0.25f);
  // The pointer must be the table entry at row 4, column 3, using the table's row width rather
  // than the image's.
  EXPECT_EQ(seen.satE, scanner.sat() + 4 * scanner.satWidth() + 3);
  EXPECT_EQ(seen.widthE, scanner.satWidth());
  double s = 0, q = 0;
  for (int32 y = 4; y < 12; ++y) {
    for (int32 x = 3; x < 11; ++x) {
      const double p = scanner.workImage()[y * scanner.workWidth() + x];
      s += p;
      q += p * p;
    }
  }
  const double sd = std::sqrt(q / 64 - (s / 64) * (s / 64));
  // The tolerance is relative because the scanner works in float and this check in double.
  EXPECT_NEAR(seen.invDevE, 1.0 / sd, 1e-4 / sd);
  // The floor compares n sum(p^2) - (sum p)^2; a feature wider than the
  // patch would read past the tables.
  EXPECT_EQ(scanner.activity(seen, float(64 * q - s * s) + 1e6f), -1.0f);
  seen.sizeE = 9;
  EXPECT_NE(errorText([&] { scanner.activity(seen, 0.0f); }), "no error");
  image.init(77);
  // On a constant image n sum(p^2) equals (sum p)^2, so the value is 0, which does not exceed a
  // floor of 0. The feature size goes back to 8 below because 9 would throw before the variance is
  // tested.
  scanner.assign(image, ets_IntRect());
  seen.sizeE = 8;
  EXPECT_EQ(scanner.activity(seen, 0.0f), -1.0f);

  vpf_RollEstimator estimator;
  estimator.featureArrE.add(e27_TurnFeature(0));
  e27_TurnFeature::scores().clear();
  e27_TurnFeature::scores()[{0, 1}] = 1.0f;
  float act = 0;
  // A 40-pixel side gives a work side of 39, so 31 is the last position for a patch of 8, and 32
  // must throw.
  EXPECT_EQ(scanner.rollDeg(estimator, 31, 31, 90.0f, 100.0f, &act), 90.0f);
  EXPECT_EQ(act, 1.0f);
  EXPECT_NE(errorText([&] { scanner.rollDeg(estimator, 32, 0, 0, 10, nullptr); })
                .find("xA (32) or yA (0) out of range"),
            std::string::npos);

  vpf_SatScanner wide;
  wide.patchWidthE = wide.patchHeightE = 24;
  wide.assign(randomImage(100, 60, 5), ets_IntRect());
  const int32 ww = wide.workWidth();
  // Shifted by 12, the windows share half of a patch and one goes; shifted by 20 they share 4 of
  // 24 columns, about 17 percent, and both stay.
  for (int32 dx : {12, 20}) {
    ebs_IntArr index = kernel_testing::make<ebs_IntArr>({10 * ww + 5, 10 * ww + 5 + dx});
    ebs_FloatArr acts = kernel_testing::make<ebs_FloatArr>({0.2f, 0.7f});
    const int32 kept = wide.removeOverlaps(0.25f, index, acts);
    EXPECT_EQ(kept, dx == 12 ? 1 : 2) << dx;
    // The stronger window was passed in second, so finding it first shows that the arrays are
    // reordered.
    EXPECT_EQ(acts[0], 0.7f);
  }
}

TEST_F(SatScannerTest, StoredFormAndAssignment) {
  vpf_SatScanner scanner;
  scanner.patchWidthE = 20;
  scanner.maxScaleE = -1.0f;
  scanner.borderHeightE = 3;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(scanner, kind);
    EXPECT_EQ(kernel_testing::text(kernel_testing::roundTrip(scanner, kind), kind),
              stored);
  }
  EXPECT_NE(kernel_testing::text(scanner).find("border height = 3"),
            std::string::npos);
  // The cast selects the constructor from ebs_Object instead of the copy constructor.
  const vpf_SatScanner copy(static_cast<const ebs_Object&>(scanner));
  EXPECT_EQ(copy.patchWidthE, 20);
  EXPECT_EQ(copy.workWidth(), 0);
  vpf_SatScanner other;
  EXPECT_NE(errorText([&] { other = vpf_RollEstimator(); })
                .find("cannot convert class 'vpf_RollEstimator&' into "
                      "'vpf_SatScanner&'"),
            std::string::npos);
  scanner.assign(randomImage(50, 50, 6), ets_IntRect());
  scanner.freeTempData();
  EXPECT_EQ(scanner.workWidth(), 0);
  // freeTempData also empties the scan region, so no window positions remain.
  EXPECT_EQ(scanner.positions(), 0);
}

}  // namespace
