// The L00 and L01 pattern kinds: templates, masks, 2 x 2 reductions,
// shifted 4 x 4 cells and 2 x 4 cells within a tolerance.
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/L00Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Cpt4x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Reduced2x2.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld1x1Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L01Tld2x4Ftr.h"

namespace {

// Padded to 18 characters each so that the values line up in the text form. The five kinds below
// copy these pointers, so the array has to stay ahead of their kLabels.
const char* const kLabelsA[3] = {"patch width =     ", "patch height =    ",
                                 "data arr =        "};


// Counts the nonzero entries rather than adding them up, because mask entries may hold values
// other than 1.
int64 selected(const ebs_IntArr& maskA, int32 countA) {
  int64 n = 0;
  for (int32 i = 0; i < countA; ++i) n += maskA[i] != 0;
  return n;
}



}  // namespace

const char* const vbf_L00Tld1x1Ftr::kLabels[3] = {kLabelsA[0], kLabelsA[1],
                                                  kLabelsA[2]};
const char* const vbf_L01Tld1x1Ftr::kLabels[3] = {kLabelsA[0], kLabelsA[1],
                                                  kLabelsA[2]};
const char* const vbf_L01Cpt4x4Ftr::kLabels[3] = {kLabelsA[0], kLabelsA[1],
                                                  kLabelsA[2]};
const char* const vbf_L01Dns2x4Ftr::kLabels[3] = {kLabelsA[0], kLabelsA[1],
                                                  kLabelsA[2]};
const char* const vbf_L01Tld2x4Ftr::kLabels[3] = {kLabelsA[0], kLabelsA[1],
                                                  kLabelsA[2]};

// ---- Templates and masks

float vbf_L00Tld1x1Ftr::activity(const uint32* patchA) const {
  // The patch must hold a word for each column read. XOR leaves a set bit per differing pixel, and
  // the factor turns their number into a fraction: 64 of the 512 pixels of a 16-column patch give
  // 0.125.
  const uint32* w = vbf_words(dataArrE);
  uint32 count = 0;
  for (int32 x = 0; x < 4 * (patchWidthE / 4); ++x) {
    count += vbf_popCount(w[x] ^ patchA[x]);
  }
  return float(count) * activityFactorE;
}

void vbf_L00Tld1x1Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA) {
  // The text goes into the error messages, which the test compares word for word, parameter list
  // included.
  const char* const signature =
      "void vbf_L00Tld1x1Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA )";
  vbf_checkTemplateSizes(signature, patchWidthA, patchHeightA);
  // There is no mask here, so the pattern count also stands in for the mask count. Both checks run
  // before the first member is written, which leaves the feature as it was when they throw.
  vbf_checkEntries(signature, 32 * patchWidthA, ptnArrA.size(), ptnArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(patchWidthA, false);
  for (int32 x = 0; x < patchWidthA; ++x) {
    dataArrE[x] = 0;
    for (int32 y = 0; y < 32; ++y) {
      if (ptnArrA[32 * x + y] != 0) vbf_setBit(dataArrE, x, y);
    }
  }
  activityFactorE = vbf_fractionFactor(int64(patchWidthA) * 32);
}

// Each column has two neighbouring words, template then mask. The AND comes after the XOR, so
// differences in unselected pixels drop out.
float vbf_L01Tld1x1Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  uint32 count = 0;
  for (int32 x = 0; x < 4 * (patchWidthE / 4); ++x) {
    count += vbf_popCount((w[2 * x] ^ patchA[x]) & w[2 * x + 1]);
  }
  return float(count) * activityFactorE;
}

