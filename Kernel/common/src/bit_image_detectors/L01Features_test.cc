/*
 * Checks the unweighted pattern kinds against oracles that visit single pixels. Each test fills
 * patterns, masks and tolerances from a seeded generator, hands them to create, counts the
 * selected cells by hand and expects activity to return exactly that count as a fraction of the
 * selected cells. Fixed examples cover the edges: an empty mask, a cell of 7 or 8 set pixels,
 * offsets that wrap and sizes just past a limit. The last test covers refused arguments and the
 * stored text and binary forms.
 */
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/L00Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Cpt4x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Reduced2x2.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld2x4Ftr.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

class L01FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  // The test framework builds a new fixture for every test, so each one starts from the same seed
  // whatever ran before it.
  std::mt19937 rng{29};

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
  // About 7 in 15 entries are 0 and the others 1 to 4, so the tests also notice code that takes
  // only the value 1 as selected.
  ebs_IntArr mask(int32 nA) {
    ebs_IntArr arr;
    for (int32 i = 0; i < nA; ++i) arr.add(int32(rng() % 3 == 0 ? 0 : rng() % 5));
    return arr;
  }
};

// Rows past 31 read as clear. The shifted cells need this, as their lower rows can lie below the
// patch.
bool px(const std::vector<uint32>& pA, int32 xA, int32 yA) {
  return yA < 32 && ((pA[xA] >> yA) & 1) != 0;
}

// Multiplies by a rounded reciprocal instead of dividing, the same steps as in the features, so
// that EXPECT_EQ holds to the last bit. At least one mask entry must be nonzero.
float fraction(int32 countA, const ebs_IntArr& maskA) {
  int32 selected = 0;
  for (int32 i = 0; i < maskA.size(); ++i) selected += maskA[i] != 0;
  return float(countA) * float(1.0 / selected);
}

TEST_F(L01FeatureTest, TemplatesEqualTheirOracles) {
  const ebs_ByteArr ptn = bytes(32 * 16, 1);
  vbf_L00Tld1x1Ftr l00;
  l00.create(16, 32, ptn);
  std::vector<uint32> same(16, 0);
  for (int32 x = 0; x < 16; ++x) {
    // Entry 32x + y of the pattern is bit y of word x, so this patch equals the template.
    for (int32 y = 0; y < 32; ++y) same[x] |= uint32(ptn[32 * x + y] != 0) << y;
  }
  EXPECT_EQ(l00.activity(same.data()), 0.0f);
  std::vector<uint32> inverse(same);
  for (uint32& w : inverse) w = ~w;
  // All 512 pixels differ. The factor 1 / 512 is a power of two, so the results here are exact.
  EXPECT_EQ(l00.activity(inverse.data()), 1.0f);
  std::vector<uint32> some(same);
  for (int32 x = 0; x < 16; x += 2) some[x] ^= 0x0000FF00u;  // 8 x 8 pixels
  EXPECT_EQ(l00.activity(some.data()), 0.125f);

  const ebs_IntArr m = mask(32 * 12);
  vbf_L01Tld1x1Ftr l01;
  l01.create(12, 32, bytes(32 * 12, 1), m);
  for (int trial = 0; trial < 10; ++trial) {
    const std::vector<uint32> p = patch(12);
    int32 count = 0;
    for (int32 x = 0; x < 12; ++x) {
      for (int32 y = 0; y < 32; ++y) {
        // The pattern passed to create was a temporary, so the template bit is read back from the
        // even data words; the mask still comes from m.
        const bool t = (uint32(l01.dataArrE[2 * x]) >> y) & 1;
        count += m[32 * x + y] != 0 && px(p, x, y) != t;
      }
    }
    EXPECT_EQ(l01.activity(p.data()), float(count) * l01.activityFactorE);
    // A count of 1 gives the factor itself.
    EXPECT_EQ(l01.activityFactorE, fraction(1, m));
  }
  // Nothing selected: factor 0, never 0 times infinity.
  ebs_IntArr none;
  for (int32 i = 0; i < 32 * 4; ++i) none.add(0);
  vbf_L01Tld1x1Ftr empty;
  empty.create(4, 32, bytes(32 * 4, 1), none);
  EXPECT_EQ(empty.activityFactorE, 0.0f);
  EXPECT_EQ(empty.activity(patch(4).data()), 0.0f);
}

