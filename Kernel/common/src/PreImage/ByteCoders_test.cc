/*
 * These tests pin the byte coders to exact streams written out by hand, then to round trips over
 * generated data, then to the error texts for damaged input. Each case builds its input from an
 * integer list or a seeded generator, runs it through the encoder and decoder, and compares plain
 * vectors. The hand-written streams fix the stored format, so changing one breaks data already
 * written. The Huffman sizes are also checked against an independent count of the optimal code
 * bits.
 */
#include "Kernel/common/src/PreImage/ByteCoders.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Each entry must lie in 0 to 255, since the cast keeps just the low eight bits.
ebs_ByteArr bytes(const std::vector<int>& valuesA) {
  ebs_ByteArr arr(static_cast<int32>(valuesA.size()));
  for (size_t i = 0; i < valuesA.size(); ++i) arr[int32(i)] = uint8(valuesA[i]);
  return arr;
}

std::vector<int> values(const ebs_ByteArr& arrA) {
  return std::vector<int>(arrA.arrPtrE, arrA.arrPtrE + arrA.size());
}

// sizeA may not exceed arrA.size(), because the loop reads that many bytes from it.
ebs_ByteArr prefix(const ebs_ByteArr& arrA, int32 sizeA) {
  ebs_ByteArr cut(sizeA);
  for (int32 i = 0; i < sizeA; ++i) cut[i] = arrA[i];
  return cut;
}

// Bytes drawn with a geometric-like skew over alphabetA values.
ebs_ByteArr skewed(int32 sizeA, int32 alphabetA, uint32 seedA) {
  std::mt19937 rng(seedA);
  std::geometric_distribution<int> geo(0.05);
  ebs_ByteArr arr(sizeA);
  // The modulo folds the long tail back into the alphabet, so low values stay the most frequent
  // and the code lengths differ.
  for (int32 i = 0; i < sizeA; ++i) arr[i] = uint8(geo(rng) % alphabetA);
  return arr;
}

// The fewest code bits any prefix code needs for these bytes, from a
// textbook priority-queue Huffman construction.
int64_t optimalBits(const ebs_ByteArr& arrA) {
  std::vector<int64_t> count(256, 0);
  for (int32 i = 0; i < arrA.size(); ++i) ++count[arrA[i]];
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> q;
  for (int64_t c : count) {
    if (c > 0) q.push(c);
  }
  int64_t bits = 0;
  // Each merge puts every byte beneath it one bit deeper, so it adds the merged count to the
  // total. Counts 1, 1 and 2 merge to 2 and then 4, giving 6 bits. A single value never merges and
  // costs 0 bits.
  while (q.size() > 1) {
    int64_t a = q.top();
    q.pop();
    int64_t b = q.top();
    q.pop();
    bits += a + b;
    q.push(a + b);
  }
  return bits;
}

TEST(HuffmanCoder, WritesTheDocumentedBytes) {
  struct Case {
    std::vector<int> in;
    std::vector<int> out;
  };
  std::vector<int> run(1000, 0x41);
  const Case cases[] = {
      {{}, {0, 0, 0, 0}},
      {run, {0xE8, 0x03, 0, 0, 0, 0x41}},
      {{0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20, 0x20},
       {8, 0, 0, 0, 1, 0x10, 0x20, 0x03, 0xF8, 0xD0, 0, 0, 0}},
  };
  // In the third case 0x10 and 0x20 are the root's two leaves, hence the flags 0x03. Three 0 bits
  // and five 1 bits, lowest bit first, pack to 0xF8, and the sum is 3 * 16 + 5 * 32 = 208 = 0xD0.
  for (const Case& c : cases) {
    ebs_ByteArr coded = vpi_huffmanEncode(bytes(c.in));
    EXPECT_EQ(values(coded), c.out);
    EXPECT_EQ(values(vpi_huffmanDecode(coded)), c.in);
    // In place: the input is read before the output is sized.
    ebs_ByteArr same = bytes(c.in);
    vpi_huffmanEncode(same, same);
    EXPECT_EQ(values(same), c.out);
    vpi_huffmanDecode(same, same);
    EXPECT_EQ(values(same), c.in);
  }
}

