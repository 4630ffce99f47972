/*
 * Tests compact cues, which pack a float vector into signed codes of 2 to 16 bits, and the relator
 * that compares them. Cues are made from float cues, and their codes, correlations, flat templates
 * and stored forms are then checked against expected values. The helpers codeAt and referenceCorrl
 * unpack and correlate codes bit by bit, giving the tests a result independent of rawCorrl.
 * Template tests edit exported words and seal them again where the checksum must hold, so that the
 * refusal under test is reached.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/CompactCueRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/testing/Templates.h"
#include "gtest/gtest.h"

namespace {

using cue_testing::compactCue;
using cue_testing::exported;
using cue_testing::floatCue;
using cue_testing::seal;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

class CompactCueTest : public ::testing::Test {
 protected:
  // googletest calls SetUp for each test, so evc_init runs several times in one process and has to
  // bear repeated calls.
  void SetUp() override { evc_init(); }
};

// Code i of a stream, bit by bit.
int32 codeAt(const uint16* wordsA, uint32 iA, uint32 bitsA) {
  // Codes are packed from the lowest bit of word 0 upwards without padding, so a code may straddle
  // two words. At 5 bits, code 3 covers bits 15 to 19: bit 15 of word 0, then bits 0 to 3 of word
  // 1.
  int32 v = 0;
  for (uint32 k = 0; k < bitsA; ++k) {
    const uint32 bit = iA * bitsA + k;
    v |= static_cast<int32>((wordsA[bit / 16] >> (bit % 16)) & 1u) << k;
  }
  // The top bit of the code is its sign in two's complement. At 8 bits, 0x81 is first read as 129
  // and becomes 129 - 256 = -127.
  if (v & (1 << (bitsA - 1))) v -= 1 << bitsA;
  return v;
}

// The correlation as the stored similarities define it, term by term.
int32 referenceCorrl(const uint16* aA, uint32 aBitsA, const uint16* bA,
                     uint32 bBitsA, uint32 nA) {
  // Unsigned, so that adding negative terms wraps in a defined way; the final cast restores the
  // sign.
  uint32 sum = 0;
  for (uint32 i = 0; i < nA; ++i) {
    // Both codes are brought to a 16-bit scale so that different widths can be compared: the 8-bit
    // code 64 becomes 64 * 256 = 16384. A left shift of a negative code would be undefined before
    // C++20, hence the multiplication.
    const int32 x1 = codeAt(aA, i, aBitsA) * (1 << (16 - aBitsA));
    const int32 x2 = codeAt(bA, i, bBitsA) * (1 << (16 - bBitsA));
    // Adding half of 4096 before the shift rounds each product separately, not the sum. The
    // largest product, 2^30 from two codes of -32768, still fits an int32 with 2048 added.
    sum += static_cast<uint32>((x1 * x2 + 2048) >> 12);
  }
  return static_cast<int32>(sum);
}

// The extra word holds the bits left over after the last full word: 15 codes of 5 bits are 75
// bits, and 75 / 16 + 1 = 5 words.
std::vector<uint16> randomWords(std::mt19937& rngA, uint32 nA, uint32 bitsA) {
  std::vector<uint16> words(nA * bitsA / 16 + 1);
  for (auto& w : words) w = static_cast<uint16>(rngA());
  return words;
}

std::vector<int32> codesOf(const evc_CompactCue& cueA) {
  std::vector<int32> codes;
  for (int32 i = 0; i < cueA.sizeE; ++i) {
    codes.push_back(codeAt(reinterpret_cast<const uint16*>(cueA.dataArrE.arrPtrE),
                           static_cast<uint32>(i), static_cast<uint32>(cueA.bitsE)));
  }
  return codes;
}

// The largest magnitude maps to q = 2^(bits - 1) - 1, here 127, and the other values scale with
// it: 0.25 gives 31.75, rounded to 32. The inverse norm is that magnitude over q * 256, because
// codes are correlated at the 16-bit scale.
TEST_F(CompactCueTest, CreateQuantisesToTheLargestMagnitude) {
  const evc_CompactCue cue = compactCue(floatCue({0.5f, -1.0f, 0.25f}, 3), 8);
  EXPECT_EQ(codesOf(cue), (std::vector<int32>{64, -127, 32}));  // 63.5 -> 64
  EXPECT_EQ(cue.invNormE, 1.0f / 32512.0f);
  EXPECT_EQ(cue.dataArrE.size(), 2);
  EXPECT_EQ(cue.formatId(), 3);

  // Five-bit codes straddle words.
  const evc_CompactCue five = compactCue(floatCue({1.0f, 2.0f, 3.0f, 15.0f}), 5);
  // Here q is 15, so the codes are 1, 2, 3 and 15. Word 0 is 1 + (2 << 5) + (3 << 10) plus the
  // lowest bit of 15 at bit 15, which makes 0x8C41; the other three set bits of 15 land in word 1
  // as 7.
  EXPECT_EQ(static_cast<uint16>(five.dataArrE.arrPtrE[0]), 0x8C41);
  EXPECT_EQ(five.dataArrE.arrPtrE[1] & 0xF, 7);

  const evc_CompactCue zero = compactCue(floatCue({0.0f, 0.0f, 0.0f}), 6);
  EXPECT_EQ(codesOf(zero), (std::vector<int32>{0, 0, 0}));
  EXPECT_EQ(zero.invNormE, 0.0f);
  evc_FloatCue decoded;
  zero.exportIt(decoded);
  EXPECT_EQ(decoded.vecE.size(), 3);
  EXPECT_EQ(decoded.vecE.arrPtrE[2], 0.0f);
}

TEST_F(CompactCueTest, CreateRefusesWidthsAndSizesAndKeepsTheCue) {
  const std::string sig =
      "ert_Error void evc_CompactCue::create( const evc_FloatCue& cueA, int32 "
      "bitsA )\n";
  evc_CompactCue cue = compactCue(floatCue({1.0f}, 5), 8);
  for (int32 bits : {1, 17}) {
    EXPECT_EQ(errorText([&] { cue.create(floatCue({1.0f}), bits); }),
              sig + "bitsA > 16 or bitsA < 2 not supported");
  }
  evc_FloatCue large;
  large.vecE.size(4097, false);
  large.vecE.init(0.5f);
  EXPECT_EQ(errorText([&] { cue.create(large, 8); }),
            sig + "cueA is too large (possibile overflow in similarity function)");
  // These are still the values of the first cue, so a refused create has changed neither of them.
  EXPECT_EQ(cue.formatId(), 5);
  EXPECT_EQ(cue.sizeE, 1);
  large.vecE.size(4096, true);
  cue.create(large, 16);
  EXPECT_EQ(cue.sizeE, 4096);
  EXPECT_EQ(cue.dataArrE.size(), 4097);
}

// Neighbouring codes decode m / q apart, so rounding to the nearest code leaves an error of at
// most m / (2 * q). At 2 bits q is 1, which leaves the codes -1, 0 and 1 and an error of up to m /
// 2. The factor 1.0001 allows for float rounding.
TEST_F(CompactCueTest, ExportItDecodesWithinHalfAStep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-3.0f, 2.0f);
  std::vector<float> v(50);
  for (float& x : v) x = value(rng);
  const evc_FloatCue source = floatCue(v, 2);
  float m = 0.0f;
  for (float x : v) m = std::fmax(m, std::fabs(x));
  for (int32 bits = 2; bits <= 16; ++bits) {
    evc_FloatCue back;
    compactCue(source, bits).exportIt(back);
    const float q = static_cast<float>((1 << (bits - 1)) - 1);
    ASSERT_EQ(back.vecE.size(), 50);
    EXPECT_EQ(back.formatIdE, 2);
    for (int32 i = 0; i < 50; ++i) {
      EXPECT_NEAR(back.vecE.arrPtrE[i], v[i], m / (2 * q) * 1.0001f) << bits;
    }
  }
}

// The sizes 15, 16 and 17 lie around a multiple of 16, and each width meets itself as well as 4, 8
// and 16. Random words can also hold the lowest code, such as -128 at 8 bits, which the symmetric
// scaling of create does not produce.
TEST_F(CompactCueTest, RawCorrlEqualsTheTermwiseDefinitionOnEveryPath) {
  std::mt19937 rng(11);
  for (uint32 n : {1u, 15u, 16u, 17u, 100u, 300u, 4096u}) {
    for (uint32 b1 = 2; b1 <= 16; ++b1) {
      for (uint32 b2 : {b1, 4u, 8u, 16u}) {
        const std::vector<uint16> a = randomWords(rng, n, b1);
        const std::vector<uint16> b = randomWords(rng, n, b2);
        SCOPED_TRACE(testing::Message() << n << " codes, " << b1 << "/" << b2 << " bits");
        EXPECT_EQ(evc_CompactCue::rawCorrl(a.data(), n, b1, b.data(), n, b2),
                  referenceCorrl(a.data(), b1, b.data(), b2, n));
      }
    }
  }
  // The extreme 16-bit codes.
  const std::vector<uint16> lowest(4097, 0x8000);
  // Each term is (2^30 + 2048) >> 12 = 2^18, and 4096 of them make 2^30, which fits an int32.
  EXPECT_EQ(evc_CompactCue::rawCorrl(lowest.data(), 4096, 16, lowest.data(), 4096, 16),
            1 << 30);
  EXPECT_EQ(errorText([&] {
              evc_CompactCue::rawCorrl(lowest.data(), 3, 16, lowest.data(), 4, 16);
            }),
            "ert_Error int32 evc_CompactCue::rawCorrl( const uint16* data1A, "
            "uint32 size1A, uint32 bits1A, const uint16* data2A, uint32 size2A, "
            "uint32 bits2A ):\nComparing cues of different sizes is currently "
            "not supported\n");
  EXPECT_NE(errorText([&] {
              evc_CompactCue::rawCorrl(lowest.data(), 3, 17, lowest.data(), 3, 16);
            }),
            "no error");
}

TEST_F(CompactCueTest, CueSimilarityAndTheRelatorsMaps) {
  const evc_FloatCue unit = floatCue({0.6f, 0.8f, 0.0f});
  const evc_CompactCue a = compactCue(unit, 8);
  // At 8 bits 0.6 becomes code 95 and decodes to about 0.598, while 0.8 maps to 127. The
  // self-correlation is therefore near 0.998 rather than 1, and the checks below use the measured
  // c.
  const float c = a.corrl(a);
  EXPECT_NEAR(c, 1.0f, 0.01f);
  EXPECT_EQ(a.sim(a), enn_fastFermi(20.0f * c));

  // Mixed widths of one vector compare and agree closely.
  const evc_CompactCue a4 = compactCue(unit, 4);
  EXPECT_NEAR(a.sim(a4), a.sim(a), 0.05f);

  evc_CompactCueRelator relator;
  EXPECT_EQ(relator.sim(a, a), evc_mapSim(evc_SM_STD_FERMI_SIM, c, 0.0f, 20.0f));
  relator.simMapE = evc_SM_RAW_SIM;
  // The raw map takes a correlation from [-1, 1] to [0, 1]; fmin covers a c that rounding has
  // pushed above 1.
  EXPECT_EQ(relator.sim(a, a), std::fmin((c + 1.0f) * 0.5f, 1.0f));
  relator.simMapE = static_cast<evc_SimMapType>(5);
  EXPECT_EQ(relator.sim(a, a), 0.0f);

  const std::string sig = "float evc_CompactCue::sim( const evc_Cue& cueA ) const:\n";
  const std::string hint =
      "The templates were probably generated by incompatible converter modules";
  EXPECT_EQ(errorText([&] { a.sim(unit); }),
            "ert_Error " + sig + "cannot compare with evc_FloatCue\n" + hint);
  EXPECT_EQ(errorText([&] { a.sim(compactCue(floatCue({0.6f, 0.8f, 0.0f}, 1), 8)); }),
            "ert_Error " + sig + "Cues have incompatible formats\n" + hint);
  EXPECT_NE(errorText([&] { relator.sim(unit, a); }), "no error");
}

TEST_F(CompactCueTest, TemplateRoundTripAndItsRefusals) {
  std::vector<float> v(10);
  for (int i = 0; i < 10; ++i) v[i] = std::sin(static_cast<float>(i));
  evc_FloatCue source = floatCue(v, 12);
  // 0.375 and 17.5 are sums of a few powers of two, so a binary fixed-point word can hold them
  // exactly and the import is checked for equality.
  source.fermiCenterE = 0.375f;
  source.fermiFactorE = 17.5f;
  const evc_CompactCue cue = compactCue(source, 8);
  // Ten 8-bit codes take 80 / 16 + 1 = 6 words of 16 bits, which is three template words after the
  // ten header words. Word 0 then gives 13 * 4 = 52 bytes.
  EXPECT_EQ(cue.exportArrSize(), 13);
  const std::vector<uint32> t = exported(cue);
  EXPECT_EQ(t[0], 52u);
  EXPECT_EQ(t[1], 0x15010u);
  uint32 sum = 0;
  for (uint32 w : t) sum += w;
  EXPECT_EQ(sum, 0xFFFFFFFFu);
  EXPECT_TRUE(evc_consistent(t.data(), 13));

  evc_CompactCue back;
  EXPECT_EQ(back.importArr(t.data(), 13), 13);
  EXPECT_EQ(back.formatIdE, 12);
  EXPECT_EQ(back.fermiCenterE, 0.375f);
  EXPECT_EQ(back.fermiFactorE, 17.5f);
  EXPECT_EQ(back.sizeE, 10);
  EXPECT_EQ(back.bitsE, 8);
  // Inv norm travels as a 32-bit fraction.
  EXPECT_EQ(back.invNormE, static_cast<float>(t[6]) / 4294967296.0f);
  // The inverse norm is about 3.04e-5, or roughly 130700 steps of 2^-32, so one step is a relative
  // error below 1e-5.
  EXPECT_NEAR(back.invNormE, cue.invNormE, cue.invNormE * 1e-4f);
  EXPECT_EQ(codesOf(back), codesOf(cue));
  EXPECT_EQ(exported(back), t);

  const std::string sig =
      "ert_Error int32 evc_CompactCue::importArr( const uint32* arrA, int32 "
      "arrSizeA ):\n";
  std::vector<uint32> format1 = t;
  format1[2] = 1;
  // Without a new check word in word 9 the import would stop at the checksum and not reach the
  // format number.
  seal(format1, 9);
  EXPECT_EQ(errorText([&] { back.importArr(format1.data(), 13); }),
            sig + "Format Error (Unsupported export format number)");
  std::vector<uint32> other = t;
  other[1] = 0x1500F;
  seal(other, 9);
  EXPECT_EQ(errorText([&] { back.importArr(other.data(), 13); }),
            sig + "Format Error (Different object associated)");
  // One flipped bit changes the sum by a power of two, so the checksum cannot hold. Flips in words
  // 1 and 2 report it as well, which shows that it is tested before the class id and the format
  // number. Word 0 is left out because it sets the template's length.
  for (size_t word = 1; word < t.size(); ++word) {
    for (int bit = 0; bit < 32; bit += 7) {
      std::vector<uint32> flipped = t;
      flipped[word] ^= 1u << bit;
      EXPECT_EQ(errorText([&] { back.importArr(flipped.data(), 13); }),
                sig + "Checksum error");
    }
  }
  EXPECT_EQ(errorText([&] { back.importArr(t.data(), 12); }), sig + "Corrupt data");
  EXPECT_EQ(back.sizeE, 10);  // unchanged by the refusals

  // Map parameters beyond the fixed-point range export as the processor's
  // out-of-range value, never through an undefined conversion.
  evc_CompactCue wild = cue;
  wild.fermiCenterE = 1e30f;
  wild.fermiFactorE = std::nanf("");
  wild.invNormE = 1e30f;
  const std::vector<uint32> wildT = exported(wild);
  EXPECT_EQ(wildT[4], 0x80000000u);
  EXPECT_EQ(wildT[5], 0x80000000u);
  EXPECT_EQ(wildT[6], 0u);

  std::vector<uint32> small(12);
  EXPECT_EQ(errorText([&] { cue.exportArr(small.data(), 12); }),
            "ert_Error int32 evc_CompactCue::exportArr( uint32* arrA, int32 "
            "arrSizeA ) const:\narrSizeA = 12 is smaller than the template's 13 "
            "words");
}

TEST_F(CompactCueTest, ForgedSizeAndWidthAreRefusedBeforeAnyDataWord) {
  const evc_CompactCue cue = compactCue(floatCue({0.5f, -1.0f, 0.25f, 1.0f}), 8);
  struct Forgery {
    size_t word;
    uint32 value;
  };
  // The width 16 is valid in itself, but four codes would then need 4 * 16 / 16 + 1 = 5 words of
  // 16 bits, and the two data words hold four. Likewise 4096 is a valid size with far too little
  // data behind it. The other values are out of range.
  for (const Forgery& f : std::vector<Forgery>{
           {7, 4096}, {7, 0xFFFFFFFF}, {7, 4097}, {8, 17}, {8, 1}, {8, 0}, {8, 16}}) {
    // Exactly the template's words on the heap: a read past them is an
    // address-sanitizer report.
    std::vector<uint32> t = exported(cue);
    t[f.word] = f.value;
    // The altered template gets a valid check word, so it is the size and width tests that have to
    // refuse it.
    seal(t, 9);
    const int32 n = static_cast<int32>(t.size());
    SCOPED_TRACE(testing::Message() << "w" << f.word << " = " << f.value);
    evc_CompactCue back;
    EXPECT_EQ(errorText([&] { back.importArr(t.data(), n); }),
              "ert_Error int32 evc_CompactCue::importArr( const uint32* arrA, "
              "int32 arrSizeA ):\nCorrupt data");
    EXPECT_EQ(errorText([&] {
                evc_CompactCueRelator::sim(t.data(), n, t.data(), n, evc_SM_RAW_SIM);
              }),
              "ert_Error float evc_CompactCue::sim( const uint32* arr1A, int32 "
              "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ):\nCorrupt cue data");
  }
}

TEST_F(CompactCueTest, TemplateSimilarityNeedsOneFormatAndOneSize) {
  const evc_FloatCue v = floatCue({0.6f, 0.8f, 0.0f}, 4);
  const std::vector<uint32> t = exported(compactCue(v, 8));
  const int32 n = static_cast<int32>(t.size());
  const float raw = evc_CompactCueRelator::sim(t.data(), n, t.data(), n, evc_SM_RAW_SIM);
  EXPECT_NEAR(raw, 1.0f, 0.01f);
  evc_CompactCueRelator relator;
  relator.simMapE = evc_SM_RAW_SIM;
  EXPECT_EQ(relator.sim(t.data(), n, t.data(), n), raw);

  // The copy keeps its old check word, yet the refusal concerns the format, since sim does not
  // examine the checksum.
  std::vector<uint32> otherFormat = t;
  otherFormat[3] = 5;
  const std::string sig =
      "ert_Error float evc_CompactCue::sim( const uint32* arr1A, int32 "
      "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ):\n";
  EXPECT_EQ(errorText([&] { relator.sim(t.data(), n, otherFormat.data(), n); }),
            sig + "Cues are not comparable");
  const std::vector<uint32> longer = exported(compactCue(floatCue({0.6f, 0.8f, 0.0f, 0.0f}, 4), 8));
  EXPECT_NE(errorText([&] {
              relator.sim(t.data(), n, longer.data(), static_cast<int32>(longer.size()));
            }).find("Comparing cues of different sizes"),
            std::string::npos);
}

TEST_F(CompactCueTest, StoredFormsRoundTripAndShortDataIsAParseError) {
  evc_CompactCue cue = compactCue(floatCue({0.5f, -1.0f, 0.25f}, 3), 8);
  const std::string form = text(cue);
  EXPECT_EQ(form.rfind("evc_CompactCue 1.02\nformat id = 3\nfermi center = 0\n"
                       "fermi factor = 20\nsize =     3\nbits =     8\ninv norm = ",
                       0),
            0u)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_CompactCue back = readText<evc_CompactCue>(text(cue, kind), kind);
    EXPECT_NEAR(back.invNormE, cue.invNormE, cue.invNormE * 1e-5f);
    EXPECT_EQ(codesOf(back), codesOf(cue));
    // Writing the cue that was read gives the same bytes, so a second pass loses nothing more.
    EXPECT_EQ(text(back, kind), text(cue, kind));
  }
  evc_CompactCue shortData = cue;
  shortData.dataArrE.size(1, true);
  EXPECT_NE(errorText([&] { readText<evc_CompactCue>(text(shortData)); })
                .find("1 data words for size 3 at 8 bits"),
            std::string::npos);
  evc_CompactCue wide = cue;
  wide.bitsE = 17;
  EXPECT_NE(errorText([&] { readText<evc_CompactCue>(text(wide)); }).find("bits 17"),
            std::string::npos);

  evc_CompactCueRelator relator;
  relator.simMapE = evc_SM_SOFT_FERMI_SIM;
  EXPECT_EQ(text(relator), "evc_CompactCueRelator 1.00\nsim map = evc_SM_SOFT_FERMI_SIM\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(readText<evc_CompactCueRelator>(text(relator, kind), kind).simMapE,
              evc_SM_SOFT_FERMI_SIM);
  }
  // The map is stored under its full enumerator name; an unknown name is a parse error, not a
  // fallback to the default map.
  EXPECT_NE(errorText([] {
              readText<evc_CompactCueRelator>("evc_CompactCueRelator 1.00\nsim map = soft\n");
            }).find("could not parse 'soft'"),
            std::string::npos);
}

}  // namespace
