/*
 * Checks the pose arithmetic of vcf_Specs, its stored form, the confidence of vcf_Opinion and the
 * interpolation of vcf_AngleMap. Expected values are worked out by hand, and objects go through
 * both the text and the binary stream to show that their fields survive. The fixture calls
 * vcf_init() before each test, and the tests share no other state.
 */
#include "Kernel/common/src/ColorDetector/Specs.h"

#include <cmath>
#include <limits>
#include <string>

#include "Kernel/common/src/ColorDetector/AngleMap.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class SpecsTest : public ::testing::Test {
 protected:
  void SetUp() override { vcf_init(); }
  static vcf_Specs withRoll(float rollA, float rollDevA = 0) {
    vcf_Specs specs;
    specs.rollE = rollA;
    specs.rollDevE = rollDevA;
    return specs;
  }
};

TEST_F(SpecsTest, TurningAndMirroring) {
  // 170 + 90 = 260 wraps to -100, while 180 + 360 comes back as 180 and not as -180, so a roll may
  // rest on either end of the range.
  struct Case {
    float roll, turn, expected;
  } turns[] = {{170, 90, -100}, {-170, -90, 100}, {180, 360, 180}};
  for (const Case& c : turns) {
    vcf_Specs specs = withRoll(c.roll);
    specs.rotate(c.turn);
    EXPECT_EQ(specs.rollE, c.expected) << c.roll << " + " << c.turn;
  }
  // The expected rolls equal -180 - roll, wrapped: 30 gives -210 and so 150, -30 gives -150, and 0
  // gives -180 rather than 180.
  struct Mirror {
    float roll, expected;
  } mirrors[] = {{30, 150}, {-30, -150}, {0, -180}};
  for (const Mirror& c : mirrors) {
    vcf_Specs specs = withRoll(c.roll);
    specs.panE = 12;
    specs.mirrorY();
    EXPECT_EQ(specs.rollE, c.expected) << c.roll;
    EXPECT_EQ(specs.panE, -12);
  }
  vcf_Specs specs = withRoll(30);
  specs.panE = 20;
  specs.tiltE = 5;
  specs.mirrorX();
  EXPECT_EQ(specs.rollE, -30);
  EXPECT_EQ(specs.panE, -20);
  EXPECT_EQ(specs.tiltE, 5);

  // Angles far beyond a turn, or infinite, end at once.
  specs = withRoll(1e30f);
  // At 1e30 neighbouring floats lie much more than 360 apart, so taking off one turn at a time
  // would never change the value. Only the bound is checked, as the added 90 is lost in rounding.
  specs.rotate(90);
  EXPECT_LE(std::fabs(specs.rollE), 180.0f);
  specs = withRoll(std::numeric_limits<float>::infinity(), 5);
  specs.rotate(90);
  EXPECT_TRUE(std::isnan(specs.rollE));
  EXPECT_TRUE(std::isnan(specs.rollOverlap(
      -std::numeric_limits<float>::infinity(), 10)));
}

TEST_F(SpecsTest, RollOverlapAndInside) {
  // The second argument is the width of the range: 20 from -10 covers [-10, 10], which lies wholly
  // inside [-15, 15].
  EXPECT_EQ(withRoll(0, 15).rollOverlap(-10, 20), 20.0f);
  // A negative result is the gap: [25, 35] starts 15 degrees after [-10, 10] ends.
  EXPECT_EQ(withRoll(30, 5).rollOverlap(-10, 20), -15.0f);
  // Starts are wrapped before they are compared.
  EXPECT_EQ(withRoll(0, 15).rollOverlap(350, 20), 20.0f);

  vcf_Specs specs = withRoll(-180, 10);
  // On the circle 175 is only 5 degrees from -180, yet it counts as outside: inside does not wrap
  // the roll before comparing.
  EXPECT_FALSE(specs.inside(0, 0, 175, 0.1f));
  EXPECT_TRUE(specs.inside(0, 0, -170.05f, 0.1f));
  specs.tiltDevE = 5;
  // The last argument widens each deviation: 5.05 fits in 5 + 0.1 and 5.2 does not, and a pan
  // deviation of 0 still admits no more than 0.1.
  EXPECT_TRUE(specs.inside(5.05f, 0, -180, 0.1f));
  EXPECT_FALSE(specs.inside(5.2f, 0, -180, 0.1f));
  EXPECT_FALSE(specs.inside(0, 0.2f, -180, 0.1f));
}