TEST(HuffmanCoder, RoundTripsWithOptimalCodeLengths) {
  struct Case {
    int32 size;
    int32 alphabet;
  };
  // One value, two, a skewed 40 and all 256 (the deepest trees).
  for (const Case& c :
       {Case{50, 1}, Case{333, 2}, Case{5000, 40}, Case{20000, 256}}) {
    SCOPED_TRACE(c.alphabet);
    ebs_ByteArr in = skewed(c.size, c.alphabet, 7u + c.alphabet);
    if (c.alphabet == 256) {
      for (int32 v = 0; v < 256; ++v) in[v] = uint8(v);  // every value occurs
    }
    ebs_ByteArr coded = vpi_huffmanEncode(in);
    EXPECT_EQ(values(vpi_huffmanDecode(coded)), values(in));
    // Byte 4 holds k - 1, which lets 256 values fit in one byte. Reading it is valid here because
    // no case is empty; an empty input would have only the four length bytes.
    int32 k = coded[4] + 1;
    if (k == 1) {
      EXPECT_EQ(coded.size(), 6);
      continue;
    }
    const int32 m = 2 * k - 2;
    // The terms are the length and k - 1, the child table, its leaf flags, the code bits and the
    // sum. For 333 bytes of two values that is 5 + 2 + 1 + 42 + 4 = 54.
    EXPECT_EQ(coded.size(),
              5 + m + (m + 7) / 8 + (optimalBits(in) + 7) / 8 + 4);
  }
}

TEST(HuffmanCoder, RefusesBrokenStreams) {
  ebs_ByteArr coded = vpi_huffmanEncode(skewed(400, 30, 3));
  const int32 n = coded.size();
  // Cut inside the code bits, inside the checksum, or a changed sum.
  EXPECT_THAT(errorText([&] { vpi_huffmanDecode(prefix(coded, n - 8)); }),
              EndsWith(":\nparse error"));
  // Only two of the four checksum bytes go missing here, so the code bits are still complete and
  // the error differs from the cut above.
  EXPECT_THAT(errorText([&] { vpi_huffmanDecode(prefix(coded, n - 2)); }),
              EndsWith(":\nchecksum error"));
  ebs_ByteArr wrongSum(coded);
  wrongSum[n - 1] ^= 1;
  EXPECT_THAT(errorText([&] { vpi_huffmanDecode(wrongSum); }),
              EndsWith(":\nchecksum error"));
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(bytes({1, 0, 0}));
              }),
              EndsWith(":\ninvalid header"));
  // The length is complete, but three values are announced and no child table follows.
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(bytes({1, 0, 0, 0, 2}));
              }),
              EndsWith(":\ninvalid header"));
  // Two values, but the root's second child names itself.
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(
                    bytes({8, 0, 0, 0, 1, 0x10, 0, 0x01, 0xF8, 0xD0, 0, 0, 0}));
              }),
              HasSubstr("parse error"));
  // A length the code bytes cannot hold is refused before allocating.
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(
                    bytes({0xff, 0xff, 0xff, 0x7f, 1, 0x10, 0x20, 3, 0, 0}));
              }),
              EndsWith(":\nparse error"));
  // This length exceeds 2^31 - 1, so the header is refused, while the one above is the largest
  // that passes that test and fails on the code bytes instead.
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(bytes({0xff, 0xff, 0xff, 0xff, 0, 7}));
              }),
              HasSubstr("invalid header"));
}

TEST(HuffmanCoder, OneValueFormObeysItsCap) {
  const int32 before = vpi_huffmanSingleValueCap(100);
  EXPECT_EQ(vpi_huffmanDecode(bytes({100, 0, 0, 0, 0, 9})).size(), 100);
  EXPECT_THAT(errorText([&] {
                vpi_huffmanDecode(bytes({101, 0, 0, 0, 0, 9}));
              }),
              HasSubstr("invalid header (length 101 above the cap 100)"));
  // The cap outlives the call, so it is put back for later tests; the return value shows that 100
  // had been in force.
  EXPECT_EQ(vpi_huffmanSingleValueCap(before), 100);
}

