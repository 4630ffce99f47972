#ifndef KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The graphics module's classes (branch 0, library 2): id 0x2000 + row. Only
// the bitmap object is created by class id; the bitmap and the file formats
// are plain classes that own a row, and the reserved rows belong to no class.
#define EGR_CLASS_LIST(CLASS, ROW)                       \
  ROW(egr_BITMAP_ID, egr_Bitmap, egr_NoClass)            \
  ROW(egr_BMP_ID, egr_Bmp, egr_NoClass)                  \
  ROW(egr_TIFF_ID, egr_Tiff, egr_NoClass)                \
  ROW(egr_RESERVED4_ID, egr_Reserved4, egr_NoClass)      \
  ROW(egr_GRAPHICS_ID, egr_Graphics, ebs_Object)         \
  ROW(egr_RESERVED6_ID, egr_Reserved6, egr_NoClass)      \
  ROW(egr_PGM_ID, egr_Pgm, egr_NoClass)                  \
  ROW(egr_RESERVED8_ID, egr_Reserved8, egr_NoClass)      \
  ROW(egr_PPM_ID, egr_Ppm, egr_NoClass)                  \
  CLASS(egr_BITMAP_OBJ_ID, egr_BitmapObj, ebs_Object)
EBS_DECLARE_CLASS_MODULE(egr, 2 << 12, EGR_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_GRAPHICS_CLASSREGISTRY_H_
