#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FUNCTIONS_H_

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Fades the patch to its mean outside a circle of 3/8 of its width about its
// centre, with a logistic transition whose width scales with the patch.
void vfr_radialToneDown(eim_FloatImage& imageA);
// Zero mean, unit standard deviation; a flat patch becomes all zeros.
void vfr_normalize(eim_FloatImage& imageA);

// The frequency band r1 <= r < r2 (r1, r2 = f1, f2 / pi of half the width)
// of the toned-down, normalised w x h patch centred at (xA, yA): the
// spectrum magnitudes weighted by r, zero outside the band. The patch must
// be square with a power-of-two side of at least 8.
void vfr_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA,
                      int32 wA, int32 hA, eim_FloatImage& outA, float f1A,
                      float f2A);
// The band's values in the upper half of the spectrum, row by row, as a unit
// vector.
void vfr_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                   int32 hA, ets_FloatVec& vecA, float f1A, float f2A);
// The same with the whole image as the patch.
void vfr_createCue(const eim_ByteImage& imageA, ets_FloatVec& vecA, float f1A,
                   float f2A);

// The sideA x sideA float patch whose top-left pixel is (x0A, y0A) of the
// image: the image's pixels where the patch covers them, 0 elsewhere.
void vfr_cutPatch(const eim_ByteImage& imageA, int32 x0A, int32 y0A,
                  int32 sideA, eim_FloatImage& patchA);

// The image-plane distance of the eye nodes (ids 0 and 1), -1 without both.
float vfr_eyeDistance(const egp_SpatialGraph& graphA);
// The midpoint of the eye nodes; throws without both.
ets_Float3DVec vfr_eyeCenter(const egp_SpatialGraph& graphA);

// Rotates the whole source by angleA (radians) about its centre into a
// destination just large enough to hold it; returns the source-to-
// destination transform.
ets_Float2DAlt vfr_fullRotate(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                              float angleA);
ets_Float2DAlt vfr_fullRotate(const eim_RGBByteImage& srcA,
                              eim_RGBByteImage& dstA, float angleA);

// The landmark id of the same point on the other side of the face; -1 for
// an id without one.
int32 vfr_mirroredId(int32 idA);
// Mirrors every node id in order; an id without a mirror throws, the nodes
// before it keeping their exchanged ids.
void vfr_mirrorIds(egp_SpatialGraph& graphA);

// A 32-bit stamp of the image from two sparse grids of about samplesA pixels
// each; never 0. Fewer than one sample is a range error.
uint32 vfr_imageStamp(const eim_ByteImage& imageA, int32 samplesA);

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FUNCTIONS_H_
