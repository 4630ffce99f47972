// Twin cues, their template and relators, and the twin converter.
#include "Kernel/common/src/BinaryCue/Twin.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/Converter.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Fixture for the twin tests: the stored-form tests create objects by class id, so the library has
// to be registered before a test body runs.
class TwinTest : public ::testing::Test {
 protected:
  // Google Test calls this before each test, so vfh_init has to tolerate repeated calls in one
  // process.
  void SetUp() override { vfh_init(); }
};

// Ten bits, the first differA of them cleared: against bits(0) the
// similarity is (10 - differA) / 10.
vfh_BitCue bits(int32 differA) {
  // The sign of a float decides the bit: -1 gives a cleared bit, 1 a set one. Two such cues differ
  // in as many bits as their counts differ, so bits(0) against bits(3) gives 0.7.
  ets_FloatVec v;
  for (int32 i = 0; i < 10; ++i) v.add(i < differA ? -1.0f : 1.0f);
  return vfh_BitCue(v);
}

// Builds a twin from optional parts. A null pointer leaves that side's reference empty, which is
// how the tests get first-only, second-only and wholly empty twins.
vfh_TwinCue twin(const evc_Cue* firstA, const evc_Cue* secondA = nullptr) {
  vfh_TwinCue t;
  if (firstA != nullptr) t.cue1E = *firstA;
  if (secondA != nullptr) t.cue2E = *secondA;
  return t;
}

// A bit-vector-array cue of blocksA blocks of 40 bits drawn from seedA.
vfh_BitVecArrCue blocks(int32 blocksA, uint32 seedA) {
  vfr_SivCue siv;
  siv.fermiCenterE = 0.5f;
  siv.fermiFactorE = 4.0f;
  // The generator state runs on across blocks, so the blocks of one cue follow different stretches
  // of the sequence, while the same seed gives the same cue again.
  uint32 x = seedA;
  for (int32 b = 0; b < blocksA; ++b) {
    ets_FloatVec v;
    for (int32 k = 0; k < 40; ++k) {
      // Linear congruential step; the unsigned product wraps modulo 2^32 by definition, which
      // keeps the sequence identical on every platform.
      x = x * 1664525u + 1013904223u;
      // Takes the top four bits, a value from 0 to 15, and splits it in half at 8. The high bits
      // are used because the low bits of such a generator repeat with short periods.
      v.add((x >> 28) < 8 ? -1.0f : 1.0f);
    }
    siv.vecArrE.add(vfh_BitCue(v));
    // Equal weights that add up to 1, up to rounding: three blocks get 1/3 each.
    siv.wgtArrE.add(1.0f / blocksA);
  }
  return vfh_BitVecArrCue(siv);
}

// Exports a cue to its template words. The buffer is sized by exportArrSize, which counts 32-bit
// words, and exportArr must report that it wrote exactly that many.
std::vector<uint32> exported(const evc_Cue& cueA) {
  std::vector<uint32> words(static_cast<size_t>(cueA.exportArrSize()));
  EXPECT_EQ(cueA.exportArr(words.data(), static_cast<int32>(words.size())),
            static_cast<int32>(words.size()));
  return words;
}

// Adds the words modulo 2^32. A template's last word is the complement of the sum of the words
// before it, so an intact template adds up to 0xFFFFFFFF.
uint32 wordSum(const std::vector<uint32>& wordsA) {
  uint32 sum = 0;
  for (uint32 w : wordsA) sum += w;
  return sum;
}

// Bounds 0.2 / 0.8, thresholds 0.4 / 0.6, second bounds 0.3 / 0.7, results
// 0, 0.25, 0.75, 1, both weights 1.
vfh_TwinBand band() {
  // With these values the middle band blends c = s + t between lo = 0.4 + 0.3 = 0.7 and hi = 0.6 +
  // 0.7 = 1.3, where s and t are the first and second similarities. The expected numbers in the
  // tests below rest on this.
  vfh_TwinBand b;
  b.ls1BoundE = 0.2f;
  b.us1BoundE = 0.8f;
  b.ls2BoundE = 0.3f;
  b.us2BoundE = 0.7f;
  b.ls1ThrE = 0.4f;
  b.us1ThrE = 0.6f;
  b.minSimE = 0.0f;
  b.lthSimE = 0.25f;
  b.uthSimE = 0.75f;
  b.maxSimE = 1.0f;
  b.wgt1E = 1.0f;
  b.wgt2E = 1.0f;
  return b;
}

