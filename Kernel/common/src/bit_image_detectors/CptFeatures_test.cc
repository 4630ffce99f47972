/*
 * Tests the 4 x 4 and 6 x 6 compact-cell features in three ways. Random features and patches are
 * scored both by activity and by a slow pixel-by-pixel oracle that shares none of its bit tricks.
 * Hand-made patches then pin the exact thresholds and bit order, and the last test covers
 * refusals, zero weights and the stored forms. The fixture registers the classes before each test
 * and supplies a generator with a fixed seed.
 */
#include "Kernel/common/src/bit_image_detectors/CptFeatures.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

ebs_FloatArr zerosOf(int32 countA) {
  ebs_FloatArr zeros;
  for (int32 n = 0; n < countA; ++n) zeros.add(0.0f);
  return zeros;
}

// The row test comes first because a shift by 32 or more is undefined; it also makes rows beyond
// the patch read as unset.
bool pixel(const std::vector<uint32>& patchA, int32 xA, int32 rowA) {
  return rowA < 32 && ((patchA[xA] >> rowA) & 1) != 0;
}

// The score from the cell semantics: cell (j, k) counts the pixels of
// columns (x off + size j + c) mod W and rows y off + size k + r against its
// threshold; every bit of a scored cell word (bits without a cell are 0)
// that differs from the training pattern adds the level the planes hold.
template <class F>
float oracle(const F& fA, int32 sizeA, const std::vector<uint32>& patchA) {
  const int32 width = fA.patchWidthE;
  const int32 y = ((fA.yOffE % 32) + 32) % 32;
  const bool four = sizeA == 4;
  // Dividing and multiplying by 4 drops an incomplete group: width 24 has 6 cell columns, of which
  // 4 are scored. The 6 x 6 kind stops at 5 columns, as one word holds no more.
  const int32 columns = four ? width / 4 / 4 * 4 : std::min(width / 6, 5);
  const int32 groups = four ? columns / 4 : 1;
  const int32 rows = four ? 8 : 5;
  std::vector<std::vector<bool>> cells(groups, std::vector<bool>(32, false));
  for (int32 j = 0; j < columns; ++j) {
    for (int32 k = 0; k < rows; ++k) {
      int32 count = 0;
      for (int32 c = 0; c < sizeA; ++c) {
        for (int32 r = 0; r < sizeA; ++r) {
          count += pixel(patchA, (fA.xOffE + sizeA * j + c) % width,
                         y + sizeA * k + r);
        }
      }
      const int32 need = four ? 8 : (k % 2 == 0 ? 19 : 18);
      const int32 bit = four ? 4 * k + 3 - j % 4 : 6 * k + 5 - j;
      // Assigned only for real cells; the other bits keep their initial false and are still
      // compared with the pattern below.
      cells[four ? j / 4 : 0][bit] = count >= need;
    }
  }
  int32 total = 0;
  for (int32 g = 0; g < groups; ++g) {
    const uint32* words =
        reinterpret_cast<const uint32*>(fA.dataArrE.arrPtrE + 5 * g);
    for (int32 bit = 0; bit < 32; ++bit) {
      if (cells[g][bit] == (((words[0] >> bit) & 1) != 0)) continue;
      for (int32 plane = 0; plane < 4; ++plane) {
        // Plane 0 counts 8 and plane 3 counts 1, the order in which create stores the levels.
        total += int32((words[1 + plane] >> bit) & 1) << (3 - plane);
      }
    }
  }
  return float(total) * fA.activityFactorE;
}

template <class F>
F randomFeature(std::mt19937& genA, int32 widthA, int32 entriesA) {
  ebs_ByteArr patterns;
  ebs_FloatArr weights;
  for (int32 n = 0; n < entriesA; ++n) {
    patterns.add(uint8(genA() % 2));
    weights.add(float(genA() % 1000) / 1000.0f);
  }
  // x off stays below the width, as create demands, while y off runs to 39 so that values from 32
  // on test the wrap: 34 must act like 2.
  return F(widthA, 32, int32(genA() % widthA), int32(genA() % 40), patterns,
           weights);
}

