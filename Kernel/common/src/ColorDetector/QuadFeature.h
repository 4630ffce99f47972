#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_QUADFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_QUADFEATURE_H_

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

// One quad atom: a +1/-1 sign pattern on a 4 x 4 grid of w x h cells on one
// channel, normalised by the deviation of its own region and quantised
// against 15 thresholds.
struct vcf_QuadData {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  uint16 sigE = 0;
  uint8 colorE = 0;
  // Weights of the 5 x 5 grid corners, rebuilt from sig (never stored).
  int8 coeffE[25] = {};
  vcf_staged::BinTable binE;

  // +1 or -1 inside the grid, 0 outside.
  int32 sign(int32 rowA, int32 colA) const;
  static void setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA);
  static bool getSig(const uint16* sigPtrA, int32 rowA, int32 colA);
  void createCoeffArr();
  float response(const uint32* iiA, const uint32* ii2A, uint32 intWidthA,
                 float minVarA) const;
  int32 index(float responseA) const { return binE.index(responseA); }
  float activity(float responseA) const { return binE.activity(responseA); }
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  // Inside the patch, on one of the four channels.
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, uint16 sigA, int32 colorA);
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  void actArr(const ebs_FloatArr& actArrA);
  void rotateRight(int32 patchHeightA);
  void rotateLeft(int32 patchWidthA);
  void mirrorX(int32 patchWidthA);
  void mirrorY(int32 patchHeightA);

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

// A staged cascade of quad atoms; activities add up in float.
class vcf_QuadFeature
    : public vcf_StagedFeature<vcf_QuadFeature, vcf_QUAD_FEATURE_ID,
                               vcf_QuadData> {
 public:
  static constexpr int32 kVersion = 100;

  using vde_StagedCascade::operator=;

  float activity(const vcf_Patch& patchA) const override;
  int32 evaluate(const vcf_Patch& patchA,
                 vcf_Opinion& opinionA) const override;
  using vcf_Feature::evaluate;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vcf_QuadData& atomA) const {
    return atomA.inside(patchWidthE, patchHeightE);
  }
  float atomActivity(const vcf_QuadData& atomA, const vcf_Patch& patchA) const;
  void transformAtom(vcf_QuadData& atomA, Turn turnA) const;

};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_QUADFEATURE_H_