TEST(RunLengthCoder, WritesTheDocumentedBytes) {
  struct Case {
    std::vector<int> in;
    std::vector<int> out;
  };
  // In the run of 300, one token holds at most 256 copies (count byte 0xFF), so 44 remain for the
  // second (0x2B = 43). The sum is 300 * 7 = 2100 = 0x0834.
  Case cases[] = {
      {{}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {std::vector<int>(300, 7),
       {0x2C, 1, 0, 0, 0, 0, 0xFF, 7, 0, 0x2B, 7, 0x34, 8, 0, 0}},
      // The escape is the lowest absent value; pairs stay literal.
      {{5, 5, 9}, {3, 0, 0, 0, 0, 5, 5, 9, 19, 0, 0, 0}},
      {{}, {}},
  };
  // Every value present: the escape is 0, the rarest, and its one
  // occurrence becomes the triple 0, 0, 0.
  Case& all = cases[3];
  // The input is 0, 1, 1, 2 up to 255, so 0 ties with 2 to 255 as the rarest and wins as the
  // lowest. Its 257 bytes give the length bytes 1, 1, 0, 0.
  all.in = {0, 1};
  for (int v = 1; v < 256; ++v) all.in.push_back(v);
  all.out = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
  for (int v = 2; v < 256; ++v) all.out.push_back(v);
  int sum = 0;
  for (int v : all.in) sum += v;
  for (int i = 0; i < 4; ++i) all.out.push_back((sum >> (8 * i)) & 0xff);
  for (const Case& c : cases) {
    ebs_ByteArr coded = vpi_rlEncode(bytes(c.in));
    EXPECT_EQ(values(coded), c.out);
    EXPECT_EQ(values(vpi_rlDecode(coded)), c.in);
    ebs_ByteArr same = bytes(c.in);
    vpi_rlEncode(same, same);
    vpi_rlDecode(same, same);
    EXPECT_EQ(values(same), c.in);
  }
  ebs_ByteArr in = skewed(3000, 4, 11);
  EXPECT_EQ(values(vpi_rlDecode(vpi_rlEncode(in))), values(in));
}

TEST(RunLengthCoder, RefusesCutAndForgedStreams) {
  ebs_ByteArr coded = vpi_rlEncode(skewed(500, 3, 5));
  // Every proper prefix must fail, the empty one included.
  for (int32 size = 0; size < coded.size(); ++size) {
    EXPECT_NE(errorText([&] { vpi_rlDecode(prefix(coded, size)); }), "no error")
        << size;
  }
  ebs_ByteArr wrongSum(coded);
  wrongSum[coded.size() - 4] ^= 1;
  EXPECT_THAT(errorText([&] { vpi_rlDecode(wrongSum); }),
              EndsWith(":\nchecksum error"));
  // A run past the stated length, and a length no stream this short holds.
  EXPECT_THAT(errorText([&] {
                // The token 0, 5, 1 asks for six copies where the length allows three.
                vpi_rlDecode(bytes({3, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0, 0}));
              }),
              EndsWith(":\ndecoding error (input maybe corrupt)"));
  // The length is 0x10000000, yet a three-byte token yields at most 256 bytes.
  EXPECT_THAT(errorText([&] {
                vpi_rlDecode(bytes({0, 0, 0, 0x10, 0, 0, 0xff, 1, 0, 0, 0}));
              }),
              EndsWith(":\ndecoding error (input maybe corrupt)"));
}

TEST(BiasedCoding, SpreadsTheFourBytesOverTheStride) {
  struct Case {
    int32 value;
    std::vector<int> bytes;
  };
  for (const Case& c :
       {Case{0, {0x80, 0x80, 0x80, 0x80}}, Case{-1, {0x7F, 0x80, 0x80, 0x80}},
        Case{300, {0xAC, 0x81, 0x80, 0x80}},
        Case{INT32_MIN, {0x80, 0x80, 0x80, 0x00}}}) {
    // With stride 10 the last byte lands at index 30, so 31 bytes are the least that hold the
    // value.
    uint8 block[31] = {0};
    vpi_int32Encode(c.value, block, 10);
    // 300 is 0x12C, and adding the bias gives 0x808081AC. For INT32_MIN the addition wraps modulo
    // 2^32 to 0x00808080, so the top byte becomes 0.
    EXPECT_EQ((std::vector<int>{block[0], block[10], block[20], block[30]}),
              c.bytes);
    // Bytes between the strides must stay untouched, as interleaved values may share the block.
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(vpi_int32Decode(block, 10), c.value);
  }
  uint8 block[4];
  for (auto [in, stored] : {std::pair<float, float>{2.5f, 2.0f},
                            {3.5f, 4.0f},
                            {-2.5f, -2.0f},
                            {10.7f, 11.0f}}) {
    vpi_floatEncode(in, block, 1);
    EXPECT_EQ(vpi_floatDecode(block, 1), stored) << in;
  }
}

}  // namespace