template <class F>
void matchesOracle(std::mt19937& genA, int32 sizeA, int32 widthA,
                   int32 entriesA) {
  for (int32 feature = 0; feature < 5; ++feature) {
    const F f = randomFeature<F>(genA, widthA, entriesA);
    for (int32 trial = 0; trial < 40; ++trial) {
      std::vector<uint32> patch(widthA);
      for (uint32& w : patch) {
        // Odd trials OR two draws, which sets about three quarters of the pixels, so that many
        // cells lie above their threshold as well as near it.
        w = trial % 2 == 0 ? genA() : genA() | genA();
      }
      // Exact comparison is possible because both sides multiply the same whole-number total by
      // the same factor.
      ASSERT_EQ(f.activity(patch.data()), oracle(f, sizeA, patch))
          << sizeA << " " << widthA << " " << feature << " " << trial;
    }
  }
}

class CptFeaturesTest : public ::testing::Test {
 protected:
  // Runs before each test; calls after the first return at once.
  void SetUp() override { vbf_init(); }
  std::mt19937 genE{31};
};

TEST_F(CptFeaturesTest, BothKindsEqualTheirOracles) {
  matchesOracle<vbf_L04Cpt4x4Ftr>(genE, 4, 32, 64);
  matchesOracle<vbf_L04Cpt4x4Ftr>(genE, 4, 24, 64);  // one group scored
  matchesOracle<vbf_L04Cpt4x4Ftr>(genE, 4, 16, 32);
  matchesOracle<vbf_L04Cpt6x6Ftr>(genE, 6, 32, 32);
  // Width 20 gives three cell columns, and the 40 entries exceed the 32 that are stored.
  matchesOracle<vbf_L04Cpt6x6Ftr>(genE, 6, 20, 40);  // entries 32 on ignored
}

TEST_F(CptFeaturesTest, CellThresholdsAndTrainingOrder) {
  // One training weight on entry 13 of the 6 x 6 kind: cell column 4, cell
  // row 2 (bit 13); pattern clear.
  ebs_ByteArr patterns(32);
  ebs_FloatArr weights;
  for (int32 n = 0; n < 32; ++n) {
    patterns[n] = 0;
    // Three equal weights, so each gets level 15. Entries 5 and 11 are the cells in column 0, rows
    // 0 and 1; entry 13 stays clear in every patch below and adds nothing.
    weights.add(n == 13 || n == 11 || n == 5 ? 1.0f : 0.0f);
  }
  const vbf_L04Cpt6x6Ftr six(30, 32, 0, 0, patterns, weights);
  EXPECT_EQ((uint32(six.dataArrE[1]) >> 13) & 1, 1u);  // level 15: plane 8
  // Column block 0 (bit 5 of row 0, bit 11 of row 1): 18 pixels in rows 0 to
  // 5 leave cell (0, 0) clear, 18 in rows 6 to 11 set cell (0, 1).
  std::vector<uint32> patch(30, 0);
  // Three columns of six pixels make 18, one short of the 19 that cell row 0 needs.
  for (int32 c = 0; c < 6; ++c) patch[c] = c < 3 ? 0x3Fu : 0;  // 18 in row 0
  EXPECT_EQ(six.activity(patch.data()), 0.0f);
  // The same 18 pixels moved down six rows reach the threshold of cell row 1, so one cell differs
  // from the clear pattern and adds 15.
  for (int32 c = 0; c < 6; ++c) patch[c] = c < 3 ? 0x3Fu << 6 : 0;
  EXPECT_FLOAT_EQ(six.activity(patch.data()), 15 * six.activityFactorE);
  // With the three columns refilled below, this single pixel raises cell row 0 from 18 to 19; two
  // differing cells then add 30.
  patch[3] = 1;  // 19 in row 0 would set cell (0, 0) too
  patch[0] |= 0x3Fu;
  patch[1] |= 0x3Fu;
  patch[2] |= 0x3Fu;
  EXPECT_FLOAT_EQ(six.activity(patch.data()), 30 * six.activityFactorE);

  // 4 x 4: entry 5 is cell column 2, cell row 1; with x off 2 its columns
  // are 10 to 13, and 8 of its 16 pixels set it.
  ebs_ByteArr four(64);
  ebs_FloatArr level;
  for (int32 n = 0; n < 64; ++n) {
    four[n] = 0;
    // Entry 37 is the same bit in the second group, cell column 6, whose pixel columns 26 to 29
    // stay empty, so it checks only the storage and never scores.
    level.add(n == 5 || n == 37 ? 1.0f : 0.0f);
  }
  const vbf_L04Cpt4x4Ftr cells(32, 32, 2, 0, four, level);
  EXPECT_EQ((uint32(cells.dataArrE[1]) >> 5) & 1, 1u);
  EXPECT_EQ((uint32(cells.dataArrE[5 + 1]) >> 5) & 1, 1u);
  std::vector<uint32> grid(32, 0);
  grid[10] = grid[11] = 0xF0u;  // 8 pixels in rows 4 to 7
  EXPECT_FLOAT_EQ(cells.activity(grid.data()), 15 * cells.activityFactorE);
  // Dropping one pixel leaves 7 of 16, just under the threshold, and the cell returns to clear.
  grid[11] = 0x70u;  // 7
  EXPECT_EQ(cells.activity(grid.data()), 0.0f);
}

