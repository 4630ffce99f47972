#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_

#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/detector_interfaces/StagedCascade.h"

// Helpers shared by the atoms of the staged features: the detector
// libraries' common ones and the bin table of the quad and wave atoms.
namespace vcf_staged {

using vde_staged::Labels;
using vde_staged::readList;
using vde_staged::roundSat;
using vde_staged::scaleActArr;
using vde_staged::shiftedActivity;
using vde_staged::wrapAdd;
using vde_staged::wrapMul;
using vde_staged::writeList;

// A 15-threshold, 16-bin quantiser of a float response: shared by the quad
// and the wave atoms.
struct BinTable {
  float argWeightE = 0;
  float argOffsetE = 0;
  uint8 actShiftE = 0;
  uint8 thrArrE[15] = {};
  int8 actArrE[16] = {};

  int32 index(float responseA) const;
  float activity(float responseA) const;
  // Thresholds spread over [minA, maxA] mapped to 0..256; the activities
  // become 0, 1, ..., 15. The list must hold 15 values; signatureA names
  // the caller in the error.
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA,
              const char* signatureA);
  // The same over the list's own first and last threshold.
  void thrArr(const ebs_FloatArr& thrArrA, const char* signatureA);
  void actArr(const ebs_FloatArr& actArrA, const char* signatureA) {
    scaleActArr(actArrA, actArrE, &actShiftE, signatureA);
  }
};

}  // namespace vcf_staged

// The colour detector's cascades on the shared staged frame.
struct vcf_CascadeKinds {
  typedef vcf_Feature Feature;
  typedef vcf_Specs Specs;
  typedef vcf_Patch Patch;
  typedef vcf_Opinion Opinion;
  static constexpr const char* kVirtual = "virtual ";
  static constexpr bool kActiveStagesOnRead = true;
};

template <class Self, uint32 IdA, class AtomA>
using vcf_StagedFeature = vde_StagedCascade<Self, IdA, AtomA, vcf_CascadeKinds>;

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_
