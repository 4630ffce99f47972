#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_QUADFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_QUADFEATURE_H_

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

struct vcf_QuadTraits {
  static constexpr const char* kSetSig =
      "static void vcf_QuadData::setSig( uint16* sigPtrA, int32 rowA, int32 "
      "colA, bool valA )";
  static constexpr const char* kGetSig =
      "static bool vcf_QuadData::getSig( const uint16* sigPtrA, int32 rowA, "
      "int32 colA )";
  static constexpr const char* kThrArr =
      "void vcf_QuadData::thrArr( const ebs_FloatArr& thrArrA )";
  static constexpr const char* kThrArrRange =
      "void vcf_QuadData::thrArr( float minA, float maxA, const "
      "ebs_FloatArr& thrArrA )";
  static constexpr const char* kActArr =
      "void vcf_QuadData::actArr( const ebs_FloatArr& actArrA )";
};

// One quad atom (CompactAtoms.h) on one channel of the colour tables: the
// channel is stored as "color =" on a line of its own and as a byte after
// the signature.
struct vcf_QuadData : vde_QuadAtomT<vcf_QuadData, vcf_QuadTraits> {
  uint8 colorE = 0;

  uint32 at(const uint32* tableA, uint32 strideA, int64 colA, int64 rowA) const {
    return tableA[rowA * strideA + 4 * colA + colorE];
  }
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  // Inside the patch, on one of the four channels.
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, uint16 sigA, int32 colorA);
  void writeExtra(esm_OutStream& outA) const;
  void readExtra(esm_InStream& inA) { esm_readField(inA, "color", colorE); }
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