TEST_F(CptFeaturesTest, RefusalsAndStoredForms) {
  ebs_ByteArr patterns(32);
  ebs_FloatArr weights;
  for (int32 n = 0; n < 32; ++n) {
    // Gives the bytes 0, 1 and 2; any non-zero byte counts as set.
    patterns[n] = uint8(n % 3);
    weights.add(float(n));
  }
  vbf_L04Cpt6x6Ftr six(32, 32, 5, 3, patterns, weights);
  const vbf_L04Cpt6x6Ftr before = six;
  const std::string signature =
      "ert_Error void vbf_L04Cpt6x6Ftr::create( int32 patchWidthA, int32 "
      "patchHeightA, int32 xOffA, int32 yOffA, const ebs_ByteArr& ptnArrA, "
      "const ebs_FloatArr& wgtArrA ):\n";
  EXPECT_EQ(errorText([&] { six.create(33, 32, 0, 0, patterns, weights); }),
            signature + "Patch width must not exceed 32");
  ebs_FloatArr negative = weights;
  negative[3] = -0.5f;
  EXPECT_EQ(errorText([&] { six.create(30, 32, 0, 0, patterns, negative); }),
            signature + "Weights must be all positive");
  // x off 30 at width 30 is the first value outside the patch.
  EXPECT_NE(errorText([&] { six.create(30, 32, 30, 0, patterns, weights); })
                .find("gives no cell grid"),
            std::string::npos);
  ebs_FloatArr fewer = weights;
  fewer.size(31, true);
  EXPECT_NE(errorText([&] { six.create(30, 32, 0, 0, patterns, fewer); })
                .find("32 pattern entries and 31 weights"),
            std::string::npos);
  vbf_L04Cpt4x4Ftr four;
  // 33 entries against the 32 cells of a 16-column patch, the smallest excess that the 4 x 4 kind
  // refuses.
  ebs_ByteArr many(33);
  const ebs_FloatArr manyWeights = zerosOf(33);
  EXPECT_NE(errorText([&] { four.create(16, 32, 0, 0, many, manyWeights); })
                .find("for a grid of 32 cells"),
            std::string::npos);
  // None of the refused calls above may have touched the feature.
  EXPECT_EQ(six.xOffE, before.xOffE);
  EXPECT_EQ(six.patchWidthE, 32);

  // Zero weights: factor and levels 0.
  const ebs_FloatArr zeros = zerosOf(32);
  vbf_L04Cpt6x6Ftr flat(30, 32, 0, 0, patterns, zeros);
  // With no largest weight the factor is 0, and create must not divide by it.
  EXPECT_EQ(flat.activityFactorE, 0.0f);

  EXPECT_NE(text(six).find("x off =           5\ny off =           3\n"),
            std::string::npos);
  std::vector<uint32> patch(32);
  for (uint32& w : patch) w = genE();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_L04Cpt6x6Ftr back = roundTrip(six, kind);
    EXPECT_EQ(back.yOffE, 3);
    EXPECT_NEAR(back.activity(patch.data()), six.activity(patch.data()), 1e-5);
  }
  std::string outside = text(six);
  // Replaces exactly the 19 characters of the field, making x off equal to the width of 32, the
  // first value that reading must refuse.
  outside.replace(outside.find("x off =           5"), 19,
                  "x off =           32");
  vbf_L04Cpt6x6Ftr target = six;
  EXPECT_NE(errorText([&] { target = readText<vbf_L04Cpt6x6Ftr>(outside); })
                .find("does not score"),
            std::string::npos);
  // The read throws before the assignment takes place, so the target keeps its old offset.
  EXPECT_EQ(target.xOffE, 5);
}

}  // namespace
