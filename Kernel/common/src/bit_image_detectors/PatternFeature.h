#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_PATTERNFEATURE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_PATTERNFEATURE_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// The frame of the bit-pattern features: a patch size, a packed pattern of
// 32-bit words that line up with the patch words, optional kind scalars and
// the activity factor that scales the kind's integer score. Self is the
// kind, IdA its class id. Self supplies
//   static const int32 kVersion;       (the short version header)
//   static const char* const kLabels[3];  patch width, patch height and
//                                       data labels, padded as stored;
//   int32 dataWords() const;           the words scoring reads for the size;
//   float activity(const uint32*) const;
// and may add scalars after the data array through writeExtra/readExtra.
// Labels are read without their padding. A read checks every size scoring
// relies on (height at most 32, the pattern covering the width) and
// changes nothing when it fails.
template <class Self, uint32 IdA>
class vbf_PatternFeature : public ebs_Stored<Self, IdA, vbf_Feature> {
 public:
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ebs_IntArr dataArrE;
  float activityFactorE = 0;

  vbf_PatternFeature() {}
  ~vbf_PatternFeature() override {}
  using ebs_Stored<Self, IdA, vbf_Feature>::operator=;

  // Sizes, scalars and factor to 0; the pattern stays.
  Self& rawInit() {
    patchWidthE = patchHeightE = 0;
    activityFactorE = 0;
    self().rawInitExtra();
    return self();
  }
  // Nothing: a feature keeps its pattern.
  void free() override {}
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }

  // Hooks: the head (the patch size as two int32, by default) and kind
  // scalars after the data array (none by default); validExtra checks the
  // kind's own fields after a read.
  void writeHead(esm_OutStream& outA) const {
    esm_writeAligned(outA, Self::kLabels[0], patchWidthE);
    esm_writeAligned(outA, Self::kLabels[1], patchHeightE);
  }
  void readHead(esm_InStream& inA) {
    esm_readField(inA, bare(Self::kLabels[0]).c_str(), patchWidthE);
    esm_readField(inA, bare(Self::kLabels[1]).c_str(), patchHeightE);
  }
  void writeExtra(esm_OutStream&) const {}
  void readExtra(esm_InStream&) {}
  // The data array and the kind's scalars of a stored version.
  void readBody(esm_InStream& inA, int32) {
    esm_readField(inA, bare(Self::kLabels[2]).c_str(), dataArrE);
    self().readExtra(inA);
  }
  void rawInitExtra() {}
  bool validExtra() const { return true; }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), Self::kVersion, true);
    self().writeHead(outA);
    esm_writeAligned(outA, Self::kLabels[2], dataArrE);
    self().writeExtra(outA);
    esm_writeAligned(outA, "activity factor = ", activityFactorE);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    const int32 version = ebs_version(inA, this->pid(), Self::kVersion, true);
    Self read;
    read.readHead(inA);
    read.readBody(inA, version);
    esm_readField(inA, "activity factor", read.activityFactorE);
    // The pattern size is asked only of sizes in range (it could overflow
    // for others).
    const bool sized = read.patchWidthE >= 0 && read.patchWidthE <= kMaxWidth &&
                       read.patchHeightE >= 0 && read.patchHeightE <= 32;
    const int32 needed = sized ? read.dataWords() : 0;
    if (!sized || read.dataArrE.size() < needed || !read.validExtra()) {
      inA.parseError(
          "esm_InStream& %s::read( esm_InStream& inA ):\npatch %i x %i with "
          "%i pattern words does not score (at most %i x 32, %i words "
          "needed)",
          this->pid().nameE, read.patchWidthE, read.patchHeightE,
          read.dataArrE.size(), kMaxWidth, needed);
    }
    self() = read;
    return inA;
  }

 protected:
  // Wider patches than any scanner window are refused when read.
  static const int32 kMaxWidth = 4096;

  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  // The frame's fields, for the kinds' typed assignments.
  void assignFrame(const Self& otherA) {
    patchWidthE = otherA.patchWidthE;
    patchHeightE = otherA.patchHeightE;
    dataArrE = otherA.dataArrE;
    activityFactorE = otherA.activityFactorE;
  }
 protected:
  static std::string bare(const char* labelA) {
    std::string label(labelA);
    while (!label.empty() && (label.back() == ' ' || label.back() == '=')) {
      label.pop_back();
    }
    return label;
  }
};

// What every pattern kind declares alike: the empty, copying and converting
// constructors and, for kinds without scalars of their own, the typed
// assignment of the frame.
#define VBF_PATTERN_CONSTRUCTORS(ClassA, BaseA)                     \
  ClassA() {}                                                       \
  ClassA(const ClassA& featureA) : ert_RefCounter(), BaseA() {      \
    operator=(featureA);                                            \
  }                                                                 \
  explicit ClassA(const ebs_Object& objectA) { operator=(objectA); } \
  ~ClassA() override {}                                             \
  using BaseA::operator=;
#define VBF_PATTERN_SCAFFOLD(ClassA, BaseA)            \
  VBF_PATTERN_CONSTRUCTORS(ClassA, BaseA)              \
  virtual ClassA& operator=(const ClassA& featureA) {  \
    if (this != &featureA) this->assignFrame(featureA); \
    return *this;                                      \
  }

// The factor that makes a count of selected cells a fraction: 1 / countA
// in double precision, 0 when nothing is selected.
inline float vbf_fractionFactor(int64 countA) {
  return countA > 0 ? float(1.0 / double(countA)) : 0.0f;
}