void vbf_L01Tld1x1Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_IntArr& maskArrA) {
  const char* const signature =
      "void vbf_L01Tld1x1Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA )";
  vbf_checkTemplateSizes(signature, patchWidthA, patchHeightA);
  vbf_checkEntries(signature, 32 * patchWidthA, ptnArrA.size(), maskArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(2 * patchWidthA, false);
  for (int32 x = 0; x < patchWidthA; ++x) {
    // Both words are cleared first, since the loop below sets bits but never clears one.
    dataArrE[2 * x] = dataArrE[2 * x + 1] = 0;
    for (int32 y = 0; y < 32; ++y) {
      if (ptnArrA[32 * x + y] != 0) vbf_setBit(dataArrE, 2 * x, y);
      if (maskArrA[32 * x + y] != 0) vbf_setBit(dataArrE, 2 * x + 1, y);
    }
  }
  activityFactorE = vbf_fractionFactor(selected(maskArrA, maskArrA.size()));
}

// ---- Shifted 4 x 4 cells

vbf_L01Cpt4x4Ftr& vbf_L01Cpt4x4Ftr::operator=(const vbf_L01Cpt4x4Ftr& featureA) {
  // The offsets belong to this class alone and are copied here, next to what assignFrame takes
  // over.
  if (this == &featureA) return *this;
  assignFrame(featureA);
  xOffE = featureA.xOffE;
  yOffE = featureA.yOffE;
  return *this;
}

// The order and the int16 width of the four fields have to match readHead.
void vbf_L01Cpt4x4Ftr::writeHead(esm_OutStream& outA) const {
  esm_writeAligned(outA, kLabels[0], int16(patchWidthE));
  esm_writeAligned(outA, kLabels[1], int16(patchHeightE));
  esm_writeAligned(outA, "x off =           ", xOffE);
  esm_writeAligned(outA, "y off =           ", yOffE);
}

void vbf_L01Cpt4x4Ftr::readHead(esm_InStream& inA) {
  // The sizes are read as int16, the stored form, and widened afterwards; the offsets are int16
  // members and are read in place.
  int16 width = 0, height = 0;
  esm_readField(inA, "patch width", width);
  esm_readField(inA, "patch height", height);
  esm_readField(inA, "x off", xOffE);
  esm_readField(inA, "y off", yOffE);
  patchWidthE = width;
  patchHeightE = height;
}

float vbf_L01Cpt4x4Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  const int32 width = patchWidthE;
  // Brings negative and large offsets into 0 .. 31, since shifting by 32 or more is undefined: -3
  // becomes 29, 33 becomes 1. The shift moves zeros in at the top, so rows past 31 count as clear
  // and do not wrap as columns do.
  const int32 shift = ((yOffE % 32) + 32) % 32;
  // b is the patch column, t the word pair and i the cell column within the current set of four.
  int32 b = xOffE, t = 0, i = 0;
  uint32 flagsSoFar = 0, count = 0;
  for (int32 cell = 0; cell < width / 4; ++cell) {
    uint32 h = 0, v = 0;
    for (int32 k = 0; k < 4; ++k) {
      const uint32 fields = vbf_nibbleCounts(patchA[b] >> shift);
      // Three columns add at most 12 to a nibble, which fits; the fourth could bring it to 16 and
      // carry into the next cell row, so it is kept apart in v.
      if (k < 3) {
        h += fields;
      } else {
        v = fields;
      }
      if (++b == width) b = 0;
    }
    // Fields that already reach 8 lose their bit 2, so that adding the
    // fourth column stays within the nibble while bit 3 tells 8 or more.
    const uint32 trimmed = h & (~(h >> 1) | 0xBBBBBBBBu);
    // With 12 and 4 the nibble becomes 8 + 4 = 12 and bit 3 is set; 4 and 3 give 7 and leave it
    // clear.
    const uint32 flags = (trimmed + v) & 0x88888888u;
    // Bit 4j + 3 moves down by i, so the four cell columns interleave without overlap: cell column
    // 2, cell row 1 lands on bit 5.
    flagsSoFar |= flags >> i;
    // Only a full set is compared. At width 20 the fifth cell column is still gathered but never
    // reaches this branch.
    if (i == 3) {
      count += vbf_popCount((flagsSoFar ^ w[2 * t]) & w[2 * t + 1]);
      flagsSoFar = 0;
      i = 0;
      ++t;
    } else {
      ++i;
    }
  }
  return float(count) * activityFactorE;
}

