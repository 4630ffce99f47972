// The three L06 dense kinds: 3 x 3 and 4 x 4 windows, one layer or several.
#include "Kernel/common/src/bit_image_detectors/L06Features.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/DenseWindows.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

const char* const vbf_L06Dns3x3Ftr::kLabels[3] = {
    "patch width =  ", "patch height = ", "data arr =        "};
const char* const vbf_L06Dns4x4Ftr::kLabels[3] = {
    "patch width =  ", "patch height = ", "data arr =        "};
const char* const vbf_L06DnsNx4x4Ftr::kLabels[3] = {
    "patch width =  ", "patch height = ", "data arr =        "};
// create puts this text in front of its error messages; the tests compare the 3 x 3 one word for
// word.
const char* const vbf_L06Dns3x3Ftr::kCreateSignature =
    "void vbf_L06Dns3x3Ftr::create( int32 patchWidthA, int32 patchHeightA, "
    "const ebs_ShortArr& ptnArrA, const ebs_ShortArr& thrArrA, const "
    "ebs_FloatArr& ffcArrA, float* sumOffsA )";
const char* const vbf_L06Dns4x4Ftr::kCreateSignature =
    "void vbf_L06Dns4x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
    "const ebs_ShortArr& ptnArrA, const ebs_ShortArr& thrArrA, const "
    "ebs_FloatArr& ffcArrA, float* sumOffsA )";
const char* const vbf_L06DnsNx4x4Ftr::kCreateSignature =
    "void vbf_L06DnsNx4x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
    "const ebs_ShortArr& ptnArrA, const ebs_ShortArr& thrArrA, const "
    "ebs_FloatArr& ffcArrA, float* sumOffsA )";

// Scores a block at a time with the row offsets of its column in parallel: bit p of a match or
// plane word belongs to the window starting at row p. patchA needs patchWidthE words, one per
// column with row r in bit r. Levels are summed as integers and scaled once at the end, so no
// rounding builds up between windows.
template <class Self, uint32 IdA, int32 WindowA>
float vbf_L06Feature<Self, IdA, WindowA>::activity(const uint32* patchA) const {
  const int32 units = unitCount();
  const int64 blocks = self().blocks();
  // Windows that would leave the patch do not count: the height of 32 set by create gives 29
  // offsets for 4 x 4, a height of 16 would give 13.
  const int32 positions =
      std::min(kPositions, std::max(0, this->patchHeightE - WindowA + 1));
  const uint32 exists = vbf_lowBits(positions);
  const uint32* block = vbf_words(this->dataArrE);
  uint32 total = 0;
  for (int64 b = 0; b < blocks; ++b, block += kBlockWords) {
    // The columns start again with each layer: with 7 units, block 9 is column 2 of the second
    // layer. Without units there are no blocks, so this never divides by zero.
    const int32 i = static_cast<int32>(b % units);
    const uint32 match =
        ~vbf_denseMisses<WindowA>(patchA + i, block, block + kPatternWords,
                                  positions) &
        exists;
    const uint32* planes = block + kPatternWords + 4;
    total += 32 * vbf_popCount(match & planes[0]) +
             16 * vbf_popCount(match & planes[1]) +
             8 * vbf_popCount(match & planes[2]) +
             4 * vbf_popCount(match & planes[3]) +
             2 * vbf_popCount(match & planes[4]) +
             vbf_popCount(match & planes[5]);
  }
  return static_cast<float>(total) * this->activityFactorE;
}

