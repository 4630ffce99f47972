/*
 * Checks the rectangle atom's fixed-point arithmetic first, then whole cascades: turning, staging,
 * flat patches and storage. Atoms are compared with sums and bins worked out by hand. Cascades
 * come from randomCascade and are compared with themselves, either turned along with the image,
 * cut to fewer active stages, or written and read back. Many checks ask for exact equality, which
 * works because the stage totals are integer sums that do not depend on the order of the atoms.
 */
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vlf_testing::noise;
using vlf_testing::randomCascade;

// A patch over a whole image with its tables (kept alive by the caller).
struct Window {
  // Takes its own copy of the image and builds the tables from that copy, so a temporary image may
  // be passed in.
  explicit Window(const eim_ByteImage& imageA) : imageE(imageA) {
    patchE.create(imageE, sumE, sqSumE);
  }
  eim_ByteImage imageE;
  ebs_IntArr sumE, sqSumE;
  vlf_Patch patchE;
};

TEST(CompactRectDataTest, BinsOffsetsAndInversion) {
  vlf_CompactRectData atom;
  for (int32 i = 0; i < 16; ++i) atom.actArrE[i] = static_cast<int8>(i - 8);
  // Shift 16 makes one activity step 65536, which is 1.0 in 16.16 form.
  atom.actShiftE = 16;
  struct Case {
    int32 r, bin;
  };
  // A bin is 2^24 wide and there are sixteen, so bins cover 0 to 2^28 - 1. Responses outside are
  // held at bin 0 or 15: (7 << 24) + 3 falls in bin 7, -5 in bin 0.
  for (const Case& c : {Case{(1 << 24) - 1, 0}, Case{1 << 24, 1}, Case{1 << 28, 15},
                        Case{0x7FFFFFFF, 15}, Case{-5, 0}, Case{(7 << 24) + 3, 7}}) {
    EXPECT_EQ(atom.activity(c.r), (c.bin - 8) * 65536) << c.r;
  }
  atom.actShiftE = 32;
  // This response lies in bin 2, whose entry is -6; a shift of 32 must still give a plain 0.
  EXPECT_EQ(atom.activity(1 << 25), 0);
  atom.actShiftE = 16;
  atom.argOffsetE = 12345;
  const vlf_CompactRectData before = atom;
  atom.invert();
  // 268435455 is 2^28 - 1, the top of the bin range. For r = 3 << 24 the original lands in bin 3;
  // the inverted atom with -r lands in bin 12, and its reversed activities hold the old entry 3
  // there.
  EXPECT_EQ(atom.argOffsetE, 268435455 - 12345);
  EXPECT_EQ(atom.actArrE[0], 7);
  // The negated response finds the activity of the original.
  for (int32 r : {3 << 24, (9 << 24) + 77, -(1 << 20)}) {
    EXPECT_EQ(atom.activity(-r), before.activity(r)) << r;
  }
  // Inverting twice takes the offset from the same constant twice and reverses the activities
  // twice, which restores both.
  atom.invert();
  EXPECT_EQ(atom.argOffsetE, 12345);
  EXPECT_EQ(atom.actArrE[3], before.actArrE[3]);
}