TEST_F(TwinTest, CueTemplateAndSimilarity) {
  const vfh_TwinCue empty;
  // An empty twin still exports five words: the size in bytes (5 * 4 = 20), the class id, a zero
  // size word for each absent cue, and the checksum.
  const std::vector<uint32> e = exported(empty);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0], 20u);
  EXPECT_EQ(e[1], 0x415014u);
  EXPECT_EQ(e[2], 0u);
  EXPECT_EQ(e[3], 0u);
  EXPECT_EQ(e[4], ~(20u + 0x415014u));
  EXPECT_EQ(wordSum(e), 0xFFFFFFFFu);

  const vfh_BitVecArrCue first = blocks(3, 1);
  const std::vector<uint32> nested = exported(first);
  const int32 k = static_cast<int32>(nested.size());
  const vfh_TwinCue one = twin(&first);
  const std::vector<uint32> t = exported(one);
  // The four extra words are the size, the class id, the zero that stands for the absent second
  // cue, and the checksum.
  ASSERT_EQ(static_cast<int32>(t.size()), k + 4);
  // The nested template starts at word 2 and is embedded word for word, so a relator can pass that
  // part of the array on as a complete template.
  EXPECT_EQ(std::vector<uint32>(t.begin() + 2, t.begin() + 2 + k), nested);
  EXPECT_EQ(t[2 + k], 0u);
  EXPECT_EQ(wordSum(t), 0xFFFFFFFFu);
  const vfh_BitVecArrCue second = blocks(2, 5);
  // With both cues present the checksum has to cover both nested templates as well.
  EXPECT_EQ(wordSum(exported(twin(&first, &second))), 0xFFFFFFFFu);

  // One word short: refused, nothing written.
  std::vector<uint32> room(t.size() - 1, 0xABABABABu);
  EXPECT_EQ(errorText([&] { one.exportArr(room.data(), k + 3); }),
            "ert_Error int32 vfh_TwinCue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
            "arrSizeA < exportArrSize()");
  for (uint32 w : room) EXPECT_EQ(w, 0xABABABABu);

  // A twin has no score or format of its own; -1 is the answer for both, and setting a score is
  // refused.
  EXPECT_EQ(one.score(), -1.0f);
  EXPECT_EQ(one.formatId(), -1);
  vfh_TwinCue changed = one;
  EXPECT_NE(errorText([&] { changed.score(0.5f); }).find("not available"), std::string::npos);
  EXPECT_NE(errorText([&] { changed.importArr(t.data(), k + 4); }).find("not implemented"),
            std::string::npos);

  // Two cues each: the mean; a first cue only on either side: the first.
  const vfh_BitCue b0 = bits(0), b2 = bits(2), b5 = bits(5);
  const vfh_TwinCue full = twin(&b0, &b0), other = twin(&b2, &b5), firstOnly = twin(&b2);
  // The first cues differ in 2 of 10 bits and the second cues in 5, so the result is (0.8 + 0.5) /
  // 2 = 0.65.
  EXPECT_FLOAT_EQ(full.sim(other), (0.8f + 0.5f) * 0.5f);
  EXPECT_FLOAT_EQ(full.sim(firstOnly), 0.8f);
  EXPECT_FLOAT_EQ(firstOnly.sim(full), 0.8f);
  // A missing second cue is tolerated, a missing first cue is an error, even when the second cues
  // could be compared.
  const vfh_TwinCue secondOnly = twin(nullptr, &b0);
  EXPECT_EQ(errorText([&] { full.sim(secondOnly); }),
            "ert_Error float vfh_TwinCue::sim( const evc_Cue& cueA ) const:\n"
            "cue1 of either vfh_TwinCue is empty");
  EXPECT_EQ(errorText([&] { full.sim(b0); }),
            "ert_Error float vfh_TwinCue::sim( const evc_Cue& cueA ) const:\n"
            "cueA (vfh_BitCue) must be vfh_TwinCue");
  // Construction from a general object goes through the converting assignment, which is why the
  // message names operator=.
  EXPECT_EQ(errorText([&] { vfh_TwinCue c(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfh_TwinCue::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_TwinCue&'");
  // Copies clone the cues; free keeps them.
  vfh_TwinCue copy = full;
  // Different addresses show that the copy has its own cue object rather than sharing the one in
  // full.
  EXPECT_NE(copy.cue1E.get(), full.cue1E.get());
  copy.free();
  EXPECT_FALSE(copy.cue2E.empty());
}

TEST_F(TwinTest, CueStoredForms) {
  const vfh_BitCue b3 = bits(3);
  const vfh_TwinCue one = twin(&b3);
  const std::string form = text(one);
  // The text must start with the class name and version, hence a find position of exactly 0.
  EXPECT_EQ(form.find("vfh_TwinCue 1.00\ncue 1 ref = "), 0u) << form;
  EXPECT_NE(form.find("\ncue 2 ref = "), std::string::npos);
  // An absent cue has to come back as an empty reference and a present one with its content, in
  // the text form as well as in the binary one.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_TwinCue back = roundTrip(one, kind);
    EXPECT_TRUE(back.cue2E.empty());
    ASSERT_FALSE(back.cue1E.empty());
    EXPECT_EQ(text(*back.cue1E.get()), text(b3));
    const vfh_TwinCue both = roundTrip(twin(&b3, &b3), kind);
    EXPECT_FALSE(both.cue2E.empty());
  }
  std::string newer = form;
  // find returns the first match, which is the twin's own version at the head of the text, so a
  // nested cue's version stays as it was.
  newer.replace(newer.find("1.00"), 4, "1.01");
  // errorText yields "no error" when nothing is thrown; a version newer than the known one has to
  // be rejected.
  EXPECT_NE(errorText([&] { readText<vfh_TwinCue>(newer); }), "no error");
}

// One row of the band table. The name becomes the suffix of the test name, so it must be unique
// and made of characters Google Test accepts.
struct BandCase {
  const char* name;
  int32 firstDiffer;   // bits the first cues differ in (s = 1 - d / 10)
  int32 secondDiffer;  // -1: the second twin has no second cue
  bool throwingRel2;   // rel 2 throws whenever it is asked
  float expected;
};

// Adds the table parameter to the fixture, so the library setup also runs before each case.
class TwinBandTest : public TwinTest, public ::testing::WithParamInterface<BandCase> {};

// Checks the mapping for a pair whose two similarities are set by the bit counts. Where rel 2 is
// made to throw, passing also proves that the second similarity was not computed.
TEST_P(TwinBandTest, MapsTheFirstSimilarity) {
  const BandCase& c = GetParam();
  vfh_TwinRelator relator;
  relator.bandE = band();
  // A cue-1 relator asked about bit cues refuses them.
  if (c.throwingRel2) relator.rel2E = vfh_TwinCue1Relator();
  // For a count of -1 the second cue is built only to have a value; the twin below gets a null
  // pointer instead.
  const vfh_BitCue b0 = bits(0), first = bits(c.firstDiffer),
                   second = bits(c.secondDiffer < 0 ? 0 : c.secondDiffer);
  const vfh_TwinCue a = twin(&b0, &b0);
  const vfh_TwinCue b = twin(&first, c.secondDiffer < 0 ? nullptr : &second);
  EXPECT_NEAR(relator.sim(a, b), c.expected, 1e-5f);
}

// The outer bands are linear too. LowBand: s = 0.3 lies halfway between 0.2 and 0.4, giving half
// of 0.25, or 0.125. HighBand: s = 0.7 lies halfway between 0.6 and 0.8, giving 0.75 + 0.125 =
// 0.875. Without a second cue the middle band runs straight over s: 0.5 is halfway from 0.4 to
// 0.6, giving 0.5.
INSTANTIATE_TEST_SUITE_P(
    Bands, TwinBandTest,
    ::testing::Values(
        // s = ls 1 thr: middle band, no second similarity: lth sim.
        BandCase{"AtLowerThreshold", 6, -1, true, 0.25f},
        BandCase{"BelowLowerBound", 9, 0, true, 0.0f},
        BandCase{"AboveUpperBound", 1, 0, true, 1.0f},
        BandCase{"LowBand", 7, 0, true, 0.125f},
        BandCase{"HighBand", 3, 0, true, 0.875f},
        // 0.5 + 1.0 above hi = 0.6 + 0.7: uth sim.
        BandCase{"BlendAboveHi", 5, 0, false, 0.75f},
        // lo = 0.7, hi = 1.3, c = 0.5 + 0.6: x = 2 / 3.
        BandCase{"Blend", 5, 4, false, 0.25f + (0.4f / 0.6f) * 0.5f},
        BandCase{"NoSecondCueIsLinear", 5, -1, true, 0.5f}),
    [](const ::testing::TestParamInfo<BandCase>& infoA) { return std::string(infoA.param.name); });

// Bands whose two ends coincide must not divide by their width. The comparisons are exact, so an
// infinity or a NaN from such a division would fail them.
TEST_F(TwinTest, ZeroWidthBandsMapToTheirLowerEnd) {
  const vfh_TwinRelator defaults;
  const vfh_BitCue b0 = bits(0), b5 = bits(5), b10 = bits(10);
  // The similarities are 1, 0.5 and 0, and a relator with an unset band maps them all to 0.
  for (const vfh_BitCue* c : {&b0, &b5, &b10}) {
    const float s = defaults.sim(twin(&b0, &b0), twin(c, c));
    EXPECT_EQ(s, 0.0f);
  }
  vfh_TwinBand b = band();
  b.ls1ThrE = b.us1ThrE = 0.5f;  // middle band of zero width
  // A null function means that there is no second similarity, so this takes the linear branch,
  // whose width is zero here.
  EXPECT_EQ(b.map(0.5f, nullptr), 0.25f);
  b.wgt1E = b.wgt2E = 0.0f;  // blend limits equal
  // The function stores the second similarity through its argument and returns whether there is
  // one. With both weights 0, lo, hi and c are all 0, and the lower end wins although 0.9 is a
  // high similarity.
  EXPECT_EQ(b.map(0.5f, [](float& tA) { tA = 0.9f; return true; }), 0.25f);
  b = band();
  b.ls1BoundE = b.ls1ThrE;  // low band of zero width
  b.us1BoundE = b.us1ThrE;
  EXPECT_EQ(b.map(0.1f, nullptr), 0.0f);
  // 0.9 is above both upper limits, which now coincide at 0.6, yet the result is the lower end of
  // the high band, 0.75, and not the maximum of 1.
  EXPECT_EQ(b.map(0.9f, nullptr), 0.75f);
}

// Compares raw templates with the same relator that compares cues, and checks the order in which
// malformed input is refused.
TEST_F(TwinTest, RelatorOnTemplates) {
  const vfh_BitVecArrCue a1 = blocks(3, 1), a2 = blocks(2, 2), b1 = blocks(3, 3), b2 = blocks(2, 4);
  const vfh_TwinCue a = twin(&a1, &a2), b = twin(&b1, &b2);
  const std::vector<uint32> ta = exported(a), tb = exported(b);
  const int32 na = static_cast<int32>(ta.size()), nb = static_cast<int32>(tb.size());
  const vfh_BitVecArrCueRelator bva;
  vfh_TwinRelator relator;
  relator.rel1E = bva;
  relator.rel2E = bva;
  // The whole middle band, the result the second similarity itself.
  relator.bandE.ls1BoundE = -2;
  relator.bandE.ls1ThrE = -1;
  relator.bandE.us1ThrE = 2;
  relator.bandE.us1BoundE = 3;
  relator.bandE.ls2BoundE = 0;
  relator.bandE.us2BoundE = 1;
  relator.bandE.lthSimE = 0;
  relator.bandE.uthSimE = 1;
  relator.bandE.wgt1E = 0;
  relator.bandE.wgt2E = 1;
  // The second templates are found through the first ones' size words.
  const std::vector<uint32> sa = exported(a2), sb = exported(b2);
  // The expected value comes from the second cues exported on their own, so a wrong offset into
  // the twin template would give another number.
  const float t = bva.sim(sa.data(), static_cast<int32>(sa.size()), sb.data(),
                          static_cast<int32>(sb.size()));
  EXPECT_FLOAT_EQ(relator.sim(ta.data(), na, tb.data(), nb), t);
  EXPECT_FLOAT_EQ(relator.sim(a, b), a2.sim(b2));

  // Without a second template on one side: the linear branch over s.
  const vfh_TwinCue bFirst = twin(&b1);
  const std::vector<uint32> tf = exported(bFirst);
  const std::vector<uint32> fa = exported(a1), fb = exported(b1);
  const float s = bva.sim(fa.data(), static_cast<int32>(fa.size()), fb.data(),
                          static_cast<int32>(fb.size()));
  // The linear branch runs from ls 1 thr = -1 to us 1 thr = 2, a width of 3, with results from 0
  // to 1: (s - (-1)) / 3.
  EXPECT_FLOAT_EQ(relator.sim(ta.data(), na, tf.data(), static_cast<int32>(tf.size())),
                  (s + 1) / 3);

  const std::string sig =
      "ert_Error float vfh_TwinRelator::sim( const uint32* arr1A, int32 arr1SizeA, const "
      "uint32* arr2A, int32 arr2SizeA ) const:\n";
  // An absent first template fails before any relator runs (rel 1 here
  // would refuse twin templates with another message).
  vfh_TwinRelator refusing = relator;
  refusing.rel1E = vfh_TwinCue1Relator();
  // Only the second cue is present, so the first nested size word is 0 and the template is
  // otherwise well formed.
  const std::vector<uint32> noFirst = exported(twin(nullptr, &b2));
  EXPECT_EQ(errorText([&] {
              refusing.sim(ta.data(), na, noFirst.data(), static_cast<int32>(noFirst.size()));
            }),
            sig + "cue1 of either twin cue is empty");
  // Without rel 1 templates are refused; cues use their own similarities.
  vfh_TwinRelator bare;
  // The same band keeps the pair in the middle, so the second similarity is really needed and a
  // missing rel 2 shows up once rel 1 is set.
  bare.bandE = relator.bandE;
  EXPECT_EQ(errorText([&] { bare.sim(ta.data(), na, tb.data(), nb); }),
            sig + "no relator 1 assigned");
  EXPECT_FLOAT_EQ(bare.sim(a, b), a2.sim(b2));
  bare.rel1E = bva;
  EXPECT_EQ(errorText([&] { bare.sim(ta.data(), na, tb.data(), nb); }),
            sig + "no relator 2 assigned");

  // A single word cannot hold both the size and the class id, so the length has to be checked
  // before the id is read.
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), 1, tb.data(), nb); }),
            sig + "inconsistent cue data");
  std::vector<uint32> bad = tb;
  // Only the id changes here. The message depends on the side: a wrong id in the first template is
  // incorrect, one in the second is different from the first.
  bad[1] = vfh_BIT_CUE_ID;
  EXPECT_EQ(errorText([&] { relator.sim(bad.data(), nb, tb.data(), nb); }),
            sig + "cues have incorrect class id");
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), na, bad.data(), nb); }),
            sig + "cues have different class ids");
  // Nested size words that do not fit: refused before they are used.
  for (uint32 size : {4u, 4u * static_cast<uint32>(nb), 0xFFFFFFFCu}) {
    bad = tb;
    bad[2] = size;
    EXPECT_EQ(errorText([&] { relator.sim(ta.data(), na, bad.data(), nb); }),
              sig + "inconsistent cue data")
        << size;
  }
  bad = tb;
  // The second nested size word follows the first template: two header words plus its bytes
  // divided by 4.
  bad[2 + tb[2] / 4] = 0xFFFFFFF0u;
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), na, bad.data(), nb); }),
            sig + "inconsistent cue data");
  // Here the array ends just before the second size word, so even the word that says whether a
  // second cue exists is out of reach.
  EXPECT_EQ(errorText([&] { relator.sim(ta.data(), na, tb.data(), 2 + tb[2] / 4); }),
            sig + "inconsistent cue data");

  const std::string cueSig =
      "ert_Error float vfh_TwinRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const:\n";
  // The argument order matters to the message: each side is checked and named separately.
  EXPECT_EQ(errorText([&] { relator.sim(a1, b); }), cueSig + "cue1A (vfh_BitVecArrCue) must be vfh_TwinCue");
  EXPECT_EQ(errorText([&] { relator.sim(a, b1); }), cueSig + "cue2A (vfh_BitVecArrCue) must be vfh_TwinCue");
  EXPECT_EQ(errorText([&] { relator.sim(a, twin(nullptr, &b2)); }),
            cueSig + "cue1 of either vfh_TwinCue is empty");
}