template <class Self, uint32 IdA, int32 WindowA>
float vbf_L06Feature<Self, IdA, WindowA>::create(
    int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
    const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA,
    float* sumOffsA) {
  const char* const signature = Self::kCreateSignature;
  if (patchHeightA != 32) {
    throw ert_Error("%s:\n patchHeightA must be 32", signature);
  }
  // Everything is checked on a trial copy before this feature changes.
  Self trial;
  trial.patchWidthE = patchWidthA;
  trial.patchHeightE = 32;
  const int32 entries = ptnArrA.size();
  if (patchWidthA < 0 || patchWidthA > 4096 || thrArrA.size() != entries ||
      ffcArrA.size() != entries || !trial.entriesFit(entries)) {
    throw ert_Error(
        "%s:\n%i patterns, %i thresholds and %i weights do not fill the "
        "windows of a %i-column patch",
        signature, entries, thrArrA.size(), ffcArrA.size(), patchWidthA);
  }
  for (int32 k = 0; k < thrArrA.size(); ++k) {
    if (thrArrA[k] > 15 || thrArrA[k] < 0) {
      throw ert_Error("%s:\n threshold > 15 found", signature);
    }
  }
  trial.takeEntries(entries);
  const int64 blocks = trial.blocks();
  ebs_IntArr& data = trial.dataArrE;
  // A block has fewer words than entries (19 for 30, 26 for 29), so the size fits an int32
  // whenever the entry count does.
  data.size(static_cast<int32>(kBlockWords * blocks), false);
  for (int32 k = 0; k < data.size(); ++k) data[k] = 0;

  ebs_FloatArr w(ffcArrA);
  const float norm = vbf_normalize(w);
  const float result = norm > 0 ? 2.0f / norm : 2.0f;
  float largest = 0;
  for (int32 k = 0; k < w.size(); ++k) largest = std::max(largest, w[k]);
  const float factor = largest / 63.0f;
  trial.activityFactorE = factor > 0 ? factor : 0.0f;
  uint32 sum = 0;
  for (int64 u = 0; u < blocks; ++u) {
    const int32 base = static_cast<int32>(kBlockWords * u);
    for (int32 r = 0; r < 4; ++r) {
      uint32 word = 0;
      // Word r serves offsets r, r + 4, r + 8 and so on, a nibble each. The bound keeps the last
      // group out of the next block's thresholds: 3 x 3 windows have no offset 30 or 31.
      for (int32 g = 0; g < 8 && 4 * g + r < kPositions; ++g) {
        word |= uint32(thrArrA[int32(kPositions * u) + 4 * g + r]) << (4 * g);
      }
      // The complement stores 15 - t in a nibble, so adding d differing pixels reaches 16 exactly
      // when d > t: t = 3 stores 12, and 12 + 3 stays at 15 while 12 + 4 gives 16.
      data[base + kPatternWords + r] = int32(~word);
    }
    for (int32 p = 0; p < kPositions; ++p) {
      const int32 k = static_cast<int32>(kPositions * u + p);
      const uint32 pattern = static_cast<uint16>(ptnArrA[k]);
      // Pixel m of the window at offset p becomes bit p of word m, so one word holds the same
      // pixel for the whole column of windows.
      for (int32 m = 0; m < kPatternWords; ++m) {
        if ((pattern >> m) & 1) vbf_setBit(data, base + m, p);
      }
      // Weights 1 and 3 normalise to 0.25 and 0.75; the factor is then 0.75 / 63 and the levels
      // are 21 and 63.
      const int32 level =
          factor > 0 ? static_cast<int32>(std::nearbyint(w[k] / factor)) : 0;
      // The top bit goes first, to the plane that activity counts as 32: level 21 is 010101 and
      // sets planes 1, 3 and 5.
      for (int32 bit = 0; bit < 6; ++bit) {
        if ((level >> (5 - bit)) & 1) {
          vbf_setBit(data, base + kPatternWords + 4 + bit, p);
        }
      }
      sum += uint32(level) & 0xFF;
    }
  }
  // Assigned as Self so that the operator= of the layered kind runs and layersE is copied along
  // with the data.
  static_cast<Self&>(*this) = trial;
  if (sumOffsA != nullptr) {
    *sumOffsA = static_cast<float>(sum) * trial.activityFactorE * -0.5f;
  }
  return result;
}

// The bodies of activity and create stand in this source file, so a further kind needs its own
// instantiation here to link.
template class vbf_L06Feature<vbf_L06Dns3x3Ftr, vbf_L06_DNS3X3_FTR_ID, 3>;
template class vbf_L06Feature<vbf_L06Dns4x4Ftr, vbf_L06_DNS4X4_FTR_ID, 4>;
template class vbf_L06Feature<vbf_L06DnsNx4x4Ftr, vbf_L06_DNS_NX4X4_FTR_ID, 4>;

void vbf_L06DnsNx4x4Ftr::writeHead(esm_OutStream& outA) const {
  esm_writeAligned(outA, kLabels[0], patchWidthE);
  esm_writeAligned(outA, kLabels[1], patchHeightE);
  esm_writeAligned(outA, "layers =          ", layersE);
}

// Must read the fields in the order writeHead writes them; the layer count then decides how many
// blocks the data has to hold.
void vbf_L06DnsNx4x4Ftr::readHead(esm_InStream& inA) {
  esm_readField(inA, "patch width", patchWidthE);
  esm_readField(inA, "patch height", patchHeightE);
  esm_readField(inA, "layers", layersE);
}
