#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_ANGLEMAP_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_ANGLEMAP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

// A piecewise-linear correction of an angle in degrees, odd in its
// argument: anchors src[i] -> dst[i], ascending inside (0, 90), with (0, 0)
// and (90, 90) implied. Stored form: "src arr = " and "dst arr = ", each an
// ebs_FloatArr; text streams also take "anchor list:" and pairs "a -> b" up
// to "end_of_list". Reading refuses arrays of different sizes and anchors
// that do not ascend inside (0, 90).
class vcf_AngleMap : public ebs_Stored<vcf_AngleMap, vcf_ANGLE_MAP_ID> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_FloatArr srcArrE;
  ebs_FloatArr dstArrE;

  using ebs_Stored::operator=;

  float map(float angleA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_ANGLEMAP_H_
