/*
 * Tests both homogeneous transforms and their jet images on small synthetic pictures. Plane waves
 * with a known phase check the up-sampling and its carrier, and a texture with a full bank checks
 * unit length, wrapping, lookups between pixels and extraction. Further tests cover reuse of the
 * frequency transform, refused inputs and the stored form. The helpers build banks and pictures on
 * a grid of kN pixels, so wave vectors can be given as whole periods per image.
 */
#include "Kernel/common/src/GaborCue/HomCueImg.h"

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
// One grid step of a wave vector: a single period over the image width. A component of 16 steps is
// thus pi / 2, a period of 4 pixels.
const double kDw = 2 * kPi / kN;

class HomJets : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

// One kernel of wave vector (kxA, kyA) grid steps.
egc_GaborParam oneKernel(int kxA, int kyA) {
  egc_GaborParam p;
  p.kernels(1);
  p.kernel(0, ets_Float2DVec(static_cast<float>(kxA * kDw), static_cast<float>(kyA * kDw)),
           2 * kPi, 2);
  return p;
}

// 128 + 60 cos(kx x + ky (W - y)): the carrier a kernel of that wave
// vector reports as its phase.
eim_ByteImage planeWave(int kxA, int kyA) {
  // Whole periods per image make the wave continue smoothly across the borders, which suits the
  // wrap-around. The grey values stay between 68 and 188, inside uint8.
  eim_ByteImage image;
  image.size(kN, kN);
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      const double phase = kDw * (kxA * x + kyA * (kN - y));
      image.arrPtrE[y * kN + x] = static_cast<uint8>(std::lround(128 + 60 * std::cos(phase)));
    }
  }
  return image;
}

// Distance in phase steps with wrap-around: 32760 and -32760 differ by 65520, which becomes -16 as
// int16 and so counts as 16. A plain difference would fail for phases on either side of the wrap.
int phaseError(int16 gotA, double radiansA) {
  return std::abs(static_cast<int16>(static_cast<uint16>(gotA - egc_phaseSteps(radiansA))));
}

TEST_F(HomJets, PlaneWavesGiveTheirCarrierAsPhase) {
  // Reduced grids of 8 up to full resolution; y and negative x components.
  for (auto k : {std::make_pair(16, 0), std::make_pair(8, 8), std::make_pair(0, 16),
                 std::make_pair(-8, 8), std::make_pair(4, 0), std::make_pair(-20, 12)}) {
    SCOPED_TRACE(testing::Message() << k.first << ", " << k.second);
    egc_APhHomTrf trf;
    trf.gaborParam(oneKernel(k.first, k.second));
    egc_APhHomCueImg img;
    trf.transform(planeWave(k.first, k.second), img);
    for (auto pos : {std::make_pair(0, 0), std::make_pair(13, 27), std::make_pair(63, 5),
                     std::make_pair(31, 63)}) {
      // Whole-pixel positions return the stored jet, so this checks the transform's output without
      // the lookup's phase shift.
      const auto& jet = static_cast<const egc_APhCue&>(img.cue(pos.first, pos.second));
      EXPECT_LE(phaseError(jet.ptrE[0].phaseE.phaseE,
                           kDw * (k.first * pos.first + k.second * (kN - pos.second))),
                32)
          << pos.first << ", " << pos.second;
      // With a single kernel, scaling to unit length leaves a magnitude of 1 whatever the contrast
      // of the wave.
      EXPECT_NEAR(jet.ptrE[0].absE, 1.0f, 1e-6);
    }
  }
}

// The values stay between 38 and 218, so the cast to uint8 cannot wrap. The x * y term makes the
// local frequency change over the picture.
eim_ByteImage texture(int nA) {
  eim_ByteImage image;
  image.size(nA, nA);
  for (int y = 0; y < nA; ++y)
    for (int x = 0; x < nA; ++x)
      image.arrPtrE[y * nA + x] =
          static_cast<uint8>(128 + 50 * std::sin(0.3 * x + 0.2 * y) + 40 * std::cos(0.11 * x * y / 7.0));
  return image;
}

