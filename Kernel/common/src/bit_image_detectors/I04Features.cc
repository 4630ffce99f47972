// The three I04 pattern kinds: signed weights of dense 2 x 2 and 2 x 4
// cells and of 2 x 4 tiles, through tables of 16 entries per four cells.
#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/I04Tld2x4Ftr.h"

const char* const vbf_I04Dns2x2Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "ptn arr =         "};
const char* const vbf_I04Dns2x4Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};
// "data arr" is the field of the interleaved layout; readBody takes older data from "ptn arr" and
// "thr arr".
const char* const vbf_I04Tld2x4Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};

// Cell indices must be -1 or lie within weightsA, as they are not checked; a trailing group of
// fewer than four is ignored. With normalised weights 0.1, 0.2, 0.3, 0.4, entry 5 (bits 0 and 2
// set) is 0.1 - 0.2 + 0.3 - 0.4 = -0.2 and entry 15 is 1. The factor is then 1 / 32767, and entry
// 5 is stored as -6553.
float vbf_buildI04Tables(const ebs_FloatArr& weightsA,
                         const std::vector<int32>& cellsA,
                         ebs_ShortArr& tableA) {
  ebs_FloatArr w(weightsA);
  vbf_normalize(w);
  const size_t tables = cellsA.size() / 4;
  std::vector<float> entries(tables * 16, 0.0f);
  float largest = 0;
  for (size_t t = 0; t < tables; ++t) {
    for (int32 n = 0; n < 16; ++n) {
      float sum = 0;
      for (int32 b = 0; b < 4; ++b) {
        const int32 cell = cellsA[4 * t + b];
        // A missing cell adds nothing for either value of its bit, so scoring need not mask that
        // bit.
        const float weight = cell < 0 ? 0.0f : w[cell];
        sum = sum + ((n >> b) & 1 ? weight : -weight);
      }
      entries[16 * t + n] = sum;
      largest = std::fmax(largest, std::fabs(sum));
    }
  }
  // Scales the largest magnitude to 32767, which uses the full int16 range without overflow.
  const float factor = largest / 32767.0f;
  tableA.size(int32(entries.size()), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    // With all weights 0 the division would be 0 / 0, so the entries are set to 0 directly.
    tableA[int32(i)] =
        factor > 0 ? int16(std::nearbyint(entries[i] / factor)) : int16(0);
  }
  return factor;
}

// ---- Dense 2 x 2

float vbf_I04Dns2x2Ftr::activity(const uint32* patchA) const {
  // The stored words are complemented, so a XOR gives 1 where pixel and pattern are equal. The AND
  // of the four leaves bit y set only if the whole cell with top row y matches. Shifting a column
  // right by one brings pixel y + 1 to bit y.
  const uint32* q = vbf_words(dataArrE);
  const int16* table = tableE.arrPtrE;
  // A cell needs the row below its top row, so the last patch row cannot start one and its bit is
  // cleared.
  const uint32 rows = vbf_lowBits(patchHeightE - 1);
  const int32 groups = patchHeightE / 4;
  int32 score = 0;
  for (int32 i = 0; i < pairs(); ++i, q += 4) {
    const uint32 a = patchA[i], b = patchA[i + 1];
    const uint32 agree = rows & (a ^ q[0]) & ((a >> 1) ^ q[1]) & (b ^ q[2]) &
                         ((b >> 1) ^ q[3]);
    // The tables are read strictly in sequence, pair by pair and group by group, so create has to
    // list its cells in this same order.
    for (int32 g = 0; g < groups; ++g, table += 16) {
      score += table[(agree >> (4 * g)) & 15];
    }
  }
  return float(score) * activityFactorE;
}

