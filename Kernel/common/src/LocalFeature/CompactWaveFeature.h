#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTWAVEFEATURE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTWAVEFEATURE_H_

#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/detector_interfaces/CompactAtoms.h"

struct vlf_CompactWaveTraits {
  static constexpr const char* kCreate = "bool vlf_CompactWaveData::create( .... )";
  static constexpr const char* kThrArr =
      "void vlf_CompactWaveData::thrArr( const ebs_FloatArr& thrArrA )";
  static constexpr const char* kThrArrRange =
      "void vlf_CompactWaveData::thrArr( float minA, float maxA, const "
      "ebs_FloatArr& thrArrA )";
  static constexpr const char* kActArr =
      "void vlf_CompactWaveData::actArr( const ebs_FloatArr& actArrA )";
};

// The wave atoms' tables (CompactAtoms.h), under the library's names.
extern const std::array<float, 256>& vlf_sin256TblG;
extern const std::array<float, 257>& vlf_gauss257TblG;

// One wave atom of a compact cascade (CompactAtoms.h) on the grey integral
// tables. Stored without header (48 bytes in binary).
class vlf_CompactWaveData
    : public vde_WaveAtomT<vlf_CompactWaveData, vlf_CompactWaveTraits> {
 public:
  virtual ~vlf_CompactWaveData() {}
  vlf_CompactWaveData() {}
  vlf_CompactWaveData(const vlf_CompactWaveData&) = default;
  virtual vlf_CompactWaveData& operator=(const vlf_CompactWaveData&) = default;
  virtual const ebs_ClassId& pid() const {
    return ebs_classOf<vlf_COMPACT_WAVE_DATA_ID>();
  }

  uint32 at(const uint32* tableA, uint32 strideA, int64 colA, int64 rowA) const {
    return tableA[rowA * strideA + colA];
  }
  // From a wave number k (radians per cell), its direction and the window
  // width sigma (radians of the wave); refuses a wave vector outside int8
  // and a window off the Gaussian table (negative k or sigma included).
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, int32 colsA, float kA, float angleA,
              float sigmaA) {
    return createWave(patchWidthA, patchHeightA, xA, yA, wA, hA, colsA, kA,
                      angleA, sigmaA);
  }
  // Inside the patch with every window index inside the table.
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                      int32 colsA) const;
  void writeExtra(esm_OutStream&) const {}
  void readExtra(esm_InStream&) {}
};

// A boosted cascade of wave atoms on cols x cols grids in stages, which
// rejects a patch below a stage's rejection threshold and accepts it at
// once above its acceptance threshold (status +1, the accepting stage in
// the confidence, not in the stage count). Stored form 1.00: "patch width
// =", "patch height =", "min variance =", "cols =", the stage sizes, "acc
// thr arr =", "rej thr arr =", "fpr arr =", "specs =", "active stages =",
// the atoms; an empty stored acc thr arr never accepts. Reading refuses
// cols < 1 with atoms, windows off the table, negative stage sizes and
// fewer thresholds than stages.
class vlf_CompactWaveFeature
    : public vlf_CompactFeatureT<vlf_CompactWaveFeature,
                                 vlf_COMPACT_WAVE_FEATURE_ID,
                                 vlf_CompactWaveData> {
 public:
  static constexpr int32 kVersion = 100;
  int32 colsE = 0;
  ebs_FloatArr accThrArrE;

  vlf_CompactWaveFeature() {}
  vlf_CompactWaveFeature(const vlf_CompactWaveFeature& featureA)
      : ert_RefCounter(), vde_StagedCascade() {
    operator=(featureA);
  }
  explicit vlf_CompactWaveFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using vde_StagedCascade::operator=;
  virtual vlf_CompactWaveFeature& operator=(
      const vlf_CompactWaveFeature& featureA) = default;

  void checkIntegrity() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  using vlf_Feature::evaluate;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  bool atomInside(const vlf_CompactWaveData& atomA) const {
    return atomA.fits(patchWidthE, patchHeightE, colsE);
  }
  float atomActivity(const vlf_CompactWaveData& atomA,
                     const vlf_Patch& patchA) const;
  void transformAtom(vlf_CompactWaveData& atomA, Turn turnA) const;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_COMPACTWAVEFEATURE_H_