// Follows the array relator through its steps: rel 1 fills the similarities, normer 1 runs over
// them, the band maps each one with rel 2 supplying the second similarity, and normer 2 runs over
// the results.
TEST_F(TwinTest, ArrRelatorWithCueRelators) {
  vfh_TwinArrRelator relator;
  relator.bandE = band();
  const vfh_BitCue b0 = bits(0), b4 = bits(4), b5 = bits(5), b6 = bits(6);
  const vfh_TwinCue probe = twin(&b0, &b0);
  ebs_ObjectArr gallery;
  gallery.add(twin(&b5, &b4));  // middle band with a second similarity 0.6
  gallery.add(twin(&b5));       // middle band without one
  gallery.add(twin(&b6, &b4));  // s = ls 1 thr
  ebs_FloatArr sims;
  EXPECT_EQ(errorText([&] { relator.sim(probe, gallery, sims); }),
            "ert_Error void vfh_TwinArrRelator::sim( const evc_Cue& cueA, const "
            "ebs_ObjectCollection& cueArrA, ebs_FloatArr& simArrA ) const:\n: rel1RefE must "
            "either be evc_Relator or evc_ArrRelator");
  // The output has already been sized to the gallery when the missing rel 1 is reported.
  EXPECT_EQ(sims.size(), 3);
  relator.rel1E = vfh_TwinCue1Relator();
  EXPECT_EQ(errorText([&] { relator.sim(probe, gallery, sims); }),
            "ert_Error void vfh_TwinArrRelator::sim( const evc_Cue& cueA, const "
            "ebs_ObjectCollection& cueArrA, ebs_FloatArr& simArrA ) const:\n: rel2RefE must "
            "be evc_Relator");
  // Without rel 2 the call fails after rel 1 has run, so the output holds the unmapped first
  // similarities.
  EXPECT_FLOAT_EQ(sims[0], 0.5f);
  EXPECT_FLOAT_EQ(sims[2], 0.4f);
  relator.rel2E = vfh_TwinCue2Relator();
  relator.sim(probe, gallery, sims);
  // s = 0.5 and t = 0.6 give c = 1.1, and (1.1 - 0.7) / 0.6 = 2/3 of the way from 0.25 to 0.75,
  // about 0.583.
  EXPECT_NEAR(sims[0], 0.25f + (0.4f / 0.6f) * 0.5f, 1e-5f);
  EXPECT_NEAR(sims[1], 0.5f, 1e-6f);  // the plain linear middle value
  // s = 0.4 is at the lower threshold but still gets blended: c = 1.0 is halfway between 0.7 and
  // 1.3, giving 0.5 where a missing second cue would give 0.25.
  EXPECT_NEAR(sims[2], 0.25f + (0.3f / 0.6f) * 0.5f, 1e-5f);

  // The normers run in place, before and after the mapping.
  relator.simNormer1E = vfs_AvgSimNormer();
  relator.simNormer2E = vfs_AvgSimNormer();
  ebs_FloatArr expected;
  relator.sim(probe, gallery, sims);
  ebs_FloatArr first;
  // Rebuilds the expected result by hand: the raw first similarities of the three gallery entries,
  // normalised as a set before any of them is mapped.
  for (float s : {0.5f, 0.5f, 0.4f}) first.add(s);
  vfs_AvgSimNormer().normalize(first);
  const vfh_TwinBand b = band();
  // The second similarities in gallery order. -1 marks the entry without a second cue, for which
  // the function below returns false.
  const float t[3] = {0.6f, -1.0f, 0.6f};
  for (int32 i = 0; i < 3; ++i) {
    expected.add(b.map(first[i], [&](float& tA) {
      tA = t[i];
      return t[i] >= 0.0f;
    }));
  }
  vfs_AvgSimNormer().normalize(expected);
  for (int32 i = 0; i < 3; ++i) EXPECT_NEAR(sims[i], expected[i], 1e-6f) << i;

  // rel 1 an array relator: the probe's own (averaged) similarities.
  relator.rel1E = evc_ArrRelator();
  // Emptying the normer references switches normalisation off again, so the plain middle value 0.5
  // is expected once more.
  relator.simNormer1E.free();
  relator.simNormer2E.free();
  relator.sim(probe, gallery, sims);
  EXPECT_NEAR(sims[1], 0.5f, 1e-6f);
  ebs_ObjectArr notCues;
  notCues.add(ebs_IntObj(2));
  // A per-cue relator is put back so that the gallery element itself is what gets refused.
  relator.rel1E = vfh_TwinCue1Relator();
  EXPECT_NE(errorText([&] { relator.sim(probe, notCues, sims); }).find("is no cue"),
            std::string::npos);
}

