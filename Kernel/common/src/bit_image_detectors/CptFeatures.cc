// The compact-cell kinds: 4 x 4 and 6 x 6 cells over a shifted, wrapping
// grid.
#include "Kernel/common/src/bit_image_detectors/CptFeatures.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

const char* const vbf_L04Cpt4x4Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};
const char* const vbf_L04Cpt6x6Ftr::kLabels[3] = {
    "patch width =     ", "patch height =    ", "data arr =        "};
// Quoted at the head of each refusal by create; the tests compare the text literally, so it has to
// follow any change to the parameter list.
const char* const vbf_L04Cpt4x4Ftr::kCreateSignature =
    "void vbf_L04Cpt4x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
    "int32 xOffA, int32 yOffA, const ebs_ByteArr& ptnArrA, const "
    "ebs_FloatArr& wgtArrA )";
const char* const vbf_L04Cpt6x6Ftr::kCreateSignature =
    "void vbf_L04Cpt6x6Ftr::create( int32 patchWidthA, int32 patchHeightA, "
    "int32 xOffA, int32 yOffA, const ebs_ByteArr& ptnArrA, const "
    "ebs_FloatArr& wgtArrA )";

// Field order and int16 width are the stored format and must match readHead.
template <class Self, uint32 IdA>
void vbf_CptFeature<Self, IdA>::writeHead(esm_OutStream& outA) const {
  esm_writeAligned(outA, "patch width =     ", int16(this->patchWidthE));
  esm_writeAligned(outA, "patch height =    ", int16(this->patchHeightE));
  esm_writeAligned(outA, "x off =           ", int16(xOffE));
  esm_writeAligned(outA, "y off =           ", int16(yOffE));
}

// Reads into locals first, so a read that throws part way leaves the members as they were. No
// range is checked here; that rule is in validExtra.
template <class Self, uint32 IdA>
void vbf_CptFeature<Self, IdA>::readHead(esm_InStream& inA) {
  int16 width = 0, height = 0, x = 0, y = 0;
  esm_readField(inA, "patch width", width);
  esm_readField(inA, "patch height", height);
  esm_readField(inA, "x off", x);
  esm_readField(inA, "y off", y);
  this->patchWidthE = width;
  this->patchHeightE = height;
  xOffE = x;
  yOffE = y;
}

// Keeps x off in 0 to width - 1, so that column() yields a valid index; a negative x off could
// give a negative remainder. An empty patch may only have x off 0. The cast reaches maxWidth of
// the concrete kind, which is not virtual.
template <class Self, uint32 IdA>
bool vbf_CptFeature<Self, IdA>::validExtra() const {
  const Self& self = static_cast<const Self&>(*this);
  const int32 width = this->patchWidthE;
  if (width > self.maxWidth()) return false;
  return width == 0 ? xOffE == 0 : xOffE >= 0 && xOffE < width;
}

template <class Self, uint32 IdA>
void vbf_CptFeature<Self, IdA>::create(int32 patchWidthA, int32 patchHeightA,
                                       int32 xOffA, int32 yOffA,
                                       const ebs_ByteArr& ptnArrA,
                                       const ebs_FloatArr& wgtArrA) {
  const char* const signature = Self::kCreateSignature;
  // Everything is built in this separate object, and the target is assigned only at the end, so a
  // refusal leaves the target unchanged.
  Self trial;
  if (patchWidthA > trial.maxWidth()) {
    throw ert_Error("%s:\nPatch width must not exceed %i", signature,
                    trial.maxWidth());
  }
  trial.patchWidthE = patchWidthA;
  trial.patchHeightE = patchHeightA;
  trial.xOffE = xOffA;
  trial.yOffE = yOffA;
  if (patchWidthA < 0 || patchHeightA < 0 || patchHeightA > 32 ||
      !trial.validExtra()) {
    throw ert_Error("%s:\npatch %i x %i with x off %i gives no cell grid",
                    signature, patchWidthA, patchHeightA, xOffA);
  }
  for (int32 n = 0; n < wgtArrA.size(); ++n) {
    if (wgtArrA[n] < 0) {
      throw ert_Error("%s:\nWeights must be all positive", signature);
    }
  }
  // The 6 x 6 grid ignores entries beyond its word; the 4 x 4 grid has no
  // bits for them.
  const int32 entries =
      std::min(ptnArrA.size(), std::is_same<Self, vbf_L04Cpt6x6Ftr>::value
                                   ? 32
                                   : ptnArrA.size());
  // Fewer entries than cells are accepted; the cells left over keep a clear pattern and level 0
  // and add nothing to a score.
  if (wgtArrA.size() != ptnArrA.size() || entries > trial.cells()) {
    throw ert_Error(
        "%s:\n%i pattern entries and %i weights for a grid of %i cells",
        signature, ptnArrA.size(), wgtArrA.size(), trial.cells());
  }
  ebs_FloatArr w(wgtArrA);
  vbf_normalize(w);
  float largest = 0;
  for (int32 n = 0; n < w.size(); ++n) largest = std::max(largest, w[n]);
  // Makes the largest weight level 15. Weights 1, 2 and 5 normalise to 0.125, 0.25 and 0.625, the
  // factor is about 0.0417 and the levels become 3, 6 and 15. Weights past entry 31 of the 6 x 6
  // kind are not stored but still count in the sum and the maximum.
  const float factor = largest / 15.0f;
  trial.activityFactorE = factor;
  ebs_IntArr& data = trial.dataArrE;
  data.size(trial.dataWords(), false);
  // Cleared first because the loop below only sets bits.
  for (int32 k = 0; k < data.size(); ++k) data[k] = 0;
  for (int32 n = 0; n < entries; ++n) {
    // Each 32 entries own five consecutive words: the pattern, then the planes for 8, 4, 2 and 1.
    // Entry 37 is bit 5 of group 1, with its pattern in word 5; a level of 10 (binary 1010) sets
    // that bit in words 6 and 8.
    const int32 group = n / 32, bit = n % 32;
    if (ptnArrA[n] != 0) vbf_setBit(data, 5 * group, bit);
    const int32 level =
        factor > 0 ? static_cast<int32>(std::nearbyint(w[n] / factor)) : 0;
    for (int32 plane = 0; plane < 4; ++plane) {
      if ((level >> (3 - plane)) & 1) vbf_setBit(data, 5 * group + 1 + plane, bit);
    }
  }
  static_cast<Self&>(*this) = trial;
}