TEST(CompactRectDataTest, WeightsActivitiesAndRefusals) {
  vlf_init();
  vlf_CompactRectData atom;
  EXPECT_TRUE(atom.create(24, 24, 0, 0, 4, 8, 0));
  EXPECT_EQ(atom.argWeightE, 256);
  EXPECT_EQ(atom.argOffsetE, 0);
  EXPECT_TRUE(atom.create(24, 24, 0, 0, 6, 6, 6));
  EXPECT_EQ(atom.argWeightE, 50);
  atom.setWgtOffs(2, 0.5f);
  // Twice the 50 that create has set for this atom.
  EXPECT_EQ(atom.argWeightE, 100);
  // 0.5 * 2^24: offsets are given in bins, so this moves a response by half a bin.
  EXPECT_EQ(atom.argOffsetE, 8388608);
  // 18 is the last pattern. An unknown type is refused before the fields are overwritten, unlike
  // the position case that follows.
  EXPECT_FALSE(atom.create(24, 24, 0, 0, 4, 8, 19));
  EXPECT_EQ(atom.typeE, 6);  // unchanged
  EXPECT_FALSE(atom.create(24, 24, 20, 0, 4, 8, 0));  // reaches past x = 24
  // The position is kept although create has returned false, so the return value must be checked
  // before the atom is used.
  EXPECT_EQ(atom.xE, 20);

  ebs_FloatArr acts;
  for (int32 i = 0; i < 16; ++i) acts.add(static_cast<float>(i - 8) / 8.0f);
  atom.actArr(acts);
  // In 16.16 form -1.0 is -65536 = -64 * 2^10, and the entry for 1/8 is 8192 = 8 * 2^10.
  EXPECT_EQ(atom.actShiftE, 10);
  EXPECT_EQ(atom.actArrE[0], -64);
  EXPECT_EQ(atom.actArrE[9], 8);
  ebs_FloatArr zeros;
  for (int32 i = 0; i < 16; ++i) zeros.add(0);
  atom.actArr(zeros);
  EXPECT_EQ(atom.actShiftE, 255);
  EXPECT_EQ(atom.activity(1 << 26), 0);
  // Too large for 8 bits: saturated, not wrapped to the other sign.
  ebs_FloatArr large = zeros;
  large[3] = 200;
  large[4] = -200;
  atom.actArr(large);
  // With shift 16 one step is 1.0, so 8 bits cover -128 to 127 and both 200 and -200 are cut off.
  EXPECT_EQ(atom.actShiftE, 16);
  EXPECT_EQ(atom.actArrE[3], 127);
  EXPECT_EQ(atom.actArrE[4], -128);
  EXPECT_EQ(errorText([&] { atom.actArr(ebs_FloatArr()); }),
            "ert_Error void vlf_CompactRectData::actArr( const ebs_FloatArr& "
            "actArrA ):\nactArrA.size() = 0 must be 16");

  // A cell of no area is refused, never divided by.
  EXPECT_EQ(errorText([&] { atom.create(24, 24, 0, 0, 0, 8, 0); }),
            "ert_Error void vlf_CompactRectData::setWgtOffs( float wgtA, float "
            "offsA ):\ncell of 0 x 8 pixels");
  // Written directly, since create would refuse such a type.
  atom.typeE = 30;
  EXPECT_EQ(errorText([&] { atom.inside(24, 24); }),
            "ert_Error bool vlf_CompactRectData::inside( int32 patchWidthA, "
            "int32 patchHeightA ) const:\ninvalid type");
  EXPECT_EQ(errorText([&] { atom.mirrorY(24); }),
            "ert_Error void vlf_CompactRectData::mirrorY( vlf_RFRect& rectA, "
            "int32 patchHeightA ): unhandled type '30'");
  // An unknown pattern answers 0 without touching the table; the null pointer would fail
  // otherwise.
  EXPECT_EQ(atom.response(nullptr, 25), 0);
}

TEST(CompactRectDataTest, ResponsesAreWeightedCellSums) {
  vlf_init();
  // Step edge: left half 10, right half 200.
  eim_ByteImage image;
  image.size(8, 8);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) image.arrPtrE[y * 8 + x] = x < 4 ? 10 : 200;
  }
  Window win(image);
  vlf_CompactRectData atom;
  ASSERT_TRUE(atom.create(8, 8, 0, 0, 4, 4, 0));  // +left -right
  // Replaces the weight set by create, so the response is the bare sum of the signed cells.
  atom.argWeightE = 1;
  // 9 is the row length of the tables for 8 pixels: 160 - 3200 = -3040.
  EXPECT_EQ(atom.response(win.patchE.sumE, 9), 16 * 10 - 16 * 200);
  // Pattern 6 weighs the middle cell -8 and its eight neighbours +1.
  ASSERT_TRUE(atom.create(8, 8, 1, 1, 2, 2, 6));  // 3 x 3 cells of 2 x 2
  atom.argWeightE = 3;
  // Cells over x 1..6: columns 1-2 (10), 3-4 (10, 200), 5-6 (200).
  const int32 col0 = 4 * 10, col1 = 2 * 10 + 2 * 200, col2 = 4 * 200;
  // The cell sums are 40, 420 and 800 in each row. The rows give 1260, -2520 and 1260, which add
  // up to 0, because the edge runs through the middle of the atom.
  const int32 expected = 3 * (col0 + col1 + col2 + col0 - 8 * col1 + col2 +
                              col0 + col1 + col2);
  EXPECT_EQ(atom.response(win.patchE.sumE, 9), expected);
}

