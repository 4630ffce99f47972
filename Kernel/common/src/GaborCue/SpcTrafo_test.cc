/*
 * Checks the spatial Gabor kernels and the lookups built on them, from level choice and tap sizes
 * up to whole jets. A synthetic texture becomes a four-level pyramid, and jets are compared with a
 * double-precision correlation computed here. Further tests cover sub-pixel shifts, partial
 * ranges, the cache, wrapping windows and error texts. Jets are copied where a later lookup on the
 * same transform would overwrite them.
 */
#include "Kernel/common/src/GaborCue/SpcTrafo.h"

#include <cmath>
#include <complex>
#include <string>

#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

const double kPi = 3.14159265358979323846;

class SpcTrafoTest : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

// A textured image: two gratings and a blob, all pixel values in use.
eim_ByteImage texture(int32 wA, int32 hA, int32 seedA = 0) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      // seedA shifts only the first grating, which is enough to make two images differ at the same
      // place, as the cache test needs.
      const double v = 128 + 60 * std::sin(0.31 * x + 0.17 * y + seedA) +
                       50 * std::cos(0.07 * x - 0.23 * y) +
                       15 * std::sin(1.3 * x * y / (wA + 0.0));
      image.arrPtrE[y * wA + x] = static_cast<uint8>(std::max(0.0, std::min(255.0, v)));
    }
  }
  return image;
}

eim_PyramidalImage pyramid(const eim_ByteImage& imageA) {
  eim_PyramidalImage p;
  // The depth is set before the image is assigned so that four levels are filled; without this
  // call there is one level, as the shallow pyramid below shows.
  p.depth(4);
  p = imageA;
  return p;
}

