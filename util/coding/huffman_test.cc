/*
 * Checks code lengths, table entries and stored blocks on codes small enough to work out by hand,
 * then compares 40 codes pairwise for prefixes. The expected lengths depend on how the builder
 * breaks ties and scales counts, so a change there can fail these tests even if the new code is
 * just as short.
 */
#include "util/coding/huffman.h"

#include <cstring>
#include <memory>
#include <vector>

#include "gtest/gtest.h"

namespace util {
namespace {

std::vector<int> Lengths(const HuffmanCode& code) {
  std::vector<int> out;
  for (int i = 0; i < code.num_symbols(); ++i) out.push_back(code.length(i));
  return out;
}

TEST(HuffmanCodeTest, BuildAndTable) {
  const int freqs[] = {10, 1, 1};
  std::unique_ptr<HuffmanCode> code(HuffmanCode::Create(freqs, 3, 2));
  EXPECT_EQ(Lengths(*code), (std::vector<int>{1, 2, 2}));
  TableEncoder table;
  code->InitializeEncoder(&table);
  // Codes 0, 11 and 10: bits reversed, length on top.
  EXPECT_EQ(table.entry(0), 1u << 27 | 0b0);
  EXPECT_EQ(table.entry(1), 2u << 27 | 0b11);
  EXPECT_EQ(table.entry(2), 2u << 27 | 0b01);

  const int equal[] = {5, 5, 5, 5};
  code.reset(HuffmanCode::Create(equal, 4, 2));
  EXPECT_EQ(Lengths(*code), (std::vector<int>{2, 2, 2, 2}));
  // One bit gives only two codes for four symbols. The pattern is the text of the CHECK condition,
  // so respelling that condition breaks this test.
  EXPECT_DEATH(HuffmanCode::Create(equal, 4, 1), "N <= \\(1u<<max_length\\)");

  // Unscaled, these counts give lengths 1, 3, 3, 2, which pass the limit of 2 and force the
  // builder to scale them.
  const int skewed[] = {1000000, 1, 1, 1};
  code.reset(HuffmanCode::Create(skewed, 4, 2));
  EXPECT_EQ(Lengths(*code), (std::vector<int>{2, 2, 2, 2}));

  const int one[] = {3};
  code.reset(HuffmanCode::Create(one, 1, 5));
  code->InitializeEncoder(&table);
  EXPECT_EQ(table.entry(0), 1u << 27);

  // Symbol 2 gets frequency 100 and symbol 0 gets 1; symbols 1 and 3 get 0, which the builder
  // raises to 1.
  const int pairs[] = {2, 100, 0, 1};
  code.reset(HuffmanCode::CreateFromFreqCountPairs(pairs, 2, 4, 3));
  EXPECT_EQ(code->length(2), 1);
  EXPECT_DEATH(HuffmanCode::CreateFromFreqCountPairs(pairs, 2, 2, 3), "symbol < num_symbols");
}

// The canonical codes form a prefix code whose lengths match.
TEST(HuffmanCodeTest, PrefixFree) {
  std::vector<int> freqs;
  // Symbol 3 outweighs the other 39 together, as each of those stays below 1000.
  for (int i = 0; i < 40; ++i) freqs.push_back((i * 7919) % 1000 + (i == 3 ? 100000 : 0));
  std::unique_ptr<HuffmanCode> code(HuffmanCode::Create(freqs.data(), 40, 8));
  TableEncoder table;
  code->InitializeEncoder(&table);
  for (int i = 0; i < 40; ++i) {
    const uint32_t li = table.entry(i) >> 27;
    EXPECT_EQ(static_cast<int>(li), code->length(i));
    EXPECT_LE(li, 8u);
    for (int j = 0; j < 40; ++j) {
      if (i == j) continue;
      const uint32_t lj = table.entry(j) >> 27;
      if (li > lj) continue;
      // The first code bit is bit 0, so the low li bits are the first li bits of both codes. Codes
      // 0 and 11 differ under mask 1.
      const uint32_t mask = (1u << li) - 1;
      EXPECT_NE(table.entry(i) & mask, table.entry(j) & mask) << i << " prefixes " << j;
    }
  }
}

TEST(HuffmanCodeTest, SaveAndRestore) {
  const int freqs[] = {10, 1, 1};
  std::unique_ptr<HuffmanCode> code(HuffmanCode::Create(freqs, 3, 2));
  std::vector<char> block;
  code->Save(&block);
  ASSERT_EQ(block.size(), 15u);
  int consumed = 0;
  std::unique_ptr<HuffmanCode> back(HuffmanCode::Restore(block.data(), 15, &consumed));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(consumed, 15);
  EXPECT_EQ(Lengths(*back), Lengths(*code));
  // One flipped bit in any byte must be refused. In byte 4 it turns the count 3 into 7, which
  // would need 19 bytes.
  for (size_t i = 0; i < block.size(); ++i) {
    std::vector<char> damaged = block;
    damaged[i] ^= 0x04;
    EXPECT_EQ(HuffmanCode::Restore(damaged.data(), 15, &consumed), nullptr) << i;
  }
  // With 14 bytes the header is read but the count does not fit; 11 bytes fail before any read.
  EXPECT_EQ(HuffmanCode::Restore(block.data(), 14, &consumed), nullptr);
  EXPECT_EQ(HuffmanCode::Restore(block.data(), 11, &consumed), nullptr);
  // A length of 28 with a matching checksum is still refused.
  std::vector<char> long_code = block;
  long_code[8] = 28;
  const uint32_t sum = HashTo32(long_code.data(), 11);
  std::memcpy(&long_code[11], &sum, 4);
  EXPECT_EQ(HuffmanCode::Restore(long_code.data(), 15, &consumed), nullptr);
  testing::internal::CaptureStdout();
  code->Dump("t");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Table t:\n    0:  1 bits\n    1:  2 bits\n    2:  2 bits\n");
}

}  // namespace
}  // namespace util
