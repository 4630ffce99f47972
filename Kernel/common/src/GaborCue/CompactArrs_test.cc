/*
 * Checks the two packed forms of a Gabor jet array, compact and reduced, against the float array
 * egc_APhHomCueArr. Jets with a repeatable pattern go from float to compact to reduced and back,
 * by assignment, by word templates (exportArr, importArr) and by text or binary streams. Valid
 * input must come back equal to the bit or to the stated rounding. Altered input must raise the
 * expected error, and the tests that look at the target afterwards require it to be unchanged.
 * Many cases build a good template or text first, then alter one field.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/GaborCue/AbsHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

class CompactArrs : public ::testing::Test {
 protected:
  // Runs before each test, so egc_init is called before the first bank or array of that test is
  // built.
  void SetUp() override { egc_init(); }
};

// The defaults give 5 x 8 = 40 kernels, the block size behind the literal 40 in the tests below.
egc_GaborParam bank(int32 levelsA = 5, int32 directionsA = 8) {
  egc_GaborParam p;
  p.create(levelsA, directionsA, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

// Copies a bank kernel by kernel, with vector, sigma and precision but without passing on the
// level and direction counts. Code that takes this form has to recover those counts from the
// kernels.
egc_GaborParam arrayForm(const egc_GaborParam& compactA) {
  egc_GaborParam p;
  p.kernels(compactA.size());
  for (int32 i = 0; i < compactA.size(); ++i) {
    p.kernel(i, compactA.kArrE[i], compactA.sigmaArrE[i], compactA.precisionArrE[i]);
  }
  return p;
}

// Magnitudes lie between 0.5 and 10.5 for the seeds used here, so a jet never has norm zero and
// can be normalised. Phases wrap in int16: with seed 0, coefficient 11 gives 33011, which is
// stored as -32525. Both signs of phase therefore occur.
egc_APhCue jet(int32 seedA, const egc_GaborParam& pA = bank()) {
  egc_APhCue j;
  j.gaborParamE = pA;
  j.size(pA.size());
  for (int32 i = 0; i < j.size(); ++i) {
    j.ptrE[i] = ebs_AbsPhase(0.5f + static_cast<float>((i * 7 + seedA) % 11),
                             ebs_Phase(static_cast<int16>(i * 3001 + seedA * 131)));
  }
  return j;
}

// Jet i takes seed i, so the jets differ and a mix-up of their order would show in the
// comparisons.
egc_APhHomCueArr homArr(int32 nA) {
  egc_APhHomCueArr arr;
  arr.init(nA, bank());
  for (int32 i = 0; i < nA; ++i) arr.cue(i, jet(i));
  return arr;
}

// Sizes the buffer by exportArrSize and expects exportArr to report that same count, so each
// export made through this helper also checks that the two agree.
std::vector<uint32> exported(const evc_Cue& cueA) {
  std::vector<uint32> words(cueA.exportArrSize());
  EXPECT_EQ(cueA.exportArr(words.data(), static_cast<int32>(words.size())),
            static_cast<int32>(words.size()));
  return words;
}

TEST_F(CompactArrs, BanksBecomeSixNumbers) {
  egc_APhCompactCueArr c;
  c.gaborParam(arrayForm(bank()));
  EXPECT_EQ(c.bankE.levelsE, 5);
  EXPECT_EQ(c.bankE.directionsE, 8);
  EXPECT_EQ(c.blockSizeE, 40);
  EXPECT_TRUE(c.gaborParam().isEquivalent(bank()));
  // With a single level there is no second one to take a ratio from, and the factor is expected to
  // be 1.
  c.gaborParam(arrayForm(bank(1, 6)));
  EXPECT_EQ(c.bankE.factorE, 1.0f);
  egc_GaborParam odd = arrayForm(bank(2, 4));
  // Seven kernels taken from a bank of 4 directions fill one level and leave three over. The
  // refusal must keep the bank set just before, 1 x 6, hence the block size of 6 at the end.
  odd.kernels(7);
  for (int32 i = 0; i < 7; ++i) odd.kernel(i, bank(2, 4).kArrE[i], 6.0f, 2.0f);
  EXPECT_NE(errorText([&] { c.gaborParam(odd); }).find("no whole number of levels"),
            std::string::npos);
  EXPECT_EQ(c.blockSizeE, 6);
}

TEST_F(CompactArrs, JetsAreStoredNormalisedAndRefusalsChangeNothing) {
  egc_APhCompactCueArr c;
  c.init(2, bank());
  egc_APhCue single = jet(1);
  // With one coefficient other than zero, normalising turns 7.0 into exactly 1.0, which is stored
  // as 16384.
  for (int32 i = 0; i < single.size(); ++i) single.ptrE[i].absE = i == 3 ? 7.0f : 0.0f;
  c.cue(1, single);
  // Each coefficient takes two shorts, magnitude then phase. Coefficient 3 of jet 1 is number 40 +
  // 3, so its magnitude is at 86 and its phase at 87.
  EXPECT_EQ(c.dataE[2 * (40 + 3)], 16384);
  EXPECT_EQ(c.dataE[2 * (40 + 3) + 1], single.ptrE[3].phaseE.phaseE);
  // Snapshot for the three refusals that follow: wrong cue class, wrong bank and index out of
  // range. None of them may write a single value.
  const ebs_ShortArr before = c.dataE;
  egc_AbsCue magnitudes;
  magnitudes = jet(2);
  const std::string sig =
      "ert_Error void egc_APhCompactCueArr::cue( int32 indexA, const evc_Cue& "
      "cueA ) const:\n";
  EXPECT_EQ(errorText([&] { c.cue(0, magnitudes); }),
            sig + "cueA (egc_AbsCue) must be egc_APhCue");
  EXPECT_EQ(errorText([&] { c.cue(0, jet(2, bank(3, 8))); }),
            sig + "cueA (egc_APhCue) has incorrect gabor parameter");
  EXPECT_EQ(errorText([&] { c.cue(2, jet(2)); }),
            sig + "indexA (2) is out of range [ 0, 1 ]");
  EXPECT_TRUE(c.dataE == before);
  // Jets can be set one by one but not read one by one; reading goes through conversion of the
  // whole array.
  EXPECT_NE(errorText([&] { c.cue(0); }).find("Function is not implemented"),
            std::string::npos);
}

TEST_F(CompactArrs, HomogeneousArraysGoThereAndBack) {
  const egc_APhHomCueArr hom = homArr(3);
  egc_APhCompactCueArr c;
  // The cast to ebs_Object picks the general converting assignment, which has to find the source
  // class at run time.
  c = static_cast<const ebs_Object&>(hom);
  ASSERT_EQ(c.size(), 3);
  egc_APhHomCueArr back;
  back = static_cast<const ebs_Object&>(c);
  ASSERT_EQ(back.size(), 3);
  for (int32 i = 0; i < 3 * 40; ++i) {
    // The factor is 1/16384, a power of two, so the way back to float is exact for the stored
    // integers. Phases are already 16 bits wide and must survive unchanged.
    EXPECT_EQ(back.arrE[i].absE, c.dataE[2 * i] * 0.000061035156f);
    EXPECT_EQ(back.arrE[i].phaseE.phaseE, hom.arrE[i].phaseE.phaseE);
  }
  egc_APhCue unit = jet(1);
  unit.normalize();
  // Against the jet normalised in float, the stored magnitude may be off by at most one step of
  // 1/16384.
  EXPECT_NEAR(back.arrE[40 + 5].absE, unit.ptrE[5].absE, 1.0 / 16384);
}

TEST_F(CompactArrs, CompactTemplatesRoundTripAndRefuseForgeries) {
  egc_APhCompactCueArr c;
  c = homArr(2);
  std::vector<uint32> words = exported(c);
  // A header of 12 words, then one word per coefficient, magnitude and phase sharing its 32 bits:
  // 2 x 40 = 80.
  ASSERT_EQ(words.size(), 12u + 80u);
  egc_APhCompactCueArr back;
  EXPECT_EQ(back.importArr(words.data(), static_cast<int32>(words.size())), 92);
  EXPECT_TRUE(back.dataE == c.dataE);
  EXPECT_EQ(exported(back), words);

  egc_APhCompactCueArr empty;
  const std::vector<uint32> none = exported(empty);
  ASSERT_EQ(none.size(), 12u);
  EXPECT_EQ(none[11], 0u);
  back.importArr(none.data(), 12);
  EXPECT_EQ(back.size(), 0);

  const std::string sig =
      "ert_Error int32 egc_APhCompactCueArr::importArr( const uint32* arrA, "
      "int32 arrSizeA ):\n";
  struct Forgery {
    int32 word;
    uint32 value;
    const char* what;
  };
  // Each entry changes one header word of a good template of 92 words. A claim of 93 exceeds the
  // buffer handed over, while 91 is too few for the contents. A block of 41 contradicts 5 x 8, and
  // 0xFFFFFFFB and 0xFFFFFFFE are -5 and -2 when read as signed.
  for (const Forgery& f : {Forgery{2, 101, "Version mismatch\n"},
                           Forgery{0, 93, "Buffer too small\n"},
                           Forgery{0, 91, "Data corrupt\n"},
                           Forgery{3, 41, "Data corrupt\n"},
                           Forgery{4, 0x40000000, "Data corrupt\n"},
                           Forgery{11, 0xFFFFFFFE, "Data corrupt\n"},
                           Forgery{5, 0xFFFFFFFB, "Data corrupt\n"},
                           Forgery{3, 0, "Data corrupt\n"},
                           Forgery{1, 0x15001, "Object id mismatch (detected id is of object evc_Cue)\n"}}) {
    SCOPED_TRACE(f.word);
    std::vector<uint32> bad = words;
    bad[f.word] = f.value;
    // The target starts with one jet while the template holds two, so even a partly applied import
    // would change its data.
    egc_APhCompactCueArr target;
    target = homArr(1);
    const ebs_ShortArr kept = target.dataE;
    EXPECT_EQ(errorText([&] { target.importArr(bad.data(), static_cast<int32>(bad.size())); }),
              sig + f.what);
    EXPECT_TRUE(target.dataE == kept);
  }
  EXPECT_EQ(errorText([&] { c.exportArr(words.data(), 91); }),
            "ert_Error int32 egc_APhCompactCueArr::exportArr( uint32* arrA, "
            "int32 arrSizeA ) const:\nbuffer too small");
}

// A template of no jets still names its bank; one of 2^31 kernels made every
// later conversion build that bank (gigabytes) before this cap.
TEST_F(CompactArrs, TemplatesOfNoJetsCannotClaimAHugeBank) {
  egc_APhCompactCueArr empty;
  std::vector<uint32> words = exported(empty);
  ASSERT_EQ(words.size(), 12u);
  // The product, 2147450880, still fits a positive int32 and agrees with the level and direction
  // words. Only a limit on the bank's size can refuse this header.
  words[3] = 65535u * 32768u;  // block = levels x directions
  words[4] = 0;
  words[5] = 65535;
  words[6] = 32768;
  egc_APhCompactCueArr compact;
  EXPECT_EQ(errorText([&] { compact.importArr(words.data(), 12); }),
            "ert_Error int32 egc_APhCompactCueArr::importArr( const uint32* "
            "arrA, int32 arrSizeA ):\nData corrupt\n");
  // The largest bank a stored one may hold still imports and converts.
  words[3] = 256u * 256u;
  words[5] = 256;
  words[6] = 256;
  EXPECT_EQ(compact.importArr(words.data(), 12), 12);
  egc_APhHomCueArr hom;
  hom = compact;
  EXPECT_EQ(hom.size(), 0);

  egc_APhReducedCueArr reduced;
  reduced = compact;
  std::vector<uint32> packed(reduced.exportArrSize());
  reduced.exportArr(packed.data(), static_cast<int32>(packed.size()));
  // Both halves are positive and their product, 1073676289, fits an int32, so here too the size
  // alone is the ground for refusal.
  packed[4] = 32767u | (32767u << 16);  // levels | directions << 16
  egc_APhReducedCueArr back;
  EXPECT_EQ(errorText([&] { back.importArr(packed.data(), static_cast<int32>(packed.size())); }),
            "ert_Error int32 egc_APhReducedCueArr::importArr( const uint32* "
            "arrA, int32 arrSizeA ):\nData corrupt\n");
}

TEST_F(CompactArrs, ReducedCodesRoundToTheirBits) {
  egc_APhCompactCueArr c;
  c.init(1, bank(1, 4));
  // Magnitude and phase alternate, so the four magnitudes are 1000, 16384, 5 and 16383.
  const int16 values[8] = {1000, 32767, 16384, -16384, 5, 12345, 16383, 1};
  for (int32 i = 0; i < 8; ++i) c.dataE[i] = values[i];
  egc_APhReducedCueArr r;
  // The bit counts are set by editing the stored text and reading it back. The assignment from c
  // then packs with the counts r already holds.
  std::string t = text(r);
  t.replace(t.find("abs bits =   14"), 15, "abs bits =   8");
  t.replace(t.find("phs bits =   16"), 15, "phs bits =   8");
  r = readText<egc_APhReducedCueArr>(t);
  r = c;
  EXPECT_EQ(r.dataE.size(), 2);  // 4 codes of 16 bits: no extra word
  ebs_ShortArr out;
  r.extractCues(out);
  // Going from 14 to 8 bits makes a magnitude step of 64: 1000 / 64 = 15.6 rounds to 16, and 16 x
  // 64 = 1024.
  EXPECT_EQ(out[0], 1024);
  // A phase step is 256. 32767 rounds up to code 128, which wraps to -128 and decodes as -32768;
  // phases are cyclic, so this is the nearest angle.
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 16320);  // 16384 saturates at the largest 8-bit code
  EXPECT_EQ(out[3], -16384);

  egc_APhReducedCueArr full;  // 14 and 16 bits: codes of 30 bits straddle words
  const egc_APhHomCueArr hom = homArr(3);
  egc_APhCompactCueArr fromHom;
  fromHom = hom;
  full = fromHom;
  // 3 x 40 codes of 30 bits are 3600 bits, or 112.5 words, rounded up to 113.
  EXPECT_EQ(full.dataE.size(), (3 * 40 * 30 + 31) / 32);
  ebs_ShortArr decoded;
  full.extractCues(decoded);
  ASSERT_EQ(decoded.size(), fromHom.dataE.size());
  for (int32 i = 0; i < decoded.size(); ++i) {
    // Odd entries are phases and keep all 16 bits. A magnitude of 16384 would not fit 14 bits,
    // whose largest code is 16383, so that value is left out of the comparison.
    if (i % 2 == 1 || fromHom.dataE[i] < 16384) EXPECT_EQ(decoded[i], fromHom.dataE[i]) << i;
  }
  egc_APhCompactCueArr again;
  again = full;
  EXPECT_TRUE(again.dataE == decoded);
}

TEST_F(CompactArrs, ReducedTemplatesAndRefusals) {
  egc_APhReducedCueArr r;
  r = homArr(2);
  const std::vector<uint32> words = exported(r);
  egc_APhReducedCueArr back;
  back.importArr(words.data(), static_cast<int32>(words.size()));
  EXPECT_TRUE(back.dataE == r.dataE);
  egc_APhCompactCueArr viaTemplate, viaAssign;
  // The compact class also accepts a reduced template, and must decode it to the same values as
  // assignment from the reduced object.
  viaTemplate.importArr(words.data(), static_cast<int32>(words.size()));
  viaAssign = r;
  EXPECT_TRUE(viaTemplate.dataE == viaAssign.dataE);
  EXPECT_EQ(viaTemplate.blockSizeE, 40);

  const std::string sig =
      "ert_Error int32 egc_APhReducedCueArr::importArr( const uint32* arrA, "
      "int32 arrSizeA ):\n";
  std::vector<uint32> newer = words;
  newer[2] = 101;
  EXPECT_EQ(errorText([&] { back.importArr(newer.data(), static_cast<int32>(newer.size())); }),
            sig + "Version mismatch\n");
  std::vector<uint32> shortData = words;
  // Word 10 counts the packed data words and word 0 the whole template. Both drop by one so that
  // they still agree with each other and only the number of codes contradicts them.
  shortData[10] -= 1;  // one packed word short of the codes it claims
  shortData[0] -= 1;
  EXPECT_EQ(errorText([&] { back.importArr(shortData.data(), static_cast<int32>(shortData.size())); }),
            sig + "Data corrupt\n");
  // A billion jets of no coefficient: no data bounds the work they cost.
  std::vector<uint32> hollow = words;
  // No levels and no directions make zero coefficients, so 2^30 jets agree with an empty data
  // part. The counts are consistent and must be refused all the same.
  hollow[4] = 0;
  hollow[9] = 1u << 30;
  hollow[10] = 0;
  hollow[0] = 11;
  EXPECT_EQ(errorText([&] { back.importArr(hollow.data(), 11); }), sig + "Data corrupt\n");
  egc_APhCompactCueArr viaCompact;
  EXPECT_NE(errorText([&] { viaCompact.importArr(hollow.data(), 11); }), "no error");
  // Counts whose product of bits overflows 64 bits are refused, not wrapped.
  std::vector<uint32> vast = hollow;
  // 65535 levels x 32767 directions x (2^31 - 1) jets x 30 bits comes to nearly 2^67.
  vast[4] = 0xFFFFu | (0x7FFFu << 16);
  vast[9] = 0x7FFFFFFF;
  EXPECT_EQ(errorText([&] { back.importArr(vast.data(), 11); }), sig + "Data corrupt\n");
  EXPECT_EQ(errorText([&] { viaCompact.importArr(vast.data(), 11); }),
            "ert_Error int32 egc_APhCompactCueArr::importArr( const uint32* "
            "arrA, int32 arrSizeA ):\nData corrupt\n");
  std::vector<uint32> badBits = words;
  // Magnitudes may use 1 to 14 bits, so 15 is the first value past the range; the phase bits stay
  // at 16.
  badBits[3] = 15 | (16u << 16);
  EXPECT_EQ(errorText([&] { back.importArr(badBits.data(), static_cast<int32>(badBits.size())); }),
            sig + "Data corrupt\n");
  egc_APhCompactCueArr c;
  c = homArr(1);
  const std::vector<uint32> compactWords = exported(c);
  // The exchange works one way only: a reduced array does not accept a compact template.
  EXPECT_EQ(errorText([&] { back.importArr(compactWords.data(), static_cast<int32>(compactWords.size())); }),
            sig + "Object id mismatch (detected id is of object egc_APhCompactCueArr)\n");

  egc_APhReducedCueArr empty;
  empty = egc_APhCompactCueArr();
  EXPECT_EQ(empty.dataE.size(), 0);
  EXPECT_EQ(empty.exportArrSize(), 11);

  // Bit counts read from a stream: the next conversion refuses them and
  // leaves every field as it was.
  std::string t = text(r);
  // Reading the text accepts 0 bits; the range is checked when the next conversion needs it. The
  // object read holds 2 jets and c holds 1, so numberE would reveal a conversion that stopped
  // halfway.
  t.replace(t.find("abs bits =   14"), 15, "abs bits =   0");
  egc_APhReducedCueArr zero = readText<egc_APhReducedCueArr>(t);
  const ebs_IntArr kept = zero.dataE;
  EXPECT_EQ(errorText([&] { zero = c; }),
            "ert_Error egc_APhReducedCueArr& egc_APhReducedCueArr::operator=( "
            "const egc_APhCompactCueArr& aphCompactCueArrA ):\nabsBitsE = '0' "
            "is out of allowed range [1,14]");
  EXPECT_TRUE(zero.dataE == kept);
  EXPECT_EQ(zero.numberE, 2);
}

TEST_F(CompactArrs, StoredFormsReadBack) {
  egc_APhCompactCueArr c;
  c = homArr(2);
  egc_APhReducedCueArr r;
  r = c;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const egc_APhCompactCueArr cb = roundTrip(c, kind);
    EXPECT_TRUE(cb.dataE == c.dataE);
    EXPECT_EQ(cb.blockSizeE, 40);
    EXPECT_NEAR(cb.bankE.factorE, c.bankE.factorE, 1e-5);
    const egc_APhReducedCueArr rb = roundTrip(r, kind);
    EXPECT_TRUE(rb.dataE == r.dataE);
    EXPECT_EQ(rb.numberE, 2);
  }
  std::string t = text(c);
  // Stops the test if the text is laid out differently, since the replace below needs the position
  // that find returns.
  ASSERT_NE(t.find("block size = 40\ncues =       2\n"), std::string::npos);
  // The data still holds 2 x 40 x 2 = 160 values, while 3 jets would need 240.
  t.replace(t.find("cues =       2"), 14, "cues =       3");
  EXPECT_NE(errorText([&] { readText<egc_APhCompactCueArr>(t); }).find("160 values for 3 jets of 40"),
            std::string::npos);
}

}  // namespace
