/*
 * Gathers the pixel and geometry helpers of the colour detector. The two integral-patch builders
 * pass a per-pixel channel conversion to a shared summing routine, and the box, logit and centre
 * helpers forward to the detector-interface library. The overlap of two scaled patch boxes is
 * computed here.
 */
#include "Kernel/common/src/ColorDetector/Functions.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/IntegralPatch.h"
#include "Kernel/common/src/ColorDetector/PatchSize.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

void vcf_createIntegralPatchYRGB(const ebs_RGBByte* pixelsA, int32 strideA,
                                 int32 widthA, int32 heightA, uint32* linA,
                                 uint32* sqrA) {
  vcf_buildIntegralPatch(
      widthA, heightA, linA, sqrA, [&](int32 x, int32 y, uint32* valueA) {
        const ebs_RGBByte& p = pixelsA[int64(y) * strideA + x];
        // The weights sum to 65536 and 32768 rounds to nearest, so white (255, 255, 255) gives
        // exactly 255.
        valueA[0] = (19596u * p.rE + 38469u * p.gE + 7471u * p.bE + 32768u) >> 16;
        valueA[1] = p.rE;
        valueA[2] = p.gE;
        valueA[3] = p.bE;
      });
}

void vcf_createIntegralPatchYUV0(const ebs_RGBByte* pixelsA, int32 strideA,
                                 int32 widthA, int32 heightA, uint32* linA,
                                 uint32* sqrA) {
  vcf_buildIntegralPatch(
      widthA, heightA, linA, sqrA, [&](int32 x, int32 y, uint32* valueA) {
        unsigned char luma = 0;
        ebs_UVByte chroma;
        ebs_yuvByte(pixelsA[int64(y) * strideA + x], luma, chroma);
        valueA[0] = luma;
        valueA[1] = chroma.uE;
        valueA[2] = chroma.vE;
        // Cells hold four channels in both formats, so the unused fourth one is set to zero.
        valueA[3] = 0;
      });
}

// Works on one coordinate, so the X and Y forms share the same arithmetic; the caller picks the
// axis by what it passes.
void vcf_mirrorX(uint8* positionA, uint8 extentA, int32 sizeA) {
  vde_patchMirror(positionA, extentA, sizeA);
}

void vcf_mirrorY(uint8* positionA, uint8 extentA, int32 sizeA) {
  vde_patchMirror(positionA, extentA, sizeA);
}

void vcf_rotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  vde_patchRotateRight(xA, yA, extentA, sizeA);
}

void vcf_rotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  vde_patchRotateLeft(xA, yA, extentA, sizeA);
}

double vcf_logit(double xA) { return vde_logit(xA); }

ets_Float2DVec vcf_center(const vde_DetInfo& infoA, int32 patchWidthA,
                          int32 patchHeightA) {
  return vde_patchCenter(infoA, patchWidthA, patchHeightA);
}

// For a 20 x 20 patch at scale 1, boxes at (0, 0) and (10, 0) share 10 * 20 = 200 of 400 and give
// 0.5.
float vcf_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                  const vcf_PatchSize& sizeA) {
  const float w = static_cast<float>(sizeA.widthE);
  const float h = static_cast<float>(sizeA.heightE);
  const float aw = aA.zE * w, ah = aA.zE * h, bw = bA.zE * w, bh = bA.zE * h;
  const float ix = std::min(aA.xE + aw, bA.xE + bw) - std::max(aA.xE, bA.xE);
  const float iy = std::min(aA.yE + ah, bA.yE + bh) - std::max(aA.yE, bA.yE);
  const float larger = std::max(aw * ah, bw * bh);
  // Guards the division; written negated so that a NaN area also gives 0.
  if (!(larger > 0)) return 0.0f;
  // Tested per axis: boxes apart in both directions have two negative extents, whose product would
  // look like a real overlap.
  if (ix <= 0 || iy <= 0) return 0.0f;
  return ix * iy / larger;
}
