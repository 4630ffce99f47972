/*
 * Transforms small 64 x 64 images into pyramid jet images and checks the jets against values
 * worked out by hand or read straight from the kernel images. Phases are tested with plane waves,
 * whose phase is known at every pixel; wrapping, stored forms and error texts with a textured
 * image. Magnitude jets are tested with kernels that stay at full resolution, so that neighbouring
 * pixels can be averaged directly. Each test first gives a transform its bank, then lets it fill
 * the image.
 */
#include "Kernel/common/src/GaborCue/PyrCueImg.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

const double kPi = 3.14159265358979323846;
const int kN = 64;
// One step of the frequency grid: a wave of whole steps repeats after kN pixels and so has no seam
// where positions wrap.
const double kDw = 2 * kPi / kN;

class PyrJets : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

// Kernels at the given grid wave vectors (steps of 2 pi / 64), sorted.
egc_GaborParam gridBank(std::initializer_list<std::pair<int, int>> kA, float sigmaA) {
  egc_GaborParam p;
  p.kernels(static_cast<int32>(kA.size()));
  int32 i = 0;
  for (auto k : kA) {
    p.kernel(i++, ets_Float2DVec(static_cast<float>(k.first * kDw), static_cast<float>(k.second * kDw)),
             sigmaA, 2);
  }
  // init throws for a bank that is not sorted, so callers list the wave vectors by falling length,
  // as 16 before sqrt(14 x 14 + 4 x 4) = 14.6.
  p.sortedE = p.sortedCheck();
  return p;
}

// The row counts as kN - y, the same upward axis as the carrier in phaseCorrection. Values stay
// within 68 to 188, so the cast to a byte cannot overflow.
eim_ByteImage planeWave(int kxA, int kyA) {
  eim_ByteImage image;
  image.size(kN, kN);
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x)
      image.arrPtrE[y * kN + x] = static_cast<uint8>(
          std::lround(128 + 60 * std::cos(kDw * (kxA * x + kyA * (kN - y)))));
  return image;
}

// Cutting the difference to 16 bits takes the shorter way round: 65520 becomes -16, an error of
// 16.
int phaseError(int16 gotA, double radiansA) {
  return std::abs(static_cast<int16>(static_cast<uint16>(gotA - egc_phaseSteps(radiansA))));
}

TEST_F(PyrJets, PlaneWavesGiveTheirCarrierAtGridPoints) {
  for (auto k : {std::make_pair(16, 0), std::make_pair(8, 8), std::make_pair(0, 16),
                 std::make_pair(-8, 8), std::make_pair(-20, 12)}) {
    SCOPED_TRACE(testing::Message() << k.first << ", " << k.second);
    egc_APhPyrTrf trf;
    trf.gaborParam(gridBank({k}, 2 * kPi));
    egc_APhPyrCueImg img;
    trf.transform(planeWave(k.first, k.second), img);
    const int level = img.levelCountsE.size() - 1;
    EXPECT_GT(level, 0);  // a reduced grid
    // Spacing of the reduced pixels at full resolution. Multiples of h fall on stored samples, so
    // no interpolation error enters; level 2 would give (0, 0), (8, 12) and (60, 4).
    const int h = 1 << level;
    for (auto pos : {std::make_pair(0, 0), std::make_pair(2 * h, 3 * h),
                     std::make_pair(kN - h, h)}) {
      const auto& jet = static_cast<const egc_APhCue&>(img.cue(pos.first, pos.second));
      EXPECT_LE(phaseError(jet.ptrE[0].phaseE.phaseE,
                           kDw * (k.first * pos.first + k.second * (kN - pos.second))),
                32)
          << pos.first << ", " << pos.second;
    }
  }
}

eim_ByteImage texture() {
  eim_ByteImage image;
  image.size(kN, kN);
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x)
      image.arrPtrE[y * kN + x] =
          static_cast<uint8>(128 + 50 * std::sin(0.3 * x + 0.2 * y) + 40 * std::cos(0.01 * x * y));
  return image;
}