void vbf_L01Cpt4x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              int32 xOffA, int32 yOffA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_IntArr& maskArrA) {
  const char* const signature =
      "void vbf_L01Cpt4x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "int32 xOffA, int32 yOffA, const ebs_ByteArr& ptnArrA, const "
      "ebs_IntArr& maskArrA )";
  // Cut to 16 bits before the checks, so that they judge the values that will be stored.
  const int16 width = int16(patchWidthA), xOff = int16(xOffA);
  // Rounded up: width 20 gets two word pairs.
  const int32 pairs = width > 0 ? (width + 15) / 16 : 0;
  // Width 0 has no valid offset, so the offset is not checked there.
  if (width < 0 || (width > 0 && (xOff < 0 || xOff >= width))) {
    throw ert_Error("%s:\nx off %i outside the width %i", signature, int32(xOff),
                    int32(width));
  }
  if (ptnArrA.size() > 32 * pairs) {
    throw ert_Error("%s:\n%i patterns for %i word pairs", signature,
                    ptnArrA.size(), pairs);
  }
  // The patterns set the required count themselves, so this tests the mask length only; fewer
  // entries than the pairs hold are accepted.
  vbf_checkEntries(signature, ptnArrA.size(), ptnArrA.size(), maskArrA.size());
  patchWidthE = width;
  patchHeightE = int16(patchHeightA);
  xOffE = xOff;
  yOffE = int16(yOffA);
  dataArrE.size(2 * pairs, false);
  // Bits without an entry stay 0 in the mask word too and thus remain unselected.
  for (int32 k = 0; k < 2 * pairs; ++k) dataArrE[k] = 0;
  for (int32 k = 0; k < ptnArrA.size(); ++k) {
    // Entry 37 is bit 5 of pair 1: the pattern goes to word 2, the mask to word 3.
    if (ptnArrA[k] != 0) vbf_setBit(dataArrE, 2 * (k / 32), k % 32);
    if (maskArrA[k] != 0) vbf_setBit(dataArrE, 2 * (k / 32) + 1, k % 32);
  }
  activityFactorE = vbf_fractionFactor(selected(maskArrA, maskArrA.size()));
}

// ---- 2 x 4 cells within a tolerance

float vbf_L01Dns2x4Ftr::activity(const uint32* patchA) const {
  const uint32* q = vbf_words(dataArrE);
  // A cell needs three more rows below its top row, so height 32 leaves the 29 top rows 0 .. 28.
  const uint32 rows = vbf_lowBits(patchHeightE - 3);
  uint32 lanes = 0;
  // Column pairs overlap, pair i being columns i and i + 1; a width of 0 or 1 has none and scores
  // 0.
  for (int32 i = 0; i + 1 < patchWidthE; ++i, q += 13) {
    const uint32 fails =
        vbf_cellFailures2x4(patchA[i], patchA[i + 1], q, q + 9, rows);
    // Word 8 is the mask. Bits 29 to 31 are no top rows and are cut off.
    const uint32 agree = q[8] & ~fails & 0x1FFFFFFFu;
    // Counted in four byte lanes, which hold the counts of 31 pairs.
    const uint32 r1 = (agree & 0x15555555u) + ((agree >> 1) & 0x55555555u);
    const uint32 r2 = (r1 & 0x33333333u) + ((r1 >> 2) & 0x33333333u);
    // A byte lane gains at most 8 per pair, so 31 pairs reach 248; a 32nd could bring 256 and
    // carry into the next lane.
    lanes += (r2 & 0x07070707u) + ((r2 >> 4) & 0x07070707u);
  }
  // Adds neighbouring lanes into 16-bit halves and then the halves; the total is at most 31 * 29 =
  // 899.
  const uint32 x = (lanes & 0x00FF00FFu) + ((lanes >> 8) & 0x00FF00FFu);
  const uint32 count = (x + (x >> 16)) & 0xFFFF;
  return float(count) * activityFactorE;
}