egc_GaborParam bank() {
  egc_GaborParam p;
  p.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

TEST_F(SpcTrafoTest, KernelsRunOnTheCoarsestLevelTheirFrequencyAllows) {
  egc_SpcKernel k;
  // 0.3927 doubles to 0.7854 and then 1.5708, whose square 2.4674 is still within create's bound:
  // level 2, with 2^2 = 4 table entries.
  k.create(ets_Float2DVec(0.3927f, 0.0f), 2 * kPi, 2, 128, 3);
  EXPECT_EQ(k.levelE, 2);
  EXPECT_EQ(k.xPhaseE.size(), 4);
  EXPECT_EQ(k.yPhaseE.size(), 4);
  // pi/2 would double to pi, so the kernel stays on level 0. Its single table entry has offset 0
  // and is therefore exactly 1.
  k.create(ets_Float2DVec(kPi / 2, 0.0f), 2 * kPi, 2, 128, 3);
  EXPECT_EQ(k.levelE, 0);
  EXPECT_EQ(k.xPhaseE.size(), 1);
  EXPECT_EQ(k.xPhaseE[0].reE, 1.0f);
  EXPECT_EQ(k.xPhaseE[0].imE, 0.0f);
  // The frequency would allow a coarser level, but maxLevelA = 0 forbids it.
  k.create(ets_Float2DVec(0.05f, 0.02f), 2 * kPi, 2, 128, 0);
  EXPECT_EQ(k.levelE, 0);
}

TEST_F(SpcTrafoTest, SizesAreOddAndFitTheLevelAndTheCentreTapIsD) {
  for (int32 w : {3, 4, 7, 8, 16, 33, 64, 128}) {
    for (double precision : {0.5, 1.0, 2.0, 3.0}) {
      for (float kx : {0.4f, 1.0f, 1.5708f}) {
        SCOPED_TRACE(testing::Message() << w << " " << precision << " " << kx);
        egc_SpcKernel k;
        k.create(ets_Float2DVec(kx, 0.3f), 2 * kPi, precision, w, 0);
        const int32 s = k.size();
        EXPECT_EQ(s % 2, 1);
        // Only an odd w can be reached by the size itself. With w = 33, k = (0.4, 0.3) and
        // precision 3 the extent of about 41.05 is cut to 32 and then raised to 33.
        EXPECT_TRUE(s <= w - 1 || ((w - 1) % 2 == 0 && s == w)) << s;
        const int32 d = std::min(8388608 / (s * s), 32767);
        const int32 h = (s - 1) / 2;
        const int32 centre = k.realE.arrPtrE[h * s + h];
        // The scale is the centre tap divided by d, so exact arithmetic would give d; float
        // rounding followed by truncation can leave d - 1. For s = 33, d = 8388608 / 1089 = 7703.
        EXPECT_TRUE(centre == d || centre == d - 1) << centre;
      }
    }
  }
}

TEST_F(SpcTrafoTest, NegativePrecisionsGiveOneTap) {
  for (float precision : {-1.0f, -1e22f}) {
    egc_SpcKernel k;
    k.create(ets_Float2DVec(1.0f, 0.3f), 2 * kPi, precision, 64, 0);
    EXPECT_EQ(k.size(), 1) << precision;
  }
}

TEST_F(SpcTrafoTest, StrongSideTapsSaturateInsteadOfFlipping) {
  egc_SpcKernel k;
  k.create(ets_Float2DVec(kPi / 2, 0.0f), 2 * kPi, 2, 128, 3);
  const int32 s = k.size();
  const int32 h = (s - 1) / 2;
  // Here s = 9. Column h - 1 has x = 1, where the sine is 1 and the envelope 0.969 of its peak.
  // The real centre tap loses the mean, about 0.041, and drops to 0.959, so the side tap is about
  // 1.011 times 32767 and hits the limit. Column h + 1 has x = -1 and the opposite sign.
  EXPECT_EQ(k.imagE.arrPtrE[h * s + h - 1], 32767);
  EXPECT_EQ(k.imagE.arrPtrE[h * s + h + 1], -32767);
}

TEST_F(SpcTrafoTest, KernelErrorsLeaveTheKernelAsItWas) {
  egc_SpcKernel k;
  k.create(ets_Float2DVec(1.0f, 0.0f), 6.0f, 2.0f, 64, 3);
  const egc_SpcKernel before = k;
  const int32 taps = k.size();
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(1.0f, 0.0f), 0.0f, 2, 64, 3); }),
            "ert_RangeError void egc_SpcKernel::create( const ets_Float2DVec&, "
            "float sigmaA, float, int32, int32 ): sigma^2 = 0 (approx)");
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(0.0f, 0.0f), 6.0f, 2, 64, 3); }),
            "ert_RangeError void egc_SpcKernel::create( const ets_Float2DVec&, "
            "float, float, int32, int32 ): k^2 = 0 (approx)");
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(1.0f, 0.0f), 6.0f, 2, 0, 3); }),
            "ert_RangeError void egc_SpcKernel::create( const ets_Float2DVec&, "
            "float, float, int32 imageWidthA, int32 ): improper value of "
            "imageWidthA: 0");
  // Equality looks at the parameters only, so the size is checked as well to show that the taps
  // were not resized.
  EXPECT_TRUE(k == before);
  EXPECT_EQ(k.size(), taps);
  // A not-a-number precision still gives a kernel of at least one tap.
  k.create(ets_Float2DVec(1.0f, 0.0f), 6.0f, std::nanf(""), 64, 3);
  // Not-a-number fails the comparison with the width, so create takes the width itself, 64, and
  // cuts it to 63 taps.
  EXPECT_GE(k.size(), 1);
  EXPECT_NE(errorText([&] { kernel_testing::text(k); }).find("function is not available"),
            std::string::npos);
}

