#ifndef KERNEL_COMMON_SRC_GRAPHICS_BMP_H_
#define KERNEL_COMMON_SRC_GRAPHICS_BMP_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

// BMP files: read with 1-, 4- and 8-bit palettes and 24-bit pixels, written
// as 8-bit grey (egr_BYTE_GRAY bitmaps) or 24-bit colour. Made on the stack
// for one read or write; the fields hold the last file's headers.
class egr_Bmp {
 public:
  // File header.
  uint16 typeE;
  uint32 fileSizeE;
  uint16 reserved1E;
  uint16 reserved2E;
  uint32 dataOffsetE;
  // Info header.
  uint32 infoSizeE;
  int32 widthE;
  int32 heightE;  // positive: rows bottom-up; negative: top-down
  uint16 planesE;
  uint16 bitCountE;
  uint32 compressionE;
  uint32 imageSizeE;
  int32 xResolutionE;
  int32 yResolutionE;
  uint32 colorsUsedE;
  uint32 colorsImportantE;
  // egr_LONG_RGB value of each palette entry.
  ert_TmplArr<unsigned int> paletteE;

  egr_Bmp();
  const ebs_ClassId& pid() const;

  // Reads one BMP file into bitmapA. Every refusal is an esm_Error thrown
  // before bitmapA changes.
  void read(esm_InStream& inA, egr_Bitmap& bitmapA);
  // egr_BYTE_GRAY as 8-bit grey, the colour types as 24-bit; egr_BIT_MASK is
  // refused after the headers.
  void write(esm_OutStream& outA, const egr_Bitmap& bitmapA);
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_BMP_H_
