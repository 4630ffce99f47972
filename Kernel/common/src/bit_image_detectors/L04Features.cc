// The four L04 pattern kinds: dense 2x2, 2x4 and 3x3 windows and 2x4 tiles.
#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns3x3Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Tld2x4Ftr.h"

// These labels appear unchanged in the text form, so their wording and the blanks after the equals
// sign are part of the stored format and differ between kinds.
const char* const vbf_L04Dns2x2Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr = "};
const char* const vbf_L04Dns2x4Ftr::kLabels[3] = {
    "patch width =  ", "patch height = ", "data arr =        "};
const char* const vbf_L04Dns3x3Ftr::kLabels[3] = {
    "patch width =  ", "patch height = ", "data arr =        "};
const char* const vbf_L04Tld2x4Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};

namespace {

// Refuses training arrays shorter than the cells they describe, before the
// feature changes.
void checkTraining(const char* signatureA, int32 cellsA, int32 patternsA,
                   int32 thresholdsA, int32 weightsA) {
  // Longer arrays pass; only a shortage or a negative cell count throws. A kind without thresholds
  // passes its pattern count twice.
  if (cellsA < 0 || patternsA < cellsA || thresholdsA < cellsA ||
      weightsA < cellsA) {
    throw ert_Error(
        "%s:\n%i patterns, %i thresholds and %i weights for %i cells",
        signatureA, patternsA, thresholdsA, weightsA, cellsA);
  }
}


// Bits 3, 2, 1, 0 of the level into the four planes from planeA on.
void setLevel(ebs_IntArr& wordsA, int32 planeA, int32 bitA, int32 levelA) {
  // Plane k takes bit 3 - k, so level 5 (0101) sets planes 1 and 3. Bits are only ever set here,
  // which is why the planes must be zero beforehand.
  for (int32 k = 0; k < 4; ++k) {
    if ((levelA >> (3 - k)) & 1) vbf_setBit(wordsA, planeA + k, bitA);
  }
}

void zeroWords(ebs_IntArr& wordsA, int32 countA) {
  wordsA.size(countA, false);
  for (int32 i = 0; i < countA; ++i) wordsA[i] = 0;
}



}  // namespace

// ---- Dense 2 x 2

vbf_L04Dns2x2Ftr& vbf_L04Dns2x2Ftr::operator=(const vbf_L04Dns2x2Ftr& featureA) {
  if (this == &featureA) return *this;
  assignFrame(featureA);
  wShiftE = featureA.wShiftE;
  return *this;
}

void vbf_L04Dns2x2Ftr::writeExtra(esm_OutStream& outA) const {
  esm_writeAligned(outA, "w shift =  ", wShiftE);
}

void vbf_L04Dns2x2Ftr::readExtra(esm_InStream& inA) {
  esm_readField(inA, "w shift", wShiftE);
}

float vbf_L04Dns2x2Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  // The lowest row starts no window, and in a patch of fewer than 32 rows the words may carry bits
  // past the last row; the mask drops both.
  const uint32 positions = vbf_lowBits(patchHeightE - 1);
  uint32 total = 0, matches = 0;
  for (int32 i = 0; i < units(); ++i, w += 8) {
    const uint32 a = patchA[i], b = patchA[i + 1];
    // A window matches when all four XOR words have a 1 at bit p. The stored pattern is
    // complemented, so an equal pixel gives 1: pixel 1 against pattern bit 1 (stored as 0) yields
    // 1. The shift by one brings row p + 1 to bit p.
    const uint32 m = (a ^ w[0]) & ((a >> 1) ^ w[1]) & (b ^ w[2]) &
                     ((b >> 1) ^ w[3]) & positions;
    total += vbf_levelSum(m, w + 4);
    matches += vbf_popCount(m);
  }
  return float(matches) * wShiftE + float(total) * activityFactorE;
}

