/*
 * Tests the quantised template by itself: sizing, export, import and the stored forms. Most of it
 * works on one sample template whose exported array has 14 words, and the damage tests edit copies
 * of that array. Since == on templates compares only their class, the tests go through
 * expectSameFields() to see whether contents agree. Expected arrays and messages are written out
 * in full, so a change of the export layout or of an error text shows up here.
 */
#include "Kernel/common/src/QuantizedCue/Cue.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using vqc_testing::words;

const char kImport[] =
    "ert_Error int32 vqc_Cue::importArr( const uint32* arrA, int32 arrSizeA "
    "):\n";

vqc_Cue sampleCue() {
  vqc_init();
  vqc_Cue cue;
  // 4 bits give 8 codes per word, so 20 codes fill two words and the low half of a third. That is
  // why the last word below has its upper 16 bits at 0.
  cue.size(20, 4);
  cue.words()[0] = 0x76543210u;
  cue.words()[1] = 0xFEDCBA98u;
  cue.words()[2] = 0x0000BEEFu;
  cue.formatIdE = 7;
  const uint32 nanBits = 0x7FC01234u;  // inv norm is carried bit for bit
  std::memcpy(&cue.invNormE, &nanBits, sizeof nanBits);
  cue.imageStampE = 0xA5A5A5A5u;
  return cue;
}

void expectSameFields(const vqc_Cue& aA, const vqc_Cue& bA) {
  EXPECT_EQ(aA.sizeE, bA.sizeE);
  EXPECT_EQ(aA.bitsE, bA.bitsE);
  EXPECT_EQ(aA.packSizeE, bA.packSizeE);
  EXPECT_EQ(aA.dataE, bA.dataE);
  EXPECT_EQ(aA.formatIdE, bA.formatIdE);
  // Compares bytes, because the sample's inverse norm is a NaN and NaN never equals itself.
  EXPECT_EQ(std::memcmp(&aA.invNormE, &bA.invNormE, sizeof(float)), 0);
  EXPECT_EQ(aA.imageStampE, bA.imageStampE);
}

TEST(QuantizedCueTest, DefaultTemplateExportsItsHeaderAndCheckWord) {
  vqc_init();
  const vqc_Cue cue;
  // 0x2C is 44 bytes for the 11 header words, and 0x3F800000 is 1.0f, the default inverse norm.
  // The words before the last add up to 0x3FC2302E, whose complement is the check word 0xC03DCFD1.
  EXPECT_EQ(words(cue),
            (std::vector<uint32>{0x2C, 0x00423002, 0, 0, 0, 0, 0, 0x3F800000,
                                 0, 0, 0xC03DCFD1}));
  EXPECT_EQ(cue.score(), -1.0f);
  EXPECT_EQ(cue.pid().idE, 0x423002u);
}

TEST(QuantizedCueTest, SizePacksCodesIntoWords) {
  vqc_Cue cue;
  cue.size(20, 4);
  EXPECT_EQ(cue.packSizeE, 8);
  EXPECT_EQ(cue.dataE.size(), 3);
  // Dirties a word first, so the zeros expected after the next call prove that resizing clears the
  // data.
  cue.words()[0] = 0xFFFFFFFFu;
  cue.size(20, 3);
  // 32 / 3 rounds down to 10 codes per word, so 20 codes fit exactly into 2 words.
  EXPECT_EQ(cue.packSizeE, 10);
  ASSERT_EQ(cue.dataE.size(), 2);
  EXPECT_EQ(cue.words()[0], 0u);
  EXPECT_EQ(cue.words()[1], 0u);
  // A new template has pack size 0, so the size cannot be set without giving the bits first.
  EXPECT_EQ(errorText([] { vqc_Cue().size(8); }),
            "ert_Error void vqc_Cue::size( int32 sizeA ):\ncannot hold 8 codes "
            "at pack size 0");
  EXPECT_EQ(errorText([] { vqc_Cue().size(8, 33); }),
            "ert_Error void vqc_Cue::size( int32 sizeA, int32 bitsA ):\nbitsA "
            "(33) out of range [1, 32]");
}

TEST(QuantizedCueTest, ExportImportRoundTripsEveryFieldBitForBit) {
  const vqc_Cue cue = sampleCue();
  std::vector<uint32> arr = words(cue);
  // 11 header words and 3 data words, which is 56 bytes in word 0.
  ASSERT_EQ(arr.size(), 14u);
  EXPECT_EQ(arr[0], 56u);
  EXPECT_EQ(arr[9], 3u);
  EXPECT_EQ(vqc_checksum(arr.data(), 14), 0xFFFFFFFFu);
  arr.push_back(0xAAAAAAAAu);  // room beyond the template is not read
  vqc_Cue back;
  // The return value is the template's own length, not the length of the buffer.
  EXPECT_EQ(back.importArr(arr.data(), 15), 14);
  expectSameFields(back, cue);
  EXPECT_TRUE(back == cue);
  EXPECT_TRUE(vqc_Cue() == cue);  // a class test: codes are not compared
}

