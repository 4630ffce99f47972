#ifndef KERNEL_COMMON_SRC_GRAPHICS_PIXELTYPE_H_
#define KERNEL_COMMON_SRC_GRAPHICS_PIXELTYPE_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Pixel layouts of a bitmap. Multi-byte pixels are stored in host byte order.
enum egr_PixelType : int32 {
  egr_BIT_MASK = 0,       // 8 pixels a byte, leftmost pixel in bit 7
  egr_BYTE_GRAY = 1,      // one grey byte
  egr_SHORT_555_RGB = 2,  // red 10-14, green 5-9, blue 0-4
  egr_SHORT_565_RGB = 3,  // red 11-15, green 5-10, blue 0-4
  egr_LONG_RGB = 4,       // 0x00RRGGBB
  egr_LONG_ARGB = 5,      // 0xAARRGGBB, alpha 0 fully transparent
};

// Whether the value names one of the six layouts.
inline bool egr_validPixelType(egr_PixelType typeA) {
  return typeA >= egr_BIT_MASK && typeA <= egr_LONG_ARGB;
}

// 1, 8, 16, 16, 32, 32; ert_NotImplementedError for another value.
int32 egr_bitsPerPixel(egr_PixelType pixelTypeA);
// The enumerator's name; ert_Error for another value.
ebs_String egr_string(egr_PixelType pixelTypeA);
// Exact, case-sensitive name lookup; ert_Error for an unknown name.
egr_PixelType egr_pixelType(const ebs_String& stringA);
// The name, or the decimal value of an invalid type: for error texts, which
// must not fail themselves.
ebs_String egr_pixelTypeText(egr_PixelType pixelTypeA);

// The name's characters; one blank-delimited word read back.
esm_OutStream& operator<<(esm_OutStream& outA, egr_PixelType pixelTypeA);
esm_InStream& operator>>(esm_InStream& inA, egr_PixelType& pixelTypeA);

// Splits a pixel value; alpha is 255 for every type but egr_LONG_ARGB. 5- and
// 6-bit fields are widened by a left shift only.
void egr_decompose(egr_PixelType pixelTypeA, uint32 pixelA, uint8& redA,
                   uint8& greenA, uint8& blueA, uint8& alphaA);
// Builds a pixel value; 0 for an invalid type.
uint32 egr_compose(egr_PixelType pixelTypeA, uint8 redA, uint8 greenA,
                   uint8 blueA, uint8 alphaA);
ebs_RGBByte egr_rgbByte(egr_PixelType pixelTypeA, uint32 pixelA);
// Luminance of a colour: (19596 r + 38469 g + 7471 b + 32768) >> 16.
inline unsigned char egr_gray(unsigned char redA, unsigned char greenA,
                              unsigned char blueA) {
  return static_cast<unsigned char>(
      (19596u * redA + 38469u * greenA + 7471u * blueA + 32768u) >> 16);
}

#endif  // KERNEL_COMMON_SRC_GRAPHICS_PIXELTYPE_H_
