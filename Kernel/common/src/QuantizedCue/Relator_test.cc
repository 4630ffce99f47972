/*
 * Checks the relators that compare templates of packed codes, against values worked out by hand or
 * recomputed in a plain loop. The fixture builds one relator over 256 ramp weights; tests use it,
 * or copy it and change a setting, and compare cues built from seeds or from one repeated code.
 * The comparison is driven in two forms: cue objects, whose class is checked, and raw word arrays,
 * whose size, checksum and header are checked too. Many failures are compared as complete texts,
 * so the wording and order of the checks are pinned as well.
 */
#include "Kernel/common/src/QuantizedCue/Relator.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;
using vqc_testing::model;
using vqc_testing::rampWeights;
using vqc_testing::relator;
using vqc_testing::words;

// Error texts are compared whole, so this prefix must match the signature that the array form of
// sim() reports, down to the parameter names and the newline before the message.
const char kArraySim[] =
    "ert_Error float vqc_Relator::sim( const uint32* arr1A, int32 arr1SizeA, "
    "const uint32* arr2A, int32 arr2SizeA ) const:\n";

// A relator over 256 ramp weights of 4-bit codes and its templates of 256
// codes (43 words).
class RelatorTest : public ::testing::Test {
 protected:
  // vqc_init() comes before the first object of the module is built. googletest makes a new
  // fixture for each test, so a change to relatorE in one test does not reach the next.
  void SetUp() override {
    vqc_init();
    relatorE = relator<vqc_Relator>(model(rampWeights(256), 4));
  }
  // sizeA counts codes, eight to a word at 4 bits: the default of 256 fills the 32 data words the
  // relator weighs, while 264 gives 33 and so a template one word longer.
  vqc_Cue cue(uint32 seedA, int32 formatIdA = 0, int32 sizeA = 256) const {
    return vqc_testing::cue(relatorE, sizeA, 4, seedA, formatIdA);
  }
  vqc_Relator relatorE;
};

// A cue of 4-bit codes, all codeA in the first wordsA words and 15 after.
vqc_Cue uniform(int32 wordsA, uint32 codeA, int32 sizeA) {
  // Sets the size and the codes but no invNormE, so the tests compare these cues with rawSim(),
  // whose expected values contain no norm.
  vqc_Cue made;
  made.size(sizeA, 4);
  for (int32 i = 0; i < made.dataE.size(); ++i) {
    // The product repeats a 4-bit code in all eight places of the word, so 3 becomes 0x33333333.
    // This holds for codes up to 15; a larger one would carry into its neighbour.
    made.words()[i] = i < wordsA ? codeA * 0x11111111u : 0xFFFFFFFFu;
  }
  return made;
}

