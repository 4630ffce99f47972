/*
 * Checks the integrity words against an independent bit-by-bit parity, then by damaging sound
 * arrays and looking at the answers. The arrays come from a fixed generator, so a failure repeats
 * exactly. The damage tests first store the parity pair at words 4 and 5, then flip bits in copies
 * and compare with the sound array, which shows both that a repair is exact and that a refused one
 * writes nothing.
 */
#include "Kernel/common/src/QuantizedCue/Integrity.h"

#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The parity word recomputed bit by bit from its layout: every covered 1 bit
// at (word i, position q) toggles bit 1, bit 2 + t for each set bit t of q,
// and bit 7 + j for each set bit j of i; bit 0 evens the word's parity.
uint32 plainParity(const std::vector<uint32>& wordsA, int32 posA, int32 negA) {
  uint32 p = 0;
  for (int32 i = 0; i < static_cast<int32>(wordsA.size()); ++i) {
    if (i == posA || i == negA) continue;
    for (int32 q = 0; q < 32; ++q) {
      if ((wordsA[i] >> q & 1u) == 0) continue;
      p ^= 2u;
      for (int32 t = 0; t < 5; ++t) {
        if (q >> t & 1) p ^= 1u << (2 + t);
      }
      // 25 index bits fill bits 7 to 31. The tested function stops at the array length's bit
      // count, which gives the same word because higher index bits are 0.
      for (int32 j = 0; j < 25; ++j) {
        if (i >> j & 1) p ^= 1u << (7 + j);
      }
    }
  }
  // Bit 0 is still clear here, so the OR sets it exactly when the other bits have odd parity.
  return p | vqc_parity(p);
}

std::vector<uint32> sample(int32 sizeA) {
  std::vector<uint32> words(static_cast<size_t>(sizeA));
  // The fixed start value makes a shorter sample the beginning of a longer one.
  uint32 x = 12345;
  for (uint32& w : words) {
    x = x * 1664525u + 1013904223u;
    w = x;
  }
  return words;
}

TEST(IntegrityTest, ParityMatchesItsBitLayout) {
  for (int32 size : {0, 1, 6, 11, 37, 300}) {
    SCOPED_TRACE(size);
    const std::vector<uint32> words = sample(size);
    // Positions need not lie in the array here: -1 skips nothing, and 40 skips a word only at size
    // 300. At size 1 the pair 0 and 2 leaves no covered word, so the parity is 0.
    for (auto idx : {std::pair<int32, int32>{4, 5}, {0, 2}, {-1, 40}}) {
      EXPECT_EQ(vqc_hammingParity(words.data(), size, idx.first, idx.second),
                plainParity(words, idx.first, idx.second));
    }
  }
  EXPECT_EQ(vqc_parity(0), 0u);
  EXPECT_EQ(vqc_parity(0x80000001u), 0u);
  EXPECT_EQ(vqc_parity(0x00010000u), 1u);
}

TEST(IntegrityTest, ChecksumSetupMakesTheWordsSumToAllOnes) {
  std::vector<uint32> words = sample(9);
  words[3] = 0xDEADBEEF;  // whatever the word held before
  vqc_checksumSetup(words.data(), 9, 3);
  EXPECT_EQ(vqc_checksum(words.data(), 9), 0xFFFFFFFFu);
  // The sum is already all ones, so the amount added is 0 and the word stays.
  vqc_checksumSetup(words.data(), 9, 3);
  EXPECT_EQ(vqc_checksum(words.data(), 9), 0xFFFFFFFFu);
  EXPECT_EQ(errorText([&] { vqc_checksumSetup(words.data(), 9, 9); }),
            "ert_Error void vqc_checksumSetup( uint32* dataA, int32 sizeA, "
            "int32 idxA ):\nidxA (9) out of range [0, 8].\n");
}