TEST(QuantizedCueTest, ExportRefusesAShortBuffer) {
  const vqc_Cue cue = sampleCue();
  // One word too short, and filled with a pattern that must still be there afterwards: the refusal
  // comes before any write.
  std::vector<uint32> arr(13, 0x12345678u);
  EXPECT_EQ(errorText([&] { cue.exportArr(arr.data(), 13); }),
            "ert_Error int32 vqc_Cue::exportArr( uint32* arrA, int32 arrSizeA "
            ") const:\ninsufficient external cue-memory allocated\n56 bytes "
            "required\n52 bytes allocated\n");
  EXPECT_EQ(arr, std::vector<uint32>(13, 0x12345678u));
}

TEST(QuantizedCueTest, ImportRefusesDamagedArraysInOrderAndChangesNothing) {
  const vqc_Cue cue = sampleCue();
  // The cases follow the order of the checks in importArr(). Each one has to pass all earlier
  // checks to get its own error. With word 0 at 40 the length is 10 words, one less than the
  // header.
  const std::vector<uint32> sound = words(cue);
  // Each case edits the array, optionally recomputing the check word.
  struct Case {
    const char* nameE;
    std::function<void(std::vector<uint32>&)> editE;
    bool recheckE;
    int32 sizeE;
    const char* errorE;
  };
  const std::vector<Case> cases = {
      {"longer than the buffer", [](std::vector<uint32>&) {}, false, 13,
       "Corrupt data"},
      {"shorter than a header", [](std::vector<uint32>& w) { w[0] = 40; },
       true, 14, "Corrupt data"},
      {"bad sum", [](std::vector<uint32>& w) { w[12] ^= 0x10; }, false, 14,
       "Checksum error"},
      {"other class",
       [](std::vector<uint32>& w) { w[1] = 0x423010; }, true, 14,
       "Format Error (Different object associated)"},
      {"other format", [](std::vector<uint32>& w) { w[2] = 1; }, true, 14,
       "Format Error (Unsupported export format number)"},
      {"data count", [](std::vector<uint32>& w) { w[9] = 4; }, true, 14,
       "Corrupt data"},
      {"class before format",
       [](std::vector<uint32>& w) {
         // Breaks class and format together; the class error must win because it is checked first.
         w[1] = 0;
         w[2] = 1;
       },
       true, 14, "Format Error (Different object associated)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameE);
    std::vector<uint32> arr = sound;
    c.editE(arr);
    if (c.recheckE) {
      // The check word must be 0 while the sum is taken. Without the new check word, edits of
      // class, format or count would all end in "Checksum error" and never reach the check they
      // are meant for.
      arr[10] = 0;
      vqc_checksumSetup(arr.data(), static_cast<int32>(arr.size()), 10);
    }
    vqc_Cue target = cue;
    EXPECT_EQ(errorText([&] { target.importArr(arr.data(), c.sizeE); }),
              std::string(kImport) + c.errorE);
    expectSameFields(target, cue);
  }
  // A null array is refused before anything is read from it.
  EXPECT_EQ(errorText([] { vqc_Cue().importArr(nullptr, 0); }),
            std::string(kImport) + "Corrupt data");
}

TEST(QuantizedCueTest, EverySingleBitFlipIsRefused) {
  const std::vector<uint32> sound = words(sampleCue());
  // Covers all 448 bits, the check word's own included.
  for (int32 bit = 0; bit < 14 * 32; ++bit) {
    std::vector<uint32> arr = sound;
    arr[bit / 32] ^= 1u << (bit % 32);
    vqc_Cue back;
    const std::string error =
        errorText([&] { back.importArr(arr.data(), 14); });
    // Only flips in word 0 can change the length. From 56, bit 2 gives 60 bytes or 15 words, too
    // long, and bit 4 gives 40 bytes or 10 words, too short. Bit 3 gives 12 words, which is a
    // possible length, and bits 0 and 1 are shifted out, so these three are left to the checksum.
    const bool grown = bit / 32 == 0 && (arr[0] >> 2) > 14;
    const bool shrunk = bit / 32 == 0 && (arr[0] >> 2) < 11;
    EXPECT_EQ(error, std::string(kImport) + (grown || shrunk
                                                 ? "Corrupt data"
                                                 : "Checksum error"))
        << bit;
  }
}

TEST(QuantizedCueTest, StoredFormsRoundTrip) {
  vqc_Cue cue = sampleCue();
  cue.invNormE = 0.375f;  // the text form holds numbers, not NaN
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    expectSameFields(roundTrip(cue, kind), cue);
  }
  vqc_Cue plain;
  plain.size(3, 8);
  // Codes 1, 2 and 3 of 8 bits each, the first one lowest. The text form shows the word in
  // decimal: 3 * 65536 + 2 * 256 + 1 = 197121.
  plain.words()[0] = 0x00030201u;
  plain.invNormE = 0.5f;
  EXPECT_EQ(text(plain),
            "vqc_Cue 1.00\n"
            "size =      3\n"
            "bits =      8\n"
            "pack size = 4\n"
            "data =      ebs_IntArr size = 1 ( 197121 )\n"
            "format id = 0\n"
            "inv norm =  0.5\n"
            "image stamp = 0\n");
}

}  // namespace