void vbf_L01Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_IntArr& maskArrA) {
  const char* const signature = "void vbf_L01Dns2x4Ftr::create( .... )";
  // The height is checked before the width, an order the test relies on when both are wrong.
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signature);
  if (patchWidthA > 32) {
    throw ert_Error("%s:\npatchWidthA must not exceed 32", signature);
  }
  const int32 pairs = patchWidthA > 1 ? patchWidthA - 1 : 0;
  // The mask count goes before the tolerance count here, unlike in the parameter list.
  vbf_checkEntries(signature, 29 * pairs, ptnArrA.size(), maskArrA.size(),
                   thrArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(13 * pairs, false);
  for (int32 k = 0; k < 13 * pairs; ++k) dataArrE[k] = 0;
  for (int32 i = 0; i < pairs; ++i) {
    for (int32 y = 0; y < 29; ++y) {
      for (int32 k = 0; k < 8; ++k) {
        // Pixel k of all 29 cells of a pair shares word k, with the top row as the bit, so one
        // word operation treats all the cells at once.
        if ((ptnArrA[29 * i + y] >> k) & 1) vbf_setBit(dataArrE, 13 * i + k, y);
      }
    }
  }
  for (int32 i = 0; i < pairs; ++i) {
    for (int32 y = 0; y < 29; ++y) {
      const int32 t = thrArrA[29 * i + y];
      if (t > 7) throw ert_Error("%s:\nthreshold >= 8 found", signature);
      // The nibble stores 7 - t because d differing pixels plus 7 - t reach 8 exactly when d > t,
      // and at most 8 + 7 = 15 still fits. Row 13 with tolerance 2 puts 5 into nibble 3 of word 10
      // of its pair.
      int32& bias = dataArrE[13 * i + 9 + y % 4];
      bias = int32(uint32(bias) | (uint32(7 - t) << (4 * (y / 4))));
    }
  }
  for (int32 i = 0; i < pairs; ++i) {
    for (int32 y = 0; y < 29; ++y) {
      if (maskArrA[29 * i + y] != 0) vbf_setBit(dataArrE, 13 * i + 8, y);
    }
  }
  activityFactorE = vbf_fractionFactor(selected(maskArrA, maskArrA.size()));
}

// Each group of eight columns has 13 words, the mask first and the tile words from q + 1 on.
// Columns beyond the last full group are not read.
float vbf_L01Tld2x4Ftr::activity(const uint32* patchA) const {
  const uint32* q = vbf_words(dataArrE);
  uint32 count = 0;
  for (int32 v = 0; v < patchWidthE / 8; ++v, q += 13) {
    count += vbf_popCount(q[0] & ~vbf_tileFailures(patchA + 8 * v, q + 1));
  }
  return float(count) * activityFactorE;
}

void vbf_L01Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_IntArr& maskArrA) {
  const char* const signature =
      "void vbf_L01Tld2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA )";
  // The sign needs its own test, since -8 % 8 is 0 as well.
  if (patchWidthA % 8 != 0 || patchWidthA < 0) {
    throw ert_Error("%s:\npatchWidthA must be a multiple of 8", signature);
  }
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signature);
  const int32 groups = patchWidthA / 8;
  vbf_checkEntries(signature, 32 * groups, ptnArrA.size(), maskArrA.size(),
                   thrArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(13 * groups, false);
  for (int32 k = 0; k < 13 * groups; ++k) dataArrE[k] = 0;
  // 13 is the step from group to group and 1 the first tile word, behind the mask; both must match
  // the way activity walks the data.
  vbf_packTiled2x4Cells(dataArrE, ptnArrA, thrArrA, groups, 13, 1, signature);
  for (int32 v = 0; v < groups; ++v) {
    for (int32 c = 0; c < 4; ++c) {
      for (int32 j = 0; j < 8; ++j) {
        // Entries run down a tile column, bits run across a tile row: c = 2, j = 3 is entry 19 of
        // the group but bit 14.
        if (maskArrA[32 * v + 8 * c + j] != 0) vbf_setBit(dataArrE, 13 * v, 4 * j + c);
      }
    }
  }
  activityFactorE = vbf_fractionFactor(selected(maskArrA, maskArrA.size()));
}
