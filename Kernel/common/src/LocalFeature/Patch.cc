/*
 * Places a window in an image and keeps its pixel pointer and its two integral table pointers in
 * step while it moves. create covers a whole image, whereas vlf_initPatch sets sizes only and
 * needs vlf_setPatchPos after it for the position and the pointers. Pixels and table entries have
 * different row lengths, so each pointer must be stepped with its own. explicitInvDev relies on
 * this when it reads the window's sums from four table corners.
 */
#include "Kernel/common/src/LocalFeature/Patch.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/Stream/Field.h"

vlf_Patch& vlf_Patch::operator=(const vlf_Patch& patchA) {
  widthE = patchA.widthE;
  heightE = patchA.heightE;
  imgWidthE = patchA.imgWidthE;
  imgHeightE = patchA.imgHeightE;
  intWidthE = patchA.intWidthE;
  xE = patchA.xE;
  yE = patchA.yE;
  strideE = patchA.strideE;
  pixelsE = patchA.pixelsE;
  sumE = patchA.sumE;
  sqSumE = patchA.sqSumE;
  return *this;
}

void vlf_Patch::create(const eim_ByteImage& imageA, ebs_IntArr& sumA,
                       ebs_IntArr& sqSumA) {
  const int32 w = imageA.widthE;
  const int32 h = imageA.heightE;
  // The tables have one row and one column more than the image: 4 x 3 pixels need 5 * 4 = 20
  // entries.
  const int32 entries = (w + 1) * (h + 1);
  sumA.size(entries, false);
  sqSumA.size(entries, false);
  uint32* sum = reinterpret_cast<uint32*>(sumA.arrPtrE);
  uint32* sqSum = reinterpret_cast<uint32*>(sqSumA.arrPtrE);
  vlf_createIntegralPatch(imageA.arrPtrE, w, w, h, sum, sqSum);
  widthE = imgWidthE = w;
  heightE = imgHeightE = h;
  intWidthE = w + 1;
  xE = yE = 0;
  strideE = 1;
  pixelsE = imageA.arrPtrE;
  sumE = sum;
  sqSumE = sqSum;
}

bool vlf_Patch::move(int32 dxA, int32 dyA) {
  // The sum is taken in 64 bits so that a large shift cannot overflow before the bounds are
  // tested.
  const int64 x = int64(xE) + dxA;
  const int64 y = int64(yE) + dyA;
  // Tested before anything changes. A window 24 wide in an image 100 wide may start at 0 to 76.
  if (x < 0 || x + widthE > imgWidthE || y < 0 || y + heightE > imgHeightE) {
    return false;
  }
  xE = static_cast<int32>(x);
  yE = static_cast<int32>(y);
  // A patch without buffers (read, or not yet created) moves its place only.
  if (pixelsE != nullptr) pixelsE += dxA + int64(dyA) * imgWidthE;
  // One row down skips imgWidthE pixels but intWidthE table entries.
  if (sumE != nullptr) sumE += dxA + int64(dyA) * intWidthE;
  if (sqSumE != nullptr) sqSumE += dxA + int64(dyA) * intWidthE;
  return true;
}

bool vlf_Patch::moveRight() {
  // Only equality is tested, so the window must already lie inside the image.
  if (xE + widthE == imgWidthE) return false;
  ++xE;
  if (pixelsE != nullptr) ++pixelsE;
  if (sumE != nullptr) ++sumE;
  if (sqSumE != nullptr) ++sqSumE;
  return true;
}

int32 vlf_Patch::slack() const {
  // The window's size plays no part: at (3, 2) in a 10 x 8 image the distances are 3, 2, 6 and 5,
  // and the answer is 2.
  return std::min(std::min(xE, yE),
                  std::min(imgWidthE - 1 - xE, imgHeightE - 1 - yE));
}

float vlf_Patch::explicitInvDev() const {
  if (sumE == nullptr || sqSumE == nullptr) return 0.0f;  // no tables yet
  const float n = static_cast<float>(widthE * heightE);
  const int64 down = int64(heightE) * intWidthE;
  // Unsigned arithmetic wraps modulo 2^32, so the difference is right even if table entries have
  // wrapped, as long as the window's own sum fits 32 bits.
  const uint32 s = sumE[0] + sumE[widthE + down] - sumE[widthE] - sumE[down];
  const uint32 q =
      sqSumE[0] + sqSumE[widthE + down] - sqSumE[widthE] - sqSumE[down];
  const float fs = static_cast<float>(s);
  // This is n squared times the variance. Two pixels 1 and 3 give s = 4, q = 10 and d = 20 - 16 =
  // 4, hence 2 / 2 = 1.
  const float d = static_cast<float>(q) * n - fs * fs;
  // A flat window gives 0, or by rounding a little less, and must not reach the root or the
  // division.
  return d > 0 ? n / std::sqrt(d) : 0.0f;
}

esm_OutStream& vlf_Patch::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "width =     ", widthE);
  esm_writeAligned(outA, "height =    ", heightE);
  esm_writeAligned(outA, "img width = ", imgWidthE);
  esm_writeAligned(outA, "img height = ", imgHeightE);
  esm_writeAligned(outA, "int width = ", intWidthE);
  esm_writeAligned(outA, "x =         ", xE);
  esm_writeAligned(outA, "y =         ", yE);
  esm_writeAligned(outA, "stride =    ", strideE);
  return outA;
}

esm_InStream& vlf_Patch::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // The fresh patch has null pointers, so assigning it also drops whatever buffers this patch
  // viewed before.
  vlf_Patch read;
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "img width", read.imgWidthE);
  esm_readField(inA, "img height", read.imgHeightE);
  esm_readField(inA, "int width", read.intWidthE);
  esm_readField(inA, "x", read.xE);
  esm_readField(inA, "y", read.yE);
  esm_readField(inA, "stride", read.strideE);
  *this = read;
  return inA;
}

void vlf_initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                   const eim_ByteImage& imageA, const eim_IntImage& satA) {
  patchA.widthE = sizeA.widthE;
  patchA.heightE = sizeA.heightE;
  patchA.imgWidthE = imageA.width();
  patchA.imgHeightE = imageA.height();
  patchA.intWidthE = satA.width();
}

void vlf_setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA, const eim_ByteImage& imageA,
                     const eim_IntImage& satA, const eim_IntImage& sqSatA) {
  // Nothing is checked here; the caller must keep the window inside the image.
  patchA.xE = xA;
  patchA.yE = yA;
  patchA.pixelsE = imageA.pixels() + int64(yA) * imageA.width() + xA;
  // One offset serves both tables, so the squared sums must have the same row length as the sums.
  const int64 at = int64(yA) * satA.width() + xA;
  patchA.sumE = reinterpret_cast<const uint32*>(satA.pixels()) + at;
  patchA.sqSumE = reinterpret_cast<const uint32*>(sqSatA.pixels()) + at;
}
