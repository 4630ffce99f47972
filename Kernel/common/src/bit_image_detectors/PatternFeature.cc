/*
 * Validates training data for the bit-pattern features and packs it into scoring words. The checks
 * belong before the packing, whose loops index their inputs without a length test of their own.
 * Errors carry the signature passed in by the caller.
 */
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

void vbf_checkTemplateSizes(const char* signatureA, int32 widthA,
                            int32 heightA) {
  if (heightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", signatureA);
  // The sign needs its own test because -4 % 4 is 0; width 0 passes.
  if (widthA % 4 != 0 || widthA < 0) {
    throw ert_Error("%s:\npatchWidthA must multiple of 4", signatureA);
  }
}

void vbf_checkEntries(const char* signatureA, int32 cellsA, int32 patternsA,
                      int32 masksA, int32 thresholdsA) {
  // Longer arrays pass. The default thresholdsA is never below cellsA; the message then prints the
  // pattern count in its place.
  if (patternsA < cellsA || masksA < cellsA || thresholdsA < cellsA) {
    throw ert_Error("%s:\n%i patterns, %i mask entries and %i tolerances "
                    "for %i cells",
                    signatureA, patternsA, masksA,
                    thresholdsA == 0x7fffffff ? patternsA : thresholdsA, cellsA);
  }
}

std::vector<int32> vbf_levels(const ebs_FloatArr& weightsA, bool subtractMinA,
                              float* normFactorA, float* minA,
                              float* activityFactorA) {
  ebs_FloatArr w(weightsA);
  const float norm = vbf_normalize(w);
  if (normFactorA != nullptr) *normFactorA = norm;
  const int32 n = w.size();
  float smallest = 0;
  if (subtractMinA && n > 0) {
    smallest = w[0];
    for (int32 i = 1; i < n; ++i) smallest = w[i] < smallest ? w[i] : smallest;
    for (int32 i = 0; i < n; ++i) w[i] -= smallest;
  }
  if (minA != nullptr) *minA = smallest;
  float largest = 0;
  for (int32 i = 0; i < n; ++i) {
    if (i == 0 || w[i] > largest) largest = w[i];
  }
  const float factor = largest / 15.0f;
  *activityFactorA = factor > 0 ? factor : 0;
  std::vector<int32> levels(size_t(n), 0);
  // The negated test also catches NaN, so nothing is divided by a zero or undefined factor.
  if (!(factor > 0)) return levels;
  for (int32 i = 0; i < n; ++i) {
    // With subtractMinA, weights 1 and 3 normalise to 0.25 and 0.75, become 0 and 0.5, and with
    // the factor 0.5 / 15 give levels 0 and 15.
    levels[i] = int32(std::nearbyint(w[i] / factor));
  }
  return levels;
}

void vbf_packTiled2x4Cells(ebs_IntArr& wordsA, const ebs_ByteArr& ptnArrA,
                           const ebs_ByteArr& thrArrA, int32 groupsA,
                           int32 strideA, int32 firstA,
                           const char* signatureA) {
  for (int32 v = 0; v < groupsA; ++v) {
    for (int32 c = 0; c < 4; ++c) {
      const int32 word = strideA * v + firstA + 3 * c;
      for (int32 j = 0; j < 8; ++j) {
        const uint8 e = ptnArrA[32 * v + 8 * c + j];
        for (int32 r = 0; r < 4; ++r) {
          if ((e >> r) & 1) vbf_setBit(wordsA, word, 4 * j + r);
          if ((e >> (4 + r)) & 1) vbf_setBit(wordsA, word + 1, 4 * j + r);
        }
      }
    }
  }
  for (int32 i = 0; i < thrArrA.size(); ++i) {
    // A threshold of 8 would make 7 - 8 wrap below and overwrite the higher nibbles.
    if (thrArrA[i] > 7) throw ert_Error("%s:\nthreshold >= 8 found", signatureA);
  }
  for (int32 v = 0; v < groupsA; ++v) {
    for (int32 c = 0; c < 4; ++c) {
      uint32 bias = 0;
      for (int32 j = 0; j < 8; ++j) {
        // Adding a tile's mismatches to 7 - t sets the nibble's top bit exactly when they exceed
        // t: for t = 2, 5 + 3 = 8. The sum is at most 8 + 7 = 15, so no carry reaches the next
        // nibble.
        bias |= uint32(7 - thrArrA[32 * v + 8 * c + j]) << (4 * j);
      }
      wordsA[strideA * v + firstA + 3 * c + 2] = int32(bias);
    }
  }
}
