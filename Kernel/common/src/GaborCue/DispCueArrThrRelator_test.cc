/*
 * Tests the plain and the weighted threshold relators against similarities computed directly with
 * egc_disp. Small banks of four directions and patterned jets give repeatable input; jetSim
 * supplies the value expected for each pair, and the tests form the thresholded or weighted mean
 * by hand. Further tests cover refused input with its exact messages, stored forms, conversions
 * and the base relator's own sim.
 */
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// Four directions per level, so two levels make the jets of 8 coefficients named in the error
// texts below.
egc_GaborParam bank(int32 levelsA) {
  egc_GaborParam param;
  param.create(levelsA, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return param;
}

// nA jets over the bank; seedA varies magnitudes and phases.
egc_APhHomCueArr jets(int32 nA, int32 seedA, const egc_GaborParam& paramA) {
  egc_APhHomCueArr arr;
  arr.init(nA, paramA);
  for (int32 i = 0; i < arr.arrE.size(); ++i) {
    // Magnitudes run from 0.25 to 0.875 in steps of 1/16, which float holds exactly.
    const float m = 0.25f + 0.0625f * static_cast<float>((i * 5 + seedA) % 11);
    arr.arrE.arrPtrE[i] = ebs_AbsPhase(
        m, ebs_Phase(static_cast<int16>((i + seedA) * 4099)));
  }
  return arr;
}

// egc_disp of jet i of the two arrays.
float jetSim(const egc_APhHomCueArr& aA, const egc_APhHomCueArr& bA,
             int32 iA) {
  // The first array's bank serves both jets, so callers must pass arrays over equal banks and an
  // index present in both.
  const egc_GaborParam& p = aA.gaborParam();
  ets_Float2DVec d;
  return egc_disp(aA.arrE.arrPtrE + iA * aA.jetSize(),
                  bA.arrE.arrPtrE + iA * bA.jetSize(), p.kArrE.arrPtrE,
                  p.kNormArrE.arrPtrE, p.size(), d);
}

TEST(EgcDispCueArrThrRelator, ThresholdedMeanOverTheFirstArraysJets) {
  egc_init();
  const egc_GaborParam param = bank(2);
  // The second array has one jet more than the first; it must neither be compared nor enter the
  // divisor.
  const egc_APhHomCueArr a = jets(3, 1, param), b = jets(4, 2, param);
  std::vector<float> s;
  for (int32 i = 0; i < 3; ++i) s.push_back(jetSim(a, b, i));
  // If the similarities were equal, no threshold could separate them and the cases below would
  // show little.
  ASSERT_NE(s[0], s[1]);

  egc_DispCueArrThrRelator relator;
  // The default threshold is 0, so the plain mean is right only because none of the three
  // similarities is negative.
  EXPECT_FLOAT_EQ(relator.sim(a, b), (s[0] + s[1] + s[2]) / 3.0f);
  // A similarity equal to the threshold counts; those below do not.
  const float middle = std::min(std::max(s[0], s[1]), std::max(s[1], s[2]));
  relator.thresholdE = middle;
  float expected = 0.0f;
  for (float v : s) {
    if (middle <= v) expected += v;
  }
  // The expected sum is built in the same order with the same comparison as in the relator, so
  // exact equality can be asked for.
  EXPECT_EQ(relator.sim(a, b), expected / 3.0f);
  relator.thresholdE = 1e9f;
  EXPECT_EQ(relator.sim(a, b), 0.0f);

  // Weights: none is the unweighted mean; jets past them count 1; weight 0
  // stays in the divisor; a weighted negative value passes a negative
  // threshold.
  egc_DispCueArrThrWgtRelator weighted;
  EXPECT_FLOAT_EQ(weighted.sim(a, b), (s[0] + s[1] + s[2]) / 3.0f);
  // Jet 0 is multiplied by 0, jet 1 by 2, and jet 2 lies past the weights, but the divisor stays
  // 3.
  weighted.nodeWeightArrE = kernel_testing::make<ebs_FloatArr>({0.0f, 2.0f});
  EXPECT_FLOAT_EQ(weighted.sim(a, b), (2.0f * s[1] + s[2]) / 3.0f);
  weighted.nodeWeightArrE = kernel_testing::make<ebs_FloatArr>({-1.0f, 0.0f, 0.0f});
  weighted.thresholdE = -1e9f;
  EXPECT_FLOAT_EQ(weighted.sim(a, b), -s[0] / 3.0f);
  // At threshold 0 the negative product of jet 0 is dropped, and the zero weights leave nothing
  // else to add.
  weighted.thresholdE = 0.0f;
  EXPECT_EQ(weighted.sim(a, b), 0.0f);

  // Relators compare by class alone.
  EXPECT_TRUE(relator == egc_DispCueArrThrRelator());
  // Bunch jet arrays are accepted as a derived class, while a single jet is not an array and is
  // refused.
  EXPECT_TRUE(relator.cue1(ebs_classOf<egc_APH_BUNCH_CUE_ID>()));
  EXPECT_FALSE(relator.cue2(ebs_classOf<egc_APH_CUE_ID>()));
}

TEST(EgcDispCueArrThrRelator, RefusesWhatItCannotCompare) {
  egc_init();
  const egc_GaborParam two = bank(2), three = bank(3);
  const egc_APhHomCueArr a = jets(3, 1, two), shorter = jets(2, 1, two);
  egc_APhHomCueArr emptyOther;
  emptyOther.init(0, three);
  egc_APhHomCueArr emptyTwo;
  emptyTwo.init(0, two);
  // Left without a bank or coefficients, as its class alone must cause the refusal.
  egc_APhCue jet;
  const egc_DispCueArrThrRelator relator;
  const egc_DispCueArrThrWgtRelator weighted;

  // Arrays without jets give 0, not 0 / 0.
  EXPECT_EQ(relator.sim(emptyTwo, emptyTwo), 0.0f);
  EXPECT_EQ(weighted.sim(emptyTwo, emptyTwo), 0.0f);

  // Base class pointers let one loop run both relators and put the cue at fault in either place.
  struct Case {
    const evc_Relator* relator;
    const evc_Cue* first;
    const evc_Cue* second;
    const char* error;
  } cases[] = {
      {&relator, &jet, &a,
       "ert_Error float egc_DispCueArrThrRelator::sim( const evc_Cue& cue1A, "
       "const evc_Cue& cue2A ) const:\ncue1A 'egc_APhCue' is incompatible "
       "with relator.\nPossibly caused by invalid combination of modules."},
      {&weighted, &a, &jet,
       "ert_Error float egc_DispCueArrThrWgtRelator::sim( const evc_Cue& "
       "cue2A, const evc_Cue& cue2A ) const:\ncue2A 'egc_APhCue' is "
       "incompatible with relator.\nPossibly caused by invalid combination "
       "of modules."},
      // Different banks fail before any jet is read, even without jets.
      {&relator, &emptyTwo, &emptyOther,
       "ert_Error float egc_DispCueArrThrRelator::sim( const evc_Cue& cue1A, "
       "const evc_Cue& cue2A ) const:cue1A and cue2A have different gabor "
       "parameters"},
      {&weighted, &emptyOther, &emptyTwo,
       "ert_Error float egc_DispCueArrThrWgtRelator::sim( const evc_Cue& "
       "cue1A, const evc_Cue& cue2A ) const:cue1A and cue2A have different "
       "gabor parameters"},
      {&relator, &a, &shorter,
       "ert_Error float egc_DispCueArrThrRelator::sim( const evc_Cue& cue1A, "
       "const evc_Cue& cue2A ) const:cue2A has 2 jets of 8 coefficients, "
       "cue1A 3 jets of 8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { c.relator->sim(*c.first, *c.second); }),
              c.error);
  }
}

TEST(EgcDispCueArrThrRelator, StoredFormsAndConversion) {
  egc_init();
  egc_DispCueArrThrWgtRelator weighted;
  // The values used here are exact in binary and short in decimal, so text and binary must both
  // return them without rounding.
  weighted.thresholdE = 0.5f;
  weighted.nodeWeightArrE = kernel_testing::make<ebs_FloatArr>({1.0f, 0.25f});
  EXPECT_EQ(text(weighted),
            "egc_DispCueArrThrWgtRelator egc_DispCueArrThrWgtRelator version "
            "= 1.00\nthreshold = 0.5\nnode weight arr = ebs_FloatArr size = 2 "
            "( 1, 0.25 )\n");
  egc_DispCueArrThrRelator relator;
  relator.thresholdE = -0.25f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_DispCueArrThrWgtRelator back = roundTrip(weighted, kind);
    EXPECT_EQ(back.thresholdE, 0.5f);
    EXPECT_EQ(back.nodeWeightArrE.size(), 2);
    EXPECT_EQ(back.nodeWeightArrE.arrPtrE[1], 0.25f);
    EXPECT_EQ(roundTrip(relator, kind).thresholdE, -0.25f);
  }
  EXPECT_EQ(text(relator),
            "egc_DispCueArrThrRelator egc_DispCueArrThrRelator version = "
            "1.00\nthreshold = -0.25\n");
  // The weighted relator is a sibling class, not a derived one, so its threshold may not be taken
  // over. The old -0.25 must remain.
  EXPECT_EQ(errorText([&] {
              relator = static_cast<const ebs_Object&>(weighted);
            }),
            "ert_Error ebs_Object& egc_DispCueArrThrRelator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'egc_DispCueArrThrWgtRelator&' into 'egc_DispCueArrThrRelator&'");
  EXPECT_EQ(relator.thresholdE, -0.25f);
  // Assigning through the base type has to reach the derived object's fields, which shows as the
  // threshold going from -0.25 to the default 0.
  evc_DispSimRelator& asBase = relator;
  asBase = static_cast<const evc_DispSimRelator&>(egc_DispCueArrThrRelator());
  EXPECT_EQ(relator.thresholdE, 0.0f);
}

// The base of these relators reports the similarity of the first cue's
// displacement estimate to the second.
TEST(EvcDispSimRelator, SimIsTheDisplacementSimilarity) {
  egc_init();
  const egc_GaborParam param = bank(2);
  const egc_APhHomCueArr arr = jets(2, 3, param);
  const egc_APhCue a(arr.cue(0));
  const egc_APhCue b(arr.cue(1));
  ets_Float2DVec d;
  // Both sides run the same estimate on the same jets, so the results must be equal without
  // tolerance.
  EXPECT_EQ(evc_DispSimRelator().sim(a, b), a.disp(b, d));
  // A plain evc_Relator is the more general class and cannot be converted into the displacement
  // relator.
  EXPECT_EQ(errorText([] {
              evc_DispSimRelator relator;
              relator = static_cast<const ebs_Object&>(evc_Relator());
            }),
            "ert_Error ebs_Object& evc_DispSimRelator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'evc_Relator&' into "
            "'evc_DispSimRelator&'");
}

}  // namespace