void vbf_L04Dns2x2Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ByteArr& ptnArrA,
                              const ebs_FloatArr& ffcArrA) {
  const char* const signature =
      "void vbf_L04Dns2x2Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_FloatArr& ffcArrA )";
  if (patchWidthA < 1 || patchHeightA < 1 || patchHeightA > 32) {
    throw ert_Error("%s:\npatch %i x %i does not fit a bit patch", signature,
                    patchWidthA, patchHeightA);
  }
  const int32 n = patchHeightA - 1;
  checkTraining(signature, (patchWidthA - 1) * n, ptnArrA.size(), ptnArrA.size(),
                ffcArrA.size());
  // units() reads patchWidthE, so the new width has to be in place before the words are sized and
  // filled.
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  zeroWords(dataArrE, 8 * units());
  for (int32 i = 0; i < units(); ++i) {
    for (int32 p = 0; p < n; ++p) {
      const uint8 b = ptnArrA[n * i + p];
      for (int32 k = 0; k < 4; ++k) {
        // Stored complemented: pattern 0110 sets bit p in words 0 and 3.
        if (((b >> k) & 1) == 0) vbf_setBit(dataArrE, 8 * i + k, p);
      }
    }
  }
  // The smallest normalised weight goes to wShiftE and the levels hold what exceeds it. Equal
  // weights therefore leave levels and factor at 0, and the shift carries the whole score.
  const std::vector<int32> levels =
      vbf_levels(ffcArrA, true, nullptr, &wShiftE, &activityFactorE);
  for (int32 i = 0; i < units(); ++i) {
    for (int32 p = 0; p < n; ++p) setLevel(dataArrE, 8 * i + 4, p, levels[n * i + p]);
  }
}

// ---- Dense 2 x 4

float vbf_L04Dns2x4Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  const uint32 positions = vbf_lowBits(patchHeightE - 3);
  uint32 total = 0;
  for (int32 i = 0; i < units(); ++i, w += 16) {
    const uint32 fails =
        vbf_cellFailures2x4(patchA[i], patchA[i + 1], w, w + 8, 0xFFFFFFFFu);
    total += vbf_levelSum(~fails & positions, w + 12);
  }
  return float(total) * activityFactorE;
}

float vbf_L04Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                               const ebs_ByteArr& ptnArrA,
                               const ebs_ByteArr& thrArrA,
                               const ebs_FloatArr& ffcArrA, float* sumOffsA) {
  const char* const signature =
      "void vbf_L04Dns2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )";
  // The unit layout has a fixed 32 - 4 + 1 = 29 positions, so no other height fits.
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signature);
  // Computed from the argument, as units() would still use the old width here; the fields stay
  // untouched until the lengths are checked.
  const int32 unitCount = patchWidthA > 1 ? patchWidthA - 1 : 0;
  checkTraining(signature, 29 * unitCount, ptnArrA.size(), thrArrA.size(),
                ffcArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  zeroWords(dataArrE, 16 * unitCount);
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 p = 0; p < 29; ++p) {
      for (int32 k = 0; k < 8; ++k) {
        if ((ptnArrA[29 * i + p] >> k) & 1) vbf_setBit(dataArrE, 16 * i + k, p);
      }
    }
  }
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 p = 0; p < 29; ++p) {
      const int32 t = thrArrA[29 * i + p];
      // At t = 8 the difference 7 - t is -1, which as uint32 would also fill the higher nibbles
      // and spoil other positions.
      if (t > 7) throw ert_Error("%s:\nthreshold >= 8 found", signature);
      int32& bias = dataArrE[16 * i + 8 + p % 4];
      // With this bias, d mismatches reach 8, bit 3 of the nibble, exactly when d > t, and the
      // maximum 8 + 7 = 15 still fits. Position 5 with t = 2 puts 5 into nibble 1 of word 9.
      bias = int32(uint32(bias) | (uint32(7 - t) << (4 * (p / 4))));
    }
  }
  for (int32 i = 0; i < ffcArrA.size(); ++i) {
    if (ffcArrA[i] < 0) throw ert_Error("%s:\nWeights must be all positive", signature);
  }
  float norm = 0;
  const std::vector<int32> levels =
      vbf_levels(ffcArrA, false, &norm, nullptr, &activityFactorE);
  uint32 sum = 0;
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 p = 0; p < 29; ++p) {
      const int32 q = levels[29 * i + p];
      setLevel(dataArrE, 16 * i + 12, p, q);
      sum += uint32(q) & 0xFF;
    }
  }
  // Built from the quantised levels, not the weights, so it is minus half of what activity gives
  // when every window matches. Weights 1 and 3 become levels 5 and 15 at a factor of 0.05: 20 *
  // 0.05 * -0.5 = -0.5.
  if (sumOffsA != nullptr) *sumOffsA = float(sum) * activityFactorE * -0.5f;
  // norm is the reciprocal of the weight sum: 1 + 3 gives 0.25 and a result of 8. With all weights
  // zero it is 0, and 2 comes back instead of a division by zero.
  return norm > 0 ? 2.0f / norm : 2.0f;
}

