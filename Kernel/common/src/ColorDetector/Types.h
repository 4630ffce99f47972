#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_TYPES_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_TYPES_H_

#include "Kernel/common/src/Runtime/Types.h"

// The channel layout of an integral colour patch, in cell order.
enum vcf_ColorFormat : int32 {
  vcf_YRGB = 0,  // luminance, red, green, blue
  vcf_YUV0 = 1,  // luminance, u, v, 0
  // What vcf_Image3C::create stores for its bytes luminance, u, v.
  vcf_YUV_BYTES = 3,
  // No layout set: no integral colour patch can be built for it.
  vcf_NO_FORMAT = 1000,
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_TYPES_H_
