/*
 * Checks the base class fallbacks and the command parser. A minimal subclass that overrides only
 * the pure virtual operations exposes the base refusals and the forwarding of evaluate(), while
 * vlf_RecordingFeature logs the calls that vlf_configure() makes, so a command can be compared
 * with a short log text. Specs changes are read back from the recorder's own specs.
 */
#include "Kernel/common/src/LocalFeature/Feature.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/LocalFeature/testing/RecordingFeature.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Only what a feature must supply.
class BareFeature : public vlf_Feature {
 public:
  float activity(const vlf_Patch&) const override { return 1; }
  int32 evaluate(const vlf_Patch&, vlf_Opinion& opinionA) const override {
    // Adds rather than assigns, so the count left in an opinion shows how many evaluations reached
    // it.
    opinionA.stageE += 2;
    return -1;
  }
  using vlf_Feature::evaluate;
  void roll(float) override {}
  void mirror(float) override {}
};

TEST(FeatureTest, BaseOperationsRefuseNamingTheObjectsClass) {
  vlf_init();
  BareFeature f;
  // BareFeature declares no class id of its own, so its errors carry the base class name.
  const std::string in = " in vlf_Feature";
  struct Case {
    std::string text;
    std::function<void()> call;
  };
  // The last entry calls stride() but expects the text of specs(), because the base stride asks
  // for the specs first.
  const std::vector<Case> cases = {
      {"int32 vlf_Feature::atoms() const:\nfunction is not available", [&] { f.atoms(); }},
      {"int32 vlf_Feature::stages() const:\nfunction is not available", [&] { f.stages(); }},
      {"int32 vlf_Feature::activeStages() const:\nfunction is not available",
       [&] { static_cast<const vlf_Feature&>(f).activeStages(); }},
      {"float vlf_Feature::fpr( int32 stagesA ) const:\nfunction is not available",
       [&] { f.fpr(3); }},
      {"const vlf_Specs& vlf_Feature::specs() const:\nfunction is not available",
       [&] { static_cast<const vlf_Feature&>(f).specs(); }},
      {"virtual int32 vlf_Feature::patchWidth() const:\nFunction is not available",
       [&] { f.patchWidth(); }},
      {"virtual int32 vlf_Feature::patchHeight() const:\nFunction is not available",
       [&] { f.patchHeight(); }},
      {"void vlf_Feature::specs( const vlf_Specs& specsA ) const:\ncannot set specs",
       [&] { f.specs(vlf_Specs()); }},
      {"void vlf_Feature::activeStages( int32 stagesA ):\nFunction is not available",
       [&] { f.activeStages(2); }},
      {"void vlf_Feature::resetActiveStages():\nFunction is not available",
       [&] { f.resetActiveStages(); }},
      {"void vlf_Feature::checkIntegrity() const:\nFunction is not available",
       [&] { f.checkIntegrity(); }},
      {"const vlf_Specs& vlf_Feature::specs() const:\nfunction is not available",
       [&] { f.stride(); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText(c.call), "ert_Error " + c.text + in);
  }
  // The default evaluations start from a fresh opinion and ignore invDev.
  const vlf_Patch patch;
  EXPECT_EQ(f.evaluate(patch), -1);
  EXPECT_EQ(f.evaluate(patch, 0.5f), -1);
  vlf_Opinion o;
  EXPECT_EQ(f.evaluate(patch, 0.5f, o), -1);
  // The count is 2 and not 6: the two calls before went into opinions of their own.
  EXPECT_EQ(o.stageE, 2u);
  EXPECT_TRUE(f == BareFeature());
}

TEST(FeatureTest, StrideFromTheTranslationTolerance) {
  vlf_RecordingFeature f;
  // 2 * 1.7 = 3.4, rounded down to 3.
  f.specsE.transDevE = 1.7f;
  EXPECT_EQ(f.stride(), 3);
  f.specsE.transDevE = 0;
  EXPECT_EQ(f.stride(), 0);
  // Stored tolerances beyond int32 saturate; one that is no number gives 0.
  f.specsE.transDevE = std::numeric_limits<float>::infinity();
  EXPECT_EQ(f.stride(), 2147483647);
  f.specsE.transDevE = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(f.stride(), -2147483647 - 1);
  f.specsE.transDevE = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(f.stride(), 0);
}

TEST(ConfigureTest, CommandsApplyInOrder) {
  vlf_init();
  struct Case {
    const char* command;
    const char* log;
  };
  // Blanks and tabs go before matching, so the spaced and the joined spelling reach the same
  // branch. The clip case logs 8 because the recorder has 10 stages and 2 are taken off.
  const std::vector<Case> cases = {
      {"mirror hor; roll 90;", "mirror 0;roll 90;"},
      {"mirrorver;", "mirror 90;"},
      {"roll-90;", "roll -90;"},
      {"active stages = all;", "reset;"},
      {"active stages = 3;", "active 3;"},
      {"clip stages = 2;", "active 8;"},
      {"\tspecs roll = 15 ;", "specs;"},
      {"", ""},
      {" \t ", ""},
  };
  for (const Case& c : cases) {
    // A new feature for each case keeps the logs apart.
    vlf_RecordingFeature f;
    vlf_configure(f, c.command);
    EXPECT_EQ(f.logE, c.log) << c.command;
  }
  vlf_RecordingFeature f;
  // A pan set beforehand shows that a roll command leaves the other angles alone.
  f.specsE.panE = 5;
  vlf_configure(f, "specs roll = 15;");
  EXPECT_EQ(f.specsE.rollE, 15);
  EXPECT_EQ(f.specsE.panE, 5);
  vlf_configure(f, "specs pan = -30;");
  EXPECT_EQ(f.specsE.panE, -30);
  vlf_configure(f, "specs pan = 12.5; specs tilt = 7;");
  // Digits are read up to the decimal point, so 12.5 becomes 12.
  EXPECT_EQ(f.specsE.panE, 12);
  EXPECT_EQ(f.specsE.tiltE, 7);
  // Still the value from the first call: the pan and tilt commands since then each wrote back a
  // copy of the full specs.
  EXPECT_EQ(f.specsE.rollE, 15);
}

TEST(ConfigureTest, RefusalsNameTheWholeText) {
  vlf_init();
  const std::string where =
      "ert_Error void vlf_configure( vlf_Feature& featureA, const ebs_String& "
      "commandA ):\n";
  vlf_RecordingFeature f;
  // The quoted text is the one without blanks, and the empty log below shows that the terminator
  // is checked before anything is applied.
  EXPECT_EQ(errorText([&] { vlf_configure(f, "roll -90"); }),
            where + "command 'roll-90' must terminate with ';'");
  EXPECT_EQ(f.logE, "");
  EXPECT_EQ(errorText([&] { vlf_configure(f, "mirror vert;"); }),
            where + "Could not parse \"mirrorvert;\"\nValid commads are:\nmirror "
                    "[hor|vert]\nroll <angle(deg)>\nactive stages = "
                    "[all|<number>]\nclip stages = <number>\nspecs "
                    "[pan|tilt|roll] = <angle(deg)>\n");
  // The commands before the failing one stay applied.
  EXPECT_NE(errorText([&] { vlf_configure(f, "mirrorhor;;roll 90;"); })
                .find("Could not parse \"mirrorhor;;roll90;\""),
            std::string::npos);
  // The empty command between the two semicolons throws, so the mirror is logged and the roll
  // after it is not reached.
  EXPECT_EQ(f.logE, "mirror 0;");
}

}  // namespace
