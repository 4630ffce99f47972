#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTRECTFEATURE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTRECTFEATURE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/detector_interfaces/StagedCascade.h"

// The local-feature library's cascades on the detector libraries' shared
// staged frame: the compact rectangle, quad and wave features.
struct vlf_CascadeKinds {
  typedef vlf_Feature Feature;
  typedef vlf_Specs Specs;
  typedef vlf_Patch Patch;
  typedef vlf_Opinion Opinion;
  static constexpr const char* kVirtual = "";
  static constexpr bool kActiveStagesOnRead = false;
};

template <class Self, uint32 IdA, class AtomA>
using vlf_CompactFeatureT = vde_StagedCascade<Self, IdA, AtomA, vlf_CascadeKinds>;

// A rectangle atom reads one grey integral table: the type is the pattern
// (0 to 18).
struct vlf_CompactRectTraits {
  static constexpr uint32 kMaxType = 18;
  static constexpr bool kRefuseEmptyCell = true;
  static int32 pattern(uint8 typeA) { return typeA <= 18 ? typeA : -1; }
  static uint8 withPattern(uint8, int32 patternA) {
    return static_cast<uint8>(patternA);
  }
  static int64 offset(uint8, int32 columnA) { return columnA; }
  static constexpr const char* kInside =
      "bool vlf_CompactRectData::inside( int32 patchWidthA, int32 patchHeightA "
      ") const";
  static constexpr const char* kCheckIntegrity =
      "void vlf_CompactRectData::checkIntegrity( int32 patchWidthA, int32 "
      "patchHeightA ) const";
  static constexpr const char* kSetWgtOffs =
      "void vlf_CompactRectData::setWgtOffs( float wgtA, float offsA )";
  static constexpr const char* kActArr =
      "void vlf_CompactRectData::actArr( const ebs_FloatArr& actArrA )";
  static constexpr const char* kRotateRight =
      "void vlf_CompactRectData::rotateRight( int32 patchHeightA )";
  static constexpr const char* kRotateLeft =
      "void vlf_CompactRectData::rotateLeft( int32 patchWidthA )";
  static constexpr const char* kMirrorX =
      "void vlf_CompactRectData::mirrorX( int32 patchWidthA )";
  static constexpr const char* kMirrorY =
      "void vlf_CompactRectData::mirrorY( vlf_RFRect& rectA, int32 "
      "patchHeightA )";
};

// One rectangle atom of a compact cascade (a plain value with a class id,
// no kernel object): a pattern of w x h cells at (x, y), its response
// scaled by arg weight and the patch's 2^-14 inverse deviation, binned into
// 16 activities. Stored without header: text "x = .. y = .. w = .. h = ..
// type = ..", "arg offset = .. arg weight = ..", "act arr = (..)",
// "act shift = ..".
class vlf_CompactRectData : public vde_RectAtomT<vlf_CompactRectTraits> {
 public:
  virtual ~vlf_CompactRectData() {}
  vlf_CompactRectData() {}
  vlf_CompactRectData(const vlf_CompactRectData&) = default;
  virtual vlf_CompactRectData& operator=(const vlf_CompactRectData&) = default;
  virtual const ebs_ClassId& pid() const {
    return ebs_classOf<vlf_COMPACT_RECT_DATA_ID>();
  }
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
};

// A boosted cascade of rectangle atoms in stages on one patch: patches
// whose variance (ground variance added) is below min variance are
// rejected first; stage totals are exact 32-bit sums of the atoms' 16.16
// activities; after each stage the running activity must reach the stage's
// rejection threshold. Stored form 1.01: "patch width =     ",
// "patch height =    ", "inv area =        ", "ground variance = ",
// "min variance =    ", "stage size arr =  ", "rej thr arr =     ",
// "fpr arr = ", "specs =   ", "active stages = ", then the atoms (1.00 has
// no ground variance). Reading refuses negative stage sizes, fewer
// rejection thresholds than stages and data that fails checkIntegrity.
class vlf_CompactRectFeature
    : public vlf_CompactFeatureT<vlf_CompactRectFeature,
                                 vlf_COMPACT_RECT_FEATURE_ID,
                                 vlf_CompactRectData> {
 public:
  static constexpr int32 kVersion = 101;
  float invAreaE = 0;
  float groundVarianceE = 0;

  vlf_CompactRectFeature() {}
  vlf_CompactRectFeature(const vlf_CompactRectFeature& featureA)
      : ert_RefCounter(), vde_StagedCascade() {
    operator=(featureA);
  }
  explicit vlf_CompactRectFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using vde_StagedCascade::operator=;
  virtual vlf_CompactRectFeature& operator=(
      const vlf_CompactRectFeature& featureA) = default;

  // Every atom inside the patch, then no more active stages than stages.
  void checkIntegrity() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  int32 evaluate(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA,
                 vlf_Opinion& opinionA) const override;

  // The patch's variance with the ground variance added.
  float variance(const vlf_Patch& patchA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vlf_CompactRectData& atomA) const {
    return atomA.inside(patchWidthE, patchHeightE);
  }
  void transformAtom(vlf_CompactRectData& atomA, Turn turnA) const;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTRECTFEATURE_H_