// A rolled or mirrored cascade on the equally turned or mirrored image
// gives the same opinion, atoms of all 19 patterns included.
TEST(CompactRectFeatureTest, TurnedCascadesOnTurnedImagesAgree) {
  vlf_init();
  const int32 n = 24;
  const eim_ByteImage image = noise(n, n, 3);
  // fromA maps a target pixel to its source index, so each target pixel is written exactly once.
  auto turned = [&](const std::function<int32(int32, int32)>& fromA) {
    eim_ByteImage out;
    out.size(n, n);
    for (int32 y = 0; y < n; ++y) {
      for (int32 x = 0; x < n; ++x) out.arrPtrE[y * n + x] = image.arrPtrE[fromA(x, y)];
    }
    return out;
  };
  // Pixel (x, y) of the turned image comes from the original at ...
  const auto right = [&](int32 x, int32 y) { return (n - 1 - x) * n + y; };
  const auto left = [&](int32 x, int32 y) { return x * n + (n - 1 - y); };
  const auto half = [&](int32 x, int32 y) { return (n - 1 - y) * n + (n - 1 - x); };
  const auto flipX = [&](int32 x, int32 y) { return y * n + (n - 1 - x); };
  const auto flipY = [&](int32 x, int32 y) { return (n - 1 - y) * n + x; };

  const vlf_CompactRectFeature base = randomCascade(n, n, {7, 6, 6}, 11);
  Window original(image);
  vlf_Opinion expected;
  // The unturned cascade must pass all three stages; after an early rejection the comparison would
  // cover just part of the atoms.
  ASSERT_EQ(base.evaluate(original.patchE, expected), 0);
  ASSERT_EQ(expected.stageE, 3u);

  struct Case {
    const char* name;
    std::function<void(vlf_CompactRectFeature&)> change;
    std::function<int32(int32, int32)> from;
  };
  // A roll by 270 is the same turn as one by -90, so both expect the left-turned image.
  const std::vector<Case> cases = {
      {"roll 90", [](vlf_CompactRectFeature& f) { f.roll(90); }, right},
      {"roll -90", [](vlf_CompactRectFeature& f) { f.roll(-90); }, left},
      {"roll 180", [](vlf_CompactRectFeature& f) { f.roll(180); }, half},
      {"roll 270", [](vlf_CompactRectFeature& f) { f.roll(270); }, left},
      {"mirror 0", [](vlf_CompactRectFeature& f) { f.mirror(0); }, flipX},
      {"mirror 90", [](vlf_CompactRectFeature& f) { f.mirror(90); }, flipY},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so the turns do not add up.
    vlf_CompactRectFeature f(base);
    c.change(f);
    Window w(turned(c.from));
    vlf_Opinion got;
    EXPECT_EQ(f.evaluate(w.patchE, got), 0) << c.name;
    // Exact equality: a turned atom must read the very same pixels, with the same norm and the
    // same bin.
    EXPECT_EQ(got.activityE, expected.activityE) << c.name;
    EXPECT_EQ(got.confidenceE, expected.confidenceE) << c.name;
    EXPECT_EQ(f.activity(w.patchE), base.activity(original.patchE)) << c.name;
  }
  // Four quarter turns and two mirrors restore the atoms.
  vlf_CompactRectFeature round(base);
  for (int32 i = 0; i < 4; ++i) round.roll(90);
  round.mirror(0);
  round.mirror(0);
  // The binary form also holds the patch size and the specs, so these have to come back as well as
  // the atoms.
  EXPECT_EQ(text(round, esm_IO_BINARY), text(base, esm_IO_BINARY));
}

TEST(CompactRectFeatureTest, RollChangesSizeAndSpecsAndRefusesOtherAngles) {
  vlf_init();
  // A patch that is not square, so that swapping its sides can be seen.
  vlf_CompactRectFeature f = randomCascade(24, 32, {3}, 5);
  f.roll(90);
  EXPECT_EQ(f.patchWidth(), 32);
  EXPECT_EQ(f.patchHeight(), 24);
  EXPECT_EQ(f.specs().rollE, 90);
  // Throws if an atom was turned against the wrong side length and now leaves the 32 x 24 patch.
  f.checkIntegrity();
  EXPECT_EQ(errorText([&] { f.roll(45); }),
            "ert_Error void vlf_CompactRectFeature::roll( float angleA ):\nangleA "
            "must be multiple of 90 within range -270, ..., 270");
  EXPECT_EQ(errorText([&] { f.mirror(45); }),
            "ert_Error void vlf_CompactRectFeature::mirror( float angleA ):\nonly "
            "angle values 0, 90 are allowed");
}