// 5 times 8 parameters give the 40 kernels that the loops below run over.
egc_GaborParam bank() {
  egc_GaborParam p;
  p.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

TEST_F(HomJets, UnitJetsWrapAroundAndShiftBetweenPixels) {
  egc_APhHomTrf trf;
  trf.gaborParam(bank());
  egc_APhHomCueImg img;
  trf.transform(texture(kN), img);
  // 97 shares no factor with the width of 64, so the samples move through different columns as
  // well as rows.
  for (int i = 0; i < kN * kN; i += 97) {
    EXPECT_NEAR(static_cast<const egc_APhCue&>(img.arrE.cue(i)).norm(), 1.0, 1e-5);
  }
  // Equal addresses show that a whole-pixel lookup returns the stored jet itself and that column
  // -1 is column 63.
  EXPECT_EQ(&img.cue(-1.0f, 3.0f), &img.cue(63.0f, 3.0f));  // the stored view
  const egc_APhCue right = static_cast<const egc_APhCue&>(img.cue(-1.0f, 64.0f));
  const egc_APhCue same = static_cast<const egc_APhCue&>(img.cue(63.0f, 0.0f));
  EXPECT_EQ(right.ptrE[9].phaseE.phaseE, same.ptrE[9].phaseE.phaseE);
  // Taken as a copy, because a lookup between pixels returns the image's scratch jet. x = 10.25
  // rounds to 10, leaving dx = 0.25 and dy = 0, so the expected shift has just the kx term.
  const egc_APhCue shifted = static_cast<const egc_APhCue&>(img.cue(10.25f, 20.0f));
  const egc_APhCue at = static_cast<const egc_APhCue&>(img.cue(10.0f, 20.0f));
  for (int j = 0; j < 40; ++j) {
    EXPECT_EQ(shifted.ptrE[j].absE, at.ptrE[j].absE);
    EXPECT_EQ(shifted.ptrE[j].phaseE.phaseE,
              static_cast<int16>(static_cast<uint16>(
                  at.ptrE[j].phaseE.phaseE + egc_phaseSteps(bank().kArrE[j].xE * 0.25f))));
  }

  egc_AbsHomTrf absTrf;
  absTrf.gaborParam(bank());
  egc_AbsHomCueImg abs;
  absTrf.transform(texture(kN), abs);
  // 10.4 rounds to column 10, so this magnitude jet belongs to the same pixel as the jet in at.
  const auto& m = static_cast<const egc_AbsCue&>(abs.cue(ets_Float2DVec(10.4f, 20.0f)));
  for (int j = 0; j < 40; ++j) EXPECT_NEAR(m.ptrE[j], at.ptrE[j].absE, 1e-6);
  ege_Cluster2D points;
  points.add(ets_Float2DVec(10.0f, 20.0f));
  egc_AbsHomCueArr out;
  abs.extractCues(points, out);
  EXPECT_EQ(static_cast<const egc_AbsCue&>(out.cue(0)).ptrE[3], m.ptrE[3]);
  egc_APhHomCueArr wrong;
  // The collection is of the magnitude-and-phase class, which the magnitude image must refuse.
  EXPECT_NE(errorText([&] { abs.extractCues(points, wrong); }).find("cannot store cues in 'egc_APhHomCueArr'"),
            std::string::npos);
  EXPECT_NE(errorText([&] { img.extractCues(points, wrong); }).find("function is not implemented"),
            std::string::npos);
}

TEST_F(HomJets, TransformsReuseTheirFrequencyTransformPerWidth) {
  egc_APhHomTrf trf;
  trf.gaborParam(bank());
  egc_APhHomCueImg img;
  trf.transform(texture(kN), img);
  // The address of the kernel array serves as a mark: it would be expected to change if the second
  // transform of the same width built the kernels again.
  const egc_FrqKernel* built = trf.frqE.kernelsE.arrPtrE;
  trf.transform(texture(kN), img);
  EXPECT_EQ(trf.frqE.kernelsE.arrPtrE, built);
  egc_APhHomTrf other;
  other.gaborParam(bank());
  // other has not been used yet, so its width is not compared and equal banks suffice. Once both
  // are built, 64 against 128 makes them unequal.
  EXPECT_TRUE(other == trf);
  // img is passed on from the 64-pixel transform; init gives it the new size of 128, which the
  // check after the refused image relies on.
  other.transform(texture(128), img);
  EXPECT_EQ(other.frqE.imageWidthE, 128);
  EXPECT_FALSE(other == trf);

  // An image the FFT cannot take leaves the cue image as it was.
  eim_ByteImage odd;
  odd.size(64, 16);
  EXPECT_NE(errorText([&] { trf.transform(odd, img); }).find("!= ( inImageA.height() = 16 )"),
            std::string::npos);
  // Had the 64 x 16 picture got as far as init, the width would now be 64.
  EXPECT_EQ(img.width(), 128);
  egc_AbsHomCueImg notMine;
  EXPECT_EQ(errorText([&] { trf.transform(texture(kN), notMine); }),
            "ert_Error evc_CueImage& egc_APhHomTrf::transform( const eim_Image& "
            "imageA, evc_CueImage& outCueImageA ) const: outCueImageA "
            "'egc_AbsHomCueImg' must be 'egc_APhHomCueImg'");
}

TEST_F(HomJets, StoredImagesReadBackAndRefuseWrongCounts) {
  egc_GaborParam small;
  small.create(1, 2, kPi / 2, 0.5, 2 * kPi, 2);
  egc_APhHomTrf trf;
  trf.gaborParam(small);
  egc_APhHomCueImg img;
  trf.transform(texture(kN), img);
  const std::string t = kernel_testing::text(img);
  const egc_APhHomCueImg back = kernel_testing::readText<egc_APhHomCueImg>(t);
  EXPECT_EQ(kernel_testing::text(back), t);
  // The wave vectors and the scratch jet are not in the stored form; a size of 2, one per kernel,
  // shows that they were rebuilt from the bank.
  EXPECT_EQ(back.kArrE.size(), 2);
  EXPECT_EQ(back.scratchE.size(), 2);
  std::string wrong = t;
  // Both strings have 12 characters, so just the number changes. The array still holds 64 * 64 =
  // 4096 jets, while 64 x 63 calls for 4032.
  wrong.replace(wrong.find("height =  64"), 12, "height =  63");
  EXPECT_NE(errorText([&] { kernel_testing::readText<egc_APhHomCueImg>(wrong); })
                .find("4096 jets for 64 x 63"),
            std::string::npos);
  const egc_APhHomTrf trfBack = kernel_testing::roundTrip(trf, esm_IO_BINARY);
  // The stored form holds the bank alone, so the transform read back is not built yet and the
  // comparison rests on the banks.
  EXPECT_TRUE(trfBack == trf);
}

}  // namespace