egc_GaborParam bank() {
  egc_GaborParam p;
  p.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

TEST_F(PyrJets, LookupsWrapAndStoredImagesReadBack) {
  egc_APhPyrTrf trf;
  trf.gaborParam(bank());
  egc_APhPyrCueImg img;
  trf.transform(texture(), img);
  // Held by value, because the image has a single mutable scratch jet and a reference might not
  // outlast the next lookup. Modulo 64, -1 is 63 and 69 is 5, so both name the same pixel.
  const egc_APhCue a = static_cast<const egc_APhCue&>(img.cue(-1, 5));
  const egc_APhCue b = static_cast<const egc_APhCue&>(img.cue(kN - 1, 5 + kN));
  EXPECT_NEAR(a.norm(), 1.0, 1e-5);
  for (int j = 0; j < 40; ++j) {
    EXPECT_EQ(a.ptrE[j].phaseE.phaseE, b.ptrE[j].phaseE.phaseE);
    EXPECT_EQ(a.ptrE[j].absE, b.ptrE[j].absE);
  }
  const std::string t = kernel_testing::text(img);
  ASSERT_NE(t.find("float image arr:\neim_AbsPhaseImage"), std::string::npos);
  const egc_APhPyrCueImg back = kernel_testing::readText<egc_APhPyrCueImg>(t);
  EXPECT_EQ(kernel_testing::text(back), t);
  // Level counts and phase steps are not in the stored form, so equality shows that reading
  // derives them again.
  EXPECT_TRUE(back.levelCountsE == img.levelCountsE);
  EXPECT_EQ(back.xStepsE, img.xStepsE);
  // The kernel images must reduce the width level by level.
  std::string wrong = t;
  // The first match is the image's own width, which leads the stored form.
  wrong.replace(wrong.find("width =  64"), 11, "width =  48");
  EXPECT_NE(errorText([&] { kernel_testing::readText<egc_APhPyrCueImg>(wrong); })
                .find("do not reduce the width 48"),
            std::string::npos);

  // The factor 1.5 makes |k| grow from level to level, the reverse of the sorted order.
  egc_GaborParam rising;
  rising.create(3, 4, 0.5, 1.5, 2 * kPi, 2);
  egc_APhPyrTrf unsorted;
  unsorted.gaborParam(rising);
  EXPECT_EQ(errorText([&] { unsorted.transform(texture(), img); }),
            "ert_Error void egc_APhPyrCueImg::init( int32 widthA, int32 heightA, "
            "const egc_GaborParam& gaborParamA ): gabor parameters must be sorted "
            "for this cue image");

  eim_AbsPhaseImage plain;
  plain.size(8, 8);
  plain.arrPtrE[9] = ebs_AbsPhase(1.0f, ebs_Phase(123));
  trf.phaseCorrection(plain, ets_Float2DVec(0.0f, 0.0f), 64);
  EXPECT_EQ(plain.arrPtrE[9].phaseE.phaseE, 123);
  eim_AbsPhaseImage none;
  EXPECT_NE(errorText([&] { trf.phaseCorrection(none, ets_Float2DVec(1.0f, 0.0f), 64); })
                .find("width of subsampled image is zero"),
            std::string::npos);
}

TEST_F(PyrJets, MagnitudePyramidsInterpolateAtSubPixels) {
  // Narrow kernels (sigma 1) fill the whole spectrum: level 0.
  const egc_GaborParam p = gridBank({{16, 0}, {14, 4}}, 1.0f);
  egc_AbsPyrTrf trf;
  trf.gaborParam(p);
  trf.subPixelE = true;
  egc_AbsPyrCueImg img;
  trf.transform(texture(), img);
  ASSERT_EQ(img.levelCountsE[0], 2);
  EXPECT_TRUE(img.subPixelPrecision());
  auto at = [&](int i, int x, int y) { return img.imagesE[i].arrPtrE[y * kN + x]; };
  // x = 2.5 lies midway between columns 2 and 3, so bilinear weights are one half each.
  const float m0 = 0.5f * (at(0, 2, 3) + at(0, 3, 3)), m1 = 0.5f * (at(1, 2, 3) + at(1, 3, 3));
  const auto& half = static_cast<const egc_AbsCue&>(img.cue(2.5f, 3.0f));
  // Ratios cancel any common scale the jet has but the raw kernel images lack.
  EXPECT_NEAR(half.ptrE[0] / half.ptrE[1], m0 / m1, 1e-4);
  img.subPixelE = false;  // rounds to (2, 3)
  const auto& whole = static_cast<const egc_AbsCue&>(img.cue(2.5f, 3.0f));
  EXPECT_NEAR(whole.ptrE[0] / whole.ptrE[1], at(0, 2, 3) / at(1, 2, 3), 1e-4);

  ege_Cluster2D points;
  points.add(ets_Float2DVec(2.0f, 3.0f));
  egc_AbsHomCueArr out;
  img.extractCues(points, out);
  EXPECT_EQ(static_cast<const egc_AbsCue&>(out.cue(0)).ptrE[1], whole.ptrE[1]);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_AbsPyrTrf back = kernel_testing::roundTrip(trf, kind);
    EXPECT_TRUE(back.subPixelE);
  }
  const egc_AbsPyrCueImg back = kernel_testing::roundTrip(img, esm_IO_BINARY);
  EXPECT_EQ(back.imagesE[1].arrPtrE[77], img.imagesE[1].arrPtrE[77]);
}

}  // namespace
