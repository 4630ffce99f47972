/*
 * Checks the integer Gabor bank against the two floating-point functions, taking the slow one as
 * the reference. Synthetic images with a known answer drive the cases: gratings and a slanted wave
 * for magnitude and phase, a flat image for the removal of the mean, and noise for arguments that
 * must give exactly zero. Tolerances are mostly fractions of a response's magnitude, because the
 * tables and the integer steps round. The bank's life cycle of building, copying, freeing and
 * streaming is covered first.
 */
#include "Kernel/common/src/FeatureVector/Gabor.h"

#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::readText;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

class GaborBank : public ::testing::Test {
 protected:
  void SetUp() override { vfv_init(); }
};

eim_ByteImage imageOf(int32 wA, int32 hA, const std::function<double(int32, int32)>& fA) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      // Limited and rounded before the cast, so a pattern that leaves 0 to 255 saturates and does
      // not wrap around.
      image.arrPtrE[y * wA + x] =
          static_cast<uint8>(std::lround(std::fmin(255.0, std::fmax(0.0, fA(x, y)))));
    }
  }
  return image;
}

double magnitude(const ebs_Complex& cA) { return std::hypot(cA.reE, cA.imE); }

TEST_F(GaborBank, TablesAreBuiltOnceAndNeverCopied) {
  vfv_Gabor bank;
  EXPECT_FALSE(bank.initialized());
  bank.init();
  ASSERT_TRUE(bank.initialized());
  const ebs_ShortArr& s = bank.sineTable();
  const ebs_ShortArr& g = bank.gaussTable();
  ASSERT_EQ(s.size(), 256);
  ASSERT_EQ(g.size(), 1024);
  EXPECT_EQ(s.arrPtrE[0], 0);
  EXPECT_EQ(s.arrPtrE[64], 1024);
  EXPECT_EQ(s.arrPtrE[128], 0);
  EXPECT_EQ(s.arrPtrE[192], -1024);
  EXPECT_EQ(s.arrPtrE[32], 724);  // 1024 sin(pi / 4) = 724.08
  EXPECT_EQ(g.arrPtrE[512], 1024);
  // 1024 exp(-16) is about 0.0001 and rounds to 0. Both ends must be 0 because response() holds
  // offsets beyond the table at its end entries.
  EXPECT_EQ(g.arrPtrE[0], 0);
  EXPECT_EQ(g.arrPtrE[1023], 0);
  EXPECT_EQ(g.arrPtrE[640], 377);  // 1024 e^-1 = 376.7

  vfv_Gabor copy(bank);
  EXPECT_FALSE(copy.initialized());
  vfv_Gabor assigned;
  assigned = bank;
  EXPECT_FALSE(assigned.initialized());
  bank.free();
  EXPECT_FALSE(bank.initialized());

  // Stored: the version alone; reading leaves the flag as it was.
  EXPECT_EQ(text(copy), "vfv_Gabor 1.00\n");
  copy.init();
  // The bank was freed above and the copy has just been built, so the two differ in state when one
  // is read from the other's data.
  kernel_testing::ByteInStream in(text(bank, esm_IO_BINARY), esm_IO_BINARY);
  copy.read(in);
  EXPECT_TRUE(copy.initialized());

  // A response on an unbuilt bank builds the tables first.
  const eim_ByteImage grating =
      imageOf(64, 64, [](int32 x, int32) { return 128 + 100 * std::cos(0.8 * (x + 0.5)); });
  vfv_Gabor fresh;
  const ebs_Complex r = fresh.response(grating, ets_Float2DVec(32, 32),
                                       ets_Float2DVec(0.8f, 0.0f), 2 * kPi, std::log(100.0f));
  EXPECT_TRUE(fresh.initialized());
  EXPECT_GT(magnitude(r), 10.0);
}

