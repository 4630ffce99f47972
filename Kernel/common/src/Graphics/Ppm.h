#ifndef KERNEL_COMMON_SRC_GRAPHICS_PPM_H_
#define KERNEL_COMMON_SRC_GRAPHICS_PPM_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Graphics/Bitmap.h"

// Binary PPM files ("P6"): red, green and blue bytes per pixel, rows top
// down.
class egr_Ppm {
 public:
  const ebs_ClassId& pid() const;
  // The stream starts with "P6" (or "p6"); nothing is consumed.
  static bool supportedType(esm_InStream& inA);
  // An egr_LONG_RGB bitmap; bitmapA changes only when the whole file was
  // read.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // egr_LONG_RGB bitmaps with alignment exponent 2 only.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const;
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_PPM_H_