TEST_F(TwinTest, CueRelators) {
  const vfh_BitCue b0 = bits(0), b3 = bits(3);
  const vfh_TwinCue full = twin(&b0, &b3), firstOnly = twin(&b3), secondOnly = twin(nullptr, &b0);
  vfh_TwinCue1Relator one;
  vfh_TwinCue2Relator two;
  // The first cues are bits(0) and bits(3), which agree in 7 of 10 bits.
  EXPECT_FLOAT_EQ(one.sim(full, firstOnly), 0.7f);
  EXPECT_FLOAT_EQ(two.sim(full, full), 1.0f);
  // The second-cue relator reports an absent second cue as -1 instead of throwing, unlike the
  // first-cue relator below.
  EXPECT_EQ(two.sim(full, firstOnly), -1.0f);
  EXPECT_EQ(two.sim(secondOnly, full), 0.7f);
  EXPECT_EQ(errorText([&] { one.sim(full, secondOnly); }),
            "ert_Error float vfh_TwinCue1Relator::sim( const evc_Cue& cue1A, const evc_Cue& "
            "cue2A ) const:\ncue1 of either vfh_TwinCue is empty");
  EXPECT_EQ(errorText([&] { two.sim(full, b0); }),
            "ert_Error float vfh_TwinCue2Relator::sim( const evc_Cue& cue1A, const evc_Cue& "
            "cue2A ) const:\ncue2A (vfh_BitCue) must be vfh_TwinCue");
  // Through their relators: a relator that refuses bit cues is asked.
  one.relatorE = vfh_TwinCue2Relator();
  EXPECT_NE(errorText([&] { one.sim(full, full); }).find("cue1A (vfh_BitCue)"), std::string::npos);
  one.relatorE = vfh_BitVecArrCueRelator();  // the first cues' own similarity
  EXPECT_FLOAT_EQ(one.sim(full, firstOnly), 0.7f);
  // The reference accepts any object; its type is checked when a similarity is asked for, so the
  // error belongs to sim and not to this assignment.
  one.relatorE = ebs_IntObj(3);
  EXPECT_NE(errorText([&] { one.sim(full, full); }).find("relatorRefE holds a 'ebs_IntObj'"),
            std::string::npos);
}