// ---- Dense 3 x 3

float vbf_L04Dns3x3Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  const uint32 positions = vbf_lowBits(patchHeightE - 2);
  uint32 total = 0;
  for (int32 i = 0; i < units(); ++i, w += 17) {
    // 9 + 15 needs more than a nibble: lane L counts positions 8b + L in
    // byte b, on top of the bias 15 - t; bit 4 of a byte is set when d > t.
    uint32 lanes[8];
    for (int32 j = 0; j < 4; ++j) {
      // The low nibble of byte b in bias word j belongs to position 8b + j, the high nibble to 8b
      // + j + 4. Position 13 sits in word 1, nibble 3, and so lands in lane 5, byte 1.
      lanes[j] = w[9 + j] & 0x0F0F0F0Fu;
      lanes[j + 4] = (w[9 + j] >> 4) & 0x0F0F0F0Fu;
    }
    for (int32 k = 0; k < 9; ++k) {
      // Window bit k is column k / 3, row k % 3. The shift moves row p + k % 3 to bit p, so one
      // word compares this pixel for all positions at once.
      const uint32 diff = (patchA[i + k / 3] >> (k % 3)) ^ w[k];
      // Picks the bits 8b + j, one per byte; a byte reaches at most 15 + 9 = 24, so no carry runs
      // into its neighbour.
      for (int32 j = 0; j < 8; ++j) lanes[j] += (diff >> j) & 0x01010101u;
    }
    uint32 m = 0;
    // Sums from 16 to 24 all have bit 4 set, so its complement marks the matches; the shift by j
    // returns byte b's result to bit 8b + j.
    for (int32 j = 0; j < 8; ++j) m |= ((~lanes[j] >> 4) & 0x01010101u) << j;
    total += vbf_levelSum(m & positions, w + 13);
  }
  return float(total) * activityFactorE;
}