// The response of kernel jA at (xA, yA) from the unquantised kernel in
// double precision, turned to the exact position by the kernel's tables.
std::complex<double> reference(const egc_SpcKernel& kA,
                               const eim_PyramidalImage& pyrA, int32 xA,
                               int32 yA) {
  // Level, size and phase tables come from the kernel under test, so the comparison covers taps,
  // scale and window placement but not those three.
  const int32 level = kA.levelE;
  const double klx = kA.kE.xE * double(1 << level), kly = kA.kE.yE * double(1 << level);
  const double k2 = klx * klx + kly * kly;
  const double s2 = static_cast<float>(kA.sigmaE * kA.sigmaE);
  const int32 s = kA.size(), h = (s - 1) / 2;
  std::complex<double> sum = 0, mean = 0;
  std::vector<std::complex<double>> taps;
  for (int32 r = 0; r < s; ++r) {
    for (int32 c = 0; c < s; ++c) {
      const int32 x = h - c, y = r - h;
      const double g = k2 / s2 * std::exp(-(x * x + y * y) * k2 / (2 * s2));
      taps.push_back(std::polar(g, klx * x + kly * y));
      mean += taps.back();
    }
  }
  mean /= double(s * s);
  const auto& image = static_cast<const eim_ByteImage&>(pyrA.image(level));
  const int32 w = image.width(), ht = image.height();
  const int32 cx = ((xA >> level) - (s >> 1) + w) % w;
  const int32 cy = ((yA >> level) - (s >> 1) + ht) % ht;
  for (int32 r = 0; r < s; ++r) {
    for (int32 c = 0; c < s; ++c) {
      const double p = image.arrPtrE[((cy + r) % ht) * w + (cx + c) % w];
      sum += (taps[r * s + c] - mean) * p;
    }
  }
  const int32 mask = (1 << level) - 1;
  const ebs_Complex tx = kA.xPhaseE[xA & mask], ty = kA.yPhaseE[yA & mask];
  return sum * std::complex<double>(tx.reE, tx.imE) * std::complex<double>(ty.reE, ty.imE);
}

TEST_F(SpcTrafoTest, JetsMatchADoublePrecisionCorrelation) {
  const eim_ByteImage image = texture(128, 96);
  const eim_PyramidalImage pyr = pyramid(image);
  egc_SpcTrafo trafo;
  trafo.create(bank(), 128, 3);
  // The last two positions lie at the image border, so their windows wrap.
  for (auto pos : {std::make_pair(40, 30), std::make_pair(1, 95), std::make_pair(127, 0)}) {
    SCOPED_TRACE(testing::Message() << pos.first << ", " << pos.second);
    const egc_APhCue& jet = trafo.cue(pos.first, pos.second, pyr, 0, 40, -1);
    for (int32 j = 0; j < 40; ++j) {
      const std::complex<double> ref = reference(trafo.kernelsE[j], pyr, pos.first, pos.second);
      // 9.587e-05 is 2 pi / 65536, the radians in one step of the 16-bit phase.
      const std::complex<double> got = std::polar<double>(
          jet.ptrE[j].absE, jet.ptrE[j].phaseE.phaseE * 9.587379924285257e-05);
      EXPECT_LT(std::abs(got - ref), 0.01 * std::abs(ref) + 1e-3) << "kernel " << j;
    }
  }
}

