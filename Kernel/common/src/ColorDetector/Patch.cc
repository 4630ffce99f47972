/*
 * Builds the summed-area tables of an RGB image and answers box sums from them in constant time.
 * vcf_Patch::create sizes the buffer, has a builder fill it and points the patch at the table
 * starts; linSum and sqrSum then combine four cells each, and explicitInvDev derives a channel's
 * inverse deviation from both. The buffer owns the tables, so it must outlive the patch and must
 * not be resized while the patch is in use.
 */
#include "Kernel/common/src/ColorDetector/Patch.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/IntegralPatch.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

void vcf_PatchBuf::size(int32 countA) {
  // Old contents need not survive, since create has the tables filled anew.
  linE.size(countA, false);
  sqrE.size(countA, false);
}

esm_OutStream& vcf_PatchBuf::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "lin = ", linE);
  esm_writeAligned(outA, "sqr = ", sqrE);
  return outA;
}

esm_InStream& vcf_PatchBuf::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Both tables are read before either is replaced, so a failed read keeps the old pair together.
  vcf_PatchBuf read;
  esm_readField(inA, "lin", read.linE);
  esm_readField(inA, "sqr", read.sqrE);
  linE = read.linE;
  sqrE = read.sqrE;
  return inA;
}

void vcf_Patch::create(const eim_Image& patchA, vcf_ColorFormat formatA,
                       vcf_PatchBuf& bufA) {
  const char* const signature =
      "void vcf_Patch::create( const eim_Image& patchA, vcf_ColorFormat "
      "formatA, vcf_PatchBuf& bufA )";
  const int32 width = patchA.width();
  const int32 height = patchA.height();
  // Counted in 64 bits, because the product can exceed int32 before the check below. A square
  // image of side 23169 needs 2147395600 values and fits; side 23170 does not.
  const int64 count = 4 * (int64(width) + 1) * (int64(height) + 1);
  if (count > 0x7fffffff) {
    throw ert_Error("%s:\nimage of %i x %i pixels is too large", signature,
                    width, height);
  }
  // From here on bufA is changed even if the image type or format is refused; the patch's own
  // fields are set only after the tables are built.
  bufA.size(static_cast<int32>(count));
  const auto* rgb = patchA.is(eim_RGB_BYTE_IMAGE_ID)
                        ? dynamic_cast<const eim_RGBByteImage*>(&patchA)
                        : nullptr;
  if (rgb == nullptr) {
    throw ert_Error("%s:\nunsupported image type %s", signature,
                    patchA.pid().nameE);
  }
  if (formatA == vcf_YUV0) {
    vcf_createIntegralPatchYUV0(rgb->pixels(), width, width, height,
                                bufA.lin(), bufA.sqr());
  } else if (formatA == vcf_YRGB) {
    vcf_createIntegralPatchYRGB(rgb->pixels(), width, width, height,
                                bufA.lin(), bufA.sqr());
  } else {
    throw ert_Error("%s:\nunsupported destination format '%i'", signature,
                    static_cast<int32>(formatA));
  }
  widthE = imgWidthE = width;
  heightE = imgHeightE = height;
  // Row length in uint32 values, not pixels: a width of 10 gives 44.
  intWidthE = 4 * width + 4;
  xE = yE = 0;
  linE = bufA.lin();
  sqrE = bufA.sqr();
}

namespace {

const uint32* boxCell(const vcf_Patch& patchA, const uint32* tableA,
                      int32 channelA, int32 dxA, int32 dyA) {
  const char* const signature =
      "uint32 vcf_Patch::linSum( int32 channelA, int32 dxA, int32 dyA, int32 "
      "widthA, int32 heightA ) const";
  if (tableA == nullptr) {
    throw ert_Error("%s:\nthe patch has no integral tables", signature);
  }
  if (channelA < 0 || channelA > 3) {
    throw ert_Error("%s:\nchannelA = %i is outside [0,3]", signature,
                    channelA);
  }
  // With a row length of 44, dx = 2, dy = 3 and channel 1 give offset 8 + 132 + 1 = 141. Offsets
  // count from the patch position, and the caller must keep the box inside the tables.
  return tableA + 4 * int64(dxA) + int64(patchA.intWidthE) * dyA + channelA;
}

}  // namespace

uint32 vcf_Patch::linSum(int32 channelA, int32 dxA, int32 dyA, int32 widthA,
                         int32 heightA) const {
  return vcf_boxSum(boxCell(*this, linE, channelA, dxA, dyA), intWidthE,
                    widthA, heightA);
}

uint32 vcf_Patch::sqrSum(int32 channelA, int32 dxA, int32 dyA, int32 widthA,
                         int32 heightA) const {
  return vcf_boxSum(boxCell(*this, sqrE, channelA, dxA, dyA), intWidthE,
                    widthA, heightA);
}

float vcf_Patch::explicitInvDev(int32 channelA) const {
  const float s1 = static_cast<float>(linSum(channelA, 0, 0, widthE, heightE));
  const float s2 = static_cast<float>(sqrSum(channelA, 0, 0, widthE, heightE));
  // The product is taken in int32, which the size limit in create keeps in range for patches made
  // there.
  const float n = static_cast<float>(widthE * heightE);
  const float v = s2 * n - s1 * s1;
  // A flat channel gives v = 0, and float rounding can even push it below 0; the test avoids both
  // the division by zero and the root of a negative number.
  return v > 0 ? n / std::sqrt(v) : 0.0f;
}

// In a 10 x 10 source, position (3, 7) has distances 3, 7, 6 and 2, so the slack is 2.
int32 vcf_Patch::slack() const {
  return std::min(std::min(xE, yE),
                  std::min(imgWidthE - 1 - xE, imgHeightE - 1 - yE));
}

esm_OutStream& vcf_Patch::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "width =     ", widthE);
  esm_writeAligned(outA, "height =    ", heightE);
  esm_writeAligned(outA, "img width = ", imgWidthE);
  esm_writeAligned(outA, "img height = ", imgHeightE);
  esm_writeAligned(outA, "int width = ", intWidthE);
  esm_writeAligned(outA, "x =         ", xE);
  esm_writeAligned(outA, "y =         ", yE);
  return outA;
}

esm_InStream& vcf_Patch::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // The local's table pointers are null, and assigning it clears those of this patch too.
  vcf_Patch read;
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "img width", read.imgWidthE);
  esm_readField(inA, "img height", read.imgHeightE);
  esm_readField(inA, "int width", read.intWidthE);
  esm_readField(inA, "x", read.xE);
  esm_readField(inA, "y", read.yE);
  *this = read;
  return inA;
}
