/*
 * Checks the rectangle, quad and wave atoms and the cascades built from them. Tables turns a pixel
 * function into integral tables and a patch; atoms are created, given activities or thresholds,
 * and placed in a cascade, often by oneStage, which is then evaluated on that patch. Some tests
 * compare with hand-worked numbers, others require that turning the cascade and the patch together
 * changes nothing. The rest cover stage-by-stage evaluation, stored forms, and the refusal of
 * inconsistent data on reading.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/QuadFeature.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/ColorDetector/WaveFeature.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

// Integral tables of a width x height patch whose channel k at (x, y) is
// valueA(x, y, k), with the patch pointing at their origin.
struct Tables {
  // The patch holds raw pointers into these two vectors, so it can be used only while this object
  // lives and the vectors are not resized.
  std::vector<uint32> lin;
  std::vector<uint32> sqr;
  vcf_Patch patch;

  Tables(int32 widthA, int32 heightA,
         const std::function<uint32(int32, int32, int32)>& valueA) {
    // Four interleaved channels per column plus one leading column of zeros; a patch 4 wide has
    // rows of 20 entries.
    const int32 iw = 4 * (widthA + 1);
    lin.assign(static_cast<size_t>(iw) * (heightA + 1), 0);
    sqr = lin;
    // Row 0 and column 0 stay zero, so the sums below need no special case at the border. The
    // loops start at 1, and the pixel function gets x - 1 and y - 1.
    for (int32 y = 1; y <= heightA; ++y) {
      for (int32 x = 1; x <= widthA; ++x) {
        for (int32 k = 0; k < 4; ++k) {
          const uint32 v = valueA(x - 1, y - 1, k);
          const size_t i = static_cast<size_t>(y) * iw + 4 * x + k;
          const size_t up = i - iw, left = i - 4, diag = i - iw - 4;
          // The area above and the area to the left both contain the diagonal one, so it is taken
          // off once. Unsigned arithmetic wraps, which leaves differences between entries correct.
          lin[i] = v + lin[up] + lin[left] - lin[diag];
          sqr[i] = v * v + sqr[up] + sqr[left] - sqr[diag];
        }
      }
    }
    patch.widthE = widthA;
    patch.heightE = heightA;
    patch.intWidthE = iw;
    patch.linE = lin.data();
    patch.sqrE = sqr.data();
  }
};

// Repeatable pixels from 0 to 250. The x * y term bends the pattern, so that it is no plain slope,
// and kA shifts it so that the channels differ.
uint32 noise(int32 xA, int32 yA, int32 kA) {
  return static_cast<uint32>((xA * 37 + yA * 91 + kA * 53 + xA * yA * 7) % 251);
}

// The length is set first, because the loop writes straight through arrPtrE.
ebs_FloatArr floats(std::vector<float> valuesA) {
  ebs_FloatArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr.arrPtrE[i] = valuesA[i];
  return arr;
}

ebs_ShortArr shorts(std::vector<int16> valuesA) {
  ebs_ShortArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr.arrPtrE[i] = valuesA[i];
  return arr;
}

// Activities that differ in every bin, so a wrong bin shows.
ebs_FloatArr distinctActs() {
  // The entries rise from -2.5 to 3.125 in steps of 0.375; both signs occur and none is zero.
  std::vector<float> acts;
  for (int32 i = 0; i < 16; ++i) acts.push_back(float(i * 3 - 20) / 8);
  return floats(acts);
}

// One stage of the given atoms that never rejects.
template <class F, class A>
void oneStage(F& featureA, const std::vector<A>& atomsA) {
  featureA.atomArrE = atomsA;
  featureA.stageSizeArrE = shorts({static_cast<int16>(atomsA.size())});
  featureA.rejThrArrE = floats({-1e30f});
  featureA.fprArrE = floats({0.5f});
  // Must follow the stage sizes, since it sets the active count to the number of stages they
  // describe.
  featureA.resetActiveStages();
}

class StagedFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vcf_init(); }
};

TEST_F(StagedFeatureTest, RectAtomArithmetic) {
  // Luminance 0, 64, 0, 64 (variance 1024); channel 1 holds 100, 100, 50, 50.
  Tables t(4, 1, [](int32 x, int32, int32 k) -> uint32 {
    return k == 0 ? (x % 2) * 64 : (x < 2 ? 100 : 50);
  });
  vcf_RectData atom;
  // A type is shape x 4 + channel, and 76 is the first value past the last of the 19 shapes.
  EXPECT_FALSE(atom.create(4, 1, 0, 0, 2, 1, 76));
  ASSERT_TRUE(atom.create(4, 1, 0, 0, 2, 1, 0 * 4 + 1));
  // Channel 1 sums to 200 in the left cell and 100 in the right one, so the response is 4096 x
  // (200 - 100) = 409600.
  EXPECT_EQ(atom.argWeightE, 4096);
  EXPECT_EQ(atom.argOffsetE, 0);
  EXPECT_EQ(atom.response(t.lin.data(), t.patch.intWidthE), 409600);
  atom.actArr(distinctActs());
  // 209715200 = 512 x 409600 lies in bin 12.
  EXPECT_EQ(atom.activity(209715200),
            vcf_staged::shiftedActivity(atom.actArrE[12], atom.actShiftE));

  vcf_RectFeature feature;
  feature.patchWidthE = 4;
  feature.patchHeightE = 1;
  feature.invAreaE = 0.25f;
  oneStage(feature, std::vector<vcf_RectData>{atom});
  // Atom activities are whole numbers in units of 1/65536, while the cascade reports a float.
  const float expected = float(atom.activity(209715200)) / 65536;
  EXPECT_FLOAT_EQ(feature.activity(t.patch), expected);
  // The explicit normaliser: 1/32 gives the same 512.
  vcf_Opinion opinion;
  // The result is 0 when the stages run to the end with neither a rejection nor an early
  // acceptance.
  EXPECT_EQ(feature.evaluate(t.patch, 1.0f / 32, opinion), 0);
  EXPECT_FLOAT_EQ(opinion.activityE, expected);

  struct BinCase {
    int32 value;
    int32 bin;
  };
  vcf_RectData bins;
  // With shift 0 an activity is the table entry itself, so storing i + 1 lets the result name its
  // bin.
  for (int32 i = 0; i < 16; ++i) bins.actArrE[i] = static_cast<int8>(i + 1);
  // The bin is the value divided by 2^24, held within 0 to 15: 0x01000000 is the first value of
  // bin 1, and negative or very large values land in the end bins.
  for (const BinCase& c : {BinCase{-1, 0}, BinCase{0x0FFFFFFF, 15},
                           BinCase{0x01000000, 1}, BinCase{0x7FFFFFFF, 15}}) {
    EXPECT_EQ(bins.activity(c.value), c.bin + 1) << c.value;
  }
  // C++ leaves a 32-bit shift by 32 undefined, so the atom has to give 0 here by itself. A shift
  // of 31 still moves entry 1 into the sign bit.
  bins.actShiftE = 32;
  EXPECT_EQ(bins.activity(0), 0);
  bins.actShiftE = 31;
  EXPECT_EQ(bins.activity(0), int32(0x80000000u));

  EXPECT_THAT(errorText([&] { atom.actArr(floats({1, 2})); }),
              HasSubstr("actArrA.size() = 2 must be 16"));
  vcf_RectData invalid;
  // An unknown type yields a response of 0, but mirrorX and inside throw on it.
  invalid.typeE = 80;
  EXPECT_EQ(invalid.response(t.lin.data(), t.patch.intWidthE), 0);
  EXPECT_THAT(errorText([&] { invalid.mirrorX(4); }),
              HasSubstr(": unhandled type '80'"));
  EXPECT_THAT(errorText([&] { invalid.inside(4, 1); }),
              HasSubstr("invalid type"));
}

TEST_F(StagedFeatureTest, RectMirrorArithmetic) {
  vcf_RectData atom;
  atom.create(20, 4, 2, 0, 3, 1, 0);
  atom.argOffsetE = 1000;
  atom.actArr(distinctActs());
  vcf_RectData mirrored = atom;
  mirrored.mirrorX(20);
  // The two cells of 3 pixels span 6, so the mirrored left edge is 20 - 2 - 6 = 12.
  EXPECT_EQ(mirrored.xE, 12);
  // Mirroring swaps the two cells and negates the response, so an argument v becomes 0x0FFFFFFF -
  // v and bin b becomes 15 - b. For example 209715200 in bin 12 turns into 58720255 in bin 3,
  // which is why the activities have to be reversed as well.
  EXPECT_EQ(mirrored.argOffsetE, 0x0FFFFFFF - 1000);
  for (int32 i = 0; i < 16; ++i) {
    EXPECT_EQ(mirrored.actArrE[i], atom.actArrE[15 - i]);
  }
}

// The patch turned clockwise, anticlockwise, mirrored left-right or
// top-bottom, as each roll or mirror turns a cascade.
uint32 turnedNoise(int32 turnA, int32 wA, int32 hA, int32 xA, int32 yA,
                   int32 kA) {
  // Each case maps a pixel of the turned patch back to the plain one. Clockwise, the old top left
  // pixel (0, 0) appears at x = hA - 1, y = 0, the new top right.
  switch (turnA) {
    case 0: return noise(yA, hA - 1 - xA, kA);  // new patch is h x w
    case 1: return noise(wA - 1 - yA, xA, kA);
    case 2: return noise(wA - 1 - xA, yA, kA);
    default: return noise(xA, hA - 1 - yA, kA);
  }
}

template <class F>
void applyTurn(F& featureA, int32 turnA) {
  // The case numbers must match those of turnedNoise, or the cascade and its patch would be turned
  // in different ways.
  switch (turnA) {
    case 0: featureA.roll(90); break;
    case 1: featureA.roll(-90); break;
    case 2: featureA.mirror(0); break;
    default: featureA.mirror(90); break;
  }
}

// featureA's activity on the noise patch equals that of each of its turns
// on the turned patch.
template <class F>
void expectTurnsAgree(const F& featureA, const std::string& whatA) {
  const int32 w = featureA.patchWidthE;
  const int32 h = featureA.patchHeightE;
  Tables plain(w, h, noise);
  const float base = featureA.activity(plain.patch);
  for (int32 turn = 0; turn < 4; ++turn) {
    F turned = featureA;
    applyTurn(turned, turn);
    // The two quarter turns exchange width and height; the two mirrors keep them.
    const bool swap = turn < 2;
    Tables t(swap ? h : w, swap ? w : h, [&](int32 x, int32 y, int32 k) {
      return turnedNoise(turn, w, h, x, y, k);
    });
    // The turned atoms must still lie within the turned patch before they are evaluated there.
    EXPECT_NO_THROW(turned.checkIntegrity());
    EXPECT_FLOAT_EQ(turned.activity(t.patch), base) << whatA << " turn "
                                                    << turn;
  }
}

TEST_F(StagedFeatureTest, RectTurnsKeepActivityForEveryShapeAndChannel) {
  for (uint32 type = 0; type < 76; ++type) {
    vcf_RectData atom;
    // Unequal cell sides, unequal patch sides and an off-centre position make a mix-up of x and y
    // change the result.
    ASSERT_TRUE(atom.create(14, 15, 1, 2, 2, 3, type)) << type;
    // A weight and offset other than the defaults make the turns carry both over correctly too.
    atom.setWgtOffs(2.5f, 7.3f);
    atom.actArr(distinctActs());
    vcf_RectFeature feature;
    feature.patchWidthE = 14;
    feature.patchHeightE = 15;
    // The inverse area has to match the patch size; it stays valid through the turns because they
    // keep the area.
    feature.invAreaE = 1.0f / (14 * 15);
    oneStage(feature, std::vector<vcf_RectData>{atom});
    expectTurnsAgree(feature, "type " + std::to_string(type));
  }
}

TEST_F(StagedFeatureTest, RollAndMirrorIdentitiesAndRefusals) {
  vcf_RectFeature feature;
  feature.patchWidthE = 14;
  feature.patchHeightE = 11;
  feature.specsE.rollE = 10;
  std::vector<vcf_RectData> atoms;
  // Steps of 5 move on to the next channel each time, so the 16 atoms use every channel four times
  // with varied shapes.
  for (uint32 type = 0; type < 76; type += 5) {
    vcf_RectData atom;
    atom.create(14, 11, 1, 2, 2, 3, type);
    atom.actArr(distinctActs());
    atoms.push_back(atom);
  }
  oneStage(feature, atoms);
  const std::string before = text(feature);
  // The pose turns along with the atoms: a roll of 10 becomes -170 after the first half turn and
  // 10 again after the second.
  feature.roll(180);
  EXPECT_NE(text(feature), before);
  feature.roll(180);
  EXPECT_EQ(text(feature), before);
  feature.mirror(0);
  feature.mirror(0);
  EXPECT_EQ(text(feature), before);
  feature.roll(270);
  feature.roll(-270);
  EXPECT_EQ(text(feature), before);
  EXPECT_THAT(errorText([&] { feature.roll(45); }),
              HasSubstr("angleA must be multiple of 90 within range -270, "
                        "..., 270"));
  EXPECT_THAT(errorText([&] { feature.mirror(45); }),
              HasSubstr("only angle values 0, 90 are allowed"));
  // A refused angle must leave the cascade as it was, with no atom or pose already turned.
  EXPECT_EQ(text(feature), before);

  // Only the number of stages matters here, since nothing is evaluated: a request for 100 is cut
  // to 5, and a reset makes all 5 active again.
  feature.stageSizeArrE = shorts({4, 4, 4, 4, 4});
  feature.activeStages(100);
  EXPECT_EQ(feature.activeStages(), 5);
  feature.activeStages(2);
  feature.resetActiveStages();
  EXPECT_EQ(feature.activeStages(), 5);
  EXPECT_THAT(errorText([&] { feature.fpr(1); }),
              HasSubstr("function is not available in vcf_RectFeature"));
}

TEST_F(StagedFeatureTest, RectStagedEvaluation) {
  Tables t(4, 1, [](int32 x, int32, int32 k) -> uint32 {
    return k == 0 ? (x % 2) * 64 : (x < 2 ? 100 : 50);
  });
  vcf_RectData atom;
  atom.create(4, 1, 0, 0, 2, 1, 1);
  // Equal entries make each atom add exactly 1 whatever its response, so the sums below depend on
  // the stages alone.
  atom.actArr(floats(std::vector<float>(16, 1.0f)));  // every bin adds 1
  vcf_RectFeature feature;
  feature.patchWidthE = 4;
  feature.patchHeightE = 1;
  feature.invAreaE = 0.25f;
  feature.atomArrE = {atom, atom, atom};
  feature.stageSizeArrE = shorts({1, 2});
  feature.rejThrArrE = floats({0.5f, 5.0f});
  feature.fprArrE = floats({0.1f, 0.01f});

  vcf_Opinion opinion;
  // Evaluation continues from the activity and confidence already in the opinion, so they start at
  // values other than 0.
  opinion.activityE = 0.25f;
  opinion.confidenceE = 2;
  opinion.statusE = -1;
  // With no active stage nothing can reject: the result is 0 and the activity of 0.25 is carried
  // into the next call unchanged.
  feature.activeStages(0);
  EXPECT_EQ(feature.evaluate(t.patch, opinion), 0);
  EXPECT_EQ(opinion.stageE, 0u);
  EXPECT_EQ(opinion.stagesE, 0u);

  feature.resetActiveStages();
  opinion.statusE = -1;
  // Stage 0: 1.25 passes 0.5 (confidence + 0.75); stage 1 adds both its
  // atoms (3.25) and fails 5.
  EXPECT_EQ(feature.evaluate(t.patch, opinion), -1);
  EXPECT_FLOAT_EQ(opinion.activityE, 3.25f);
  // The confidence grows by the margin of a passed stage, 1.25 - 0.5, and the rejecting stage adds
  // nothing to it.
  EXPECT_FLOAT_EQ(opinion.confidenceE, 2.75f);
  EXPECT_EQ(opinion.stageE, 1u);
  EXPECT_EQ(opinion.stagesE, 2u);
  EXPECT_EQ(feature.evaluate(t.patch), -1);
  // activity sums all three atoms and ignores the rejection thresholds.
  EXPECT_FLOAT_EQ(feature.activity(t.patch), 3);

  // Too little variance rejects before the first stage, so only the status changes and the
  // activity stays 7. The plain activity call does not apply this limit.
  feature.minVarianceE = 2000;  // above the patch's 1024
  vcf_Opinion untouched;
  untouched.activityE = 7;
  untouched.statusE = 1;
  EXPECT_EQ(feature.evaluate(t.patch, untouched), -1);
  EXPECT_EQ(untouched.statusE, -1);
  EXPECT_FLOAT_EQ(untouched.activityE, 7);
  EXPECT_EQ(untouched.stagesE, 0u);
  EXPECT_FLOAT_EQ(feature.activity(t.patch), 3);
}

TEST_F(StagedFeatureTest, QuadAtoms) {
  vcf_QuadData atom;
  atom.create(8, 8, 0, 0, 2, 2, 0xFFFF, 0);
  // The coefficients form a 5 x 5 grid over the corners of the 4 x 4 cells. When all cells have
  // the same sign the inner corners cancel and only the four outer ones remain.
  const std::vector<int32> all = {1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 1};
  // Bits 0 to 7 make the upper two rows positive. The middle line is then shared by two areas of
  // opposite sign, which gives it the weights -2 and 2.
  const std::vector<int32> halves = {1,  0, 0, 0, -1, 0, 0, 0, 0, 0, -2, 0, 0,
                                     0,  2, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1};
  EXPECT_EQ(std::vector<int32>(atom.coeffE, atom.coeffE + 25), all);
  atom.create(8, 8, 0, 0, 2, 2, 0x00FF, 0);
  EXPECT_EQ(std::vector<int32>(atom.coeffE, atom.coeffE + 25), halves);
  EXPECT_EQ(atom.sign(0, 0), 1);
  EXPECT_EQ(atom.sign(3, 0), -1);
  // Row 4 lies outside the cells and has sign 0.
  EXPECT_EQ(atom.sign(4, 0), 0);

  // Response: upper half minus lower half of the cell means over the
  // region's deviation, divided by 16.
  Tables t(8, 8, [](int32, int32 y, int32) -> uint32 { return y < 4 ? 10 : 2; });
  // t = 32 x 10 - 32 x 2 = 256; v = 64 x 3328 - 384^2 = 256^2.
  const float expected = 1;
  EXPECT_FLOAT_EQ(atom.response(t.lin.data(), t.sqr.data(), t.patch.intWidthE,
                                0),
                  expected);
  // Values of 10 and 2 around a mean of 6 have variance 16, below the required 100, so the
  // response is 0.
  EXPECT_EQ(atom.response(t.lin.data(), t.sqr.data(), t.patch.intWidthE, 100),
            0);

  std::vector<float> thr;
  for (int32 i = 1; i <= 15; ++i) thr.push_back(10.0f * i);
  atom.thrArr(0, 256, floats(thr));
  EXPECT_EQ(atom.binE.thrArrE[0], 10);
  // The index counts the thresholds that are not above the response: 10 equals the first one and
  // so reaches bin 1, while 300 passes all 15.
  for (auto c : {std::pair<float, int32>{9, 0}, {10, 1}, {150, 15}, {300, 15}}) {
    EXPECT_EQ(atom.index(c.first), c.second) << c.first;
  }
  EXPECT_FLOAT_EQ(atom.activity(300), 15.0f / 65536);  // shift 0, entry 15
  EXPECT_THAT(errorText([&] { atom.thrArr(floats({1, 2})); }),
              HasSubstr("threshold array has incorrect size"));
  uint16 sig = 0;
  vcf_QuadData::setSig(&sig, 3, 2, true);
  // The bit number is 4 x row + column, here 4 x 3 + 2 = 14.
  EXPECT_EQ(sig, 1u << 14);
  EXPECT_TRUE(vcf_QuadData::getSig(&sig, 3, 2));
  EXPECT_THAT(errorText([&] { vcf_QuadData::getSig(&sig, 0, 4); }),
              HasSubstr("row or column out of range"));

  vcf_QuadData moved;
  moved.create(8, 8, 0, 0, 2, 2, 1 << 0, 0);
  // Bit 0 is the top left cell, and mirroring moves it to the top right, bit 3.
  moved.mirrorX(8);
  EXPECT_EQ(moved.sigE, 1 << 3);
  moved.create(8, 8, 0, 0, 2, 2, (1 << 0) | (1 << 12), 0);
  // Turning right takes the top left cell to the top right and the bottom left cell (bit 12) to
  // the top left.
  moved.rotateRight(8);
  EXPECT_EQ(moved.sigE, (1 << 3) | (1 << 0));
}

// Fifteen thresholds centred on responseA, so that the bin of a response
// other than responseA shows.
ebs_FloatArr thresholdsAround(float responseA) {
  // The small constant keeps the thresholds apart and ascending even when the response is 0.
  const float spread = std::fabs(responseA) / 4 + 1e-4f;
  std::vector<float> thr;
  // The offset of 7.5 puts responseA midway between thresholds 7 and 8, in bin 8, so slight
  // rounding after a turn does not change the bin.
  for (int32 i = 0; i < 15; ++i) thr.push_back(responseA + (i - 7.5f) * spread / 7);
  return floats(thr);
}

TEST_F(StagedFeatureTest, QuadAndWaveTurnsKeepActivity) {
  Tables plain(13, 10, noise);
  const uint32 iw = static_cast<uint32>(plain.patch.intWidthE);
  vcf_QuadFeature quad;
  quad.patchWidthE = 13;
  quad.patchHeightE = 10;
  std::vector<vcf_QuadData> quads;
  for (uint16 sig : {0x1234, 0xF00F, 0x8421}) {
    vcf_QuadData atom;
    atom.create(13, 10, 1, 1, 2, 2, sig, sig % 4);
    // Each atom gets thresholds around its own response on the plain patch, so a turned atom that
    // computes a different value is likely to pick another activity.
    atom.thrArr(thresholdsAround(
        atom.response(plain.lin.data(), plain.sqr.data(), iw, 0)));
    atom.actArr(distinctActs());
    quads.push_back(atom);
  }
  oneStage(quad, quads);
  expectTurnsAgree(quad, "quad");

  vcf_WaveFeature wave;
  wave.patchWidthE = 13;
  wave.patchHeightE = 10;
  wave.colsE = 3;
  std::vector<vcf_WaveData> waves;
  for (float angle : {0.3f, 1.2f, 2.5f}) {
    vcf_WaveData atom;
    ASSERT_TRUE(atom.create(13, 10, 1, 0, 3, 2, 3, 1.3f, angle, 1.0f, 2));
    // The mean weight 1/9 belongs to 3 x 3 cells and is the value the cascade itself passes for
    // colsE = 3.
    atom.thrArr(thresholdsAround(atom.response(
        plain.lin.data(), plain.sqr.data(), iw, 3, 0, 1.0f / 9)));
    atom.actArr(distinctActs());
    waves.push_back(atom);
  }
  oneStage(wave, waves);
  // One acceptance threshold for the one stage, too high to be reached.
  wave.accThrArrE = floats({1e30f});
  expectTurnsAgree(wave, "wave");

  vcf_WaveData back = waves[0];
  back.rotateRight(10, 3);
  // The first turn makes the patch 10 wide, so turning back takes 10 as well.
  back.rotateLeft(10, 3);
  EXPECT_EQ(back.xE, waves[0].xE);
  EXPECT_EQ(back.yE, waves[0].yE);
  EXPECT_EQ(back.kxE, waves[0].kxE);
  EXPECT_EQ(back.kyE, waves[0].kyE);
}

TEST_F(StagedFeatureTest, WaveCreateAndResponse) {
  vcf_WaveData atom;
  EXPECT_TRUE(atom.create(20, 20, 0, 0, 2, 2, 5, 1, 0, 1, 0));
  EXPECT_EQ(atom.gaussStepE, 30);
  // The window is centred on entry 128: five columns start two steps before it, 128 - 2 x 30 = 68,
  // and four start one and a half steps before it, at 83.
  EXPECT_EQ(atom.gaussStartE, 68);
  // One full turn is 256 units, so a wave number of 1 gives 256 / (2 pi) = 40.74, rounded to 41.
  // At angle 0 all of it lies in kx.
  EXPECT_EQ(atom.kxE, 41);
  EXPECT_EQ(atom.kyE, 0);
  atom.create(20, 20, 0, 0, 2, 2, 4, 1, 0, 1, 0);
  EXPECT_EQ(atom.gaussStepE, 30);
  EXPECT_EQ(atom.gaussStartE, 83);
  EXPECT_THAT(errorText([&] { atom.create(20, 20, 0, 0, 1, 1, 9, 2, 0, 0.1f, 0); }),
              HasSubstr("gaussian index out of range: reduce ratio ( k / "
                        "sigma )"));
  // A wave number of 4 gives 4 x 40.74, or 163 after rounding.
  EXPECT_THAT(errorText([&] { atom.create(20, 20, 0, 0, 1, 1, 3, 4, 0, 1, 0); }),
              HasSubstr("kx (163) out of range"));
  EXPECT_FLOAT_EQ(vcf_gauss257TblG[128], 1);
  EXPECT_FLOAT_EQ(vcf_gauss257TblG[0], vcf_gauss257TblG[256]);
  EXPECT_NEAR(vcf_sin256TblG[64], 1, 1e-7);

  // Three columns of cells with sums a, b, c per row and kx = 64: phases
  // -64, 0 and 64, so RE = 3 (b - m) and IM = 3 ((c - m) - (a - m)).
  Tables t(3, 3, [](int32 x, int32, int32) -> uint32 { return x == 0 ? 1 : x == 1 ? 5 : 12; });
  vcf_WaveData phases;
  phases.wE = phases.hE = 1;
  phases.kxE = 64;
  // The nine pixels sum to 54, so the mean is 6. This gives v = 1674, re = -3 and im = 33, and a
  // response of 1098 / 1674, about 0.656.
  const float m = 54.0f / 9;
  const float v = float(3 * (1 + 25 + 144)) * 9 - 54.0f * 54.0f;
  const float re = 3 * (5 - m);
  const float im = 3 * (12 - 1);
  EXPECT_NEAR(phases.response(t.lin.data(), t.sqr.data(), t.patch.intWidthE,
                              3, 0, 1.0f / 9),
              (re * re + im * im) / v, 1e-4);
  // A single cell of one pixel has no variance, so the response must be 0 instead of a division by
  // zero.
  EXPECT_EQ(phases.response(t.lin.data(), t.sqr.data(), t.patch.intWidthE, 1,
                            0, 1),
            0);
}

TEST_F(StagedFeatureTest, WaveAcceptsEarly) {
  Tables t(3, 3, noise);
  vcf_WaveData atom;
  atom.create(3, 3, 0, 0, 1, 1, 3, 1, 0.5f, 1, 0);
  atom.actArr(floats(std::vector<float>(16, 1.0f)));
  vcf_WaveFeature wave;
  wave.patchWidthE = wave.patchHeightE = 3;
  wave.colsE = 3;
  wave.atomArrE = {atom, atom};
  wave.stageSizeArrE = shorts({1, 1});
  wave.rejThrArrE = floats({0.5f, 0.5f});
  wave.accThrArrE = floats({0.75f, 0.75f});
  wave.fprArrE = floats({0, 0});
  wave.resetActiveStages();
  vcf_Opinion opinion;
  // The first atom adds 1, which passes the rejection threshold 0.5 and reaches the acceptance
  // threshold 0.75. Evaluation stops at stage 0 with a confidence of 1 - 0.5.
  EXPECT_EQ(wave.evaluate(t.patch, opinion), 1);
  EXPECT_EQ(opinion.stageE, 0u);
  EXPECT_EQ(opinion.stagesE, 2u);
  EXPECT_FLOAT_EQ(opinion.confidenceE, 0.5f);

  // Stored without acceptance thresholds: they read back as the largest
  // float and the cascade runs to the end.
  wave.accThrArrE = ebs_FloatArr();
  const vcf_WaveFeature read = readText<vcf_WaveFeature>(text(wave));
  ASSERT_EQ(read.accThrArrE.sizeE, 2);
  EXPECT_EQ(read.accThrArrE.arrPtrE[1], std::numeric_limits<float>::max());
  EXPECT_EQ(read.evaluate(t.patch), 0);
}

TEST_F(StagedFeatureTest, StoredFormsAndRefusals) {
  vcf_RectFeature rect;
  rect.patchWidthE = 14;
  rect.patchHeightE = 11;
  rect.invAreaE = 1.0f / 154;
  rect.specsE.panE = 30;
  std::vector<vcf_RectData> rects;
  for (uint32 type = 0; type < 7; ++type) {
    vcf_RectData atom;
    atom.create(14, 11, type, 1, 2, 2, type * 9);
    atom.setWgtOffs(1.5f, -0.25f);
    atom.actArr(distinctActs());
    rects.push_back(atom);
  }
  rect.atomArrE = rects;
  rect.stageSizeArrE = shorts({3, 4});
  rect.rejThrArrE = floats({1, 2});
  rect.fprArrE = floats({0.1f, 0.2f});
  rect.activeStagesE = 2;
  // The third atom has type 2 x 9 = 18, which is written as shape 4 and colour 2.
  EXPECT_THAT(text(rect), HasSubstr("x = 2 y = 1 w = 2 h = 2 shape = 4 color = 2"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_RectFeature back = roundTrip(rect, kind);
    EXPECT_EQ(back.atoms(), 7);
    EXPECT_EQ(text(back), text(rect));
  }

  vcf_QuadFeature quad;
  quad.patchWidthE = quad.patchHeightE = 8;
  vcf_QuadData q;
  q.create(8, 8, 0, 0, 2, 2, 0x1234, 3);
  q.thrArr(floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  oneStage(quad, std::vector<vcf_QuadData>{q, q});
  vcf_WaveFeature wave;
  wave.patchWidthE = wave.patchHeightE = 9;
  wave.colsE = 3;
  vcf_WaveData w;
  w.create(9, 9, 0, 0, 3, 3, 3, 1, 0.4f, 1, 1);
  oneStage(wave, std::vector<vcf_WaveData>{w});
  wave.accThrArrE = floats({4});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_QuadFeature qb = roundTrip(quad, kind);
    EXPECT_EQ(text(qb), text(quad));
    EXPECT_EQ(std::vector<int8>(qb.atomArrE[1].coeffE, qb.atomArrE[1].coeffE + 25),
              std::vector<int8>(q.coeffE, q.coeffE + 25));
    EXPECT_EQ(text(roundTrip(wave, kind)), text(wave));
  }

  // Data evaluation could not run on is refused when read.
  struct Refusal {
    std::function<void()> spoil;
    const char* message;
  };
  // Each case spoils one thing. The sizes 8 and -1 still add up to the 7 atoms, so a check of the
  // sum alone would let them through.
  const std::vector<Refusal> refusals = {
      {[&] { rect.atomArrE[0].xE = 13; }, "Integrity test failed"},
      {[&] { rect.rejThrArrE = floats({1}); }, "1 rejection thresholds for 2 stages"},
      {[&] { rect.stageSizeArrE = shorts({8, -1}); }, "stage 1 has a negative size (-1)"},
      {[&] { rect.activeStagesE = 3; }, "active stages (3) exceed the 2 stages"},
  };
  for (const Refusal& r : refusals) {
    // The lambdas change rect itself. After the second swap spoilt holds the damaged cascade and
    // rect the intact one, ready for the next case.
    vcf_RectFeature spoilt = rect;
    std::swap(spoilt, rect);
    r.spoil();
    std::swap(spoilt, rect);
    EXPECT_THAT(errorText([&] { readText<vcf_RectFeature>(text(spoilt)); }),
                HasSubstr(r.message));
  }
  wave.atomArrE[0].gaussStepE = 200;  // 2 x 200 past the window table
  EXPECT_THAT(errorText([&] { readText<vcf_WaveFeature>(text(wave)); }),
              HasSubstr("Integrity test failed"));
  // The atom is restored before each new fault, so that the error can come only from the field
  // under test.
  wave.atomArrE[0] = w;
  wave.atomArrE[0].colorE = 4;  // the tables hold channels 0 to 3
  EXPECT_THAT(errorText([&] { readText<vcf_WaveFeature>(text(wave)); }),
              HasSubstr("Integrity test failed"));
  wave.atomArrE[0] = w;
  // The fault is in the second atom, which shows that the check does not stop at the first.
  quad.atomArrE[1].colorE = 4;
  EXPECT_THAT(errorText([&] { readText<vcf_QuadFeature>(text(quad)); }),
              HasSubstr("Integrity test failed"));
  wave.accThrArrE = floats({1, 2});
  // The sizes still add up to one atom and there are three rejection thresholds, so only the
  // acceptance thresholds disagree with the stages.
  wave.stageSizeArrE = shorts({0, 1, 0});
  wave.rejThrArrE = floats({0, 0, 0});
  EXPECT_THAT(errorText([&] { readText<vcf_WaveFeature>(text(wave)); }),
              HasSubstr("2 acceptance thresholds for 3 stages"));
}

}  // namespace