TEST_F(L01FeatureTest, ReducedCellsEqualTheirOracles) {
  using Rule = std::function<bool(bool, bool, bool, bool)>;
  // Pixels (left top, right top, left bottom, right bottom) of a cell.
  const Rule raa = [](bool a, bool b, bool c, bool d) { return a && b && c && d; };
  const Rule rao = [](bool a, bool b, bool c, bool d) { return (a && b) || (c && d); };
  const Rule roo = [](bool a, bool b, bool c, bool d) { return a || b || c || d; };
  // The bools add up as integers: two or more set pixels make the cell set.
  const Rule sum = [](bool a, bool b, bool c, bool d) { return a + b + c + d >= 2; };
  // Takes the feature by value, as create changes it, and as auto, so that one body serves the
  // four kinds.
  auto check = [&](auto featureA, const Rule& ruleA) {
    const ebs_ByteArr ptn = bytes(32 * 4, 1);
    const ebs_IntArr m = mask(32 * 4);
    featureA.create(16, 32, ptn, m);
    for (int trial = 0; trial < 10; ++trial) {
      const std::vector<uint32> p = patch(16);
      int32 count = 0;
      for (int32 g = 0; g < 4; ++g) {
        for (int32 b = 0; b < 32; ++b) {
          // A group covers four columns, two cells wide and 16 high. Bit 13 of group 1 is the cell
          // at column 6, row 12.
          const int32 x = 4 * g + 2 * (b % 2), y = 2 * (b / 2);
          const bool reduced = ruleA(px(p, x, y), px(p, x + 1, y),
                                     px(p, x, y + 1), px(p, x + 1, y + 1));
          count += m[32 * g + b] != 0 && reduced != (ptn[32 * g + b] != 0);
        }
      }
      // The mask decides both which cells count and what they are divided by.
      EXPECT_EQ(featureA.activity(p.data()), fraction(count, m))
          << featureA.pid().nameE;
    }
  };
  check(vbf_L01Raa2x2Ftr(), raa);
  check(vbf_L01Rao2x2Ftr(), rao);
  check(vbf_L01Roo2x2Ftr(), roo);
  check(vbf_L01Sum2x2Ftr(), sum);
}