// 256 weights of 4-bit codes make 256 / 8 = 32 words. Group fraction 0.5 leaves the first 16 words
// weighted code by code, which takes 128 weights, and gives the other 16 words one weight each:
// 144 in all.
TEST_F(RelatorTest, InitKeepsPerCodeWeightsThenOneWeightPerWord) {
  const std::vector<float> ramp = rampWeights(256);
  const vqc_Relator grouped = relator<vqc_Relator>(model(ramp, 4), 0.5f);
  EXPECT_EQ(grouped.wordsE, 32);
  EXPECT_EQ(grouped.individualWordsE, 16);
  ASSERT_EQ(grouped.weightsE.size(), 144);
  for (int32 j = 0; j < 128; ++j) EXPECT_EQ(grouped.weightsE[j], ramp[j]);
  for (int32 i = 0; i < 16; ++i) {
    // Word 16 + i starts at code (16 + i) * 8, so the grouped weight for i = 1 is compared with
    // ramp[136], the weight of the first code in its word.
    EXPECT_EQ(grouped.weightsE[128 + i], ramp[(16 + i) * 8]) << i;
  }
  // The unbias exponent reshapes the weights about their mean: 0 flattens.
  vqc_Relator flat;
  // The eight weights sum to 16, so their mean is 2, the value each of them must take when the
  // exponent flattens them.
  flat.dataE = model({1.0f, 2.0f, 3.0f, 6.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 4);
  flat.init();
  EXPECT_EQ(flat.weightsE.size(), 8);
  for (int32 j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(flat.weightsE[j], 2.0f);
  float delta = 0.5f;
  vqc_Relator withDelta;
  // The delta is an extra entry of the model. It reaches deltaTermE here because
  // applyInternalDeltaE is set before init(); with the flag set and no such entry, init() fails,
  // as the next test shows.
  withDelta.dataE = model(ramp, 4, &delta);
  withDelta.applyInternalDeltaE = true;
  withDelta.init();
  EXPECT_EQ(withDelta.deltaTermE, 0.5f);
}

// Each case starts from a default relator, spoils one setting and expects init() to name it.
TEST_F(RelatorTest, InitRefusesIncompleteModelsAndStaysUninitialised) {
  const std::vector<float> ramp = rampWeights(16);
  // Key 0 holds the weight array and key 1 the quantum exponent, so each of these two sets lacks
  // one of the entries init() asks for.
  ebs_ObjectSet noWeights;
  noWeights.insert(1, ebs_IntObj(4));
  ebs_ObjectSet noExponent;
  noExponent.insert(0, ebs_FloatArr());
  struct Case {
    const char* nameE;
    // The setters capture the ramp and the incomplete sets by reference, so those objects must
    // outlive the case table.
    std::function<void(vqc_Relator&)> setE;
    const char* errorE;
  };
  const std::vector<Case> cases = {
      {"empty", [](vqc_Relator&) {}, "dataE must be ebs_ObjectSet"},
      {"no set", [](vqc_Relator& r) { r.dataE = ebs_IntObj(1); },
       "dataE must be ebs_ObjectSet"},
      {"no weights", [&](vqc_Relator& r) { r.dataE = noWeights; },
       "weight array missing"},
      {"no exponent", [&](vqc_Relator& r) { r.dataE = noExponent; },
       "quantum exponent missing"},
      {"no delta",
       [&](vqc_Relator& r) {
         r.dataE = model(ramp, 4);
         r.applyInternalDeltaE = true;
       },
       "delta term missing"},
      {"exponent 32", [&](vqc_Relator& r) { r.dataE = model(ramp, 32); },
       "quantum exponent '32' out of range [1, 31]"},
      {"fraction",
       [&](vqc_Relator& r) {
         r.dataE = model(ramp, 4);
         r.groupFractionE = 1.5f;
       },
       "group fraction 1.5 out of range [0, 1]"},
      {"grouped 3 bits",
       [&](vqc_Relator& r) {
         r.dataE = model(ramp, 3);
         r.groupFractionE = 0.5f;
       },
       "quantum exponent '3' needs group fraction 0"},
      {"32 stages",
       [&](vqc_Relator& r) {
         r.dataE = model(ramp, 4);
         // The limit is 31 thresholds, so 32 is the smallest count that is refused.
         for (int32 j = 0; j < 32; ++j) r.trmThrArrE.add(0.0f);
       },
       "32 stage thresholds, at most 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameE);
    vqc_Relator r;
    c.setE(r);
    const std::string expected =
        std::string("ert_Error void vqc_Relator::init():\n") + c.errorE;
    EXPECT_EQ(errorText([&] { r.init(); }), expected);
    EXPECT_FALSE(r.initializedE);
    // The second call must fail in the same way: a failed init() may not leave the relator marked
    // as ready or half set up so that a retry passes.
    EXPECT_EQ(errorText([&] { r.init(); }), expected);
  }
  // The advanced relator is stricter than the plain one: it takes 4-bit codes only, whereas the
  // plain relator accepts 3 bits as long as the group fraction is 0.
  vqc_AdvancedRelator advanced;
  advanced.dataE = model(ramp, 3);
  EXPECT_EQ(errorText([&] { advanced.init(); }),
            "ert_Error void vqc_AdvancedRelator::init():\nquantum exponent '3' "
            "must be 4");
  // Assignment initialises: a relator without a model cannot be assigned,
  // but it can be copied.
  const vqc_Relator empty;
  vqc_Relator target;
  EXPECT_EQ(errorText([&] { target = empty; }),
            "ert_Error void vqc_Relator::init():\ndataE must be ebs_ObjectSet");
  EXPECT_FALSE(vqc_Relator(empty).initializedE);
}

// A 4-bit code c counts as 2c - 15, so 15 gives 15 and 0 gives -15. The sum is taken over these
// doubled values and scaled by 0.25 at the end, which equals centring each code at 7.5.
TEST_F(RelatorTest, FourBitCorrelationStopsAtItsStages) {
  // Weights 1, one weight a word (o = 0), m = 32; the first template is all
  // 15 (value 15), the second has value -15 in its first words.
  const vqc_Relator base =
      relator<vqc_Relator>(model(std::vector<float>(256, 1.0f), 4), 1.0f);
  ASSERT_EQ(base.individualWordsE, 0);
  const vqc_Cue high = uniform(0, 15, 256);
  // Each code contributes 7.5 * 7.5 = 56.25 when both templates hold 15 throughout.
  EXPECT_FLOAT_EQ(base.rawSim(high, high), 56.25f * 256);
  const vqc_Cue low4 = uniform(4, 0, 256);
  // Before the factor 0.25, a word adds or takes away 8 * 225 = 1800. High against low4 thus runs
  // to -7200 after word 4, 0 after word 8, 14400 after word 16 and 43200 at the end. A sum below
  // its stage threshold ends the comparison and is returned as it stands; an equal sum goes on, as
  // 14400 against 14400 shows.
  const struct {
    std::vector<float> thresholdsE;
    float rawE;
  } cases[] = {
      {{}, 0.25f * 225 * 8 * (32 - 8)},
      {{-7000.0f, 0.0f, 0.0f}, 0.25f * -7200},    // stops after word 4
      {{-8000.0f, 1.0f, 0.0f}, 0.0f},             // after word 8
      {{-8000.0f, 0.0f, 14401.0f}, 0.25f * 14400},  // after word 16
      {{-8000.0f, 0.0f, 14400.0f}, 0.25f * 43200},  // all stages passed
  };
  for (const auto& c : cases) {
    vqc_Relator staged = base;
    for (float t : c.thresholdsE) staged.trmThrArrE.add(t);
    // The thresholds are added to a relator that is already initialised, so the flag is cleared
    // and init() run again to take them into account.
    staged.initializedE = false;
    staged.init();
    EXPECT_FLOAT_EQ(staged.rawSim(high, low4), c.rawE);
  }
  // With 16 words weighted code by code, all three stages compare at once.
  vqc_Relator half =
      relator<vqc_Relator>(model(std::vector<float>(256, 1.0f), 4), 0.5f);
  half.trmThrArrE.add(0.0f);
  half.trmThrArrE.add(0.0f);
  half.trmThrArrE.add(0.0f);
  half.initializedE = false;
  half.init();
  // The 16 individually weighted words are summed in one go and come to 16 * -1800 = -28800. That
  // is below the thresholds of 0, so the 16 matching words behind them are never added.
  EXPECT_FLOAT_EQ(half.rawSim(high, uniform(16, 0, 256)), 0.25f * -28800);
  EXPECT_FLOAT_EQ(half.rawSim(high, high), 56.25f * 256);
}

// Three-bit codes fit ten to a word with two bits left over, so 40 weights need four words. The
// expected value is summed code by code in double and allows for the float rounding of rawSim().
TEST_F(RelatorTest, OtherCodeWidthsCentreEveryCode) {
  const std::vector<float> ramp = rampWeights(40);
  const vqc_Relator threeBits = relator<vqc_Relator>(model(ramp, 3));
  ASSERT_EQ(threeBits.codesPerWordE, 10);
  ASSERT_EQ(threeBits.wordsE, 4);
  const vqc_Cue a = vqc_testing::cue(threeBits, 40, 3, 1);
  const vqc_Cue b = vqc_testing::cue(threeBits, 40, 3, 2);
  double expected = 0.0;
  for (int32 j = 0; j < 40; ++j) {
    // Code 13, for example, lies in word 1 at shift 3 * 3 = 9. The shift binds tighter than the
    // mask, so the code is moved down first and then cut to three bits, and 3.5 is the middle of 0
    // to 7.
    const int32 shift = (j % 10) * 3;
    const double ca = (a.words()[j / 10] >> shift & 7u) - 3.5;
    const double cb = (b.words()[j / 10] >> shift & 7u) - 3.5;
    expected += ca * cb * ramp[j];
  }
  EXPECT_NEAR(threeBits.rawSim(a, b), expected, 1e-3);
}

TEST_F(RelatorTest, SelfSimilarityIsOneAndShortTemplatesAreRefused) {
  const vqc_Cue a = cue(1);
  const vqc_Cue b = cue(2);
  const std::vector<uint32> arrA = words(a);
  const std::vector<uint32> arrB = words(b);
  EXPECT_NEAR(relatorE.sim(a, a), 1.0f, 1e-5);
  EXPECT_NEAR(relatorE.sim(arrA.data(), 43, arrA.data(), 43), 1.0f, 1e-5);
  // Both forms must give the same float exactly, not just a close one: the array form may add
  // checks but must not change the arithmetic.
  EXPECT_EQ(relatorE.sim(a, b),
            relatorE.sim(arrA.data(), 43, arrB.data(), 43));
  EXPECT_LT(relatorE.sim(a, b), 0.5f);
  // Assignment converts the plain cue to the advanced class with the same codes, yet sim() refuses
  // it, because it goes by the class of the cue and not by its content.
  vqc_AdvancedCue other;
  other = a;
  EXPECT_EQ(errorText([&] { relatorE.sim(a, other); }),
            "ert_Error float vqc_Relator::sim( const evc_Cue& cue1A, const "
            "evc_Cue& cue2A ) const:\ncue2A (vqc_AdvancedCue) is not vqc_Cue");
  EXPECT_EQ(errorText([&] { vqc_Relator().sim(a, a); }),
            "ert_Error float vqc_Relator::sim( const evc_Cue& cue1A, const "
            "evc_Cue& cue2A ) const:\nrelator was not initialized");
  // A model of 64 words compares 64 words: 32-word templates are refused,
  // never read past.
  const vqc_Relator longer = relator<vqc_Relator>(model(rampWeights(512), 4));
  EXPECT_EQ(errorText([&] { longer.rawSim(a, b); }),
            "ert_Error float vqc_Relator::rawSim( const vqc_Cue& cue1A, const "
            "vqc_Cue& cue2A ) const:\nCues hold fewer than the 64 data words "
            "the relator compares");
  // The array form compares a template with itself while explaining an error, so the complaint
  // about too few data words turns up inside the report on cue 1.
  const std::string error =
      errorText([&] { longer.sim(arrA.data(), 43, arrB.data(), 43); });
  EXPECT_NE(error.find("Cue 1 has errors:\nSelf comparison failed: "), std::string::npos)
      << error;
  EXPECT_NE(error.find("Cues hold fewer than the 64 data words"),
            std::string::npos);
}

// The cases show which complaint wins when several could apply. The first array has 43 words; the
// size handed over for it varies, while the second array is passed at its full length.
TEST_F(RelatorTest, ArrayChecksRunInOrderAndExplainDamagedTemplates) {
  const std::vector<uint32> sound1 = words(cue(1));
  const std::vector<uint32> sound2 = words(cue(2));
  const std::vector<uint32> longer = words(cue(3, 0, 264));
  std::vector<uint32> format7 = words(cue(4, 7));
  // This template has both a foreign format id and a flipped bit. The expected text names the
  // checksum, so damage is reported ahead of the format mismatch that the intact format7 gives.
  std::vector<uint32> badSum = words(cue(5, 7));
  badSum[20] ^= 1u;
  std::vector<uint32> bits3 = sound2;
  // Word 5 carries the quantum exponent. The checksum word is cleared and set up again over all 43
  // words, otherwise the altered exponent would show up only as a failed checksum.
  bits3[5] = 3;
  bits3[10] = 0;
  vqc_checksumSetup(bits3.data(), 43, 10);
  struct Case {
    const char* nameE;
    const std::vector<uint32>* arr1E;
    int32 size1E;
    const std::vector<uint32>* arr2E;
    const char* errorE;
  };
  const std::vector<Case> cases = {
      {"short buffer", &sound1, 1, &sound2,
       "Cue 1 has errors:\nTemplate buffer of 4 bytes cannot hold a template "
       "header\n\n"},
      {"claims more", &sound1, 42, &sound2,
       "Cue 1 has errors:\nChecksum test failed\n\n"},
      {"formats", &sound1, 43, &format7, "Cues are not comparable"},
      {"broken second", &sound1, 43, &badSum,
       "Cue 2 has errors:\nChecksum test failed\n\n"},
      {"sizes", &sound1, 43, &longer, "Cues differ in size"},
      {"exponent", &sound1, 43, &bits3,
       "Cue 2 has errors:\nQuantum exponent 3 is incorrect. Expected was "
       "4\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameE);
    EXPECT_EQ(errorText([&] {
                relatorE.sim(c.arr1E->data(), c.size1E, c.arr2E->data(),
                             static_cast<int32>(c.arr2E->size()));
              }),
              std::string(kArraySim) + c.errorE);
  }
  EXPECT_EQ(errorText([&] {
              vqc_Relator().sim(sound1.data(), 43, sound1.data(), 43);
            }),
            std::string(kArraySim) + "relator was not initialized");
  vqc_Relator only5 = relatorE;
  // A relator with a format id of its own refuses templates of another format even when, as here,
  // both cues agree with each other.
  only5.cueFormatIdE = 5;
  EXPECT_EQ(errorText([&] {
              only5.sim(sound1.data(), 43, sound2.data(), 43);
            }),
            std::string(kArraySim) +
                "Cue 1 has errors:\nCue format id 0 is not supported by this "
                "relator. Expected was 5\n\n");
}

TEST_F(RelatorTest, SelfTestReportsInText) {
  const std::vector<uint32> sound = words(cue(1));
  // The report starts with text in it to show that a passing test empties it instead of appending
  // to it.
  ebs_String report("kept?");
  EXPECT_TRUE(relatorE.isConsistent(sound.data(), &report));
  EXPECT_EQ(std::string(report.cStr()), "");
  EXPECT_FALSE(relatorE.isConsistent(nullptr, &report));
  EXPECT_EQ(std::string(report.cStr()), "Template pointer is NULL\n");
  vqc_Cue weak = cue(1);
  // The inverse norm enters once for each side, so halving it turns a self similarity of 1 into
  // 0.5 * 0.5 = 0.25.
  weak.invNormE *= 0.5f;
  const std::vector<uint32> weakArr = words(weak);
  EXPECT_FALSE(relatorE.isConsistent(weakArr.data(), &report));
  EXPECT_EQ(std::string(report.cStr()),
            "Self comparison similarity 0.250000 is too low\n");
  // A pointer two bytes before the template: the probe finds it two bytes
  // on, reading only inside the caller's buffer.
  std::vector<uint8> buffer(2 + 4 * sound.size(), 0);
  std::memcpy(buffer.data() + 2, sound.data(), 4 * sound.size());
  for (bool sized : {true, false}) {
    SCOPED_TRACE(sized);
    const bool ok =
        sized ? relatorE.isConsistent(buffer.data(),
                                      static_cast<int32>(buffer.size()),
                                      &report)
              : relatorE.isConsistent(buffer.data(), &report);
    EXPECT_FALSE(ok);
    const std::string text = report.cStr();
    EXPECT_NE(text.find("Template header contains incorrect size value"),
              std::string::npos);
    EXPECT_NE(text.find("Checksum test failed\n"), std::string::npos);
    EXPECT_NE(text.find("Class ID ("), std::string::npos);
    // The alignment finding has to be the last line of the report, so the end of the text is
    // compared and not just searched for.
    const std::string tail =
        "Template appears to be misaligned. Alignment test discovered an "
        "offset of 2 bytes\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  }
}

// The cues are identical, so their similarity is 1 before mapping and only the mapping and the
// stamps can move the result. The stamp factor applies when both stamps are equal and not zero.
TEST_F(RelatorTest, LogisticMapAndImageStamps) {
  vqc_Relator logistic = relatorE;
  logistic.logisticMapE = true;
  logistic.imageStampFactorE = 2.0f;
  vqc_Cue a = cue(1);
  vqc_Cue b = a;
  const float plain = evc_fastFermi(1.0f);
  struct {
    uint32 stamp1E, stamp2E;
    float templateE, arrayE;
  } cases[] = {
      {0, 0, plain, plain},  // no stamps: not the same image
      {7, 8, plain, plain},
      {7, 7, 2 * plain, 1.0f},  // only the array form clamps
  };
  for (const auto& c : cases) {
    a.imageStampE = c.stamp1E;
    b.imageStampE = c.stamp2E;
    const std::vector<uint32> arrA = words(a);
    const std::vector<uint32> arrB = words(b);
    EXPECT_NEAR(logistic.sim(a, b), c.templateE, 1e-5);
    EXPECT_NEAR(logistic.sim(arrA.data(), 43, arrB.data(), 43), c.arrayE,
                1e-5);
  }
  // Above the threshold the template form keeps its value.
  logistic.simFactorE = 10.0f;
  EXPECT_NEAR(logistic.sim(a, b), evc_fastFermi(10.0f), 1e-5);
  EXPECT_EQ(logistic.imageStamp(a), 7u);
  const std::vector<uint32> arrA = words(a);
  EXPECT_EQ(logistic.imageStamp(arrA.data(), 43), 7u);
  vqc_AdvancedCue advanced;
  advanced = a;
  EXPECT_EQ(errorText([&] { logistic.imageStamp(advanced); }),
            "ert_Error uint32 vqc_Relator::imageStamp( const evc_Cue& cueA ) "
            "const:\ninput cue is not vqc_Cue");
  // The array form finds out the class from the words themselves, so an advanced template is
  // refused there too.
  EXPECT_EQ(errorText([&] { logistic.imageStamp(advanced.words(), 43); }),
            "ert_Error uint32 vqc_Relator::imageStamp( const uint32* arr1A, "
            "int32 arr1SizeA ) const:\ninput cue is not vqc_Cue");
}

// The advanced relator takes over the model by assignment and must reproduce the plain results to
// the last bit, although the two template classes are not interchangeable.
TEST_F(RelatorTest, AdvancedRelatorComparesTheSameCodes) {
  vqc_AdvancedRelator advanced;
  advanced = relatorE;
  EXPECT_TRUE(advanced.initializedE);
  EXPECT_EQ(advanced.cueFormatId(), -1);
  const vqc_Cue a = cue(1);
  const vqc_Cue b = cue(2);
  vqc_AdvancedCue advA;
  advA = a;
  vqc_AdvancedCue advB;
  advB = b;
  EXPECT_EQ(advanced.sim(advA, advB), relatorE.sim(a, b));
  EXPECT_EQ(advanced.rawSim(advA, advB), relatorE.rawSim(a, b));
  EXPECT_EQ(errorText([&] { advanced.sim(a, advB); }),
            "ert_Error float vqc_AdvancedRelator::sim( const evc_Cue& cue1A, "
            "const evc_Cue& cue2A ) const:\ncue1A (vqc_Cue) is not "
            "vqc_AdvancedCue");
  ebs_String report;
  EXPECT_TRUE(advanced.isConsistent(advA.words(), &report));
  EXPECT_FALSE(relatorE.isConsistent(advA.words(), &report));
  vqc_Relator threeBits = relator<vqc_Relator>(model(rampWeights(40), 3));
  // Assignment runs init() on the target, so the code width is refused here and not at the first
  // comparison.
  EXPECT_EQ(errorText([&] { advanced = threeBits; }),
            "ert_Error void vqc_AdvancedRelator::init():\nquantum exponent "
            "'3' must be 4");
}

TEST_F(RelatorTest, RepairMendsOneFlippedBit) {
  vqc_AdvancedRelator advanced;
  advanced = relatorE;
  vqc_AdvancedCue cue;
  // The local variable hides the fixture's method of the same name, hence the explicit this.
  cue = this->cue(1);
  std::vector<uint32> arr = words(cue);
  const std::vector<uint32> sound = arr;
  const int32 bytes = static_cast<int32>(4 * arr.size());
  // Sizes are in bytes and the result is a status code. Both 40 and 42 are too short for this
  // template of 43 or more words, but 42 is not a whole number of words and gets a code of its
  // own.
  EXPECT_EQ(advanced.repair(arr.data(), 40), 5);
  EXPECT_EQ(advanced.repair(arr.data(), 42), 4);
  EXPECT_EQ(advanced.repair(arr.data(), 400004), 6);
  // Status 0 means nothing had to be changed, which also shows that the refused calls above left
  // the array intact.
  EXPECT_EQ(advanced.repair(arr.data(), bytes), 0);
  arr[30] ^= 0x100u;
  // One flipped bit is put right in the caller's array, reported as 1, and the array then equals
  // the saved copy.
  EXPECT_EQ(advanced.repair(arr.data(), bytes), 1);
  EXPECT_EQ(arr, sound);
  // Mask 0x300 flips bits 8 and 9, two errors in one word. That is beyond repair and gives 2.
  arr[30] ^= 0x300u;
  EXPECT_EQ(advanced.repair(arr.data()), 2);
  std::vector<uint32> other = words(this->cue(1));
  // A plain template is turned away with 7 because repair needs the advanced class.
  EXPECT_EQ(advanced.repair(other.data(), 4 * 43), 7);
  EXPECT_EQ(errorText([&] { advanced.repair(nullptr, 44); }),
            "ert_Error int32 vqc_AdvancedRelator::repair( void* templatePtrA, "
            "int32 sizeInBytesA ) const:\ntemplatePtrA == NULL");
  // The plain relator only tests.
  EXPECT_EQ(relatorE.repair(other.data()), 0);
  other[12] ^= 1u;
  EXPECT_EQ(relatorE.repair(other.data()), 10);
}

// A relator must survive writing and reading in both forms: the settings are checked one by one,
// then by equal results and by writing it again to the same text.
TEST_F(RelatorTest, StoredFormsReadAndInitialise) {
  vqc_Relator stored = relatorE;
  stored.simFactorE = 0.75f;
  stored.imageStampThrE = 0.5f;
  stored.cueFormatIdE = 3;
  stored.trmThrArrE.add(-100.0f);
  stored.initializedE = false;
  stored.init();
  const vqc_Cue a = cue(1, 3);
  const vqc_Cue b = cue(2, 3);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_Relator back = readText<vqc_Relator>(text(stored, kind), kind);
    EXPECT_TRUE(back.initializedE);
    EXPECT_EQ(back.simFactorE, 0.75f);
    EXPECT_EQ(back.imageStampThrE, 0.5f);
    EXPECT_EQ(back.cueFormatIdE, 3);
    EXPECT_EQ(back.sim(a, b), stored.sim(a, b));
    EXPECT_EQ(text(back, kind), text(stored, kind));
  }
  // Version 1.00 lacks the internal delta and image stamp settings.
  std::string old = text(stored);
  // Cuts one line, from its label up to and including the newline. The label must occur in the
  // text, since erasing from npos throws.
  const auto drop = [&old](const std::string& labelA) {
    const size_t at = old.find(labelA);
    old.erase(at, old.find('\n', at) + 1 - at);
  };
  old.replace(old.find("1.02"), 4, "1.00");
  drop("apply internal delta");
  drop("image stamp factor");
  drop("image stamp thr");
  const vqc_Relator back = readText<vqc_Relator>(old);
  // The default of 0.98 comes back, not the stored 0.5, because the line is gone. The two checks
  // below show that the remaining fields are still read from their own lines.
  EXPECT_EQ(back.imageStampThrE, 0.98f);
  EXPECT_EQ(back.simFactorE, 0.75f);
  EXPECT_EQ(back.cueFormatIdE, 3);

  vqc_AdvancedRelator advanced;
  advanced = stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_AdvancedRelator backAdv =
        readText<vqc_AdvancedRelator>(text(advanced, kind), kind);
    EXPECT_EQ(text(backAdv, kind), text(advanced, kind));
    EXPECT_EQ(backAdv.simFactorE, 0.75f);
  }
  // The keyed block takes its keys in any order; missing ones keep theirs.
  std::string keyed = text(advanced);
  const size_t data = keyed.find("\tdata =");
  // The entry may span lines, so it is cut up to the newline before the next key and put back just
  // ahead of the closing brace.
  const std::string dataLine = keyed.substr(data, keyed.find("\n\ttrm thr") + 1 - data);
  keyed.erase(data, dataLine.size());
  keyed.insert(keyed.find("}\n"), dataLine);
  const size_t factor = keyed.find("\tsim factor");
  keyed.erase(factor, keyed.find('\n', factor) + 1 - factor);
  const vqc_AdvancedRelator reordered = readText<vqc_AdvancedRelator>(keyed);
  // Without its line the factor keeps the default 0 of a new object and not the 0.75 that was
  // written.
  EXPECT_EQ(reordered.simFactorE, 0.0f);
  EXPECT_EQ(reordered.cueFormatIdE, 3);
  EXPECT_TRUE(reordered.initializedE);
  // An unknown key ends the block as far as the reader is concerned, so the complaint is about the
  // missing brace.
  EXPECT_EQ(errorText([] {
              readText<vqc_AdvancedRelator>(
                  "vqc_AdvancedRelator 1.00\n{\n\tunknown = 1\n}\n");
            }).find("'}' expected") != std::string::npos,
            true);
}

}  // namespace
