#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_WAVEFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_WAVEFEATURE_H_

#include <array>

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

// The wave atoms' tables (CompactAtoms.h), under the colour library's names.
extern const std::array<float, 256>& vcf_sin256TblG;
extern const std::array<float, 257>& vcf_gauss257TblG;

struct vcf_WaveTraits {
  static constexpr const char* kCreate =
      "bool vcf_WaveData::create( int32 patchWidthA, int32 patchHeightA, "
      "int32 xA, int32 yA, int32 wA, int32 hA, int32 colsA, float kA, float "
      "angleA, float sigmaA, int32 colorA )";
  static constexpr const char* kThrArr =
      "void vcf_WaveData::thrArr( const ebs_FloatArr& thrArrA )";
  static constexpr const char* kThrArrRange =
      "void vcf_WaveData::thrArr( float minA, float maxA, const "
      "ebs_FloatArr& thrArrA )";
  static constexpr const char* kActArr =
      "void vcf_WaveData::actArr( const ebs_FloatArr& actArrA )";
};

// One wave atom (CompactAtoms.h) on one channel of the colour tables; the
// channel is stored last, as "color =".
struct vcf_WaveData : vde_WaveAtomT<vcf_WaveData, vcf_WaveTraits> {
  uint32 colorE = 0;

  uint32 at(const uint32* tableA, uint32 strideA, int64 colA, int64 rowA) const {
    return tableA[rowA * strideA + 4 * colA + colorE];
  }
  // Inside the patch, on one of the four channels, and every window index
  // inside its table.
  bool inside(int32 patchWidthA, int32 patchHeightA, int32 colsA) const {
    return colorE <= 3 && fits(patchWidthA, patchHeightA, colsA);
  }
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                      int32 colsA) const;
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, int32 colsA, float kA, float angleA,
              float sigmaA, int32 colorA) {
    const bool fitsPatch = createWave(patchWidthA, patchHeightA, xA, yA, wA,
                                      hA, colsA, kA, angleA, sigmaA);
    colorE = static_cast<uint32>(colorA);
    return fitsPatch;
  }
  void writeExtra(esm_OutStream& outA) const {
    esm_writeAligned(outA, "color = ", colorE);
  }
  void readExtra(esm_InStream& inA) { esm_readField(inA, "color", colorE); }
};

// A staged cascade of wave atoms with a grid size shared by its atoms and
// an acceptance threshold per stage above which it accepts at once.
class vcf_WaveFeature
    : public vcf_StagedFeature<vcf_WaveFeature, vcf_WAVE_FEATURE_ID,
                               vcf_WaveData> {
 public:
  static constexpr int32 kVersion = 100;
  int32 colsE = 0;
  ebs_FloatArr accThrArrE;

  using vde_StagedCascade::operator=;

  float activity(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA,
                 vcf_Opinion& opinionA) const override;
  using vcf_Feature::evaluate;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vcf_WaveData& atomA) const {
    return atomA.inside(patchWidthE, patchHeightE, colsE);
  }
  float atomActivity(const vcf_WaveData& atomA, const vcf_Patch& patchA) const;
  void transformAtom(vcf_WaveData& atomA, Turn turnA) const;

};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_WAVEFEATURE_H_