TEST_F(SpcTrafoTest, SubPixelPartialAndCachedLookups) {
  const eim_PyramidalImage pyr = pyramid(texture(64, 64));
  egc_SpcTrafo trafo;
  const egc_GaborParam p = bank();
  trafo.create(p, 64, 3);
  const egc_APhCue atTen = trafo.cue(10.0f, 20.0f, pyr, -1);
  EXPECT_NEAR(atTen.norm(), 1.0, 1e-5);
  const egc_APhCue half = trafo.cue(10.5f, 20.0f, pyr, -1);
  for (int32 j = 0; j < 40; ++j) {
    const int16 shift = egc_phaseSteps(p.kArrE[j].xE * 0.5);
    // This relies on 10.5 rounding to 10: the phase then differs from position 10 by kx / 2 and
    // the magnitudes are identical.
    EXPECT_EQ(half.ptrE[j].phaseE.phaseE,
              static_cast<int16>(static_cast<uint16>(atTen.ptrE[j].phaseE.phaseE + shift)));
    EXPECT_EQ(half.ptrE[j].absE, atTen.ptrE[j].absE);
  }

  const egc_APhCue raw = trafo.cue(10, 20, pyr, 0, 40, -1);
  // Positions without a fraction leave the phases unshifted, and this form does not normalise, so
  // kernels 8 to 15 match the raw lookup.
  const egc_APhCue part = trafo.cue(10.0f, 20.0f, pyr, 8, 8, -1);
  for (int32 j = 0; j < 40; ++j) {
    if (j >= 8 && j < 16) {
      EXPECT_EQ(part.ptrE[j].absE, raw.ptrE[j].absE);
    } else {
      EXPECT_EQ(part.ptrE[j].absE, 0.0f);
      EXPECT_EQ(part.ptrE[j].phaseE.phaseE, 0);
    }
  }
  std::vector<float> mags(8);
  // 10.2 and 19.8 round to (10, 20), the position of the raw jet.
  trafo.getAbsValues(mags.data(), pyr, 10.2f, 19.8f, 8, 8);
  for (int32 j = 0; j < 8; ++j) EXPECT_NEAR(mags[j], raw.ptrE[8 + j].absE, 1e-3 * raw.ptrE[8 + j].absE);

  // The cache is keyed by window origin: another image at the same place
  // reuses it until it is reset.
  trafo.numberOfCachedCues(1);
  // This lookup fills slot 0. The next one passes another image but has the same window origins,
  // so it still gets the old response.
  EXPECT_EQ(trafo.cue(10.0f, 20.0f, pyr, 0).ptrE[5].absE, atTen.ptrE[5].absE);
  const eim_PyramidalImage other = pyramid(texture(64, 64, 3));
  EXPECT_EQ(trafo.cue(10.0f, 20.0f, other, 0).ptrE[5].absE, atTen.ptrE[5].absE);
  trafo.resetCache();
  const egc_APhCue fresh = trafo.cue(10.0f, 20.0f, other, 0);
  EXPECT_NE(fresh.ptrE[5].absE, atTen.ptrE[5].absE);
  EXPECT_EQ(fresh.ptrE[5].absE, trafo.cue(10.0f, 20.0f, other, -1).ptrE[5].absE);

  EXPECT_NE(errorText([&] { trafo.cue(10.0f, 20.0f, pyr, 1); }).find("cache slot 1 outside [0, 1)"),
            std::string::npos);
  // 35 + 6 = 41 is one past the 40 kernels.
  EXPECT_NE(errorText([&] { trafo.cue(10, 20, pyr, 35, 6, -1); }).find("outside [0, 40)"),
            std::string::npos);
  egc_SpcTrafo empty;
  EXPECT_NE(errorText([&] { empty.cue(1.0f, 1.0f, pyr, -1); }).find("no kernels"),
            std::string::npos);
  eim_PyramidalImage shallow;
  shallow = texture(64, 64);
  EXPECT_NE(errorText([&] { trafo.cue(1.0f, 1.0f, shallow, -1); }).find("pyramid of 1"),
            std::string::npos);
}

TEST_F(SpcTrafoTest, SectionsWrapAroundTheImage) {
  eim_ByteImage image;
  image.size(4, 3);
  // Pixel i holds the value i. The window starts at (3, 2): row 2 gives 11 and wraps to 8 and 9,
  // then the next row wraps to row 0 and gives 3, 0, 1.
  for (int32 i = 0; i < 12; ++i) image.arrPtrE[i] = static_cast<uint8>(i);
  egc_SpcTrafo trafo;
  trafo.copyImageSection(image, 3, 2, 3, 2);
  const int16 expected[] = {11, 8, 9, 3, 0, 1};
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(trafo.sectionE.arrPtrE[i], expected[i]);
  EXPECT_EQ(errorText([&] { trafo.copyImageSection(image, 0, 0, 5, 1); }),
            "ert_Error egc_SpcTrafo::copyImageSection(): dstImage must not be "
            "larger than srcImage");
}

}  // namespace
