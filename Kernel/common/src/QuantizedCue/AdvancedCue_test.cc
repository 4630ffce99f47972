/*
 * Pins the word layout, error texts and stored form of vqc_AdvancedCue. sampleCue() converts a
 * small 4-bit vqc_Cue into the finalised 13-word template that most tests start from. The damage
 * cases edit a copy of it and expect both checkConsistency() and importArr() to refuse it, the
 * latter without touching its target.
 */
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"

#include <string>
#include <vector>

#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vqc_testing::words;

// errorText() puts the exception's class name in front of the message, hence the leading
// ert_Error.
const char kCheck[] =
    "ert_Error void vqc_AdvancedCue::checkConsistency() const:\n";

// A finalised template of 16 codes 0..15, format 3, inv norm 0.25.
vqc_AdvancedCue sampleCue() {
  vqc_init();
  vqc_Cue cue;
  cue.size(16, 4);
  // The first code sits in the lowest four bits, so this word holds 0 to 7 read from the right.
  cue.words()[0] = 0x76543210u;
  cue.words()[1] = 0xFEDCBA98u;
  cue.formatIdE = 3;
  cue.invNormE = 0.25f;
  cue.imageStampE = 99;
  vqc_AdvancedCue advanced;
  advanced = cue;
  return advanced;
}

TEST(AdvancedCueTest, EmptyTemplateFinalises) {
  vqc_init();
  vqc_AdvancedCue cue;
  cue.alloc(0);
  cue.finalize();
  // The words add up to 0xFFFFFFFF modulo 2^32, the value the checksum test demands. 0x81 and
  // 0xFFFFFF7F are the parity word and its negative and cancel in that sum.
  EXPECT_EQ(words(cue),
            (std::vector<uint32>{0x2C, 0x00423010, 0x0FBDCFC3, 0, 0x81,
                                 0xFFFFFF7F, 0xF0000000, 0, 0, 0, 0}));
  EXPECT_EQ(cue.score(), -1.0f);
  EXPECT_EQ(errorText([&] { cue.alloc(12); }),
            "ert_Error void vqc_AdvancedCue::alloc( int32 cueSizeA ):\n"
            "cueSizeA (12) must be mutiple of 8");
  // -8 is a multiple of 8, so it passes the first test and reaches the range test. The upper limit
  // is 2^25 - 1 - 11 = 33554420 rounded down to a multiple of 8.
  EXPECT_EQ(errorText([&] { cue.alloc(-8); }),
            "ert_Error void vqc_AdvancedCue::alloc( int32 cueSizeA ):\n"
            "cueSizeA (-8) out of range [0, 33554416]");
}

TEST(AdvancedCueTest, ConvertsFourBitTemplates) {
  const vqc_AdvancedCue cue = sampleCue();
  const std::vector<uint32> w = words(cue);
  ASSERT_EQ(w.size(), 13u);
  EXPECT_EQ(w[1], 0x423010u);
  EXPECT_EQ(w[3], 3u);
  EXPECT_EQ(w[6], 0xF0000000u);  // no score; the image stamp is dropped
  EXPECT_EQ(w[7], 16u);
  // The bit pattern of 0.25f.
  EXPECT_EQ(w[8], 0x3E800000u);
  EXPECT_EQ(w[11], 0x76543210u);
  EXPECT_EQ(w[12], 0xFEDCBA98u);
  EXPECT_EQ(cue.formatId(), 3);
  vqc_Cue threeBits;
  threeBits.size(16, 3);
  vqc_AdvancedCue target;
  EXPECT_EQ(errorText([&] { target = threeBits; }),
            "ert_Error vqc_AdvancedCue& vqc_AdvancedCue::operator=( const "
            "vqc_Cue& cueA ):\ncueL.bits() == 3, 4 expected");
  // A template whose data is shorter than its size claims is not read past.
  vqc_Cue shortData;
  shortData.size(16, 4);
  // The claimed size grows to 64 codes, or 8 words, while the data stays at 2.
  shortData.sizeE = 64;
  EXPECT_EQ(errorText([&] { target = shortData; }),
            "ert_Error vqc_AdvancedCue& vqc_AdvancedCue::operator=( const "
            "vqc_Cue& cueA ):\ncue holds 2 data words, 8 expected");
  // The refused conversions above left the target empty.
  EXPECT_EQ(target.size(), 0);
  EXPECT_EQ(errorText([&] { target = ebs_IntObj(2); }),
            "ert_Error ebs_Object& vqc_AdvancedCue::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'vqc_AdvancedCue&'");
}

