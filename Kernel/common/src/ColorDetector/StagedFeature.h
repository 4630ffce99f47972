#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_

#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/detector_interfaces/CompactAtoms.h"
#include "Kernel/common/src/detector_interfaces/StagedCascade.h"

// Helpers shared by the atoms of the staged features: the detector
// libraries' common ones, the bin table of the quad and wave atoms among
// them.
namespace vcf_staged {

using vde_staged::Labels;
using vde_staged::readList;
using vde_staged::roundSat;
using vde_staged::scaleActArr;
using vde_staged::shiftedActivity;
using vde_staged::wrapAdd;
using vde_staged::wrapMul;
using vde_staged::writeList;

using vde_staged::BinTable;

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
