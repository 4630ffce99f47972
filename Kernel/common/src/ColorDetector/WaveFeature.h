#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_WAVEFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_WAVEFEATURE_H_

#include <array>

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

// sin(2 pi k / 256); the cosine of phase p is entry (p + 64) mod 256.
extern const std::array<float, 256> vcf_sin256TblG;
// exp(-(3 (k - 128) / 128)^2): the Gaussian window, 1 at entry 128.
extern const std::array<float, 257> vcf_gauss257TblG;

// One wave atom: a plane wave (phase steps kx, ky per cell in 1/256 turn)
// under an optional separable Gaussian window over a cols x cols grid of
// cells on one channel; the squared magnitude of its response over the
// region's variance is quantised as for quad atoms.
struct vcf_WaveData {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  int8 kxE = 0;
  int8 kyE = 0;
  uint8 gaussStartE = 0;
  uint8 gaussStepE = 0;  // 0: no window
  uint32 colorE = 0;
  vcf_staged::BinTable binE;

  float response(const uint32* iiA, const uint32* ii2A, uint32 intWidthA,
                 int32 colsA, float minVarA, float meanWeightA) const;
  int32 index(float responseA) const { return binE.index(responseA); }
  float activity(float responseA) const { return binE.activity(responseA); }
  // Inside the patch, on one of the four channels, and every window index
  // inside its table.
  bool inside(int32 patchWidthA, int32 patchHeightA, int32 colsA) const;
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                      int32 colsA) const;
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, int32 colsA, float kA, float angleA,
              float sigmaA, int32 colorA);
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  void actArr(const ebs_FloatArr& actArrA);
  void rotateRight(int32 patchHeightA, int32 colsA);
  void rotateLeft(int32 patchWidthA, int32 colsA);
  void mirrorX(int32 patchWidthA, int32 colsA);
  void mirrorY(int32 patchHeightA, int32 colsA);

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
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