TEST(AdvancedCueTest, ScoreIsFixedPointAndSaturates) {
  vqc_AdvancedCue cue = sampleCue();
  // 0.5 * 2^28 is 2^27 = 0x08000000. 7.9999995f is the largest float below 8 and scales to 2^31 -
  // 128, the last value before saturation. -8 fits exactly, while -9 is clamped to the same word.
  const struct {
    float scoreE;
    uint32 wordE;
  } cases[] = {{0.5f, 0x08000000u},  {-1.0f, 0xF0000000u},
               {7.9999995f, 0x7FFFFF80u}, {8.0f, 0x7FFFFFFFu},
               {1e30f, 0x7FFFFFFFu},  {-8.0f, 0x80000000u},
               {-9.0f, 0x80000000u},  {std::nanf(""), 0xF0000000u}};
  for (const auto& c : cases) {
    cue.score(c.scoreE);
    EXPECT_EQ(cue.words()[6], c.wordE) << c.scoreE;
  }
  cue.score(0.5f);
  EXPECT_EQ(cue.score(), 0.5f);
  cue.finalize();  // refinalising after a change adjusts the check word
  EXPECT_NO_THROW(cue.checkConsistency());
  vqc_AdvancedCue empty;
  EXPECT_EQ(empty.score(), -1.0f);
  EXPECT_EQ(empty.formatId(), -1);
  EXPECT_EQ(errorText([&] { empty.score(0.5f); }),
            "ert_Error void vqc_AdvancedCue::score( float scoreA ):\ncue is "
            "empty");
}

TEST(AdvancedCueTest, ChecksFindEachDamage) {
  const vqc_AdvancedCue sound = sampleCue();
  struct Case {
    const char* nameE;
    std::function<void(vqc_AdvancedCue&)> editE;
    const char* errorE;
    // Import reads the words w0 claims: a changed w0 changes what it sees.
    const char* importErrorE = nullptr;
  };
  // Recomputes the check word and parity after the edit, so the damage gets past those tests and
  // reaches the size comparisons. The returned lambda holds its own copy of editA, which would
  // otherwise end with this call.
  const auto resealed = [](std::function<void(uint32*)> editA) {
    return [editA](vqc_AdvancedCue& cueA) {
      editA(cueA.words());
      vqc_checksumSetup(cueA.words(), cueA.size(), 2);
      vqc_hammingSetup(cueA.words(), cueA.size(), 4, 5);
    };
  };
  // Flipping 0x40 changes one bit and 0x41 two, which separates the correctable from the double
  // error. With w0 = 48, import takes only 12 of the 13 words, so the sum fails before the sizes
  // are compared. A count of 24 gives 24 + 88 = 112 against 8 * 13 = 104.
  const std::vector<Case> cases = {
      {"empty", [](vqc_AdvancedCue& c) { c.free(); }, "cue is empty"},
      {"one flip", [](vqc_AdvancedCue& c) { c.words()[12] ^= 0x40u; },
       "Correctable parity error."},
      {"two flips",
       [](vqc_AdvancedCue& c) { c.words()[12] ^= 0x41u; },
       "Double parity error."},
      {"parity copy", [](vqc_AdvancedCue& c) { c.words()[4] ^= 0x8u; },
       "Checksum error."},
      {"total size", resealed([](uint32* w) { w[0] = 48; }),
       "Incorrect total size. (52 vs. 48)", "Checksum error."},
      {"code count", resealed([](uint32* w) { w[7] = 24; }),
       "Inconsistent size values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameE);
    vqc_AdvancedCue cue = sound;
    c.editE(cue);
    EXPECT_EQ(errorText([&] { cue.checkConsistency(); }),
              std::string(kCheck) + c.errorE);
    // Import refuses the same array and keeps the template it had.
    if (cue.size() == 0) continue;
    std::vector<uint32> arr = words(cue);
    vqc_AdvancedCue target = sound;
    EXPECT_EQ(errorText([&] {
                target.importArr(arr.data(), static_cast<int32>(arr.size()));
              }),
              std::string(kCheck) +
                  (c.importErrorE != nullptr ? c.importErrorE : c.errorE));
    // The target began as a sound template and must still hold the same words after the refusal.
    EXPECT_EQ(words(target), words(sound));
  }
}

TEST(AdvancedCueTest, ExportImportAndStoredForms) {
  const vqc_AdvancedCue cue = sampleCue();
  std::vector<uint32> arr = words(cue);
  vqc_AdvancedCue back;
  EXPECT_EQ(back.importArr(arr.data(), static_cast<int32>(arr.size())), 13);
  EXPECT_EQ(words(back), arr);
  // w0 claims 13 words but only 12 are offered, so import stops before copying.
  EXPECT_EQ(errorText([&] { back.importArr(arr.data(), 12); }),
            "ert_Error int32 vqc_AdvancedCue::importArr( const uint32* arrA, "
            "int32 arrSizeA ):\nCorrupt data");
  EXPECT_EQ(errorText([&] { cue.exportArr(arr.data(), 12); }),
            "ert_Error int32 vqc_AdvancedCue::exportArr( uint32* arrA, int32 "
            "arrSizeA ) const:\ninsufficient external cue-memory allocated\n52 "
            "bytes required\n48 bytes allocated\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(words(roundTrip(cue, kind)), arr);
  }
  vqc_AdvancedCue small;
  small.alloc(0);
  small.finalize();
  // The array prints as signed integers: parity 0x81 and its negative appear as 129 and -129, and
  // the unset score 0xF0000000 as -268435456.
  EXPECT_EQ(text(small),
            "vqc_AdvancedCue 1.00\n"
            "{\n"
            "\tdata = ebs_IntArr size = 11 ( 44, 4337680, 264097731, 0, 129, "
            "-129, -268435456, 0, 0, 0, 0 )\n"
            "}\n");
}

}  // namespace