TEST_F(L01FeatureTest, ShiftedCellsEqualTheOracle) {
  // Width 20 is the uneven case: its data has two word pairs, but only the first set of four cell
  // columns is scored.
  for (int32 width : {16, 20, 32}) {
    for (int32 xOff = 0; xOff < width; xOff += 3) {
      // Offset 31 leaves one row of the patch, so no cell can reach 8 pixels; 33 has to act like
      // 1.
      for (int32 yOff : {0, 1, 5, 31, 33}) {
        const int32 pairs = (width + 15) / 16;
        const ebs_ByteArr ptn = bytes(32 * pairs, 1);
        const ebs_IntArr m = mask(32 * pairs);
        const vbf_L01Cpt4x4Ftr f(width, 32, xOff, yOff, ptn, m);
        const std::vector<uint32> p = patch(width);
        const int32 s = yOff % 32;
        int32 count = 0;
        // Rounds down to complete sets, while pairs above rounds up. The mask entries of an
        // unscored pair still count in the fraction.
        for (int32 t = 0; t < (width / 4) / 4; ++t) {
          for (int32 i = 0; i < 4; ++i) {
            for (int32 j = 0; j < 8; ++j) {
              int32 set = 0;
              for (int32 k = 0; k < 4; ++k) {
                // Columns wrap at the width: at width 20 and x off 18 the fourth column of the
                // first cell is column 1.
                const int32 x = (xOff + 4 * (4 * t + i) + k) % width;
                for (int32 r = 0; r < 4; ++r) set += px(p, x, s + 4 * j + r);
              }
              // Cell columns run from the high bit of a nibble to the low one, so the first cell
              // is entry 3.
              const int32 entry = 32 * t + 4 * j + 3 - i;
              count += m[entry] != 0 && (set >= 8) != (ptn[entry] != 0);
            }
          }
        }
        EXPECT_EQ(f.activity(p.data()), fraction(count, m))
            << width << " " << xOff << " " << yOff;
      }
    }
  }
  // A cell of 8 set pixels is set, of 7 clear.
  ebs_ByteArr ones;
  ebs_IntArr first;
  for (int32 k = 0; k < 32; ++k) {
    ones.add(1);
    first.add(k == 3 ? 1 : 0);  // cell column 0, cell row 0
  }
  const vbf_L01Cpt4x4Ftr cell(16, 32, 0, 0, ones, first);
  std::vector<uint32> p(16, 0);
  // Two columns of four rows make exactly 8 pixels. The cell is set like its pattern and nothing
  // differs.
  p[0] = p[1] = 0xF;
  EXPECT_EQ(cell.activity(p.data()), 0.0f);
  // With 7 pixels the cell is clear, and the single selected cell differs, hence 1.
  p[1] = 0x7;
  EXPECT_EQ(cell.activity(p.data()), 1.0f);
  // The offset equal to the width is the first one refused.
  EXPECT_NE(errorText([&] { vbf_L01Cpt4x4Ftr(16, 32, 16, 0, ones, first); })
                .find("x off 16 outside the width 16"),
            std::string::npos);
  // One mask entry fewer than there are patterns.
  first.size(31, true);
  EXPECT_NE(errorText([&] { vbf_L01Cpt4x4Ftr(16, 32, 0, 0, ones, first); })
                .find("32 patterns, 31 mask entries"),
            std::string::npos);
}

TEST_F(L01FeatureTest, ToleranceCellsEqualTheirOracles) {
  for (int trial = 0; trial < 10; ++trial) {
    const ebs_ByteArr ptn = bytes(29 * 23, 255), thr = bytes(29 * 23, 7);
    const ebs_IntArr m = mask(29 * 23);
    // 24 columns make 23 overlapping pairs with 29 top rows each.
    vbf_L01Dns2x4Ftr dense;
    dense.create(24, 32, ptn, thr, m);
    const std::vector<uint32> p = patch(24);
    int32 count = 0;
    for (int32 i = 0; i < 23; ++i) {
      for (int32 y = 0; y < 29; ++y) {
        int32 d = 0;
        for (int32 k = 0; k < 8; ++k) {
          // Bits 0 to 3 of the pattern are the left column from the top row down, bits 4 to 7 the
          // right one.
          d += px(p, i + k / 4, y + k % 4) != bool((ptn[29 * i + y] >> k) & 1);
        }
        // Reaching the tolerance still agrees. Unlike in the template kinds, it is the agreeing
        // cells that are counted.
        count += m[29 * i + y] != 0 && d <= thr[29 * i + y];
      }
    }
    EXPECT_EQ(dense.activity(p.data()), fraction(count, m));

    const ebs_ByteArr tptn = bytes(64, 255), tthr = bytes(64, 7);
    const ebs_IntArr tm = mask(64);
    vbf_L01Tld2x4Ftr tiled;
    tiled.create(16, 32, tptn, tthr, tm);
    count = 0;
    for (int32 v = 0; v < 2; ++v) {
      for (int32 c = 0; c < 4; ++c) {
        for (int32 j = 0; j < 8; ++j) {
          // Tiles do not overlap: entry 32v + 8c + j covers columns 8v + 2c and the next one, rows
          // 4j to 4j + 3.
          const int32 e = 32 * v + 8 * c + j;
          int32 d = 0;
          for (int32 r = 0; r < 4; ++r) {
            d += px(p, 8 * v + 2 * c, 4 * j + r) != bool((tptn[e] >> r) & 1);
            d += px(p, 8 * v + 2 * c + 1, 4 * j + r) != bool((tptn[e] >> (4 + r)) & 1);
          }
          count += tm[e] != 0 && d <= tthr[e];
        }
      }
    }
    EXPECT_EQ(tiled.activity(p.data()), fraction(count, tm));
  }
  vbf_L01Dns2x4Ftr dense;
  dense.create(8, 32, bytes(29 * 7, 255), bytes(29 * 7, 7), mask(29 * 7));
  const vbf_L01Dns2x4Ftr before(dense);
  // 33 is the first width whose count could overflow a byte lane. The arrays have the full length,
  // so only the width can be the reason.
  EXPECT_EQ(errorText([&] {
              dense.create(33, 32, bytes(29 * 32, 255), bytes(29 * 32, 7),
                           mask(29 * 32));
            }),
            "ert_Error void vbf_L01Dns2x4Ftr::create( .... ):\npatchWidthA must "
            "not exceed 32");
  // Height and width are both wrong, and the height has to be the one reported. Empty arrays will
  // do, since the sizes are checked before the entries.
  EXPECT_NE(errorText([&] { dense.create(40, 31, ebs_ByteArr(), ebs_ByteArr(),
                                         ebs_IntArr()); })
                .find("patchHeightA must be 32"),
            std::string::npos);
  // The two refused calls must leave the feature as it was created.
  EXPECT_EQ(dense.patchWidth(), 8);
  EXPECT_EQ(dense.dataArrE.size(), before.dataArrE.size());
}

