#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_RECTFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_RECTFEATURE_H_

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

// One rectangle atom: a Haar-like pattern of equal w x h cells (shape,
// bits 2..7 of type) on one channel (bits 0..1) of an integral colour
// patch, quantised in exact integer arithmetic into 16 activity bins.
struct vcf_RectData {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  uint8 typeE = 0;
  uint8 actShiftE = 0;
  uint16 argWeightE = 0;
  int8 actArrE[16] = {};
  int32 argOffsetE = 0;

  // Pattern value times arg weight (int32, wrapping); 0 for an invalid
  // type. iiA points at the patch's cell (0, 0), channel 0.
  int32 response(const uint32* iiA, uint32 intWidthA) const;
  // 16.16 activity of a normalised response.
  int32 activity(int32 valueA) const;
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, uint32 typeA);
  void setWgtOffs(float wgtA, float offsA);
  void actArr(const ebs_FloatArr& actArrA);
  // The same activities for a response of the opposite sign.
  void invert();
  void rotateRight(int32 patchHeightA);
  void rotateLeft(int32 patchWidthA);
  void mirrorX(int32 patchWidthA);
  void mirrorY(int32 patchHeightA);

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

// A staged cascade of rectangle atoms normalised by the luminance deviation
// of the whole patch.
class vcf_RectFeature
    : public vcf_StagedFeature<vcf_RectFeature, vcf_RECT_FEATURE_ID,
                               vcf_RectData> {
 public:
  static constexpr int32 kVersion = 100;
  // 1 / (patch width x patch height).
  float invAreaE = 0;

  using vcf_StagedFeature::operator=;

  float activity(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA,
                 vcf_Opinion& opinionA) const override;
  int32 evaluate(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vcf_Patch& patchA, float invDevA,
                 vcf_Opinion& opinionA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vcf_RectData& atomA) const {
    return atomA.inside(patchWidthE, patchHeightE);
  }
  void transformAtom(vcf_RectData& atomA, Turn turnA) const;

 private:
  // Luminance variance of the patch.
  float variance(const vcf_Patch& patchA) const;
  // Staged loop with normaliser normA; opinionA may be null.
  int32 staged(const vcf_Patch& patchA, int32 normA,
               vcf_Opinion* opinionA) const;
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_RECTFEATURE_H_