float vbf_I04Dns2x2Ftr::create(int32 patchWidthA, int32 patchHeightA,
                               const ebs_ByteArr& ptnArrA,
                               const ebs_FloatArr& ffcArrA) {
  const char* const signature =
      "float vbf_I04Dns2x2Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_FloatArr& ffcArrA )";
  // Below 4 rows there would be no group, and perPair would be -1.
  if (patchWidthA < 1 || patchHeightA < 4 || patchHeightA > 32) {
    throw ert_Error("%s:\npatch %i x %i does not fit a bit patch", signature,
                    patchWidthA, patchHeightA);
  }
  const int32 pairCount = patchWidthA - 1;
  const int32 groups = patchHeightA / 4;
  // The last group has only three weighted cells. Height 32 gives 31 weights for 31 patterns a
  // pair; height 6 gives 3 weights for 5 patterns, and top rows 3 and 4 do not affect the score.
  const int32 perPair = 4 * groups - 1;
  // Both checks come before the first member is changed, so a throw leaves the object as it was.
  vbf_checkEntries(signature, pairCount * (patchHeightA - 1), ptnArrA.size(),
                   ptnArrA.size());
  vbf_checkEntries(signature, pairCount * perPair, ffcArrA.size(), ffcArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  dataArrE.size(4 * pairCount, false);
  for (int32 k = 0; k < 4 * pairCount; ++k) dataArrE[k] = 0;
  for (int32 i = 0; i < pairCount; ++i) {
    for (int32 y = 0; y < patchHeightA - 1; ++y) {
      const uint8 e = ptnArrA[i * (patchHeightA - 1) + y];
      for (int32 k = 0; k < 4; ++k) {
        // Bit k of a pattern goes to word k of its pair, at bit y. Pattern 5 at y = 3 sets bit 3
        // of words 0 and 2: upper pixels set, lower ones clear.
        if ((e >> k) & 1) vbf_setBit(dataArrE, 4 * i + k, y);
      }
    }
  }
  // Done after all bits are set, since activity expects complements. This also flips bits without
  // a cell, which the row mask removes when scoring.
  for (int32 k = 0; k < 4 * pairCount; ++k) dataArrE[k] = ~dataArrE[k];
  // Four weights a table, three in the last group of a pair.
  std::vector<int32> cells;
  int32 k = 0;
  for (int32 i = 0; i < pairCount; ++i) {
    for (int32 g = 0; g < groups; ++g) {
      const bool last = g == groups - 1;
      // For width 3 and height 8 the groups are {0, 1, 2, 3}, {4, 5, 6, -1}, and the second pair
      // starts at 7.
      cells.insert(cells.end(), {k, k + 1, k + 2, last ? -1 : k + 3});
      k += last ? 3 : 4;
    }
  }
  buildTables(ffcArrA, cells);
  float sum = 0;
  // The tables hold weights divided by this sum, so activity times the returned value is the score
  // in the caller's units, up to table rounding. Like the normalisation, it covers the whole
  // array, including entries beyond those used.
  for (int32 i = 0; i < ffcArrA.size(); ++i) sum += std::fabs(ffcArrA[i]);
  return sum > 0 ? sum : 1.0f;
}

// ---- Dense 2 x 4

float vbf_I04Dns2x4Ftr::activity(const uint32* patchA) const {
  const uint32* q = vbf_words(dataArrE);
  const int16* table = tableE.arrPtrE;
  // A cell is four rows high, so the last three rows cannot start one: 29 top rows for height 32.
  const uint32 rows = vbf_lowBits(patchHeightE - 3);
  const int32 groups = patchHeightE / 4;
  int32 score = 0;
  for (int32 i = 0; i < pairs(); ++i, q += 12) {
    // The XOR turns failure bits into agreement bits for the 29 top rows. Bits 29 to 31 fall on
    // the missing cells of the last group, whose weight is 0.
    const uint32 agree =
        vbf_cellFailures2x4(patchA[i], patchA[i + 1], q, q + 8, rows) ^
        0x1FFFFFFFu;
    for (int32 g = 0; g < groups; ++g, table += 16) {
      score += table[(agree >> (4 * g)) & 15];
    }
  }
  return float(score) * activityFactorE;
}

void vbf_I04Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_FloatArr& ffcArrA) {
  const char* const signature =
      "void vbf_I04Dns2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )";
  // The strides of 29 entries, the 8 groups and the mask in activity all assume 32 rows.
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signature);
  const int32 pairCount = patchWidthA > 1 ? patchWidthA - 1 : 0;
  vbf_checkEntries(signature, 29 * pairCount, ptnArrA.size(), ffcArrA.size(),
                   thrArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(12 * pairCount, false);
  // Cleared first, because the loops below only add bits.
  for (int32 k = 0; k < 12 * pairCount; ++k) dataArrE[k] = 0;
  for (int32 i = 0; i < pairCount; ++i) {
    for (int32 y = 0; y < 29; ++y) {
      for (int32 k = 0; k < 8; ++k) {
        if ((ptnArrA[29 * i + y] >> k) & 1) vbf_setBit(dataArrE, 12 * i + k, y);
      }
    }
  }
  for (int32 i = 0; i < pairCount; ++i) {
    for (int32 y = 0; y < 29; ++y) {
      const int32 t = thrArrA[29 * i + y];
      // A larger value would make 7 - t negative and spill ones into the neighbouring fields.
      if (t > 7) throw ert_Error("%s:\nthreshold >= 8 found", signature);
      int32& bias = dataArrE[12 * i + 8 + y % 4];
      // Each bias word has eight 4-bit fields, for the top rows y % 4, y % 4 + 4 and so on. A
      // mismatch count plus 7 - t reaches 8 exactly when the count exceeds t, and stays within 15,
      // so it fits its field. For y = 9 and t = 2, the value 5 goes to field 2 of word 9, as
      // 0x500.
      bias = int32(uint32(bias) | (uint32(7 - t) << (4 * (y / 4))));
    }
  }
  // Four weights a table, one in the last group (top row 28).
  std::vector<int32> cells;
  for (int32 i = 0; i < pairCount; ++i) {
    for (int32 g = 0; g < 8; ++g) {
      // The 29 weights of a pair fill seven groups and leave one: for pair 1 the last group is
      // {57, -1, -1, -1}.
      const int32 k = 29 * i + 4 * g;
      if (g < 7) {
        cells.insert(cells.end(), {k, k + 1, k + 2, k + 3});
      } else {
        cells.insert(cells.end(), {k, -1, -1, -1});
      }
    }
  }
  buildTables(ffcArrA, cells);
}