TEST_F(L01FeatureTest, CreateChecksAndStoredForms) {
  vbf_L00Tld1x1Ftr l00;
  EXPECT_EQ(errorText([&] { l00.create(16, 31, bytes(512, 1)); }),
            "ert_Error void vbf_L00Tld1x1Ftr::create( int32 patchWidthA, int32 "
            "patchHeightA, const ebs_ByteArr& ptnArrA, const ebs_ByteArr& "
            "thrArrA ):\npatchHeightA must be 32");
  // The pattern has the right length for 18 columns, so only the width rule can fail.
  EXPECT_NE(errorText([&] { l00.create(18, 32, bytes(576, 1)); })
                .find("patchWidthA must multiple of 4"),
            std::string::npos);
  EXPECT_NE(errorText([&] { l00.create(16, 32, bytes(511, 1)); })
                .find("511 patterns"),
            std::string::npos);
  // After three refused calls the feature is still the empty one.
  EXPECT_EQ(l00.patchWidth(), 0);

  const std::vector<uint32> p = patch(32);
  vbf_L01Cpt4x4Ftr cpt(32, 32, 5, 3, bytes(64, 1), mask(64));
  // Scoring the copy with the same patch covers sizes, offsets, data and factor together.
  const vbf_L01Cpt4x4Ftr back = roundTrip(cpt, esm_IO_BINARY);
  EXPECT_EQ(back.activity(p.data()), cpt.activity(p.data()));
  EXPECT_EQ(back.xOffE, 5);
  const std::string text = kernel_testing::text(cpt);
  EXPECT_NE(text.find("\nx off =           5\ny off =           3\n"),
            std::string::npos);
  // An offset outside the width is refused when read.
  std::string bad(text);
  // The replaced piece is 19 characters long, the 18 of the padded label and one digit. 40 lies
  // outside the width of 32.
  bad.replace(bad.find("x off =           5"), 19, "x off =           40");
  vbf_L01Cpt4x4Ftr reader;
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(bad, esm_IO_ASCII);
              reader.read(in);
            }),
            "no error");
  vbf_L01Dns2x4Ftr dense;
  dense.create(8, 32, bytes(29 * 7, 255), bytes(29 * 7, 7), mask(29 * 7));
  std::string wide = kernel_testing::text(dense);
  wide.replace(wide.find("patch width =     8"), 19, "patch width =     40");
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(wide, esm_IO_ASCII);
              reader.read(in);
            }),
            "no error");
  // The patch has 32 words, of which a feature of width 8 reads the first 8. The text form is
  // compared within a few units in the last place, not bit for bit.
  EXPECT_FLOAT_EQ(roundTrip(dense, esm_IO_ASCII).activity(p.data()),
            dense.activity(p.data()));
}

}  // namespace