void vbf_L04Dns3x3Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ShortArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_FloatArr& ffcArrA) {
  const char* const signature = "void vbf_L04Dns3x3Ftr::create( .... )";
  if (patchHeightA != 32) throw ert_Error("%s:\n patchHeightA must be 32", signature);
  const int32 unitCount = patchWidthA > 2 ? patchWidthA - 2 : 0;
  checkTraining(signature, 30 * unitCount, ptnArrA.size(), thrArrA.size(),
                ffcArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  zeroWords(dataArrE, 17 * unitCount);
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 p = 0; p < 30; ++p) {
      for (int32 k = 0; k < 9; ++k) {
        if ((ptnArrA[30 * i + p] >> k) & 1) vbf_setBit(dataArrE, 17 * i + k, p);
      }
    }
  }
  // A threshold above 15 would spill into the next position's nibble.
  for (int32 i = 0; i < 30 * unitCount; ++i) {
    if (thrArrA[i] > 15) throw ert_Error("%s:\n threshold > 15 found", signature);
  }
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 r = 0; r < 4; ++r) {
      uint32 thresholds = 0;
      for (int32 g = 0; 4 * g + r < 30; ++g) {
        thresholds |= uint32(thrArrA[30 * i + 4 * g + r]) << (4 * g);
      }
      // On four bits the complement of t is 15 - t, so one operation turns all thresholds into
      // biases: t = 2 becomes 13. The nibbles of positions 30 and 31, which the loop never fills,
      // become 15.
      dataArrE[17 * i + 9 + r] = int32(~thresholds);
    }
  }
  const std::vector<int32> levels =
      vbf_levels(ffcArrA, false, nullptr, nullptr, &activityFactorE);
  for (int32 i = 0; i < unitCount; ++i) {
    for (int32 p = 0; p < 30; ++p) setLevel(dataArrE, 17 * i + 13, p, levels[30 * i + p]);
  }
}

// ---- Tiled 2 x 4

float vbf_L04Tld2x4Ftr::activity(const uint32* patchA) const {
  const uint32* w = vbf_words(dataArrE);
  uint32 total = 0;
  for (int32 v = 0; v < patchWidthE / 8; ++v, w += 16) {
    // Four tile columns of eight tiles fill all 32 bits, so no position mask is applied. Groups
    // lie 16 words apart, with their planes from word 12.
    total += vbf_levelSum(~vbf_tileFailures(patchA + 8 * v, w), w + 12);
  }
  return float(total) * activityFactorE;
}

float vbf_L04Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                               const ebs_ByteArr& ptnArrA,
                               const ebs_ByteArr& thrArrA,
                               const ebs_FloatArr& ffcArrA, float* sumOffsA) {
  const char* const signature =
      "void vbf_L04Tld2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )";
  if (patchWidthA % 8 != 0 || patchWidthA < 0) {
    throw ert_Error("%s:\npatchWidthA must be a multiple of 8", signature);
  }
  if (patchHeightA < 0 || patchHeightA > 32) {
    throw ert_Error("%s:\npatchHeightA must not exceed 32", signature);
  }
  const int32 groups = patchWidthA / 8;
  checkTraining(signature, 32 * groups, ptnArrA.size(), thrArrA.size(),
                ffcArrA.size());
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  zeroWords(dataArrE, 16 * groups);
  vbf_packTiled2x4Cells(dataArrE, ptnArrA, thrArrA, groups, 16, 0, signature);
  // The weights in bit order: tile (s, g) at 32v + 4g + s.
  ebs_FloatArr ordered;
  ordered.size(ffcArrA.size(), false);
  // Weights beyond the last cell stay 0 in this copy and so do not enter the normalisation.
  for (int32 i = 0; i < ordered.size(); ++i) ordered[i] = 0;
  for (int32 v = 0; v < groups; ++v) {
    for (int32 s = 0; s < 4; ++s) {
      for (int32 g = 0; g < 8; ++g) {
        // Training lists the eight tiles of one tile column together, while the bits run across
        // the four tile columns first: s = 1, g = 2 moves from index 10 to bit 9.
        ordered[32 * v + 4 * g + s] = ffcArrA[32 * v + 8 * s + g];
      }
    }
  }
  float norm = 0;
  const std::vector<int32> levels =
      vbf_levels(ordered, false, &norm, nullptr, &activityFactorE);
  uint32 sum = 0;
  for (int32 v = 0; v < groups; ++v) {
    for (int32 b = 0; b < patchHeightA; ++b) {
      const int32 q = levels[32 * v + b];
      setLevel(dataArrE, 16 * v + 12, b, q);
      sum += uint32(q) & 0xFF;
    }
  }
  if (sumOffsA != nullptr) *sumOffsA = float(sum) * activityFactorE * -0.5f;
  return norm > 0 ? 2.0f / norm : 2.0f;
}
