/*
 * Checks the jets, their arrays, the net-based cues and the training records through their public
 * calls. The fixture registers the classes before each test, and bank() and jet() build repeatable
 * inputs of 12 coefficients, or 8 where a mismatch is wanted. Many tests compare whole error
 * texts, so a change of wording in a message shows up here. Stored forms are written, read back
 * and then damaged on purpose to see the reader refuse them.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/PyrCueImg.h"
#include "Kernel/common/src/GaborCue/HomCueImg.h"
#include "Kernel/common/src/GaborCue/NetCue.h"
#include "Kernel/common/src/GaborCue/NetIntegrator.h"
#include "Kernel/common/src/Net/MlpNet.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "gtest/gtest.h"

// A class derived from the magnitude-and-phase jet, in a table of its own.
#define E14_CLASS_LIST(CLASS, ROW) \
  CLASS(e14_DERIVED_JET_ID, e14_DerivedJet, egc_APhCue)
// Has to precede the class, whose base takes e14_DERIVED_JET_ID as a template argument.
EBS_DECLARE_CLASS_MODULE(e14, 14 << 12, E14_CLASS_LIST);

// Adds no data to egc_APhCue, so its class id is all that sets it apart. That makes it the probe
// for code that must tell exact classes from derived ones.
class e14_DerivedJet
    : public ebs_Stored<e14_DerivedJet, e14_DERIVED_JET_ID, egc_APhCue> {
 public:
  using ebs_Stored::operator=;
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return egc_APhCue::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return egc_APhCue::readData(inA); }
};

EBS_DEFINE_CLASS_MODULE(e14, E14_CLASS_LIST);

// Registers the library's classes before the derived one. It runs before each test, so both calls
// have to bear repetition.
void e14_init() {
  egc_init();
  e14_classRegistryInit();
}

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// Four kernels per level: 12 by default, 8 with two levels.
egc_GaborParam bank(int32 levelsA = 3) {
  egc_GaborParam p;
  p.create(levelsA, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

// A unit-length jet over bank(); seedA varies magnitudes and phases.
egc_APhCue jet(int32 seedA, int32 levelsA = 3) {
  egc_APhCue j;
  j.gaborParamE = bank(levelsA);
  // Sized from the bank, so there is a wave vector for each coefficient.
  j.size(j.gaborParamE.size());
  for (int32 i = 0; i < j.size(); ++i) {
    // Magnitudes run from 1 to 9 before normalising. Phases may pass the int16 range and wrap: i =
    // 11 with seed 12 gives 56813, stored as -8723.
    j.ptrE[i] = ebs_AbsPhase(1.0f + static_cast<float>((i * 5 + seedA) % 9),
                             ebs_Phase(static_cast<int16>(i * 4099 + seedA * 977)));
  }
  // The similarities do not divide by the norms, so unit length is what makes a jet's similarity
  // to itself 1.
  j.normalize();
  return j;
}

class GaborJets : public ::testing::Test {
 protected:
  void SetUp() override { e14_init(); }
};

// sim() demands one of two exact ids, whereas assignment from an ebs_Object also accepts a derived
// jet.
TEST_F(GaborJets, SimDispatchesOnExactClassesAndAssignmentTakesDerivedOnes) {
  const egc_APhCue a = jet(1);
  const egc_APhCue b = jet(2);
  e14_DerivedJet derived;
  // Assigns the base part only: derived now carries b's coefficients but still reports its own
  // class.
  static_cast<egc_APhCue&>(derived) = b;
  EXPECT_EQ(errorText([&] { a.sim(derived); }),
            "ert_Error float egc_APhCue::sim( const evc_Cue& cueA ) const: "
            "cannot compare egc_APhCue to e14_DerivedJet");
  egc_APhCue copy;
  // The cast selects the assignment that finds out the class at run time.
  copy = static_cast<const ebs_Object&>(derived);
  EXPECT_EQ(copy.correlation(a), b.correlation(a));
  EXPECT_FLOAT_EQ(a.sim(b), a.correlation(b));

  egc_AbsCue magnitudes;
  magnitudes = static_cast<const ebs_Object&>(b);
  // One magnitude jet and one phase jet must agree in either order. Different loops do the
  // summing, hence a comparison that tolerates the last bits.
  EXPECT_FLOAT_EQ(a.sim(magnitudes), a.correlation(b));
  EXPECT_FLOAT_EQ(magnitudes.sim(a), a.correlation(b));
  // Without the cast the typed overload would be chosen and the dispatch on the class id would go
  // untested.
  EXPECT_NEAR(magnitudes.sim(static_cast<const evc_Cue&>(magnitudes)), 1.0, 1e-5);
  const egc_APhCue shortJet = jet(1, 2);
  EXPECT_EQ(errorText([&] { magnitudes.sim(shortJet); }),
            "ert_Error float egc_AbsCue::sim( const evc_APhCue& cueA ) const: "
            "*this (12) and cueA (8) differ in size");
  evc_FloatCue other;
  EXPECT_EQ(errorText([&] { magnitudes.sim(static_cast<const evc_Cue&>(other)); }),
            "ert_Error float egc_AbsCue::sim( const evc_Cue& cueA ) const: "
            "cannot compare egc_AbsCue to evc_FloatCue");
  // The opposite direction fails, since magnitudes hold no phases to restore.
  EXPECT_EQ(errorText([&] { copy = static_cast<const ebs_Object&>(magnitudes); }),
            "ert_Error ebs_Object& egc_APhCue::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'egc_AbsCue&' into "
            "'egc_APhCue&'");
}

TEST_F(GaborJets, ShorterJetsAndOtherClassesAreRefusedBeforeAnyRead) {
  const egc_APhCue a = jet(1);
  const egc_APhCue shortJet = jet(1, 2);
  ets_Float2DVec d;
  EXPECT_NE(errorText([&] { a.correlation(shortJet); })
                .find("cueA has 8 coefficients, fewer than 12"),
            std::string::npos);
  EXPECT_NE(errorText([&] { a.disp(shortJet, d); }).find("fewer than 12"),
            std::string::npos);
  // Kernels 4 to 11 fit a's 12 coefficients, so the range check passes and the partner's 8 are
  // what fails.
  EXPECT_NE(errorText([&] { a.focusDisp(shortJet, 4, 8, d); }).find("fewer than 12"),
            std::string::npos);
  // 8 + 5 = 13 exceeds 12, so the range check fires although both jets are the same.
  EXPECT_NE(errorText([&] { a.focusDisp(a, 8, 5, d); }).find("outside"),
            std::string::npos);
  EXPECT_NE(errorText([&] { a.disp(evc_FloatCue(), d); })
                .find("cannot compare egc_APhCue to evc_FloatCue"),
            std::string::npos);
  // A bank shorter than the jet has no wave vector for its last kernels.
  egc_APhCue bankless = a;
  // Replacing the bank leaves the coefficients alone, giving 12 of them with only 8 wave vectors.
  bankless.gaborParamE = bank(2);
  EXPECT_NE(errorText([&] { bankless.disp(a, d); }).find("12 coefficients but 8 kernels"),
            std::string::npos);
  // Longer partners are fine: only this jet's size is read.
  float products = 0.0f;
  for (int32 i = 0; i < 8; ++i) products += shortJet.ptrE[i].absE * a.ptrE[i].absE;
  // Exact equality requires ebs_absCorrelation() to round just as the float loop above does.
  EXPECT_EQ(shortJet.correlation(a), products);
}

TEST_F(GaborJets, NormsAndEmptyJets) {
  egc_APhCue empty;
  EXPECT_EQ(empty.norm(), 0.0);
  // With a norm of 0 normalize() returns early; dividing would give an infinite factor.
  empty.normalize();
  EXPECT_EQ(empty.correlation(empty), 0.0f);
  egc_APhCue zero = jet(3);
  for (int32 i = 0; i < zero.size(); ++i) zero.ptrE[i].absE = 0.0f;
  zero.normalize();
  EXPECT_EQ(zero.ptrE[0].absE, 0.0f);
  // One side has no energy, so the product of the norms is 0 and the result is 0 rather than NaN.
  EXPECT_EQ(zero.focusCorrelation(jet(1), 0, 4), 0.0f);
  EXPECT_NEAR(jet(4).norm(), 1.0, 1e-6);
  // Kernels 4 to 7 alone are shorter than 1, so this reaches 1 only because focusCorrelation()
  // divides by the norms of the slice.
  EXPECT_NEAR(jet(4).focusCorrelation(jet(4), 4, 4), 1.0, 1e-6);
}

TEST_F(GaborJets, ExtrapolateWrapsAndDispFindsTheShift) {
  egc_APhCue a = jet(5);
  const egc_APhCue before = a;
  // pi/2 times 4 is a full turn, 65536 steps, so kernel 0 ends on the phase it started with, 5 *
  // 977 = 4885.
  a.extrapolate(ets_Float2DVec(4.0f, 0.0f));
  // Kernel 0 is (pi/2, 0): 2 pi steps past half a turn wrap around.
  const int32 expected =
      static_cast<int16>(static_cast<uint16>(before.ptrE[0].phaseE.phaseE +
                                             std::lround(kPi / 2 * 4 * 10430.378350470453)));
  EXPECT_EQ(a.ptrE[0].phaseE.phaseE, expected);
  EXPECT_EQ(a.ptrE[0].absE, before.ptrE[0].absE);
  egc_APhCue b = jet(5);
  // A shift of (-0.7, 0.4) must be found as (0.7, -0.4): disp() reports what would carry its
  // argument back to the jet it is called on.
  b.extrapolate(ets_Float2DVec(-0.7f, 0.4f));
  ets_Float2DVec d;
  // Uses a fresh jet(5), because a was moved by the extrapolation above.
  const float s = jet(5).disp(b, d);
  EXPECT_NEAR(d.xE, 0.7, 0.05);
  EXPECT_NEAR(d.yE, -0.4, 0.05);
  EXPECT_NEAR(s, 1.0, 0.01);
}

TEST_F(GaborJets, CombiningWithACopyKeepsPhasesAndRenormalises) {
  egc_APhCue a = jet(6);
  const egc_APhCue before = a;
  // A copy has no displacement, so the result is 0. The sum doubles each magnitude and normalising
  // halves it again, leaving the jet as it was.
  EXPECT_EQ(a.combineByPhaseShift(before), 0.0f);
  for (int32 i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.ptrE[i].phaseE.phaseE, before.ptrE[i].phaseE.phaseE);
    EXPECT_NEAR(a.ptrE[i].absE, before.ptrE[i].absE, 1e-6);
  }
  egc_APhCue shifted = before;
  shifted.extrapolate(ets_Float2DVec(1.0f, 0.0f));
  // The jets lie 1 apart and each moves half of that, hence 0.5.
  EXPECT_NEAR(a.combineByPhaseShift(shifted), 0.5, 0.03);
  EXPECT_NEAR(a.norm(), 1.0, 1e-5);
  const egc_APhCue untouched = a;
  // The size check comes before any shift, so a failed call leaves the jet unchanged; coefficient
  // 3 is taken as a sample below.
  EXPECT_EQ(errorText([&] { a.combineByPhaseShift(jet(1, 2)); }),
            "ert_Error float egc_APhCue::combineByPhaseShift( egc_APhCue ) :the "
            "2 aPhCues have different size: 8 versus 12");
  EXPECT_EQ(a.ptrE[3].phaseE.phaseE, untouched.ptrE[3].phaseE.phaseE);
}

TEST_F(GaborJets, StoredFormsReadBackAndRefuseDamage) {
  const egc_APhCue a = jet(7);
  egc_AbsCue m;
  m = a;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const egc_APhCue back = roundTrip(a, kind);
    ASSERT_EQ(back.size(), a.size());
    EXPECT_TRUE(back.gaborParamE == a.gaborParamE);
    for (int32 i = 0; i < a.size(); ++i) {
      // Phases are integers and must return exactly; the magnitudes get a tolerance that covers
      // decimal rounding in the text form.
      EXPECT_EQ(back.ptrE[i].phaseE.phaseE, a.ptrE[i].phaseE.phaseE);
      EXPECT_NEAR(back.ptrE[i].absE, a.ptrE[i].absE, 1e-6);
    }
    const egc_AbsCue mBack = roundTrip(m, kind);
    ASSERT_EQ(mBack.size(), a.size());
    EXPECT_NEAR(mBack.ptrE[11], a.ptrE[11].absE, 1e-6);
  }
  std::string t = text(a);
  EXPECT_NE(t.find("gabor param ref = "), std::string::npos);
  // Nine characters replace nine, so only the count changes. A negative count is a parse error.
  t.replace(t.find("size = 12"), 9, "size = -2");
  EXPECT_NE(errorText([&] { readText<egc_APhCue>(t); }), "no error");
  // A count far beyond the data fails at the data's end.
  std::string bin = text(m, esm_IO_BINARY);
  // The count 12 as a little-endian int32. The length is given because the zero bytes would
  // otherwise end the string early.
  const std::string count("\x0c\x00\x00\x00", 4);
  // Searches from the end, so equal bytes in the bank, which is written before the count, are not
  // taken for it.
  const size_t at = bin.rfind(count);
  ASSERT_NE(at, std::string::npos);
  // Makes the count 2147483647. The reader collects coefficients one by one, so it gets the 12
  // that exist and stops at the 13th without allocating for the rest.
  bin.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
  EXPECT_NE(errorText([&] { readText<egc_AbsCue>(bin, esm_IO_BINARY); })
                .find("ends before coefficient 13"),
            std::string::npos);
  // So does a text count: values past the end would read as nothing.
  std::string longText = text(m);
  longText.replace(longText.find("size = 12"), 9, "size = 2000000000");
  EXPECT_NE(errorText([&] { readText<egc_AbsCue>(longText); })
                .find("ends before coefficient 13"),
            std::string::npos);
  // A text value that is no number moves nowhere: counting on would fill
  // memory with zeros before the end ever came.
  std::string word = longText;
  // 17 is the length of "size = 2000000000", so the search for the first coefficient starts right
  // behind the count.
  const size_t afterCount = word.find("size = 2000000000") + 17;
  // The brace stands where coefficient 1 should be. Reading it does not advance the stream, and
  // that is what the reader tests for.
  word.insert(word.find_first_not_of(" \t\r\n", afterCount), "} ");
  EXPECT_NE(errorText([&] { readText<egc_AbsCue>(word); })
                .find("coefficient 1 of 2000000000 is no number"),
            std::string::npos);
}

// cue() returns a reference to one shared jet that each call points elsewhere, so a reference kept
// from an earlier call changes its content.
TEST_F(GaborJets, ArraysHandOutOneViewJet) {
  egc_APhHomCueArr arr;
  arr.init(3, bank());
  for (int32 i = 0; i < 3; ++i) arr.cue(i, jet(10 + i));
  const evc_Cue& first = arr.cue(0);
  const evc_Cue& second = arr.cue(2);
  EXPECT_EQ(&first, &second);
  // first was obtained for index 0 but now shows index 2, which was filled from jet(12).
  const auto& view = static_cast<const egc_APhCue&>(first);
  const egc_APhCue expected = jet(12);
  for (int32 j = 0; j < view.size(); ++j) {
    EXPECT_EQ(view.ptrE[j].phaseE.phaseE, expected.ptrE[j].phaseE.phaseE);
    EXPECT_EQ(view.ptrE[j].absE, expected.ptrE[j].absE);
  }
  EXPECT_NE(errorText([&] { arr.cue(3); }).find("index 3 outside [0, 3)"),
            std::string::npos);
  EXPECT_NE(errorText([&] { arr.cue(-1, jet(1)); }).find("index -1"),
            std::string::npos);
  EXPECT_NE(errorText([&] { arr.cue(1, jet(1, 2)); })
                .find("jetA has 8 coefficients, the array's jets 12"),
            std::string::npos);
  // A bank of 8 kernels is refused once the array holds jets of 12.
  EXPECT_NE(errorText([&] { arr.gaborParam(bank(2)); }), "no error");

  egc_AbsHomCueArr magnitudes;
  // Arrays convert like single jets: magnitudes can be taken from phase jets, and the reverse
  // below throws.
  magnitudes = static_cast<const ebs_Object&>(arr);
  ASSERT_EQ(magnitudes.size(), 3);
  EXPECT_TRUE(magnitudes.gaborParam() == arr.gaborParam());
  const auto& m = static_cast<const egc_AbsCue&>(magnitudes.cue(1));
  EXPECT_EQ(m.ptrE[5], jet(11).ptrE[5].absE);
  EXPECT_NE(errorText([&] { arr = static_cast<const ebs_Object&>(magnitudes); })
                .find("cannot convert class 'egc_AbsHomCueArr&' into "
                      "'egc_APhHomCueArr&'"),
            std::string::npos);

  // Jets of a caller's block, viewed in place.
  ebs_AbsPhaseArr block;
  // Room for two jets of 12 coefficients.
  block.size(24);
  egc_APhHomCueArr external;
  external.gaborParam(bank());
  external.setExternalData(2, block.arrPtrE);
  external.cue(1, jet(4));
  // Jet 1 begins at element 12 of the block. Finding its phase there shows that cue() wrote
  // through to the caller's memory.
  EXPECT_EQ(block[12 + 7].phaseE.phaseE, jet(4).ptrE[7].phaseE.phaseE);
  external.free();
  EXPECT_EQ(external.size(), 0);
}

TEST_F(GaborJets, ArrayStoredFormsAndRefusals) {
  egc_APhHomCueArr arr;
  arr.init(2, bank());
  arr.cue(0, jet(1));
  arr.cue(1, jet(2));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const egc_APhHomCueArr back = roundTrip(arr, kind);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.jetSize(), 12);
    EXPECT_TRUE(back.arrE == arr.arrE);
    // An array without jets or bank must survive storing as well.
    EXPECT_EQ(roundTrip(egc_AbsHomCueArr(), kind).size(), 0);
  }
  const std::string t = text(arr);
  ASSERT_NE(t.find("number of cues = 2\ncue data:\n"), std::string::npos);
  std::string newer = t;
  newer.replace(newer.find("1.00"), 4, "1.01");
  EXPECT_NE(errorText([&] { readText<egc_APhHomCueArr>(newer); }), "no error");
  std::string uneven = t;
  // Three jets of 12 would need 36 coefficients, but the data still holds 24.
  uneven.replace(uneven.find("number of cues = 2"), 18, "number of cues = 3");
  EXPECT_NE(errorText([&] { readText<egc_APhHomCueArr>(uneven); })
                .find("24 coefficients for 3 jets of 12"),
            std::string::npos);
  std::string negative = t;
  negative.replace(negative.find("number of cues = 2"), 18, "number of cues = -2");
  EXPECT_NE(errorText([&] { readText<egc_APhHomCueArr>(negative); }), "no error");
}

}  // namespace

namespace {

TEST_F(GaborJets, JetsNameTheTransformThatMakesThem) {
  const egc_GaborParam p = bank();
  struct Case {
    uint32 cue;
    int32 precision;
    uint32 trafo;
  };
  // Precision 1 picks the HOM transform of each class. At 2 they part: magnitude jets stay with
  // PYR, phase jets go to SPC. At 5 both get egc_APH_SPC_TRF_ID. The last row shows a derived jet
  // served by the transform of its base.
  for (const Case& c : {Case{egc_ABS_CUE_ID, 0, egc_ABS_PYR_TRF_ID},
                        Case{egc_ABS_CUE_ID, 1, egc_ABS_HOM_TRF_ID},
                        Case{egc_ABS_CUE_ID, 2, egc_ABS_PYR_TRF_ID},
                        Case{egc_ABS_CUE_ID, 5, egc_APH_SPC_TRF_ID},
                        Case{egc_APH_CUE_ID, 0, egc_APH_PYR_TRF_ID},
                        Case{egc_APH_CUE_ID, 1, egc_APH_HOM_TRF_ID},
                        Case{egc_APH_CUE_ID, 2, egc_APH_SPC_TRF_ID},
                        Case{egc_APH_CUE_ID, 5, egc_APH_SPC_TRF_ID},
                        Case{e14_DERIVED_JET_ID, 1, egc_APH_HOM_TRF_ID}}) {
    SCOPED_TRACE(testing::Message() << c.cue << " " << c.precision);
    const ebs_ObjectPtr t = egc_createTrafo(ebs_classId(c.cue), p, c.precision);
    EXPECT_EQ(t->pid().idE, c.trafo);
  }
  const ebs_ObjectPtr sub = egc_createTrafo(ebs_classId(egc_ABS_CUE_ID), p, 2);
  // Precisions 0 and 2 give the same class for magnitude jets; subPixelE is what tells them apart.
  EXPECT_TRUE(static_cast<const egc_AbsPyrTrf&>(*sub).subPixelE);
  EXPECT_TRUE(static_cast<const egc_AbsPyrTrf&>(*sub).gaborParamE == p);
  EXPECT_FALSE(static_cast<const egc_AbsPyrTrf&>(
                   *egc_createTrafo(ebs_classId(egc_ABS_CUE_ID), p, 0)).subPixelE);
  EXPECT_EQ(jet(1).createTrafo(1)->pid().idE, static_cast<uint32>(egc_APH_HOM_TRF_ID));
  egc_APhHomCueArr arr;
  arr.init(1, p);
  // 7 is not in the table above and is treated like 5.
  EXPECT_EQ(arr.createTrafo(7)->pid().idE, static_cast<uint32>(egc_APH_SPC_TRF_ID));
  // A registered class that is no jet has no transform, and the error names it.
  EXPECT_EQ(errorText([&] { egc_createTrafo(ebs_classId(egc_FRQ_KERNEL_ID), p, 1); }),
            "ert_Error ebs_ObjectPtr egc_createTrafo( const ebs_ClassId& cueCidA, "
            "const egc_GaborParam& gaborParamA, int32 precisionA ): cannot create "
            "trfo object for cue 'egc_FrqKernel' ");
}

}  // namespace

namespace {

// A node of the given weights over 12 magnitudes.
enn_MlpNode node(int32 seedA) {
  enn_MlpNode n;
  n.inNodes(12);
  // Equal seeds have to give equal weights: a test below builds node(11) twice and expects equal
  // results.
  n.randomize(seedA);
  return n;
}

TEST_F(GaborJets, NetJetsJudgeMagnitudesWithTheirNet) {
  egc_AbsNetCue netJet;
  netJet.gaborParamE = bank();
  const egc_APhCue a = jet(3);
  // A bank alone is not enough; without a net sim() throws.
  EXPECT_NE(errorText([&] { netJet.sim(a); }).find("holds no net"), std::string::npos);
  netJet.netRefE = node(5);
  egc_AbsCue m;
  m = a;
  // The net sees magnitudes only, so a phase jet and its magnitude copy must give identical
  // results, equal to the net's own activity on those 12 values.
  const float s = netJet.sim(a);
  EXPECT_EQ(netJet.sim(m), s);
  EXPECT_EQ(s, static_cast<const enn_Net&>(*netJet.netRefE.get()).activity(m.arrE));
  e14_DerivedJet derived;
  static_cast<egc_APhCue&>(derived) = a;
  // The signature is the base class's, but the name comes from pid(), so the text reports
  // egc_AbsNetCue.
  EXPECT_EQ(errorText([&] { netJet.sim(derived); }),
            "ert_Error float egc_AbsCue::sim( const evc_Cue& cueA ) const: cannot "
            "compare egc_AbsNetCue to e14_DerivedJet");
  EXPECT_EQ(netJet.createTrafo(1)->pid().idE, static_cast<uint32>(egc_ABS_HOM_TRF_ID));
  const egc_AbsNetCue back = roundTrip(netJet, esm_IO_ASCII);
  EXPECT_NEAR(back.sim(a), s, 1e-5);

  egc_AbsNetCueArr nets;
  nets.init(3, bank());
  for (int32 i = 0; i < 3; ++i) nets.netArrE[i] = node(10 + i);
  // Again one shared view: after cue(1) both references judge with net 1, the one built from
  // node(11).
  const evc_Cue& first = nets.cue(0);
  const evc_Cue& second = nets.cue(1);
  EXPECT_EQ(first.sim(a), second.sim(a));
  egc_AbsNetCue one;
  // No bank is set here; the judgement needs the net alone.
  one.netRefE = node(11);
  EXPECT_EQ(first.sim(a), one.sim(a));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_AbsNetCueArr read = roundTrip(nets, kind);
    EXPECT_EQ(read.size(), 3);
    EXPECT_TRUE(read.gaborParam() == bank());
    EXPECT_NEAR(read.cue(2).sim(a), nets.cue(2).sim(a), 1e-5);
  }

  egc_AbsNetGraph graph;
  // Phase jets are not a collection the graph can take a bank from, so both gaborParam() and
  // createTrafo() fail and name the class.
  graph.cueCollectionRefE = egc_APhHomCueArr();
  EXPECT_EQ(errorText([&] { graph.gaborParam(); }),
            "ert_Error const egc_GaborParam& egc_AbsNetGraph::gaborParam() const: "
            "cannot extract gabor parameter form cue data collection "
            "'egc_APhHomCueArr'");
  EXPECT_NE(errorText([&] { graph.createTrafo(1); }).find("'egc_APhHomCueArr'"),
            std::string::npos);
  // Replacing the collection is enough; the graph then answers with the bank of the new one.
  graph.cueCollectionRefE = nets;
  EXPECT_TRUE(graph.gaborParam() == bank());
}

}  // namespace

namespace {

TEST_F(GaborJets, NetIntegratorsHoldTheirOwnNet) {
  enn_MlpNet net;
  egc_NetIntegrator integrator;
  ebs_FloatArr sims;
  EXPECT_NE(errorText([&] { integrator.sim(sims); }).find("holds no net"), std::string::npos);
  enn_MlpNode n = node(3);
  // The integrator accepts a bare net object and wraps it, with no integrator on the right-hand
  // side.
  integrator = static_cast<const ebs_Object&>(n);
  // Twelve inputs, as many as node() declares.
  for (int32 i = 0; i < 12; ++i) sims.add(0.1f * static_cast<float>(i));
  const float before = integrator.sim(sims);
  EXPECT_EQ(before, n.activity(sims));
  n.randomize(99);  // the integrator holds a copy
  EXPECT_EQ(integrator.sim(sims), before);
  const egc_NetIntegrator back = roundTrip(integrator, esm_IO_BINARY);
  EXPECT_EQ(back.sim(sims), before);
  EXPECT_TRUE(back == egc_NetIntegrator());  // the class test alone
  integrator.free();
  EXPECT_TRUE(integrator.netRefE.empty());
  // A bank is neither an integrator nor a net, so the assignment is refused.
  EXPECT_NE(errorText([&] { integrator = static_cast<const ebs_Object&>(bank()); })
                .find("cannot convert class 'egc_GaborParam&' into 'egc_NetIntegrator&'"),
            std::string::npos);
}

TEST_F(GaborJets, TrainingRecordsAndTheirStoredForms) {
  const std::string t = kernel_testing::text(egc_TrainDataParam());
  // The lines are matched with their padding and newline, so the column alignment of the text is
  // fixed here too.
  for (const char* line : {"image width =  128\n", "image height = 128\n",
                           "gt alt type =  ets_RIGID_MIRROR\n", "pg alt type =  ets_RIGID_MIRROR\n",
                           "pg rbf type =  ege_RBF_LINEAR\n", "scale factor = 1\n"}) {
    EXPECT_NE(t.find(line), std::string::npos) << line;
  }
  egc_TrainDataParam p, q;
  // Changing one field must break equality, and restoring it must bring it back.
  q.scaleFactorE = 2.0f;
  EXPECT_FALSE(p == q);
  q.scaleFactorE = 1.0f;
  EXPECT_TRUE(p == q);
  std::string wrong = t;
  // The replacement has the same length but is not a known name; it must raise an error instead of
  // falling back to a default.
  wrong.replace(wrong.find("ege_RBF_LINEAR"), 14, "ege_RBF_LINEAX");
  EXPECT_NE(errorText([&] { readText<egc_TrainDataParam>(wrong); }).find("invalid string 'ege_RBF_LINEAX'"),
            std::string::npos);
  egc_NetGraphTrainParam g;
  // Values are set in both nested records, so the round trip shows that each is stored.
  g.trainDataParamE.imageWidthE = 64;
  g.trainDataParamE.gaborParamE = bank();
  g.trainParamE.maxEpochsE = 7;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_NetGraphTrainParam back = roundTrip(g, kind);
    EXPECT_EQ(back.trainDataParamE.imageWidthE, 64);
    EXPECT_EQ(back.trainParamE.maxEpochsE, 7);
    EXPECT_TRUE(back.trainDataParamE.gaborParamE == bank());
  }
  EXPECT_FALSE(g == egc_NetGraphTrainParam());
  EXPECT_TRUE(g == egc_NetGraphTrainParam(g));
}

}  // namespace
