#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Types.h"

// What one trained cascade is good for: the head pose it was trained on
// (tilt, pan, roll in degrees, roll kept in [-180, 180] by the operations
// that change it), the accepted deviations, and the colour layout its
// features read. Rolling or mirroring a cascade turns this pose record with
// it.
class vcf_Specs : public ebs_Stored<vcf_Specs, vcf_SPECS_ID> {
 public:
  static constexpr int32 kVersion = 100;
  float tiltE = 0;
  float panE = 0;
  float rollE = 0;
  float tiltDevE = 0;
  float panDevE = 0;
  float rollDevE = 0;
  float transDevE = 0;
  float scaleDevE = 0;
  int32 colorFormatE = vcf_NO_FORMAT;

  using ebs_Stored::operator=;

  // Length in degrees of the overlap of [startA, startA + rangeA] with [roll
  // - roll dev, roll + roll dev], both starts wrapped into [-180, 180];
  // negative when they do not meet.
  float rollOverlap(float startA, float rangeA) const;
  // The pose within the deviations widened by marginA (the roll difference
  // is not wrapped).
  bool inside(float tiltA, float panA, float rollA, float marginA) const;
  // Adds to the roll and wraps it into [-180, 180].
  void rotate(float angleA);
  // The pose record of the left-right mirrored cascade.
  void mirrorX();
  // The pose record of the upside-down mirrored cascade.
  void mirrorY();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_SPECS_H_