TEST(IntegrityTest, SetupRefusesIndicesOutsideTheArray) {
  std::vector<uint32> words = sample(11);
  const std::string prefix =
      "ert_Error void vqc_hammingSetup( uint32* dataA, int32 sizeA, int32 "
      "posIdxA, int32 negIdxA ):\n";
  // Both indices are bad; the message names posIdxA because it is checked first.
  EXPECT_EQ(errorText([&] { vqc_hammingSetup(words.data(), 11, -1, 11); }),
            prefix + "posIdxA (-1) out of range [0, 10].\n");
  EXPECT_EQ(errorText([&] { vqc_hammingSetup(words.data(), 11, 4, 11); }),
            prefix + "negIdxA (11) out of range [0, 10].\n");
  // 2^25 needs 26 bits, one too many. The size is refused before a word is read, so the 11-word
  // array is enough.
  EXPECT_EQ(errorText([&] { vqc_hammingParity(words.data(), 1 << 25, 4, 5); }),
            "ert_Error uint32 vqc_hammingParity( const uint32* dataA, int32 "
            "sizeA, int32 posIdxA, int32 negIdxA ):\nArray size (33554432) "
            "too large for encoding");
  for (auto idx : {std::pair<int32, int32>{-1, 5}, {4, 11}, {11, 5}}) {
    // Unlike setup, test and correct answer a bad index with 3 instead of throwing.
    EXPECT_EQ(vqc_hammingTest(words.data(), 11, idx.first, idx.second), 3);
    EXPECT_EQ(vqc_hammingCorrect(words.data(), 11, idx.first, idx.second), 3);
  }
}

TEST(IntegrityTest, EverySingleFlipIsRepairedAndEveryPairDetected) {
  std::vector<uint32> sound = sample(13);
  vqc_hammingSetup(sound.data(), 13, 4, 5);
  ASSERT_EQ(vqc_hammingTest(sound.data(), 13, 4, 5), 0);
  // Bit numbers outside the parity pair: 416 - 64 = 352 of them, where bit 33 means word 1,
  // position 1.
  std::vector<int32> covered;
  for (int32 bit = 0; bit < 13 * 32; ++bit) {
    if (bit / 32 != 4 && bit / 32 != 5) covered.push_back(bit);
  }
  for (int32 bit : covered) {
    std::vector<uint32> words = sound;
    words[bit / 32] ^= 1u << (bit % 32);
    ASSERT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), 1) << bit;
    ASSERT_EQ(vqc_hammingCorrect(words.data(), 13, 4, 5), 1) << bit;
    ASSERT_EQ(words, sound) << bit;
  }
  for (size_t a = 0; a < covered.size(); ++a) {
    // Starting at a + 1 takes each pair once and never the same bit twice, which would undo the
    // flip.
    for (size_t b = a + 1; b < covered.size(); ++b) {
      std::vector<uint32> words = sound;
      words[covered[a] / 32] ^= 1u << (covered[a] % 32);
      words[covered[b] / 32] ^= 1u << (covered[b] % 32);
      const std::vector<uint32> damaged = words;
      // Two flips cancel in the overall parity but differ in word or position, so some other
      // difference bit remains and the answer is 2.
      ASSERT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), 2);
      ASSERT_EQ(vqc_hammingCorrect(words.data(), 13, 4, 5), 2);
      ASSERT_EQ(words, damaged);
    }
  }
}

TEST(IntegrityTest, DamagedParityCopies) {
  std::vector<uint32> sound = sample(11);
  vqc_hammingSetup(sound.data(), 11, 4, 5);
  // One copy flipped: the data are intact and the copy stays as it is.
  std::vector<uint32> words = sound;
  // The flipped copy now has odd parity, so the one in word 5 is used.
  words[4] ^= 0x100u;
  EXPECT_EQ(vqc_hammingTest(words.data(), 11, 4, 5), 0);
  EXPECT_EQ(vqc_hammingCorrect(words.data(), 11, 4, 5), 0);
  EXPECT_EQ(words[4], sound[4] ^ 0x100u);
  // Both copies changed differently, their parities agreeing.
  words = sound;
  // Each mask flips two bits, so both copies keep even parity while they differ, and neither can
  // be preferred.
  words[4] = sound[4] ^ 0x3u;
  words[5] = 0u - (sound[4] ^ 0x5u);
  EXPECT_EQ(vqc_hammingTest(words.data(), 11, 4, 5), 2);
}

}  // namespace