// The template members are defined in this source, so both kinds are instantiated here for other
// sources to link against; a new kind needs its own line.
template class vbf_CptFeature<vbf_L04Cpt4x4Ftr, vbf_L04_CPT4X4_FTR_ID>;
template class vbf_CptFeature<vbf_L04Cpt6x6Ftr, vbf_L04_CPT6X6_FTR_ID>;

// ---- 4 x 4 cells

int32 vbf_L04Cpt4x4Ftr::dataWords() const { return 5 * ((patchWidthE + 15) / 16); }
// Rounds up to whole groups of 16 columns, as dataWords does: width 24 gives 64 cells and 10
// words, although activity scores only the first group.
int32 vbf_L04Cpt4x4Ftr::cells() const { return 32 * ((patchWidthE + 15) / 16); }
int32 vbf_L04Cpt4x4Ftr::maxWidth() const { return 4096; }

// Gathers four cell columns into one 32-bit word, scores it against that group's five words and
// moves on. Width 0 skips the loop and gives 0 without reading the patch.
float vbf_L04Cpt4x4Ftr::activity(const uint32* patchA) const {
  const uint32* group = vbf_words(dataArrE);
  const int32 y = shift();
  int32 total = 0;
  uint32 cellWord = 0;
  for (int32 j = 0; j < patchWidthE / 4; ++j) {
    // Per cell row k: the set pixels of the four columns, even rows in the
    // bytes of one word, odd rows in the other (at most 16 each).
    uint32 even = 0, odd = 0;
    for (int32 k = 0; k < 4; ++k) {
      // The shift brings row y off to bit 0 and fills the top with zeros, so rows past 31 count as
      // unset. A cell can reach 16 pixels, which overflows a nibble but fits a byte, hence the two
      // accumulators.
      const uint32 counts = vbf_nibbleCounts(patchA[column(4, j, k)] >> y);
      even += counts & 0x0F0F0F0Fu;
      odd += (counts >> 4) & 0x0F0F0F0Fu;
    }
    for (int32 row = 0; row < 8; ++row) {
      const uint32 count = ((row % 2 == 0 ? even : odd) >> (8 * (row / 2))) & 0xFF;
      // Cell column 0 is the highest bit of its nibble: cell column 2 in row 5 sets bit 21,
      // matching the training entry order.
      if (count >= 8) cellWord |= 1u << (4 * row + 3 - j % 4);
    }
    // Only a full group is scored; at width 24, cell columns 4 and 5 are gathered but never reach
    // the total.
    if (j % 4 == 3) {
      total += int32(vbf_levelSum(cellWord ^ group[0], group + 1));
      cellWord = 0;
      group += 5;
    }
  }
  return static_cast<float>(total) * activityFactorE;
}

// ---- 6 x 6 cells

int32 vbf_L04Cpt6x6Ftr::dataWords() const { return patchWidthE > 0 ? 5 : 0; }
// Counts the bits of the word, not the at most 25 real cells.
int32 vbf_L04Cpt6x6Ftr::cells() const { return 32; }
int32 vbf_L04Cpt6x6Ftr::maxWidth() const { return 32; }

float vbf_L04Cpt6x6Ftr::activity(const uint32* patchA) const {
  // A feature of width 0 has no data words, so return before data[0] is read.
  if (dataArrE.size() < 5) return 0.0f;
  static const uint32 kThresholds[5] = {19, 18, 19, 18, 19};
  const int32 y = shift();
  uint32 cellWord = 0;
  for (int32 j = 0; j < patchWidthE / 6 && j < 5; ++j) {
    uint32 counts[5] = {0, 0, 0, 0, 0};
    for (int32 k = 0; k < 6; ++k) {
      const uint32 word = patchA[column(6, j, k)] >> y;
      for (int32 row = 0; row < 5; ++row) {
        counts[row] += vbf_popCount(word & (0x3Fu << (6 * row)));
      }
    }
    for (int32 row = 0; row < 5; ++row) {
      // Bits 0, 6, 12, 18, 24, 30 and 31 have no cell and stay 0, so a pattern bit set there adds
      // its level to every score of that feature.
      if (counts[row] >= kThresholds[row]) cellWord |= 1u << (6 * row + 5 - j);
    }
  }
  const uint32* data = vbf_words(dataArrE);
  return static_cast<float>(vbf_levelSum(cellWord ^ data[0], data + 1)) *
         activityFactorE;
}
