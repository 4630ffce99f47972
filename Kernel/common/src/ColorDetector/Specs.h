#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Types.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

// What one trained cascade is good for: the head pose it was trained on
// (tilt, pan, roll in degrees, roll kept in [-180, 180] by the operations
// that change it), the accepted deviations, and the colour layout its
// features read. Rolling or mirroring a cascade turns this pose record with
// it.
class vcf_Specs : public ebs_Stored<vcf_Specs, vcf_SPECS_ID>,
                  public vde_PoseRange {
 public:
  static constexpr int32 kVersion = 100;
  int32 colorFormatE = vcf_NO_FORMAT;

  using ebs_Stored::operator=;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_