TEST_F(SpecsTest, StoredForm) {
  const std::string written = text(vcf_Specs());
  EXPECT_EQ(written,
            "vcf_Specs 1.00\ntilt =      0\npan =       0\nroll =      0\n"
            "tilt dev =  0\npan dev =   0\nroll dev =  0\ntrans dev = 0\n"
            "scale dev = 0\ncolor format = 1000\n");
  std::string named = written;
  // The version is printed as 1.00, so the first "1000" in the text is the colour format.
  named.replace(named.find("1000"), 4, "vcf_YUV0");
  const vcf_Specs read = readText<vcf_Specs>(named);
  EXPECT_EQ(read.colorFormatE, vcf_YUV0);
  EXPECT_NE(text(read).find("color format = 1\n"), std::string::npos);
  named.replace(named.find("vcf_YUV0"), 8, "vcf_YRGB");
  EXPECT_EQ(readText<vcf_Specs>(named).colorFormatE, vcf_YRGB);

  vcf_Specs specs = withRoll(-45, 20);
  specs.transDevE = 1.5f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_Specs back = roundTrip(specs, kind);
    EXPECT_EQ(back.rollE, -45);
    EXPECT_EQ(back.transDevE, 1.5f);
    EXPECT_EQ(back.colorFormatE, vcf_NO_FORMAT);
  }
}

TEST_F(SpecsTest, OpinionConfidence) {
  vcf_Opinion opinion;
  opinion.stageE = 3;
  opinion.stagesE = 7;
  // An opinion that is not accepted scores its stage plus a half at confidence 0: 3 + 0.5.
  EXPECT_FLOAT_EQ(opinion.globalConfidence(), 3.5f);
  opinion.statusE = 1;
  opinion.confidenceE = 2000;
  EXPECT_FLOAT_EQ(opinion.globalConfidence(),
                  static_cast<float>(0.5 * std::tanh(1.0) + 7.5));
  opinion.reset();
  EXPECT_EQ(opinion.statusE, -1);
  EXPECT_EQ(opinion.stagesE, 0u);
  opinion.activityE = 1.25f;
  // Larger than the greatest int32, so a stage number that passed through a signed type would come
  // back changed.
  opinion.stageE = 4000000000u;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcf_Opinion back = roundTrip(opinion, kind);
    EXPECT_EQ(back.activityE, 1.25f);
    EXPECT_EQ(back.stageE, 4000000000u);
    EXPECT_EQ(back.statusE, -1);
  }
}

TEST_F(SpecsTest, AngleMaps) {
  vcf_AngleMap map;
  EXPECT_EQ(map.map(37.5f), 37.5f);
  map.srcArrE.add(30);
  map.dstArrE.add(20);
  // Anchors are joined by straight lines from an implied 0 -> 0 to an implied 90 -> 90, and
  // negative angles mirror positive ones. Thus 60 lies halfway from 30 -> 20 to 90 -> 90 and gives
  // 55.
  EXPECT_FLOAT_EQ(map.map(15), 10);
  EXPECT_FLOAT_EQ(map.map(-15), -10);
  EXPECT_FLOAT_EQ(map.map(60), 55);
  EXPECT_FLOAT_EQ(map.map(30), 20);

  const vcf_AngleMap anchors = readText<vcf_AngleMap>(
      "vcf_AngleMap 1.00\nanchor list: 30 -> 20 60 -> 65 end_of_list\n");
  EXPECT_EQ(anchors.srcArrE.size(), 2);
  EXPECT_FLOAT_EQ(anchors.map(45), 42.5f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_FLOAT_EQ(roundTrip(anchors, kind).map(-75), -77.5f);
  }

  // Anchors must ascend strictly between the implied ends, so 0 and 90 themselves are refused.
  const std::string refused[][2] = {
      {"anchor list: 30 -> 20 20 -> 10 end_of_list",
       "anchor 1 (20) does not ascend inside (0, 90)"},
      {"anchor list: 0 -> 0 end_of_list",
       "anchor 0 (0) does not ascend inside (0, 90)"},
      {"anchor list: 90 -> 80 end_of_list",
       "anchor 0 (90) does not ascend inside (0, 90)"},
      {"anchor list: 30 -> 20", "the anchor list has no end_of_list"},
  };
  for (const auto& c : refused) {
    vcf_AngleMap target = anchors;
    const std::string error = errorText(
        [&] { target = readText<vcf_AngleMap>("vcf_AngleMap 1.00\n" + c[0]); });
    EXPECT_NE(error.find(c[1]), std::string::npos) << error;
    EXPECT_EQ(target.srcArrE.size(), 2);
  }
  // Sources and targets pair up by index, so the target 25 has no source here.
  vcf_AngleMap uneven;
  uneven.srcArrE.add(30);
  uneven.dstArrE.add(20);
  uneven.dstArrE.add(25);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_NE(errorText([&] { roundTrip(uneven, kind); })
                  .find("src arr holds 1 anchors, dst arr 2"),
              std::string::npos);
  }
}

}  // namespace
