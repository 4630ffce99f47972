#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_RECTFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_RECTFEATURE_H_

#include "Kernel/common/src/ColorDetector/StagedFeature.h"

class vcf_Patch;

// Where a rectangle atom reads: pattern in bits 2..7 of the type, channel
// in bits 0..1 of an integral colour patch (four uint32 per cell).
struct vcf_RectTraits {
  static constexpr uint32 kMaxType = 75;
  static constexpr bool kRefuseEmptyCell = false;
  static int32 pattern(uint8 typeA) { return typeA <= 75 ? typeA >> 2 : -1; }
  static uint8 withPattern(uint8 typeA, int32 patternA) {
    return static_cast<uint8>((patternA << 2) | (typeA & 3));
  }
  static int64 offset(uint8 typeA, int32 columnA) {
    return 4 * int64(columnA) + (typeA & 3);
  }
  static constexpr const char* kInside =
      "bool vcf_RectData::inside( int32 patchWidthA, int32 patchHeightA ) const";
  static constexpr const char* kCheckIntegrity =
      "void vcf_RectData::checkIntegrity( int32 patchWidthA, int32 "
      "patchHeightA ) const";
  static constexpr const char* kSetWgtOffs =
      "void vcf_RectData::setWgtOffs( float wgtA, float offsA )";
  static constexpr const char* kActArr =
      "void vcf_RectData::actArr( const ebs_FloatArr& actArrA )";
  static constexpr const char* kRotateRight =
      "void vcf_RectData::rotateRight( int32 patchHeightA )";
  static constexpr const char* kRotateLeft =
      "void vcf_RectData::rotateLeft( int32 patchWidthA )";
  static constexpr const char* kMirrorX =
      "void vcf_RectData::mirrorX( int32 patchWidthA )";
  static constexpr const char* kMirrorY =
      "void vcf_RectData::mirrorY( int32 patchHeightA )";
};

// One rectangle atom: a Haar-like pattern of equal w x h cells (shape,
// bits 2..7 of type) on one channel (bits 0..1) of an integral colour
// patch, quantised in exact integer arithmetic into 16 activity bins.
struct vcf_RectData : vde_RectAtomT<vcf_RectTraits> {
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

  using vde_StagedCascade::operator=;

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
