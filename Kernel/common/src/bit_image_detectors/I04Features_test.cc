/*
 * Checks the weighted cell features against a slow pixel-by-pixel oracle. Random patches,
 * patterns, tolerances and weights go to create, then the activity must equal the sum of the
 * stored table entries the oracle picks, and the dense kinds must also come near the sum of the
 * signed normalised weights. Further tests pin the table values for hand-made weights, the
 * conversion of stored 1.00 data and the errors of create and read. The generator has a fixed
 * seed, so the order of its calls decides the data of each test.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Tld2x4Ftr.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

class I04FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  std::mt19937 rng{31};

  std::vector<uint32> patch(int32 wordsA) {
    std::vector<uint32> p(static_cast<size_t>(wordsA));
    for (uint32& w : p) w = rng();
    return p;
  }
  ebs_ByteArr bytes(int32 nA, int32 maxA) {
    ebs_ByteArr arr;
    for (int32 i = 0; i < nA; ++i) arr.add(uint8(rng() % (maxA + 1)));
    return arr;
  }
  ebs_FloatArr weights(int32 nA) {
    ebs_FloatArr arr;
    for (int32 i = 0; i < nA; ++i) arr.add(float(int32(rng() % 2001) - 1000) / 1000);
    return arr;
  }
};

// Bit y of word x is the pixel in column x and row y.
bool px(const std::vector<uint32>& pA, int32 xA, int32 yA) {
  return yA < 32 && ((pA[xA] >> yA) & 1) != 0;
}

// Per table its four cells' agreement (bit b of the index) and weight; the
// exact score sums the stored entries, the ideal one the signed normalised
// weights.
struct Oracle {
  // One table index per table, grown on demand by cell; a table whose cells all disagree keeps
  // index 0, which still selects an entry.
  std::vector<int32> index;
  double ideal = 0;
  void cell(int32 tableA, int32 bitA, bool agreeA, float weightA) {
    if (int32(index.size()) <= tableA) index.resize(size_t(tableA) + 1, 0);
    if (agreeA) index[size_t(tableA)] |= 1 << bitA;
    ideal += agreeA ? weightA : -weightA;
  }
  // Sums in integers and multiplies once at the end, so the result can be compared with EXPECT_EQ
  // instead of a tolerance. Each table has 16 entries, one per combination of its four cells:
  // table 2 with index 5 reads entry 37.
  float exact(const ebs_ShortArr& tableA, float factorA) const {
    int32 score = 0;
    for (size_t t = 0; t < index.size(); ++t) score += tableA[int32(16 * t) + index[t]];
    return float(score) * factorA;
  }
};

// The weight divided by the sum of all absolute weights; at least one weight must be nonzero.
float normalised(const ebs_FloatArr& wA, int32 iA) {
  float sum = 0;
  for (int32 i = 0; i < wA.size(); ++i) sum += std::fabs(wA[i]);
  return wA[iA] * (1.0f / sum);
}

TEST_F(I04FeatureTest, DenseKindsEqualTheirOracles) {
  for (int trial = 0; trial < 10; ++trial) {
    const std::vector<uint32> p = patch(12);
    // 2 x 2 cells over 12 columns and 32 rows: 31 cells, 31 weights a pair.
    const ebs_ByteArr ptn = bytes(11 * 31, 15);
    const ebs_FloatArr w = weights(11 * 31);
    vbf_I04Dns2x2Ftr f22;
    f22.create(12, 32, ptn, w);
    Oracle o22;
    for (int32 i = 0; i < 11; ++i) {
      for (int32 y = 0; y < 31; ++y) {
        // Pattern bits run down the left column first: bits 0 and 1 are rows y and y + 1 of column
        // i, bits 2 and 3 the same rows of column i + 1.
        const int32 e = ptn[31 * i + y];
        const bool agree = px(p, i, y) == bool(e & 1) &&
                           px(p, i, y + 1) == bool(e & 2) &&
                           px(p, i + 1, y) == bool(e & 4) &&
                           px(p, i + 1, y + 1) == bool(e & 8);
        // Four successive top rows share a table. Row 30 of pair i goes to table 8i + 7 as bit 2;
        // bit 3 of that table has no cell, since 31 is not a top row.
        o22.cell(8 * i + y / 4, y % 4, agree, normalised(w, 31 * i + y));
      }
    }
    EXPECT_EQ(f22.activity(p.data()), o22.exact(f22.tableE, f22.activityFactorE));
    // 11 column pairs with 8 tables each give 88 rounded entries, and the bound allows one table
    // unit for each of them.
    EXPECT_NEAR(f22.activity(p.data()), o22.ideal, 88 * f22.activityFactorE);

    const ebs_ByteArr ptn24 = bytes(11 * 29, 255), thr = bytes(11 * 29, 7);
    const ebs_FloatArr w24 = weights(11 * 29);
    vbf_I04Dns2x4Ftr f24;
    f24.create(12, 32, ptn24, thr, w24);
    Oracle o24;
    for (int32 i = 0; i < 11; ++i) {
      for (int32 y = 0; y < 29; ++y) {
        int32 d = 0;
        for (int32 k = 0; k < 8; ++k) {
          // k / 4 picks the column and k % 4 the row: k = 6 is column i + 1, row y + 2. d counts
          // the pixels that differ.
          d += px(p, i + k / 4, y + k % 4) != bool((ptn24[29 * i + y] >> k) & 1);
        }
        // A cell agrees when d equals its tolerance too. The last top row, 28, is alone in its
        // table, as bit 0.
        o24.cell(8 * i + y / 4, y % 4, d <= thr[29 * i + y],
                 normalised(w24, 29 * i + y));
      }
    }
    EXPECT_EQ(f24.activity(p.data()), o24.exact(f24.tableE, f24.activityFactorE));
    EXPECT_NEAR(f24.activity(p.data()), o24.ideal, 88 * f24.activityFactorE);
  }
}

TEST_F(I04FeatureTest, TiledEqualsTheOracleAndReadsItsOldForm) {
  for (int trial = 0; trial < 10; ++trial) {
    const std::vector<uint32> p = patch(20);  // 16 columns read, 4 dropped
    const ebs_ByteArr ptn = bytes(64, 255), thr = bytes(64, 7);
    const ebs_FloatArr w = weights(64);
    vbf_I04Tld2x4Ftr f;
    f.create(16, 32, ptn, thr, w);
    Oracle o;
    for (int32 v = 0; v < 2; ++v) {
      for (int32 c = 0; c < 4; ++c) {
        for (int32 j = 0; j < 8; ++j) {
          // Entries go by group, tile column, then tile row. With v = 1, c = 2, j = 3 the entry is
          // 51, the pixels are columns 12 and 13 of rows 12 to 15, and the cell is bit 2 of table
          // 11.
          const int32 e = 32 * v + 8 * c + j;
          int32 d = 0;
          for (int32 r = 0; r < 4; ++r) {
            d += px(p, 8 * v + 2 * c, 4 * j + r) != bool((ptn[e] >> r) & 1);
            d += px(p, 8 * v + 2 * c + 1, 4 * j + r) != bool((ptn[e] >> (4 + r)) & 1);
          }
          o.cell(8 * v + j, c, d <= thr[e], normalised(w, e));
        }
      }
    }
    EXPECT_EQ(f.activity(p.data()), o.exact(f.tableE, f.activityFactorE));
  }
  // Version 1.00 kept patterns and bias words apart; reading interleaves
  // them and the feature writes 1.01.
  vbf_I04Tld2x4Ftr f;
  f.create(8, 32, bytes(32, 255), bytes(32, 7), weights(32));
  ebs_IntArr patterns, biases;
  // Splits the three words of each tile column back into the two arrays of the old form.
  for (int32 c = 0; c < 4; ++c) {
    patterns.add(f.dataArrE[3 * c]);
    patterns.add(f.dataArrE[3 * c + 1]);
    biases.add(f.dataArrE[3 * c + 2]);
  }
  const std::string current = kernel_testing::text(f);
  const size_t data = current.find("data arr =");
  const size_t table = current.find("table =");
  // The class name and version take 21 characters, so the old header replaces just those; the text
  // from there to the data array and from the table on is reused.
  const std::string old = "vbf_I04Tld2x4Ftr 1.00" + current.substr(21, data - 21) +
                          "ptn arr = " + kernel_testing::text(patterns) +
                          "\nthr arr = " + kernel_testing::text(biases) + "\n" +
                          current.substr(table);
  vbf_I04Tld2x4Ftr read;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  read.read(in);
  // Equal text shows that the words are interleaved again and that the new version number is
  // written.
  EXPECT_EQ(kernel_testing::text(read), current);
  const std::vector<uint32> p = patch(8);
  EXPECT_EQ(read.activity(p.data()), f.activity(p.data()));
}

TEST_F(I04FeatureTest, TablesFromWeights) {
  // 0.5, -0.25, 0.25 on the cells of bits 0 to 2 of the first table.
  ebs_FloatArr w;
  for (int32 i = 0; i < 29; ++i) w.add(0.0f);
  w[0] = 0.5f;
  w[1] = -0.25f;
  w[2] = 0.25f;
  vbf_I04Dns2x4Ftr f;
  ebs_ByteArr zeros;
  for (int32 i = 0; i < 29; ++i) zeros.add(0);
  f.create(2, 32, zeros, zeros, w);
  // The absolute weights sum to 1, so normalising leaves them as they are and the largest table
  // value, 32767, stands for 1.
  EXPECT_FLOAT_EQ(f.activityFactorE, 1.0f / 32767);
  // Index 5 means cells 0 and 2 agree and cell 1 does not: 0.5 + 0.25 + 0.25 = 1. Index 15 gives
  // 0.5 - 0.25 + 0.25 = 0.5, which rounds from 16383.5 to 16384. Indices 2 and 0 are the mirrored
  // cases.
  EXPECT_EQ(f.tableE[5], 32767);
  EXPECT_EQ(f.tableE[15], 16384);
  EXPECT_EQ(f.tableE[2], -32767);
  EXPECT_EQ(f.tableE[0], -16384);
  for (int32 i = 16; i < f.tableE.size(); ++i) EXPECT_EQ(f.tableE[i], 0) << i;

  // All weights 0: the sum 1 comes back and every patch scores 0.
  vbf_I04Dns2x2Ftr none;
  ebs_FloatArr nothing;
  for (int32 i = 0; i < 31; ++i) nothing.add(0.0f);
  EXPECT_EQ(none.create(2, 32, bytes(31, 15), nothing), 1.0f);
  EXPECT_EQ(none.activity(patch(2).data()), 0.0f);
  // Every cell equal to its pattern: about the sum of the normalised weights.
  ebs_FloatArr ones;
  for (int32 i = 0; i < 31; ++i) ones.add(2.0f);
  vbf_I04Dns2x2Ftr all;
  // create returns the sum of the absolute weights before normalising, here 31 times 2.
  EXPECT_EQ(all.create(2, 32, bytes(31, 0), ones), 62.0f);
  const std::vector<uint32> blank(2, 0);
  EXPECT_NEAR(all.activity(blank.data()), 1.0f, 1e-3f);
}

TEST_F(I04FeatureTest, CreateChecks) {
  const std::string dense =
      "ert_Error void vbf_I04Dns2x4Ftr::create( int32 patchWidthA, int32 "
      "patchHeightA, const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, "
      "const ebs_FloatArr& ffcArrA ):\n";
  vbf_I04Dns2x4Ftr f;
  f.create(4, 32, bytes(87, 255), bytes(87, 7), weights(87));
  const vbf_I04Dns2x4Ftr before(f);
  EXPECT_EQ(errorText([&] { f.create(4, 24, bytes(87, 255), bytes(87, 7), weights(87)); }),
            dense + "patchHeightA must be 32");
  EXPECT_EQ(errorText([&] { f.create(4, 32, bytes(87, 255), bytes(86, 7), weights(87)); }),
            dense + "87 patterns, 87 mask entries and 86 tolerances for 87 cells");
  EXPECT_EQ(f.tableE.size(), before.tableE.size());
  ebs_ByteArr eight = bytes(87, 7);
  // One tolerance just above the limit of 7 is enough to be refused.
  eight[40] = 8;
  EXPECT_EQ(errorText([&] { f.create(4, 32, bytes(87, 255), eight, weights(87)); }),
            dense + "threshold >= 8 found");
  // Width 12 and height 24 are both wrong; the width is reported first.
  EXPECT_NE(errorText([&] {
              vbf_I04Tld2x4Ftr().create(12, 24, bytes(32, 1), bytes(32, 1),
                                        weights(32));
            }).find("patchWidthA must be a multiple of 8"),
            std::string::npos);
  // A stored table shorter than scoring reads is refused.
  vbf_I04Dns2x2Ftr g;
  g.create(4, 32, bytes(93, 15), weights(93));
  const vbf_I04Dns2x2Ftr back = roundTrip(g, esm_IO_BINARY);
  const std::vector<uint32> p = patch(4);
  EXPECT_EQ(back.activity(p.data()), g.activity(p.data()));
  // The table loses its last entry while the sizes in the header stay, so the text that is read no
  // longer fits together.
  g.tableE.size(g.tableE.size() - 1, true);
  vbf_I04Dns2x2Ftr reader;
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(kernel_testing::text(g), esm_IO_ASCII);
              reader.read(in);
            }),
            "no error");
}

}  // namespace
