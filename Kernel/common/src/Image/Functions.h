#ifndef KERNEL_COMMON_SRC_IMAGE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_IMAGE_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Colour.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"

// Filtered affine warping: dstImageA becomes widthA x heightA pixels, pixel
// (x, y) sampled at the inverse image of (x, y) under altA, in 16.16 fixed
// point. When altA shrinks by more than scaleThresholdA the touched source
// region is first halved (2x2 means) into bufA. bufA is the caller's scratch
// (reused when large enough); the destination may be the source. Inverse
// coefficients that are not finite or beyond the 16.16 range, and negative
// sizes, throw ert_RangeError before anything changes.
void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
void eim_filterWarp(eim_RGBByteImage& dstImageA,
                    const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_RGBByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
// Interpolation only.
void eim_filterWarp(eim_UVByteImage& dstImageA,
                    const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
// Full-resolution chroma without offsets, interpolation only: the chroma
// plane, then the luminance plane; the destination then has full-resolution
// chroma without offsets, whatever it had before.
void eim_filterWarp(eim_SegmLCByteImage& dstImageA,
                    const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    ebs_ByteArr& bufA, float scaleThresholdA,
                    bool interpolationA, bool coordAdjustA);
// The same with a work array of their own.
void eim_filterWarp(eim_ByteImage& dstImageA, const eim_ByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA);
void eim_filterWarp(eim_RGBByteImage& dstImageA,
                    const eim_RGBByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA);
void eim_filterWarp(eim_UVByteImage& dstImageA,
                    const eim_UVByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA);
void eim_filterWarp(eim_SegmLCByteImage& dstImageA,
                    const eim_SegmLCByteImage& srcImageA,
                    const ets_Float2DAlt& altA, int32 widthA, int32 heightA,
                    float scaleThresholdA, bool interpolationA,
                    bool coordAdjustA);

// Bilinear sampling, edges repeated outward.
void eim_filterWarpInterpolation(eim_ByteImage& dstImageA,
                                 const eim_ByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_ByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA);
void eim_filterWarpInterpolation(eim_RGBByteImage& dstImageA,
                                 const eim_RGBByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_RGBByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA);
void eim_filterWarpInterpolation(eim_UVByteImage& dstImageA,
                                 const eim_UVByteImage& srcImageA,
                                 const ets_Float2DAlt& altA, int32 widthA,
                                 int32 heightA, ebs_ByteArr& bufA,
                                 float scaleThresholdA, bool coordAdjustA);
// Nearest-pixel sampling (halves round up).
void eim_filterWarpPixelReplication(eim_ByteImage& dstImageA,
                                    const eim_ByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA,
                                    int32 heightA, ebs_ByteArr& bufA,
                                    float scaleThresholdA);
void eim_filterWarpPixelReplication(eim_RGBByteImage& dstImageA,
                                    const eim_RGBByteImage& srcImageA,
                                    const ets_Float2DAlt& altA, int32 widthA,
                                    int32 heightA, ebs_RGBByteArr& bufA,
                                    float scaleThresholdA);

// (height >> 1) rows of (width >> 1) pixels, each the rounded mean of a 2x2
// block; rows of the source are rowLengthA pixels apart, the output is
// packed. The destination may be the source.
void eim_downscale(unsigned char* dstA, const unsigned char* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA);
void eim_downscale(ebs_RGBByte* dstA, const ebs_RGBByte* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA);
void eim_downscale(ebs_UVByte* dstA, const ebs_UVByte* srcA,
                   uint32 rowLengthA, uint32 widthA, uint32 heightA);

// The crop region around a box: squared (optionally) and scaled about its
// centre by expansionFactorA (at least 1).
ets_IntRect eim_regionOfInterest(const ets_IntRect& boundingBoxA,
                                 double expansionFactorA, bool squareA);
ets_FloatRect eim_regionOfInterest(const ets_FloatRect& boundingBoxA,
                                   double expansionFactorA, bool squareA);
// How much r2 exceeds r1 along the axis that grew less; the largest float
// for an empty r1.
double eim_expansionFactor(const ets_FloatRect& r1A, const ets_FloatRect& r2A);
double eim_expansionFactor(const ets_IntRect& r1A, const ets_IntRect& r2A);
double eim_expansionFactor(const ets_FloatRect& r1A, const ets_IntRect& r2A);
// relA in units of the box (0 its min edge, 1 its max edge).
ets_IntRect eim_subBoundingBox(const ets_IntRect& boxA,
                               const ets_FloatRect& relA);
ets_FloatRect eim_subBoundingBox(const ets_FloatRect& boxA,
                                 const ets_FloatRect& relA);
// A sampled Gaussian of 2 round(extent * sigma) + 1 values summing to 1
// (the single value 1 for sigma below 0.1).
void eim_createGaussKernel(float sigmaA, float extentA, ebs_FloatArr& kernelA);

#endif  // KERNEL_COMMON_SRC_IMAGE_FUNCTIONS_H_