// ---- Tiled 2 x 4

float vbf_I04Tld2x4Ftr::activity(const uint32* patchA) const {
  const uint32* q = vbf_words(dataArrE);
  const int16* table = tableE.arrPtrE;
  int32 score = 0;
  for (int32 v = 0; v < patchWidthE / 8; ++v, q += 12) {
    // A plain complement is enough here: 4 tile columns of 8 tiles use all 32 bits. Bits 4j to 4j
    // + 3 are the four tiles side by side in tile row j, so each table covers one tile row.
    const uint32 agree = ~vbf_tileFailures(patchA + 8 * v, q);
    for (int32 j = 0; j < 8; ++j, table += 16) {
      score += table[(agree >> (4 * j)) & 15];
    }
  }
  return float(score) * activityFactorE;
}

void vbf_I04Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_FloatArr& ffcArrA) {
  const char* const signature =
      "void vbf_I04Tld2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )";
  // Each group of 8 columns has its own 12 data words and 8 tables, so a partial group cannot be
  // stored.
  if (patchWidthA % 8 != 0 || patchWidthA < 0) {
    throw ert_Error("%s:\npatchWidthA must be a multiple of 8", signature);
  }
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signature);
  const int32 groups = patchWidthA / 8;
  vbf_checkEntries(signature, 32 * groups, ptnArrA.size(), ffcArrA.size(),
                   thrArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  dataArrE.size(12 * groups, false);
  for (int32 k = 0; k < 12 * groups; ++k) dataArrE[k] = 0;
  vbf_packTiled2x4Cells(dataArrE, ptnArrA, thrArrA, groups, 12, 0, signature);
  // The weights in bit order (tile (c, j) at 32v + 4j + c), four a table.
  ebs_FloatArr ordered;
  ordered.size(ffcArrA.size(), false);
  // Entries beyond 32 * groups stay 0 and so do not count in the normalisation.
  for (int32 i = 0; i < ordered.size(); ++i) ordered[i] = 0;
  for (int32 v = 0; v < groups; ++v) {
    for (int32 c = 0; c < 4; ++c) {
      for (int32 j = 0; j < 8; ++j) {
        // The input runs down each tile column, the agreement bits across each tile row. For c = 1
        // and j = 2, input 10 moves to 9, matching bit 4 * 2 + 1. Without this the tables would
        // pair weights with the wrong tiles.
        ordered[32 * v + 4 * j + c] = ffcArrA[32 * v + 8 * c + j];
      }
    }
  }
  std::vector<int32> cells;
  // Eight tables for every 8 columns make one table per patch column: width 16 has 16 tables for
  // 64 weights.
  for (int32 t = 0; t < patchWidthA; ++t) {
    cells.insert(cells.end(), {4 * t, 4 * t + 1, 4 * t + 2, 4 * t + 3});
  }
  buildTables(ordered, cells);
}

// Both layouts end with the table, so readExtra comes last on either path; fields have to be read
// in stream order.
void vbf_I04Tld2x4Ftr::readBody(esm_InStream& inA, int32 versionA) {
  if (versionA >= 101) {
    esm_readField(inA, "data arr", dataArrE);
    readExtra(inA);
    return;
  }
  // Version 1.00: the patterns (two words a tile column) and the bias words
  // (one a tile column) in two arrays, interleaved into the data array.
  ebs_IntArr patterns, biases;
  esm_readField(inA, "ptn arr", patterns);
  esm_readField(inA, "thr arr", biases);
  // The loop below reads pattern words up to 2 * biases.size() - 1, so the size is checked first.
  if (patterns.size() < 2 * biases.size()) {
    inA.parseError("esm_InStream& vbf_I04Tld2x4Ftr::read( esm_InStream& inA "
                   "):\n%i pattern words for %i bias words",
                   patterns.size(), biases.size());
  }
  dataArrE.size(3 * biases.size(), false);
  for (int32 k = 0; k < biases.size(); ++k) {
    // Each tile column becomes three words, two of patterns and one of bias: for k = 1, patterns 2
    // and 3 and bias 1 become words 3, 4 and 5. Four tile columns give the 12 words that activity
    // steps over.
    dataArrE[3 * k] = patterns[2 * k];
    dataArrE[3 * k + 1] = patterns[2 * k + 1];
    dataArrE[3 * k + 2] = biases[k];
  }
  readExtra(inA);
}
