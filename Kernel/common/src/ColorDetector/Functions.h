#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_FUNCTIONS_H_

#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/ColorDetector/Types.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class vcf_PatchSize;
class vde_DetInfo;

// The integral colour patch of an RGB image whose rows lie strideA pixels
// apart, into tables of (widthA + 1) x (heightA + 1) cells of four uint32:
// channels luminance, red, green, blue (YRGB) or luminance, u, v, 0 (YUV0).
void vcf_createIntegralPatchYRGB(const ebs_RGBByte* pixelsA, int32 strideA,
                                 int32 widthA, int32 heightA, uint32* linA,
                                 uint32* sqrA);
void vcf_createIntegralPatchYUV0(const ebs_RGBByte* pixelsA, int32 strideA,
                                 int32 widthA, int32 heightA, uint32* linA,
                                 uint32* sqrA);

// The top-left corner of a box of extentA inside a patch of sizeA when the
// box is mirrored or turned by 90 degrees, in 8-bit arithmetic (results wrap
// modulo 256).
void vcf_mirrorX(uint8* positionA, uint8 extentA, int32 sizeA);
void vcf_mirrorY(uint8* positionA, uint8 extentA, int32 sizeA);
// (x, y) becomes (sizeA - extentA - y, x).
void vcf_rotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);
// (x, y) becomes (y, sizeA - extentA - x).
void vcf_rotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);

// tanh(x / 2), computed so that it stays finite for any x.
double vcf_logit(double xA);
// The centre of a detection of a patchWidthA x patchHeightA pattern.
ets_Float2DVec vcf_center(const vde_DetInfo& infoA, int32 patchWidthA,
                          int32 patchHeightA);
// The intersection of two patch boxes (x, y, scale) over the larger of
// their areas; 0 when both are empty.
float vcf_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                  const vcf_PatchSize& sizeA);

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_FUNCTIONS_H_