// Checks the text layout of the relators, then that objects read back write the same text and
// compute the same similarities.
TEST_F(TwinTest, RelatorStoredForms) {
  vfh_TwinRelator relator;
  relator.rel1E = vfh_BitVecArrCueRelator();
  relator.bandE = band();
  const std::string form = text(relator);
  // The padding after the labels is part of the stored form, so the searched strings keep their
  // spaces.
  EXPECT_EQ(form.find("vfh_TwinRelator 1.00\nrel 1 ref =  "), 0u) << form;
  for (const char* line : {"\nls 1 bound = ", "\nls 1 thr =   ", "\nmin sim =    ",
                           "\nwgt 1 = 1\n", "\nwgt 2 = 1\n"}) {
    EXPECT_NE(form.find(line), std::string::npos) << line;
  }
  // Normer 1 is left empty, so the round trip also covers an unset reference next to a set one.
  vfh_TwinArrRelator arr;
  arr.rel1E = vfh_TwinCue1Relator();
  arr.rel2E = vfh_TwinCue2Relator();
  arr.simNormer2E = vfs_L1SimNormer();
  arr.bandE = band();
  const std::string arrForm = text(arr);
  for (const char* line : {"\nrel 1 ref =        ", "\nsim normer 1 ref = ",
                           "\nsim normer 2 ref = ", "\nus 2 bound =       ",
                           "\nwgt 2 =            "}) {
    EXPECT_NE(arrForm.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text(vfh_TwinCue2Relator()).find("vfh_TwinCue2Relator 1.00\nrelator = "), 0u);
  const vfh_BitCue b0 = bits(0), b5 = bits(5), b4 = bits(4);
  const vfh_TwinCue p = twin(&b0, &b0), q = twin(&b5, &b4);
  ebs_ObjectArr gallery;
  gallery.add(q);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_TwinRelator back = roundTrip(relator, kind);
    EXPECT_EQ(text(back), form);
    const vfh_TwinArrRelator arrBack = roundTrip(arr, kind);
    EXPECT_EQ(text(arrBack), arrForm);
    ebs_FloatArr x, y;
    arr.sim(p, gallery, x);
    arrBack.sim(p, gallery, y);
    // Exact equality is wanted: the band's floats must survive the text form without loss, or the
    // results could drift apart.
    EXPECT_EQ(x[0], y[0]);
    EXPECT_EQ(text(roundTrip(vfh_TwinCue1Relator(), kind)), text(vfh_TwinCue1Relator()));
  }
  // Converting assignments.
  EXPECT_EQ(errorText([&] { vfh_TwinArrRelator r(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfh_TwinArrRelator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_TwinArrRelator&'");
  EXPECT_EQ(errorText([&] { vfh_TwinCue1Relator r(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfh_TwinCue1Relator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_TwinCue1Relator&'");
  // The creator makes every twin class.
  for (uint32 id : {vfh_TWIN_RELATOR_ID, vfh_TWIN_CUE_ID, vfh_TWIN_CONVERTER_ID,
                    vfh_TWIN_ARR_RELATOR_ID, vfh_TWIN_CUE1_RELATOR_ID, vfh_TWIN_CUE2_RELATOR_ID}) {
    ebs_Object* made = vfh_create(id);
    // The assertion stops the test before a null object is used. The created object belongs to the
    // caller, which deletes it.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pid().idE, id);
    delete made;
  }
}

// A face of 96 x 96 pixels: eyes (ids 0, 1) 24 apart, nose, mouth corners.
epi_CommonDCR faceCarrier(int32 idA) {
  egp_SpatialGraph g;
  const float points[5][2] = {{36, 38}, {60, 38}, {48, 50}, {40, 60}, {56, 60}};
  for (int32 i = 0; i < 5; ++i) {
    g.addNode();
    // Node ids equal their indices, so the first two points are the eyes, 60 - 36 = 24 pixels
    // apart on one row.
    g.id(i, i);
    g.position(i, ets_Float3DVec(points[i][0], points[i][1], 0));
  }
  eim_ByteImage im(96, 96, false);
  for (int32 i = 0; i < 96 * 96; ++i) {
    // A fixed texture: 100 plus or minus 50 plus a row term from 0 to 12 stays between 50 and 162,
    // within a byte. Without randomness, repeated conversions can be compared.
    im.pixels()[i] = static_cast<uint8>(100 + 50 * std::sin(i * 0.37) + (i / 96) % 13);
  }
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, im);
  dcr.set(epi_MAIN_SPATIAL_GRAPH, g);
  dcr.imageID(idA);
  // Lies below the 0.9 minimum that one converter is given later, which is how the tests make that
  // converter leave no cue.
  dcr.confidence(0.5f);
  dcr.ready(true);
  return dcr;
}

// Builds a converter for the faces above: the reference graph comes from the same carrier and the
// eye distance matches its 24 pixels. The bit count alone tells the two sub-converters apart.
vfh_Converter binaryConverter(int32 bitsA, const egp_SpatialGraph& refA) {
  vfh_Converter c;
  c.refGraphE = refA;
  c.eyeDistanceE = 24;
  c.patchWidthE = 8;
  c.patchBitE = -1;
  c.cueBitsE = bitsA;
  return c;
}

const vfh_TwinCue& twinIn(const epi_CommonDCR& dcrA, int32 idA) {
  // The casts are to references, so an object of another class throws std::bad_cast and fails the
  // test.
  const auto& id = dynamic_cast<const evc_IdCue&>(dcrA.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(id.idE, idA);
  return dynamic_cast<const vfh_TwinCue&>(*id.cueCollectionRefE.get());
}

// Runs the twin converter on the synthetic face, then with sub-converters that yield no cue, fail
// or are missing.
TEST_F(TwinTest, Converter) {
  const epi_CommonDCR sample = faceCarrier(7);
  const egp_SpatialGraph& ref = sample.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  vfh_TwinConverter cnv;
  // Different bit counts make the two cues differ, so a mix-up that stored one result twice would
  // be noticed.
  cnv.cnv1E = binaryConverter(1, ref);
  cnv.cnv2E = binaryConverter(32, ref);
  epi_CommonDCR dcr = faceCarrier(7);
  cnv.in(dcr);
  const vfh_TwinCue& made = twinIn(dcr, 7);
  // The sub-converters' id cues are unwrapped.
  ASSERT_FALSE(made.cue1E.empty());
  ASSERT_FALSE(made.cue2E.empty());
  EXPECT_TRUE(made.cue1E.get()->is(vfr_SIV_CUE_ID));
  EXPECT_TRUE(made.cue2E.get()->is(vfr_SIV_CUE_ID));
  EXPECT_NE(text(*made.cue1E.get()), text(*made.cue2E.get()));
  // The twin's similarity to itself must be the mean of what its two cues give for themselves.
  EXPECT_FLOAT_EQ(made.sim(made), 0.5f * (made.cue1(nullptr)->sim(*made.cue1(nullptr)) +
                                          made.cue2(nullptr)->sim(*made.cue2(nullptr))));

  // Converter 2 leaves no cue: a first cue only.
  vfh_Converter picky = binaryConverter(32, ref);
  // The carrier's confidence is 0.5, so this converter skips it without an error.
  picky.minConfidenceE = 0.9f;
  vfh_TwinConverter firstOnly = cnv;
  firstOnly.cnv2E = picky;
  dcr = faceCarrier(7);
  firstOnly.in(dcr);
  EXPECT_TRUE(twinIn(dcr, 7).cue2E.empty());
  EXPECT_FALSE(twinIn(dcr, 7).cue1E.empty());

  // Converter 1 leaves no cue: nothing stored, converter 2 (which would
  // refuse the carrier for want of a reference graph) never runs.
  vfh_TwinConverter none = cnv;
  none.cnv1E = picky;
  none.cnv2E = vfh_Converter();
  dcr = faceCarrier(7);
  EXPECT_EQ(errorText([&] { none.in(dcr); }), "no error");
  EXPECT_FALSE(dcr.contains(epi_MAIN_VISUAL_CUE));
  dcr = faceCarrier(7);
  // The first converter now yields a cue, so the second one runs and its missing reference graph
  // surfaces as an error.
  none.cnv1E = binaryConverter(1, ref);
  EXPECT_NE(errorText([&] { none.in(dcr); }).find("no reference graph"), std::string::npos);

  // An empty converter reference is refused, named.
  vfh_TwinConverter half = cnv;
  // The first converter is intact, so the message has to name the second reference.
  half.cnv2E.free();
  dcr = faceCarrier(7);
  EXPECT_NE(errorText([&] { half.in(dcr); })
                .find("ert_Error void vfh_TwinConverter::inProcess() const:\ncnv2RefE is empty"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { vfh_TwinConverter c(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vfh_TwinConverter::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_TwinConverter&'");

  // A stream of the pipeline reads back into an equal one.
  const std::string form = text(cnv);
  EXPECT_NE(form.find("\ncnv 1 ref = ebs_ObjectRef to vfh_Converter"), std::string::npos) << form.substr(0, 400);
  EXPECT_NE(form.find("\ncnv 2 ref = ebs_ObjectRef to vfh_Converter"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_TwinConverter back = roundTrip(cnv, kind);
    EXPECT_EQ(text(back), form);
    epi_CommonDCR again = faceCarrier(7);
    back.in(again);
    EXPECT_EQ(text(twinIn(again, 7), esm_IO_BINARY), text(made, esm_IO_BINARY));
  }
}

}  // namespace