TEST_F(GaborBank, TheThreeResponsesAgreeOnAGrating) {
  const float kx = 0.7f;
  const eim_ByteImage grating = imageOf(
      96, 96, [&](int32 x, int32) { return 128 + 100 * std::cos(kx * (x + 0.5)); });
  vfv_Gabor bank;
  bank.init();
  const float sigma = static_cast<float>(2 * kPi);
  const float precision = 100.0f;
  // One point on a pixel corner and one at a fraction of a pixel, which shifts the window's
  // rounding and the starting phase.
  for (const ets_Float2DVec& pos :
       {ets_Float2DVec(48.0f, 48.0f), ets_Float2DVec(40.3f, 51.7f)}) {
    const ets_Float2DVec along(kx, 0.0f), across(0.0f, kx);
    const ebs_Complex fixed = bank.response(grating, pos, along, sigma, std::log(precision));
    const ebs_Complex flt = vfv_gaborResponse(grating, pos, along, sigma, precision);
    const ebs_Complex slow = vfv_gaborResponseSlow(grating, pos, along, sigma, precision);
    const double m = magnitude(slow);
    ASSERT_GT(m, 1.0);
    EXPECT_NEAR(magnitude(fixed), m, 0.02 * m);
    EXPECT_NEAR(magnitude(flt), m, 0.02 * m);
    // Real and imaginary parts are compared against the whole magnitude, since either part may be
    // close to zero, where a tolerance relative to itself would be too tight.
    EXPECT_NEAR(fixed.reE, slow.reE, 0.03 * m);
    EXPECT_NEAR(fixed.imE, slow.imE, 0.03 * m);
    EXPECT_NEAR(flt.reE, slow.reE, 0.03 * m);
    EXPECT_NEAR(flt.imE, slow.imE, 0.03 * m);
    // Across the grating the response nearly vanishes.
    EXPECT_LT(magnitude(bank.response(grating, pos, across, sigma, std::log(precision))),
              0.05 * m);
    EXPECT_LT(magnitude(vfv_gaborResponseSlow(grating, pos, across, sigma, precision)),
              0.05 * m);
  }

  // One pixel along k turns the phase by about |k|, the magnitude stays.
  const ets_Float2DVec k(0.5f, 0.3f);
  // |k|^2 = 0.25 + 0.09 = 0.34, so the expected turn is about 0.583 radians; dividing k by this
  // length makes q lie exactly one pixel from p.
  const float kn = std::sqrt(0.34f);
  const eim_ByteImage wave = imageOf(96, 96, [&](int32 x, int32 y) {
    return 128 + 100 * std::cos(k.xE * (x + 0.5) + k.yE * (y + 0.5));
  });
  const ets_Float2DVec p(45.0f, 47.0f);
  const ets_Float2DVec q(p.xE + k.xE / kn, p.yE + k.yE / kn);
  const ebs_Complex r1 = bank.response(wave, p, k, sigma, std::log(precision));
  const ebs_Complex r2 = bank.response(wave, q, k, sigma, std::log(precision));
  double turn = std::atan2(r2.imE, r2.reE) - std::atan2(r1.imE, r1.reE);
  // The difference of two angles can be off by a full turn: from 3.0 to -2.7 it is -5.7, which
  // folds back to 0.583.
  turn = std::remainder(turn, 2 * kPi);
  EXPECT_NEAR(turn, kn, 0.05);
  EXPECT_NEAR(magnitude(r2), magnitude(r1), 0.03 * magnitude(r1));
}