TEST(CompactRectFeatureTest, StagesThresholdsAndOpinions) {
  vlf_init();
  vlf_CompactRectFeature f = randomCascade(24, 24, {4, 4, 4}, 21);
  Window win(noise(24, 24, 9));
  // The running activity after each stage.
  std::vector<float> run;
  // Running with just the first k stages active yields the running total after stage k, so run[k -
  // 1] belongs to stage index k - 1.
  for (int32 k = 1; k <= 3; ++k) {
    vlf_CompactRectFeature partial(f);
    partial.activeStages(k);
    vlf_Opinion o;
    partial.evaluate(win.patchE, o);
    run.push_back(o.activityE);
  }
  // A threshold exactly at the running activity passes; just above rejects.
  f.rejThrArrE[1] = run[1];
  vlf_Opinion atThreshold;
  EXPECT_EQ(f.evaluate(win.patchE, atThreshold), 0);
  EXPECT_EQ(atThreshold.stageE, 3u);
  // The next float above the running activity, the smallest threshold that rejects.
  f.rejThrArrE[1] = std::nextafter(run[1], 1e9f);
  vlf_Opinion rejected;
  EXPECT_EQ(f.evaluate(win.patchE, rejected), -1);
  EXPECT_EQ(rejected.stageE, 1u);
  EXPECT_EQ(rejected.stagesE, 3u);
  EXPECT_EQ(rejected.activityE, run[1]);  // the rejecting stage included
  // The margin of the first stage alone: run[0] minus its threshold of -1e9. The rejecting stage
  // adds no margin.
  EXPECT_EQ(rejected.confidenceE, run[0] + 1e9f);
  EXPECT_EQ(f.evaluate(win.patchE), -1);
  // Puts back the threshold that lets everything pass, which the following parts need.
  f.rejThrArrE[1] = -1e9f;

  // Two runs into one opinion add up.
  vlf_Opinion twice;
  f.evaluate(win.patchE, twice);
  const vlf_Opinion once = twice;
  f.evaluate(win.patchE, twice);
  // evaluate adds to the counters it finds, so a caller who wants one result must start with a
  // fresh opinion.
  EXPECT_EQ(twice.stageE, 6u);
  EXPECT_EQ(twice.stagesE, 6u);
  EXPECT_NEAR(twice.activityE, 2 * once.activityE, 1e-3);

  // Low contrast: only the status changes; the invDev forms skip the test.
  f.minVarianceE = 1e9f;
  vlf_Opinion low;
  low.activityE = 7;
  EXPECT_EQ(f.evaluate(win.patchE, low), -1);
  EXPECT_EQ(low.activityE, 7);
  EXPECT_EQ(low.stagesE, 0u);
  EXPECT_EQ(f.evaluate(win.patchE, win.patchE.explicitInvDev(), low), 0);
  // The three stages come from the second call alone; the low contrast call has added none.
  EXPECT_EQ(low.stagesE, 3u);

  // No active stage, and a negative count: nothing evaluated, counters
  // alone; activity sums every stage.
  f.minVarianceE = 0;
  f.activeStages(0);
  vlf_Opinion none;
  EXPECT_EQ(f.evaluate(win.patchE, none), 0);
  EXPECT_EQ(none.stagesE, 0u);
  f.activeStages(-1);
  EXPECT_EQ(f.activeStages(), -1);
  vlf_Opinion negative;
  negative.stageE = 2;
  EXPECT_EQ(f.evaluate(win.patchE, negative), 0);
  EXPECT_EQ(negative.stageE, 2u);
  EXPECT_EQ(negative.stagesE, 0u);
  // activity sums all stages, so it gives the full total run[2] even with an active count of -1.
  EXPECT_NEAR(f.activity(win.patchE), run[2], 1e-4);
}

