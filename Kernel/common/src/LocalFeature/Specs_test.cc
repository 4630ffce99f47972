/*
 * Checks how an opinion condenses into one confidence number, and how specs turn, mirror, compare
 * ranges and survive storage. Expected values are mostly worked by hand from small angles, and the
 * stored forms are compared as exact text, so a change of label or padding fails here.
 */
#include "Kernel/common/src/LocalFeature/Specs.h"

#include <string>

#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

vlf_Specs withRoll(float rollA, float rollDevA = 0) {
  vlf_Specs s;
  s.rollE = rollA;
  s.rollDevE = rollDevA;
  return s;
}

TEST(OpinionTest, GlobalConfidenceCountsStagesAndSquashesTheMargin) {
  vlf_init();
  const vlf_Opinion fresh;
  EXPECT_EQ(fresh.hitE, 1);
  EXPECT_EQ(fresh.globalConfidence(), 0.5);
  vlf_Opinion o;
  o.stageE = 3;
  o.stagesE = 5;
  o.statusE = -1;
  // While the status is -1 the stage reached counts: 3 plus a squashed margin, and a margin of 0
  // squashes to 0.5.
  EXPECT_EQ(o.globalConfidence(), 3.5);
  o.statusE = 1;
  // Status 1 counts all 5 stages instead of the 3 reached.
  EXPECT_EQ(o.globalConfidence(), 5.5);
  o.statusE = -1;
  o.confidenceE = 1e6f;
  // A huge margin squashes to 1, giving 3 + 1.
  EXPECT_EQ(o.globalConfidence(), 4.0);

  o.activityE = 2.5f;
  o.hitE = 0;
  EXPECT_NE(text(o).find("vlf_Opinion 1.00\nactivity =   2.5\nstage =      3\n"
                         "stages =     5\nstatus =     -1\nconfidence = 1e+06\n"
                         "hit = 0\n"),
            std::string::npos)
      << text(o);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_Opinion back = roundTrip(o, kind);
    EXPECT_EQ(back.stagesE, 5u);
    EXPECT_EQ(back.statusE, -1);
    EXPECT_EQ(back.hitE, 0);
    EXPECT_EQ(back.confidenceE, 1e6f);
  }
}

TEST(SpecsTest, TurnsAndMirrors) {
  struct Turn {
    float roll, angle, expected;
  };
  // Rolls wrap by full turns: 120 + 90 = 210 becomes -150, and -150 - 90 = -240 becomes 120.
  for (const Turn& c : {Turn{120, 90, -150}, Turn{-150, -90, 120}, Turn{30, 360, 30}}) {
    vlf_Specs s = withRoll(c.roll);
    s.rotate(c.angle);
    EXPECT_EQ(s.rollE, c.expected) << c.roll << " + " << c.angle;
  }
  struct Flip {
    float roll, expected;
  };
  // The vertical mirror takes roll to 180 - roll. A result of 180 is written as -180, so the upper
  // end of the range is excluded.
  for (const Flip& c : {Flip{30, 150}, Flip{-30, -150}, Flip{0, -180}}) {
    vlf_Specs s = withRoll(c.roll);
    s.mirrorY();
    EXPECT_EQ(s.rollE, c.expected) << c.roll;
  }
  vlf_Specs s = withRoll(20);
  s.panE = 15;
  s.mirror(0);
  EXPECT_EQ(s.panE, -15);
  EXPECT_EQ(s.rollE, -20);
  s.mirror(0);
  EXPECT_EQ(s.panE, 15);
  EXPECT_EQ(s.rollE, 20);
  EXPECT_EQ(errorText([&] { s.mirror(45); }),
            "ert_Error void vlf_Specs::mirror( float angleA ):\nonly angle "
            "values 0, 90 are allowed");
}

TEST(SpecsTest, RangesAndOverlaps) {
  vlf_Specs s = withRoll(0, 15);
  s.tiltDevE = 10;
  s.panDevE = 20;
  // The limits are inclusive: tilt 10, pan -20 and roll 15 each sit exactly on a deviation. The
  // last argument widens them.
  EXPECT_TRUE(s.inside(10, -20, 15, 0));
  EXPECT_FALSE(s.inside(10.5f, 0, 0, 0));
  EXPECT_TRUE(s.inside(10.5f, 0, 0, 1));
  EXPECT_FALSE(withRoll(-179, 5).inside(0, 0, 179, 0));  // no wrap
  // The roll range is given as start and span: -10 to 10 lies wholly within -15 to 15, so 20
  // degrees overlap.
  EXPECT_EQ(s.rollOverlap(-10, 20), 20);
  // Disjoint ranges give the negative gap: 75 to 105 against -10 to 10 is 10 - 75 = -65.
  EXPECT_EQ(withRoll(90, 15).rollOverlap(-10, 20), -65);
}

TEST(SpecsTest, StoredFormsAndTheOlderVersion) {
  vlf_init();
  vlf_Specs s = withRoll(30, 10);
  s.transDevE = 1.5f;
  s.refDistanceE.init(4, 7, 42);
  EXPECT_EQ(vlf_Specs().scaleDevE, -1);
  const std::string t = text(s);
  EXPECT_NE(t.find("vlf_Specs 1.01\ntilt =      0\npan =       0\nroll =      30\n"
                   "tilt dev =  0\npan dev =   0\nroll dev =  10\ntrans dev = "
                   "1.5\nscale dev = -1\nref distance = vde_RefDistance"),
            std::string::npos)
      << t;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_Specs back = roundTrip(s, kind);
    EXPECT_EQ(back.rollE, 30);
    EXPECT_EQ(back.scaleDevE, -1);
    EXPECT_EQ(back.refDistanceE.id2E, 7);
    EXPECT_EQ(back.refDistanceE.valueE, 42);
  }
  // Imitates 1.00 data by cutting off the distance and changing the version; the distance then
  // keeps its defaults.
  std::string old = t.substr(0, t.find("ref distance"));
  old.replace(old.find("1.01"), 4, "1.00");
  const vlf_Specs fromOld = readText<vlf_Specs>(old);
  EXPECT_EQ(fromOld.rollE, 30);
  EXPECT_EQ(fromOld.refDistanceE.id1E, 0);
  EXPECT_EQ(fromOld.refDistanceE.id2E, 1);
  EXPECT_EQ(fromOld.refDistanceE.valueE, 0);
  // A version above the current one must be refused.
  std::string newer = t;
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_NE(errorText([&] { readText<vlf_Specs>(newer); }), "no error");
}

}  // namespace
