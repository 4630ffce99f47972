#ifndef KERNEL_COMMON_SRC_GRAPHICS_PNM_H_
#define KERNEL_COMMON_SRC_GRAPHICS_PNM_H_

#include "Kernel/common/src/Graphics/Bitmap.h"

// What the binary PGM ("P5") and PPM ("P6") files share: recognition by the
// first two bytes and the header of width, height and maxval.
namespace egr_pnm {

struct Header {
  int32 width = 0;
  int32 height = 0;
  int32 maxval = 0;
};

// The first byte with bit 0x20 set is 'p' and the second is digitA; nothing
// is consumed.
bool recognised(esm_InStream& inA, char digitA);

// Consumes the magic, reads width, height and maxval (white space and '#'
// comments before each; a number is a run of decimal digits ended by a byte
// of code 32 or less) and the one byte after maxval (two for "\r\n").
// notRecognisedA is thrown (as ert_NotImplementedError) for a wrong magic,
// corruptA for a malformed header. Sizes beyond int32 and a maxval of 0 or
// above 255 (one byte per sample is all the readers take) are refused too.
Header readHeader(esm_InStream& inA, char digitA, const char* notRecognisedA,
                  const char* corruptA);

// "P<digit>\n#\n<width> <height>\n255\n".
void writeHeader(esm_OutStream& outA, char digitA, const egr_Bitmap& bitmapA);

}  // namespace egr_pnm

#endif  // KERNEL_COMMON_SRC_GRAPHICS_PNM_H_