TEST_F(GaborBank, ZeroResponses) {
  vfv_Gabor bank;
  const eim_ByteImage flat = imageOf(40, 40, [](int32, int32) { return 77; });
  const eim_ByteImage noise =
      imageOf(40, 40, [](int32 x, int32 y) { return (x * 37 + y * 91) % 256; });
  const float lp = std::log(100.0f);
  const ets_Float2DVec centre(20, 20), k(0.9f, -0.4f);
  const ebs_Complex onFlat = bank.response(flat, centre, k, 5.0f, lp);
  // With one grey value everywhere the mean is 77 and cancels the weighted sums; the bound leaves
  // room for floating-point rounding.
  EXPECT_LT(magnitude(onFlat), 1e-3);
  EXPECT_LT(magnitude(vfv_gaborResponse(flat, centre, k, 5.0f, 100.0f)), 1e-3);
  EXPECT_LT(magnitude(vfv_gaborResponseSlow(flat, centre, k, 5.0f, 100.0f)), 1e-3);
  // Wrapped to one signature so that the same arguments reach all three; the bank takes the
  // logarithm of the precision, the other two the precision itself.
  const std::function<ebs_Complex(const ets_Float2DVec&, const ets_Float2DVec&, float, float)>
      responses[] = {
          [&](const ets_Float2DVec& pA, const ets_Float2DVec& kA, float sA, float pr) {
            return bank.response(noise, pA, kA, sA, std::log(pr));
          },
          [&](const ets_Float2DVec& pA, const ets_Float2DVec& kA, float sA, float pr) {
            return vfv_gaborResponse(noise, pA, kA, sA, pr);
          },
          [&](const ets_Float2DVec& pA, const ets_Float2DVec& kA, float sA, float pr) {
            return vfv_gaborResponseSlow(noise, pA, kA, sA, pr);
          }};
  // For k = (0.9, -0.4) and sigma 5 the radius is about 15.4 pixels, so the discs at x = -200 and
  // y = 500 miss the 40 x 40 image. Precisions of 1 and 0.5 have a logarithm of zero or less, and
  // the NaN coordinate makes an empty window.
  for (const auto& response : responses) {
    for (const ebs_Complex& r :
         {response(centre, k, 0.0f, 100.0f), response(centre, ets_Float2DVec(0, 0), 5.0f, 100.0f),
          response(ets_Float2DVec(-200, 20), k, 5.0f, 100.0f),
          response(ets_Float2DVec(20, 500), k, 5.0f, 100.0f), response(centre, k, 5.0f, 1.0f),
          response(centre, k, 5.0f, 0.5f), response(ets_Float2DVec(NAN, 3), k, 5.0f, 100.0f)}) {
      // Exact comparison is right here: these arguments end in an early return of (0, 0), before
      // anything is summed.
      EXPECT_EQ(r.reE, 0.0f);
      EXPECT_EQ(r.imE, 0.0f);
    }
    // The counterpart: ordinary arguments on the same noise do respond, so the zeros above come
    // from the arguments and not from the image.
    EXPECT_GT(magnitude(response(centre, k, 5.0f, 100.0f)), 1.0);
    // A disc far wider than the image, centred far off it, reaches it; its
    // disc coordinates would overflow 64 bits squared, and its tiny envelope
    // factor leaves a finite, near-zero response.
    const ebs_Complex far = response(ets_Float2DVec(20, -1e9f), ets_Float2DVec(0.5f, 0), 3.3e8f, 100.0f);
    // The radius is 3.3e8 sqrt(2 ln 100) / 0.5, about 2.0e9, twice the distance of 1e9, so the
    // window is not empty and the loops really run.
    EXPECT_TRUE(std::isfinite(far.reE) && std::isfinite(far.imE));
    EXPECT_LT(magnitude(far), 1e-3);
  }
}

TEST_F(GaborBank, WideWindowsAtHighContrastMatchTheReference) {
  // R = sigma sqrt(2 ln 100) / k = 180 pixels: about 100,000 pixels of
  // 0 and 255 stripes, whose weighted sums pass 32 bits.
  const float k = 0.25f;
  // The radius formula solved for sigma, about 14.8. Centred at 190 in an image 380 wide, the disc
  // keeps 10 pixels to each border and is not cut.
  const float sigma = static_cast<float>(180.0 * k / std::sqrt(2 * std::log(100.0)));
  const eim_ByteImage stripes = imageOf(
      380, 380, [&](int32 x, int32) { return std::cos(k * (x + 0.5)) > 0 ? 255.0 : 0.0; });
  vfv_Gabor bank;
  const ets_Float2DVec pos(190.0f, 190.0f), kv(k, 0.0f);
  const ebs_Complex fixed = bank.response(stripes, pos, kv, sigma, std::log(100.0f));
  const ebs_Complex slow = vfv_gaborResponseSlow(stripes, pos, kv, sigma, 100.0f);
  const double m = magnitude(slow);
  // Makes sure the reference is large, so that the relative bounds below mean something.
  ASSERT_GT(m, 100.0);
  EXPECT_NEAR(magnitude(fixed), m, 0.02 * m);
  EXPECT_NEAR(fixed.reE, slow.reE, 0.03 * m);
}

}  // namespace
