#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L06FEATURES_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L06FEATURES_H_

#include <algorithm>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

// Dense windows with 6-bit levels: WindowA x WindowA windows at every
// column (unit i: columns i .. i + WindowA - 1) and row offset, each adding
// its level (0 .. 63) when at most its threshold of the pixels differ. A
// block holds the WindowA^2 pattern words, four bias words and the six
// planes (32, 16, 8, 4, 2, 1). The layered kind repeats the blocks for each
// layer and adds the layers' sums.
//
// create takes one pattern, threshold (0 .. 15) and weight per block and
// position; arrays of disagreeing lengths and thresholds outside 0 .. 15
// are refused before anything changes. The weights are L1-normalised (the
// result is 2 / the normalisation factor, 2 for zero weights) and made
// levels with the largest 63 (zero weights give factor and levels 0); the
// sum of the levels times the factor times -0.5 goes to sumOffsA.
template <class Self, uint32 IdA, int32 WindowA>
class vbf_L06Feature : public vbf_PatternFeature<Self, IdA> {
 public:
  static constexpr int32 kVersion = 100;
  static constexpr int32 kPositions = 33 - WindowA;
  static constexpr int32 kPatternWords = WindowA * WindowA;
  static constexpr int32 kBlockWords = kPatternWords + 4 + 6;
  using vbf_PatternFeature<Self, IdA>::operator=;

  int32 unitCount() const {
    return this->patchWidthE >= WindowA ? this->patchWidthE - WindowA + 1 : 0;
  }
  int32 dataWords() const {
    return int32(std::min<int64>(int64(kBlockWords) * self().blocks(),
                                 0x7fffffff));
  }
  float activity(const uint32* patchA) const override;
  float create(int32 patchWidthA, int32 patchHeightA,
               const ebs_ShortArr& ptnArrA, const ebs_ShortArr& thrArrA,
               const ebs_FloatArr& ffcArrA, float* sumOffsA);

 protected:
  const Self& self() const { return static_cast<const Self&>(*this); }
  // Hooks of create: the layers entriesA training entries give (the layered
  // kind takes them; the others have one layer and need exactly the
  // entries of their units).
  void takeEntries(int32) {}
  bool entriesFit(int32 entriesA) const {
    return int64(entriesA) == int64(kPositions) * unitCount();
  }
};

class vbf_L06Dns3x3Ftr
    : public vbf_L06Feature<vbf_L06Dns3x3Ftr, vbf_L06_DNS3X3_FTR_ID, 3> {
 public:
  static const char* const kLabels[3];
  VBF_PATTERN_SCAFFOLD(vbf_L06Dns3x3Ftr, vbf_L06Feature)
  static const char* const kCreateSignature;
  int64 blocks() const { return unitCount(); }
};

class vbf_L06Dns4x4Ftr
    : public vbf_L06Feature<vbf_L06Dns4x4Ftr, vbf_L06_DNS4X4_FTR_ID, 4> {
 public:
  static const char* const kLabels[3];
  VBF_PATTERN_SCAFFOLD(vbf_L06Dns4x4Ftr, vbf_L06Feature)
  static const char* const kCreateSignature;
  int64 blocks() const { return unitCount(); }
};

// Layers of 4 x 4 windows; "layers = " stands after the patch height.
class vbf_L06DnsNx4x4Ftr
    : public vbf_L06Feature<vbf_L06DnsNx4x4Ftr, vbf_L06_DNS_NX4X4_FTR_ID, 4> {
 public:
  static const char* const kLabels[3];
  // More layers than a model could use are refused when read.
  static constexpr int32 kMaxLayers = 4096;
  int32 layersE = 0;

  VBF_PATTERN_CONSTRUCTORS(vbf_L06DnsNx4x4Ftr, vbf_L06Feature)
  virtual vbf_L06DnsNx4x4Ftr& operator=(const vbf_L06DnsNx4x4Ftr& featureA) {
    if (this != &featureA) {
      assignFrame(featureA);
      layersE = featureA.layersE;
    }
    return *this;
  }
  int64 blocks() const { return int64(layersE) * unitCount(); }
  void writeHead(esm_OutStream& outA) const;
  void readHead(esm_InStream& inA);
  void rawInitExtra() { layersE = 0; }
  bool validExtra() const { return layersE >= 0 && layersE <= kMaxLayers; }
  static const char* const kCreateSignature;
  // As many whole layers as the entries hold; the rest is not used.
  void takeEntries(int32 entriesA) {
    const int32 perLayer = kPositions * unitCount();
    layersE = perLayer > 0 ? entriesA / perLayer : 0;
  }
  bool entriesFit(int32 entriesA) const { return entriesA >= 0; }
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_L06FEATURES_H_
