#include "Kernel/common/src/ColorDetector/Functions.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/IntegralPatch.h"
#include "Kernel/common/src/ColorDetector/PatchSize.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

void vcf_createIntegralPatchYRGB(const ebs_RGBByte* pixelsA, int32 strideA,
                                 int32 widthA, int32 heightA, uint32* linA,
                                 uint32* sqrA) {
  vcf_buildIntegralPatch(
      widthA, heightA, linA, sqrA, [&](int32 x, int32 y, uint32* valueA) {
        const ebs_RGBByte& p = pixelsA[int64(y) * strideA + x];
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
        valueA[3] = 0;
      });
}

void vcf_mirrorX(uint8* positionA, uint8 extentA, int32 sizeA) {
  *positionA = static_cast<uint8>(sizeA - extentA - *positionA);
}

void vcf_mirrorY(uint8* positionA, uint8 extentA, int32 sizeA) {
  *positionA = static_cast<uint8>(sizeA - extentA - *positionA);
}

void vcf_rotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  const uint8 x = *xA;
  *xA = static_cast<uint8>(sizeA - extentA - *yA);
  *yA = x;
}

void vcf_rotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA) {
  const uint8 y = *yA;
  *yA = static_cast<uint8>(sizeA - extentA - *xA);
  *xA = y;
}

double vcf_logit(double xA) {
  if (xA > 0) {
    const double e = std::exp(-xA);
    return (1 - e) / (1 + e);
  }
  const double e = std::exp(xA);
  return (e - 1) / (e + 1);
}

ets_Float2DVec vcf_center(const vde_DetInfo& infoA, int32 patchWidthA,
                          int32 patchHeightA) {
  const ets_Float3DVec& uls = infoA.ulsE;
  return ets_Float2DVec(uls.xE + patchWidthA * uls.zE * 0.5f,
                        uls.yE + patchHeightA * uls.zE * 0.5f);
}

float vcf_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                  const vcf_PatchSize& sizeA) {
  const float w = static_cast<float>(sizeA.widthE);
  const float h = static_cast<float>(sizeA.heightE);
  const float aw = aA.zE * w, ah = aA.zE * h, bw = bA.zE * w, bh = bA.zE * h;
  const float ix = std::min(aA.xE + aw, bA.xE + bw) - std::max(aA.xE, bA.xE);
  const float iy = std::min(aA.yE + ah, bA.yE + bh) - std::max(aA.yE, bA.yE);
  const float larger = std::max(aw * ah, bw * bh);
  if (!(larger > 0)) return 0.0f;
  if (ix <= 0 || iy <= 0) return 0.0f;
  return ix * iy / larger;
}
