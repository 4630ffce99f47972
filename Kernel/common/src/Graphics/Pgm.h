#ifndef KERNEL_COMMON_SRC_GRAPHICS_PGM_H_
#define KERNEL_COMMON_SRC_GRAPHICS_PGM_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Graphics/Bitmap.h"

// Binary PGM files ("P5"): one byte per pixel, rows top down.
class egr_Pgm {
 public:
  const ebs_ClassId& pid() const;
  // The stream starts with "P5" (or "p5"); nothing is consumed.
  static bool supportedType(esm_InStream& inA);
  // An egr_BYTE_GRAY bitmap; bitmapA changes only when the whole file was
  // read.
  esm_InStream& read(esm_InStream& inA, egr_Bitmap& bitmapA) const;
  // egr_BYTE_GRAY bitmaps only.
  esm_OutStream& write(esm_OutStream& outA, const egr_Bitmap& bitmapA) const;
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_PGM_H_