TEST(CompactRectFeatureTest, FlatPatchesGetNoNorm) {
  vlf_init();
  vlf_CompactRectFeature f = randomCascade(8, 8, {2}, 2);
  eim_ByteImage flat;
  flat.size(8, 8);
  for (int32 i = 0; i < 64; ++i) flat.arrPtrE[i] = 90;
  Window win(flat);
  // Every response times norm 0 is 0: each atom gives the activity of its
  // offset alone.
  float expected = 0;
  // Two atoms, each with response 0. The total is in 16.16 form, hence the division by 65536
  // below.
  for (const vlf_CompactRectData& atom : f.atomArrE) expected += atom.activity(0);
  vlf_Opinion o;
  EXPECT_EQ(f.evaluate(win.patchE, o), 0);
  EXPECT_EQ(o.activityE, expected / 65536.0f);
  f.groundVarianceE = -5;  // a negative variance is no number to divide by
  EXPECT_EQ(f.activity(win.patchE), expected / 65536.0f);
}

TEST(CompactRectFeatureTest, StoredFormsVersionsAndRefusals) {
  vlf_init();
  vlf_CompactRectFeature f = randomCascade(20, 24, {2, 3}, 8);
  f.groundVarianceE = 12.5f;
  f.minVarianceE = 3;
  const std::string t = text(f);
  // Fragments are compared, not the whole text, because the atoms' numbers are random.
  for (const char* line :
       {"vlf_CompactRectFeature 1.01\npatch width =     20\npatch height =    24\n",
        "\nground variance = 12.5\nmin variance =    3\nstage size arr =  ",
        "\nfpr arr = ", "\nspecs =   vlf_Specs 1.01", "\nactive stages = 2\n",
        "\nx = ", " type = 0\narg offset = ", "\nact arr = (", "\nact shift = "}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_CompactRectFeature back = roundTrip(f, kind);
    EXPECT_EQ(text(back, kind), text(f, kind));
    EXPECT_EQ(back.atoms(), 5);
    EXPECT_EQ(back.groundVarianceE, 12.5f);
  }
  // 1.00 has no ground variance.
  std::string old = t;
  // Replaces the first match, the cascade's own version at the start of the text; the specs
  // further down carry 1.01 too and must keep it.
  old.replace(old.find("1.01"), 4, "1.00");
  const size_t g = old.find("ground variance");
  // Cuts from the label up to the next one, so the whole line goes, value included.
  old.erase(g, old.find("min variance") - g);
  EXPECT_EQ(readText<vlf_CompactRectFeature>(old).groundVarianceE, 0);

  struct Case {
    std::function<void(vlf_CompactRectFeature&)> spoil;
    std::string message;
  };
  // One defect per case: an atom moved past the patch width of 20, one more active stage than
  // there are stages, and one threshold too few.
  const std::vector<Case> cases = {
      {[](vlf_CompactRectFeature& b) { b.atomArrE[0].xE = 19; },
       "void vlf_CompactRectData::checkIntegrity( int32 patchWidthA, int32 "
       "patchHeightA ) const:\nIntegrity test failed"},
      {[](vlf_CompactRectFeature& b) { b.activeStagesE = 3; },
       "void vlf_CompactRectFeature::checkIntegrity() const:\nactiveStagesE > "
       "stageSizeArrE.size()"},
      {[](vlf_CompactRectFeature& b) { b.rejThrArrE.size(1, true); },
       "1 rejection thresholds for 2 stages"},
  };
  for (const Case& c : cases) {
    // Each case spoils its own copy, so the defects do not mix.
    vlf_CompactRectFeature bad(f);
    c.spoil(bad);
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      EXPECT_NE(errorText([&] {
                  readText<vlf_CompactRectFeature>(text(bad, kind), kind);
                }).find(c.message),
                std::string::npos)
          << c.message;
    }
  }
  // A negative stage size is refused before any atom is read.
  std::string negative = t;
  // The stored list of stage sizes, eight characters long, which the replacement below depends on.
  const size_t sizes = negative.find("( 2, 3 )");
  ASSERT_NE(sizes, std::string::npos);
  negative.replace(sizes, 8, "( 2, -3 )");
  // Stages are counted from 0 in the message, so the second size is reported as stage 1.
  EXPECT_NE(errorText([&] { readText<vlf_CompactRectFeature>(negative); })
                .find("stage 1 has a negative size (-3)"),
            std::string::npos);
}

}  // namespace