// The checks of the template and mask kinds' create: height 32, width a
// multiple of 4 ("%s:\npatchHeightA must be 32", "%s:\npatchWidthA must
// multiple of 4").
void vbf_checkTemplateSizes(const char* signatureA, int32 widthA, int32 heightA);
// Pattern and mask arrays (and tolerances, when given) shorter than the
// cellsA entries create reads throw.
void vbf_checkEntries(const char* signatureA, int32 cellsA, int32 patternsA,
                      int32 masksA, int32 thresholdsA = 0x7fffffff);

// Training weights made 4-bit levels: L1-normalised (the factor of the
// normalisation in normFactorA), less their smallest value when
// subtractMinA (that value in minA), then scaled so that the largest is 15
// (the scale in activityFactorA) and rounded halves to even. Zero or
// all-equal weights give the factor 0 and every level 0.
std::vector<int32> vbf_levels(const ebs_FloatArr& weightsA, bool subtractMinA,
                              float* normFactorA, float* minA,
                              float* activityFactorA);

// The set bits of a word by pairwise field sums (no table, no call: the
// target has no population-count instruction to rely on).
inline uint32 vbf_popCount(uint32 xA) {
  xA = xA - ((xA >> 1) & 0x55555555u);
  xA = (xA & 0x33333333u) + ((xA >> 2) & 0x33333333u);
  xA = (xA + (xA >> 4)) & 0x0F0F0F0Fu;
  return (xA * 0x01010101u) >> 24;
}

// A pattern array as the words it packs.
inline const uint32* vbf_words(const ebs_IntArr& arrA) {
  return reinterpret_cast<const uint32*>(arrA.arrPtrE);
}

// Sets bit bitA of word wordA.
inline void vbf_setBit(ebs_IntArr& wordsA, int32 wordA, int32 bitA) {
  wordsA[wordA] = int32(uint32(wordsA[wordA]) | (1u << bitA));
}

// The cells of a tiled 2x4 kind packed into zeroed words: for group v and
// cell c (training entries 32v + 8c + j, j = 0 .. 7), the low and high
// pattern nibbles of tile j go to bits 4j .. 4j + 3 of words
// strideA * v + firstA + 3c and + 1, and 7 - its threshold to nibble j of
// word + 2. A threshold above 7 ("%s:\nthreshold >= 8 found") is refused
// once the patterns are placed.
void vbf_packTiled2x4Cells(ebs_IntArr& wordsA, const ebs_ByteArr& ptnArrA,
                           const ebs_ByteArr& thrArrA, int32 groupsA,
                           int32 strideA, int32 firstA,
                           const char* signatureA);

// Per nibble, the number of its set bits (0 .. 4).
inline uint32 vbf_nibbleCounts(uint32 xA) {
  xA = (xA & 0x55555555u) + ((xA >> 1) & 0x55555555u);
  return (xA & 0x33333333u) + ((xA >> 2) & 0x33333333u);
}

// Per 2 x 4 cell of a column pair (a, b) at top rows 0 .. 28: bit y set
// when the cell differs from its pattern (patternsA: the pixels of rows
// y .. y + 3 of both columns) in more pixels than its tolerance (biasA: four
// bias words, 7 - t in field y / 4 of word y mod 4). Rows outside rowsA
// count as agreeing pixels.
inline uint32 vbf_cellFailures2x4(uint32 aA, uint32 bA, const uint32* patternsA,
                                  const uint32* biasA, uint32 rowsA) {
  uint32 sums[4] = {0, 0, 0, 0};
  for (int32 k = 0; k < 4; ++k) {
    const uint32 da = rowsA & ((aA >> k) ^ patternsA[k]);
    const uint32 db = rowsA & ((bA >> k) ^ patternsA[4 + k]);
    for (int32 r = 0; r < 4; ++r) {
      sums[r] += ((da >> r) & 0x11111111u) + ((db >> r) & 0x11111111u);
    }
  }
  return (((sums[0] + biasA[0]) >> 3) & 0x11111111u) |
         (((sums[1] + biasA[1]) >> 2) & 0x02222222u) |
         (((sums[2] + biasA[2]) >> 1) & 0x04444444u) |
         ((sums[3] + biasA[3]) & 0x08888888u);
}

// Per 2 x 4 tile of a group of eight columns: bit 4j + c set when tile
// (c, j) differs from its pattern in more pixels than its tolerance. Tile
// column c has its two column patterns and its bias word at wordsA[3c],
// wordsA[3c + 1] and wordsA[3c + 2].
inline uint32 vbf_tileFailures(const uint32* columnsA, const uint32* wordsA) {
  uint32 fails = 0;
  for (int32 c = 0; c < 4; ++c) {
    const uint32 sum = vbf_nibbleCounts(columnsA[2 * c] ^ wordsA[3 * c]) +
                       vbf_nibbleCounts(columnsA[2 * c + 1] ^ wordsA[3 * c + 1]) +
                       wordsA[3 * c + 2];
    fails |= ((sum >> 3) << c) & (0x11111111u << c);
  }
  return fails;
}

// The L04 weight planes: 8, 4, 2 and 1 times the matching positions whose
// level has that bit.
inline uint32 vbf_levelSum(uint32 matchA, const uint32* planesA) {
  return 8 * vbf_popCount(matchA & planesA[0]) +
         4 * vbf_popCount(matchA & planesA[1]) +
         2 * vbf_popCount(matchA & planesA[2]) +
         vbf_popCount(matchA & planesA[3]);
}

// The positions 0 .. countA - 1 of a word (none for a count below 1).
inline uint32 vbf_lowBits(int32 countA) {
  return countA >= 32 ? 0xFFFFFFFFu : countA <= 0 ? 0 : (1u << countA) - 1;
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_PATTERNFEATURE_H_
