#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTQUADFEATURE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTQUADFEATURE_H_

#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/detector_interfaces/CompactAtoms.h"

struct vlf_CompactQuadTraits {
  static constexpr const char* kSetSig =
      "void vlf_CompactQuadData::setSig( uint16* sigPtrA, int32 rowA, int32 "
      "colA, bool valA ) const";
  static constexpr const char* kGetSig =
      "bool vlf_CompactQuadData::getSig( uint16* sigPtrA, int32 rowA, int32 "
      "colA ) const";
  static constexpr const char* kThrArr =
      "void vlf_CompactQuadData::thrArr( const ebs_FloatArr& thrArrA )";
  static constexpr const char* kThrArrRange =
      "void vlf_CompactQuadData::thrArr( float minA, float maxA, const "
      "ebs_FloatArr& thrArrA )";
  static constexpr const char* kActArr =
      "void vlf_CompactQuadData::actArr( const ebs_FloatArr& actArrA )";
};

// One quad atom of a compact cascade (CompactAtoms.h) on the grey integral
// tables. Stored without header (46 bytes in binary).
class vlf_CompactQuadData
    : public vde_QuadAtomT<vlf_CompactQuadData, vlf_CompactQuadTraits> {
 public:
  virtual ~vlf_CompactQuadData() {}
  vlf_CompactQuadData() {}
  vlf_CompactQuadData(const vlf_CompactQuadData&) = default;
  virtual vlf_CompactQuadData& operator=(const vlf_CompactQuadData&) = default;
  virtual const ebs_ClassId& pid() const {
    return ebs_classOf<vlf_COMPACT_QUAD_DATA_ID>();
  }

  uint32 at(const uint32* tableA, uint32 strideA, int64 colA, int64 rowA) const {
    return tableA[rowA * strideA + colA];
  }
  // Arg weight, arg offset and act shift keep their values; whether the
  // atom fits the patch.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, uint16 sigA) {
    place(xA, yA, wA, hA, sigA);
    return fits(patchWidthA, patchHeightA);
  }
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  void writeExtra(esm_OutStream&) const {}
  void readExtra(esm_InStream&) {}
};

// A boosted cascade of quad atoms in stages; activities add up in float.
// Stored form 1.00: "patch width =", "patch height =", "min variance =",
// the stage sizes, "rej thr arr =", "fpr arr =", "specs =", "active stages
// =", then the atoms; reading runs checkIntegrity().
class vlf_CompactQuadFeature
    : public vlf_CompactFeatureT<vlf_CompactQuadFeature,
                                 vlf_COMPACT_QUAD_FEATURE_ID,
                                 vlf_CompactQuadData> {
 public:
  static constexpr int32 kVersion = 100;

  vlf_CompactQuadFeature() {}
  vlf_CompactQuadFeature(const vlf_CompactQuadFeature& featureA)
      : ert_RefCounter(), vde_StagedCascade() {
    operator=(featureA);
  }
  explicit vlf_CompactQuadFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using vde_StagedCascade::operator=;
  virtual vlf_CompactQuadFeature& operator=(
      const vlf_CompactQuadFeature& featureA) = default;

  void checkIntegrity() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  using vlf_Feature::evaluate;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vlf_CompactQuadData& atomA) const {
    return atomA.fits(patchWidthE, patchHeightE);
  }
  float atomActivity(const vlf_CompactQuadData& atomA,
                     const vlf_Patch& patchA) const;
  void transformAtom(vlf_CompactQuadData& atomA, Turn turnA) const;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTQUADFEATURE_H_
