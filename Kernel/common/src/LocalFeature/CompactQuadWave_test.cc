/*
 * Checks the quad and wave atoms and their staged cascades against results worked out another way:
 * direct sums over pixels, a floating-point correlation, hand-traced stage totals and equally
 * turned images. A Window builds the integral tables that the responses read, and waveCascade
 * builds cascades whose stage totals are known in advance. The first tests take single atoms
 * through create, thrArr, actArr and response; the later ones evaluate, turn, store and read back
 * whole cascades. Each test calls vlf_init before it builds atoms. Refusals are compared as error
 * text, so the exact wording of the messages is part of what is tested.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/LocalFeature/CompactQuadFeature.h"
#include "Kernel/common/src/LocalFeature/CompactWaveFeature.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vlf_testing::noise;

// Keeps the image and both integral tables next to the patch, because the patch reads them through
// plain pointers and they must live as long as it does.
struct Window {
  explicit Window(const eim_ByteImage& imageA) : imageE(imageA) {
    patchE.create(imageE, sumE, sqSumE);
  }
  eim_ByteImage imageE;
  ebs_IntArr sumE, sqSumE;
  vlf_Patch patchE;
};

eim_ByteImage flat(int32 sizeA, uint8 valueA) {
  eim_ByteImage image;
  image.size(sizeA, sizeA);
  image.init(valueA);
  return image;
}

// An array of nA equal values. Equal thresholds or activities make an atom's answer independent of
// the response, which several tests rely on.
ebs_FloatArr filled(int32 nA, float valueA) {
  ebs_FloatArr arr;
  for (int32 i = 0; i < nA; ++i) arr.add(valueA);
  return arr;
}

TEST(CompactQuadDataTest, ResponsesSignsAndBins) {
  vlf_init();
  vlf_CompactQuadData atom;
  // Sixteen cells of one pixel each, laid out 4 x 4 from the corner (0, 0); the last argument
  // holds one sign bit per cell.
  ASSERT_TRUE(atom.create(8, 8, 0, 0, 1, 1, 0x1234));
  const Window constant(flat(8, 100));
  // With all pixels 100 the 16 cells give sum 1600 and square sum 160000, so V = 160000 * 16 -
  // 1600 * 1600 = 0. The response must then be 0 and not a division by zero. The 9 is the row
  // length of the tables, one more than the image width of 8.
  EXPECT_EQ(atom.response(constant.patchE.sumE, constant.patchE.sqSumE, 9, 0), 0.0f);
  // Every cell +1: the pixel sum over sqrt(V); every cell -1: its negation.
  const Window textured(noise(8, 8, 5));
  double sum = 0.0;
  double sq = 0.0;
  for (int32 i = 0; i < 16; ++i) {  // the 4x4 cells of the 1x1 atom
    const double p = textured.imageE.arrPtrE[(i / 4) * 8 + i % 4];
    sum += p;
    sq += p * p;
  }
  // V is 16 squared times the variance of the 16 pixels, so sum / sqrt(V) equals their mean over
  // their standard deviation and does not change with contrast.
  const double v = sq * 16 - sum * sum;
  ASSERT_TRUE(atom.create(8, 8, 0, 0, 1, 1, 0xFFFF));
  EXPECT_NEAR(atom.response(textured.patchE.sumE, textured.patchE.sqSumE, 9, 0),
              sum / std::sqrt(v), 1e-5);
  atom.create(8, 8, 0, 0, 1, 1, 0);
  EXPECT_NEAR(atom.response(textured.patchE.sumE, textured.patchE.sqSumE, 9, 0),
              -sum / std::sqrt(v), 1e-5);
  EXPECT_EQ(atom.sign(0, 0), -1);
  // Row 4 lies outside the 4 x 4 grid. sign answers 0 there, while getSig below throws for the
  // same position.
  EXPECT_EQ(atom.sign(4, 0), 0);
  uint16 sig = 0;
  vlf_CompactQuadData::setSig(&sig, 2, 1, true);
  // Bit number is row * 4 + column: row 2, column 1 gives bit 9.
  EXPECT_EQ(sig, 1 << 9);
  EXPECT_TRUE(vlf_CompactQuadData::getSig(&sig, 2, 1));
  EXPECT_EQ(errorText([&] { vlf_CompactQuadData::getSig(&sig, 4, 0); }),
            "ert_Error bool vlf_CompactQuadData::getSig( uint16* sigPtrA, int32 "
            "rowA, int32 colA ) const:\nrow or column out of range");
  // Bins: the number of thresholds at or below the scaled response.
  ebs_FloatArr thresholds;
  // Fifteen thresholds separate sixteen bins, 0 to 15. A response of -1 lies below them all and
  // gives bin 0; 40 lies above them all and gives bin 15.
  for (int32 t = 0; t < 15; ++t) thresholds.add(static_cast<float>(t));
  atom.thrArr(thresholds);
  for (float r : {-1.0f, 0.0f, 0.4f, 3.6f, 7.0f, 13.9f, 14.0f, 40.0f}) {
    int32 count = 0;
    for (int32 t = 0; t < 15; ++t) {
      // The count uses the atom's own stored thresholds and weight, and rounds the response the
      // same way, so the expectation holds for whatever scale thrArr has chosen.
      if (atom.binE.thrArrE[t] <= std::nearbyint((r - 0.0f) * atom.binE.argWeightE)) ++count;
    }
    EXPECT_EQ(atom.index(r), count) << r;
  }
  atom.thrArr(filled(15, 2.0f));
  // Equal thresholds span no range, and the atom then answers with the last bin even for a
  // response far below them.
  EXPECT_EQ(atom.index(-5.0f), 15);
  EXPECT_EQ(errorText([&] { atom.thrArr(filled(14, 0)); }),
            "ert_Error void vlf_CompactQuadData::thrArr( const ebs_FloatArr& "
            "thrArrA ):\nthreshold array has incorrect size");
  // With all activities 0 there is nothing to scale; the shift is set to 255 and the activity must
  // still come out as 0.
  atom.actArr(filled(16, 0.0f));
  EXPECT_EQ(atom.binE.actShiftE, 255);
  EXPECT_EQ(atom.activity(3.0f), 0.0f);
}

TEST(CompactWaveDataTest, CreateQuantisesTheWave) {
  vlf_init();
  const float k = static_cast<float>(M_PI / 2);
  const float sigma = static_cast<float>(2 * M_PI);
  vlf_CompactWaveData atom;
  EXPECT_TRUE(atom.create(16, 16, 0, 0, 2, 2, 3, k, 0, sigma));
  // Wave numbers are stored in 256 steps per full turn: pi / 2 is a quarter turn, so 64.
  EXPECT_EQ(atom.kxE, 64);
  EXPECT_EQ(atom.kyE, 0);
  EXPECT_EQ(atom.gaussStepE, 8);
  // The window is centred on index 128. Three cells with step 8 sit at 120, 128 and 136; the four
  // cells further down sit at 116, 124, 132 and 140, so that start is 128 - 1.5 * 8.
  EXPECT_EQ(atom.gaussStartE, 120);
  EXPECT_EQ(atom.binE.argWeightE, 1.0f);
  EXPECT_TRUE(atom.create(16, 16, 0, 0, 2, 2, 4, k, 0, sigma));
  EXPECT_EQ(atom.gaussStepE, 8);
  EXPECT_EQ(atom.gaussStartE, 116);
  // Four cells of 2 pixels starting at x = 10 reach 18, past the patch width of 16. This is
  // reported by the return value, whereas unusable wave parameters throw.
  EXPECT_FALSE(atom.create(16, 16, 10, 0, 2, 2, 4, k, 0, sigma));
  const std::string prefix = "ert_Error bool vlf_CompactWaveData::create( .... ):\n";
  // 3.1416 is half a turn, 128 of 256 steps, one more than the int8 field can hold.
  EXPECT_EQ(errorText([&] { atom.create(16, 16, 1, 1, 2, 2, 3, 3.1416f, 0, sigma); }),
            prefix + "kx (128) out of range");
  EXPECT_EQ(atom.kxE, 64);
  EXPECT_EQ(atom.xE, 1);  // the position is written before the checks
  // A window off the Gaussian table: negative sigma or k, or too narrow.
  for (float s : {-sigma, 0.1f}) {
    // For sigma 0.1 the ratio k / sigma is about 15.7, against 0.25 for the wave accepted above,
    // so the window steps become far too wide for the table.
    EXPECT_EQ(errorText([&] { atom.create(16, 16, 0, 0, 2, 2, 3, k, 0, s); }),
              prefix + "gaussian index out of range: reduce ratio ( k / sigma )");
  }
  EXPECT_EQ(errorText([&] { atom.create(16, 16, 0, 0, 2, 2, 3, -k, 0, sigma); }),
            prefix + "gaussian index out of range: reduce ratio ( k / sigma )");
}

// The wave energy by a direct float correlation of the cell sums.
double directEnergy(const eim_ByteImage& imageA, const vlf_CompactWaveData& atomA,
                    int32 nA) {
  // Cell sums in row order, nA to a row. The pixel total and the square sum are gathered in the
  // same pass because the normalisation at the end needs them.
  std::vector<double> cells;
  double total = 0.0;
  double sq = 0.0;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      double c = 0.0;
      for (int32 y = 0; y < atomA.hE; ++y) {
        for (int32 x = 0; x < atomA.wE; ++x) {
          const double p = imageA.arrPtrE[(atomA.yE + i * atomA.hE + y) * imageA.width() +
                                          atomA.xE + j * atomA.wE + x];
          c += p;
          sq += p * p;
        }
      }
      cells.push_back(c);
      total += c;
    }
  }
  const double area = double(nA) * nA * atomA.wE * atomA.hE;
  // The mean of the cell sums, not of the pixels. It is taken off each cell below so that plain
  // brightness does not leak into the energy through the window.
  const double mean = total / (nA * nA);
  // An even grid has no middle cell, so its phases are moved by half a step to stay symmetric.
  // With kx = 64, four cells get -96, -32, 32 and 96; three cells get -64, 0 and 64 without the
  // move.
  const int32 even = nA % 2 == 0 ? 1 : 0;
  double re = 0.0;
  double im = 0.0;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // Halving with a shift keeps the phase in whole steps, as the atom stores it; a
      // floating-point half would differ for odd wave numbers.
      const int32 p = (atomA.kxE >> 1) * even - (nA / 2) * atomA.kxE + j * atomA.kxE +
                      (atomA.kyE >> 1) * even - (nA / 2) * atomA.kyE + i * atomA.kyE;
      // The remainder of a negative number is negative in C++, hence the second wrap: -96 becomes
      // 160, the same angle within 0 to 255.
      const double phase = 2 * M_PI * (((p % 256) + 256) % 256) / 256.0;
      double wgt = 1.0;
      // A step of 0 would give all cells the same index; it is taken as no window, with weight 1
      // everywhere.
      if (atomA.gaussStepE != 0) {
        const auto g = [](int32 idxA) {
          // Index 128 is the peak, where u = 0, and index 0 lies at u = -3. Index 116 gives u =
          // -0.28 and a weight of about 0.92.
          const double u = 3.0 * (idxA - 128) / 128.0;
          return std::exp(-u * u);
        };
        wgt = g(atomA.gaussStartE + i * atomA.gaussStepE) *
              g(atomA.gaussStartE + j * atomA.gaussStepE);
      }
      re += wgt * (cells[i * nA + j] - mean) * std::cos(phase);
      im += wgt * (cells[i * nA + j] - mean) * std::sin(phase);
    }
  }
  // The divisor is the squared area times the pixel variance, so scaling the contrast scales both
  // parts alike and leaves the quotient unchanged. A flat image would give 0 / 0; the callers pass
  // textured ones.
  return (re * re + im * im) / (sq * area - total * total);
}

TEST(CompactWaveDataTest, ResponseIsTheWindowedWaveEnergy) {
  vlf_init();
  // Gratings along and across the wave, and noise.
  eim_ByteImage along;
  along.size(16, 16);
  // Copied before any pixel is written, just to get the same size.
  eim_ByteImage across = along;
  for (int32 y = 0; y < 16; ++y) {
    for (int32 x = 0; x < 16; ++x) {
      // The grating has a period of 8 pixels. With cells 2 pixels wide that is a quarter turn per
      // cell, exactly the wave number pi / 2 used for the atoms. The values stay between 28 and
      // 228 and so fit a byte.
      along.arrPtrE[y * 16 + x] = static_cast<uint8>(128 + 100 * std::cos(M_PI / 4 * x));
      across.arrPtrE[y * 16 + x] = static_cast<uint8>(128 + 100 * std::cos(M_PI / 4 * y));
    }
  }
  // An odd and an even grid, since the phase and the window are centred differently for the two.
  for (int32 n : {3, 4}) {
    vlf_CompactWaveData atom;
    ASSERT_TRUE(atom.create(16, 16, 0, 0, 2, 2, n, static_cast<float>(M_PI / 2), 0,
                            static_cast<float>(2 * M_PI)));
    for (const eim_ByteImage& image : {along, across, noise(16, 16, 3)}) {
      const Window win(image);
      // 17 is the row length of the tables for a 16 pixel image, and the last argument is one over
      // the number of cells.
      const float r = atom.response(win.patchE.sumE, win.patchE.sqSumE, 17, n, 0,
                                    1.0f / (n * n));
      const double expected = directEnergy(image, atom, n);
      // The absolute part of the tolerance carries the comparison where the energy is close to 0,
      // as for the grating across the wave.
      EXPECT_NEAR(r, expected, 1e-4 + 1e-3 * expected) << n;
    }
  }
  // A wave along the grating answers more than one across it.
  vlf_CompactWaveData atom;
  atom.create(16, 16, 0, 0, 2, 2, 4, static_cast<float>(M_PI / 2), 0, static_cast<float>(2 * M_PI));
  const Window a(along);
  const Window b(across);
  // Across the wave, the cells of a row have equal sums, and the phases -96, -32, 32 and 96 nearly
  // cancel them; only the uneven window weights leave a small rest.
  EXPECT_GT(atom.response(a.patchE.sumE, a.patchE.sqSumE, 17, 4, 0, 1.0f / 16),
            10 * atom.response(b.patchE.sumE, b.patchE.sqSumE, 17, 4, 0, 1.0f / 16));
}

// A one-stage-per-atom wave cascade with the given acceptance thresholds.
vlf_CompactWaveFeature waveCascade(const std::vector<float>& accA) {
  // Each stage adds exactly 0.5, so the running activity after stage s, counted from 1, is 0.5 * s
  // whatever the image shows. The tests derive their stage counts and confidences from this.
  vlf_CompactWaveFeature f;
  f.patchWidthE = 16;
  f.patchHeightE = 16;
  // Must equal the 4 cells per side given to create below.
  f.colsE = 4;
  for (size_t s = 0; s < accA.size(); ++s) {
    vlf_CompactWaveData atom;
    atom.create(16, 16, 0, 0, 2, 2, 4, static_cast<float>(M_PI / 2), 0,
                static_cast<float>(2 * M_PI));
    // The bin does not matter here, because all sixteen activities are the same.
    atom.thrArr(filled(15, 0.0f));
    atom.actArr(filled(16, 0.5f));  // every response: activity 0.5
    f.atomArrE.push_back(atom);
    // One entry for this stage in each of the parallel arrays; they have to grow together. A
    // rejection threshold of 0 lets the positive running activity pass.
    f.stageSizeArrE.add(1);
    f.rejThrArrE.add(0.0f);
    f.fprArrE.add(0.1f);
    f.accThrArrE.add(accA[s]);
  }
  // Comes last, when the stage list is complete, so that all the stages just added take part in
  // evaluate.
  f.resetActiveStages();
  return f;
}

TEST(CompactWaveFeatureTest, AcceptanceEndsTheCascadeEarly) {
  vlf_init();
  const Window win(noise(16, 16, 9));
  // The running activity is 0.5 after the first stage, below 10, and 1.0 after the second, which
  // reaches 0.9 and accepts. The third stage is not run.
  vlf_CompactWaveFeature f = waveCascade({10.0f, 0.9f, 10.0f});
  vlf_Opinion opinion;
  EXPECT_EQ(f.evaluate(win.patchE, opinion), 1);
  EXPECT_EQ(opinion.stageE, 1u);    // the accepting stage is not counted
  EXPECT_EQ(opinion.stagesE, 3u);
  EXPECT_EQ(opinion.activityE, 1.0f);
  EXPECT_EQ(opinion.confidenceE, 0.5f + 1.0f);  // but its margin is
  // activity ignores the thresholds and sums all three stages: 3 * 0.5.
  EXPECT_EQ(f.activity(win.patchE), 1.5f);
  // Stored without acceptance thresholds: it never accepts early.
  f.accThrArrE.size(0, false);
  const vlf_CompactWaveFeature back = readText<vlf_CompactWaveFeature>(text(f));
  ASSERT_EQ(back.accThrArrE.size(), 3);
  // The missing thresholds are filled with the largest float, which no running activity here
  // reaches, so evaluate passes through all stages and returns 0 instead of 1.
  EXPECT_EQ(back.accThrArrE[2], 3.4028235e38f);
  vlf_Opinion fresh;
  EXPECT_EQ(back.evaluate(win.patchE, fresh), 0);
  EXPECT_EQ(fresh.stageE, 3u);
  // Rejection keeps only the earlier margins.
  vlf_CompactWaveFeature strict = waveCascade({10.0f, 10.0f});
  // The second stage now needs 2.0 but the running activity is 1.0. The activity keeps the
  // rejecting stage's share, while the confidence stays at the first stage's margin of 0.5.
  strict.rejThrArrE[1] = 2.0f;
  vlf_Opinion rejected;
  EXPECT_EQ(strict.evaluate(win.patchE, rejected), -1);
  EXPECT_EQ(rejected.stageE, 1u);
  EXPECT_EQ(rejected.confidenceE, 0.5f);
  EXPECT_EQ(rejected.activityE, 1.0f);
}

TEST(CompactFeaturesTest, TurnedCascadesOnTurnedImagesAgree) {
  vlf_init();
  eim_ByteImage image = noise(16, 16, 21);
  const auto turned = [](const eim_ByteImage& imageA, bool rightA) {
    eim_ByteImage out;
    out.size(16, 16);
    for (int32 y = 0; y < 16; ++y) {
      for (int32 x = 0; x < 16; ++x) {
        // Right: pixel (x, y) moves to (15 - y, x).
        if (rightA) {
          out.arrPtrE[x * 16 + (15 - y)] = imageA.arrPtrE[y * 16 + x];
        } else {
          out.arrPtrE[y * 16 + (15 - x)] = imageA.arrPtrE[y * 16 + x];
        }
      }
    }
    return out;
  };
  vlf_CompactQuadFeature quad;
  quad.patchWidthE = 16;
  quad.patchHeightE = 16;
  quad.stageSizeArrE.add(2);
  // Far below any possible total, so the quad cascade does not reject.
  quad.rejThrArrE.add(-1e9f);
  quad.fprArrE.add(0.1f);
  ebs_FloatArr thresholds;
  for (int32 t = 0; t < 15; ++t) thresholds.add(-1.4f + 0.2f * t);
  ebs_FloatArr acts;
  // A different activity for each bin, so an atom that lands in the wrong bin after a turn changes
  // the sum.
  for (int32 b = 0; b < 16; ++b) acts.add(0.1f * b - 0.7f);
  for (uint16 sig : {uint16(0x0F0F), uint16(0x1337)}) {
    vlf_CompactQuadData atom;
    // Both signatures give cells 3 pixels wide, at x = 1 and x = 3. The atoms reach x = 13 and x =
    // 15, inside the patch but off its centre, so a turn has to move them and not just rearrange
    // their signs.
    atom.create(16, 16, 1 + sig % 3, 2, 2 + sig % 2, 3, sig);
    atom.thrArr(thresholds);
    atom.actArr(acts);
    quad.atomArrE.push_back(atom);
  }
  quad.resetActiveStages();
  vlf_CompactWaveFeature wave = waveCascade({10.0f});
  // Cells of 3 x 2 pixels and different wave numbers in x and y, so swapped sides or swapped
  // components would show.
  wave.atomArrE[0].create(16, 16, 1, 2, 3, 2, 4, 1.2f, 0.7f, 5.0f);
  wave.atomArrE[0].thrArr(0.0f, 0.2f, thresholds);
  wave.atomArrE[0].actArr(acts);
  const Window original(image);
  const Window right(turned(image, true));
  const Window mirrored(turned(image, false));
  for (vlf_Feature* f : {static_cast<vlf_Feature*>(&quad), static_cast<vlf_Feature*>(&wave)}) {
    const float before = f->activity(original.patchE);
    f->roll(90);
    EXPECT_NEAR(f->activity(right.patchE), before, 1e-4);
    // Turned back before the mirror test, which starts from the original cascade.
    f->roll(-90);
    EXPECT_NEAR(f->activity(original.patchE), before, 1e-6);
    f->mirror(0);
    EXPECT_NEAR(f->activity(mirrored.patchE), before, 1e-4);
    // The second mirror restores the cascade, as the checks after the loop and the next pass
    // expect it unturned.
    f->mirror(0);
  }
  const vlf_CompactWaveData& atom = wave.atomArrE[0];
  // Copied out before the roll, because atom refers to the element that roll changes in place.
  const int8 kx = atom.kxE;
  const int8 ky = atom.kyE;
  wave.roll(90);
  // A right turn moves (x, y) to (15 - y, x): the x direction becomes y and the y direction
  // becomes -x, so (kx, ky) turns into (-ky, kx).
  EXPECT_EQ(wave.atomArrE[0].kxE, static_cast<int8>(-ky));
  EXPECT_EQ(wave.atomArrE[0].kyE, kx);
  wave.roll(-90);
  EXPECT_EQ(wave.atomArrE[0].kxE, kx);
  EXPECT_EQ(wave.atomArrE[0].kyE, ky);
  EXPECT_EQ(errorText([&] { quad.roll(45); }),
            "ert_Error void vlf_CompactQuadFeature::roll( float angleA ):\n"
            "angleA must be multiple of 90 within range -270, ..., 270");
  EXPECT_EQ(errorText([&] { wave.mirror(180); }),
            "ert_Error void vlf_CompactWaveFeature::mirror( float angleA ):\n"
            "only angle values 0, 90 are allowed");
  // Stored forms: 46 and 48 bytes a binary atom.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(quad, kind), kind), text(quad, kind));
    EXPECT_EQ(text(roundTrip(wave, kind), kind), text(wave, kind));
  }
  vlf_CompactQuadFeature oneLess = quad;
  oneLess.atomArrE.pop_back();
  // The stage size follows the removed atom, so the two stored forms differ by one atom and
  // nothing else.
  oneLess.stageSizeArrE[0] = 1;
  EXPECT_EQ(text(quad, esm_IO_BINARY).size() - text(oneLess, esm_IO_BINARY).size(), 46u);
  vlf_CompactWaveFeature twoWaves = waveCascade({10.0f, 10.0f});
  vlf_CompactWaveFeature oneWave = waveCascade({10.0f});
  // An empty second stage gives this cascade as many per-stage entries as twoWaves, so the size
  // difference is a single atom.
  oneWave.stageSizeArrE.add(0);
  oneWave.rejThrArrE.add(0.0f);
  oneWave.fprArrE.add(0.1f);
  oneWave.accThrArrE.add(10.0f);
  EXPECT_EQ(text(twoWaves, esm_IO_BINARY).size() - text(oneWave, esm_IO_BINARY).size(), 48u);
}

TEST(CompactFeaturesTest, ReadingRefusesBrokenCascades) {
  vlf_init();
  const vlf_CompactWaveFeature good = waveCascade({10.0f});
  const auto refusal = [](const vlf_CompactWaveFeature& fA) {
    // Writing a broken cascade succeeds; the refusal comes when the text is read back.
    return errorText([&] { readText<vlf_CompactWaveFeature>(text(fA)); });
  };
  vlf_CompactWaveFeature noCols = good;
  noCols.colsE = 0;
  EXPECT_EQ(refusal(noCols),
            "ert_Error void vlf_CompactWaveFeature::checkIntegrity() const:\n"
            "cols (0) < 1 with 1 atoms");
  vlf_CompactWaveFeature offTable = good;
  // The fourth column would use index 250 + 3 * 8 = 274, against 140 in the valid atom.
  offTable.atomArrE[0].gaussStartE = 250;
  EXPECT_EQ(refusal(offTable),
            "ert_Error void vlf_CompactWaveData::checkIntegrity( int32 "
            "patchWidthA, int32 patchHeightA ) const:\nIntegrity test failed");
  vlf_CompactWaveFeature tooActive = good;
  tooActive.activeStagesE = 2;
  EXPECT_EQ(refusal(tooActive),
            "ert_Error void vlf_CompactWaveFeature::checkIntegrity() const:\n"
            "activeStagesE > stageSizeArrE.size()");
  vlf_CompactWaveFeature noThresholds = good;
  noThresholds.rejThrArrE.size(0, false);
  EXPECT_NE(refusal(noThresholds).find("0 rejection thresholds for 1 stages"),
            std::string::npos);
  // Negative active stages evaluate nothing and leave the counters.
  vlf_CompactQuadFeature quad;
  quad.activeStages(-3);
  EXPECT_EQ(quad.activeStages(), -3);
  vlf_Opinion opinion;
  opinion.activityE = 2.0f;
  // The temporary Window lives until the end of the full expression, so its patch is still valid
  // during evaluate.
  EXPECT_EQ(quad.evaluate(Window(noise(4, 4, 1)).patchE, opinion), 0);
  EXPECT_EQ(opinion.stagesE, 0u);
  EXPECT_EQ(opinion.activityE, 2.0f);
}

}  // namespace
